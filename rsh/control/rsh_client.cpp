// The remote command control's own behaviour: Execute and Login over the library, and the byte stream.
#include "rsh/control/rsh_client.h"

#include <limits>

#include "core/control/outgoing_bytes.h"
#include "core/control/search_output.h"
#include "core/error/last_error.h"
#include "rsh/lib/rsh_startup.h"

namespace qs::rsh {
namespace {

// A zero octet inside a text would end its field early on the wire: the library, taking C strings,
// cannot see it, so it is refused here with the field's error.
ErrorCode CheckTexts(std::initializer_list<std::pair<FieldKind, const std::string *>> fields)
{
    for (const auto &[kind, text] : fields) {
        if (const ErrorCode error = CheckField(kind, *text); error != 0)
            return error;
    }
    return 0;
}

void SetResult(VARIANT *result, VARTYPE type)
{
    VariantClear(result);
    result->vt = type;
}

}  // namespace

HRESULT RshClient::Execute(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userArgument,
                           const VARIANT &passwordArgument, const VARIANT &commandArgument, const VARIANT &timeout,
                           const VARIANT &optionArgument, VARIANT *error)
{
    AutoInitialize();
    ConnectArguments args;
    std::string user, secret, text;
    HRESULT hr = ConvertCommandArguments(remoteHost, remotePort, userArgument, passwordArgument, commandArgument,
                                         timeout, optionArgument, &args, &user, &secret, &text);
    if (FAILED(hr))
        return hr;
    EndSession();
    SetErrorResult(error, 0);
    if (const ErrorCode bad =
            CheckTexts({{FieldKind::kUser, &user}, {FieldKind::kPassword, &secret}, {FieldKind::kCommand, &text}})) {
        SetErrorCode(bad);
        return FailMethod(error);
    }
    HWND window = blocking_ ? nullptr : EnsureWindow();
    // No password: rsh, trusting the reserved port.
    handle_ = RshExecute(args.host.c_str(), args.port, args.timeout, static_cast<std::uint32_t>(args.options),
                         user.c_str(), secret.empty() ? nullptr : secret.c_str(), text.c_str(), window,
                         window != nullptr ? kControlEventMessage : 0);
    if (handle_ == kNoHandle)
        return FailMethod(error);
    userName = user;
    password = secret;
    command = text;
    Opened(args);
    return S_OK;
}

HRESULT RshClient::Login(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userArgument,
                         const VARIANT &timeout, const VARIANT &optionArgument, VARIANT *error)
{
    AutoInitialize();
    ConnectArguments args;
    std::string user;
    HRESULT hr = ConvertConnectArguments(remoteHost, remotePort, timeout, optionArgument, &args);
    if (SUCCEEDED(hr))
        hr = TextArgument(userArgument, userName, &user);
    if (FAILED(hr))
        return hr;
    EndSession();
    SetErrorResult(error, 0);
    if (const ErrorCode bad = CheckTexts({{FieldKind::kUser, &user}, {FieldKind::kTerminal, &terminal}})) {
        SetErrorCode(bad);
        return FailMethod(error);
    }
    HWND window = blocking_ ? nullptr : EnsureWindow();
    handle_ = RshLogin(args.host.c_str(), args.port, args.timeout, static_cast<std::uint32_t>(args.options),
                       user.c_str(), terminal.c_str(), window, window != nullptr ? kControlEventMessage : 0);
    if (handle_ == kNoHandle)
        return FailMethod(error);
    userName = user;
    password.clear();
    command.clear();
    Opened(args);
    return S_OK;
}

void RshClient::Opened(const ConnectArguments &args)
{
    automation::Bstr name(args.host);
    PutHostName(name);
    // The port asked for, not the one it became, so a later call without a port picks its own service.
    remotePort_ = args.port;
    timeout_ = args.timeout;
    RshSetTimeout(handle_, args.timeout);
    if (!blocking_ && freezeCount() > 0)
        RshSuspendEvents(handle_, true);
    if (blocking_)
        connected_ = true;
}

HRESULT RshClient::get_IsWritable(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult(handle_ != kNoHandle && RshIsWritable(handle_, 0) != 0, value);
}

HRESULT RshClient::FlagResult(bool ok, VARIANT *result)
{
    SetResult(result, VT_BOOL);
    result->boolVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : ReportMethodError();
}

HRESULT RshClient::Write(const VARIANT &buffer, const VARIANT &length, VARIANT *result)
{
    AutoInitialize();
    std::string bytes;
    if (HRESULT hr = control::BytesToWrite(buffer, length, &bytes); FAILED(hr))
        return hr;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return E_INVALIDARG;
    const int count = RshWrite(handle_, bytes.data(), static_cast<int>(bytes.size()));
    SetResult(result, VT_I4);
    result->lVal = count < 0 ? -1 : count;
    return count < 0 ? ReportMethodError() : S_OK;
}

HRESULT RshClient::SendKey(const VARIANT &keyArgument, VARIANT *sent)
{
    AutoInitialize();
    // A floating-point key is the integer it rounds to.
    automation::Variant key;
    const VARIANT &held = automation::Deref(keyArgument);
    const bool real = held.vt == VT_R4 || held.vt == VT_R8;
    if (real && FAILED(VariantChangeType(&key, &held, 0, VT_I4)))
        return E_INVALIDARG;
    std::string bytes;
    const VARIANT &given = real ? static_cast<const VARIANT &>(key) : held;
    if (HRESULT hr = control::KeyBytes(given, kMaxKeyText, &bytes); FAILED(hr))
        return hr;
    // A byte is sent even when it is zero (a terminal's NUL); a number or text of 0 is nothing.
    if (held.vt == VT_UI1)
        bytes.assign(1, static_cast<char>(held.bVal));
    lastError_ = 0;
    // A key text goes whole or the call fails, never half of it.
    std::size_t done = 0;
    int count = 0;
    while (done < bytes.size() &&
           (count = RshWrite(handle_, bytes.data() + done, static_cast<int>(bytes.size() - done))) > 0)
        done += static_cast<std::size_t>(count);
    if (bytes.empty()) {
        SetResult(sent, VT_BOOL);
        sent->boolVal = VARIANT_FALSE;
        return S_OK;
    }
    return FlagResult(done == bytes.size(), sent);
}

HRESULT RshClient::Search(const VARIANT &textArgument, VARIANT *buffer, const VARIANT &length, const VARIANT &options,
                          VARIANT *found)
{
    AutoInitialize();
    std::string text;
    LONG ignored = 0;
    if (HRESULT hr = TextArgument(textArgument, {}, &text); FAILED(hr))
        return hr;
    if (HRESULT hr = LongArgument(options, 0, &ignored); FAILED(hr))
        return hr;
    control::SearchOutput output;
    if (HRESULT hr = control::PlanSearch(buffer, length, kMaxRshSearchOutput, &output); FAILED(hr))
        return hr;
    HGLOBAL block = nullptr;
    DWORD count = 0;
    const bool matched = RshSearch(handle_, text.c_str(), &block, nullptr, &count) != 0;
    const ErrorCode error = GetErrorCode();
    if (HRESULT hr = control::StoreSearch(output, block, count); FAILED(hr))
        return hr;
    SetErrorCode(error);
    return FlagResult(matched, found);
}

void RshClient::ResetOwnState()
{
    ResetSessionState();
    enabled_ = true;
}

}  // namespace qs::rsh
