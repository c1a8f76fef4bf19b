// The news control's session: Connect with its login, the security members, the raw command and Write,
// the library's events turned into control events, and the end of a session.
#include "nntp/control/nntp_client.h"

#include <algorithm>
#include <cstdint>

#include "core/control/data_argument.h"
#include "core/control/outgoing_bytes.h"
#include "core/control/trust_file.h"
#include "core/error/last_error.h"
#include "nntp/control/article_date.h"
#include "platform/automation/date.h"

namespace qs::nntp {
namespace {

using automation::Variant;

// The highest percentage a Progress event reports, and the one it reports when the total is 0.
constexpr LONG kFullPercent = 100;
// The server's DATE reply: "111 YYYYMMDDhhmmss" in UTC.
constexpr int kDateReply = 111;

// The library's option bits for the control's: TLS from the first byte and STARTTLS have their own bits
// in the library; validation off (2048) is the same bit.
std::uint32_t LibraryOptions(LONG options)
{
    // Only the no-validation bit passes through unchanged; every other control bit is dropped
    // unless mapped below.
    auto bits = static_cast<std::uint32_t>(options) & kNntpOptionNoValidation;
    if ((options & kOptionSecure) != 0)
        bits |= kNntpOptionSecure;
    if ((options & kOptionStartTls) != 0)
        bits |= kNntpOptionStartTls;
    return bits;
}

}  // namespace

HRESULT NntpClient::get_Secure(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult((options_ & kOptionSecure) != 0, value);
}

HRESULT NntpClient::put_Secure(VARIANT_BOOL value)
{
    if (value == VARIANT_FALSE) {
        // Turning Secure off keeps secureProtocol_, so turning it back on restores the chosen
        // protocols.
        options_ &= ~kOptionSecure;
        return S_OK;
    }
    options_ |= kOptionSecure;
    // Turning it on without a chosen protocol picks kProtocolDefaultTls.
    if (secureProtocol_ == 0)
        secureProtocol_ = static_cast<LONG>(kProtocolDefaultTls);
    return S_OK;
}

HRESULT NntpClient::get_SecureProtocol(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    SecurityInfo info;
    // While a session reports its security, the negotiated protocol is shown; otherwise the
    // configured value, and only when Secure or STARTTLS is asked for.
    if (Security(&info))
        *value = static_cast<LONG>(info.protocol);
    else
        *value = (options_ & (kOptionSecure | kOptionStartTls)) != 0 ? secureProtocol_ : 0;
    return S_OK;
}

HRESULT NntpClient::put_SecureProtocol(LONG value)
{
    if (Open())
        return ReportPropertyError(MakeErrorCode(qsErrorAlreadyConnected));
    secureProtocol_ = value;
    // A nonzero protocol turns Secure on and 0 turns it off; the STARTTLS bit is left alone.
    if (value != 0)
        options_ |= kOptionSecure;
    else
        options_ &= ~kOptionSecure;
    return S_OK;
}

HRESULT NntpClient::get_Options(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = options_;
    return S_OK;
}

HRESULT NntpClient::put_Options(LONG value)
{
    options_ = value;
    // Options are taken even while connected; asking for Secure or STARTTLS with no protocol
    // chosen picks kProtocolDefaultTls.
    if ((value & (kOptionSecure | kOptionStartTls)) != 0 && secureProtocol_ == 0)
        secureProtocol_ = static_cast<LONG>(kProtocolDefaultTls);
    return S_OK;
}

HRESULT NntpClient::get_CurrentDate(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (!Open())
        return ReportPropertyError(MakeErrorCode(qsErrorNotConnected));
    // Any reply but 111 fails, with the library's stored error when there is one and an
    // unexpected-response error otherwise.
    if (NntpCommand(handle_, "DATE", "") != kDateReply)
        return ReportPropertyError(GetErrorCode() != 0 ? GetErrorCode()
                                                       : MakeErrorCode(qsErrorUnexpectedServerResponse));
    char text[kResultStringChars + 1] = {};
    NntpGetResultString(handle_, text, sizeof text);
    DATE date = 0;
    std::string shown;
    // ServerDate reads the first 14 characters of the result string; the date is handed back as
    // formatted text, not as a DATE.
    if (!ServerDate(text, &date) || !automation::FormatDate(date, &shown))
        return ReportPropertyError(MakeErrorCode(qsErrorInvalidServerResponse));
    return TextResult(shown, value);
}

HRESULT NntpClient::get_IsWritable(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // Writable means a session is open and NntpIsBlocking reports 0.
    return BoolResult(Open() && NntpIsBlocking(handle_) == 0, value);
}

HRESULT NntpClient::get_ResultCode(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = Open() ? std::max(NntpGetResultCode(handle_), 0) : 0;
    return S_OK;
}

HRESULT NntpClient::get_ResultString(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    char text[kResultStringChars + 1] = {};
    // A failed read empties the buffer; without a session the zeroed buffer gives an empty string.
    if (Open() && NntpGetResultString(handle_, text, sizeof text) <= 0)
        text[0] = '\0';
    return TextResult(text, value);
}

HRESULT NntpClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userNameArgument,
                            const VARIANT &passwordArgument, const VARIANT &timeoutArgument,
                            const VARIANT &optionsArgument, VARIANT *error)
{
    AutoInitialize();
    LoginArguments args;
    if (HRESULT hr = ConvertLoginArguments(remoteHost, remotePort, userNameArgument, passwordArgument,
                                           timeoutArgument, optionsArgument, options_, &args);
        FAILED(hr))
        return hr;

    // Any earlier session ends before the new one starts, and the error result is reset.
    EndSession();
    SetErrorResult(error, 0);
    SecurityOptions security{};
    security.size = sizeof security;
    security.protocols = static_cast<std::uint32_t>(secureProtocol_);
    security.storeName = certificateStore.c_str();
    // A certificate name is passed only together with a certificate store.
    security.certificateName = certificateStore.empty() ? nullptr : certificateName.c_str();
    const NntpConnectSecurity connectSecurity{&security, control::TrustFile(certificateStore)};
    // In blocking mode no window and no message number are given to the library.
    HWND window = blocking_ ? nullptr : EnsureWindow();
    const ClientHandle handle = NntpConnect(args.host.c_str(), args.port, args.timeout, LibraryOptions(args.options),
                                            &connectSecurity, window, blocking_ ? 0 : kControlEventMessage);
    if (handle == kNoHandle)
        return FailMethod(error);
    // Connection settings are stored only after NntpConnect gives a handle; a failed Connect
    // leaves the previous ones.
    automation::Bstr name(args.host);
    PutHostName(name);
    remotePort_ = args.port;
    timeout_ = args.timeout;
    options_ = args.options;
    userName = args.user;
    password = args.password;
    handle_ = handle;
    if (!blocking_)
        return S_OK;  // the Connect event completes it
    // connected_ is set here only in blocking mode; events stay suspended while the control is
    // frozen.
    connected_ = true;
    if (freezeCount() > 0)
        NntpLibrary().SuspendEvents(handle_, true);
    // A failed login has already ended the session, so Connect only reports the error.
    if (!LogIn())
        return FailMethod(error);
    return S_OK;
}

