// The mail control's session: Connect with its LOGIN, the raw command, the members a blocking-only
// session refuses, and the end of a session.
#include "imap/control/imap_client.h"

#include "core/control/data_argument.h"
#include "core/control/trust_file.h"
#include "core/error/last_error.h"
#include "platform/automation/bstr.h"

namespace qs::imap {
namespace {

constexpr std::uint32_t kSecureBit = kImapOptionSecure;

}  // namespace

HRESULT ImapClient::put_Blocking(VARIANT_BOOL value)
{
    // The mail library waits in each call; it has no notification window to work through.
    if (value == VARIANT_FALSE)
        return ReportPropertyError(MakeErrorCode(qsErrorOperationNotSupported));
    return Base::put_Blocking(value);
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
    char text[kResultStringChars + 1] = {};
    if (Open() && ImapGetResultString(handle_, text, sizeof text) < 0)
        text[0] = '\0';
    return TextResult(text, value);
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
    SetErrorResult(error, 0);
    SecurityOptions security{};
    security.size = sizeof security;
    security.protocols = static_cast<std::uint32_t>(secureProtocol);
    security.storeName = certificateStore.c_str();
    security.certificateName = certificateName.c_str();
    handle_ = ImapConnect(args.host.c_str(), args.port, args.timeout, static_cast<std::uint32_t>(options), &security,
                          nullptr, 0, control::TrustFile(certificateStore));
    if (handle_ == kNoHandle)
        return FailMethod(error);
    // The library refuses LOGIN where the certificate failed (unless validation is off) and where the
    // server wants TLS first; a refused login leaves no half-open session behind.
    if (ImapLogin(handle_, 0, args.user.c_str(), args.password.c_str()) < 0) {
        const HRESULT hr = FailMethod(error);
        EndSession();
        return hr;
    }
    remotePort_ = args.port;
    timeout_ = args.timeout;
    options_ = options;
    userName = args.user;
    password = args.password;
    secure = (static_cast<std::uint32_t>(options) & kSecureBit) != 0;
    connected_ = true;
    return S_OK;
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
