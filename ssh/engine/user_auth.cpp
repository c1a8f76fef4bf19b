/*
 * Runs the client side of SSH user authentication over a ServiceLink: the owner calls Start, then
 * passes each incoming message to Handle until the result leaves Waiting. Start asks for the
 * "ssh-userauth" service; once accepted, a "none" request learns the server's methods, and each
 * FAILURE moves NextMethod on to the public key, then the password or keyboard-interactive, each
 * tried once. A static table routes messages by type, and the current Step decides which ones are
 * accepted. Every message that carries the password is sent padded through SendHidden and wiped,
 * and the per-attempt password copy is cleared on every ending.
 */
#include "ssh/engine/user_auth.h"

#include <algorithm>
#include <functional>

#include <openssl/crypto.h>

#include "core/error/last_error.h"
#include "ssh/wire/name_list.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

constexpr std::string_view kUserauthService = "ssh-userauth";
constexpr std::string_view kConnectionService = "ssh-connection";
// Room for the fields around the user name, the password and the key's blob and signature.
constexpr std::size_t kRequestOverhead = 128;
// Share of a public-key request's cap left for the key's blob and signature; with more than this
// the writer is no longer Ok and SendPublicKey returns false.
constexpr std::size_t kMaxKeyFields = 8192;
// Message 60 is the password change request, the public key's PK_OK or keyboard-interactive's
// INFO_REQUEST, after the method that was asked for; 61 is the client's INFO_RESPONSE.
constexpr std::uint8_t kMsgMethodReply = kMsgUserauthPasswdChangeReq;
constexpr std::uint8_t kMsgInfoResponse = kMsgUserauthPasswdChangeReq + 1;

// Sends `message` (built through a writer capped at `cap`, with no copy left when it reallocates) and wipes it.
bool SendWiped(ServiceLink &link, std::size_t cap, bool hidden, const std::function<void(WireWriter &)> &fields)
{
    // The reserve below gives the buffer its whole capacity up front, so the writer fills it in
    // place and the only copy of the secret is the one wiped at the end.
    std::vector<std::uint8_t> message;
    message.reserve(cap);
    WireWriter w(message, cap);
    fields(w);
    const bool sent = w.Ok() && (hidden ? link.SendHidden(message) : link.Send(message));
    if (!message.empty())
        OPENSSL_cleanse(message.data(), message.size());
    return sent;
}

}  // namespace

SshUserAuth::SshUserAuth(ServiceLink &link, std::string_view user, std::string_view password,
                         std::shared_ptr<const PrivateKey> key)
    : link_(link), key_(std::move(key))
{
    // The password is copied into its own buffer, so the caller's string need not outlive this
    // object.
    state_.userName.assign(user);
    password_.Resize(password.size());
    std::copy(password.begin(), password.end(), password_.data());
}

bool SshUserAuth::SendServiceRequest(ServiceLink &link, std::string_view service)
{
    std::vector<std::uint8_t> request;
    WireWriter w(request, kRequestOverhead);
    w.U8(kMsgServiceRequest);
    w.String(service);
    return w.Ok() && link.Send(request);
}

SshUserAuth::Result SshUserAuth::Start()
{
    // A user name is needed, plus at least one secret to offer; failing either, no message is sent
    // and Start returns Stopped with the error stored.
    if (state_.userName.empty() || state_.userName.size() > kMaxUserName)
        error_ = MakeErrorCode(qsErrorInvalidUserName);
    else if (password_.size() == 0 && !key_)
        error_ = MakeErrorCode(qsErrorInvalidPassword);
    if (error_ != 0) {
        SetErrorCode(error_);
        step_ = Step::Idle;
        return result_ = Result::Stopped;
    }
    step_ = Step::UserauthService;
    if (!SendServiceRequest(link_, kUserauthService))
        return Stop();
    return result_ = Result::Waiting;
}

const DispatchTable<SshUserAuth, SshUserAuth::Result> &SshUserAuth::Table()
{
    // Built on the first call only; types the table does not list go to Unexpected, which
    // disconnects with a protocol error.
    static const DispatchTable<SshUserAuth, Result> table = [] {
        DispatchTable<SshUserAuth, Result> t(&SshUserAuth::Unexpected);
        // A refused service may come back as UNIMPLEMENTED.
        t.On({kMsgServiceAccept, kMsgUnimplemented}, &SshUserAuth::OnServiceReply);
        t.On({kMsgUserauthFailure, kMsgUserauthSuccess, kMsgMethodReply}, &SshUserAuth::OnDecision);
        t.On(kMsgUserauthBanner, &SshUserAuth::OnBanner);
        // Connection-layer messages and the client's own method number mean nothing here and are let pass.
        t.On(kMsgInfoResponse, &SshUserAuth::Ignore);
        for (int type = kMsgGlobalRequest; type <= kMsgChannelFailure; ++type)
            t.On(static_cast<std::uint8_t>(type), &SshUserAuth::Ignore);
        return t;
    }();
    return table;
}

