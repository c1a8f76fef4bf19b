// The reference pages the build writes (quill reference) against the member tables themselves: every
// property with its access, every method with each of its arguments, every event, every enumeration
// constant and every error number with its message, in the section it belongs to; and the index links
// every page.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/error/error_codes.h"
#include "tests/reference/published_controls.h"

namespace qs::test {
namespace {

// An unset QS_REFERENCE_PAGES or an unreadable file yields an empty string; the fixture's SetUp
// treats that as a failure.
std::string ReadPage(const std::string &name)
{
    const char *folder = std::getenv("QS_REFERENCE_PAGES");
    if (folder == nullptr)
        return "";
    std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's "## " sections by title, each mapping a row's first cell to the whole row.
using Rows = std::map<std::string, std::string>;
// Only lines starting with "| " followed by a backtick or a digit become rows, so member rows and
// error-number rows count while header and divider rows do not. For example, "| `Port` | ..." is
// keyed as `Port` under the last "## " title seen, and rows before any title go under the empty
// title.
std::map<std::string, Rows> Sections(const std::string &page)
{
    std::map<std::string, Rows> sections;
    std::istringstream in(page);
    std::string line, title;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            title = line.substr(3);
        } else if (line.rfind("| ", 0) == 0 && (line[2] == '`' || std::isdigit(static_cast<unsigned char>(line[2])))) {
            const std::size_t end = line.find(" |", 2);  // header rows name no member and no number
            // A row with no " |" after its first cell is keyed by the rest of the line. A later
            // row with the same first cell replaces the earlier one, so duplicates count once.
            sections[title][line.substr(2, end - 2)] = line;
        }
    }
    return sections;
}

std::string Quoted(const char *name) { return std::string("`") + name + "`"; }

// SetUp reads the page named after the control and parses it once; a fatal failure there keeps the
// test body from running.
class ReferencePages : public ::testing::TestWithParam<Published> {
  protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("QS_REFERENCE_PAGES"), nullptr) << "run through ctest, which names the pages' folder";
        page_ = ReadPage(std::string(GetParam().name) + ".md");
        ASSERT_FALSE(page_.empty()) << GetParam().name << ".md";
        sections_ = Sections(page_);
    }

    // Only the first class of each library is checked.
    const automation::ClassInfo &Class() const { return *GetParam().lib->classes[0]; }

    std::string page_;
    std::map<std::string, Rows> sections_;
};

TEST_P(ReferencePages, ListEveryPropertyWithItsAccess)
{
    // Accessors are grouped by name, because one property can appear as a Get and another accessor
    // member; two kinds under one name means read/write.
    std::map<std::string, std::set<automation::MemberKind>> kinds;
    for (const automation::Member &member : Class().dispatch->members) {
        if (member.kind != automation::MemberKind::Method)
            kinds[member.name].insert(member.kind);
    }
    const Rows &rows = sections_["Properties"];
    // The counts must match too, so a row for a property that does not exist fails even when every
    // real one is found.
    EXPECT_EQ(rows.size(), kinds.size());
    for (const auto &[name, kind] : kinds) {
        const auto row = rows.find(Quoted(name.c_str()));
        ASSERT_NE(row, rows.end()) << name;
        // For example, a name with only a Get entry is expected with "| read-only |" in its row,
        // and one with only another kind with "| write-only |".
        const char *access = kind.size() == 2                          ? "read/write"
                             : kind.count(automation::MemberKind::Get) ? "read-only"
                                                                       : "write-only";
        EXPECT_NE(row->second.find(std::string("| ") + access + " |"), std::string::npos) << row->second;
    }
}

TEST_P(ReferencePages, ListEveryMethodAndEventWithItsArguments)
{
    struct Table {
        const automation::InterfaceInfo *info;
        const char *section;
    };
    // An ASSERT inside this loop ends the whole test, so a missing events interface also skips any
    // checks still to come.
    for (const Table &table : {Table{Class().dispatch, "Methods"}, Table{Class().events, "Events"}}) {
        ASSERT_NE(table.info, nullptr) << table.section;
        std::set<std::string> names;
        const Rows &rows = sections_[table.section];
        for (const automation::Member &member : table.info->members) {
            if (member.kind != automation::MemberKind::Method)
                continue;
            names.insert(member.name);
            const auto row = rows.find(Quoted(member.name));
            ASSERT_NE(row, rows.end()) << table.section << ": " << member.name;
            // An optional parameter is looked for with an opening bracket before its name, a
            // required one by its bare name anywhere in the row.
            for (const automation::Param &param : member.parameters()) {
                const std::string shown = (param.flags & automation::kParamOptional) ? std::string("[") + param.name
                                                                                     : std::string(param.name);
                EXPECT_NE(row->second.find(shown), std::string::npos) << param.name << " in " << row->second;
            }
        }
        // Accessor members are skipped above, so only method entries are counted against the
        // section's rows.
        EXPECT_EQ(rows.size(), names.size()) << table.section;
    }
}

TEST_P(ReferencePages, ListEveryConstantAndEveryErrorWithItsMessage)
{
    const Rows &constants = sections_["Enumerations"];
    const Rows &errors = sections_["Errors"];
    std::size_t errorCount = 0;
    for (const automation::EnumInfo &enumeration : GetParam().lib->enums) {
        // Only the enumeration aliased ErrorConstants feeds the Errors section, and only its
        // positive values; zero and negative constants are listed among the enumerations alone.
        const bool errorNumbers = enumeration.alias != nullptr && std::string(enumeration.alias) == "ErrorConstants";
        for (const automation::EnumConstant &constant : enumeration.constants) {
            EXPECT_TRUE(constants.count(Quoted(constant.name))) << constant.name;
            if (!errorNumbers || constant.value <= 0)
                continue;
            ++errorCount;
            // Error rows are keyed by the decimal number in their first cell.
            const auto row = errors.find(std::to_string(constant.value));
            ASSERT_NE(row, errors.end()) << constant.name;
            const char *message = FindMessage(static_cast<std::uint32_t>(constant.value));
            ASSERT_NE(message, nullptr) << constant.name;
            char raised[16];
            // The raised code is kRaisedErrorBase plus the number, written as 0x and eight
            // upper-case hex digits; the 16-byte buffer holds those ten characters and the
            // terminator.
            std::snprintf(raised, sizeof raised, "0x%08X",
                          kRaisedErrorBase + static_cast<std::uint32_t>(constant.value));
            for (const std::string &cell : {Quoted(constant.name), std::string(raised), std::string(message)})
                EXPECT_NE(row->second.find(cell), std::string::npos) << cell << " in " << row->second;
        }
    }
    // The section may hold no error rows beyond those counted above.
    EXPECT_EQ(errors.size(), errorCount);
}

TEST_P(ReferencePages, AreLinkedFromTheIndex)
{
    const std::string index = ReadPage("index.md");
    // For TimeClient this is [TimeClient](TimeClient.md).
    const std::string link = std::string("[") + GetParam().name + "](" + GetParam().name + ".md)";
    EXPECT_NE(index.find(link), std::string::npos) << index;
    // The index must also show the class's ProgID in backticks.
    EXPECT_NE(index.find(Quoted(Class().progId)), std::string::npos) << index;
}

// Each instance is named by the control's class name, as in ReferencePages/TimeClient.
INSTANTIATE_TEST_SUITE_P(Controls, ReferencePages, ::testing::ValuesIn(kControls),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs::test
