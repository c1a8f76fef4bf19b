// Session records: creation, lookup and release.
#include "core/session/session_library.h"

#include "core/error/last_error.h"
#include "core/events/replacement_procs.h"
#include "core/library/core_state.h"
#include "core/net/socket_api.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

// A session passes the owner check when it was created with the AnyThread option, or when the
// calling thread is the one NewSession recorded as its owner.
bool OwnedByCaller(const ClientSession &session)
{
    return (session.options & kOptionAnyThread) != 0 || session.ownerThread == GetCurrentThreadId();
}

}  // namespace

SessionLibrary::SessionLibrary(const SessionProfile &profile, SessionFactory factory)
    : profile_(profile), factory_(factory)
{
    // Claims one of the fixed replacement procedures for this object and writes it into
    // replacementProc_; the slot number is kept so the destructor can hand that same slot back.
    slot_ = RegisterReplacementProc(this, &replacementProc_);
}

SessionLibrary::~SessionLibrary()
{
    // No window may keep a procedure that leads to a library that is gone.
    subclassed_.RestoreAll();
    // The slot is given back only after every window is restored, so another library object that
    // later takes it never receives this object's windows.
    UnregisterReplacementProc(slot_);
}

// Handles are HandleBase() plus the table index, so a handle of HandleBase() + 3 reads slot 3; no
// lock is taken here, so callers hold the core lock.
ClientSession *SessionLibrary::Find(ClientHandle handle) const { return sessions_.At(handle - HandleBase()); }

ClientSession *SessionLibrary::FindOwnSocket(ws::SOCKET socket) const
{
    // Scans every slot and stops at the first session holding the socket; if that session belongs
    // to another thread, the result is null even when a later slot holds the same socket.
    for (std::size_t i = 0; i < sessions_.Capacity(); ++i) {
        ClientSession *session = sessions_.At(static_cast<std::int32_t>(i));
        if (session != nullptr && session->socket == socket)
            return OwnedByCaller(*session) ? session : nullptr;
    }
    return nullptr;
}

ClientHandle SessionLibrary::NewSession()
{
    CoreLockGuard lock;
    // networkStarts_ counts the LibraryInitialize calls that started the socket library; with
    // none, no session can be made.
    if (networkStarts_ == 0) {
        SetErrorCode(ws::WSANOTINITIALISED);
        return kNoHandle;
    }
    // The factory returns null when allocation fails, because Make uses the nothrow form of new.
    std::unique_ptr<ClientSession> session = factory_();
    if (session == nullptr) {
        SetErrorCode(qsErrorOutOfMemory);
        return kNoHandle;
    }
    // The raw pointer is taken before the move, because the table owns the record afterwards.
    ClientSession *record = session.get();
    std::int32_t index = sessions_.Insert(std::move(session));
    // A negative index means the table has no free slot, which is reported with the same
    // out-of-memory code as a failed allocation.
    if (index < 0) {
        SetErrorCode(qsErrorOutOfMemory);
        return kNoHandle;
    }
    // These fields are filled only after the insert, because the handle derives from the index;
    // the socket starts invalid so that a release before any connect closes nothing.
    record->ownerThread = GetCurrentThreadId();
    record->index = index;
    record->handle = HandleBase() + index;
    record->socket = ws::INVALID_SOCKET;
    record->timeout = kDefaultTimeout;
    return record->handle;
}

ClientSession *SessionLibrary::LookupSessionUnchecked(ClientHandle handle, bool checkOwner)
{
    CoreLockGuard lock;
    ClientSession *session = Find(handle);
    if (session == nullptr) {
        SetErrorCode(qsErrorInvalidHandle);
        return nullptr;
    }
    // A false checkOwner lets any thread reach the record, as SessionCancel and SessionGetStatus
    // need.
    if (checkOwner && !OwnedByCaller(*session)) {
        SetErrorCode(qsErrorNotHandleOwner);
        return nullptr;
    }
    return session;
}

ClientSession *SessionLibrary::LookupSession(ClientHandle handle) { return LookupSessionUnchecked(handle, true); }

ClientSession *SessionLibrary::FindSessionBySocket(ws::SOCKET socket)
{
    CoreLockGuard lock;
    for (std::size_t i = 0; i < sessions_.Capacity(); ++i) {
        ClientSession *session = sessions_.At(static_cast<std::int32_t>(i));
        if (session == nullptr || session->socket != socket)
            continue;
        // The first session found with the socket decides the result, so another thread's session
        // ends the search with NotHandleOwner instead of being skipped.
        if (!OwnedByCaller(*session)) {
            SetErrorCode(qsErrorNotHandleOwner);
            return nullptr;
        }
        return session;
    }
    return nullptr;
}

void SessionLibrary::CloseConnection(ClientSession &session)
{
    if (session.socket != ws::INVALID_SOCKET)
        sock::closesocket(session.socket);
}

void SessionLibrary::ReleaseSession(ClientHandle handle)
{
    // Release runs on failure paths too, so the caller's error code is saved here and restored
    // afterwards, and whatever the socket close stores is dropped.
    ErrorCode saved = GetErrorCode();
    {
        CoreLockGuard lock;
        ClientSession *session = Find(handle);
        if (session != nullptr && OwnedByCaller(*session)) {
            // The window is unbound first, so no later notification can reach the record that Take
            // frees at the end.
            SubclassWindow(handle, nullptr);
            CloseConnection(*session);
            sessions_.Take(session->index);
        }
    }
    SetErrorCode(saved);
}

}  // namespace qs
