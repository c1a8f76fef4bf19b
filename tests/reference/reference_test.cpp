// Each control's type library, written as a Markdown reference, must match the recorded one byte for byte:
// dispatch identifiers, names, kinds, types, parameters, help texts, enumerations and identifiers are
// published and must not move when the code behind them changes. After an intended change of a control's
// interface, run the test with QS_REFERENCE_UPDATE=1 to record the new reference, and review its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dns/control/dns_client.h"
#include "finger/control/finger_client.h"
#include "platform/automation/typeinfo.h"
#include "time/control/time_client.h"
#include "whois/control/whois_client.h"

namespace qs::test {
namespace {

struct Published {
    const char *name;
    const automation::TypeLibInfo *lib;
};

const Published kControls[] = {
    {"TimeClient", &time::kTimeClientLib},
    {"FingerClient", &finger::kFingerClientLib},
    {"WhoisClient", &whois::kWhoisClientLib},
    {"DnsClient", &dns::kDnsClientLib},
};

class Reference : public ::testing::TestWithParam<Published> {};

TEST_P(Reference, TypeLibraryIsTheRecordedOne)
{
    const Published &control = GetParam();
    automation::ComPtr<ITypeLib> lib;
    ASSERT_EQ(automation::CreateTypeLib(*control.lib, lib.Out()), S_OK);
    std::string written;
    ASSERT_EQ(automation::WriteReference(lib.get(), automation::ReferenceFormat::Markdown, &written), S_OK);

    const std::string path = std::string(std::getenv("QS_REFERENCE_DIR")) + "/" + control.name + ".md";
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

INSTANTIATE_TEST_SUITE_P(Controls, Reference, ::testing::ValuesIn(kControls),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs::test
