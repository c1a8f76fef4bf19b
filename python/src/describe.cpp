#include "python/src/describe.h"

#include "tools/quill/host/controls.h"

namespace quillstream {
namespace {

using qs::automation::Member;
using qs::automation::MemberKind;

const char *KindName(MemberKind kind)
{
    switch (kind) {
    case MemberKind::Method:
        return "method";
    case MemberKind::Get:
        return "get";
    case MemberKind::Put:
        return "put";
    }
    return "method";
}

py::list Rows(ITypeInfo *info)
{
    py::list rows;
    for (const Member *m : MemberRows(info)) {
        py::list params;
        for (const qs::automation::Param &p : m->parameters())
            params.append(py::dict(py::arg("name") = p.name, py::arg("type") = qs::automation::TypeName(p.type),
                                   py::arg("out") = (p.flags & qs::automation::kParamOut) != 0,
                                   py::arg("optional") = (p.flags & qs::automation::kParamOptional) != 0));
        const std::string type = m->type == VT_EMPTY ? "" : qs::automation::TypeName(m->type);
        rows.append(py::dict(py::arg("name") = m->name, py::arg("kind") = KindName(m->kind), py::arg("type") = type,
                             py::arg("doc") = m->doc != nullptr ? m->doc : "", py::arg("params") = params));
    }
    return rows;
}

}  // namespace

py::dict Describe(const Control &control)
{
    qs::automation::ComPtr<ITypeInfo> members, events;
    control.dispatch()->GetTypeInfo(0, 0, members.Out());
    qs::automation::GetEventTypeInfo(control.dispatch(), events.Out());
    return py::dict(py::arg("members") = Rows(members.get()), py::arg("events") = Rows(events.get()));
}

py::list RegisteredProgIds()
{
    py::list names;
    for (const std::string &name : quill::RegisteredProgIds())
        names.append(name);
    return names;
}

}  // namespace quillstream
