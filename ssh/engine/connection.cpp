/*
 * Runs the SSH connection layer over a ServiceLink: Start opens one "session" channel, then the
 * terminal request, the shell or exec request, and the running session follow as the server
 * answers. The owner first calls Start and then passes each incoming packet to Handle. Handle
 * dispatches the packet through the setup table or the channel table by message type. step_
 * records which answer is awaited, and result_ records the overall state that every handler
 * returns. Received data goes to the ChannelSink under a local window that Drained re-opens. Bytes
 * from Write wait in the channel's output until SendOutput fits them into the server's window and
 * packet size. Any malformed message disconnects through ProtocolError.
 */
#include "ssh/engine/connection.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/engine/exit_status.h"

namespace qs::ssh {
namespace {

// The size given to WireWriter for control messages; SendRequest adds the command's length to it,
// so an exec request carrying a long command is sized to match.
constexpr std::size_t kControlMessage = 512;
// The reason code placed in every refusal that OnChannelOpen builds.
constexpr std::uint32_t kOpenAdministrativelyProhibited = 2;
// Extended data type 1 is stderr in RFC 4254. OnData starts plain data at this value, so stdout
// and stderr both reach the sink.
constexpr std::uint32_t kExtendedDataStderr = 1;
// Terminal-mode opcodes for the pty-req modes string: each speed opcode is followed by a uint32,
// and opcode 0 ends the list.
constexpr std::uint8_t kTtyOpIspeed = 128;
constexpr std::uint8_t kTtyOpOspeed = 129;
constexpr std::uint8_t kTtyOpEnd = 0;

// Indexed by code - kControlSignalFirst. The array's size is tied to the signal code range, so
// Special's lookup stays in bounds for every code in that range. The names must stay in the same
// order as the control codes they stand for.
constexpr std::array<std::string_view, kControlSignalLast - kControlSignalFirst + 1> kSignalNames = {
    "ABRT", "ALRM", "FPE", "HUP", "ILL", "INT", "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1", "USR2",
};

// recipient, reason code, description, language tag.
bool WellFormedOpenFailure(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::uint32_t recipient = 0, reason = 0;
    std::string_view description, language;
    // All four fields must parse, and Finish must accept the end of the message, for the refusal
    // to count as well formed.
    return r.U32(recipient) && r.U32(reason) && r.Text(description) && r.Text(language) && r.Finish();
}

}  // namespace

// setup is copied into setup_ and then normalised, so later requests read only the adjusted copy.
ConnectionProtocol::ConnectionProtocol(ServiceLink &link, ChannelSink &sink, const SessionSetup &setup)
    : link_(link), sink_(sink), setup_(setup)
{
    // An exec command never gets a terminal, whatever the caller asked for.
    if (!setup_.command.empty())
        setup_.noPty = true;
    if (setup_.terminalType.empty())
        setup_.terminalType = "unknown";
    // An overlong terminal type is cut to kMaxTerminalType bytes rather than refused.
    setup_.terminalType.resize(std::min(setup_.terminalType.size(), kMaxTerminalType));
}

ConnectionProtocol::Result ConnectionProtocol::Start()
{
    // With noShell, no channel is opened. Begin marks the session running with session_ still
    // null, so Write fails with not connected, and OnClose never reaches the ended check.
    if (setup_.noShell) {
        Begin();
        return result_;
    }
    // pending_ holds the channel until the server confirms it. While step_ is OpenSent, Write
    // buffers into pending_.output, and that output moves into channels_ with the rest of pending_
    // on confirmation.
    pending_ = SshChannel{};
    pending_.localId = LowestFreeId();
    std::vector<std::uint8_t> open;
    WireWriter w(open, kControlMessage);
    w.U8(kMsgChannelOpen);
    w.String(std::string_view("session"));
    w.U32(pending_.localId);
    // The window and packet size granted to the server; OnData refuses data beyond kChannelWindow.
    w.U32(kChannelWindow);
    w.U32(kChannelMaxPacket);
    // step_ is set before sending, so any packet that arrives is matched against the open. A
    // failed send then resets it through Stop.
    step_ = Step::OpenSent;
    if (!w.Ok() || !link_.Send(open))
        return Stop();
    return result_;
}

const ConnectionProtocol::Table &ConnectionProtocol::SetupTable()
{
    // Until the server confirms the session channel, channel messages can only be answers to the open.
    static const Table table = [] {
        // Any message type not listed below goes to Unexpected, which disconnects.
        Table t(&ConnectionProtocol::Unexpected);
        t.On(kMsgGlobalRequest, &ConnectionProtocol::OnGlobalRequest);
        t.On(kMsgChannelWindowAdjust, &ConnectionProtocol::OnWindowAdjust);
        t.On({kMsgChannelOpen, kMsgChannelOpenConfirmation, kMsgChannelOpenFailure, kMsgChannelData,
              kMsgChannelExtendedData, kMsgChannelEof, kMsgChannelClose, kMsgChannelRequest, kMsgChannelSuccess,
              kMsgChannelFailure},
             &ConnectionProtocol::OnSetup);
        return t;
    }();
    return table;
}

const ConnectionProtocol::Table &ConnectionProtocol::ChannelTable()
{
    // Once the session channel is confirmed, each channel message has its own handler. Open
    // answers can then only be late ones, and they are ignored.
    static const Table table = [] {
        Table t(&ConnectionProtocol::Unexpected);
        t.On(kMsgGlobalRequest, &ConnectionProtocol::OnGlobalRequest);
        t.On(kMsgChannelWindowAdjust, &ConnectionProtocol::OnWindowAdjust);
        t.On({kMsgChannelData, kMsgChannelExtendedData}, &ConnectionProtocol::OnData);
        t.On(kMsgChannelEof, &ConnectionProtocol::OnEof);
        t.On({kMsgChannelOpenConfirmation, kMsgChannelOpenFailure}, &ConnectionProtocol::OnLateOpenAnswer);
        t.On(kMsgChannelClose, &ConnectionProtocol::OnClose);
        t.On(kMsgChannelRequest, &ConnectionProtocol::OnChannelRequest);
        t.On(kMsgChannelOpen, &ConnectionProtocol::OnChannelOpen);
        t.On({kMsgChannelSuccess, kMsgChannelFailure}, &ConnectionProtocol::OnReply);
        return t;
    }();
    return table;
}

ConnectionProtocol::Result ConnectionProtocol::Handle(const IncomingPacket &packet)
{
    // A stopped setup still answers what the server asks, so the connection stays sound.
    if (result_ == Result::Ended || result_ == Result::Disconnected)
        return result_;
    return (ChannelHandlersOn() ? ChannelTable() : SetupTable()).Dispatch(*this, packet);
}

ConnectionProtocol::Result ConnectionProtocol::Unexpected(const IncomingPacket &packet)
{
    // An unexpected message type ends the connection with a protocol error carrying
    // qsErrorUnexpectedServerResponse.
    ProtocolError("Unexpected message " + std::to_string(packet.type), qsErrorUnexpectedServerResponse);
    return result_;
}

bool ConnectionProtocol::ReadRecipientOnly(const IncomingPacket &packet, std::uint32_t &recipient)
{
    WireReader r = packet.Fields();
    // The recipient must be the message's only field; anything else disconnects through
    // ProtocolError.
    if (r.U32(recipient) && r.Finish())
        return true;
    ProtocolError("Malformed channel message " + std::to_string(packet.type));
    return false;
}

ConnectionProtocol::Result ConnectionProtocol::OnEof(const IncomingPacket &packet)
{
    // Changes nothing: the command's exit status and the CLOSE follow.
    std::uint32_t recipient = 0;
    // A malformed EOF still disconnects through ReadRecipientOnly, while a well-formed one has no
    // effect.
    ReadRecipientOnly(packet, recipient);
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnLateOpenAnswer(const IncomingPacket &)
{
    // The session channel is the only one ever opened, and it was answered already.
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnReply(const IncomingPacket &packet)
{
    std::uint32_t recipient = 0;
    if (!ReadRecipientOnly(packet, recipient))
        return result_;
    // Answers to the terminal and command requests; once the session runs nothing else asks for one.
    return result_ == Result::Waiting ? OnSetup(packet) : result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnSetup(const IncomingPacket &packet)
{
    switch (step_) {
    case Step::OpenSent:
        // A refusal is parsed only to check its shape. A well-formed refusal falls through to Stop
        // below without disconnecting.
        if (packet.type == kMsgChannelOpenFailure && !WellFormedOpenFailure(packet)) {
            ProtocolError("Malformed channel open failure");
            return result_;
        }
        // OnConfirmation returning false either disconnected already (malformed message or zero
        // packet size), so that state is kept, or found a different recipient, which stops setup
        // without a disconnect.
        if (packet.type != kMsgChannelOpenConfirmation || !OnConfirmation(packet))
            return result_ == Result::Disconnected ? result_ : Stop();
        // With noPty, the terminal request is skipped and the shell or exec request goes out
        // straight away.
        return setup_.noPty ? RequestCommand() : RequestTerminal();
    case Step::PtySent:
        // A refused terminal is no error: the command or shell is asked for all the same.
        if (packet.type != kMsgChannelSuccess && packet.type != kMsgChannelFailure)
            return Stop();
        return RequestCommand();
    case Step::CommandSent:
        // A refused shell or exec leaves the setup stopped, and Begin is never reached.
        if (packet.type != kMsgChannelSuccess)
            return Stop();
        Begin();
        return result_;
    // Answers that arrive outside setup change nothing.
    case Step::Idle:
    case Step::Running:
    case Step::Done:
        break;
    }
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::RequestTerminal()
{
    // step_ is set before sending, so OnSetup matches the reply to the terminal request.
    step_ = Step::PtySent;
    const bool sent = SendRequest("pty-req", true, [this](WireWriter &w) {
        w.String(std::string_view(setup_.terminalType));
        w.U32(setup_.columns);
        w.U32(setup_.rows);
        w.U32(0);  // no pixel sizes
        w.U32(0);
        // The modes string is both speed opcodes, each followed by the four-byte kTerminalSpeed,
        // and then the end opcode. That is 1+4+1+4+1 = 11 bytes, which fits the 16 given to the
        // writer.
        std::vector<std::uint8_t> modes;
        WireWriter m(modes, 16);
        m.U8(kTtyOpIspeed);
        m.U32(kTerminalSpeed);
        m.U8(kTtyOpOspeed);
        m.U32(kTerminalSpeed);
        m.U8(kTtyOpEnd);
        w.String(ByteView(modes));
    });
    return sent ? result_ : Stop();
}

ConnectionProtocol::Result ConnectionProtocol::RequestCommand()
{
    step_ = Step::CommandSent;
    // An empty command asks for the user's shell; otherwise exec carries the command as a string.
    const bool sent =
        setup_.command.empty()
            ? SendRequest("shell", true, {})
            : SendRequest("exec", true, [this](WireWriter &w) { w.String(std::string_view(setup_.command)); });
    return sent ? result_ : Stop();
}

bool ConnectionProtocol::OnConfirmation(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::uint32_t recipient = 0, sender = 0, window = 0, maxPacket = 0;
    if (!r.U32(recipient) || !r.U32(sender) || !r.U32(window) || !r.U32(maxPacket) || !r.Finish()) {
        ProtocolError("Malformed channel open confirmation");
        return false;
    }
    // A confirmation for another local id returns false without an error, so OnSetup stops the
    // setup.
    if (recipient != pending_.localId)
        return false;
    if (maxPacket == 0) {
        // Nothing could ever be sent on such a channel.
        ProtocolError("Channel maximum packet size is zero");
        return false;
    }
    // The server's id addresses every message sent on this channel, and its window and maximum
    // packet size bound what SendOutput may send.
    pending_.remoteId = sender;
    pending_.remoteWindow = window;
    pending_.remoteMaxPacket = maxPacket;
    pending_.halfOpen = false;
    // session_ points at the element stored in channels_, so it stays valid only while that entry
    // exists. OnClose clears it before erasing the entry.
    session_ = &channels_.emplace(pending_.localId, std::move(pending_)).first->second;
    // pending_ is reset after the move, so it no longer holds the channel that now lives in
    // channels_.
    pending_ = SshChannel{};
    return true;
}

void ConnectionProtocol::Begin()
{
    // In the noShell case, session_ is null and Begin only marks the session running.
    step_ = Step::Running;
    result_ = Result::Running;
    if (session_ == nullptr)
        return;
    writable_ = true;
    // Output buffered during setup is sent first, then an EOF asked for during setup is replayed,
    // so the EOF follows those bytes.
    SendOutput(*session_);
    if (eofRequested_)
        Special(kControlEndOfFile);
}

ConnectionProtocol::Result ConnectionProtocol::OnGlobalRequest(const IncomingPacket &packet)
{
    // What follows the want-reply flag depends on the request: none is understood, so none is read.
    WireReader r = packet.Fields();
    std::string_view name;
    bool wantReply = false;
    if (!r.Text(name) || !r.Bool(wantReply)) {
        ProtocolError("Malformed global request");
        return result_;
    }
    // The answer is the bare REQUEST_FAILURE type byte, with no fields.
    if (wantReply) {
        const std::uint8_t failure = kMsgRequestFailure;
        link_.Send(ByteView(&failure, 1));
    }
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnWindowAdjust(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::uint32_t recipient = 0, amount = 0;
    if (!r.U32(recipient) || !r.U32(amount) || !r.Finish()) {
        ProtocolError("Malformed window adjust");
        return result_;
    }
    // Adjusts for an unknown or closing channel are ignored. For others, the sum is clamped, so a
    // window of 4,294,967,000 plus 1,000 becomes 4,294,967,295.
    SshChannel *channel = Find(recipient);
    if (channel == nullptr || channel->closing)
        return result_;
    // The window never passes 2^32 - 1 (RFC 4254 5.2).
    channel->remoteWindow =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{channel->remoteWindow} + amount, UINT32_MAX));
    // The larger window may release buffered output. SendOutput acts only on the session channel.
    SendOutput(*channel);
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnData(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    // dataType starts at the stderr value, so a plain CHANNEL_DATA message passes the type filter
    // below.
    std::uint32_t recipient = 0, dataType = kExtendedDataStderr;
    ByteView data;
    if (!r.U32(recipient) || (packet.type == kMsgChannelExtendedData && !r.U32(dataType)) || !r.String(data) ||
        !r.Finish()) {
        ProtocolError("Malformed channel data");
        return result_;
    }
    SshChannel *channel = Find(recipient);
    // Data for an unknown channel, or of any extended type other than stderr, is dropped without
    // counting it against the window.
    if (channel == nullptr || dataType != kExtendedDataStderr)
        return result_;
    if (data.size() > channel->localWindow) {
        // More than we allowed: the server is not keeping to the flow control this buffer relies on.
        ProtocolError("Channel data beyond the window");
        return result_;
    }
    // Example: with 100 bytes of window left, 100 bytes are accepted and bring the window to 0,
    // while 101 bytes would have disconnected.
    channel->localWindow -= static_cast<std::uint32_t>(data.size());
    // Only the session channel's data reaches the sink, and empty data is not delivered.
    if (channel == session_ && !data.empty())
        sink_.Deliver(data);
    OpenWindow(*channel);
    return result_;
}

void ConnectionProtocol::OpenWindow(SshChannel &channel)
{
    // No adjust is sent while at least half the window remains and no more than kAdjustAfter bytes
    // have been used; a closing channel never gets one.
    const std::uint32_t consumed = kChannelWindow - channel.localWindow;
    if ((channel.localWindow >= kChannelWindow / 2 && consumed <= kAdjustAfter) || channel.closing)
        return;
    // While the application has kMaxUnreadInput or more bytes unread, the window stays shrunk, so
    // the server has to wait.
    if (&channel == session_ && sink_.Unread() >= kMaxUnreadInput)
        return;  // re-opened by Drained once the application reads
    std::vector<std::uint8_t> adjust;
    WireWriter w(adjust, 16);
    w.U8(kMsgChannelWindowAdjust);
    w.U32(channel.remoteId);
    // The adjust adds exactly the bytes used, which restores the full kChannelWindow.
    w.U32(kChannelWindow - channel.localWindow);
    channel.localWindow = kChannelWindow;
    link_.Send(adjust);
}

void ConnectionProtocol::Drained()
{
    // Called once the application has read input, so a window held back by OpenWindow can re-open.
    if (session_ != nullptr)
        OpenWindow(*session_);
}

ConnectionProtocol::Result ConnectionProtocol::OnClose(const IncomingPacket &packet)
{
    std::uint32_t recipient = 0;
    if (!ReadRecipientOnly(packet, recipient))
        return result_;
    SshChannel *channel = Find(recipient);
    // An unknown id, or a channel that is still half open, is ignored.
    if (channel == nullptr || channel->halfOpen)
        return result_;
    if (channel == session_) {
        session_ = nullptr;
        writable_ = false;
    }
    // A channel not already closing gets our CLOSE in answer before it is removed.
    if (!channel->closing)
        SendOnChannel(kMsgChannelClose, *channel);
    channels_.erase(recipient);
    // When the last channel is gone in a shell or exec session, the session has ended and the link
    // is closed cleanly.
    if (!setup_.noShell && channels_.empty()) {
        step_ = Step::Done;
        result_ = Result::Ended;
        link_.Disconnect(0, {});  // "Session ended": a clean close, nothing more to say
    }
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnChannelRequest(const IncomingPacket &packet)
{
    // The fields after the want-reply flag depend on the request; only the ones understood are read.
    WireReader r = packet.Fields();
    std::uint32_t recipient = 0;
    std::string_view name;
    bool wantReply = false;
    if (!r.U32(recipient) || !r.Text(name) || !r.Bool(wantReply)) {
        ProtocolError("Malformed channel request");
        return result_;
    }
    SshChannel *channel = Find(recipient);
    if (channel == nullptr) {
        ProtocolError("Channel request for unknown channel " + std::to_string(recipient));
        return result_;
    }
    bool understood = false;
    // Only the session channel's exit status is taken, and the status must be the message's last
    // field.
    if (channel == session_ && name == "exit-status") {
        std::uint32_t status = 0;
        if (!r.U32(status) || !r.Finish()) {
            ProtocolError("Malformed exit status");
            return result_;
        }
        understood = true;
        exitReceived_ = true;
        exitCode_ = static_cast<int>(status);
    } else if (channel == session_ && name == "exit-signal") {
        ByteView rest;
        // Everything after the flag goes to ExitCodeFromSignal. understood only tells whether
        // those bytes could be taken.
        understood = r.Bytes(r.Remaining(), rest);
        exitReceived_ = true;
        exitCode_ = ExitCodeFromSignal(rest);
    }
    // Unknown requests are still answered when the server asks for a reply, with FAILURE.
    if (wantReply)
        SendOnChannel(understood ? kMsgChannelSuccess : kMsgChannelFailure, *channel);
    return result_;
}

ConnectionProtocol::Result ConnectionProtocol::OnChannelOpen(const IncomingPacket &packet)
{
    // Type-specific fields follow (an X11 originator, a forwarded port); the refusal needs none of them.
    WireReader r = packet.Fields();
    std::string_view type;
    std::uint32_t sender = 0, window = 0, maxPacket = 0;
    // Finish is not called here because type-specific fields follow, and the refusal needs none of
    // them.
    if (!r.Text(type) || !r.U32(sender) || !r.U32(window) || !r.U32(maxPacket)) {
        ProtocolError("Malformed channel open");
        return result_;
    }
    // This client never asks for X11 or remote port forwarding, so every open is refused.
    const std::string_view why = type == "x11"               ? "X11 forwarding not available"
                                 : type == "forwarded-tcpip" ? "Port forwarding not requested"
                                                             : "Channel type not supported";
    std::vector<std::uint8_t> refusal;
    WireWriter w(refusal, kControlMessage);
    w.U8(kMsgChannelOpenFailure);
    w.U32(sender);
    w.U32(kOpenAdministrativelyProhibited);
    w.String(why);
    w.String(std::string_view("en"));
    // The refusal is sent only if the writer built it completely.
    if (w.Ok())
        link_.Send(refusal);
    return result_;
}

bool ConnectionProtocol::Write(ByteView bytes, std::size_t &buffered)
{
    buffered = 0;
    // Before the confirmation, writes go into pending_; during any other step without a session
    // there is no channel to write to.
    SshChannel *channel = session_ != nullptr ? session_ : (step_ == Step::OpenSent ? &pending_ : nullptr);
    const bool settingUp = result_ == Result::Waiting;
    // While setup is still waiting, writes are buffered even though writable_ is still false.
    // Afterwards they need writable_, which EOF, CLOSE and protocol errors clear.
    if (channel == nullptr || (!settingUp && !writable_)) {
        SetErrorCode(qsErrorNotConnected);
        return false;
    }
    // A write is taken whole or not at all. On refusal, buffered reports what was already queued.
    if (channel->output.size() + bytes.size() > kMaxChannelOutput) {
        buffered = channel->output.size();
        SetErrorCode(qsErrorOutOfBuffers);
        return false;
    }
    channel->output.insert(channel->output.end(), bytes.begin(), bytes.end());
    SendOutput(*channel);
    // buffered reports the bytes still queued after this round of sending.
    buffered = channel->output.size();
    return true;
}

void ConnectionProtocol::ResumeOutput()
{
    if (session_ != nullptr)
        SendOutput(*session_);
}

void ConnectionProtocol::SendOutput(SshChannel &channel)
{
    // During setup, output stays queued for Begin, and only the session channel sends data.
    if (&channel != session_ || step_ != Step::Running)
        return;
    std::vector<std::uint8_t> message;
    while (!channel.output.empty() && channel.remoteWindow > 0 && !link_.Holding()) {
        // Example: when the server's window of 3,000 is the smallest of the four limits, 3,000
        // bytes go out and the window drops to 0. That ends the loop until OnWindowAdjust.
        const std::size_t n = std::min<std::size_t>(
            {channel.output.size(), channel.remoteWindow, channel.remoteMaxPacket, kMaxDataChunk});
        message.clear();
        WireWriter w(message, n + 16);
        w.U8(kMsgChannelData);
        w.U32(channel.remoteId);
        w.U32(static_cast<std::uint32_t>(n));
        message.insert(message.end(), channel.output.begin(), channel.output.begin() + static_cast<std::ptrdiff_t>(n));
        // A failed send keeps the bytes queued for a later SendOutput.
        if (!w.Ok() || !link_.Send(message))
            return;
        channel.output.erase(channel.output.begin(), channel.output.begin() + static_cast<std::ptrdiff_t>(n));
        channel.remoteWindow -= static_cast<std::uint32_t>(n);
    }
    // The deferred EOF goes out only once every queued byte has been sent.
    if (channel.output.empty() && eofAfterOutput_) {
        eofAfterOutput_ = false;
        SendOnChannel(kMsgChannelEof, channel);
    }
}

void ConnectionProtocol::Special(int code)
{
    // After the session has ended or disconnected, no control code sends anything.
    if (result_ == Result::Ended || result_ == Result::Disconnected)
        return;
    switch (code) {
    case kControlBreak:
        if (session_ != nullptr)
            SendRequest("break", false, [](WireWriter &w) { w.U32(0); });
        return;
    case kControlNoOp:
    case kControlPing: {
        // An IGNORE message with a zero-length string.
        static constexpr std::uint8_t kEmptyIgnore[] = {kMsgIgnore, 0, 0, 0, 0};
        link_.Send(kEmptyIgnore);
        return;
    }
    case kControlEndOfFile:
        // Before the session runs, the EOF is only remembered; Begin replays it.
        if (step_ != Step::Running) {
            eofRequested_ = true;
            return;
        }
        eofRequested_ = false;
        if (session_ != nullptr && writable_) {
            // Bytes still waiting for the window go first: the EOF follows the last of them.
            writable_ = false;
            eofAfterOutput_ = true;
            SendOutput(*session_);
        }
        return;
    case kControlRekey:
        link_.Rekey();
        return;
    default:
        // Codes outside the signal range, and signals sent without a session, are ignored.
        if (code >= kControlSignalFirst && code <= kControlSignalLast && session_ != nullptr) {
            const std::string_view name = kSignalNames[static_cast<std::size_t>(code - kControlSignalFirst)];
            SendRequest("signal", false, [name](WireWriter &w) { w.String(name); });
        }
        return;
    }
}

void ConnectionProtocol::ResizeTerminal(std::uint32_t columns, std::uint32_t rows)
{
    // The size is always stored, so a terminal request sent later carries the new size.
    setup_.columns = columns;
    setup_.rows = rows;
    // Before the terminal request goes out it carries the new size itself.
    if (setup_.noPty || step_ == Step::Idle || step_ == Step::OpenSent || step_ == Step::Done)
        return;
    SendRequest("window-change", false, [columns, rows](WireWriter &w) {
        w.U32(columns);
        w.U32(rows);
        w.U32(0);  // no pixel sizes
        w.U32(0);
    });
}

bool ConnectionProtocol::SendRequest(std::string_view name, bool wantReply,
                                     const std::function<void(WireWriter &)> &fields)
{
    // Without a session, the send fails; setup callers turn that into Stop.
    if (session_ == nullptr)
        return false;
    std::vector<std::uint8_t> request;
    // The command's length is added to the size, so an exec request fits in one message.
    WireWriter w(request, kControlMessage + setup_.command.size());
    w.U8(kMsgChannelRequest);
    w.U32(session_->remoteId);
    w.String(name);
    w.Bool(wantReply);
    if (fields)
        fields(w);
    return w.Ok() && link_.Send(request);
}

// Sends a message whose only field is the server's id for the channel.
bool ConnectionProtocol::SendOnChannel(std::uint8_t type, const SshChannel &channel)
{
    std::vector<std::uint8_t> message;
    WireWriter w(message, 16);
    w.U8(type);
    w.U32(channel.remoteId);
    return w.Ok() && link_.Send(message);
}

std::uint32_t ConnectionProtocol::LowestFreeId() const
{
    // Walks the ids from kFirstLocalChannel and returns the first one missing from the sequence.
    // For example, with kFirstLocalChannel and the next id taken, it returns the one after them. A
    // gap is found this way only if channels_ yields its ids in ascending order.
    std::uint32_t id = kFirstLocalChannel;
    for (const auto &[localId, channel] : channels_) {
        if (localId != id)
            break;
        ++id;
    }
    return id;
}

SshChannel *ConnectionProtocol::Find(std::uint32_t localId)
{
    const auto it = channels_.find(localId);
    return it != channels_.end() ? &it->second : nullptr;
}

int ConnectionProtocol::ExitCode(bool connectionOpen) const
{
    // Gives -1 while the connection is open, then the status or signal the server sent. Without
    // either, it gives 0 for a session that ended cleanly and kNoExitStatus for any other end.
    if (connectionOpen)
        return -1;
    if (exitReceived_)
        return exitCode_;
    return result_ == Result::Ended ? 0 : kNoExitStatus;
}

ConnectionProtocol::Result ConnectionProtocol::Stop()
{
    // Handle keeps dispatching after a stop, because only Ended and Disconnected end it there.
    step_ = Step::Idle;
    return result_ = Result::Stopped;
}

void ConnectionProtocol::ProtocolError(std::string_view message, ErrorCode error)
{
    // Sends the disconnect with the protocol-error reason, records the error, and marks everything
    // Disconnected so that Handle and Special ignore what follows.
    link_.Disconnect(kDisconnectProtocolError, message);
    error_ = MakeErrorCode(error);
    SetErrorCode(error_);
    step_ = Step::Done;
    writable_ = false;
    result_ = Result::Disconnected;
}

}  // namespace qs::ssh
