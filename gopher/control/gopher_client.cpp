// The gopher control's own behaviour: Connect, the requests, Read, the listing and progress events, Reset.
#include "gopher/control/gopher_client.h"

#include <algorithm>

#include "platform/automation/safearray.h"

namespace qs::gopher {
namespace {

using automation::Variant;

// The events a blocking session still sends to the control's window: those of a request in progress.
// A time-out or a cancel is the failing method's own error, so they are not among them.
constexpr std::uint32_t kBlockingEvents = kGopherEventItemList | kGopherEventProgress;
constexpr LONG kFullPercent = 100;

// Where an in/out argument's value lives.
VARIANT *Target(VARIANT *argument)
{
    // A Variant passed by reference to a Variant is unwrapped to the one it points at; any other
    // form is its own target, so writes land where the caller sees them.
    return argument->vt == (VT_BYREF | VT_VARIANT) ? argument->pvarVal : argument;
}

// Buffer must be text (or empty) or a byte array.
bool BufferUsable(VARIANT *argument)
{
    // VT_BYREF is masked off, so a string or byte array held by reference also passes; an array of
    // any other element type does not.
    const VARTYPE type = Target(argument)->vt & ~VT_BYREF;
    return type == VT_EMPTY || type == VT_BSTR || type == (VT_ARRAY | VT_UI1);
}

// Length must be empty, a Long or a Long by reference.
bool LengthUsable(VARIANT *length)
{
    // A missing Length argument is accepted, and VT_ERROR is how an omitted optional argument
    // arrives.
    if (length == nullptr)
        return true;
    const VARIANT *value = Target(length);
    return value->vt == VT_EMPTY || value->vt == VT_ERROR || value->vt == VT_I4 || value->vt == (VT_BYREF | VT_I4);
}

void SetLength(VARIANT *length, LONG count)
{
    if (length == nullptr)
        return;
    VARIANT *value = Target(length);
    // A Long by reference is written through, an omitted argument (VT_ERROR) is left alone, and
    // any other accepted form becomes a plain Long.
    if (value->vt == (VT_BYREF | VT_I4)) {
        *value->plVal = count;
    } else if (value->vt != VT_ERROR) {
        value->vt = VT_I4;
        value->lVal = count;
    }
}

// Puts the document into Buffer: text (a string by reference is replaced), or a byte array (a null one
// receives a new array of the document's size, an existing one what fits): the octets stored, or -1
// when they could not be.
LONG StoreDocument(VARIANT *argument, const std::string &document)
{
    VARIANT *buffer = Target(argument);
    const VARTYPE type = buffer->vt & ~VT_BYREF;
    control::ReadPlan plan;
    plan.size = static_cast<LONG>(document.size());
    // Starts at the whole document; only an existing byte array can lower it.
    std::size_t stored = document.size();
    if (type == VT_EMPTY || type == VT_BSTR) {
        plan.type = VT_BSTR;
    } else {
        plan.type = VT_UI1;
        plan.array = true;
        plan.elementSize = 1;
        // This is a reference to the array pointer, inside or behind the Variant, so a newly
        // created array is stored back into the argument.
        SAFEARRAY *&array = (buffer->vt & VT_BYREF) != 0 ? *buffer->pparray : buffer->parray;
        // For example, an existing 10-element array and a 25-byte document give stored 10, which
        // GetItem then reports as a buffer that is too small.
        if (array != nullptr)
            stored = std::min(stored, automation::ArrayElementCount(array));
        else if ((array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(stored))) == nullptr)
            return -1;  // a null array receives one of the document's size
    }
    // Any failure to store yields -1, which GetItem turns into an out-of-memory error.
    if (FAILED(control::StoreRead(buffer, plan, std::span<const char>(document.data(), document.size()))))
        return -1;
    return static_cast<LONG>(stored);
}

}  // namespace

HRESULT GopherClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                              const VARIANT &options, VARIANT *error)
{
    bool opened = false;
    HRESULT hr = ConnectSession(remoteHost, remotePort, timeout, options, error, &opened);
    // Asynchronously, the wait for the connection is bounded by the session's time-out.
    if (opened && !blocking_)
        WatchForAnswer();
    if (!opened || !blocking_)
        return hr;
    HWND window = EnsureWindow();
    // A blocking session still needs the control's window for the listing and progress events;
    // without it, the new session is closed and the failure is reported as the method's error.
    if (window == nullptr ||
        GopherSetEventWindow(handle_, window, kControlEventMessage, kBlockingEvents) != 0) {
        hr = FailMethod(error);
        EndSession();
        return hr;
    }
    connected_ = true;
    return S_OK;
}

