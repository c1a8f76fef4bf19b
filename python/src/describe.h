// The member tables of a control as Python data, for the type stubs and for help: the dispatch
// interface's rows and the event interface's rows, each with kind, type and parameters.
#pragma once
#include <pybind11/pybind11.h>

#include "python/src/control.h"

namespace quillstream {

// {"name": ProgID's class, "members": [...], "events": [...]}; each row {"name", "kind" ("method", "get",
// "put"), "type" (as the reference writes it, "" for none), "doc", "params": [{"name", "type", "out",
// "optional"}]}.
py::dict Describe(const Control &control);
// The ProgIDs of the registry store: the keys of the class root that name a class identifier.
py::list RegisteredProgIds();

}  // namespace quillstream
