// SSH-2 user authentication (RFC 4252): asks for the "ssh-userauth" service (or finds that the server needs
// no authentication), learns the acceptable methods with "none", then tries each method the server lists
// once, in this order: the private key ("publickey": a query, then the signed request), the password
// (answering a change request with the same password), keyboard-interactive (RFC 4256, for servers that do
// not list "password": every hidden prompt gets the password, once). A partial success continues with the
// next method the server asks for. When nothing is left it gives up with a DISCONNECT. Driven by the owner
// of the transport: SetSessionId and Start once the first key exchange is done, then Handle for every
// message the transport hands up, until the result is no longer Waiting.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"
#include "ssh/algorithms/secure_bytes.h"
#include "ssh/auth/private_key.h"
#include "ssh/engine/dispatch_table.h"
#include "ssh/engine/messages.h"
#include "ssh/engine/service_link.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {

inline constexpr std::size_t kMaxUserName = 100;
// Banner text past this is dropped; banners are collected and never shown.
inline constexpr std::size_t kMaxBannerBytes = 131072;
// A keyboard-interactive request with more prompts is malformed; more rounds than this end the login.
inline constexpr std::uint32_t kMaxPrompts = 16;
inline constexpr int kMaxInfoRounds = 8;

struct SshAuthState {
    std::string userName;
    bool serviceAccepted = false;         // "ssh-userauth" was accepted
    bool noAuthenticationNeeded = false;  // "ssh-connection" was accepted directly, or authentication succeeded
    // The methods of the last USERAUTH_FAILURE.
    bool methodPublicKey = false;
    bool methodPassword = false;
    bool methodKeyboardInteractive = false;
    bool partialSuccess = false;  // the last method passed, and the server wants another one too
    SecureBytes passwordCopy;     // while a password request is outstanding
    int passwordAttempts = 0;
    bool keyTried = false;
    bool keyboardTried = false;
    int infoRounds = 0;           // keyboard-interactive requests answered
    bool passwordPrompted = false;  // a keyboard-interactive round was answered with the password
    enum class Method { None, PublicKey, Password, KeyboardInteractive } lastMethod = Method::None;
    std::string banner;
};

class SshUserAuth {
  public:
    enum class Result {
        Waiting,        // a request is outstanding
        Authenticated,  // the connection protocol may start
        Stopped,        // the server refused both services; nothing more was sent
        Disconnected,   // we sent DISCONNECT; Error() says why
    };

    // `key` may be null; with a key the password may be empty (then only the key is tried).
    SshUserAuth(ServiceLink &link, std::string_view user, std::string_view password,
                std::shared_ptr<const PrivateKey> key = nullptr);

    // The exchange hash of the first key exchange, which public-key signatures cover.
    void SetSessionId(ByteView sessionId) { sessionId_.assign(sessionId.begin(), sessionId.end()); }
    // The server's server-sig-algs list (EXT_INFO), which picks the RSA signature; empty when none came.
    void SetServerSignatureAlgorithms(std::string_view list) { serverSigAlgs_.assign(list); }
    // Step 1. An empty or over-long user name, or neither password nor key, stops at once with
    // qsErrorInvalidUserName / qsErrorInvalidPassword, before anything is sent.
    Result Start();
    Result Handle(const IncomingPacket &packet);

    const SshAuthState &State() const { return state_; }
    ErrorCode Error() const { return error_; }
    // The reason code of the DISCONNECT we sent (Result::Disconnected).
    std::uint32_t DisconnectReason() const { return reason_; }

    static bool SendServiceRequest(ServiceLink &link, std::string_view service);

  private:
    enum class Step { Idle, UserauthService, ConnectionService, MethodsAsked, Done };

    static const DispatchTable<SshUserAuth, Result> &Table();

    Result OnServiceReply(const IncomingPacket &packet);
    Result OnDecision(const IncomingPacket &packet);
    Result OnFailure(const IncomingPacket &packet);
    // Message 60: its meaning depends on the method last asked for.
    Result OnMethodReply(const IncomingPacket &packet);
    Result OnPasswordChange(const IncomingPacket &packet);
    Result OnPublicKeyOk(const IncomingPacket &packet);
    Result OnInfoRequest(const IncomingPacket &packet);
    Result OnBanner(const IncomingPacket &packet);
    Result Ignore(const IncomingPacket &packet);
    Result Unexpected(const IncomingPacket &packet);
    Result Malformed(std::string_view what);
    // The next method the server accepts that has not been tried, or the end.
    Result NextMethod();
    // Message type, user name, service and method: how every request begins.
    void WriteRequestStart(WireWriter &w, std::string_view method) const;
    bool SendNone();
    bool SendPassword(bool change);
    bool SendKeyboardInteractive();
    // The public-key request: a query without signature, or the signed request.
    bool SendPublicKey(bool sign);
    Result Succeed();
    Result Stop();
    Result Fail(std::uint32_t reason, std::string_view message, ErrorCode error);

    ServiceLink &link_;
    SecureBytes password_;
    std::shared_ptr<const PrivateKey> key_;
    std::vector<std::uint8_t> sessionId_;
    std::string serverSigAlgs_;
    SshAuthState state_;
    Step step_ = Step::Idle;
    Result result_ = Result::Waiting;
    ErrorCode error_ = 0;
    std::uint32_t reason_ = 0;
};

}  // namespace qs::ssh
