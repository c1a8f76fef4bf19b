// The finger control's own behaviour: Connect with the query and Reset.
#include "finger/control/finger_client.h"

namespace qs::finger {

HRESULT FingerClient::Connect(const VARIANT &remoteHost, const VARIANT &remotePort, const VARIANT &userArgument,
                              const VARIANT &timeout, const VARIANT &options, VARIANT *error)
{
    AutoInitialize();
    ConnectArguments args;
    std::string user;
    HRESULT hr = ConvertConnectArguments(remoteHost, remotePort, timeout, options, &args);
    if (SUCCEEDED(hr))
        hr = TextArgument(userArgument, userName, &user);
    if (FAILED(hr))
        return hr;

    bool opened = false;
    hr = OpenSession(args, error, &opened);
    if (!opened)
        return hr;
    userName = user;
    // Asynchronously the query goes once the Connect event arrives (OnSessionConnected).
    if (!blocking_)
        return S_OK;
    connected_ = true;
    if (FingerSendQuery(handle_, userName.c_str()) != 0)
        return FailMethod(error);
    return S_OK;
}

void FingerClient::OnSessionConnected()
{
    // An OnConnect handler may have ended the session: the query then fails with 10057.
    if (FingerSendQuery(handle_, userName.c_str()) != 0)
        ReportError(0, false, true);
}

void FingerClient::ResetOwnState()
{
    ResetSessionState();
    enabled_ = true;
}

}  // namespace qs::finger
