#include "ssh/engine/probe.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/error/last_error.h"
#include "ssh/algorithms/host_key_support.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/engine/dispatch_table.h"
#include "ssh/engine/user_auth.h"
#include "ssh/session/ssh_link.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

constexpr std::uint32_t kWaitSliceMs = 200;
// After our DISCONNECT the server is given this long to close its side.
constexpr std::uint32_t kCloseGraceMs = 2000;
constexpr std::string_view kService = "ssh-userauth";
constexpr std::size_t kPadMessageBytes = 4096;
// A message number no server implements: it is answered with UNIMPLEMENTED before a login. After it,
// servers may ignore such messages, so a global request nobody knows is sent, asking for an answer.
constexpr std::uint8_t kUnknownMessage = 150;
constexpr std::string_view kUnknownRequest = "probe-end@quillstream.test";

// The link does the socket, the key exchange, the login and the session channel; the probe takes the
// connection over where it speaks for itself (the bare service request, the padding and the end marker)
// and reports.
class Probe final : private SshLinkHook {
  public:
    Probe(const ProbeOptions &options, ProbeReport &report)
        : options_(options), report_(report), link_(Config(options))
    {
        link_.SetHook(this);
    }

    bool Run()
    {
        if (options_.session && !LoggingIn()) {
            SetErrorCode(qsErrorInvalidUserName);  // a session needs a login
            return false;
        }
        if (!link_.Open(options_.timeoutMs))
            return false;
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto elapsedMs = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        };
        // A connection that has gone (the transport failed, or the server closed) ends the wait at once.
        while (error_ == 0 && !Finished() && !link_.Gone() && elapsedMs() < options_.timeoutMs) {
            if (link_.Wait(kWaitSliceMs) < 0)
                error_ = GetErrorCode();
            TakeOutput();
            if (options_.session && link_.Ready() && !link_.Gone())
                FeedInput();
        }
        if (error_ == 0 && link_.Gone() && !done_)
            error_ = link_.Error() != 0 ? link_.Error() : MakeErrorCode(qsErrorConnectionClosed);
        if (error_ == 0 && !Finished())
            error_ = qsErrorOperationTimeout;
        Report();
        if (error_ != 0) {
            link_.Close();
            SetErrorCode(error_);
            return false;
        }
        if (link_.Gone() || link_.Ssh1() != nullptr) {
            // The session ended the connection itself (its last channel closed), or SSH-1, which has
            // no goodbye of its own.
            link_.Close();
            return true;
        }
        // A clean end: our DISCONNECT, then the server closes.
        link_.Transport().Disconnect(kDisconnectByApplication, "Probe finished");
        const auto closeStart = elapsedMs();
        while (!link_.Gone() && elapsedMs() - closeStart < kCloseGraceMs) {
            if (link_.Wait(kWaitSliceMs) < 0)
                break;
        }
        link_.Close();
        return true;
    }

  private:
    static SshConfig Config(const ProbeOptions &options)
    {
        SshConfig config;
        config.host = options.host;
        config.port = options.port;
        config.user = options.user;
        config.password = options.password;
        config.transport = options.transport;
        config.session = options.session.value_or(SessionSetup{});
        config.proxy = options.proxy;
        config.trust = options.trust;
        config.key = options.key;
        // The SSH-2 login and channel are the probe's to take over; an SSH-1 login must be told.
        config.session.noShell = !options.session.has_value();
        return config;
    }

    // A session is finished once the server has closed it; anything else by the probe's own end marker.
    bool Finished()
    {
        if (const v1::Client *v1 = link_.Ssh1(); v1 != nullptr && !options_.session) {
            // Without a login the probe ends once the session key is sent; with one, once logged in.
            if (v1->Authenticated())
                report_.authentication = "SMSG_SUCCESS";
            done_ = done_ || (LoggingIn() ? v1->Authenticated() : v1->GetState() > v1::Client::State::WaitPublicKey &&
                                                                       v1->GetState() != v1::Client::State::Failed);
        }
        if (options_.session && link_.Gone() && link_.Error() == 0) {
            done_ = true;
            report_.exitCode = link_.ExitCode();
        }
        return done_;
    }

    void Report()
    {
        const SshTransport &transport = link_.Transport();
        report_.serverVersion = transport.ServerVersion();
        if (const v1::Client *v1 = link_.Ssh1()) {
            ReportSsh1(*v1);
            return;
        }
        const NegotiatedSuite &s = transport.Kex().Suite();
        if (s.kex) {
            report_.kex = s.kex->wireName;
            report_.hostKey = s.hostKey->name;
            report_.cipherOut = s.cipherOut->wireName;
            report_.cipherIn = s.cipherIn->wireName;
            // An authenticated cipher has no MAC of its own.
            report_.macOut = s.macOut ? s.macOut->wireName : kImplicitMac;
            report_.macIn = s.macIn ? s.macIn->wireName : kImplicitMac;
            report_.compressionOut = s.compressionOut->wireName;
            report_.compressionIn = s.compressionIn->wireName;
        }
        report_.fingerprint = transport.Kex().Fingerprint();
        if (!transport.Kex().HostKeyBlob().empty())
            report_.sha256Fingerprint = Sha256Fingerprint(transport.Kex().HostKeyBlob());
        report_.keyExchanges = transport.KeyExchanges();
        report_.serverSigAlgs = transport.ServerSigAlgs();
        if (link_.Auth().State().serviceAccepted && report_.serviceReply.empty())
            report_.serviceReply = "SERVICE_ACCEPT " + std::string(kService);
        if (transport.ServerDisconnectReason() != 0)
            report_.serverDisconnect =
                std::to_string(transport.ServerDisconnectReason()) + " " + transport.ServerDisconnectText();
    }

    void ReportSsh1(const v1::Client &v1)
    {
        if (const v1::CipherInfo *cipher = v1.ChosenCipher()) {
            report_.kex = "ssh1-session-key";
            report_.cipherOut = report_.cipherIn = std::string(cipher->displayName);
        }
        const v1::RsaKey &key = v1.ServerKeys().hostKey;
        if (key.modulus.empty())
            return;
        const std::vector<std::uint8_t> blob = v1::HostKeyBlob(key);
        report_.hostKey = "ssh-rsa (SSH-1)";
        report_.fingerprint = FormatFingerprint("ssh-rsa", static_cast<int>(key.bits), blob);
        report_.sha256Fingerprint = Sha256Fingerprint(blob);
    }

    // The padding and then the message whose answer ends the probe.
    void SendPadding()
    {
        SshTransport &transport = link_.Transport();
        std::vector<std::uint8_t> ignore;
        WireWriter w(ignore, kPadMessageBytes + 16);
        w.U8(kMsgIgnore);
        w.String(ByteView(std::vector<std::uint8_t>(kPadMessageBytes, 0x5a)));
        for (std::size_t sent = 0; sent < options_.padBytes && error_ == 0; sent += kPadMessageBytes)
            transport.Send(ignore);
        if (!LoggingIn()) {
            transport.Send(ByteView(&kUnknownMessage, 1));
            return;
        }
        std::vector<std::uint8_t> request;
        WireWriter r(request, 64);
        r.U8(kMsgGlobalRequest);
        r.String(kUnknownRequest);
        r.Bool(true);
        transport.Send(request);
    }

    bool LoggingIn() const { return !options_.user.empty(); }

    // The service (or the login) is done: end now, or after the padding.
    void Ready()
    {
        ready_ = true;
        done_ = options_.padBytes == 0;
        if (!done_)
            SendPadding();
    }

    // The input goes out as the server's window opens, a slice at a time, so that only a little of it
    // waits in the channel; the end of file follows the last byte.
    void FeedInput()
    {
        constexpr std::size_t kSlice = 64 * 1024;
        while (inputSent_ < options_.input.size() && link_.Pending() < kSlice) {
            const std::size_t n = std::min(kSlice, options_.input.size() - inputSent_);
            if (!link_.Send(ByteView(reinterpret_cast<const std::uint8_t *>(options_.input.data()) + inputSent_, n))) {
                error_ = GetErrorCode();
                return;
            }
            inputSent_ += n;
        }
        if (inputSent_ == options_.input.size() && !eofSent_) {
            eofSent_ = true;
            link_.Control(kControlEndOfFile);
        }
    }

    // The output is taken as it comes, so the link's buffer never holds the channel's window shut.
    void TakeOutput()
    {
        const ByteView bytes = link_.Buffered();
        if (bytes.empty())
            return;
        report_.outputBytes += bytes.size();
        if (options_.keepOutput)
            report_.output.append(bytes.begin(), bytes.end());
        link_.Consume(bytes.size());
    }

    // Link side.
    bool KeysDone() override
    {
        if (LoggingIn())
            return false;
        if (!SshUserAuth::SendServiceRequest(link_.Transport(), kService) && error_ == 0)
            error_ = link_.Transport().Error();
        return true;
    }
    bool LoginDone(SshUserAuth::Result result) override
    {
        switch (result) {
        case SshUserAuth::Result::Waiting:
            return false;
        case SshUserAuth::Result::Authenticated:
            report_.authentication = "USERAUTH_SUCCESS";
            if (options_.session)
                return false;
            Ready();
            return true;
        case SshUserAuth::Result::Stopped:
            report_.authentication = "STOPPED";
            error_ = link_.Auth().Error() != 0 ? link_.Auth().Error() : MakeErrorCode(qsErrorUnexpectedServerResponse);
            return false;
        case SshUserAuth::Result::Disconnected:
            report_.authentication = "DISCONNECT " + std::to_string(link_.Auth().DisconnectReason());
            error_ = link_.Auth().Error();
            return false;
        }
        return false;
    }
    void Message(const IncomingPacket &packet) override { Table().Dispatch(*this, packet); }

    // The probe's own messages: the service reply, then the answer that ends it.
    static const DispatchTable<Probe, void> &Table()
    {
        static const DispatchTable<Probe, void> table = [] {
            DispatchTable<Probe, void> t(&Probe::Unexpected);
            t.On(kMsgServiceAccept, &Probe::OnServiceAccept);
            t.On({kMsgUnimplemented, kMsgRequestFailure}, &Probe::OnEndAnswer);
            t.On(kMsgGlobalRequest, &Probe::OnAnnouncement);
            return t;
        }();
        return table;
    }
    void Unexpected(const IncomingPacket &)
    {
        if (error_ == 0)
            error_ = MakeErrorCode(qsErrorUnexpectedServerResponse);
    }
    void OnServiceAccept(const IncomingPacket &packet)
    {
        std::string_view name;
        WireReader r = packet.Fields();
        if (ready_ || !r.Text(name) || !r.Finish() || name != kService) {
            Unexpected(packet);
            return;
        }
        report_.serviceReply = "SERVICE_ACCEPT " + std::string(name);
        Ready();
    }
    void OnEndAnswer(const IncomingPacket &packet)
    {
        // Before a login the end message is answered with UNIMPLEMENTED, after it with REQUEST_FAILURE.
        const std::uint8_t expected = LoggingIn() ? kMsgRequestFailure : kMsgUnimplemented;
        if (!ready_ || packet.type != expected) {
            Unexpected(packet);
            return;
        }
        done_ = true;
    }
    void OnAnnouncement(const IncomingPacket &packet)
    {
        // After a login servers announce things of their own (OpenSSH its host keys, in a global request
        // that wants no reply).
        if (!ready_)
            Unexpected(packet);
    }

    const ProbeOptions &options_;
    ProbeReport &report_;
    SshLink link_;
    std::size_t inputSent_ = 0;
    bool eofSent_ = false;
    bool ready_ = false;
    bool done_ = false;
    ErrorCode error_ = 0;
};

}  // namespace

bool RunProbe(const ProbeOptions &options, ProbeReport &report)
{
    report = {};
    Probe probe(options, report);
    return probe.Run();
}

}  // namespace qs::ssh
