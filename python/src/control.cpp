#include "python/src/control.h"

#include <algorithm>
#include <cctype>

#include "platform/automation/invoke.h"
#include "python/src/values.h"

namespace quillstream {
namespace {

using qs::automation::ExcepInfo;
using qs::automation::Member;
using qs::automation::MemberKind;
using qs::automation::Variant;

// Error raised by an event callback inside a call of the control; raised once the call is back in Python.
py::object &PendingCallbackError()
{
    static py::object *pending = new py::object();  // lives as long as the interpreter
    return *pending;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool SameName(const char *a, const std::string &b) { return a != nullptr && Lower(a) == Lower(b); }

std::vector<Variant> Indices(py::handle key)
{
    std::vector<Variant> args;
    if (py::isinstance<py::tuple>(key)) {
        for (py::handle item : key.cast<py::tuple>())
            args.push_back(ToVariant(item));
    } else {
        args.push_back(ToVariant(key));
    }
    return args;
}

void Check(HRESULT hr, const ExcepInfo &excep)
{
    RaisePendingCallbackError();
    if (FAILED(hr))
        RaiseControlError(hr == DISP_E_EXCEPTION ? excep.result() : hr, excep.description());
}

}  // namespace

std::vector<const Member *> MemberRows(ITypeInfo *info)
{
    std::vector<const Member *> rows;
    TYPEATTR attr{};
    if (info == nullptr || FAILED(info->GetTypeAttr(&attr)))
        return rows;
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const Member *m = nullptr;
        if (SUCCEEDED(info->GetFuncDesc(i, &m)))
            rows.push_back(m);
    }
    return rows;
}

void RaiseControlError(HRESULT result, const std::string &description)
{
    std::string message = description;
    if (message.empty() && HresultText(result) != nullptr)
        message = HresultText(result);
    if (message.empty())
        message = "Unknown error";
    // Errors of the control facility carry the control's own error number; others the whole result.
    const auto code = static_cast<std::uint32_t>(result);
    const std::uint32_t number = HRESULT_FACILITY(result) == 0xA ? HRESULT_CODE(result) : code;
    py::object type = py::module_::import("quillstream").attr("ControlError");
    py::object error = type(number, message, code);
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

void RaisePendingCallbackError()
{
    py::object &pending = PendingCallbackError();
    if (!pending)
        return;
    py::object error = std::move(pending);
    pending = py::object();
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

Control::Control(IDispatch *dispatch) : state_(std::make_shared<State>())
{
    state_->dispatch = qs::automation::ComPtr<IDispatch>(dispatch);
    dispatch->GetTypeInfo(0, 0, state_->members.Out());
    qs::automation::GetEventTypeInfo(dispatch, state_->events.Out());
}

const Member *Control::FindMember(const std::string &name) const
{
    const Member *put = nullptr;
    for (const Member *m : MemberRows(state_->members.get())) {
        if (!SameName(m->name, name))
            continue;
        if (m->kind != MemberKind::Put)
            return m;
        put = m;
    }
    return put;
}

std::vector<std::string> Control::MemberNames() const
{
    std::vector<std::string> names;
    for (const Member *m : MemberRows(state_->members.get()))
        if (std::find(names.begin(), names.end(), m->name) == names.end())
            names.emplace_back(m->name);
    return names;
}

py::object Control::GetAttribute(const std::string &name) const
{
    const Member *m = FindMember(name);
    if (m == nullptr || m->kind == MemberKind::Put)
        throw py::attribute_error(name);
    if (m->kind == MemberKind::Method) {
        Control self = *this;
        const std::string method = m->name;
        return py::cpp_function([self, method](const py::args &args, const py::kwargs &kwargs) {
            return self.Call(method, args, kwargs);
        });
    }
    if (m->paramCount > 0)
        return py::cast(Indexer{*this, m->name});
    Variant value;
    ExcepInfo excep;
    Check(qs::automation::GetProperty(dispatch(), m->name, &value, &excep), excep);
    return FromVariant(value);
}

void Control::SetAttribute(const std::string &name, py::handle value) const
{
    const Member *m = FindMember(name);
    if (m == nullptr)
        throw py::attribute_error(name);
    Variant given = ToVariant(value);
    ExcepInfo excep;
    Check(qs::automation::PutProperty(dispatch(), m->name, given, &excep), excep);
}

py::object Control::Call(const std::string &name, const py::args &args, const py::kwargs &kwargs) const
{
    const Member *m = FindMember(name);
    if (m == nullptr)
        throw py::attribute_error(name);
    const std::span<const qs::automation::Param> params = m->parameters();
    if (args.size() > params.size())
        throw py::type_error(name + "() takes at most " + std::to_string(params.size()) + " arguments");
    std::vector<py::object> supplied(params.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        supplied[i] = py::reinterpret_borrow<py::object>(args[i]);
    for (auto [key, value] : kwargs) {
        const std::string keyword = py::str(key);
        auto p = std::find_if(params.begin(), params.end(), [&](const auto &param) { return SameName(param.name, keyword); });
        if (p == params.end())
            throw py::type_error(name + "() has no parameter " + keyword);
        const std::size_t at = static_cast<std::size_t>(p - params.begin());
        if (supplied[at])
            throw py::type_error(name + "() got " + keyword + " twice");
        supplied[at] = py::reinterpret_borrow<py::object>(value);
    }
    // Arguments up to the last one given, and up to the last required in/out one so its value comes back.
    std::size_t count = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const bool out = params[i].flags & qs::automation::kParamOut;
        const bool optional = params[i].flags & qs::automation::kParamOptional;
        if (supplied[i] || (out && !optional))
            count = i + 1;
    }
    std::vector<Variant> given(count);
    std::vector<Variant> passed(count);
    std::vector<bool> returned(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const bool out = params[i].flags & qs::automation::kParamOut;
        const bool optional = params[i].flags & qs::automation::kParamOptional;
        const bool present = supplied[i] && !supplied[i].is_none();
        if (present)
            given[i] = ToVariant(supplied[i]);
        if (out && (present || !optional)) {
            passed[i] = Variant::Ref(&given[i]);
            returned[i] = true;
        } else {
            passed[i] = present ? given[i] : Variant::Missing();
        }
    }
    Variant result;
    ExcepInfo excep;
    Check(qs::automation::CallMethod(dispatch(), m->name, qs::automation::AsVariants(passed.data(), count), &result,
                                     &excep),
          excep);
    py::list outs;
    for (std::size_t i = 0; i < count; ++i)
        if (returned[i])
            outs.append(FromVariant(given[i]));
    if (outs.empty())
        return FromVariant(result);
    if (m->hasResult()) {
        outs.insert(0, FromVariant(result));
        return py::tuple(outs);
    }
    return outs.size() == 1 ? py::object(outs[0]) : py::object(py::tuple(outs));
}

py::object Control::GetIndexed(const std::string &name, py::handle key) const
{
    std::vector<Variant> args = Indices(key);
    Variant value;
    ExcepInfo excep;
    Check(qs::automation::InvokeByName(dispatch(), name, DISPATCH_PROPERTYGET,
                                       qs::automation::AsVariants(args.data(), args.size()), &value, &excep),
          excep);
    return FromVariant(value);
}

void Control::SetIndexed(const std::string &name, py::handle key, py::handle value) const
{
    std::vector<Variant> args = Indices(key);
    args.push_back(ToVariant(value));
    ExcepInfo excep;
    Check(qs::automation::InvokeByName(dispatch(), name, DISPATCH_PROPERTYPUT,
                                       qs::automation::AsVariants(args.data(), args.size()), nullptr, &excep),
          excep);
}

void Control::On(const std::string &name, py::function handler) const
{
    const std::vector<const Member *> events = MemberRows(state_->events.get());
    if (std::none_of(events.begin(), events.end(), [&](const Member *m) { return SameName(m->name, name); }))
        throw py::value_error("the control has no event " + name);
    std::vector<py::function> &handlers = state_->handlers[Lower(name)];
    if (handlers.size() >= kMaxHandlersPerEvent)
        throw py::value_error("too many handlers for " + name);
    handlers.push_back(std::move(handler));
    if (!state_->listener) {
        // The listener belongs to the state, so the state outlives every call of the callback.
        State *state = state_.get();
        state_->listener = std::make_unique<quill::EventListener>(
            dispatch(), [state](const std::string &event, std::span<VARIANT> args) { Fire(*state, event, args); });
    }
}

void Control::Fire(State &state, const std::string &name, std::span<VARIANT> args)
{
    auto found = state.handlers.find(Lower(name));
    if (found == state.handlers.end())
        return;
    // The control's own code is between here and Python, so nothing may be thrown through it: an error
    // waits until the call that pumped the event returns.
    py::object &pending = PendingCallbackError();
    try {
        py::tuple values(args.size());
        for (std::size_t i = 0; i < args.size(); ++i)
            values[i] = args[i].vt & VT_BYREF ? py::cast(Ref{FromVariant(args[i])}) : FromVariant(args[i]);
        // Copied: a handler may add handlers while it runs.
        const std::vector<py::function> handlers = found->second;
        for (const py::function &handler : handlers)
            handler(*values);
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].vt & VT_BYREF) {
                Variant value = ToVariant(values[i].cast<Ref &>().value);
                qs::automation::StoreThrough(&args[i], value.missing() ? Variant() : value);
            }
        }
    } catch (py::error_already_set &error) {
        if (!pending)
            pending = error.value();
    } catch (const std::exception &error) {
        if (!pending)
            pending = py::module_::import("builtins").attr("RuntimeError")(error.what());
    }
}

}  // namespace quillstream
