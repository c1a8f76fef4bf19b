/*
 * Drives the SSH-1 client handshake and session as a state machine. Feed hands bytes to the packet
 * reader, and each complete packet goes through Handle, which dispatches on the current state to
 * the key exchange, login reply or session handler. Handlers answer by queuing packets through
 * Packet into outgoing_, and the writer encrypts them once OnPublicKey has installed the ciphers.
 * Send and SendEof keep stdin and end-of-file in pendingStdin_ and pendingEof_ until FlushPending
 * starts the session. The first Fail fixes error_ and the Failed state, after which Feed refuses
 * all input.
 */
#include "ssh/ssh1/client_v1.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "ssh/algorithms/random.h"
#include "ssh/ssh1/password_v1.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh::v1 {
namespace {

constexpr std::uint32_t kClientProtocolFlags = 1;
constexpr std::uint8_t kTtyOpIspeed = 192;
constexpr std::uint8_t kTtyOpOspeed = 193;
constexpr std::uint8_t kTtyOpEnd = 0;
// Room for the largest fixed message: the session key (two moduli at most) or a terminal request.
constexpr std::size_t kMaxMessage = kMaxPayload;

}  // namespace

std::string ClientIdentification(std::string_view serverVersion)
{
    // The comparison is lexicographic: "1.99" is above "1.5" and becomes 1.5, while "1.3" is kept
    // as it is.
    const std::string_view version = serverVersion > std::string_view("1.5") ? "1.5" : serverVersion;
    std::string line = "SSH-" + std::string(version) + "-Quillstream_6.0";
    // Only the first dash after "SSH-" separates the software version; later dashes and spaces may not.
    const std::size_t separator = line.find('-', 4);
    for (std::size_t i = separator + 1; i < line.size(); ++i)
        if (line[i] == '-' || line[i] == ' ')
            line[i] = '_';
    return line;
}

Client::Client(ClientOptions options, ClientEvents &events) : options_(std::move(options)), events_(events) {}

bool Client::Fail(ErrorCode code)
{
    // Only the first failure is recorded; later calls set the last error to that same first code
    // again.
    if (state_ != State::Failed) {
        error_ = MakeErrorCode(code);
        SetState(State::Failed);
    }
    SetErrorCode(error_);
    return false;
}

bool Client::Packet(std::uint8_t type, ByteView payload)
{
    // writer_ frames the payload onto outgoing_ and, after OnPublicKey, encrypts it; a framing
    // error fails the whole connection.
    if (!writer_.Append(type, payload, outgoing_))
        return Fail(GetErrorCode());
    return true;
}

bool Client::StringPacket(std::uint8_t type, ByteView string)
{
    std::vector<std::uint8_t> payload;
    // The payload is a single length-prefixed string, capped at kMaxMessage bytes.
    WireWriter writer(payload, kMaxMessage);
    if (!writer.String(string))
        return Fail(qsErrorInvalidPacketSize);
    return Packet(type, payload);
}

bool Client::Feed(ByteView in)
{
    // The loop lets one call deliver several packets; a failing handler ends it, either through
    // the Failed state or by returning false.
    while (state_ != State::Failed) {
        std::size_t consumed = 0;
        const PacketReader::Status status = reader_.Feed(in, consumed);
        in = in.subspan(consumed);
        if (status == PacketReader::Status::Failed)
            return Fail(GetErrorCode());
        if (status == PacketReader::Status::NeedMore)
            return true;
        if (!Handle(reader_.Type(), reader_.Payload()))
            return false;
    }
    return false;
}

void Client::PeerClosed()
{
    // Closed is reached only after the exit status, so any earlier close is reported as
    // qsErrorConnectionClosed.
    if (state_ != State::Closed)
        Fail(qsErrorConnectionClosed);
}

