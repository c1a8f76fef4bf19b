/*
 * Builds ITypeLib and ITypeInfo objects over static description tables. TypeLib flattens the
 * library's enumerations (each followed by an alias entry when it has an alias), dispatch
 * interfaces and classes into one ordered entry list. Each lookup creates a TypeInfo over one
 * entry that holds a reference to the library, and the library holds the optional owner whose
 * module holds the tables. TypeInfo answers every query by switching on the entry's kind and
 * reading the tables directly. GetEventTypeInfo searches an object's library for the class whose
 * default interface is the object's and returns that class's source interface.
 */
#include "platform/automation/typeinfo.h"

#include <vector>
#include "platform/automation/dispatch_engine.h"

namespace qs::automation {
namespace {

// One type of the library: its kind and a pointer into the tables, which it does not own. An
// enumeration and its alias share the same EnumInfo pointer.
struct Entry {
    TYPEKIND kind;
    const void *desc;  // EnumInfo (also for its alias), InterfaceInfo or ClassInfo
};

class TypeLib;

// A view on one entry; the library reference keeps InfoFor, IndexOf and GetContainingTypeLib
// usable for as long as this object lives.
class TypeInfo final : public Object<TypeInfo, ITypeInfo> {
  public:
    using Interfaces = InterfaceList<ITypeInfo>;
    TypeInfo(Entry entry, TypeLib *lib);

    HRESULT GetTypeAttr(TYPEATTR *attr) override;
    HRESULT GetDocumentation(MEMBERID id, BSTR *name, BSTR *doc) override;
    HRESULT GetFuncDesc(UINT index, const Member **desc) override;
    HRESULT GetVarDesc(UINT index, const EnumConstant **desc) override;
    HRESULT GetNames(MEMBERID id, BSTR *names, UINT max, UINT *count) override;
    HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) override;
    HRESULT GetImplTypeInfo(UINT index, ITypeInfo **info, int *flags) override;
    HRESULT GetContainingTypeLib(ITypeLib **lib, UINT *index) override;

  private:
    // These casts assume the entry's kind matches; an alias entry reads through enumInfo.
    const EnumInfo &enumInfo() const { return *static_cast<const EnumInfo *>(entry_.desc); }
    const InterfaceInfo &interfaceInfo() const { return *static_cast<const InterfaceInfo *>(entry_.desc); }
    const ClassInfo &classInfo() const { return *static_cast<const ClassInfo *>(entry_.desc); }