HRESULT GopherClient::put_Blocking(VARIANT_BOOL value)
{
    // The base class applies the property first; only a switch to blocking while a session is open
    // goes on to route the request events to the window.
    if (HRESULT hr = Base::put_Blocking(value); FAILED(hr) || !blocking_ || handle_ == kNoHandle)
        return hr;
    if (GopherSetEventWindow(handle_, EnsureWindow(), kControlEventMessage, kBlockingEvents) != 0)
        return ReportPropertyError();
    return S_OK;
}

HRESULT GopherClient::RequestArguments(const VARIANT &typeArgument, const VARIANT &selectorArgument, LONG *type,
                                       std::string *selector)
{
    // The type is read before the selector, and the first failure skips the rest.
    HRESULT hr = LongArgument(typeArgument, itemType, type);
    if (SUCCEEDED(hr))
        hr = TextArgument(selectorArgument, itemSelector, selector);
    return hr;
}

HRESULT GopherClient::Select(const VARIANT &typeArgument, const VARIANT &selectorArgument, VARIANT *error)
{
    AutoInitialize();
    LONG type = 0;
    std::string selector;
    if (HRESULT hr = RequestArguments(typeArgument, selectorArgument, &type, &selector); FAILED(hr))
        return hr;
    // The error result starts at 0, so a success leaves no stale number.
    SetErrorResult(error, 0);
    if (GopherRequest(handle_, type, selector.c_str()) != 0)
        return FailMethod(error);
    // The properties take the request's values only after the library accepts it, so a later call
    // without arguments repeats this request.
    itemType = type;
    itemSelector = selector;
    if (!blocking_)
        WatchForAnswer();
    // Asynchronously, a menu's items come one per event through RaiseItemList; a blocking request
    // for a non-menu type leaves the answer to Read.
    if (!blocking_ || !IsGopherMenuType(type))
        return S_OK;
    // The whole listing now; an OnItemList handler may end the session, which ends the walk.
    GopherItem item;
    for (int got = GopherGetFirstItem(handle_, &item); got != 0; got = GopherGetNextItem(handle_, &item)) {
        // A positive result is an item, zero is the end of the menu, and a negative one is a
        // failure partway through.
        if (got < 0)
            return FailMethod(error);
        Variant args[] = {Variant(static_cast<int>(item.type)), Variant(item.description), Variant(item.selector),
                          Variant(item.host), Variant(static_cast<int>(item.port))};
        FireEvent(kOnItemList, automation::AsVariants(args, 5));
        if (handle_ == kNoHandle)
            break;
    }
    return S_OK;
}

HRESULT GopherClient::GetItem(const VARIANT &typeArgument, const VARIANT &selectorArgument, VARIANT *buffer,
                              VARIANT *length, const VARIANT &optionsArgument, VARIANT *error)
{
    AutoInitialize();
    LONG type = 0;
    LONG options = 0;
    std::string selector;
    HRESULT hr = RequestArguments(typeArgument, selectorArgument, &type, &selector);
    if (SUCCEEDED(hr))
        hr = LongArgument(optionsArgument, 0, &options);
    if (FAILED(hr))
        return hr;
    // Argument types are checked before any request is sent, so a mismatch costs no transfer.
    if (buffer == nullptr || !BufferUsable(buffer) || !LengthUsable(length))
        return DISP_E_TYPEMISMATCH;
    // Length reads 0 until a document is stored, including after a failed request.
    SetLength(length, 0);
    SetErrorResult(error, 0);
    std::string document;
    if (GopherGetItem(handle_, type, selector.c_str(), &document, static_cast<std::uint32_t>(options)) != 0)
        return FailMethod(error);
    const LONG stored = StoreDocument(buffer, document);
    if (stored < 0)
        return FailDocument(qsErrorOutOfMemory, error);
    // Length gets the count actually stored, even when the document did not fit.
    SetLength(length, stored);
    // A fixed array smaller than the document keeps what fits; the rest is not lost silently.
    if (static_cast<std::size_t>(stored) < document.size())
        return FailDocument(qsErrorBufferTooSmall, error);
    return S_OK;
}

HRESULT GopherClient::FailDocument(ErrorNumberConstant number, VARIANT *error)
{
    const HRESULT hr = ReportMethodError(MakeErrorCode(number));
    SetErrorResult(error, number);
    return hr;
}

