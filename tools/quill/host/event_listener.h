// Listens to a control's events through its dispatch event interface, as a script host does: each
// event goes to the handler by name with its arguments while the control is still raising it.
#pragma once
#include <functional>
#include <span>
#include <string>

#include "platform/automation/events.h"
#include "platform/automation/typeinfo.h"

namespace quill {

class EventListener {
  public:
    // The event's name (its number when the type information has none) and its arguments.
    using Handler = std::function<void(const std::string &name, std::span<VARIANT> args)>;

    EventListener(IDispatch *control, Handler handler);
    ~EventListener();
    EventListener(const EventListener &) = delete;
    EventListener &operator=(const EventListener &) = delete;

    // Whether the control took the listener.
    bool listening() const { return cookie_ != 0; }

  private:
    std::string EventName(DISPID id) const;

    Handler handler_;
    qs::automation::ComPtr<ITypeInfo> events_;
    qs::automation::ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

}  // namespace quill
