// The reference document of a library's members, written from its type information.
#include <algorithm>
#include <vector>
#include "platform/automation/typeinfo.h"

namespace qs::automation {
namespace {

// Converts the BSTR to UTF-8 and frees it, so each string handed out by GetDocumentation passes
// through here once; the caller must not use `s` afterwards.
std::string Take(BSTR s)
{
    std::string text = Utf8FromBstr(s);
    SysFreeString(s);
    return text;
}

// Builds one entry of the parameter column: the name, or "?" when unnamed, then ": type" unless
// the parameter is a variant, brackets when optional and " (in/out)" when out-flagged. For
// example, an optional long named count gives "[count: long]".
std::string ParamText(const Param &p)
{
    std::string text = p.name ? p.name : "?";
    if (p.type != VT_VARIANT)
        text += ": " + TypeName(p.type);
    if (p.flags & kParamOptional)
        text = "[" + text + "]";
    if (p.flags & kParamOut)
        text += " (in/out)";
    return text;
}

}  // namespace

// Makes one row per function of the type, folding a property's get and put into a single "get/put"
// row when dispid and name agree. An unreadable type gives an empty list, and a function whose
// description fails is skipped.
std::vector<ReferenceRow> ReferenceRows(ITypeInfo *info)
{
    std::vector<ReferenceRow> rows;
    TYPEATTR attr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return rows;
    for (UINT i = 0; i < attr.cFuncs; ++i) {
        const Member *m = nullptr;
        if (FAILED(info->GetFuncDesc(i, &m)))
            continue;
        const char *kind = m->kind == MemberKind::Method ? "method" : m->kind == MemberKind::Get ? "get" : "put";
        ReferenceRow *row = nullptr;
        // Only property accessors are merged; a method always gets its own row, and a match must
        // itself be a property row.
        if (m->kind != MemberKind::Method) {
            for (ReferenceRow &r : rows) {
                // The scan does not stop at a match, so the last matching row is the one used.
                if (r.dispid == m->dispid && r.name == m->name && r.kind != "method")
                    row = &r;
            }
        }
        if (row) {
            row->kind = "get/put";
        } else {
            rows.push_back({m->dispid, m->name, kind, "", "", ""});
            row = &rows.back();
        }
        // Type, description and parameters are filled only while still empty, so the first
        // accessor seen supplies them. A get followed by its put keeps the get's return type and
        // parameter list.
        if (row->type.empty() && m->type != VT_EMPTY)
            row->type = TypeName(m->type);
        if (row->doc.empty() && m->doc)
            row->doc = m->doc;
        if (row->params.empty()) {
            // A put's last parameter is the assigned value, so it is left out; a put taking
            // (index, value) lists only index.
            UINT count = m->kind == MemberKind::Put ? m->paramCount - 1u : m->paramCount;
            for (UINT k = 0; k < count; ++k) {
                if (!row->params.empty())
                    row->params += ", ";
                row->params += ParamText(m->params[k]);
            }
        }
    }
    return rows;
}

namespace {

// Left-aligns with trailing spaces; text already at or past `width` comes back unchanged, not cut.
std::string Pad(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string Right(const std::string &text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Markdown gives one table row per member; the plain form gives aligned columns: dispid, name,
// kind, type, parameters.
void WriteRows(ITypeInfo *info, ReferenceFormat format, std::string *out)
{
    std::vector<ReferenceRow> rows = ReferenceRows(info);
    if (format == ReferenceFormat::Markdown) {
        *out += "| DISPID | Member | Kind | Type | Parameters | Description |\n|---|---|---|---|---|---|\n";
        for (const ReferenceRow &r : rows) {
            *out += "| " + std::to_string(r.dispid) + " | `" + r.name + "` | " + r.kind + " | " + r.type + " | " +
                    r.params + " | " + r.doc + " |\n";
        }
        return;
    }
    // The name column is at least 6 wide and widens to the longest name so every row lines up;
    // kind and type use fixed widths of 7 and 8, so longer values push later columns right.
    std::size_t nameWidth = 6;
    for (const ReferenceRow &r : rows)
        nameWidth = std::max(nameWidth, r.name.size());
    for (const ReferenceRow &r : rows) {
        std::string line = Right(std::to_string(r.dispid), 6) + "  " + Pad(r.name, nameWidth) + "  " + Pad(r.kind, 7) +
                           "  " + Pad(r.type, 8) + "  " + r.params;
        // Padding leaves trailing spaces when the last columns are empty; they are trimmed from
        // each line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        *out += line + "\n";
    }
}

// MEMBERID_NIL asks for the type's own name; the description is not requested.
std::string NameOf(ITypeInfo *info)
{
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr);
    return Take(name);
}

}  // namespace

// The array flag is stripped and shown as a "()" suffix on the element name, so VT_ARRAY|VT_I4
// gives "long()". VT_EMPTY gives an empty string, which ReferenceRows treats as no type, and
// unlisted types fall back to "type " and the number.
std::string TypeName(VARTYPE vt)
{
    if (vt & VT_ARRAY)
        return TypeName(vt & ~VT_ARRAY) + "()";
    switch (vt) {
    case VT_EMPTY:
        return "";
    case VT_I2:
        return "short";
    case VT_I4:
        return "long";
    case VT_R4:
        return "single";
    case VT_R8:
        return "double";
    case VT_DATE:
        return "date";
    case VT_BSTR:
        return "string";
    case VT_DISPATCH:
        return "object";
    case VT_ERROR:
        return "error";
    case VT_BOOL:
        return "boolean";
    case VT_VARIANT:
        return "variant";
    case VT_UNKNOWN:
        return "unknown";
    case VT_UI1:
        return "byte";
    default:
        return "type " + std::to_string(vt);
    }
}

// An enum's alias is taken to be the type info right after it in the library, provided that one is
// a TKIND_ALIAS; otherwise the result is empty. The index check keeps the lookup inside the
// library.
std::string EnumAlias(ITypeLib *lib, UINT index)
{
    ComPtr<ITypeInfo> next;
    TYPEATTR nextType;
    if (index + 1 < lib->GetTypeInfoCount() && SUCCEEDED(lib->GetTypeInfo(index + 1, next.Out())) &&
        SUCCEEDED(next->GetTypeAttr(&nextType)) && nextType.typekind == TKIND_ALIAS)
        return NameOf(next.get());
    return "";
}

// Writes a heading, with the alias when there is one, then one line per constant. An index that is
// not an enum gives TYPE_E_ELEMENTNOTFOUND, and a constant whose description fails is skipped.
HRESULT WriteEnumReference(ITypeLib *lib, UINT index, ReferenceFormat format, std::string *out)
{
    if (!lib || !out)
        return E_POINTER;
    ComPtr<ITypeInfo> enumeration;
    HRESULT hr = lib->GetTypeInfo(index, enumeration.Out());
    TYPEATTR attr;
    if (SUCCEEDED(hr))
        hr = enumeration->GetTypeAttr(&attr);
    if (FAILED(hr))
        return hr;
    if (attr.typekind != TKIND_ENUM)
        return TYPE_E_ELEMENTNOTFOUND;
    ITypeInfo *info = enumeration.get();
    const std::string alias = EnumAlias(lib, index);
    std::string name = NameOf(info);
    if (format == ReferenceFormat::Markdown) {
        *out +=
            "### " + name + (alias.empty() ? "" : " (alias " + alias + ")") + "\n\n| Constant | Value |\n|---|---|\n";
    } else {
        *out += "enum " + name + (alias.empty() ? "" : " (" + alias + ")") + "\n";
    }
    for (UINT i = 0; i < attr.cVars; ++i) {
        const EnumConstant *c = nullptr;
        if (FAILED(info->GetVarDesc(i, &c)))
            continue;
        if (format == ReferenceFormat::Markdown) {
            *out += "| `" + std::string(c->name) + "` | " + std::to_string(c->value) + " |\n";
        } else {
            *out += "  " + std::string(c->name) + " = " + std::to_string(c->value) + "\n";
        }
    }
    *out += format == ReferenceFormat::Markdown ? "\n" : "";
    return S_OK;
}

// Accepts only dispatch interfaces. Writes the title, the description when there is one, and the
// interface identifier, followed by the member rows.
HRESULT WriteInterfaceReference(ITypeInfo *info, ReferenceFormat format, std::string *out)
{
    if (!info || !out)
        return E_POINTER;
    TYPEATTR attr;
    HRESULT hr = info->GetTypeAttr(&attr);
    if (FAILED(hr))
        return hr;
    if (attr.typekind != TKIND_DISPATCH)
        return TYPE_E_ELEMENTNOTFOUND;
    BSTR name = nullptr, doc = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, &doc);
    std::string title = Take(name), text = Take(doc);
    std::string iid = FormatGuid(attr.guid);
    if (format == ReferenceFormat::Markdown) {
        *out +=
            "## " + title + "\n\n" + (text.empty() ? "" : text + "\n\n") + "Interface identifier `" + iid + "`.\n\n";
        WriteRows(info, format, out);
        *out += "\n";
    } else {
        *out += title + " " + iid + "\n";
        WriteRows(info, format, out);
    }
    return S_OK;
}

// Writes a "name major.minor - title" heading, then a section for each enum, dispatch interface
// and coclass; other kinds and unreadable entries are skipped. Results of the heading calls and
// the per-type writers are not checked, and the function returns S_OK once its arguments are
// present.
HRESULT WriteReference(ITypeLib *lib, ReferenceFormat format, std::string *out)
{
    if (!lib || !out)
        return E_POINTER;
    BSTR name = nullptr, title = nullptr;
    // -1 asks for the library's own name and title.
    lib->GetDocumentation(-1, &name, &title);
    // Zero-initialised, so the version reads "0.0" if the attributes cannot be fetched.
    TLIBATTR attr{};
    lib->GetLibAttr(&attr);
    std::string version = std::to_string(attr.wMajorVerNum) + "." + std::to_string(attr.wMinorVerNum);
    std::string head = Take(name) + " " + version + " - " + Take(title);
    *out += format == ReferenceFormat::Markdown ? "# " + head + "\n\n" : head + "\n";
    UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(i, info.Out())))
            continue;
        TYPEATTR type;
        if (FAILED(info->GetTypeAttr(&type)))
            continue;
        switch (type.typekind) {
        case TKIND_ENUM:
            // The enum writer takes the index rather than the type info because it also looks at
            // the next entry for an alias.
            WriteEnumReference(lib, i, format, out);
            break;
        case TKIND_DISPATCH:
            WriteInterfaceReference(info.get(), format, out);
            break;
        case TKIND_COCLASS: {
            std::string line = "class " + NameOf(info.get()) + " " + FormatGuid(type.guid);
            // Each implemented interface is listed as "events" when flagged as a source and
            // "interface" otherwise.
            for (UINT k = 0; k < type.cImplTypes; ++k) {
                ComPtr<ITypeInfo> impl;
                int flags = 0;
                if (FAILED(info->GetImplTypeInfo(k, impl.Out(), &flags)))
                    continue;
                line += (flags & IMPLTYPEFLAG_FSOURCE ? ", events " : ", interface ") + NameOf(impl.get());
            }
            *out += format == ReferenceFormat::Markdown ? "## " + line + "\n\n" : line + "\n";
            break;
        }
        default:
            break;
        }
    }
    return S_OK;
}

}  // namespace qs::automation
