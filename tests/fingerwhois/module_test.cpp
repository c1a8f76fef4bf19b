// The fingerclient6 and whoisclient6 modules, one table row each: their registration data in the
// registry store, creation by both ProgIDs from the module, unregistration, and the type library with
// its enumerations and members.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "finger/control/finger_client.h"
#include "tests/control/dispatch_driver.h"
#include "tests/control/module_registration.h"
#include "whois/control/whois_client.h"

namespace qs::test {
namespace {

using automation::ComPtr;
using automation::Variant;

// One module under test: the module named by the macro, the class data the registry checks compare
// against, and its type library with the lines its reference must contain.
struct Deliverable {
    const char *module;
    ControlClass control;
    const automation::TypeLibInfo *typeLib;
    // Each entry must appear in the type library's reference text; enum headings, values, member
    // ids with names and the class line are all checked the same way.
    std::vector<const char *> reference;  // lines the type library's reference holds
};

// One row per module, and each row becomes one instance of every test in the suite.
const Deliverable kDeliverables[] = {
    {QS_FINGERCLIENT_MODULE,
     {"FingerClient", "Quillstream Finger Protocol Control 6.0", finger::kFingerClientClsid, finger::kFingerClientLibId,
      IFingerClient::kIid, finger::kFingerClientEventsIid},
     &finger::kFingerClientLib,
     {"FingerClientCtl 1.0 - Quillstream Finger Protocol Control 6.0",
      "enum _fingerConnectionConstants (ConnectionConstants)",
      "  fingerPortDefault = 79",
      "  fingerTimeout = 20",
      "enum _fingerTraceConstants (TraceConstants)",
      "  fingerTraceProcess = 4096",
      "enum _fingerStatusConstants (StatusConstants)",
      "  fingerStatusConnect = 2",
      "  fingerStatusDisconnect = 5",
      "enum _fingerErrorConstants (ErrorConstants)",
      "  fingerError = -1",
      "  qsErrorNotConnected = 10057",
      "  -552  About",
      "  -514  Enabled",
      "    23  UserName",
      "    28  Connect",
      "    31  Read",
      "    33  Uninitialize",
      "     2  OnConnect",
      "     6  OnTimeout",
      "class FingerClient"}},
    {QS_WHOISCLIENT_MODULE,
     {"WhoisClient", "Quillstream Whois Protocol Control 6.0", whois::kWhoisClientClsid, whois::kWhoisClientLibId,
      IWhoisClient::kIid, whois::kWhoisClientEventsIid},
     &whois::kWhoisClientLib,
     {"WhoisClientCtl 1.0 - Quillstream Whois Protocol Control 6.0",
      "enum _whoisConnectionConstants (ConnectionConstants)", "  whoisPortDefault = 43", "  whoisTimeout = 20",
      "enum _whoisSearchConstants (SearchConstants)", "  whoisSearchHandle = 1", "  whoisSearchMailbox = 3",
      "enum _whoisErrorConstants (ErrorConstants)", "  whoisError = -1", "  qsErrorInvalidParameter = 10014",
      "     9  Keyword", "    18  SearchType", "    29  Connect", "    34  Search", "    35  Uninitialize",
      "     5  OnRead", "class WhoisClient"}},
};

// Every test of the suite shares one temporary registry store, created before the first test and
// dropped after the last one.
class Module : public ::testing::TestWithParam<Deliverable> {
  protected:
    static void SetUpTestSuite()
    {
        // The store's name is passed to TemporaryRegistry; if it is not usable, the suite stops
        // before any module registers into it.
        registry_.emplace("qs-fw-modules");
        ASSERT_TRUE(registry_->ok());
    }
    static void TearDownTestSuite() { registry_.reset(); }

    static inline std::optional<TemporaryRegistry> registry_;
};

TEST_P(Module, RegistersCreatesAndUnregisters)
{
    const Deliverable &d = GetParam();
    ControlModule module(d.module);
    ASSERT_NE(module.handle(), nullptr);
    ASSERT_FALSE(module.path().empty());
    // Registration runs through the module's own exported entry point, and the class entries it
    // wrote are then compared with `d.control` and the module's path.
    ASSERT_EQ(module.Entry("DllRegisterServer"), S_OK);
    ExpectClassRegistered(d.control, module.path());

    // Both the versioned name, e.g. "Quillstream.FingerClient.6", and the version-independent
    // "Quillstream.FingerClient" must create the control.
    const std::string progId = std::string("Quillstream.") + d.control.coclass + ".6";
    const std::string independent = std::string("Quillstream.") + d.control.coclass;
    for (const std::string &name : {progId, independent}) {
        SCOPED_TRACE(name);
        ComPtr<IDispatch> control;
        ASSERT_EQ(automation::CreateInstanceByName(name, IID_IDispatch, control.OutVoid()), S_OK);
        DispatchDriver driver(control.get());
        EXPECT_EQ(driver.Text("Version"), "6.0.6010.1");
        // These defaults must be the same for both creation names.
        EXPECT_EQ(driver.Long("Timeout"), 60);
        EXPECT_EQ(driver.Text("Blocking"), "True");
        // No host: the library's error arrives through OnError and the Error result.
        Variant error;
        // An empty host does not make the call fail: Connect returns S_OK and reports 11001 in its
        // Error result, matching the OnError event checked next.
        EXPECT_EQ(driver.Call("Connect", {Variant("")}, &error), S_OK);
        EXPECT_EQ(error.lVal, 11001);
        EXPECT_EQ(
            driver.TakeEvents(),
            std::vector<std::string>{"OnError(11001, The specified hostname is invalid or could not be resolved)"});
        EXPECT_FALSE(driver.Text("WinsockVendor").empty());
    }

    // Unregistration must remove every class entry written above; the module is then unloaded.
    ASSERT_EQ(module.Entry("DllUnregisterServer"), S_OK);
    ExpectClassUnregistered(d.control);
    FreeLibrary(module.handle());
}

TEST_P(Module, TypeLibraryDescribesTheControl)
{
    const Deliverable &d = GetParam();
    ExpectReferenceLines(*d.typeLib, d.reference);
}

// Each instance is named after its coclass, so a failure names FingerClient or WhoisClient.
INSTANTIATE_TEST_SUITE_P(FingerAndWhois, Module, ::testing::ValuesIn(kDeliverables),
                         [](const auto &info) { return std::string(info.param.control.coclass); });

}  // namespace
}  // namespace qs::test
