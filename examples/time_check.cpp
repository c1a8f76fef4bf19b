// time_check HOST [PORT]: asks a time server for the time twice, once late-bound through the TimeClient
// control created by its ProgID (as a script would), once by calling the time library directly, and
// prints both answers. Exit status 1 when either fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/automation/classes.h"
#include "platform/automation/invoke.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"
#include "core/error/last_error.h"
#include "time/lib/time_library.h"

namespace {

using qs::automation::Variant;

// The question and the answer are single datagrams, which a busy server may drop: one more try.
constexpr int kTries = 2;

// The control knows only names: properties are set and methods called through its dispatch interface.
bool AskControl(const char *host, int port)
{
    qs::automation::ComPtr<IDispatch> control;
    HRESULT hr = qs::automation::CreateInstanceByName("Quillstream.TimeClient.6", IID_IDispatch,
                                                      reinterpret_cast<void **>(control.Out()));
    if (FAILED(hr)) {
        std::fprintf(stderr, "control: error 0x%08X (is it registered? quill register timeclient6)\n",
                     static_cast<unsigned>(hr));
        return false;
    }
    Variant answer;
    Variant args[] = {Variant(host)};
    hr = qs::automation::PutProperty(control.get(), "RemotePort", Variant(port));
    for (int i = 0; i < kTries && SUCCEEDED(hr) && answer.text().empty(); ++i)
        hr = qs::automation::CallMethod(control.get(), "GetTime", qs::automation::AsVariants(args, 1), &answer);
    if (FAILED(hr) || answer.text().empty()) {
        Variant text;
        qs::automation::GetProperty(control.get(), "LastErrorString", &text);
        std::fprintf(stderr, "control: %s\n", text.text().c_str());
        return false;
    }
    std::printf("control: %s UTC\n", answer.text().c_str());
    return true;
}

bool AskLibrary(const char *host, int port)
{
    if (qs::TimeLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "library: does not start\n");
        return false;
    }
    qs::NetworkTime time = 0;
    SYSTEMTIME fields{};
    bool answered = false;
    for (int i = 0; i < kTries && !answered; ++i)
        answered = qs::GetNetworkTime(host, port, 3, &time);
    const bool ok = answered && qs::NetworkTimeToCalendar(time, &fields, false);
    if (ok)
        std::printf("library: %04u-%02u-%02u %02u:%02u:%02u UTC\n", fields.wYear, fields.wMonth, fields.wDay,
                    fields.wHour, fields.wMinute, fields.wSecond);
    else {
        char text[256] = "";
        qs::GetErrorText(0, text, sizeof text);
        std::fprintf(stderr, "library: error %u: %s\n", static_cast<unsigned>(qs::GetErrorCode()), text);
    }
    qs::TimeLibrary().LibraryUninitialize();
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: time_check HOST [PORT]\n");
        return 2;
    }
    const int port = argc == 3 ? std::atoi(argv[2]) : 37;
    const bool control = AskControl(argv[1], port);
    const bool library = AskLibrary(argv[1], port);
    return control && library ? 0 : 1;
}
