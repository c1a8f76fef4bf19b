/*
 * Connects a sink to a control's event interface and passes each event to the handler by name. The
 * constructor gets the event type information, finds the connection point for its GUID and advises
 * a DispatchSink that calls back through this. If any step fails, cookie_ stays 0, so listening()
 * is false and the destructor skips Unadvise.
 */
#include "tools/quill/host/event_listener.h"

#include <utility>

namespace quill {

using qs::automation::ComPtr;

EventListener::EventListener(IDispatch *control, Handler handler) : handler_(std::move(handler))
{
    TYPEATTR attr{};
    ComPtr<IDispatch> object(control);
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(qs::automation::GetEventTypeInfo(control, events_.Out())) || FAILED(events_->GetTypeAttr(&attr)) ||
        FAILED(object.As(&container)) || FAILED(container->FindConnectionPoint(attr.guid, point_.Out())))
        return;
    auto sink = ComPtr<IDispatch>::Attach(new qs::automation::DispatchSink(
        [this](DISPID id, std::span<VARIANT> args) { handler_(EventName(id), args); }));
    if (FAILED(point_->Advise(sink.get(), &cookie_)))
        cookie_ = 0;
}

EventListener::~EventListener()
{
    if (cookie_ != 0)
        point_->Unadvise(cookie_);
}

std::string EventListener::EventName(DISPID id) const
{
    BSTR names[1] = {};
    UINT count = 0;
    // The event is shown by its number, for example "7", when there is no type information or no
    // single name for the id.
    if (!events_ || FAILED(events_->GetNames(id, names, 1, &count)) || count != 1)
        return std::to_string(id);
    std::string name = qs::automation::Utf8FromBstr(names[0]);
    SysFreeString(names[0]);
    return name;
}

}  // namespace quill
