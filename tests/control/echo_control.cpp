/*
 * Describes the echo test control's dispatch members and its one event to the automation layer,
 * and implements its connect, disconnect, read and write methods over one process-wide session
 * library. The member tables, interface infos and type library point at each other, so kLib is
 * declared ahead of the interface infos that hold its address and defined after them. Every
 * session method works on handle_, which Connect fills from SessionConnect and Disconnect resets
 * to kNoHandle. Failures from the library go out through ReportMethodError.
 */
#include "tests/control/echo_control.h"

#include "core/control/read_buffer.h"
#include "core/error/last_error.h"

namespace qs::test {
namespace {

using namespace automation;

// A property's Get and Put share one dispatch id, as RemotePort does under 4 and Timeout under 6.
// The VT code on each entry is the value or result type given to the automation layer.
constexpr Member kMembers[] = {
    Get<&IEchoTest::get_Handle>(1, "Handle", VT_I4),
    Get<&IEchoTest::get_LastError>(2, "LastError", VT_I4),
    Get<&IEchoTest::get_LocalPort>(3, "LocalPort", VT_I4),
    Get<&IEchoTest::get_RemotePort>(4, "RemotePort", VT_I4),
    Put<&IEchoTest::put_RemotePort>(4, "RemotePort", VT_I4),
    Get<&IEchoTest::get_State>(5, "State", VT_I4),
    Get<&IEchoTest::get_Timeout>(6, "Timeout", VT_I4),
    Put<&IEchoTest::put_Timeout>(6, "Timeout", VT_I4),
    Method<&IEchoTest::Connect>(7, "Connect", {Optional("Host"), Optional("Port")}, VT_VARIANT),
    Method<&IEchoTest::Disconnect>(8, "Disconnect"),
    Method<&IEchoTest::Read>(9, "Read", {InOut("Buffer"), Optional("Length")}, VT_I4),
    Method<&IEchoTest::Reset>(10, "Reset"),
    Method<&IEchoTest::Write>(11, "Write", {In("Text", VT_BSTR)}, VT_I4),
};
constexpr Member kEvents[] = {
    Method<&IEchoTestEvents::OnError>(1, "OnError", {In("ErrorCode", VT_I4), In("Description", VT_BSTR)}),
};
constexpr GUID kLibId{0x6B1F3A20, 0x51C4, 0x4C2B, {0x8E, 0x77, 0, 0, 0, 0, 0, 0x03}};
constexpr IID kEventsIid{0x6B1F3A20, 0x51C4, 0x4C2B, {0x8E, 0x77, 0, 0, 0, 0, 0, 0x04}};
constexpr CLSID kClsid{0x6B1F3A20, 0x51C4, 0x4C2B, {0x8E, 0x77, 0, 0, 0, 0, 0, 0x05}};

extern const TypeLibInfo kLib;
const InterfaceInfo kInterface{"IEchoTest", IEchoTest::kIid, kMembers, "", &kLib};
// Unlike kInterface, the event interface also carries IEchoTestEvents::kIid besides its own
// kEventsIid.
const InterfaceInfo kEventInterface{"_IEchoTestEvents", kEventsIid, kEvents, "", &kLib, IEchoTestEvents::kIid};
const InterfaceInfo *const kInterfaces[] = {&kInterface, &kEventInterface};
const ClassInfo *const kClasses[] = {&kEchoTestClass};
const TypeLibInfo kLib{"EchoTestCtl", kLibId, 1, 0, "Echo test control", {}, kInterfaces, kClasses};

constexpr SessionProfile kEchoProfile{.description = "Echo test library", .serviceName = "echo", .defaultPort = 7};

}  // namespace

const ClassInfo kEchoTestClass{
    "EchoTest", kClsid,      "Quillstream.EchoTest.1", nullptr, "Echo test control", "Apartment", true, 0,
    0,          &kInterface, &kEventInterface,         &kLib};

SessionLibraryOf<ClientSession> &EchoLibrary()
{
    // Function-local static: it is built from kEchoProfile on the first call and then shared by
    // every EchoTest in the process.
    static SessionLibraryOf<ClientSession> library(kEchoProfile);
    return library;
}

HRESULT EchoTest::Connect(const VARIANT &host, const VARIANT &port, VARIANT *error)
{
    // The error out-value is cleared first, so a successful connect leaves it at 0 and only a
    // failed one overwrites it.
    SetErrorResult(error, 0);
    AutoInitialize();
    std::string name;
    LONG number = 0;
    // A missing host falls back to DefaultHost() and a missing port to the current remotePort_.
    // The port is converted only if the host converted, and a conversion failure is returned as it
    // is.
    HRESULT hr = TextArgument(host, DefaultHost(), &name);
    if (SUCCEEDED(hr))
        hr = LongArgument(port, remotePort_, &number);
    if (FAILED(hr))
        return hr;
    handle_ = EchoLibrary().SessionConnect(name.c_str(), number, timeout_, 0, nullptr, 0);
    if (handle_ != kNoHandle)
        return S_OK;
    // The thread's pending error code is turned into its number for the out-value before the
    // method error is reported.
    SetErrorResult(error, ErrorNumber(GetErrorCode()));
    return ReportMethodError();
}

HRESULT EchoTest::Disconnect()
{
    // handle_ is reset whatever the library did with it, so Disconnect always returns S_OK.
    EchoLibrary().SessionDisconnect(handle_);
    handle_ = kNoHandle;
    return S_OK;
}

HRESULT EchoTest::Read(VARIANT *buffer, const VARIANT &length, LONG *count)
{
    // The buffer and length handling is left to ReadIntoBuffer. The two lambdas bind this
    // control's session for the read and its error path.
    return control::ReadIntoBuffer(
        buffer, length, [this](char *bytes, int size) { return EchoLibrary().SessionRead(handle_, bytes, size); },
        [this] { return ReportMethodError(); }, count);
}

HRESULT EchoTest::Write(BSTR text, LONG *count)
{
    // The text is sent as UTF-8, so count is a byte count rather than a character count.
    const std::string bytes = Utf8FromBstr(text);
    *count = EchoLibrary().SessionWrite(handle_, bytes.data(), static_cast<int>(bytes.size()));
    // A negative count from SessionWrite is the failure signal and is passed to ReportMethodError.
    return *count < 0 ? ReportMethodError() : S_OK;
}

}  // namespace qs::test

const qs::automation::InterfaceInfo &IEchoTest::Info() { return qs::test::kInterface; }
const qs::automation::InterfaceInfo &IEchoTestEvents::Info() { return qs::test::kEventInterface; }