bool NntpClient::LogIn()
{
    // Without a user name no login is attempted and the session stays as connected.
    if (userName.empty())
        return true;
    // The library refuses AUTHINFO where the certificate failed (unless validation is off), before
    // anything is sent; a refused login leaves no half-open session behind.
    if (NntpAuthenticate(handle_, userName.c_str(), password.c_str()) >= 0)
        return true;
    // The error is saved before EndSession and restored after, so ending the session cannot
    // replace it.
    const ErrorCode code = GetErrorCode();
    EndSession();
    SetErrorCode(code);
    return false;
}

void NntpClient::OnSessionConnected()
{
    // A login started from the connection event has no method call to fail, so its error goes to
    // ReportError.
    if (!LogIn())
        ReportError(GetErrorCode(), false, true);
}

HRESULT NntpClient::Authenticate(const VARIANT &userArgument, const VARIANT &passwordArgument, VARIANT *error)
{
    AutoInitialize();
    std::string user, pass;
    HRESULT hr = TextArgument(userArgument, userName, &user);
    if (SUCCEEDED(hr))
        hr = TextArgument(passwordArgument, password, &pass);
    if (FAILED(hr))
        return hr;
    hr = Run(error, [&] { return NntpAuthenticate(handle_, user.c_str(), pass.c_str()); });
    // The new credentials are kept only when Run leaves 0 in `error`, so a refused login keeps the
    // old ones.
    if (SUCCEEDED(hr) && error->lVal == 0) {
        userName = user;
        password = pass;
    }
    return hr;
}

