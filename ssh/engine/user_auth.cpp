#include "ssh/engine/user_auth.h"

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>

#include "core/error/last_error.h"
#include "ssh/wire/name_list.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

constexpr std::string_view kUserauthService = "ssh-userauth";
constexpr std::string_view kConnectionService = "ssh-connection";
// Room for the fields around the user name and the password.
constexpr std::size_t kRequestOverhead = 128;

}  // namespace

SshUserAuth::SshUserAuth(ServiceLink &link, std::string_view user, std::string_view password) : link_(link)
{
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
    if (state_.userName.empty() || state_.userName.size() > kMaxUserName)
        error_ = MakeErrorCode(qsErrorInvalidUserName);
    else if (password_.size() == 0)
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
    static const DispatchTable<SshUserAuth, Result> table = [] {
        DispatchTable<SshUserAuth, Result> t(&SshUserAuth::Unexpected);
        // A refused service may come back as UNIMPLEMENTED.
        t.On({kMsgServiceAccept, kMsgUnimplemented}, &SshUserAuth::OnServiceReply);
        t.On({kMsgUserauthFailure, kMsgUserauthSuccess, kMsgUserauthPasswdChangeReq}, &SshUserAuth::OnDecision);
        t.On(kMsgUserauthBanner, &SshUserAuth::OnBanner);
        // Connection-layer messages and the other method's number mean nothing here and are let pass.
        t.On(kMsgUserauthPasswdChangeReq + 1, &SshUserAuth::Ignore);
        for (int type = kMsgGlobalRequest; type <= kMsgChannelFailure; ++type)
            t.On(static_cast<std::uint8_t>(type), &SshUserAuth::Ignore);
        return t;
    }();
    return table;
}

SshUserAuth::Result SshUserAuth::Handle(const IncomingPacket &packet)
{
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
    if (accepted ? !(r.Text(name) && r.Finish()) : !(r.U32(sequence) && r.Finish()))
        return Malformed(accepted ? "service accept" : "unimplemented reply");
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
    if (!SendRequest("none", false))
        return Stop();
    return result_;
}

SshUserAuth::Result SshUserAuth::OnBanner(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    std::string_view text, language;
    if (!r.Text(text) || !r.Text(language) || !r.Finish())
        return Malformed("banner");
    if (state_.banner.size() <= kMaxBannerBytes)
        state_.banner.append(text.substr(0, kMaxBannerBytes + 1 - state_.banner.size()));
    return result_;
}

SshUserAuth::Result SshUserAuth::OnDecision(const IncomingPacket &packet)
{
    if (step_ != Step::MethodsAsked && step_ != Step::PasswordSent)
        return Unexpected(packet);
    // Banners only ever precede a decision; none is shown.
    state_.banner.clear();
    return step_ == Step::PasswordSent ? OnPasswordAnswer(packet) : OnAnswer(packet);
}

SshUserAuth::Result SshUserAuth::OnAnswer(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    if (packet.type == kMsgUserauthSuccess)
        return r.Finish() ? Succeed() : Malformed("authentication success");
    if (packet.type != kMsgUserauthFailure)
        return Unexpected(packet);
    std::string_view methods;
    bool partial = false;  // a partial success is a failure like any other
    if (!r.NameList(methods) || !r.Bool(partial) || !r.Finish())
        return Malformed("authentication failure");
    state_.methodPublicKey = NameListContains(methods, "publickey");
    state_.methodPassword = NameListContains(methods, "password");
    state_.methodKeyboardInteractive = NameListContains(methods, "keyboard-interactive");
    if (!state_.methodPassword)
        return Fail(kDisconnectNoMoreAuthMethods, "No supported authentication methods", qsErrorAuthenticationFailed);
    if (++state_.passwordAttempts > 1)
        return Fail(kDisconnectAuthCancelledByUser, "User authentication failed", qsErrorAuthenticationFailed);
    state_.passwordCopy.Resize(password_.size());
    std::copy(password_.data(), password_.data() + password_.size(), state_.passwordCopy.data());
    step_ = Step::PasswordSent;
    if (!SendRequest("password", false))
        return Stop();
    return result_;
}

SshUserAuth::Result SshUserAuth::OnPasswordAnswer(const IncomingPacket &packet)
{
    if (packet.type == kMsgUserauthPasswdChangeReq) {
        WireReader r = packet.Fields();
        std::string_view prompt, language;
        if (!r.Text(prompt) || !r.Text(language) || !r.Finish())
            return Malformed("password change request");
        // The prompt is not shown; the same password is offered as both old and new.
        if (!SendRequest("password", true))
            return Stop();
        return result_;
    }
    state_.passwordCopy.Clear();
    step_ = Step::MethodsAsked;
    return OnAnswer(packet);
}

bool SshUserAuth::SendRequest(std::string_view method, bool change)
{
    const bool password = method == "password";
    const ByteView secret = state_.passwordCopy.View();
    // Reserved whole so that no reallocation leaves a copy of the password behind; wiped after sending.
    // A change request is answered with the same password as the new one: the server asked for a new
    // password and an empty one could be stored.
    const std::size_t cap = kRequestOverhead + state_.userName.size() + secret.size() * (change ? 2 : 1);
    std::vector<std::uint8_t> request;
    request.reserve(cap);
    WireWriter w(request, cap);
    w.U8(kMsgUserauthRequest);
    w.String(std::string_view(state_.userName));
    w.String(kConnectionService);
    w.String(method);
    if (password) {
        w.Bool(change);
        w.String(secret);
        if (change)
            w.String(secret);
    }
    state_.lastMethod = password ? SshAuthState::Method::Password : SshAuthState::Method::None;
    const bool sent = w.Ok() && (password ? link_.SendHidden(request) : link_.Send(request));
    if (!request.empty())
        OPENSSL_cleanse(request.data(), request.size());
    return sent;
}

SshUserAuth::Result SshUserAuth::Succeed()
{
    state_.passwordCopy.Clear();
    state_.banner.clear();
    state_.noAuthenticationNeeded = true;
    step_ = Step::Done;
    return result_ = Result::Authenticated;
}

SshUserAuth::Result SshUserAuth::Stop()
{
    state_.passwordCopy.Clear();
    step_ = Step::Idle;
    return result_ = Result::Stopped;
}

SshUserAuth::Result SshUserAuth::Fail(std::uint32_t reason, std::string_view message, ErrorCode error)
{
    state_.passwordCopy.Clear();
    link_.Disconnect(reason, message);
    reason_ = reason;
    error_ = MakeErrorCode(error);
    SetErrorCode(error_);
    step_ = Step::Idle;
    return result_ = Result::Disconnected;
}

}  // namespace qs::ssh
