/*
 * Reads run mode from a site, and implements AmbientSite, a site that answers ambient properties
 * from a map keyed by DISPID. The map starts with UserMode true, and SetAmbient and RemoveAmbient
 * change it. Every edit request and change notification is accepted.
 */
#include "platform/automation/site.h"

namespace qs::automation {

bool AmbientUserMode(IControlSite *site)
{
    if (!site)
        return true;
    Variant value;
    // A failed query, including DISP_E_MEMBERNOTFOUND, counts as run mode.
    if (FAILED(site->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &value)))
        return true;
    // A non-boolean answer counts as design mode.
    if (value.vt != VT_BOOL)
        return false;
    return value.boolVal != VARIANT_FALSE;
}

AmbientSite::AmbientSite() { ambients_[DISPID_AMBIENT_USERMODE] = Variant(true); }

void AmbientSite::SetAmbient(DISPID id, const VARIANT &value) { ambients_[id] = Variant(value); }

void AmbientSite::RemoveAmbient(DISPID id) { ambients_.erase(id); }

HRESULT AmbientSite::GetAmbientProperty(DISPID id, VARIANT *value)
{
    if (!value)
        return E_POINTER;
    auto it = ambients_.find(id);
    if (it == ambients_.end())
        return DISP_E_MEMBERNOTFOUND;
    // VariantCopy gives the caller its own copy; the stored value stays in the map.
    return VariantCopy(value, &it->second);
}

HRESULT AmbientSite::OnRequestEdit(DISPID) { return S_OK; }
HRESULT AmbientSite::OnChanged(DISPID) { return S_OK; }

HRESULT CreateDefaultSite(IControlSite **site)
{
    return CreateObject<AmbientSite>(IControlSite::kIid, reinterpret_cast<void **>(site));
}

}  // namespace qs::automation