bool Client::Handle(std::uint8_t type, ByteView payload)
{
    switch (type) {
    // IGNORE and DEBUG are accepted in every state. DISCONNECT ends the connection in every state
    // and counts as a refused password while a password reply is awaited.
    case kMsgIgnore:
    case kMsgDebug:
        return true;
    case kMsgDisconnect:
        return Fail(state_ == State::WaitPasswordReply ? qsErrorAuthenticationFailed : qsErrorConnectionClosed);
    default:
        break;
    }
    switch (state_) {
    case State::WaitPublicKey:
        return OnPublicKey(type, payload);
    case State::WaitKeyAccepted:
    case State::WaitUserReply:
    case State::WaitPasswordReply:
    case State::WaitTerminalReply:
        return OnLoginReply(type);
    case State::LoggedIn:
    case State::Running:
        return OnSessionMessage(type, payload);
    case State::Closed:
        return true;  // anything after the exit status is of no interest
    case State::Failed:
        break;
    }
    return false;
}

bool Client::OnPublicKey(std::uint8_t type, ByteView payload)
{
    if (type != kSmsgPublicKey)
        return Fail(qsErrorUnexpectedServerResponse);
    if (!ParsePublicKey(payload, keys_))
        return Fail(qsErrorInvalidServerResponse);
    // Both keys are checked against kMinModulusBits before the host key is shown to checkHostKey,
    // so a key with too short a modulus never reaches the callback.
    if (ModulusBits(keys_.serverKey) < kMinModulusBits || ModulusBits(keys_.hostKey) < kMinModulusBits)
        return Fail(qsErrorSecurityContext);
    if (options_.checkHostKey)
        if (const ErrorCode refused = options_.checkHostKey(HostKeyBlob(keys_.hostKey)))
            return Fail(refused);
    // The first table entry whose type bit is set in the server's mask wins; e.g. a mask with bits
    // for both Blowfish and DES picks Blowfish.
    for (const CipherInfo &info : Ciphers())
        if (keys_.cipherMask & (1u << static_cast<unsigned>(info.type))) {
            cipher_ = &info;
            break;
        }
    if (!cipher_)
        return Fail(qsErrorSecurityContext);

    std::array<std::uint8_t, kSessionIdBytes> sessionId{};
    std::array<std::uint8_t, kSessionKeyBytes> sessionKey{};
    std::vector<std::uint8_t> encrypted;
    // The session ID comes from the server's keys, the 32-byte session key is random, and
    // EncryptSessionKey produces the value that is sent.
    if (!SessionId(keys_, sessionId) || !RandomFill(sessionKey) ||
        !EncryptSessionKey(keys_, sessionId, sessionKey, encrypted))
        return Fail(GetErrorCode());

    std::vector<std::uint8_t> message;
    WireWriter writer(message, kMaxMessage);
    // The message body is the chosen cipher's type byte, the server's cookie, the encrypted key as
    // a multiple-precision integer, then the protocol flags written by a second writer on the same
    // buffer.
    writer.U8(static_cast<std::uint8_t>(cipher_->type));
    writer.Bytes(keys_.cookie);
    if (!writer.Ok() || !AppendMp(message, encrypted))
        return Fail(qsErrorInvalidPacketSize);
    if (!WireWriter(message, kMaxMessage).U32(kClientProtocolFlags))
        return Fail(qsErrorInvalidPacketSize);
    // The session-key packet is queued before the ciphers are installed, so it goes out
    // unencrypted and everything after it is encrypted.
    if (!Packet(kCmsgSessionKey, message))
        return false;

    auto encrypt = CreateCipher(cipher_->type, true, sessionKey);
    auto decrypt = CreateCipher(cipher_->type, false, sessionKey);
    // The plain session key is wiped as soon as both cipher creations have run, whether or not
    // they succeeded.
    std::fill(sessionKey.begin(), sessionKey.end(), 0);
    if (!encrypt || !decrypt)
        return Fail(GetErrorCode());
    writer_.SetCipher(std::move(encrypt));
    reader_.SetCipher(std::move(decrypt));
    SetState(State::WaitKeyAccepted);
    return true;
}

