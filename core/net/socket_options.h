// Socket states every protocol asks about: blocking mode and the error a connection left behind.
#pragma once
#include "platform/winsock/ws2.h"

namespace qs {

// Switches `socket` to non-blocking mode (or back): false when the socket library refuses.
bool SetNonBlocking(ws::SOCKET socket, bool on);
// The socket's pending error (SO_ERROR): what a finished connection attempt left, 0 when none or when
// it cannot be read.
int PendingError(ws::SOCKET socket);

}  // namespace qs