SshUserAuth::Result SshUserAuth::Handle(const IncomingPacket &packet)
{
    // Once stopped, disconnected or authenticated, each later message only returns that last
    // result.
    if (result_ != Result::Waiting || step_ == Step::Idle || step_ == Step::Done)
        return result_;
    return Table().Dispatch(*this, packet);
}

SshUserAuth::Result SshUserAuth::Ignore(const IncomingPacket &) { return result_; }

SshUserAuth::Result SshUserAuth::Unexpected(const IncomingPacket &packet)
{
    return Fail(kDisconnectProtocolError, "Unexpected message " + std::to_string(packet.type),
                qsErrorUnexpectedServerResponse);
}

SshUserAuth::Result SshUserAuth::Malformed(std::string_view what)
{
    return Fail(kDisconnectProtocolError, "Malformed " + std::string(what), qsErrorInvalidServerResponse);
}

SshUserAuth::Result SshUserAuth::OnServiceReply(const IncomingPacket &packet)
{
    if (step_ != Step::UserauthService && step_ != Step::ConnectionService)
        return Unexpected(packet);
    WireReader r = packet.Fields();
    std::string_view name;
    std::uint32_t sequence = 0;
    const bool accepted = packet.type == kMsgServiceAccept;
    // SERVICE_ACCEPT carries the service name (not compared here); UNIMPLEMENTED carries the
    // refused packet's sequence number.
    if (accepted ? !(r.Text(name) && r.Finish()) : !(r.U32(sequence) && r.Finish()))
        return Malformed(accepted ? "service accept" : "unimplemented reply");
    // After "ssh-userauth" was refused, "ssh-connection" was asked for directly: its acceptance
    // means the server needs no authentication, and its refusal stops without a DISCONNECT.
    if (step_ == Step::ConnectionService) {
        if (!accepted)
            return Stop();
        state_.noAuthenticationNeeded = true;
        return Succeed();
    }
    if (!accepted) {
        step_ = Step::ConnectionService;
        if (!SendServiceRequest(link_, kConnectionService))
            return Stop();
        return result_;
    }
    state_.serviceAccepted = true;
    step_ = Step::MethodsAsked;
    // The "none" request is sent to get the server's list of methods in its FAILURE reply.
    if (!SendNone())
        return Stop();
    return result_;
}

SshUserAuth::Result SshUserAuth::OnBanner(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view text, language;
    if (!r.Text(text) || !r.Text(language) || !r.Finish())
        return Malformed("banner");
    // At most kMaxBannerBytes + 1 bytes are kept: with kMaxBannerBytes already held, the count is
    // 1, and after that the check fails and later banners add nothing.
    if (state_.banner.size() <= kMaxBannerBytes)
        state_.banner.append(text.substr(0, kMaxBannerBytes + 1 - state_.banner.size()));
    return result_;
}

SshUserAuth::Result SshUserAuth::OnDecision(const IncomingPacket &packet)
{
    if (step_ != Step::MethodsAsked)
        return Unexpected(packet);
    // Banners only ever precede a decision; none is shown.
    state_.banner.clear();
    // Message 60 keeps the password copy, since a password change request is answered with it;
    // SUCCESS and FAILURE end the attempt, so the copy is wiped first.
    if (packet.type == kMsgMethodReply)
        return OnMethodReply(packet);
    state_.passwordCopy.Clear();
    if (packet.type == kMsgUserauthSuccess)
        return packet.Fields().Finish() ? Succeed() : Malformed("authentication success");
    return OnFailure(packet);
}

SshUserAuth::Result SshUserAuth::OnFailure(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view methods;
    bool partial = false;
    if (!r.NameList(methods) || !r.Bool(partial) || !r.Finish())
        return Malformed("authentication failure");
    // Only these three method names are looked for; the list is stored again on every FAILURE, so
    // each choice follows the server's latest offer.
    state_.methodPublicKey = NameListContains(methods, "publickey");
    state_.methodPassword = NameListContains(methods, "password");
    state_.methodKeyboardInteractive = NameListContains(methods, "keyboard-interactive");
    state_.partialSuccess = partial;
    return NextMethod();
}