bool Client::OnLoginReply(std::uint8_t type)
{
    // Only SUCCESS and FAILURE are valid replies in the login states.
    if (type != kSmsgSuccess && type != kSmsgFailure)
        return Fail(qsErrorUnexpectedServerResponse);
    const bool success = type == kSmsgSuccess;
    switch (state_) {
    case State::WaitKeyAccepted: {
        if (!success)
            return Fail(qsErrorSecurityContext);
        const std::string_view user = options_.user;
        // The user name must have 1 to kMaxUserName bytes.
        if (user.empty() || user.size() > kMaxUserName)
            return Fail(qsErrorInvalidUserName);
        if (!StringPacket(kCmsgUser, ByteView(reinterpret_cast<const std::uint8_t *>(user.data()), user.size())))
            return false;
        SetState(State::WaitUserReply);
        return true;
    }
    case State::WaitUserReply:
        if (success)
            return StartSession();
        if (!(keys_.authMask & (1u << kAuthPassword)))
            return Fail(qsErrorInvalidAuthenticationType);
        return SendPassword();
    case State::WaitPasswordReply:
        // One attempt only: a refused password is reported, never sent again.
        return success ? StartSession() : Fail(qsErrorAuthenticationFailed);
    case State::WaitTerminalReply: {
        // A refused terminal still lets the command run, without one.
        const std::string_view command = options_.command;
        if (command.empty())
            return Packet(kCmsgExecShell, {}) && FlushPending();
        return StringPacket(kCmsgExecCmd, ByteView(reinterpret_cast<const std::uint8_t *>(command.data()),
                                                   command.size())) &&
               FlushPending();
    }
    default:
        return Fail(qsErrorUnexpectedServerResponse);
    }
}

bool Client::SendPassword()
{
    // PlanPassword turns the password and the bug flags into the packets to send; all of them go
    // out before the single reply is awaited.
    std::vector<PlannedPacket> packets;
    if (!PlanPassword(options_.password, options_.bugs, packets))
        return Fail(GetErrorCode());
    for (const PlannedPacket &packet : packets)
        if (!StringPacket(packet.type, packet.string))
            return false;
    SetState(State::WaitPasswordReply);
    return true;
}

bool Client::StartSession()
{
    // With startSession off, the client stops at LoggedIn and never asks for a terminal or a
    // command.
    if (!options_.startSession) {
        SetState(State::LoggedIn);
        return true;
    }
    // The state is set first so that the direct call to OnLoginReply below takes its
    // WaitTerminalReply case.
    SetState(State::WaitTerminalReply);
    if (options_.terminal) {
        std::vector<std::uint8_t> request;
        WireWriter writer(request, kMaxMessage);
        // The terminal request holds the type name, rows, columns, two zero words, then the input
        // and output speed modes and the end-of-modes byte; writer.Ok() reports whether any step
        // failed.
        writer.String(std::string_view(options_.terminalType));
        writer.U32(options_.rows);
        writer.U32(options_.columns);
        writer.U32(0);
        writer.U32(0);
        writer.U8(kTtyOpIspeed);
        writer.U32(kTerminalSpeed);
        writer.U8(kTtyOpOspeed);
        writer.U32(kTerminalSpeed);
        writer.U8(kTtyOpEnd);
        if (!writer.Ok())
            return Fail(qsErrorInvalidParameter);
        return Packet(kCmsgRequestPty, request);
    }
    // Without a terminal the command starts at once: the reply handler does that.
    return OnLoginReply(kSmsgSuccess);
}

bool Client::FlushPending()
{
    // Running is set before the flush so that Send and SendEof pass data straight on instead of
    // queuing it again.
    SetState(State::Running);
    std::vector<std::uint8_t> data;
    // Swapping empties pendingStdin_ first, so Send's size check sees only outgoing_; a queued EOF
    // follows the data.
    data.swap(pendingStdin_);
    if (!data.empty() && !Send(data))
        return false;
    return !pendingEof_ || SendEof();
}

