// One SSH connection of the session library, wired together: the socket (direct or through a proxy),
// the transport, the password login and the session channel, with the read buffer between the channel
// and the application. It does no waiting of its own beyond Wait; the library drives it from its blocking
// calls or from the socket notifications of an asynchronous session.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/engine/connection.h"
#include "ssh/engine/transport.h"
#include "ssh/engine/user_auth.h"
#include "ssh/proxy/ssh_socket.h"
#include "ssh/session/read_buffer.h"
#include "ssh/session/ssh_config.h"
#include "ssh/ssh1/client_v1.h"

namespace qs::ssh {

// A caller that speaks on the connection itself at some point (the probe): asked when the key exchange
// and when the login are done, and from then on, if it took the connection over, given every message.
class SshLinkHook {
  public:
    // The first key exchange has completed. True takes the connection over: the link does not log in.
    virtual bool KeysDone() = 0;
    // The login ended with `result`. True after Authenticated takes the connection over: the link opens
    // no channel.
    virtual bool LoginDone(SshUserAuth::Result result) = 0;
    // A message of a connection taken over.
    virtual void Message(const IncomingPacket &packet) = 0;

  protected:
    ~SshLinkHook() = default;
};

class SshLink final : private SshSocketOwner, private TransportEvents, private ChannelSink, private v1::ClientEvents {
  public:
    explicit SshLink(const SshConfig &config);
    ~SshLink();
    SshLink(const SshLink &) = delete;
    SshLink &operator=(const SshLink &) = delete;

    // Starts the TCP connection (and the proxy's handshake, which must finish within `timeoutMs`, 0: no
    // limit). False with the error stored.
    bool Open(std::uint32_t timeoutMs);
    ws::SOCKET Handle() const { return socket_ ? socket_->Handle() : ws::INVALID_SOCKET; }
    // Waits up to `milliseconds` for the socket's events, dispatching the thread's messages, and handles
    // them: as SshSocket::Wait.
    int Wait(std::uint32_t milliseconds);
    // A socket notification of an asynchronous session.
    void HandleEvent(std::int32_t event, int error);

    // Logged in and the session channel runs (with no shell: logged in).
    bool Ready() const { return ready_; }
    // The connection has ended; Error() tells why (0: the server closed it after the session ended).
    bool Gone() const { return gone_; }
    ErrorCode Error() const { return error_; }
    bool Writable() const
    {
        return ready_ && !gone_ && (v1_ ? v1_->GetState() == v1::Client::State::Running : connection_.Writable());
    }

    ByteView Buffered() const { return input_.View(); }
    // The application took `count` bytes from the front: the channel's window may open again.
    void Consume(std::size_t count);
    // Queues bytes for the session channel (held until it runs, then sent as the window allows). False
    // with the error stored.
    bool Send(ByteView bytes);
    // Bytes written and not yet sent for want of window.
    std::size_t Pending();
    void Control(int code);
    void ResizeTerminal(std::uint32_t columns, std::uint32_t rows) { connection_.ResizeTerminal(columns, rows); }
    // -1 while connected; the command's exit code after, kNoExitStatus when none came.
    int ExitCode() const;
    // Ends the connection without a message.
    void Close();

    const SshTransport &Transport() const { return transport_; }
    SshTransport &Transport() { return transport_; }
    const SshUserAuth &Auth() const { return auth_; }
    // The SSH-1 client when the server speaks SSH-1 and the preference allowed it, else null.
    const v1::Client *Ssh1() const { return v1_.get(); }
    // Set before Open; the hook outlives the link.
    void SetHook(SshLinkHook *hook) { hook_ = hook; }

  private:
    void Lose(ErrorCode error);
    void OnAuthentication(const IncomingPacket &packet);
    void OnSession(ConnectionProtocol::Result result);
    // What a server's close before the session ran means.
    ErrorCode EarlyCloseCause() const;

    // Socket side.
    void Receive(ByteView bytes) override;
    void Sent(std::size_t) override {}
    void Closing(ErrorCode error) override;
    // Transport side.
    void Write(ByteView bytes) override;
    void KeysReady() override;
    void Message(const IncomingPacket &packet) override;
    void Failed(ErrorCode error) override;
    bool UseSsh1(std::string_view serverVersion) override;
    // SSH-1 side: the client machine instead of the transport, login and channel.
    void Output(ByteView data, bool) override { Deliver(data); }
    void ReceiveSsh1(ByteView bytes);
    void FlushSsh1();
    // Session channel side.
    void Deliver(ByteView bytes) override;
    std::size_t Unread() const override { return input_.Size(); }

    SshConfig config_;
    SshTransport transport_;
    SshUserAuth auth_;
    ConnectionProtocol connection_;
    ReadBuffer input_;
    std::unique_ptr<SshSocket> socket_;
    std::unique_ptr<v1::Client> v1_;
    // Bytes written before the login finished, for the channel once it is being opened.
    std::vector<std::uint8_t> early_;
    SshLinkHook *hook_ = nullptr;
    bool takenOver_ = false;  // by the hook: its messages go to it
    bool authenticated_ = false;
    bool ready_ = false;
    bool gone_ = false;
    ErrorCode error_ = 0;
};

// The error that a DISCONNECT reason from the server stands for.
ErrorCode DisconnectReasonError(std::uint32_t reason);

}  // namespace qs::ssh