SshUserAuth::Result SshUserAuth::NextMethod()
{
    const bool password = password_.size() > 0;
    // One attempt per secret: keyboard-interactive only stands in for a password method not offered.
    const bool passwordUsed = state_.passwordAttempts > 0 || state_.keyboardTried;
    bool sent = true;
    if (key_ && state_.methodPublicKey && !state_.keyTried) {
        state_.keyTried = true;
        sent = SendPublicKey(false);
    } else if (password && state_.methodPassword && !passwordUsed) {
        ++state_.passwordAttempts;
        // A fresh copy for each attempt, because OnDecision and the endings clear it and
        // SendPassword reads only the copy.
        state_.passwordCopy.Resize(password_.size());
        std::copy(password_.data(), password_.data() + password_.size(), state_.passwordCopy.data());
        sent = SendPassword(false);
    } else if (password && state_.methodKeyboardInteractive && !passwordUsed) {
        state_.keyboardTried = true;
        sent = SendKeyboardInteractive();
    } else if (state_.keyTried || passwordUsed) {
        return Fail(kDisconnectAuthCancelledByUser, "User authentication failed", qsErrorAuthenticationFailed);
    } else {
        return Fail(kDisconnectNoMoreAuthMethods, "No supported authentication methods", qsErrorAuthenticationFailed);
    }
    return sent ? result_ : Stop();
}

SshUserAuth::Result SshUserAuth::OnMethodReply(const IncomingPacket &packet)
{
    switch (state_.lastMethod) {
    case SshAuthState::Method::Password:
        return OnPasswordChange(packet);
    case SshAuthState::Method::PublicKey:
        return OnPublicKeyOk(packet);
    case SshAuthState::Method::KeyboardInteractive:
        return OnInfoRequest(packet);
    // A 60 after the "none" request has no meaning and ends the connection.
    case SshAuthState::Method::None:
        break;
    }
    return Unexpected(packet);
}

SshUserAuth::Result SshUserAuth::OnPasswordChange(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view prompt, language;
    if (!r.Text(prompt) || !r.Text(language) || !r.Finish())
        return Malformed("password change request");
    // The prompt is not shown; the same password is offered as both old and new.
    return SendPassword(true) ? result_ : Stop();
}

SshUserAuth::Result SshUserAuth::OnPublicKeyOk(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view algorithm;
    ByteView blob;
    if (!r.Text(algorithm) || !r.String(blob) || !r.Finish())
        return Malformed("public key reply");
    const ByteView ours = key_->PublicBlob();
    // PK_OK must name the algorithm and the blob this client would sign with; anything else is
    // treated as an unexpected message.
    if (algorithm != key_->SignatureAlgorithm(serverSigAlgs_) || !std::equal(blob.begin(), blob.end(), ours.begin(), ours.end()))
        return Unexpected(packet);
    // When signing or sending fails, the next method is tried instead of giving up.
    return SendPublicKey(true) ? result_ : NextMethod();
}

SshUserAuth::Result SshUserAuth::OnInfoRequest(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view name, instruction, language, prompt;
    std::uint32_t count = 0;
    // The prompt count is checked against kMaxPrompts before the echo flags are allocated.
    if (!r.Text(name) || !r.Text(instruction) || !r.Text(language) || !r.U32(count) || count > kMaxPrompts)
        return Malformed("keyboard-interactive request");
    std::vector<bool> echo(count);
    bool hidden = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        bool shown = false;
        if (!r.Text(prompt) || !r.Bool(shown))
            return Malformed("keyboard-interactive request");
        echo[i] = shown;
        hidden = hidden || !shown;
    }
    if (!r.Finish())
        return Malformed("keyboard-interactive request");
    // The password is given once: asked again, it was wrong, and answering again would only loop.
    if ((hidden && state_.passwordPrompted) || ++state_.infoRounds > kMaxInfoRounds)
        return Fail(kDisconnectAuthCancelledByUser, "User authentication failed", qsErrorAuthenticationFailed);
    state_.passwordPrompted = state_.passwordPrompted || hidden;
    const ByteView secret = password_.View();
    // Each answer is a 4-byte length plus at most the password: two prompts and an 8-byte password
    // give a cap of 128 + 2 * 12 = 152.
    const bool sent = SendWiped(link_, kRequestOverhead + count * (secret.size() + 4), true, [&](WireWriter &w) {
        w.U8(kMsgInfoResponse);
        w.U32(count);
        // Prompts shown as typed (a user name, a choice) get an empty answer: there is nothing to give.
        for (const bool shown : echo)
            w.String(shown ? ByteView() : secret);
    });
    return sent ? result_ : Stop();
}

