// The SSH control's Connect and Execute: arguments taken from the properties where missing, turned into
// the library's records, and every text checked against its record's room before anything is sent.
#include <cstring>

#include "core/error/last_error.h"
#include "platform/base/memory.h"
#include "ssh/control/ssh_client.h"

namespace qs::ssh {
namespace {

// Copies a text into a record's array; false when it does not fit with its terminating zero.
template <std::size_t N>
bool CopyText(const std::string &text, char (&to)[N])
{
    // The terminator needs its own element: with N = 16, a 15-character text fits and a
    // 16-character one is refused.
    if (text.size() >= N)
        return false;
    std::memcpy(to, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// Converts the arguments, closes any open session, fills the library's connection record and calls
// SshConnect; a blocking connection is complete, with its security information read, when this
// returns.
HRESULT SshClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userArgument,
                           const VARIANT &passwordArgument, const VARIANT &timeout, const VARIANT &optionArgument,
                           VARIANT *error)
{
    AutoInitialize();
    ConnectArguments args;
    std::string user, secret;
    // The stored UserName and Password are passed beside the arguments to fall back on; a
    // conversion failure returns before the open session is touched.
    HRESULT hr = ConvertConnectArguments(remoteHost, remotePort, timeout, optionArgument, &args);
    if (SUCCEEDED(hr))
        hr = TextArgument(userArgument, userName, &user);
    if (SUCCEEDED(hr))
        hr = TextArgument(passwordArgument, password, &secret);
    if (FAILED(hr))
        return hr;

    // The old session's exit code is kept for ExitCode.
    CloseSshSession(true);
    SetErrorResult(error, 0);
    SshConnectOptions settings{};
    settings.size = sizeof settings;
    auto flags = static_cast<std::uint32_t>(args.options);
    bool fits = true;
    if (proxyType != 0) {
        flags |= sshOptionProxy;
        settings.proxyType = static_cast<std::uint32_t>(proxyType);
        settings.proxyPort = static_cast<std::uint32_t>(proxyPort);
        fits = CopyText(proxyHost, settings.proxyHost) && CopyText(proxyUser, settings.proxyUser) &&
               CopyText(proxyPassword, settings.proxyPassword);
    }
    // An overlong Command reports qsErrorInvalidCommand at once, ahead of any proxy text that did
    // not fit.
    if (!command.empty()) {
        flags |= sshOptionCommand;
        if (!CopyText(command, settings.command)) {
            SetErrorCode(qsErrorInvalidCommand);
            return FailMethod(error);
        }
    } else {
        // Negative Columns or Rows are refused: the unsigned cast would turn -1 into 4294967295.
        flags |= sshOptionTerminal;
        settings.columns = static_cast<std::uint32_t>(columns);
        settings.rows = static_cast<std::uint32_t>(rows);
        fits = fits && columns >= 0 && rows >= 0 && CopyText(terminal, settings.terminalType);
    }
    if (!fits) {
        SetErrorCode(qsErrorInvalidParameter);
        return FailMethod(error);
    }
    const SshSecurityOptions security = MakeSecurityOptions();
    // Without blocking, the library posts its events to the control's window as
    // kControlEventMessage; blocking mode passes no window and message 0.
    HWND window = blocking_ ? nullptr : EnsureWindow();
    handle_ = SshConnect(args.host.c_str(), args.port, user.c_str(), secret.c_str(), args.timeout, flags, &settings,
                         &security.common, window, blocking_ ? 0 : kControlEventMessage);
    if (handle_ == kNoHandle)
        return FailMethod(error);
    automation::Bstr name(args.host);
    PutHostName(name);
    remotePort_ = args.port;
    timeout_ = args.timeout;
    // A freeze already in force is applied to the new handle by suspending its library events.
    if (window != nullptr && freezeCount() > 0)
        TheSshLibrary().SuspendEvents(handle_, true);
    if (blocking_) {
        connected_ = true;
        ReadSecurityInfo();
    }
    return S_OK;
}

HRESULT SshClient::Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userArgument,
                           const VARIANT &passwordArgument, const VARIANT &commandArgument, const VARIANT &timeout,
                           const VARIANT &optionArgument, VARIANT *output)
{
    AutoInitialize();
    ConnectArguments args;
    std::string user, secret, text;
    HRESULT hr = ConvertCommandArguments(remoteHost, remotePort, userArgument, passwordArgument, commandArgument,
                                         timeout, optionArgument, &args, &user, &secret, &text);
    if (FAILED(hr))
        return hr;
    // The output becomes an empty text before any check, so every failure below still leaves a
    // string in it.
    VariantClear(output);
    output->vt = VT_BSTR;
    output->bstrVal = nullptr;
    // SshExecute takes no proxy settings, so a non-zero ProxyType is refused with
    // qsErrorInvalidProxyType.
    if (proxyType != 0)
        return ReportMethodError(MakeErrorCode(qsErrorInvalidProxyType));

    const SshSecurityOptions security = MakeSecurityOptions();
    HGLOBAL block = nullptr;
    DWORD length = 0;
    const int code = SshExecute(args.host.c_str(), args.port, user.c_str(), secret.c_str(), text.c_str(),
                                args.timeout, static_cast<std::uint32_t>(args.options), &block, &length, &security.common);
    // -1 is SshExecute's failure; any other value is the remote command's exit code, kept for
    // ExitCode.
    if (code == -1)
        return ReportMethodError();
    exitCode_ = code;
    lastError_ = 0;
    // The block may be absent; then the text is empty whatever length says, and the block is
    // unlocked and freed only after TextResult has read it.
    const void *bytes = block != nullptr ? GlobalLock(block) : nullptr;
    hr = TextResult(std::string_view(static_cast<const char *>(bytes), bytes != nullptr ? length : 0),
                    &output->bstrVal);
    if (block != nullptr) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return hr;
}

}  // namespace qs::ssh
