/*
 * Changes to messages and mailboxes: flag STOREs, delete and undelete as changes of \Deleted,
 * COPY, EXPUNGE and APPEND. Each call first gets its session through StartImap or StartChange,
 * which leave an error code and return null when a precondition fails, then sends its command
 * through RunCommand and passes back kImapOk-or-failure as 0 or -1. APPEND also fills the
 * session's transfer figures so that progress can be raised while its literal goes out.
 */
#include <cstring>

#include "core/error/last_error.h"
#include "imap/lib/imap_session.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

// StartImap with a selected mailbox required, and message 0 refused too; the session checks come
// first, so their error wins over qsErrorInvalidMessageNumber.
ImapSession *StartChange(ClientHandle handle, std::uint32_t message)
{
    ImapSession *session = StartImap(handle, true);
    if (session != nullptr && message == 0) {
        SetErrorCode(qsErrorInvalidMessageNumber);
        return nullptr;
    }
    return session;
}

}  // namespace

int ImapStoreFlags(ClientHandle handle, std::uint32_t message, int mode, std::uint32_t flags)
{
    // mode becomes an index into kItems below, so anything outside
    // kImapStoreReplace..kImapStoreRemove is refused first, as is any flags value above
    // kImapMessageFlags.
    if (flags > kImapMessageFlags || mode < kImapStoreReplace || mode > kImapStoreRemove)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartChange(handle, message);
    if (session == nullptr)
        return -1;
    // \Recent belongs to the server: a STORE naming it is refused.
    static constexpr const char *kItems[] = {" FLAGS.SILENT ", " +FLAGS.SILENT ", " -FLAGS.SILENT "};
    // E.g. message 7 with kImapStoreAdd gives "7 +FLAGS.SILENT " and the flag list; .SILENT asks
    // the server not to answer with the new flags.
    const std::string parameters = std::to_string(message) + kItems[mode] + FormatFlagList(flags & ~kImapFlagRecent);
    return RunCommand(handle, &session, "STORE", parameters);
}

int ImapDeleteMessage(ClientHandle handle, std::uint32_t message)
{
    return ImapStoreFlags(handle, message, kImapStoreAdd, kImapFlagDeleted);
}

int ImapUndeleteMessage(ClientHandle handle, std::uint32_t message)
{
    return ImapStoreFlags(handle, message, kImapStoreRemove, kImapFlagDeleted);
}

int ImapCopyMessage(ClientHandle handle, std::uint32_t message, const char *mailbox)
{
    ImapSession *session = StartChange(handle, message);
    if (session == nullptr)
        return -1;
    ImapCommandLine line;
    line.Raw(std::to_string(message) + " ");
    // A null, empty, overlong or line-breaking name fails as an invalid mailbox, after the session
    // checks.
    if (mailbox == nullptr || !line.Mailbox(mailbox))
        return FailImap(qsErrorInvalidMailbox);
    return RunCommand(handle, &session, "COPY", line);
}

int ImapExpungeMailbox(ClientHandle handle)
{
    ImapSession *session = StartImap(handle, true);
    if (session == nullptr)
        return -1;
    if (!session->readWrite)
        return FailImap(qsErrorMailboxReadOnly);
    return RunCommand(handle, &session, "EXPUNGE");
}

int ImapAppendMessage(ClientHandle handle, const char *mailbox, const char *data, std::size_t size,
                      std::uint32_t flags)
{
    // Data over kImapLiteralBytes is refused; a size of 0 means data is NUL-terminated and is
    // measured with strlen.
    if (data == nullptr || size > kImapLiteralBytes)
        return FailImap(qsErrorInvalidParameter);
    ImapSession *session = StartImap(handle, false);
    if (session == nullptr)
        return -1;
    if (!session->authenticated)
        return FailImap(qsErrorAuthenticationRequired);
    if (size == 0)
        size = std::strlen(data);
    // A null or empty mailbox means the selected one; with none selected the name is empty and
    // fails as invalid.
    const std::string target = mailbox != nullptr && *mailbox != '\0' ? std::string(mailbox) : session->mailbox;
    ImapCommandLine line;
    if (target.empty() || !line.Mailbox(target))
        return FailImap(qsErrorInvalidMailbox);
    // \Recent and \Deleted are taken out of the flags, along with bits outside kImapMessageFlags.
    line.Raw(" " + FormatFlagList(flags & kImapMessageFlags & ~(kImapFlagRecent | kImapFlagDeleted)) + " ");
    line.Literal(std::string_view(data, size));
    // transfer starts at 0 of size octets; SendPiece raises copied as the literal goes out.
    session->transfer = ImapTransferStatus{0, static_cast<std::uint32_t>(size), 0};
    session->startTick = GetTickCount();
    session->appending = true;
    // A synchronising literal: a refusal comes before any of the message is sent. A write that fails or
    // is cancelled half-way closes the connection (the server would take what follows as message text).
    const int result = RunCommand(handle, &session, "APPEND", line);
    if (session != nullptr)
        session->appending = false;
    if (result != kImapOk) {
        // Only a NO or BAD on a session still standing becomes qsErrorMessageNotCreated; I/O
        // failures keep their own error.
        if (session != nullptr && !session->broken && (session->lastType == kImapNo || session->lastType == kImapBad))
            SetErrorCode(qsErrorMessageNotCreated);
        return -1;
    }
    session->transfer.copied = static_cast<std::uint32_t>(size);
    // With a mailbox selected, a NOOP gives the server a chance to report the new count with
    // EXISTS, which Apply records.
    if (session->selected && RunCommand(handle, &session, "NOOP") != kImapOk)
        return -1;
    return 0;
}

}  // namespace qs