    Entry entry_;
    ComPtr<TypeLib> lib_;
};

class TypeLib final : public Object<TypeLib, ITypeLib> {
  public:
    using Interfaces = InterfaceList<ITypeLib>;
    // `owner`, when given, is the object whose module holds the tables; it stays alive with the library.
    explicit TypeLib(const TypeLibInfo &info, IUnknown *owner = nullptr) : info_(info), owner_(owner)
    {
        // Index order example: enumeration A with an alias, enumeration B, one interface and one
        // class give 0 A, 1 A's alias, 2 B, 3 the interface, 4 the class.
        for (const EnumInfo &e : info.enums) {
            entries_.push_back({TKIND_ENUM, &e});
            if (e.alias)
                entries_.push_back({TKIND_ALIAS, &e});
        }
        for (const InterfaceInfo *i : info.interfaces)
            entries_.push_back({TKIND_DISPATCH, i});
        for (const ClassInfo *c : info.classes)
            entries_.push_back({TKIND_COCLASS, c});
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(entries_.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo **info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (index >= entries_.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *info = new TypeInfo(entries_[index], this);
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        for (UINT i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            // Only dispatch interfaces and classes carry a GUID; enumerations and aliases never
            // match. With a duplicate GUID, the earlier entry wins.
            bool match = (e.kind == TKIND_DISPATCH && static_cast<const InterfaceInfo *>(e.desc)->iid == guid) ||
                         (e.kind == TKIND_COCLASS && static_cast<const ClassInfo *>(e.desc)->clsid == guid);
            if (match)
                return GetTypeInfo(i, info);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR *attr) override
    {
        if (!attr)
            return E_POINTER;
        *attr = {info_.libid, info_.major, info_.minor};
        return S_OK;
    }
    HRESULT GetDocumentation(int index, BSTR *name, BSTR *doc) override
    {
        // Index -1 describes the library itself; a null title becomes an empty string.
        if (index == -1) {
            if (name)
                *name = BstrFromUtf8(info_.name);
            if (doc)
                *doc = BstrFromUtf8(info_.title ? info_.title : "");
            return S_OK;
        }
        ComPtr<ITypeInfo> type;
        // Any other negative index turns into a large unsigned value and fails in GetTypeInfo with
        // TYPE_E_ELEMENTNOTFOUND.
        HRESULT hr = GetTypeInfo(static_cast<UINT>(index), type.Out());
        if (FAILED(hr))
            return hr;
        return type->GetDocumentation(MEMBERID_NIL, name, doc);
    }

    // The entry describing `desc` as `kind`, standing alone when the library does not list it.
    HRESULT InfoFor(TYPEKIND kind, const void *desc, ITypeInfo **info)
    {
        // A listed entry is reused so that its index can be found. An unlisted one still points at
        // this library, but IndexOf reports it as -1.
        for (UINT i = 0; i < entries_.size(); ++i) {
            if (entries_[i].kind == kind && entries_[i].desc == desc)
                return GetTypeInfo(i, info);
        }
        *info = new TypeInfo({kind, desc}, this);
        return S_OK;
    }
    UINT IndexOf(const Entry &entry) const
    {
        for (UINT i = 0; i < entries_.size(); ++i) {
            if (entries_[i].kind == entry.kind && entries_[i].desc == entry.desc)
                return i;
        }
        // Sentinel for an entry the library does not list.
        return static_cast<UINT>(-1);
    }

  private:
    // The struct is held by value, but its strings and spans still point into the tables, which is
    // why owner_ is kept.
    TypeLibInfo info_;
    ComPtr<IUnknown> owner_;
    std::vector<Entry> entries_;
};

TypeInfo::TypeInfo(Entry entry, TypeLib *lib) : entry_(entry), lib_(lib) {}

HRESULT TypeInfo::GetTypeAttr(TYPEATTR *attr)
{
    if (!attr)
        return E_POINTER;
    *attr = TYPEATTR{};
    attr->typekind = entry_.kind;
    // Types always report version 1.0, whatever the library's version.
    attr->wMajorVerNum = 1;
    switch (entry_.kind) {
    case TKIND_ENUM:
        attr->cVars = static_cast<WORD>(enumInfo().constants.size());
        break;
    case TKIND_ALIAS:
        // An alias has exactly one implemented type, its enumeration, which GetImplTypeInfo(0)
        // returns.
        attr->cImplTypes = 1;
        break;
    case TKIND_DISPATCH:
        attr->guid = interfaceInfo().iid;
        attr->cFuncs = static_cast<WORD>(interfaceInfo().members.size());
        break;
    case TKIND_COCLASS:
        attr->guid = classInfo().clsid;
        // Index 0 is the default interface and index 1 the event source, so a class without events
        // has one implemented type.
        attr->cImplTypes = classInfo().events ? 2 : 1;
        break;
    }
    return S_OK;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR *name, BSTR *doc)
{
    const char *n = nullptr;
    const char *d = "";
    if (id == MEMBERID_NIL) {
        switch (entry_.kind) {
        case TKIND_ENUM:
            n = enumInfo().name;
            break;
        case TKIND_ALIAS:
            // An alias is documented by its enumeration's name, which links the two.
            n = enumInfo().alias, d = enumInfo().name;
            break;
        case TKIND_DISPATCH:
            n = interfaceInfo().name, d = interfaceInfo().doc;
            break;
        case TKIND_COCLASS:
            n = classInfo().name, d = classInfo().description;
            break;
        }
    } else if (entry_.kind == TKIND_DISPATCH) {
        // A member is found by DISPID across methods, gets and puts; a get and put sharing an id
        // yield whichever FindMember returns.
        const Member *m =
            FindMember(interfaceInfo(), id, DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
        if (!m)
            return TYPE_E_ELEMENTNOTFOUND;
        n = m->name, d = m->doc;
    } else if (entry_.kind == TKIND_ENUM && id >= 0 && static_cast<std::size_t>(id) < enumInfo().constants.size()) {
        n = enumInfo().constants[id].name;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // Null table strings come back as empty strings; either output may be null and is then
    // skipped.
    if (name)
        *name = BstrFromUtf8(n ? n : "");
    if (doc)
        *doc = BstrFromUtf8(d ? d : "");
    return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(UINT index, const Member **desc)
{
    if (!desc)
        return E_POINTER;
    if (entry_.kind != TKIND_DISPATCH || index >= interfaceInfo().members.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *desc = &interfaceInfo().members[index];
    return S_OK;
}

HRESULT TypeInfo::GetVarDesc(UINT index, const EnumConstant **desc)
{
    if (!desc)
        return E_POINTER;
    if (entry_.kind != TKIND_ENUM || index >= enumInfo().constants.size())
        return TYPE_E_ELEMENTNOTFOUND;
    *desc = &enumInfo().constants[index];
    return S_OK;
}

HRESULT TypeInfo::GetNames(MEMBERID id, BSTR *names, UINT max, UINT *count)
{
    if (!names || !count)
        return E_POINTER;
    *count = 0;
    if (entry_.kind != TKIND_DISPATCH)
        return TYPE_E_ELEMENTNOTFOUND;
    const Member *m = FindMember(interfaceInfo(), id, DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
    if (!m)
        return TYPE_E_ELEMENTNOTFOUND;
    // A put's value has no name of its own.
    UINT params = m->kind == MemberKind::Put ? m->paramCount - 1u : m->paramCount;
    // max caps the total, member name included. With max 0, the call succeeds and returns no
    // names.
    if (max > 0)
        names[(*count)++] = BstrFromUtf8(m->name);
    for (UINT i = 0; i < params && *count < max; ++i)
        names[(*count)++] = BstrFromUtf8(m->params[i].name);
    return S_OK;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids)
{
    if (entry_.kind != TKIND_DISPATCH)
        return TYPE_E_ELEMENTNOTFOUND;
    return DispatchGetIDsOfNames(interfaceInfo(), names, count, ids);
}

HRESULT TypeInfo::GetImplTypeInfo(UINT index, ITypeInfo **info, int *flags)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (flags)
        *flags = 0;
    // An alias's only implemented type is the entry of its own enumeration.
    if (entry_.kind == TKIND_ALIAS && index == 0)
        return lib_->InfoFor(TKIND_ENUM, entry_.desc, info);
    if (entry_.kind != TKIND_COCLASS)
        return TYPE_E_ELEMENTNOTFOUND;
    // Any index above 1, or index 1 on a class without events, finds no target.
    const InterfaceInfo *target = index == 0 ? classInfo().dispatch : index == 1 ? classInfo().events : nullptr;
    if (!target)
        return TYPE_E_ELEMENTNOTFOUND;
    if (flags)
        *flags = IMPLTYPEFLAG_FDEFAULT | (index == 1 ? IMPLTYPEFLAG_FSOURCE : 0);
    return lib_->InfoFor(TKIND_DISPATCH, target, info);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib **lib, UINT *index)
{
    if (!lib)
        return E_POINTER;
    *lib = lib_.get();
    (*lib)->AddRef();
    // Gets -1 when the type is not listed in the library, as for a standalone interface.
    if (index)
        *index = lib_->IndexOf(entry_);
    return S_OK;
}

}  // namespace

HRESULT CreateTypeLib(const TypeLibInfo &info, ITypeLib **out)
{
    return CreateObject<TypeLib>(ITypeLib::kIid, reinterpret_cast<void **>(out), info);
}

HRESULT CreateInterfaceTypeInfo(const InterfaceInfo &info, IUnknown *owner, ITypeInfo **out)
{
    if (!out)
        return E_POINTER;
    // An interface outside any library gets an empty one of its own, so every type has a library.
    TypeLibInfo alone{info.name, GUID_NULL, 1, 0, "", {}, {}, {}};
    // The library the interface belongs to is used when there is one, so its index and siblings
    // are found; the owner stays alive either way.
    auto lib = ComPtr<TypeLib>::Attach(new TypeLib(info.typeLib ? *info.typeLib : alone, owner));
    return lib->InfoFor(TKIND_DISPATCH, &info, out);
}

HRESULT GetEventTypeInfo(IDispatch *object, ITypeInfo **events)
{
    if (!object || !events)
        return E_POINTER;
    *events = nullptr;
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeLib> lib;
    TYPEATTR attr;
    // Type info 0 of the object is taken as its default interface; its GUID is matched against
    // each class's default interface.
    HRESULT hr = object->GetTypeInfo(0, 0, info.Out());
    if (SUCCEEDED(hr))
        hr = info->GetTypeAttr(&attr);
    if (SUCCEEDED(hr))
        hr = info->GetContainingTypeLib(lib.Out(), nullptr);
    if (FAILED(hr))
        return hr;
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        ComPtr<ITypeInfo> type, main;
        TYPEATTR typeAttr, mainAttr;
        // Skips every entry that is not a class, cannot be read, or whose default interface has a
        // different GUID.
        if (FAILED(lib->GetTypeInfo(i, type.Out())) || FAILED(type->GetTypeAttr(&typeAttr)) ||
            typeAttr.typekind != TKIND_COCLASS || FAILED(type->GetImplTypeInfo(0, main.Out(), nullptr)) ||
            FAILED(main->GetTypeAttr(&mainAttr)) || mainAttr.guid != attr.guid) {
            continue;
        }
        // Source interfaces start at index 1; the first one flagged FSOURCE is returned, ending
        // the search.
        for (UINT k = 1; k < typeAttr.cImplTypes; ++k) {
            ComPtr<ITypeInfo> source;
            int flags = 0;
            if (SUCCEEDED(type->GetImplTypeInfo(k, source.Out(), &flags)) && (flags & IMPLTYPEFLAG_FSOURCE)) {
                *events = source.Detach();
                return S_OK;
            }
        }
    }
    // Reached when no class matches or the matching classes have no source interface.
    return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace qs::automation
