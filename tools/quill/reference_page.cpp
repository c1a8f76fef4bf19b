/*
 * Builds a control's Markdown reference page from its type information. WriteControlPage reaches
 * the dispatch interface and its type library and finds the coclass that implements it. It writes
 * the heading line, then appends the members, events, and enumerations with errors, in that order,
 * to one string. The helpers only append rows, while Cell and Code keep the table syntax intact.
 * WriteIndexPage lists finished pages as links to NAME.md.
 */
#include "tools/quill/reference_page.h"

#include <cstdio>

#include "core/error/error_codes.h"
#include "platform/automation/typeinfo.h"

namespace quill {
namespace {

using qs::automation::ComPtr;
using qs::automation::ReferenceRow;

// The enumeration whose constants are the control's error numbers.
constexpr const char kErrorEnumAlias[] = "ErrorConstants";

// Converts and frees the BSTR, so the caller must not use or free it afterwards.
std::string Take(BSTR text)
{
    std::string utf8 = qs::automation::Utf8FromBstr(text);
    SysFreeString(text);
    return utf8;
}

// A table cell: the pipe would end the cell, a line break the row.
std::string Cell(const std::string &text)
{
    // Pipes become \| and line breaks become spaces, so a|b followed by a line break and c becomes
    // a\|b c.
    std::string cell;
    for (const char c : text) {
        if (c == '|')
            cell += "\\|";
        else
            cell += c == '\n' ? ' ' : c;
    }
    return cell;
}

std::string Code(const std::string &text) { return text.empty() ? "" : "`" + text + "`"; }

const char *Access(const std::string &kind)
{
    // Any kind other than "get/put" or "get" reads as write-only.
    return kind == "get/put" ? "read/write" : kind == "get" ? "read-only" : "write-only";
}

void WriteMembers(ITypeInfo *dispatch, std::string *out)
{
    std::string properties, methods;
    // Rows are gathered into two strings first, so the Properties table always precedes Methods
    // whatever order the rows come in. Every row not of kind "method" counts as a property.
    for (const ReferenceRow &row : qs::automation::ReferenceRows(dispatch)) {
        if (row.kind == "method") {
            methods +=
                "| " + Code(row.name) + " | " + Cell(row.params) + " | " + row.type + " | " + Cell(row.doc) + " |\n";
        } else {
            properties += "| " + Code(row.name) + " | " + row.type + " | " + Access(row.kind) + " | " +
                          Cell(row.params) + " | " + Cell(row.doc) + " |\n";
        }
    }
    *out += "## Properties\n\nAn indexed property names its index arguments in the Index column.\n\n"
            "| Property | Type | Access | Index | Description |\n|---|---|---|---|---|\n" +
            properties +
            "\n## Methods\n\nArguments in brackets are optional; in/out arguments hand a value back.\n\n"
            "| Method | Arguments | Returns | Description |\n|---|---|---|---|\n" +
            methods + "\n";
}

void WriteEvents(IDispatch *control, std::string *out)
{
    *out += "## Events\n\n";
    ComPtr<ITypeInfo> events;
    // Without event type information, the section holds a sentence instead of an empty table.
    if (FAILED(qs::automation::GetEventTypeInfo(control, events.Out()))) {
        *out += "The control raises no events.\n\n";
        return;
    }
    *out += "| Event | Arguments | Description |\n|---|---|---|\n";
    for (const ReferenceRow &row : qs::automation::ReferenceRows(events.get()))
        *out += "| " + Code(row.name) + " | " + Cell(row.params) + " | " + Cell(row.doc) + " |\n";
    *out += "\n";
}

// The enumerations, and the error numbers of the error enumeration with the message table's texts.
void WriteEnumerations(ITypeLib *lib, std::string *out)
{
    std::string errors;
    *out += "## Enumerations\n\n";
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        // Every enumeration that writes successfully appears in the page. Only those whose alias
        // is ErrorConstants go on to feed error rows, which all collect in `errors` and follow
        // after the last enumeration.
        if (qs::automation::WriteEnumReference(lib, i, qs::automation::ReferenceFormat::Markdown, out) != S_OK ||
            qs::automation::EnumAlias(lib, i) != kErrorEnumAlias)
            continue;
        ComPtr<ITypeInfo> enumeration;
        TYPEATTR attr;
        if (FAILED(lib->GetTypeInfo(i, enumeration.Out())) || FAILED(enumeration->GetTypeAttr(&attr)))
            continue;
        for (UINT k = 0; k < attr.cVars; ++k) {
            const qs::automation::EnumConstant *constant = nullptr;
            // Constants of 0 or below are not listed as errors.
            if (FAILED(enumeration->GetVarDesc(k, &constant)) || constant->value <= 0)
                continue;
            const auto number = static_cast<std::uint32_t>(constant->value);
            const char *message = qs::FindMessage(number);
            char raised[16];
            // The Raised as column is kRaisedErrorBase plus the number, printed as eight hex
            // digits.
            std::snprintf(raised, sizeof raised, "0x%08X", qs::kRaisedErrorBase + number);
            errors += "| " + std::to_string(number) + " | " + Code(constant->name) + " | " + raised + " | " +
                      Cell(message != nullptr ? message : "") + " |\n";
        }
    }
    *out += "## Errors\n\n";
    // With no error enumeration, or one with only non-positive constants, the section gets this
    // sentence instead of a table.
    if (errors.empty()) {
        *out += "The control publishes no error numbers: its members return their failure results directly.\n";
        return;
    }
    *out += "A member that fails sets `LastError` to the number and, with `ThrowError` set, raises the error\n"
            "as the status 0x800A0000 + number with the message as its description.\n\n"
            "| Number | Constant | Raised as | Message |\n|---|---|---|---|\n" +
            errors;
}

// The class of the library whose default interface is `dispatch`.
std::string ClassOf(ITypeLib *lib, ITypeInfo *dispatch, std::string *clsid)
{
    TYPEATTR wanted;
    if (FAILED(dispatch->GetTypeAttr(&wanted)))
        return "";
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info, impl;
        TYPEATTR attr, implAttr;
        int flags = 0;
        if (FAILED(lib->GetTypeInfo(i, info.Out())) || FAILED(info->GetTypeAttr(&attr)) ||
            attr.typekind != TKIND_COCLASS)
            continue;
        for (UINT k = 0; k < attr.cImplTypes; ++k) {
            impl = {};
            // Source interfaces are skipped: only a coclass that implements the dispatch interface
            // itself, matched by GUID, names the control.
            if (SUCCEEDED(info->GetImplTypeInfo(k, impl.Out(), &flags)) && (flags & IMPLTYPEFLAG_FSOURCE) == 0 &&
                SUCCEEDED(impl->GetTypeAttr(&implAttr)) && implAttr.guid == wanted.guid) {
                BSTR name = nullptr;
                info->GetDocumentation(MEMBERID_NIL, &name, nullptr);
                *clsid = qs::automation::FormatGuid(attr.guid);
                return Take(name);
            }
        }
    }
    return "";
}

}  // namespace

