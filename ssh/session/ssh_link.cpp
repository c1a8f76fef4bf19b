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
    if (!gone_ && !v1_)
        connection_.Drained();
}

bool SshLink::Send(ByteView bytes)
{
    if (gone_) {
        SetErrorCode(error_ != 0 ? error_ : MakeErrorCode(qsErrorNotConnected));
        return false;
    }
    if (v1_) {
        // The machine holds what comes before its session runs.
        if (!v1_->Send(bytes))
            return false;
        FlushSsh1();
        return true;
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
    if (!gone_ && authenticated_ && !v1_)
        connection_.Write(ByteView(), buffered);
    return buffered;
}

void SshLink::Control(int code)
{
    if (!v1_) {
        connection_.Special(code);
        return;
    }
    // SSH-1 knows no break, re-keying or signals.
    if (code == kControlNoOp || code == kControlPing)
        v1_->NoOp();
    else if (code == kControlEndOfFile)
        v1_->SendEof();
    FlushSsh1();
}

int SshLink::ExitCode() const
{
    if (!gone_)
        return -1;
    if (v1_)
        return v1_->ExitStatus() >= 0 ? v1_->ExitStatus() : kNoExitStatus;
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
    if (v1_) {
        ReceiveSsh1(bytes);
        return;
    }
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
    else if (error == 0 && v1_)
        error = v1_->GetState() == v1::Client::State::Closed ? 0 : MakeErrorCode(qsErrorConnectionClosed);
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

bool SshLink::UseSsh1(std::string_view serverVersion)
{
    v1::ClientOptions options;
    options.user = config_.user;
    options.password = config_.password;
    options.command = config_.session.command;
    options.startSession = !config_.session.noShell;
    options.terminal = !config_.session.noPty && config_.session.command.empty();
    options.terminalType = config_.session.terminalType;
    options.columns = config_.session.columns;
    options.rows = config_.session.rows;
    options.bugs = config_.transport.bugs | ((config_.options & sshOptionNoPwdNul) != 0 ? v1::kBugNoPasswordPad : 0);
    // The same trust settings as SSH-2, before the session key (and so the password) is sent.
    options.checkHostKey = [this](ByteView blob) { return CheckHostKey(config_.trust, config_.host, config_.port, blob); };
    v1_ = std::make_unique<v1::Client>(std::move(options), static_cast<v1::ClientEvents &>(*this));
    if (!early_.empty() && !v1_->Send(early_))
        return false;
    early_.clear();
    const std::string line = v1::ClientIdentification(serverVersion) + "\n";
    Write(ByteView(reinterpret_cast<const std::uint8_t *>(line.data()), line.size()));
    return true;
}

void SshLink::ReceiveSsh1(ByteView bytes)
{
    const bool ok = v1_->Feed(bytes);
    FlushSsh1();
    if (!ok) {
        Lose(v1_->Error());
        return;
    }
    authenticated_ = v1_->Authenticated();
    switch (v1_->GetState()) {
    case v1::Client::State::LoggedIn:
    case v1::Client::State::Running:
        ready_ = true;
        return;
    case v1::Client::State::Closed:
        ready_ = true;  // a command may end before it was seen running
        Close();
        return;
    default:
        return;
    }
}

void SshLink::FlushSsh1()
{
    std::vector<std::uint8_t> out;
    out.swap(v1_->Outgoing());
    if (!out.empty())
        Write(out);
}

void SshLink::Deliver(ByteView bytes)
{
    if (!input_.Append(bytes))
        Lose(MakeErrorCode(qsErrorOutOfBuffers));  // only a peer ignoring the window gets here
}

}  // namespace qs::ssh
