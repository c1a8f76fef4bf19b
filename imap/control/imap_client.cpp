// The mail control's session: Connect with its LOGIN, the raw command, the members a blocking-only
// session refuses, and the end of a session.
#include "imap/control/imap_client.h"

#include <cstdint>

#include "core/control/data_argument.h"
#include "core/control/progress_arguments.h"
#include "core/control/trust_file.h"
#include "core/error/last_error.h"
#include "platform/automation/bstr.h"

namespace qs::imap {
namespace {

constexpr std::uint32_t kSecureBit = kImapOptionSecure;
// What a blocking session still reports: every event but those of socket notifications.
constexpr std::uint32_t kBlockingEvents = 0xFFFFFFF0;

}  // namespace

HRESULT ImapClient::put_Blocking(VARIANT_BOOL value)
{
    const bool blocking = value != VARIANT_FALSE;
    HWND window = EnsureWindow();
    if (window == nullptr)
        return CTL_E_INVALIDPROPERTYVALUE;
    if (Open() && blocking != blocking_ && Attach(window, blocking) != 0)
        return ReportPropertyError();
    blocking_ = blocking;
    return S_OK;
}

int ImapClient::Attach(HWND window, bool blocking)
{
    SessionLibrary &library = ImapLibrary();
    if (blocking)
        return library.BindNotificationWindow(handle_, nullptr, 0) != 0
                   ? -1
                   : ImapRegisterEvents(handle_, window, kControlEventMessage, kBlockingEvents);
    return library.BindNotificationWindow(handle_, window, kSocketMessage) != 0
               ? -1
               : ImapRegisterEvents(handle_, window, kControlEventMessage, library.Profile().allEvents);
}

HRESULT ImapClient::get_IsWritable(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // A command can be sent whenever no other call of the session is waiting.
    return BoolResult(Open() && ImapIsBlocking(handle_) == 0, value);
}

HRESULT ImapClient::get_Options(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = options_;
    return S_OK;
}

HRESULT ImapClient::put_Options(LONG value)
{
    options_ = value;
    if ((static_cast<std::uint32_t>(value) & kSecureBit) != 0)
        secure = true;
    return S_OK;
}

HRESULT ImapClient::get_ResultCode(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = Open() ? ImapGetResult(handle_) : kImapUnknown;
    if (*value < 0)
        *value = kImapUnknown;
    return S_OK;
}

HRESULT ImapClient::get_ResultString(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (!Open())
        return TextResult(refusal_, value);
    char text[kResultStringChars + 1] = {};
    if (ImapGetResultString(handle_, text, sizeof text) < 0)
        text[0] = '\0';
    return TextResult(text, value);
}

HRESULT ImapClient::get_LastErrorString(BSTR *value)
{
    LONG number = 0;
    if (HRESULT hr = GetLastError(&number); FAILED(hr))
        return hr;
    if (number != qsErrorAuthenticationFailed || refusal_.empty())
        return GetLastErrorString(value);
    return TextResult(ErrorText(MakeErrorCode(qsErrorAuthenticationFailed)) + ": " + refusal_, value);
}

HRESULT ImapClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userNameArgument,
                            const VARIANT &passwordArgument, const VARIANT &timeoutArgument,
                            const VARIANT &optionsArgument, VARIANT *error)
{
    AutoInitialize();
    LoginArguments args;
    if (HRESULT hr = ConvertLoginArguments(remoteHost, remotePort, userNameArgument, passwordArgument,
                                           timeoutArgument, optionsArgument, options_, &args);
        FAILED(hr))
        return hr;
    LONG options = args.options;
    if (secure)
        options |= static_cast<LONG>(kSecureBit);

    EndSession();
    refusal_.clear();
    SetErrorResult(error, 0);
    SecurityOptions security{};
    security.size = sizeof security;
    security.protocols = static_cast<std::uint32_t>(secureProtocol);
    security.storeName = certificateStore.c_str();
    security.certificateName = certificateName.c_str();
    HWND window = EnsureWindow();
    handle_ = ImapConnect(args.host.c_str(), args.port, args.timeout, static_cast<std::uint32_t>(options), &security,
                          blocking_ ? nullptr : window, blocking_ ? 0 : kControlEventMessage,
                          control::TrustFile(certificateStore));
    if (handle_ == kNoHandle)
        return FailMethod(error);
    if (freezeCount() > 0)
        ImapLibrary().SuspendEvents(handle_, true);
    remotePort_ = args.port;
    timeout_ = args.timeout;
    options_ = options;
    userName = args.user;
    password = args.password;
    secure = (static_cast<std::uint32_t>(options) & kSecureBit) != 0;
    if (!blocking_)
        return S_OK;  // the Connect event logs in and raises OnConnect
    if (!LogIn() || (window != nullptr && Attach(window, true) != 0)) {
        const HRESULT hr = FailMethod(error);
        EndSession();
        return hr;
    }
    connected_ = true;
    return S_OK;
}

