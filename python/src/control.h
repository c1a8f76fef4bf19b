// One control driven by name through its dispatch interface, as Python sees it: properties as
// attributes, methods as callables taking keyword arguments by parameter name, indexed properties
// through an indexer, events to Python callables.
#pragma once
#include <pybind11/pybind11.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/members.h"
#include "platform/automation/typeinfo.h"
#include "tools/quill/host/event_listener.h"

namespace quillstream {

namespace py = pybind11;

// Callables one event keeps; more are refused.
inline constexpr std::size_t kMaxHandlersPerEvent = 64;

// The rows of a dispatch or event interface's member table, in table order; none for a null interface.
std::vector<const qs::automation::Member *> MemberRows(ITypeInfo *info);
// Raises quillstream.ControlError for a failed result and the description it came with.
[[noreturn]] void RaiseControlError(HRESULT result, const std::string &description);
// Re-raises the first exception an event callback raised while the control was running, if any.
void RaisePendingCallbackError();

class Control {
  public:
    explicit Control(IDispatch *dispatch);

    IDispatch *dispatch() const { return state_->dispatch.get(); }

    // A property's value, a bound method, or an indexer of an indexed property; AttributeError for a
    // name the control does not have.
    py::object GetAttribute(const std::string &name) const;
    void SetAttribute(const std::string &name, py::handle value) const;
    py::object Call(const std::string &name, const py::args &args, const py::kwargs &kwargs) const;
    py::object GetIndexed(const std::string &name, py::handle key) const;
    void SetIndexed(const std::string &name, py::handle key, py::handle value) const;
    // Adds `handler` for the event `name` (any case); ValueError for an event the control lacks.
    void On(const std::string &name, py::function handler) const;
    std::vector<std::string> MemberNames() const;

  private:
    struct State {
        qs::automation::ComPtr<IDispatch> dispatch;
        qs::automation::ComPtr<ITypeInfo> members;
        qs::automation::ComPtr<ITypeInfo> events;
        std::map<std::string, std::vector<py::function>> handlers;  // by lower-case event name
        std::unique_ptr<quill::EventListener> listener;
    };

    // The member read or called by `name` (a put row only when nothing else has the name).
    const qs::automation::Member *FindMember(const std::string &name) const;
    static void Fire(State &state, const std::string &name, std::span<VARIANT> args);

    std::shared_ptr<State> state_;
};

// An event's by-reference argument: the handler reads and sets .value, which goes back to the control.
struct Ref {
    py::object value;
};

struct Indexer {
    Control control;
    std::string name;
};

}  // namespace quillstream
