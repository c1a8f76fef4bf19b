// The session record of the SSH library and the library object that keeps them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/session/session_library.h"
#include "ssh/session/ssh_link.h"

namespace qs::ssh {

// Session states as SshGetStatus reports them.
enum SshStatus : std::int32_t {
    sshStatusUnused = 0,
    sshStatusIdle = 1,
    sshStatusConnect = 2,
    sshStatusAuthenticate = 3,
    sshStatusRead = 4,
    sshStatusWrite = 5,
    sshStatusDisconnect = 6,
};

struct SshSession : ClientSession {
    // Shared with a blocking wait running on it, so that a handler releasing the session inside the
    // wait frees the connection only once the wait has returned.
    std::shared_ptr<SshLink> link;
    bool announced = false;  // Connect was reported (or the blocking connect returned)
    bool closed = false;     // the connection has gone and the caller was told
    // Disconnect was raised: once for every session that ends, even when a read inside an event handler
    // already found the end (and so marked it closed).
    bool disconnectRaised = false;
    HWND loginTimer = nullptr;  // the window whose timer bounds an asynchronous login
    std::string fingerprint;  // kept for the SecurityInfo text
    std::string hostKeyType;  // likewise: "ssh-ed25519 256"
};

class SshLibrary final : public SessionLibraryOf<SshSession> {
  public:
    SshLibrary();

    // After the engine ran on an asynchronous session's notification: Connect, Read, Write and Disconnect
    // as its state changed. `grew`: new bytes were buffered; `writable`: the session could be written before.
    void Announce(ClientHandle handle, bool grew, bool writable, bool writeNotified);
    // An asynchronous login that has not ended yet: Connect carries `error` and the session goes.
    void FailLogin(ClientHandle handle, ErrorCode error);
    // Marks a session whose connection has gone as closed: no socket, idle.
    static void MarkClosed(SshSession &session);

  protected:
    void HandleNotification(ClientSession &session, std::uint32_t bits, ErrorCode error) override;
    // Drops the connection silently: the link owns the socket.
    void CloseConnection(ClientSession &session) override;
};

SshLibrary &TheSshLibrary();

}  // namespace qs::ssh
