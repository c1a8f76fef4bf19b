// Creation, initialisation, Cancel, Reset, Uninitialize, the window and destruction.
#include <cstdio>

#include "core/control/about_box.h"
#include "core/error/last_error.h"
#include "core/control/frame.h"
#include "core/library/library_info.h"
#include "core/net/blocking_flags.h"
#include "core/net/network_library.h"
#include "core/session/session_library.h"
#include "core/trace/trace_library.h"
#include "platform/automation/classes.h"
#include "platform/base/module.h"
#include "platform/base/window.h"

namespace qs::control {
namespace {

// A path that fills this buffer is treated as unknown and leaves Library empty.
constexpr DWORD kModulePathCap = 4096;

}  // namespace

// timeout_ starts at the profile default, the same value Reset restores.
Frame::Frame(const ControlProfile &profile, SessionLibrary &library)
    : library_(library), profile_(profile), timeout_(profile.defaultTimeout)
{
    // The error source is the ProgID the registry holds for the class; a class created without being
    // registered uses its own.
    if (FAILED(automation::ProgIdFromClsid(profile.classInfo->clsid, &errorSource_)))
        errorSource_ = profile.classInfo->progId;
}

Frame::~Frame()
{
    if (window_ != nullptr) {
        // The window's timers go with it; its messages must not reach a half-destroyed control.
        SetWindowLongPtr(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // The session is disconnected before the library it was opened in is uninitialised.
    if (SessionOpen())
        library_.SessionDisconnect(handle_);
    if (initialised_)
        library_.LibraryUninitialize();
}

LRESULT Frame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // GWLP_USERDATA holds the Frame passed at creation; after the destructor zeroes it, late
    // messages just return 0.
    auto *frame = reinterpret_cast<Frame *>(GetWindowLongPtr(window, GWLP_USERDATA));
    return frame != nullptr ? frame->OnWindowMessage(message, wParam, lParam) : 0;
}

LRESULT Frame::OnWindowMessage(UINT, WPARAM, LPARAM) { return 0; }

HWND Frame::EnsureWindow()
{
    // If creation fails window_ stays null and the next call tries again.
    if (window_ == nullptr)
        window_ = CreateMessageWindow(&Frame::WindowProc, reinterpret_cast<LONG_PTR>(this));
    return window_;
}

HRESULT Frame::InitializeLibrary(const char *module)
{
    // Repeated calls do nothing until UninitializeMethod clears initialised_.
    if (initialised_)
        return S_OK;
    if (!InRunMode())
        return CTL_E_ILLEGALFUNCTIONCALL;
    EnsureWindow();
    LibraryInfo info{};
    info.size = sizeof info;
    info.options = kOptionStartNetwork;
    if (!library_.LibraryInitialize(module, &info))
        return ReportError(0, true, false);
    char path[kModulePathCap];
    const DWORD length = GetModuleFileNameA(GetNetworkLibraryModule(), path, sizeof path);
    libraryPath_.assign(path, length < sizeof path ? length : 0);
    if (info.socketData != nullptr) {
        char version[16];
        // The major version is the low byte of wHighVersion, so 0x0202 gives "2.2".
        std::snprintf(version, sizeof version, "%d.%d", info.socketData->wHighVersion & 0xFF,
                      (info.socketData->wHighVersion >> 8) & 0xFF);
        winsockVersion_ = version;
        winsockVendor_ = info.socketData->szDescription;
    }
    initialised_ = true;
    // Tracing asked for before initialisation starts now; if EnableTrace fails, Trace reads false.
    if (trace_)
        trace_ = EnableTrace(traceFile_.c_str(), traceFlags_) != 0;
    return S_OK;
}

HRESULT Frame::InitializeMethod(const VARIANT &moduleName, const VARIANT &, const VARIANT &, VARIANT *error)
{
    // The Error result is 0 before anything can fail, so an argument conversion failure leaves it
    // 0.
    SetErrorResult(error, 0);
    std::string module;
    if (HRESULT hr = TextArgument(moduleName, {}, &module); FAILED(hr))
        return hr;
    if (!InRunMode())
        return CTL_E_ILLEGALFUNCTIONCALL;
    HRESULT hr = InitializeLibrary(module.empty() ? nullptr : module.c_str());
    if (SUCCEEDED(hr))
        return S_OK;
    // The Error result takes the low 16 bits of the failure, e.g. 0x800A0005 gives 5; the failure
    // itself is returned only when ThrowError is set.
    SetErrorResult(error, HRESULT_CODE(hr));
    return throwError_ ? hr : S_OK;
}

int Frame::CancelOperation()
{
    // Cancel with nothing blocking fails, with the not-blocking code left as the thread's error.
    if (!IsBlockingCall()) {
        SetErrorCode(MakeErrorCode(qsErrorOperationNotBlocking));
        return -1;
    }
    return CancelBlockingCall();
}

HRESULT Frame::CancelMethod(VARIANT *error)
{
    SetErrorResult(error, 0);
    // Before initialisation Cancel does nothing and succeeds.
    if (!initialised_ || CancelOperation() == 0)
        return S_OK;
    SetErrorResult(error, ErrorNumber(GetErrorCode()));
    // With no code given, this reports the thread's code that CancelOperation left.
    return ReportMethodError();
}

void Frame::StopTracing()
{
    // DisableTrace runs only when tracing could have started, which needs the library initialised.
    if (trace_ && initialised_)
        DisableTrace();
    trace_ = false;
}

void Frame::ResetCommonState()
{
    // The connection is closed before handle_ is dropped, so no open session is left without a
    // handle.
    if (SessionOpen())
        library_.SessionDisconnect(handle_);
    StopTracing();
    handle_ = kNoHandle;
    autoResolve_ = false;
    hostAddress_.clear();
    hostName_.clear();
    lastError_ = 0;
    remotePort_ = 0;
    throwError_ = false;
    timeout_ = profile_.defaultTimeout;
    traceFile_.clear();
    traceFlags_ = 0;
}

HRESULT Frame::ResetMethod()
{
    // Common state first, then the control's own, then every member row with a reset hook, called
    // on the control's dispatch view.
    ResetCommonState();
    ResetOwnState();
    for (const automation::Member &member : profile_.classInfo->dispatch->members) {
        if (member.reset != nullptr)
            member.reset(DispatchSelf());
    }
    return S_OK;
}

HRESULT Frame::UninitializeMethod()
{
    // Reset runs first, so the session and tracing stop while the library is still initialised.
    ResetMethod();
    if (initialised_)
        library_.LibraryUninitialize();
    initialised_ = false;
    winsockVendor_.clear();
    winsockVersion_.clear();
    return S_OK;
}

void Frame::FreezeChanged(int count)
{
    // Events of an open session are held while the container has them frozen; thawing re-posts what
    // arrived meanwhile.
    if (!SessionOpen())
        return;
    // Only the changes to 1 and to 0 act: the first freeze suspends events and the last thaw
    // resumes them; deeper counts change nothing.
    if (count == 1)
        library_.SuspendEvents(handle_, true);
    else if (count == 0)
        library_.SuspendEvents(handle_, false);
}

HRESULT Frame::ShowAbout()
{
    ShowAboutBox(MakeAboutBox(profile_.classInfo->description));
    return S_OK;
}

void Frame::SetExtent(LONG cx, LONG cy)
{
    extentX_ = cx;
    extentY_ = cy;
}

// Restores 28 x 28 pixels: (28 * 2540 + 48) / 96 = 741 units each way.
void Frame::ResetExtent() { SetExtent(kDefaultExtent, kDefaultExtent); }

}  // namespace qs::control
