// The whois control's own behaviour: Connect with the automatic search, Search, Reset
// and Uninitialize.
#include "whois/control/whois_client.h"

namespace qs::whois {

using automation::Variant;

HRESULT WhoisClient::Search(const VARIANT &keywordArgument, const VARIANT &typeArgument, VARIANT *error)
{
    std::string text;
    LONG type = 0;
    // Each argument is read together with its stored property (keyword, searchType); the automatic
    // searches pass Missing for both arguments.
    HRESULT hr = TextArgument(keywordArgument, keyword, &text);
    if (SUCCEEDED(hr))
        hr = LongArgument(typeArgument, searchType, &type);
    if (FAILED(hr))
        return hr;
    // The error result is cleared first; if WhoisSearch fails, FailMethod fills it in.
    SetErrorResult(error, 0);
    if (WhoisSearch(handle_, text.c_str(), type) != 0)
        return FailMethod(error);
    // The stored properties take the searched values only after the query was sent.
    keyword = text;
    searchType = type;
    searched_ = true;
    return S_OK;
}

HRESULT WhoisClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &timeout,
                             const VARIANT &options, VARIANT *error)
{
    bool opened = false;
    const HRESULT hr = ConnectSession(remoteHost, remotePort, timeout, options, error, &opened);
    // If no session opened, or the control is asynchronous, Connect returns here; an asynchronous
    // session searches later, in OnSessionConnected.
    if (!opened || !blocking_)
        return hr;
    connected_ = true;
    if (!WantsSearch())
        return S_OK;
    const Variant missing = Variant::Missing();
    return Search(missing, missing, error);
}

void WhoisClient::OnSessionConnected()
{
    if (!WantsSearch())
        return;
    const Variant missing = Variant::Missing();
    Variant error;
    Search(missing, missing, &error);
}

void WhoisClient::EndSession()
{
    CloseSession();
    // Clearing searched_ lets the next session search by itself again.
    searched_ = false;
}

HRESULT WhoisClient::Uninitialize()
{
    UninitializeMethod();
    libraryPath_.clear();
    return S_OK;
}

void WhoisClient::ResetOwnState()
{
    // Along with the session state, the control is re-enabled and the automatic search allowed
    // again.
    ResetSessionState();
    enabled_ = true;
    searched_ = false;
}

}  // namespace qs::whois
