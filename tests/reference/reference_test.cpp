// Each control's type library, written as a Markdown reference, must match the recorded one byte for byte:
// dispatch identifiers, names, kinds, types, parameters, help texts, enumerations and identifiers are
// published and must not move when the code behind them changes. After an intended change of a control's
// interface, run the test with QS_REFERENCE_UPDATE=1 to record the new reference, and review its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/reference/published_controls.h"

namespace qs::test {
namespace {

class Reference : public ::testing::TestWithParam<Published> {};

TEST_P(Reference, TypeLibraryIsTheRecordedOne)
{
    const Published &control = GetParam();
    automation::ComPtr<ITypeLib> lib;
    ASSERT_EQ(automation::CreateTypeLib(*control.lib, lib.Out()), S_OK);
    std::string written;
    ASSERT_EQ(automation::WriteReference(lib.get(), automation::ReferenceFormat::Markdown, &written), S_OK);

    const char *folder = std::getenv("QS_REFERENCE_DIR");
    ASSERT_NE(folder, nullptr) << "run through ctest, which names the folder of the recorded references";
    const std::string path = std::string(folder) + "/" + control.name + ".md";
    if (std::getenv("QS_REFERENCE_UPDATE") != nullptr) {
        std::ofstream(path, std::ios::binary) << written;
        GTEST_SKIP() << "recorded " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(written, recorded.str()) << path;
}

// A property that only keeps a value has its default twice, in its row (which Reset restores) and in the
// field's initialiser (what a new control holds): both must agree.
TEST_P(Reference, ResetRestoresWhatANewControlHolds)
{
    auto control = automation::ComPtr<IDispatch>::Attach(GetParam().create());
    const automation::InterfaceInfo &info = *GetParam().lib->classes[0]->dispatch;
    auto read = [&](DISPID id) {
        automation::Variant value;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(control->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
        return std::to_string(value.vt) + ":" + value.text();
    };
    std::vector<std::pair<DISPID, std::string>> fresh;
    for (const automation::Member &member : info.members) {
        if (member.reset != nullptr)
            fresh.emplace_back(member.dispid, read(member.dispid));
    }
    EXPECT_EQ(control->Invoke(automation::FindMemberByName(info, "Reset")->dispid, IID_NULL, 0, DISPATCH_METHOD,
                              nullptr, nullptr, nullptr, nullptr),
              S_OK);
    for (const auto &[id, value] : fresh)
        EXPECT_EQ(read(id), value) << id;
}

INSTANTIATE_TEST_SUITE_P(Controls, Reference, ::testing::ValuesIn(kControls),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs::test
