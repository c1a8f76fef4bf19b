/*
 * Turns a Ciphers, MACs, KexAlgorithms or HostKeyAlgorithms value into the ordered list of names
 * to offer. The engine's algorithm tables supply the default offer. ApplyAlgorithmSpec splits the
 * comma list and keeps each named item the engine implements, once. It then uses those names in
 * place of the defaults, or merges them in according to a leading "+", "-" or "^". Only the "-"
 * form reads the raw items, as wildcard patterns against the defaults, so an unknown name there
 * removes nothing.
 */
#include "ssh/userconfig/algorithm_spec.h"

#include <algorithm>

#include "ssh/algorithms/aead.h"
#include "ssh/algorithms/cipher.h"
#include "ssh/algorithms/host_key.h"
#include "ssh/algorithms/mac.h"
#include "ssh/auth/known_hosts.h"
#include "ssh/engine/kex_method.h"

namespace qs::ssh {
namespace {

template <typename Table, typename Name>
void AddNames(Table table, Name name, std::vector<std::string> &out)
{
    for (const auto &row : table)
        out.emplace_back(name(row));
}

// Looks the name up in its kind's table; MACs are looked up in the Normal list only, the same list
// DefaultAlgorithmNames offers.
bool Implemented(AlgorithmKind kind, std::string_view name)
{
    switch (kind) {
    case AlgorithmKind::Ciphers:
        return FindCipher(name) != nullptr;
    case AlgorithmKind::Macs:
        return FindMac(MacList::Normal, name) != nullptr;
    case AlgorithmKind::Kex:
        return FindKex(name) != nullptr;
    case AlgorithmKind::HostKeys:
        return FindHostKey(name) != nullptr;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// The comma list's items; false for an empty item ("a,,b", a trailing comma).
bool SplitCommas(std::string_view text, std::vector<std::string> &items)
{
    // An empty text yields one empty item and fails, and so does a bare "+" once its sign is cut
    // off.
    items.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.empty())
            return false;
        items.emplace_back(item);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

bool Contains(const std::vector<std::string> &list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::vector<std::string> DefaultAlgorithmNames(AlgorithmKind kind)
{
    std::vector<std::string> names;
    switch (kind) {
    case AlgorithmKind::Ciphers:
        // As the transport offers them: the authenticated ciphers first, single DES only on request.
        AddNames(
            AeadTable(), [](const SshCipher &c) { return c.wireName; }, names);
        for (const SshCipher &c : CipherTable()) {
            if (c.list != CipherList::SingleDes)
                names.emplace_back(c.wireName);
        }
        break;
    case AlgorithmKind::Macs:
        AddNames(
            MacTable(MacList::Normal), [](const SshMac &m) { return m.wireName; }, names);
        break;
    case AlgorithmKind::Kex:
        AddNames(
            KexTable(), [](const SshKex &k) { return k.wireName; }, names);
        break;
    case AlgorithmKind::HostKeys:
        AddNames(
            HostKeyTable(), [](const SshHostKey &h) { return h.name; }, names);
        break;
    }
    return names;
}

ErrorCode ApplyAlgorithmSpec(AlgorithmKind kind, std::string_view spec, std::vector<std::string> &out)
{
    out.clear();
    const char form = spec.empty() ? 0 : spec.front();
    // An empty spec gives a first character of 0, which matches no form, so the whole spec is
    // split as a plain list and fails on its empty item.
    const bool changes = form == '+' || form == '-' || form == '^';
    std::vector<std::string> items;
    if (!SplitCommas(changes ? spec.substr(1) : spec, items))
        return MakeErrorCode(qsErrorInvalidOption);
    std::vector<std::string> named;
    // Duplicates and unimplemented names drop out here: "a,x,a", where x is not in the table,
    // gives just a.
    for (const std::string &item : items) {
        if (Implemented(kind, item) && !Contains(named, item))
            named.push_back(item);
    }
    const std::vector<std::string> defaults = DefaultAlgorithmNames(kind);
    if (!changes) {
        out = named;
    } else if (form == '+') {
        out = defaults;
        for (const std::string &name : named) {
            if (!Contains(out, name))
                out.push_back(name);
        }
    } else if (form == '^') {
        out = named;
        for (const std::string &name : defaults) {
            if (!Contains(out, name))
                out.push_back(name);
        }
    } else {
        // Each default is tested against every item as a glob, so "-*-cbc" drops every default
        // ending in -cbc; an item that is not a default has nothing to remove.
        for (const std::string &name : defaults) {
            const bool removed =
                std::any_of(items.begin(), items.end(), [&](const std::string &p) { return Glob(p, name); });
            if (!removed)
                out.push_back(name);
        }
    }
    // A result of nothing is an error rather than an empty offer, as with "-*" or a plain list of
    // only unknown names.
    return out.empty() ? MakeErrorCode(qsErrorInvalidOption) : 0;
}

}  // namespace qs::ssh
