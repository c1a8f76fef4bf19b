// What a session's blocking wait checks between its rounds.
#pragma once
#include "core/error/last_error.h"
#include "core/net/socket_wait.h"
#include "core/session/session_library.h"

namespace qs {

// Ends the wait when a handler released the session (the lookup's error) or when it was cancelled,
// from a handler or from another thread (10004).
inline WaitCheck SessionWaitCheck(SessionLibrary &library, ClientHandle handle)
{
    return [&library, handle]() -> std::uint32_t {
        const ClientSession *session = library.LookupSession(handle);
        if (session == nullptr)
            return ErrorNumber(GetErrorCode());
        return session->cancel ? static_cast<std::uint32_t>(qsErrorOperationCanceled) : 0u;
    };
}

}  // namespace qs
