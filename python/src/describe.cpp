#include "python/src/describe.h"

#include "platform/base/registry.h"

namespace quillstream {
namespace {

using qs::automation::Member;
using qs::automation::MemberKind;

constexpr DWORD kKeyNameCap = 256;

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
    for (DWORD i = 0;; ++i) {
        char name[kKeyNameCap];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY clsid = nullptr;
        const std::string key = std::string(name, size) + "\\CLSID";
        if (std::string_view(name, size) != "CLSID" &&
            RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &clsid) == ERROR_SUCCESS) {
            names.append(std::string(name, size));
            RegCloseKey(clsid);
        }
    }
    return names;
}

}  // namespace quillstream
