// The numbering rule of the member tables, on names the four controls do not exercise: case is ignored
// in the alphabetical order (the news control's Localize stands between LocalAddress and LocalName, its
// TimeZone after Timeout), the stock members keep their identifiers, methods follow the properties, and
// the rows come out in identifier order, get before put.
#include <gtest/gtest.h>

#include "core/control/member_table.h"

namespace qs::control {
namespace {

using namespace automation;

struct ISample : IDispatch {
    virtual HRESULT About() = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL *value) = 0;
    virtual HRESULT get_LocalName(BSTR *value) = 0;
    virtual HRESULT get_Localize(VARIANT_BOOL *value) = 0;
    virtual HRESULT put_Localize(VARIANT_BOOL value) = 0;
    virtual HRESULT get_LocalAddress(BSTR *value) = 0;
    virtual HRESULT get_TimeZone(LONG *value) = 0;
    virtual HRESULT get_Timeout(LONG *value) = 0;
    virtual HRESULT Zap() = 0;
    virtual HRESULT add() = 0;
    virtual HRESULT get_Accent(LONG *value) = 0;
    virtual HRESULT Beep() = 0;
};

constexpr std::array kSharedMembers{
    Method<&ISample::About>("About"),
    Get<&ISample::get_Enabled>("Enabled", VT_BOOL, "stock"),
    Get<&ISample::get_Timeout>("Timeout", VT_I4, "shared"),
    Method<&ISample::Zap>("Zap"),
};
constexpr Row kOwn[] = {
    Get<&ISample::get_TimeZone>("TimeZone", VT_I4),
    Row(Get<&ISample::get_Localize>("Localize", VT_BOOL), Put<&ISample::put_Localize>("Localize", VT_BOOL)),
    Get<&ISample::get_LocalName>("LocalName", VT_BSTR),
    Method<&ISample::add>("add"),
    Get<&ISample::get_LocalAddress>("LocalAddress", VT_BSTR),
};
constexpr auto kTable = MemberTable<kSharedMembers, kOwn>({{"Timeout", "worded by the control"}});
// Members added after publication sort before the published ones by name, yet must be numbered after them.
constexpr Row kAdded[] = {
    Method<&ISample::Beep>("Beep"),
    Get<&ISample::get_Accent>("Accent", VT_I4),
};
constexpr auto kGrownTable = MemberTable<kSharedMembers, kOwn, kAdded>();

TEST(MemberTable, NumbersByTheRuleOfTheControls)
{
    struct Expected {
        DISPID id;
        const char *name;
        MemberKind kind;
    };
    constexpr Expected kExpected[] = {
        {DISPID_ABOUTBOX, "About", MemberKind::Method},
        {DISPID_ENABLED, "Enabled", MemberKind::Get},
        {1, "LocalAddress", MemberKind::Get},
        {2, "Localize", MemberKind::Get},
        {2, "Localize", MemberKind::Put},
        {3, "LocalName", MemberKind::Get},
        {4, "Timeout", MemberKind::Get},
        {5, "TimeZone", MemberKind::Get},
        {6, "add", MemberKind::Method},
        {7, "Zap", MemberKind::Method},
    };
    ASSERT_EQ(kTable.size(), std::size(kExpected));
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        EXPECT_EQ(kTable[i].dispid, kExpected[i].id) << i;
        EXPECT_STREQ(kTable[i].name, kExpected[i].name) << i;
        EXPECT_EQ(kTable[i].kind, kExpected[i].kind) << i;
    }
    EXPECT_STREQ(kTable[6].doc, "worded by the control");
}

TEST(MemberTable, AddedMembersComeAfterThePublishedNumbers)
{
    ASSERT_EQ(kGrownTable.size(), kTable.size() + 2);
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        EXPECT_EQ(kGrownTable[i].dispid, kTable[i].dispid) << i;
        EXPECT_STREQ(kGrownTable[i].name, kTable[i].name) << i;
    }
    EXPECT_EQ(kGrownTable[kTable.size()].dispid, 8);
    EXPECT_STREQ(kGrownTable[kTable.size()].name, "Accent");
    EXPECT_EQ(kGrownTable[kTable.size() + 1].dispid, 9);
    EXPECT_STREQ(kGrownTable[kTable.size() + 1].name, "Beep");
}

}  // namespace
}  // namespace qs::control
