// A control's member table, put together at compile time from the members it shares with the other
// controls (shared_members.h) and its own list, and numbered by the rule every control follows:
//
//   About is DISPID_ABOUTBOX and Enabled is DISPID_ENABLED (the stock members);
//   the other properties count from 1 in the alphabetical order of their names (case ignored);
//   the other methods go on from there, again alphabetically;
//   members a control gained after its table was published (an optional third list) come last, numbered
//   by the same rule among themselves, so every published number stays where it was.
//
//   constexpr control::Row kOwn[] = {
//       control::Stored<&FingerClient::userName>("UserName", "the user to query"),
//       Method<&IFingerClient::Connect>("Connect", {Optional("RemoteHost"), ...}, VT_VARIANT, "connects"),
//   };
//   constexpr auto kMembers = control::MemberTable<control::kSessionControlMembers, kOwn>(
//       {{"RemotePort", "the server's port; 0: the service default (79)"}});
//
// A shared member keeps its shared help text unless the control words it its own way in that list.
// A table that names a member twice, or words a member it does not have, does not compile.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "platform/automation/members.h"

namespace qs::control {

// One entry of a control's list: a member, or the get and the put of a property declared together.
struct Row {
    automation::Member first;
    automation::Member second{};  // no name: none

    constexpr Row(const automation::Member &member) : first(member) {}
    constexpr Row(const automation::Member &get, const automation::Member &put) : first(get), second(put) {}
};

// A shared member's help text as one control words it.
struct HelpText {
    const char *name;
    const char *doc;
};

namespace detail {

constexpr char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr int CompareNames(const char *a, const char *b, bool foldCase)
{
    for (;; ++a, ++b) {
        const char x = foldCase ? Folded(*a) : *a;
        const char y = foldCase ? Folded(*b) : *b;
        if (x != y)
            return x < y ? -1 : 1;
        if (x == '\0')
            return 0;
    }
}
constexpr bool SameName(const char *a, const char *b) { return CompareNames(a, b, false) == 0; }

constexpr bool IsProperty(const automation::Member &m) { return m.kind != automation::MemberKind::Method; }

// Rows of one identifier: get before put.
constexpr int KindOrder(automation::MemberKind kind)
{
    return kind == automation::MemberKind::Get ? 0 : kind == automation::MemberKind::Put ? 1 : 2;
}

// Gives the named members their control's help texts; a text for a member the table lacks does not compile.
template <std::size_t N>
constexpr void Reword(std::array<automation::Member, N> &rows, std::initializer_list<HelpText> help)
{
    for (const HelpText &text : help) {
        bool found = false;
        for (automation::Member &member : rows) {
            if (member.kind != automation::MemberKind::Put && SameName(member.name, text.name)) {
                member.doc = text.doc;
                found = true;
            }
        }
        if (!found)
            automation::detail::MemberTableMismatch(text.name);
    }
}

template <std::size_t N>
constexpr std::size_t RowCount(const Row (&rows)[N])
{
    std::size_t count = 0;
    for (const Row &row : rows)
        count += row.second.name != nullptr ? 2 : 1;
    return count;
}

constexpr bool IsStock(const automation::Member &m)
{
    return IsProperty(m) ? SameName(m.name, "Enabled") : SameName(m.name, "About");
}

// The distinct names of the numbered members of one kind (properties or methods), in alphabetical order.
template <std::size_t N>
struct NameOrder {
    std::array<const char *, N> names{};
    std::size_t count = 0;

    // Orders rows [first, last) of the table.
    constexpr NameOrder(const std::array<automation::Member, N> &rows, bool properties, std::size_t first,
                        std::size_t last)
    {
        for (std::size_t i = first; i < last; ++i) {
            const automation::Member &m = rows[i];
            if (IsProperty(m) != properties || IsStock(m))
                continue;
            bool known = false;
            for (std::size_t i = 0; i < count; ++i)
                known = known || SameName(names[i], m.name);
            if (!known)
                names[count++] = m.name;
        }
        std::sort(names.begin(), names.begin() + count,
                  [](const char *a, const char *b) { return CompareNames(a, b, true) < 0; });
    }
    constexpr DISPID Position(const char *name) const
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (SameName(names[i], name))
                return static_cast<DISPID>(i);
        }
        return -1;
    }
};

template <std::size_t N, std::size_t Count>
constexpr void AppendRows(std::array<automation::Member, Count> &rows, std::size_t &n, const Row (&own)[N])
{
    for (const Row &row : own) {
        rows[n++] = row.first;
        if (row.second.name != nullptr)
            rows[n++] = row.second;
    }
}

}  // namespace detail

// The third list's default: a control with nothing added since its table was published.
inline constexpr Row kNothingAdded[] = {automation::Member{}};

template <const auto &Shared, const auto &Own, const auto &Added = kNothingAdded>
constexpr auto MemberTable(std::initializer_list<HelpText> help = {})
{
    using automation::Member;
    using automation::MemberKind;
    constexpr bool kAdds = static_cast<const void *>(&Added) != static_cast<const void *>(&kNothingAdded);
    constexpr std::size_t kPublished = std::size(Shared) + detail::RowCount(Own);
    constexpr std::size_t kCount = kPublished + (kAdds ? detail::RowCount(Added) : 0);
    std::array<Member, kCount> rows{};
    std::size_t n = 0;
    for (const Member &member : Shared)
        rows[n++] = member;
    detail::AppendRows(rows, n, Own);
    if constexpr (kAdds)
        detail::AppendRows(rows, n, Added);

    detail::Reword(rows, help);

    for (std::size_t i = 0; i < kCount; ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            const bool clash =
                detail::SameName(rows[k].name, rows[i].name) &&
                (detail::IsProperty(rows[k]) != detail::IsProperty(rows[i]) || rows[k].kind == rows[i].kind);
            if (clash)
                automation::detail::MemberTableMismatch(rows[i].name);
        }
    }
    const detail::NameOrder<kCount> properties(rows, true, 0, kPublished);
    const detail::NameOrder<kCount> methods(rows, false, 0, kPublished);
    const detail::NameOrder<kCount> addedProperties(rows, true, kPublished, kCount);
    const detail::NameOrder<kCount> addedMethods(rows, false, kPublished, kCount);
    const auto published = static_cast<DISPID>(properties.count + methods.count);
    const auto addedFirst = static_cast<DISPID>(published + addedProperties.count);
    for (std::size_t i = 0; i < kCount; ++i) {
        Member &member = rows[i];
        if (detail::IsStock(member))
            member.dispid = detail::IsProperty(member) ? DISPID_ENABLED : DISPID_ABOUTBOX;
        else if (i >= kPublished)
            member.dispid = detail::IsProperty(member) ? published + addedProperties.Position(member.name) + 1
                                                       : addedFirst + addedMethods.Position(member.name) + 1;
        else if (detail::IsProperty(member))
            member.dispid = properties.Position(member.name) + 1;
        else
            member.dispid = static_cast<DISPID>(properties.count) + methods.Position(member.name) + 1;
    }

    std::sort(rows.begin(), rows.end(), [](const Member &a, const Member &b) {
        return a.dispid != b.dispid ? a.dispid < b.dispid : detail::KindOrder(a.kind) < detail::KindOrder(b.kind);
    });
    return rows;
}

}  // namespace qs::control