bool Client::OnSessionMessage(std::uint8_t type, ByteView payload)
{
    WireReader reader(payload);
    switch (type) {
    case kSmsgStdoutData:
    case kSmsgStderrData: {
        ByteView data;
        // Data messages must hold exactly one string; trailing bytes are a protocol error.
        if (!reader.String(data) || !reader.Finish())
            return Fail(qsErrorInvalidServerResponse);
        events_.Output(data, type == kSmsgStderrData);
        return true;
    }
    case kSmsgExitStatus: {
        std::uint32_t status = 0;
        if (!reader.U32(status) || !reader.Finish())
            return Fail(qsErrorInvalidServerResponse);
        // Only the low 8 bits count; e.g. 0x102 gives 2.
        exitStatus_ = static_cast<int>(status & 0xFF);
        // The confirmation is queued before the state becomes Closed, after which Handle ignores
        // every packet.
        if (!Packet(kCmsgExitConfirmation, {}))
            return false;
        SetState(State::Closed);
        return true;
    }
    case kMsgPortOpen: {
        std::uint32_t channel = 0;
        // Only the channel number is read, and every port open from the server is refused with it.
        if (!reader.U32(channel))
            return Fail(qsErrorInvalidServerResponse);
        std::vector<std::uint8_t> refusal;
        WireWriter(refusal, 4).U32(channel);
        return Packet(kMsgChannelOpenFailure, refusal);
    }
    // Stray SUCCESS or FAILURE replies during the session are ignored.
    case kSmsgSuccess:
    case kSmsgFailure:
        return true;
    default:
        return Fail(qsErrorUnexpectedServerResponse);
    }
}

bool Client::Send(ByteView data)
{
    if (state_ == State::Failed || state_ == State::Closed) {
        SetErrorCode(qsErrorNotConnected);
        return false;
    }
    // The limit covers the active queue, which is outgoing_ while running and pendingStdin_ before
    // that; packet framing is not counted. E.g. with 200 KiB queued, 60 KiB more is refused whole.
    const std::size_t queued = state_ == State::Running ? outgoing_.size() : pendingStdin_.size();
    if (queued + data.size() > kMaxOutgoing) {
        SetErrorCode(qsErrorOutOfBuffers);
        return false;
    }
    if (state_ != State::Running) {
        pendingStdin_.insert(pendingStdin_.end(), data.begin(), data.end());
        return true;
    }
    // Data goes out in pieces of at most kStdinPiece bytes, e.g. 1300 bytes as 512, 512 and 276;
    // if one piece fails, the pieces before it stay queued.
    while (!data.empty()) {
        const ByteView piece = data.first(std::min(data.size(), kStdinPiece));
        if (!StringPacket(kCmsgStdinData, piece))
            return false;
        data = data.subspan(piece.size());
    }
    return true;
}

bool Client::SendEof()
{
    if (state_ == State::Failed || state_ == State::Closed) {
        SetErrorCode(qsErrorNotConnected);
        return false;
    }
    if (state_ != State::Running) {
        // The EOF is remembered and sent by FlushPending after any pending stdin.
        pendingEof_ = true;
        return true;
    }
    pendingEof_ = false;
    return Packet(kCmsgEof, {});
}

bool Client::NoOp()
{
    // Before WaitKeyAccepted no cipher is installed. In that state, after the session ends, or
    // with kBugNoIgnore, nothing is sent and the call still succeeds.
    if (state_ < State::WaitKeyAccepted || state_ == State::Failed || state_ == State::Closed ||
        (options_.bugs & kBugNoIgnore))
        return true;
    return StringPacket(kMsgIgnore, {});
}

}  // namespace qs::ssh::v1
