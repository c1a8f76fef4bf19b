// quill finger [USER]@HOST [--port N] [--timeout S]: asks HOST's finger server (port 79 unless N) about
// USER, or about the users logged on when USER is empty, through the FingerClient control in
// asynchronous mode: the query goes out on OnConnect, each OnRead copies what arrived to standard
// output byte for byte, OnDisconnect ends the run and OnError reports a failure. A forwarding query
// (user@host1@host2) goes to the last host. Without any event for S seconds (default 60) the run ends
// with a time-out.
#include <cstdio>
#include <string>

#include "core/error/error_codes.h"
#include "platform/automation/invoke.h"
#include "platform/base/thread.h"
#include "platform/base/window.h"
#include "tools/quill/answer.h"
#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"
#include "tools/quill/host/event_listener.h"

namespace {

using qs::automation::ComPtr;
using qs::automation::Variant;

constexpr const char kUsage[] = "finger [USER]@HOST [--port N] [--timeout S]";
constexpr const char kHelp[] =
    "Asks HOST's finger server about USER, or about the users logged on when USER is empty, through the\n"
    "FingerClient control in asynchronous mode, and copies the answer to standard output byte for byte as\n"
    "it arrives. A forwarding query (user@host1@host2) goes to the last host.\n"
    "\n"
    "  --port N     the server's port (79)\n"
    "  --timeout S  seconds without any event before the run ends with a time-out (60)\n";
constexpr int kDefaultIdleSeconds = 60;
constexpr int kPumpSliceMs = 250;

// The control's events, handled as they fire.
class FingerRun {
  public:
    explicit FingerRun(IDispatch *control)
        : control_(control),
          listener_(control, [this](const std::string &name, std::span<VARIANT> args) { OnEvent(name, args); })
    {}

    bool Listen() const { return listener_.listening(); }

    // Dispatches messages until the server closed the connection or something failed, or no event came
    // for `idleSeconds`. The exit status.
    int Run(int idleSeconds)
    {
        lastEvent_ = GetTickCount();
        while (!done_) {
            QsWaitForMessages(nullptr, 0, kPumpSliceMs);
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (!done_ && static_cast<DWORD>(GetTickCount() - lastEvent_) >= static_cast<DWORD>(idleSeconds) * 1000) {
                std::fprintf(stderr, "error %u: %s\n", qs::qsErrorOperationTimeout,
                             qs::FindMessage(qs::qsErrorOperationTimeout));
                failed_ = done_ = true;
            }
        }
        return failed_ ? 1 : 0;
    }

  private:
    void OnEvent(const std::string &name, std::span<VARIANT> args)
    {
        lastEvent_ = GetTickCount();
        if (name == "OnRead") {
            quill::CopyAnswerBlock(control_.get());
        } else if (name == "OnDisconnect") {
            // What arrived before the close.
            while (quill::CopyAnswerBlock(control_.get()) > 0) {
            }
            done_ = true;
        } else if (name == "OnError" && args.size() == 2) {
            Variant number, text;
            VariantCopyInd(&number, &args[0]);
            VariantCopyInd(&text, &args[1]);
            std::fprintf(stderr, "error %s: %s\n", number.text().c_str(), text.text().c_str());
            failed_ = done_ = true;
        }
    }

    ComPtr<IDispatch> control_;
    quill::EventListener listener_;
    DWORD lastEvent_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

int RunFinger(const quill::Args &input)
{
    quill::Args args = input;
    std::string value;
    int port = 0, idle = kDefaultIdleSeconds;
    if ((quill::TakeOption(args, "--port", &value) && !quill::ParseNumber(value, 1, 65535, &port)) ||
        (quill::TakeOption(args, "--timeout", &value) && !quill::ParseNumber(value, 1, 600, &idle)) ||
        args.size() != 1 || args[0].find('@') == std::string::npos)
        return quill::Usage({"finger", kUsage, RunFinger});
    const std::size_t at = args[0].rfind('@');
    const std::string user = args[0].substr(0, at);
    const std::string host = args[0].substr(at + 1);

    ComPtr<IDispatch> control;
    HRESULT hr = quill::CreateControl("Quillstream.FingerClient.6", control.Out());
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s\n", quill::ErrorLine(hr, {}).c_str());
        return 1;
    }
    FingerRun run(control.get());
    hr = run.Listen() ? qs::automation::PutProperty(control.get(), "Blocking", Variant(false)) : E_FAIL;
    Variant connectArgs[] = {Variant(host), port != 0 ? Variant(port) : Variant::Missing(), Variant(user)};
    Variant error;
    if (SUCCEEDED(hr))
        hr = qs::automation::CallMethod(control.get(), "Connect", qs::automation::AsVariants(connectArgs, 3), &error);
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s\n", quill::ErrorLine(hr, {}).c_str());
        return 1;
    }
    // A failure inside Connect has been reported through OnError already.
    if (error.vt != VT_I4 || error.lVal != 0)
        return 1;
    const int status = run.Run(idle);
    Variant ignored;
    qs::automation::CallMethod(control.get(), "Disconnect", {}, &ignored);
    return status;
}

}  // namespace

QUILL_COMMAND(finger, kUsage, RunFinger, kHelp);