HRESULT NntpClient::Command(const VARIANT &commandArgument, const VARIANT &parametersArgument,
                            const VARIANT &optionsArgument, VARIANT *error)
{
    AutoInitialize();
    std::string word, parameters;
    LONG options = 0;
    HRESULT hr = TextArgument(commandArgument, "", &word);
    if (SUCCEEDED(hr))
        hr = TextArgument(parametersArgument, "", &parameters);
    if (SUCCEEDED(hr))
        hr = LongArgument(optionsArgument, 0, &options);
    if (FAILED(hr))
        return hr;
    // Run stores the command's outcome in `error`; its lVal of 0 is what the multi-line step
    // checks.
    hr = Run(error, [&] { return NntpCommand(handle_, word.c_str(), parameters.c_str()); });
    // Only a reply that announces data has a block to read; after a refusal Read would wait for none.
    if (SUCCEEDED(hr) && error->lVal == 0 && (options & kCommandMultiLine) != 0) {
        const int code = NntpGetResultCode(handle_);
        if (code >= 100 && code < 300 && NntpSetMultiLine(handle_, true) != 0)
            return FailMethod(error);
    }
    return hr;
}

HRESULT NntpClient::Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result)
{
    AutoInitialize();
    std::string bytes;
    if (HRESULT hr = control::BytesToWrite(buffer, length, &bytes); FAILED(hr))
        return hr;
    const int sent = NntpWrite(handle_, bytes.data(), static_cast<int>(bytes.size()));
    // A negative count from NntpWrite becomes -1 in `result` along with the method error.
    control::SetLongResult(result, sent < 0 ? -1 : sent);
    return sent < 0 ? ReportMethodError() : S_OK;
}

void NntpClient::RaiseCommand()
{
    char text[kResultStringChars + 1] = {};
    NntpGetResultString(handle_, text, sizeof text);
    // The event gets the reply code, a negative one shown as 0, and the reply text.
    Variant args[] = {Variant(static_cast<int>(std::max(NntpGetResultCode(handle_), 0))), Variant(text)};
    FireEvent(kOnCommand, automation::AsVariants(args, 2));
}

void NntpClient::RaiseProgress()
{
    NntpTransferStatus status;
    if (NntpGetTransferStatus(handle_, &status) != 0)
        return;
    // The ratio is taken in 64 bits so copied times 100 cannot overflow: copied 50 of total 200
    // gives 25, a total of 0 gives 100, and copied beyond total is capped at 100.
    const LONG percent =
        status.total == 0 ? kFullPercent
                          : static_cast<LONG>(std::min<std::uint64_t>(
                                std::uint64_t{status.copied} * kFullPercent / status.total, kFullPercent));
    Variant args[] = {Variant(static_cast<int>(status.article)), Variant(static_cast<int>(status.total)),
                      Variant(static_cast<int>(status.copied)), Variant(static_cast<int>(percent))};
    FireEvent(kOnProgress, automation::AsVariants(args, 4));
}

LRESULT NntpClient::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kControlEventMessage)
        return Base::OnWindowMessage(message, wParam, lParam);
    // lParam carries the event in its low word and a number in its high word; a nonzero number
    // suppresses the Command, Progress, Article and Group events.
    const auto parameter = static_cast<std::uint32_t>(lParam);
    const std::uint32_t event = LOWORD(parameter);
    const std::uint32_t number = HIWORD(parameter);
    switch (event) {
    case kNewsEventCommand:
        if (number == 0)
            RaiseCommand();
        return 0;
    case kNewsEventProgress:
        if (number == 0)
            RaiseProgress();
        return 0;
    case kNewsEventArticle:
    case kNewsEventGroup: {
        if (number != 0)
            break;
        // One record is fetched per message, and only while the matching listing is on; otherwise
        // the event is dropped.
        if (event == kNewsEventGroup && groupListing_) {
            NewsGroupRecord record;
            if (NntpGetNextGroup(handle_, &record) == 1)
                RaiseGroup(record);
        } else if (event == kNewsEventArticle && articleListing_) {
            NewsArticleRecord record;
            if (NntpGetNextArticle(handle_, &record) == 1)
                RaiseArticle(record);
        }
        return 0;
    }
    case kNewsEventLastArticle:
    case kNewsEventLastGroup:
        // Both last-record events end the listing, passing whether it was the group listing and
        // the number.
        EndListing(event == kNewsEventLastGroup, number);
        return 0;
    default:
        break;
    }
    // Article and Group events with a nonzero number, and events not named above, go to the base
    // class.
    return Base::OnWindowMessage(message, wParam, lParam);
}

void NntpClient::EndSession()
{
    CloseSession();
    ClearNewsState();
}

void NntpClient::ResetOwnState()
{
    // Returns the control to its defaults: shared session state, news state, enabled, no options,
    // no protocol and no group.
    ResetSessionState();
    ClearNewsState();
    enabled_ = true;
    options_ = 0;
    secureProtocol_ = 0;
    groupName_.clear();
}

}  // namespace qs::nntp
