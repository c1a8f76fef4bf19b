// Asynchronous sessions and transfer events: the opening after a background connect, Read while an
// open message has octets left, Progress between the pieces of a transfer, and a cancel between them.
#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "imap/lib/imap_session.h"

namespace qs {

void ImapSessions::HandleNotification(ClientSession &base, std::uint32_t bits, ErrorCode error)
{
    auto &session = static_cast<ImapSession &>(base);
    const ClientHandle handle = session.handle;
    if ((bits & ws::FD_CONNECT) != 0) {
        OpenAfterConnect(session, error, [](ClientHandle opening) {
            ImapSession *s = ImapTable().Lookup(opening);
            if (s == nullptr || OpenSession(opening, &s))
                return s == nullptr ? -1 : 0;
            // No LOGOUT for a session that never opened (a handler of Connect may disconnect it).
            const ErrorCode error = GetErrorCode();
            BreakSession(*s);
            SetErrorCode(error);
            return -1;
        });
        return;
    }
    if ((bits & ws::FD_READ) != 0) {
        // Responses are read by the command that waits for them; Read is about the open message only.
        if (error == 0 && session.open && session.openPosition < session.openData.size())
            RaiseEvent(handle, kEventRead, 0);
        return;
    }
    if ((bits & ws::FD_WRITE) != 0)
        return;
    if ((bits & ws::FD_CLOSE) != 0 && error != 0)
        BreakSession(session);  // reset: no LOGOUT can reach the server any more
    SessionLibraryOf<ImapSession>::HandleNotification(base, bits, error);
}

bool StopIfCanceled(ClientHandle handle, ImapSession **session)
{
    if (!(*session)->cancel)
        return false;
    (*session)->cancel = false;
    BreakSession(**session);
    ImapTable().RaiseEvent(handle, kEventCancel, 0);
    *session = ImapTable().Lookup(handle);
    SetErrorCode(qsErrorOperationCanceled);
    return true;
}

ImapSession *RaiseProgress(ClientHandle handle)
{
    ImapSessions &table = ImapTable();
    ImapSession *session = table.Lookup(handle);
    if (session == nullptr)
        return nullptr;
    const ErrorCode error = GetErrorCode();
    const bool blocking = session->blocking;
    session->blocking = true;
    table.RaiseEvent(handle, kImapEventProgress, 0);
    session = table.Lookup(handle);
    if (session == nullptr)
        return nullptr;
    session->blocking = blocking;
    SetErrorCode(error);
    return session;
}

}  // namespace qs
