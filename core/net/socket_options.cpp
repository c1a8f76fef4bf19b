/*
 * Thin wrappers over ioctlsocket FIONBIO and getsockopt SO_ERROR.
 */
#include "core/net/socket_options.h"

#include "core/net/socket_api.h"

namespace qs {

bool SetNonBlocking(ws::SOCKET socket, bool on)
{
    ws::u_long value = on ? 1 : 0;
    return sock::ioctlsocket(socket, ws::FIONBIO, &value) == 0;
}

int PendingError(ws::SOCKET socket)
{
    int error = 0;
    int length = sizeof error;
    // A failed read gives 0, which cannot be told apart from "no error".
    if (sock::getsockopt(socket, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
        return 0;
    return error;
}

}  // namespace qs
