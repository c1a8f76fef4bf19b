// The time control's own behaviour: the query, setting the clock and the interval timer.
#include "time/control/time_client.h"

#include "core/error/last_error.h"
#include "platform/automation/date.h"
#include "platform/base/window.h"

namespace qs::time {

using automation::Variant;

// The interval timer is killed while the control's window can still be reached.
TimeClient::~TimeClient() { StopTimer(); }

HRESULT TimeClient::GetTime(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                            const VARIANT &localize, VARIANT *result)
{
    // The protocol library is loaded before any argument is read.
    if (HRESULT hr = InitializeLibrary(nullptr); FAILED(hr))
        return hr;
    std::string host;
    LONG port = 0;
    LONG seconds = 0;
    bool local = false;
    // Missing arguments fall back to DefaultHost(), the control's port and time-out, and UTC. The
    // first conversion that fails returns its HRESULT before any query is made.
    HRESULT hr = TextArgument(remoteHost, DefaultHost(), &host);
    if (SUCCEEDED(hr))
        hr = LongArgument(remotePort, remotePort_, &port);
    if (SUCCEEDED(hr))
        hr = LongArgument(timeout, timeout_, &seconds);
    if (SUCCEEDED(hr))
        hr = BoolArgument(localize, false, &local);
    if (FAILED(hr))
        return hr;

    NetworkTime time = 0;
    // The last time is dropped before the query, so a failed query leaves no stale time for the
    // date and time properties.
    lastTime_.reset();
    if (GetNetworkTime(host.c_str(), port, seconds, &time))
        lastTime_ = time;

    // The result stays an empty text unless the time converts to a calendar date and then to text.
    Variant text(std::string_view{});
    SYSTEMTIME fields;
    DATE date;
    if (lastTime_ && NetworkTimeToCalendar(*lastTime_, &fields, local) && SystemTimeToVariantTime(&fields, &date)) {
        Variant value = Variant::Date(date);
        // Converting the date to text gives the locale's date and time form; a failure is reported
        // as out of memory.
        if (FAILED(value.ChangeType(VT_BSTR)))
            return E_OUTOFMEMORY;
        text = std::move(value);
    }
    // A failed query is reported without OnError and never raised: LastError, the error information and
    // OnTimeout or OnCancel tell what happened, and the result is an empty text.
    if (!lastTime_)
        ReportError(0, true, false);
    // The caller's old result is cleared before the new text's ownership passes to it.
    VariantClear(result);
    *result = text.Detach();
    // S_OK is returned even when the query failed; the empty text and the reported error tell the
    // caller it failed.
    return S_OK;
}

HRESULT TimeClient::SetTime(const VARIANT &networkTime, VARIANT *result)
{
    if (HRESULT hr = InitializeLibrary(nullptr); FAILED(hr))
        return hr;
    // Without an argument the last network time is set, or 0 when no query has succeeded yet.
    NetworkTime time = lastTime_.value_or(0);
    if (!IsMissingArgument(networkTime)) {
        Variant date;
        if (HRESULT hr = VariantChangeType(&date, &networkTime, 0, VT_DATE); FAILED(hr))
            return hr;
        SYSTEMTIME fields;
        // A date that cannot be split into calendar fields also becomes 0.
        time = VariantTimeToSystemTime(date.date, &fields) ? CalendarToNetworkTime(&fields) : 0;
    }
    // The Boolean result says whether the clock was set. Every failure, including a bad date,
    // still returns S_OK.
    const bool set = SetSystemClock(time) != 0;
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TimeClient::get_Interval(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = interval_;
    return S_OK;
}

HRESULT TimeClient::put_Interval(LONG value)
{
    // The allowed range is 0 to 65534 milliseconds; a value outside it leaves the old interval in
    // place.
    if (value < 0 || value > kMaxInterval)
        return CTL_E_INVALIDPROPERTYVALUE;
    interval_ = value;
    // Outside run mode the value is only stored and no timer is started.
    if (!RunMode())
        return S_OK;
    // Each write kills the old timer. A new one starts only with a window, Enabled true and a
    // non-zero interval, so writing 0 stops it. For example, writing 1000 with Enabled true ticks
    // once a second.
    StopTimer();
    HWND window = EnsureWindow();
    if (window != nullptr && enabled_ && interval_ != 0)
        timer_ = SetTimer(window, kTimerId, static_cast<UINT>(interval_), nullptr);
    return S_OK;
}

void TimeClient::StopTimer()
{
    // KillTimer is called only when a timer runs and the window exists, but timer_ is cleared
    // either way.
    if (timer_ != 0 && Window() != nullptr)
        KillTimer(Window(), kTimerId);
    timer_ = 0;
}

LRESULT TimeClient::OnWindowMessage(UINT message, WPARAM wParam, LPARAM)
{
    // A tick that arrives while an OnTimer handler runs (it may pump messages) is dropped.
    if (message == WM_TIMER && wParam == kTimerId && interval_ != 0 && !inTimerEvent_) {
        inTimerEvent_ = true;
        FireEvent(kOnTimer, {});
        inTimerEvent_ = false;
    }
    return 0;
}

void TimeClient::ResetOwnState()
{
    // A reset stops the timer and clears the interval, the last network time and the library path.
    StopTimer();
    interval_ = 0;
    lastTime_.reset();
    libraryPath_.clear();
}

}  // namespace qs::time
