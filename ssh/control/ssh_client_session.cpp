// The SSH control's session members: every one goes to the SSH library, whose sessions own their socket
// and their engine.
#include "core/error/last_error.h"
#include "ssh/control/ssh_client.h"

namespace qs::ssh {

SshClient::~SshClient() { CloseSshSession(false); }

void SshClient::CloseSshSession(bool keepExitCode)
{
    if (handle_ != kNoHandle) {
        if (keepExitCode)
            exitCode_ = SshGetExitCode(handle_);
        SshDisconnect(handle_);
    }
    handle_ = kNoHandle;
    connected_ = false;
    secured_ = false;
    info_ = SecurityInfo{};
    fingerprint_.clear();
}

HRESULT SshClient::put_Blocking(VARIANT_BOOL value)
{
    const bool blocking = value != VARIANT_FALSE;
    HWND window = nullptr;
    if (!blocking && (window = EnsureWindow()) == nullptr)
        return CTL_E_INVALIDPROPERTYVALUE;
    if (blocking != blocking_ && handle_ != kNoHandle &&
        SshRegisterEvents(handle_, window, blocking ? 0 : kControlEventMessage, blocking ? 0 : kEventsCommon) != 0)
        return ReportPropertyError();
    blocking_ = blocking;
    return S_OK;
}

// Established and not yet ended: a connection the server closed reads false as soon as the session
// has seen the close (a read returned 0, or the Disconnect event came).
HRESULT SshClient::get_Connected(VARIANT_BOOL *value)
{
    const ErrorCode saved = GetErrorCode();
    const bool open = connected_ && handle_ != kNoHandle && SshGetExitCode(handle_) == -1;
    SetErrorCode(saved);
    return BoolResult(open, value);
}

HRESULT SshClient::get_IsReadable(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult(handle_ != kNoHandle && SshIsReadable(handle_, 0, nullptr) != 0, value);
}

HRESULT SshClient::get_IsWritable(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult(handle_ != kNoHandle && SshIsWritable(handle_, 0) != 0, value);
}

HRESULT SshClient::put_Timeout(LONG value)
{
    if (handle_ != kNoHandle && SshSetTimeout(handle_, value) < 0)
        return ReportPropertyError();
    timeout_ = value;
    return S_OK;
}

HRESULT SshClient::get_ExitCode(LONG *value)
{
    *value = exitCode_;
    return S_OK;
}

HRESULT SshClient::Disconnect(VARIANT *error)
{
    SetErrorResult(error, 0);
    CloseSshSession(true);
    return S_OK;
}

// The frame's Reset and Uninitialize would release the session through the core; the SSH library
// releases it first, without taking the exit code.
HRESULT SshClient::Reset()
{
    CloseSshSession(false);
    return ResetMethod();
}

HRESULT SshClient::Uninitialize()
{
    CloseSshSession(false);
    return UninitializeMethod();
}

void SshClient::ResetOwnState()
{
    ResetSessionState();
    enabled_ = true;
    exitCode_ = 0;
    protocol_ = kProtocolDefaultSsh;
}

LRESULT SshClient::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kControlEventMessage && LOWORD(static_cast<std::uint32_t>(lParam)) == kEventConnect) {
        // A failed connect has been released by the library already: nothing to end, no exit code.
        if (HIWORD(static_cast<std::uint32_t>(lParam)) != 0) {
            handle_ = kNoHandle;
        } else {
            handle_ = static_cast<ClientHandle>(wParam);
            ReadSecurityInfo();
        }
    }
    return SessionFrame::OnWindowMessage(message, wParam, lParam);
}

}  // namespace qs::ssh
