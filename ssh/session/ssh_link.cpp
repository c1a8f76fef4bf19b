#include "ssh/session/ssh_link.h"

#include <array>

#include "core/error/last_error.h"
#include "ssh/auth/host_key_trust.h"
#include "ssh/proxy/proxy_connect.h"

namespace qs::ssh {
namespace {

// DISCONNECT reasons of RFC 4253 section 11.1, 1 to 15, as errors of the table.
constexpr std::array<std::uint32_t, 16> kReasonErrors = {
    qsErrorConnectionClosed,         // 0: none given
    qsErrorConnectionRefused,        // host not allowed to connect
    qsErrorInvalidServerResponse,    // protocol error
    qsErrorProtocolNotSupported,     // key exchange failed: no common algorithm
    qsErrorConnectionClosed,         // reserved
    qsErrorSecurityDecryption,       // MAC error
    qsErrorDataNotDecoded,           // compression error
    qsErrorProtocolNotAvailable,     // service not available
    qsErrorInvalidProtocolVersion,   // protocol version not supported
    qsErrorSecurityCertificate,      // host key not verifiable
    qsErrorConnectionReset,          // connection lost
    qsErrorConnectionClosed,         // by application
    qsErrorConnectionRefused,        // too many connections
    qsErrorAuthenticationFailed,     // authentication cancelled by user
    qsErrorAuthenticationFailed,     // no more authentication methods
    qsErrorInvalidUserName,          // illegal user name
};

}  // namespace

ErrorCode DisconnectReasonError(std::uint32_t reason)
{
    return MakeErrorCode(reason < kReasonErrors.size() ? kReasonErrors[reason] : qsErrorConnectionClosed);
}

SshLink::SshLink(const SshConfig &config)
    : config_(config), transport_(config_.transport, *this), auth_(transport_, config_.user, config_.password, config_.key),
      connection_(transport_, *this, config_.session)
{}

SshLink::~SshLink() { Close(); }

bool SshLink::Open(std::uint32_t timeoutMs)
{
    if (transport_.Failed()) {
        SetErrorCode(transport_.Error());
        return false;
    }
    socket_ = ConnectSshSocket(config_.host.c_str(), config_.port, config_.proxy, timeoutMs, *this);
    return socket_ != nullptr;
}

int SshLink::Wait(std::uint32_t milliseconds) { return socket_ && !gone_ ? socket_->Wait(milliseconds) : 0; }

void SshLink::HandleEvent(std::int32_t event, int error)
{
    if (socket_ && !gone_)
        socket_->HandleEvent(event, error);
}

void SshLink::Close()
{
    if (socket_)
        socket_->Close();
    gone_ = true;
}

void SshLink::Lose(ErrorCode error)
{
    if (gone_)
        return;
    if (error_ == 0)
        error_ = error;
    Close();
}

void SshLink::Consume(std::size_t count)
{
    input_.Consume(count);
    if (!gone_)
        connection_.Drained();
}

bool SshLink::Send(ByteView bytes)
{
    if (gone_) {
        SetErrorCode(error_ != 0 ? error_ : MakeErrorCode(qsErrorNotConnected));
        return false;
    }
    if (!authenticated_) {
        if (early_.size() + bytes.size() > kMaxChannelOutput) {
            SetErrorCode(qsErrorOutOfBuffers);
            return false;
        }
        early_.insert(early_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::size_t buffered = 0;
    return connection_.Write(bytes, buffered);
}

std::size_t SshLink::Pending()
{
    // An empty write sends what the window allows and tells what still waits.
    std::size_t buffered = early_.size();
    if (!gone_ && authenticated_)
        connection_.Write(ByteView(), buffered);
    return buffered;
}

int SshLink::ExitCode() const
{
    if (!gone_)
        return -1;
    return connection_.ExitCode(false);
}

ErrorCode SshLink::EarlyCloseCause() const
{
    if (transport_.ServerDisconnectReason() != 0)
        return DisconnectReasonError(transport_.ServerDisconnectReason());
    if (transport_.ServerVersion().empty())
        return MakeErrorCode(qsErrorNoServerResponse);
    return MakeErrorCode(qsErrorConnectionClosed);
}

void SshLink::Receive(ByteView bytes)
{
    // A key exchange may have ended in this chunk: channel data held back meanwhile goes out now.
    if (transport_.Receive(bytes) && authenticated_ && !gone_ && !takenOver_)
        connection_.ResumeOutput();
}

void SshLink::Closing(ErrorCode error)
{
    if (gone_)
        return;
    if (error == 0 && !ready_)
        error = EarlyCloseCause();
    else if (error == 0 && connection_.State() != ConnectionProtocol::Result::Ended)
        // Gone before the session ended: the server's reason when it gave one, else a lost connection.
        error = transport_.ServerDisconnectReason() != 0 ? DisconnectReasonError(transport_.ServerDisconnectReason())
                                                         : MakeErrorCode(qsErrorConnectionClosed);
    if (error_ == 0)
        error_ = error;
    gone_ = true;
}

void SshLink::Write(ByteView bytes)
{
    if (socket_ && !socket_->Write(bytes) && !gone_)
        Lose(GetErrorCode() != 0 ? GetErrorCode() : MakeErrorCode(qsErrorConnectionClosed));
}

void SshLink::KeysReady()
{
    // Nothing of the user's, not even the service request, goes out before the server's key is trusted.
    const ErrorCode trust = CheckHostKey(config_.trust, config_.host, config_.port, transport_.Kex().HostKeyBlob());
    if (trust != 0) {
        SetErrorCode(trust);
        transport_.Disconnect(kDisconnectHostKeyNotVerifiable, "Host key not trusted");
        Lose(trust);
        return;
    }
    if (hook_ != nullptr && (takenOver_ = hook_->KeysDone()))
        return;
    auth_.SetSessionId(transport_.Kex().SessionId());
    if (auth_.Start() != SshUserAuth::Result::Waiting)
        Lose(auth_.Error() != 0 ? auth_.Error() : transport_.Error());
}

void SshLink::Message(const IncomingPacket &packet)
{
    if (gone_)
        return;
    if (takenOver_)
        hook_->Message(packet);
    else if (authenticated_)
        OnSession(connection_.Handle(packet));
    else
        OnAuthentication(packet);
}

void SshLink::OnAuthentication(const IncomingPacket &packet)
{
    // EXT_INFO comes after the keys, so the list is handed on as the login goes.
    auth_.SetServerSignatureAlgorithms(transport_.ServerSigAlgs());
    const SshUserAuth::Result result = auth_.Handle(packet);
    if (result != SshUserAuth::Result::Waiting && hook_ != nullptr && (takenOver_ = hook_->LoginDone(result))) {
        authenticated_ = true;
        return;
    }
    switch (result) {
    case SshUserAuth::Result::Waiting:
        return;
    case SshUserAuth::Result::Authenticated:
        authenticated_ = true;
        OnSession(connection_.Start());
        if (!early_.empty() && !gone_) {
            // The channel holds them until it runs, then sends them first.
            std::size_t buffered = 0;
            if (!connection_.Write(early_, buffered))
                Lose(GetErrorCode());
            early_.clear();
        }
        return;
    case SshUserAuth::Result::Stopped:
    case SshUserAuth::Result::Disconnected:
        Lose(auth_.Error() != 0 ? auth_.Error() : MakeErrorCode(qsErrorAuthenticationFailed));
        return;
    }
}

void SshLink::OnSession(ConnectionProtocol::Result result)
{
    switch (result) {
    case ConnectionProtocol::Result::Waiting:
        return;
    case ConnectionProtocol::Result::Running:
        ready_ = true;
        return;
    case ConnectionProtocol::Result::Stopped:
        // The server refused the channel, the terminal or the command: nothing written can reach it.
        Lose(MakeErrorCode(qsErrorConnectionFailed));
        return;
    case ConnectionProtocol::Result::Ended:
        ready_ = true;  // a command may end before its channel was seen running
        Close();
        return;
    case ConnectionProtocol::Result::Disconnected:
        Lose(connection_.Error() != 0 ? connection_.Error() : MakeErrorCode(qsErrorInvalidServerResponse));
        return;
    }
}

void SshLink::Failed(ErrorCode error) { Lose(error); }

void SshLink::Deliver(ByteView bytes)
{
    if (!input_.Append(bytes))
        Lose(MakeErrorCode(qsErrorOutOfBuffers));  // only a peer ignoring the window gets here
}

}  // namespace qs::ssh
