// The dnsclient6 module: its registration data in the registry store, creation by ProgID, and the type
// library with the enumerations.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "dns/control/dns_client.h"
#include "tests/control/dispatch_driver.h"
#include "tests/control/module_registration.h"
#include "tests/dns/resolver_fixture.h"

namespace qs::dns {
namespace {

using automation::ComPtr;
using automation::Variant;

// Loads the dnsclient module with a temporary registry and calls its register entry point. It
// checks each key written, creates the control through the name without the version suffix, reads
// three properties, and then unregisters and unloads the module. The second test checks the type
// library's reference listing for the title, enumerations, values and class.
TEST(DnsClientModule, RegistersAndServesTheControl)
{
    // ok() must hold before anything is registered, or the entries below would not be where the
    // checks look.
    test::TemporaryRegistry registry("qs-dnsclient-registration");
    ASSERT_TRUE(registry.ok());
    // The control asks no name server here; should it start a session, discovery finds none.
    setenv("QS_RESOLV_CONF", test::kNoResolverConfig, 1);
    test::ControlModule module(QS_DNSCLIENT_MODULE);
    ASSERT_NE(module.handle(), nullptr);
    ASSERT_FALSE(module.path().empty());

    // Values are compared exactly, including the module's own path for InprocServer32 and
    // ToolboxBitmap32.
    ASSERT_EQ(module.Entry("DllRegisterServer"), S_OK);
    const std::string clsid = "CLSID\\" + automation::FormatGuid(kDnsClientClsid);
    const std::string title = "Quillstream Domain Name Service Control 6.0";
    const std::string &file = module.path();
    test::ExpectRegistryEntries({
        {"Quillstream.DnsClient.6", "", title},
        {"Quillstream.DnsClient\\CurVer", "", "Quillstream.DnsClient.6"},
        {clsid + "\\ProgID", "", "Quillstream.DnsClient.6"},
        {clsid + "\\InprocServer32", "", file},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\ToolboxBitmap32", "", file + ", 202"},
        {clsid + "\\MiscStatus\\1", "", "132497"},
        {clsid + "\\TypeLib", "", automation::FormatGuid(kDnsClientLibId)},
        {"Interface\\" + automation::FormatGuid(IDnsClient::kIid), "", "IDnsClient"},
        {"Interface\\" + automation::FormatGuid(kDnsClientEventsIid), "", "_IDnsClientEvents"},
    });

    {
        // The inner scope releases the control before DllUnregisterServer and FreeLibrary, so no
        // reference outlives the module's code.
        ComPtr<IDispatch> control;
        // Created by the name without .6, which the CurVer entry written above maps to
        // Quillstream.DnsClient.6.
        ASSERT_EQ(automation::CreateInstanceByName("Quillstream.DnsClient", IID_IDispatch, control.OutVoid()), S_OK);
        test::DispatchDriver driver(control.get());
        EXPECT_EQ(driver.Text("Version"), "6.0.6010.1");
        // Retry 4 on a fresh control matches dnsRetries in the type library; Timeout starts at 15.
        EXPECT_EQ(driver.Text("Retry"), "4");
        EXPECT_EQ(driver.Text("Timeout"), "15");
    }
    ASSERT_EQ(module.Entry("DllUnregisterServer"), S_OK);
    // After unregistration the ProgID key reads back as <missing>.
    EXPECT_EQ(test::RegistryText("Quillstream.DnsClient.6"), "<missing>");
    FreeLibrary(module.handle());
}

TEST(DnsClientModule, TypeLibraryDescribesTheControl)
{
    // Each given line must appear in the library's reference listing, from the library title
    // through the enumerations with some of their values to the class.
    test::ExpectReferenceLines(
        kDnsClientLib, {"DnsClientCtl 1.0 - Quillstream Domain Name Service Control 6.0",
                        "enum _dnsConnectionConstants (ConnectionConstants)", "  dnsPortDefault = 53",
                        "  dnsRetries = 4", "enum _dnsProtocolConstants (ProtocolConstants)", "  dnsProtocolUDP = 17",
                        "enum _dnsTraceConstants (TraceConstants)", "enum _dnsRecordConstants (RecordConstants)",
                        "  dnsRecordAAAA = 28", "  dnsRecordGID = 102", "enum _dnsErrorConstants (ErrorConstants)",
                        "  dnsError = -1", "  qsErrorInvalidRecordType = 12252", "    36  Query", "    19  NameServer",
                        "     3  OnTimeout", "class DnsClient"});
}

}  // namespace
}  // namespace qs::dns