HRESULT WriteControlPage(IDispatch *control, const std::string &progId, ControlPage *page)
{
    ComPtr<ITypeInfo> dispatch;
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    // Type info 0 of the dispatch object is its interface. Its containing library supplies the
    // class, the enumerations and the version.
    HRESULT hr = control->GetTypeInfo(0, 0, dispatch.Out());
    if (SUCCEEDED(hr))
        hr = dispatch->GetContainingTypeLib(lib.Out(), &index);
    if (FAILED(hr))
        return hr;
    BSTR libName = nullptr, title = nullptr, interfaceName = nullptr;
    lib->GetDocumentation(-1, &libName, &title);
    dispatch->GetDocumentation(MEMBERID_NIL, &interfaceName, nullptr);
    TLIBATTR version{};
    lib->GetLibAttr(&version);
    std::string clsid;
    page->name = ClassOf(lib.get(), dispatch.get(), &clsid);
    // A control whose interface no coclass implements yields no page.
    if (page->name.empty())
        return TYPE_E_ELEMENTNOTFOUND;
    page->progId = progId;
    page->description = Take(title);
    std::string &text = page->text;
    // The page text is assigned here, so a reused ControlPage starts fresh; the sections below
    // only append.
    text = "# " + page->name + "\n\n" + page->description + ": ProgID `" + progId + "`, class identifier `" + clsid +
           "`, dispatch interface `" + Take(interfaceName) + "`, type library `" + Take(libName) + "` " +
           std::to_string(version.wMajorVerNum) + "." + std::to_string(version.wMinorVerNum) + ".\n\n";
    WriteMembers(dispatch.get(), &text);
    WriteEvents(control, &text);
    WriteEnumerations(lib.get(), &text);
    return S_OK;
}

std::string WriteIndexPage(const std::vector<ControlPage> &pages)
{
    std::string text = "# Quillstream control reference\n\n"
                       "One page per control, written from its member tables: properties, methods, events,\n"
                       "enumerations and the errors it reports.\n\n| Control | ProgID | Description |\n|---|---|---|\n";
    for (const ControlPage &page : pages)
        text +=
            "| [" + page.name + "](" + page.name + ".md) | " + Code(page.progId) + " | " + page.description + " |\n";
    return text;
}

}  // namespace quill