void SshUserAuth::WriteRequestStart(WireWriter &w, std::string_view method) const
{
    // Common head of USERAUTH_REQUEST: user name, the service to start afterwards
    // ("ssh-connection") and the method name.
    w.U8(kMsgUserauthRequest);
    w.String(std::string_view(state_.userName));
    w.String(kConnectionService);
    w.String(method);
}

bool SshUserAuth::SendNone()
{
    // Remembered so that a later message 60 can be routed to the right method.
    state_.lastMethod = SshAuthState::Method::None;
    return SendWiped(link_, kRequestOverhead + state_.userName.size(), false,
                     [this](WireWriter &w) { WriteRequestStart(w, "none"); });
}

bool SshUserAuth::SendPassword(bool change)
{
    state_.lastMethod = SshAuthState::Method::Password;
    const ByteView secret = state_.passwordCopy.View();
    // A change request is answered with the same password as the new one: the server asked for a new
    // password and an empty one could be stored.
    const std::size_t cap = kRequestOverhead + state_.userName.size() + secret.size() * (change ? 2 : 1);
    // Sent hidden, so the padding keeps the password's length from showing on the wire.
    return SendWiped(link_, cap, true, [&](WireWriter &w) {
        WriteRequestStart(w, "password");
        w.Bool(change);
        w.String(secret);
        if (change)
            w.String(secret);
    });
}

bool SshUserAuth::SendKeyboardInteractive()
{
    state_.lastMethod = SshAuthState::Method::KeyboardInteractive;
    // No secret is sent here; the password goes out only in the INFO_RESPONSE that follows.
    return SendWiped(link_, kRequestOverhead + state_.userName.size(), false, [this](WireWriter &w) {
        WriteRequestStart(w, "keyboard-interactive");
        w.String(std::string_view());  // language tag
        w.String(std::string_view());  // submethods
    });
}

// With sign false this only asks whether the key would be accepted, and the server answers PK_OK
// or FAILURE; with sign true the signed request is sent.
bool SshUserAuth::SendPublicKey(bool sign)
{
    state_.lastMethod = SshAuthState::Method::PublicKey;
    const std::string_view algorithm = key_->SignatureAlgorithm(serverSigAlgs_);
    const std::size_t cap = kRequestOverhead + state_.userName.size() + sessionId_.size() + kMaxKeyFields;
    // What is signed: the session identifier, then the request up to the signature (RFC 4252 section 7).
    std::vector<std::uint8_t> request;
    WireWriter w(request, cap);
    WriteRequestStart(w, "publickey");
    w.Bool(sign);
    w.String(algorithm);
    w.String(key_->PublicBlob());
    if (sign) {
        std::vector<std::uint8_t> signed_, signature;
        WireWriter s(signed_, cap);
        s.String(ByteView(sessionId_));
        // The request as written so far (everything up to the signature) is appended as raw bytes
        // after the session identifier string.
        s.Bytes(request);
        if (!s.Ok() || !key_->Sign(algorithm, signed_, signature))
            return false;
        w.String(ByteView(signature));
    }
    // Sent without padding or wiping: the request holds only public data and a signature.
    return w.Ok() && link_.Send(request);
}

SshUserAuth::Result SshUserAuth::Succeed()
{
    state_.passwordCopy.Clear();
    state_.banner.clear();
    // Set on every success, as after a service accepted with no authentication.
    state_.noAuthenticationNeeded = true;
    step_ = Step::Done;
    return result_ = Result::Authenticated;
}

SshUserAuth::Result SshUserAuth::Stop()
{
    state_.passwordCopy.Clear();
    // No DISCONNECT is sent here, unlike Fail; the link may already have failed, and the owner
    // decides what follows.
    step_ = Step::Idle;
    return result_ = Result::Stopped;
}

SshUserAuth::Result SshUserAuth::Fail(std::uint32_t reason, std::string_view message, ErrorCode error)
{
    state_.passwordCopy.Clear();
    // The link sends DISCONNECT with this reason and text, then ends the connection.
    link_.Disconnect(reason, message);
    reason_ = reason;
    error_ = MakeErrorCode(error);
    SetErrorCode(error_);
    step_ = Step::Idle;
    return result_ = Result::Disconnected;
}

}  // namespace qs::ssh