bool ImapClient::LogIn()
{
    // The library refuses LOGIN where the certificate failed (unless validation is off) and where the
    // server wants TLS first; a refused login leaves no half-open session behind.
    if (ImapLogin(handle_, 0, userName.c_str(), password.c_str()) >= 0)
        return true;
    const ErrorCode code = GetErrorCode();
    char text[kResultStringChars + 1] = {};
    if (ErrorNumber(code) == qsErrorAuthenticationFailed && ImapGetResultString(handle_, text, sizeof text) > 0)
        refusal_ = text;
    EndSession();
    SetErrorCode(code);
    return false;
}

void ImapClient::RaiseProgress()
{
    ImapTransferStatus status;
    if (ImapGetTransferStatus(handle_, &status) < 0)
        return;
    auto args = control::ProgressArguments(status.message, status.total, status.copied);
    FireEvent(kOnProgress, automation::AsVariants(args.data(), args.size()));
}

LRESULT ImapClient::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kControlEventMessage)
        return Base::OnWindowMessage(message, wParam, lParam);
    const auto parameter = static_cast<std::uint32_t>(lParam);
    const std::uint32_t event = LOWORD(parameter);
    if (HIWORD(parameter) != 0) {
        // A connection lost with an error (reset, not a goodbye) leaves nothing to go on with.
        if (event == kEventDisconnect && static_cast<ClientHandle>(wParam) == handle_)
            EndSession();
        return Base::OnWindowMessage(message, wParam, lParam);
    }
    switch (event) {
    case kImapEventProgress:
        RaiseProgress();
        return 0;
    case kImapEventCommand:
        return 0;  // the control has no event for it
    case kEventConnect:
        // OnConnect means logged in: a refused LOGIN raises its error instead and ends the session.
        handle_ = static_cast<ClientHandle>(wParam);
        if (!LogIn()) {
            ReportError(GetErrorCode(), false, true);
            return 0;
        }
        connected_ = true;
        if (freezeCount() > 0)
            ImapLibrary().SuspendEvents(handle_, true);
        else
            FireEvent(control::kOnConnect, {});
        return 0;
    default:
        return Base::OnWindowMessage(message, wParam, lParam);
    }
}

HRESULT ImapClient::Command(const VARIANT &commandArgument, const VARIANT &parametersArgument, const VARIANT &,
                            VARIANT *error)
{
    AutoInitialize();
    std::string word, parameters;
    HRESULT hr = TextArgument(commandArgument, "", &word);
    if (SUCCEEDED(hr))
        hr = TextArgument(parametersArgument, "", &parameters);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapCommand(handle_, word.c_str(), parameters.c_str()); });
}

HRESULT ImapClient::Idle(VARIANT *)
{
    return CTL_E_ILLEGALFUNCTIONCALL;
}

HRESULT ImapClient::Write(const VARIANT &, const VARIANT &, VARIANT *result)
{
    // Raw octets in the middle of the command stream would put the session out of step with the server;
    // Command sends protocol text the engine keeps track of.
    AutoInitialize();
    control::SetLongResult(result, -1);
    return ReportMethodError(MakeErrorCode(qsErrorOperationNotSupported));
}

void ImapClient::EndSession()
{
    if (Open())
        ImapDisconnect(handle_);
    handle_ = kNoHandle;
    connected_ = false;
    ClearMailboxState();
}

void ImapClient::ClearMailboxState()
{
    info_ = MailboxInfo{};
    message_ = 0;
    part_ = 0;
    newMessages_ = 0;
    readOnly_ = false;
    subscribed_.clear();
    subscribedLoaded_ = false;
}

void ImapClient::ResetOwnState()
{
    // The frame released the session without a goodbye: nothing was expunged.
    ResetSessionState();
    ClearMailboxState();
    enabled_ = true;
    options_ = 0;
    mailboxName_.clear();
    mailboxPath_.clear();
    mailboxMask_.clear();
    mailboxes_.clear();
}

}  // namespace qs::imap
