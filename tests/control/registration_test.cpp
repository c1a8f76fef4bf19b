// The timeclient6 module: its registration data in the registry store, creation by ProgID, its type
// library and unloading.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/control/dispatch_driver.h"
#include "tests/control/module_registration.h"
#include "time/control/time_client.h"

namespace qs::time {
namespace {

using automation::ComPtr;
using automation::Variant;

class Registration : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        registry_.emplace("qs-registration");
        ASSERT_TRUE(registry_->ok());
        module_.emplace(QS_TIMECLIENT_MODULE);
        ASSERT_NE(module_->handle(), nullptr);
        ASSERT_FALSE(module_->path().empty());
    }
    static void TearDownTestSuite() { registry_.reset(); }

    static inline std::optional<test::TemporaryRegistry> registry_;
    static inline std::optional<test::ControlModule> module_;
};

TEST_F(Registration, RoundTripThroughTheRegistry)
{
    ASSERT_EQ(module_->Entry("DllRegisterServer"), S_OK);
    const char *const title = "Quillstream Time Protocol Control 6.0";
    const test::ControlClass timeClient{
        "TimeClient", title, kTimeClientClsid, kTimeClientLibId, ITimeClient::kIid, kTimeClientEventsIid};
    test::ExpectClassRegistered(timeClient, module_->path());
    // The time module also titles the version-independent ProgID and the class.
    test::ExpectRegistryEntries({
        {"Quillstream.TimeClient", "", title},
        {"CLSID\\" + automation::FormatGuid(kTimeClientClsid), "", title},
    });

    // Both ProgIDs create the control from the module, with the module's own version.
    for (const char *progId : {"Quillstream.TimeClient.6", "Quillstream.TimeClient"}) {
        SCOPED_TRACE(progId);
        ComPtr<IDispatch> control;
        ASSERT_EQ(automation::CreateInstanceByName(progId, IID_IDispatch, control.OutVoid()), S_OK);
        test::DispatchDriver driver(control.get());
        EXPECT_EQ(driver.Text("Version"), "6.0.6010.1");
        EXPECT_EQ(driver.Put("ThrowError", Variant(true)), S_OK);
        EXPECT_EQ(driver.Call("Cancel"), S_OK);
        EXPECT_EQ(driver.Call("Initialize"), S_OK);
        EXPECT_EQ(driver.Call("Cancel"), MakeHresult(0x800A2EE9));
        EXPECT_EQ(driver.TakeEvents(),
                  std::vector<std::string>{"OnError(12009, No blocking operation in progress on this socket)"});
        EXPECT_EQ(module_->Entry("DllCanUnloadNow"), S_FALSE);  // the control keeps the module
    }
    EXPECT_EQ(module_->Entry("DllCanUnloadNow"), S_OK);

    ASSERT_EQ(module_->Entry("DllUnregisterServer"), S_OK);
    test::ExpectClassUnregistered(timeClient);
    ComPtr<IDispatch> control;
    EXPECT_EQ(automation::CreateInstanceByName("Quillstream.TimeClient.6", IID_IDispatch, control.OutVoid()),
              CO_E_CLASSSTRING);
}

// The type library carries the enumerations with their aliases, the error constants and the class.
TEST_F(Registration, TypeLibraryDescribesTheControl)
{
    test::ExpectReferenceLines(
        kTimeClientLib, {"TimeClientCtl 1.0 - Quillstream Time Protocol Control 6.0",
                         "enum _timeConnectionConstants (ConnectionConstants)", "  timePortDefault = 37",
                         "enum _timeTraceConstants (TraceConstants)", "  timeTraceProcess = 4096",
                         "enum _timeErrorConstants (ErrorConstants)", "  timeError = -1",
                         "  qsErrorOperationTimeout = 10060", "  qsErrorInvalidHostName = 11001", "    29  GetTime",
                         "  -552  About", "  -514  Enabled", "     4  OnTimeout", "class TimeClient"});
}

}  // namespace
}  // namespace qs::time
