// quill time HOST [--port N] [--timeout S] [--local]: asks HOST's time server (RFC 868 over UDP) through
// the TimeClient control and prints the date and time of its answer, in UTC or local time.
#include <cstdio>
#include <string>

#include "platform/automation/invoke.h"
#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"

namespace {

using qs::automation::Variant;

constexpr const char kUsage[] = "time HOST [--port N] [--timeout S] [--local]";
constexpr const char kHelp[] =
    "Asks HOST's time server (RFC 868, over UDP) through the TimeClient control and prints the date and\n"
    "time of its answer, in UTC or in local time.\n"
    "\n"
    "  --port N     the server's port (37)\n"
    "  --timeout S  seconds to wait for the answer (1 to 600)\n"
    "  --local      print local time instead of UTC\n";

// Only options that were given are set on the control; absent ones keep the control's own values.
// Exactly one positional argument, the host, must remain after the options are taken.
int RunTime(const quill::Args &input)
{
    quill::Args args = input;
    std::string value;
    int port = 0;
    int timeout = 0;
    if (quill::TakeOption(args, "--port", &value) && !quill::ParseNumber(value, 1, 65535, &port))
        return quill::Usage({"time", kUsage, RunTime});
    if (quill::TakeOption(args, "--timeout", &value) && !quill::ParseNumber(value, 1, 600, &timeout))
        return quill::Usage({"time", kUsage, RunTime});
    const bool local = quill::TakeFlag(args, "--local");
    if (args.size() != 1)
        return quill::Usage({"time", kUsage, RunTime});

    qs::automation::ComPtr<IDispatch> control;
    HRESULT hr = quill::CreateControl("Quillstream.TimeClient.6", control.Out());
    // port and timeout stay 0 unless parsed, and both parse ranges start at 1, so 0 means the
    // option was not given.
    if (SUCCEEDED(hr) && port != 0)
        hr = qs::automation::PutProperty(control.get(), "RemotePort", Variant(port));
    if (SUCCEEDED(hr) && timeout != 0)
        hr = qs::automation::PutProperty(control.get(), "Timeout", Variant(timeout));
    Variant answer;
    // GetTime gets four arguments: the host, two left Missing for the control to fill with its
    // defaults, and whether to answer in local time.
    Variant callArgs[] = {Variant(args[0]), Variant::Missing(), Variant::Missing(), Variant(local)};
    if (SUCCEEDED(hr))
        hr = qs::automation::CallMethod(control.get(), "GetTime", qs::automation::AsVariants(callArgs, 4), &answer);
    // A failure in creating the control, setting a property or making the call ends here with the
    // HRESULT's error line.
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s\n", quill::ErrorLine(hr, {}).c_str());
        return 1;
    }
    const std::string text = answer.text();
    // A call that succeeds but returns empty text means the query failed. The control's LastError
    // number and LastErrorString are printed instead.
    if (text.empty()) {
        Variant number, message;
        qs::automation::GetProperty(control.get(), "LastError", &number);
        qs::automation::GetProperty(control.get(), "LastErrorString", &message);
        std::fprintf(stderr, "error %s: %s\n", number.text().c_str(), message.text().c_str());
        return 1;
    }
    // The control's text is printed as it came, followed by "local" or "UTC" according to --local.
    std::printf("%s %s\n", text.c_str(), local ? "local" : "UTC");
    return 0;
}

}  // namespace

QUILL_COMMAND(time, kUsage, RunTime, kHelp);
