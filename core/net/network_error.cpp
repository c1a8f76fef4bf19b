// The socket library's last error as the thread's ErrorCode.
#include "core/net/network_error.h"

#include "core/error/last_error.h"
#include "core/net/socket_api.h"

namespace qs {

ErrorCode SetErrorFromNetwork()
{
    auto error = static_cast<std::uint32_t>(sock::WSAGetLastError());
    if (error == 0)
        return 0;
    // The socket library's number is tagged with kErrorCodeBase to form an ErrorCode. When it
    // reports 0, nothing is stored and the thread's earlier error stays.
    ErrorCode code = error | kErrorCodeBase;
    SetErrorCode(code);
    return code;
}

ErrorCode StoreNetworkError(std::uint32_t fallback)
{
    const ErrorCode stored = SetErrorFromNetwork();
    if (stored != 0)
        return stored;
    // The fallback is stored as given, while the value returned goes through MakeErrorCode.
    SetErrorCode(fallback);
    return MakeErrorCode(fallback);
}

}  // namespace qs
