// The SSH-1 client without I/O: fed the bytes that follow the server's identification line, it logs in
// with a password, starts a command or a shell and carries the session; the bytes it wants sent collect
// in Outgoing(). Any unexpected packet during the login ends it at once with the cause.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/ssh1/cipher_v1.h"
#include "ssh/ssh1/packet_v1.h"
#include "ssh/ssh1/password_v1.h"
#include "ssh/ssh1/public_key_v1.h"

namespace qs::ssh::v1 {

// Stdin goes out in strings of at most this many bytes.
inline constexpr std::size_t kStdinPiece = 512;
// Bytes queued for sending beyond this are refused until the caller has written some.
inline constexpr std::size_t kMaxOutgoing = 256 * 1024;
inline constexpr std::size_t kMaxUserName = 100;
inline constexpr std::uint32_t kTerminalSpeed = 38400;

struct ClientOptions {
    std::string user;
    std::string password;
    std::string command;  // empty: a shell
    bool startSession = true;  // false: log in only
    bool terminal = true;
    std::string terminalType = "vt100";
    std::uint32_t columns = 80;
    std::uint32_t rows = 24;
    std::uint32_t bugs = 0;  // kBugNoIgnore, kBugNoPasswordPad
    // Sees the host key (as an "ssh-rsa" blob) before anything of the user's is sent: 0 goes on, an
    // error code refuses the key and ends the login with it. Unset: every key is accepted.
    std::function<ErrorCode(ByteView hostKeyBlob)> checkHostKey;
};

class ClientEvents {
  public:
    virtual void Output(ByteView data, bool isStderr) = 0;

  protected:
    ~ClientEvents() = default;
};

// "SSH-1.5-Quillstream_6.0" for a server above 1.5, else with the server's own version; no line end.
std::string ClientIdentification(std::string_view serverVersion);

class Client {
  public:
    enum class State {
        WaitPublicKey,
        WaitKeyAccepted,
        WaitUserReply,
        WaitPasswordReply,
        LoggedIn,  // and no session asked for
        WaitTerminalReply,
        Running,
        Closed,
        Failed
    };

    Client(ClientOptions options, ClientEvents &events);

    // False once the connection has failed; Error() tells why.
    bool Feed(ByteView in);
    // The server closed the connection: a failure unless the exit status came first.
    void PeerClosed();
    // Bytes to write to the socket; the caller erases what it wrote.
    std::vector<std::uint8_t> &Outgoing() { return outgoing_; }

    // Queued until the session runs. False with qsErrorOutOfBuffers when too much waits to be written,
    // qsErrorNotConnected once the session has ended.
    bool Send(ByteView data);
    bool SendEof();
    // An empty IGNORE, unless the server cannot take them.
    bool NoOp();

    State GetState() const { return state_; }
    bool Authenticated() const { return state_ >= State::LoggedIn && state_ != State::Failed; }
    ErrorCode Error() const { return error_; }
    // -1 until the exit status came.
    int ExitStatus() const { return exitStatus_; }
    const CipherInfo *ChosenCipher() const { return cipher_; }
    const PublicKeyMessage &ServerKeys() const { return keys_; }

  private:
    bool Handle(std::uint8_t type, ByteView payload);
    bool OnPublicKey(std::uint8_t type, ByteView payload);
    bool OnLoginReply(std::uint8_t type);
    bool OnSessionMessage(std::uint8_t type, ByteView payload);
    bool StartSession();
    bool SendPassword();
    bool FlushPending();
    bool Packet(std::uint8_t type, ByteView payload);
    bool StringPacket(std::uint8_t type, ByteView string);
    bool Fail(ErrorCode code);
    void SetState(State state) { state_ = state; }

    ClientOptions options_;
    ClientEvents &events_;
    PacketReader reader_;
    PacketWriter writer_;
    PublicKeyMessage keys_;
    const CipherInfo *cipher_ = nullptr;
    std::vector<std::uint8_t> outgoing_;
    std::vector<std::uint8_t> pendingStdin_;  // written before the session ran
    bool pendingEof_ = false;
    State state_ = State::WaitPublicKey;
    ErrorCode error_ = 0;
    int exitStatus_ = -1;
};

}  // namespace qs::ssh::v1
