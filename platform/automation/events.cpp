/*
 * Keeps the connections of one event interface and calls them. Advise stores each sink with two
 * references: the pointer it was given, and either its typed interface or its dispatch interface,
 * found by query. Fire converts the arguments once, using the event's member table, and then calls
 * each sink. Typed sinks get the bound method with the slots in order; dispatch sinks get Invoke
 * with the slots reversed. AddRef and Release forward to the container, so the point lives exactly
 * as long as the object it is embedded in. DispatchSink undoes the reversal and passes each event
 * to a function.
 */
#include "platform/automation/events.h"

#include "platform/automation/dispatch_engine.h"

namespace qs::automation {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer *container, const InterfaceInfo &events)
    : container_(container), events_(events)
{}

ConnectionPoint::~ConnectionPoint()
{
    // `unknown` is never null in a stored sink, because Advise stores only sinks that passed the
    // query.
    for (Sink &s : sinks_) {
        if (s.typed)
            s.typed->Release();
        if (s.dispatch)
            s.dispatch->Release();
        s.unknown->Release();
    }
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (iid != IUnknown::kIid && iid != IConnectionPoint::kIid) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IConnectionPoint *>(this);
    AddRef();
    return S_OK;
}

// The point has no count of its own and is never deleted through Release; the container's lifetime
// covers it.
ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID *iid)
{
    if (!iid)
        return E_POINTER;
    *iid = events_.iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **container)
{
    if (!container)
        return E_POINTER;
    *container = container_;
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    if (sinks_.size() >= kMaxSinks)
        return CONNECT_E_ADVISELIMIT;
    Sink s{0, sink, nullptr, nullptr};
    void *p = nullptr;
    // A typed sink is preferred. After that, the event interface itself and then IDispatch are
    // accepted, and either result is used as an IDispatch.
    if (events_.sinkIid != IID_NULL && SUCCEEDED(sink->QueryInterface(events_.sinkIid, &p))) {
        // Every interface pointer is also an IUnknown pointer of the same object.
        s.typed = static_cast<IUnknown *>(p);
    } else if (SUCCEEDED(sink->QueryInterface(events_.iid, &p)) || SUCCEEDED(sink->QueryInterface(IID_IDispatch, &p))) {
        s.dispatch = static_cast<IDispatch *>(p);
    } else {
        return CONNECT_E_CANNOTCONNECT;
    }
    // This second reference belongs to the given pointer; Unadvise and the destructor release it
    // together with the queried one.
    sink->AddRef();
    // Cookies start at 1, so the 0 written on failure never names a connection.
    s.cookie = nextCookie_++;
    sinks_.push_back(s);
    *cookie = s.cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie != cookie)
            continue;
        Sink s = *it;
        // The entry is copied out before it is erased, because its pointers are needed after the
        // vector changes.
        sinks_.erase(it);
        // Released after the list is consistent: a sink's destructor may call back.
        if (s.typed)
            s.typed->Release();
        if (s.dispatch)
            s.dispatch->Release();
        s.unknown->Release();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

bool ConnectionPoint::Connected(DWORD cookie) const
{
    for (const Sink &s : sinks_) {
        if (s.cookie == cookie)
            return true;
    }
    return false;
}

HRESULT ConnectionPoint::Fire(DISPID id, std::span<VARIANT> args)
{
    const Member *m = FindMember(events_, id, DISPATCH_METHOD);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    // The count must match exactly; an event has no optional parameters.
    if (args.size() != m->paramCount)
        return DISP_E_BADPARAMCOUNT;
    if (sinks_.empty())
        return S_OK;

    // Typed sinks get one slot per parameter, dispatch sinks the same values in reverse order.
    Variant owned[kMaxParams];
    // The extra zeroed entry stands where a bound method would find its result slot.
    VARIANT slots[kMaxParams + 1] = {};
    VARIANT reversed[kMaxParams] = {};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Param &p = m->params[i];
        // The slot refers to the caller's `args[i]`, so what a sink stores there (typed or
        // dispatch) ends up in `args`.
        if (p.flags & kParamOut) {
            slots[i].vt = VT_BYREF | VT_VARIANT;
            slots[i].pvarVal = &args[i];
        } else if (p.type == VT_VARIANT) {
            slots[i] = Deref(args[i]);
        } else {
            // The converted copy lives in `owned` until Fire returns, and `slots[i]` holds it
            // shallowly.
            HRESULT hr = VariantChangeType(&owned[i], &args[i], 0, p.type);
            if (FAILED(hr))
                return hr;
            slots[i] = owned[i];
        }
        // With three arguments a, b and c, `reversed` becomes c, b, a, the order rgvarg uses.
        reversed[args.size() - 1 - i] = slots[i];
    }

    // The container and every sink stay alive until the last sink returns, whatever the handlers do.
    container_->AddRef();
    // Handlers may Advise or Unadvise during the loop, so the loop walks a copy, and each sink in
    // the copy stays referenced until every call is done.
    std::vector<Sink> snapshot = sinks_;
    for (Sink &s : snapshot)
        s.unknown->AddRef();
    for (const Sink &s : snapshot) {
        // A sink that an earlier handler disconnected is skipped. A sink connected during firing
        // is not in the copy, so it is not called this time.
        if (!Connected(s.cookie))
            continue;
        if (s.typed) {
            // Results are ignored, so one failing sink does not stop the others.
            m->call(s.typed, slots);
        } else {
            DISPPARAMS params{reversed, nullptr, static_cast<UINT>(args.size()), 0};
            s.dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
    }
    for (Sink &s : snapshot)
        s.unknown->Release();
    container_->Release();
    return S_OK;
}

HRESULT FindEventPoint(ConnectionPoint &point, REFIID iid, IConnectionPoint **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Only the exact event interface matches.
    if (iid != point.events().iid)
        return CONNECT_E_NOCONNECTION;
    *out = &point;
    point.AddRef();
    return S_OK;
}

HRESULT DispatchSink::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// DispatchSink has no type information and no names, so callers reach it by dispatch identifier
// only.
HRESULT DispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo **) { return DISP_E_BADINDEX; }

HRESULT DispatchSink::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return DISP_E_UNKNOWNNAME; }

HRESULT DispatchSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    VARIANT args[kMaxInvokeArgs] = {};
    // A null `params` means no arguments.
    UINT count = params ? params->cArgs : 0;
    if (count > kMaxInvokeArgs || (count && !params->rgvarg))
        return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < count; ++i)
        args[i] = params->rgvarg[count - 1 - i];
    handler_(id, std::span<VARIANT>(args, count));
    return S_OK;
}

}  // namespace qs::automation