HRESULT GopherClient::StoreItem(const VARIANT &typeArgument, const VARIANT &selectorArgument,
                                const VARIANT &fileArgument, const VARIANT &optionsArgument, VARIANT *error)
{
    AutoInitialize();
    LONG type = 0;
    LONG options = 0;
    std::string selector;
    std::string fileName;
    HRESULT hr = RequestArguments(typeArgument, selectorArgument, &type, &selector);
    if (SUCCEEDED(hr))
        hr = TextArgument(fileArgument, "", &fileName);
    if (SUCCEEDED(hr))
        hr = LongArgument(optionsArgument, 0, &options);
    if (FAILED(hr))
        return hr;
    SetErrorResult(error, 0);
    if (GopherStoreItem(handle_, type, selector.c_str(), fileName.c_str(), static_cast<std::uint32_t>(options)) != 0)
        return FailMethod(error);
    return S_OK;
}

HRESULT GopherClient::Read(VARIANT *buffer, const VARIANT &length, VARIANT *result)
{
    AutoInitialize();
    LONG count = 0;
    const HRESULT hr = control::ReadIntoBuffer(
        buffer, length, [this](char *bytes, int size) { return GopherRead(handle_, bytes, size); },
        [this] { return ReportMethodError(); }, &count);
    // The result is written on success, or on a failure that produced a negative count; other
    // failures leave it untouched.
    if (SUCCEEDED(hr) || count < 0) {
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = count;
    }
    return hr;
}

void GopherClient::RaiseItemList()
{
    GopherItem item;
    // Each item-list event takes one item from the library; zero means none is left, and nothing
    // is raised.
    const int got = GopherGetNextItem(handle_, &item);
    if (got < 0) {
        // A failed fetch goes to the error path instead of raising an event.
        ReportError(0, false, true);
        return;
    }
    if (got == 0)
        return;
    Variant args[] = {Variant(static_cast<int>(item.type)), Variant(item.description), Variant(item.selector),
                      Variant(item.host), Variant(static_cast<int>(item.port))};
    FireEvent(kOnItemList, automation::AsVariants(args, 5));
}

void GopherClient::RaiseProgress()
{
    GopherTransferStatus status;
    if (GopherGetTransferStatus(handle_, &status) != 0)
        return;
    // The size is never announced, so the expected count follows the copied one.
    const LONG percent = status.expected == 0
                             ? (status.copied == 0 ? kFullPercent : 0)
                             : static_cast<LONG>(std::min<std::uint64_t>(
                                   std::uint64_t{status.copied} * kFullPercent / status.expected, kFullPercent));
    // For example, 50 copied of 200 expected gives 25; copied beyond expected is capped at 100;
    // expected 0 gives 100 when nothing was copied and 0 otherwise. The product is formed in 64
    // bits.
    Variant args[] = {Variant(static_cast<int>(status.expected)), Variant(static_cast<int>(status.copied)),
                      Variant(static_cast<int>(percent))};
    FireEvent(kOnProgress, automation::AsVariants(args, 3));
}

void GopherClient::WatchForAnswer()
{
    // The timer period is the session's own time-out in seconds; 0 or less leaves the wait
    // unbounded.
    watch_.Start(Window(), GopherGetTimeout(handle_));
}

void GopherClient::EndSession()
{
    // The watch stops before the session closes, so its timer no longer runs once the session is
    // gone.
    watch_.Stop();
    CloseSession();
}

LRESULT GopherClient::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // On the watch's own timer, a silent period ends the session and raises the time-out error,
    // while a tick that follows an event only rearms the check.
    if (message == WM_TIMER && wParam == AnswerWatch::kTimerId) {
        if (watch_.Expired()) {
            EndSession();
            ReportError(MakeErrorCode(qsErrorOperationTimeout), false, true);
        }
        return 0;
    }
    const auto parameter = static_cast<std::uint32_t>(lParam);
    if (message == kControlEventMessage) {
        // Any session event counts as progress within the running period.
        watch_.Heard();
        // The connection is there, or the session ended: that wait is over.
        if (HIWORD(parameter) != 0 || LOWORD(parameter) == kEventConnect || LOWORD(parameter) == kEventDisconnect)
            watch_.Stop();
    }
    // Only item-list and progress events with a zero high word are handled here; every other
    // message goes to the session frame.
    if (message == kControlEventMessage && HIWORD(parameter) == 0) {
        if (LOWORD(parameter) == kGopherEventItemList) {
            RaiseItemList();
            return 0;
        }
        if (LOWORD(parameter) == kGopherEventProgress) {
            RaiseProgress();
            return 0;
        }
    }
    return Base::OnWindowMessage(message, wParam, lParam);
}

void GopherClient::ResetOwnState()
{
    ResetSessionState();
    // After the session state is reset, the control is enabled again.
    enabled_ = true;
}

}  // namespace qs::gopher
