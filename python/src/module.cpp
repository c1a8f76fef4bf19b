// The native part of the quillstream package: creation by ProgID, the control and indexer types, the
// thread's message pump and its file descriptor, registration, and the member tables for the stubs.
#include <poll.h>
#include <pybind11/stl.h>

#include <cmath>

#include "platform/base/window.h"
#include "python/src/control.h"
#include "python/src/describe.h"
#include "tools/quill/host/controls.h"

namespace py = pybind11;
using quillstream::Control;
using quillstream::Indexer;

namespace {

// The longest single wait of pump(): a longer or endless one is made of such slices, so Ctrl-C is seen.
constexpr int kPumpSliceMs = 200;

Control Create(const std::string &progId)
{
    qs::automation::ComPtr<IDispatch> control;
    const HRESULT hr = quill::CreateControl(progId, control.Out());
    if (FAILED(hr))
        quillstream::RaiseControlError(hr, {});
    return Control(control.get());
}

std::string Register(const std::string &module, bool unregister)
{
    std::string path;
    const HRESULT hr = quill::RegisterModule(module, unregister, &path);
    if (FAILED(hr))
        quillstream::RaiseControlError(hr, {});
    return path;
}

// Waits up to `timeout` seconds (None: until something comes) for the queue to need attention, then
// runs what waits: timers, socket notifications, messages, and with them the controls' events.
bool Pump(std::optional<double> timeout)
{
    if (timeout && (std::isnan(*timeout) || *timeout < 0))
        throw py::value_error("pump() takes a timeout of zero or more seconds");
    const int fd = QsGetQueueFd();
    double left = timeout.value_or(0) * 1000;
    bool ready = false;
    for (;;) {
        const int slice = !timeout || left > kPumpSliceMs ? kPumpSliceMs : static_cast<int>(std::ceil(left));
        pollfd entry{fd, POLLIN, 0};
        {
            py::gil_scoped_release unlocked;
            ready = ::poll(&entry, 1, slice) > 0;
        }
        if (ready || (timeout && (left -= slice) <= 0))
            break;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    if (ready)
        QsPumpMessages();
    quillstream::RaisePendingCallbackError();
    return ready;
}

}  // namespace

PYBIND11_MODULE(_native, m)
{
    m.doc() = "Quillstream controls driven by name";
    py::class_<quillstream::Ref>(m, "Ref", "An event's by-reference argument: set .value to answer the control.")
        .def_readwrite("value", &quillstream::Ref::value)
        .def("__repr__", [](const quillstream::Ref &self) { return "Ref(" + std::string(py::repr(self.value)) + ")"; });
    py::class_<Indexer>(m, "Indexer")
        .def("__getitem__", [](const Indexer &self, py::handle key) { return self.control.GetIndexed(self.name, key); })
        .def("__setitem__", [](const Indexer &self, py::handle key, py::handle value) {
            self.control.SetIndexed(self.name, key, value);
        });
    py::class_<Control>(m, "Control")
        .def("__getattr__", &Control::GetAttribute)
        .def("__setattr__", &Control::SetAttribute)
        .def("__dir__", &Control::MemberNames)
        .def("on", &Control::On, py::arg("event"), py::arg("handler"),
             "Calls handler(*args) each time the control raises the event.");
    m.def("create", &Create, py::arg("progid"), "Creates the control registered under the ProgID.");
    m.def("register", &Register, py::arg("module"), py::arg("unregister") = false,
          "Registers (or unregisters) the classes of a control module; returns its path.");
    m.def("controls", &quillstream::RegisteredProgIds, "The ProgIDs registered in the registry store.");
    m.def("describe", &quillstream::Describe, py::arg("control"), "The member and event tables of a control.");
    m.def("pump", &Pump, py::arg("timeout") = 0.0,
          "Waits up to timeout seconds (None: without limit) for messages, then runs them; true when any came.");
    m.def("fileno", &QsGetQueueFd, "A descriptor readable whenever the thread's messages need pump().");
}
