// User authentication against scripted server answers: each case is the server's packets in order and
// every message the client sends in return, written out as text, with the result it ends in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include <openssl/evp.h>

#include "ssh/auth/key_blob.h"
#include "ssh/engine/user_auth.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh/text_link.h"

namespace qs::ssh {
namespace {

using test::Bytes;
using test::Message;
using test::TextLink;
using Result = SshUserAuth::Result;

// The server's answer accepting the ssh-userauth service request.
Bytes Accept()
{
    return Message(kMsgServiceAccept, [](WireWriter &w) { w.String(std::string_view("ssh-userauth")); });
}
// `methods` is the comma list the server will still accept. `partial` set means the last request
// succeeded but more is needed.
Bytes Failure(std::string_view methods, bool partial = false)
{
    return Message(kMsgUserauthFailure, [&](WireWriter &w) {
        w.String(methods);
        w.Bool(partial);
    });
}
Bytes Success() { return Message(kMsgUserauthSuccess); }
Bytes Banner(const std::string &text)
{
    return Message(kMsgUserauthBanner, [&](WireWriter &w) {
        w.String(std::string_view(text));
        w.String(std::string_view("en"));
    });
}
Bytes ChangeRequest()
{
    return Message(kMsgUserauthPasswdChangeReq, [](WireWriter &w) {
        w.String(std::string_view("Your password has expired"));
        w.String(std::string_view("en"));
    });
}
Bytes ServiceRefused()
{
    // As a server without the service might answer: UNIMPLEMENTED with our request's sequence number.
    return Message(kMsgUnimplemented, [](WireWriter &w) { w.U32(3); });
}

// Appends one zero byte after the last field; each handler must reject the result as malformed.
Bytes Trailing(Bytes message)
{
    message.push_back(0);
    return message;
}

// One scripted conversation: the server packets fed in order, the exact lines TextLink must
// record, the Result after the last packet, and the error number.
struct Case {
    const char *name;
    std::vector<Bytes> server;
    std::vector<std::string> sent;
    Result result;
    std::uint32_t error;  // the error number once it ends, 0 for none
};

// These lines are what TextLink's decoder produces for each request; " [hidden]" shows that the
// request went out through SendHidden.
const std::string kNone = "USERAUTH_REQUEST alice ssh-connection none";
const std::string kPassword = "USERAUTH_REQUEST alice ssh-connection password FALSE s3cret [hidden]";
// The reply to a change request sends the same password as the new one, under the TRUE flag.
const std::string kChange = "USERAUTH_REQUEST alice ssh-connection password TRUE s3cret new='s3cret' [hidden]";
const std::string kUserauth = "SERVICE_REQUEST ssh-userauth";
const std::string kKeyboard = "USERAUTH_REQUEST alice ssh-connection keyboard-interactive";

// A keyboard-interactive INFO_REQUEST with (prompt, echo) pairs.
Bytes InfoRequest(const std::vector<std::pair<std::string, bool>> &prompts)
{
    // Uses the change-request type because the protocol gives INFO_REQUEST the same number. The
    // fields are name, instruction, an empty language, the prompt count, then each prompt with its
    // echo flag.
    return Message(kMsgUserauthPasswdChangeReq, [&](WireWriter &w) {
        w.String(std::string_view("name"));
        w.String(std::string_view("instruction"));
        w.String(std::string_view(""));
        w.U32(static_cast<std::uint32_t>(prompts.size()));
        for (const auto &[prompt, echo] : prompts) {
            w.String(std::string_view(prompt));
            w.Bool(echo);
        }
    });
}

// Each row is a dialogue. The client opens with SERVICE_REQUEST and, once accepted, a "none"
// request; each FAILURE list then picks the next method, and no method is tried twice. When
// ssh-userauth is refused, ssh-connection is asked for directly, and its acceptance counts as
// authenticated. Messages that are malformed, carry trailing bytes or arrive out of order end in
// DISCONNECT 2. A repeated refusal or prompt ends in DISCONNECT 13 instead of a loop.
const Case kCases[] = {
    {"none_accepted_sends_no_password", {Accept(), Success()}, {kUserauth, kNone}, Result::Authenticated, 0},
    {"password_accepted_with_banners_around",
     {Accept(), Banner("Welcome\r\n"), Failure("publickey,password"), Banner("Last login"), Success()},
     {kUserauth, kNone, kPassword},
     Result::Authenticated,
     0},
    {"wrong_password_is_sent_once_then_disconnect_13",
     {Accept(), Failure("publickey,password"), Failure("publickey,password")},
     {kUserauth, kNone, kPassword, "DISCONNECT 13 User authentication failed"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"partial_success_never_repeats_a_method",
     {Accept(), Failure("password", true), Failure("password", true)},
     {kUserauth, kNone, kPassword, "DISCONNECT 13 User authentication failed"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"no_method_we_can_use_disconnects_with_14",
     {Accept(), Failure("publickey,hostbased")},
     {kUserauth, kNone, "DISCONNECT 14 No supported authentication methods"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"method_names_match_whole_items_only",
     {Accept(), Failure("password-ish,xpassword")},
     {kUserauth, kNone, "DISCONNECT 14 No supported authentication methods"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"change_request_gets_the_same_password_as_new",
     {Accept(), Failure("password"), ChangeRequest(), Success()},
     {kUserauth, kNone, kPassword, kChange},
     Result::Authenticated,
     0},
    {"failure_after_change_request_ends_in_13",
     {Accept(), Failure("password"), ChangeRequest(), Failure("password")},
     {kUserauth, kNone, kPassword, kChange, "DISCONNECT 13 User authentication failed"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"connection_service_accepted_means_no_authentication",
     {ServiceRefused(), Accept()},
     {kUserauth, "SERVICE_REQUEST ssh-connection"},
     Result::Authenticated,
     0},
    {"both_services_refused_stops_without_sending",
     {ServiceRefused(), ServiceRefused(), Success()},
     {kUserauth, "SERVICE_REQUEST ssh-connection"},
     Result::Stopped,
     0},
    {"malformed_failure_is_a_protocol_error",
     {Accept(), Message(kMsgUserauthFailure, [](WireWriter &w) { w.U32(99); })},
     {kUserauth, kNone, "DISCONNECT 2 Malformed authentication failure"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"service_accept_with_trailing_bytes",
     {Trailing(Accept())},
     {kUserauth, "DISCONNECT 2 Malformed service accept"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"service_refusal_with_trailing_bytes",
     {Trailing(ServiceRefused())},
     {kUserauth, "DISCONNECT 2 Malformed unimplemented reply"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"banner_with_trailing_bytes",
     {Accept(), Trailing(Banner("hi"))},
     {kUserauth, kNone, "DISCONNECT 2 Malformed banner"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"success_with_trailing_bytes",
     {Accept(), Trailing(Success())},
     {kUserauth, kNone, "DISCONNECT 2 Malformed authentication success"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"failure_with_trailing_bytes",
     {Accept(), Trailing(Failure("password"))},
     {kUserauth, kNone, "DISCONNECT 2 Malformed authentication failure"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"change_request_with_trailing_bytes",
     {Accept(), Failure("password"), Trailing(ChangeRequest())},
     {kUserauth, kNone, kPassword, "DISCONNECT 2 Malformed password change request"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"decision_before_the_service_reply_is_a_protocol_error",
     {Success()},
     {kUserauth, "DISCONNECT 2 Unexpected message 52"},
     Result::Disconnected,
     qsErrorUnexpectedServerResponse},
    {"keyboard_interactive_gets_the_password_for_hidden_prompts_only",
     {Accept(), Failure("publickey,keyboard-interactive"), InfoRequest({{"Login: ", true}, {"Password: ", false}}),
      InfoRequest({}), Success()},
     {kUserauth, kNone, kKeyboard, "INFO_RESPONSE '' 's3cret' [hidden]", "INFO_RESPONSE [hidden]"},
     Result::Authenticated,
     0},
    {"keyboard_interactive_asking_again_fails_instead_of_looping",
     {Accept(), Failure("keyboard-interactive"), InfoRequest({{"Password: ", false}}),
      InfoRequest({{"Password: ", false}})},
     {kUserauth, kNone, kKeyboard, "INFO_RESPONSE 's3cret' [hidden]", "DISCONNECT 13 User authentication failed"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"keyboard_interactive_is_not_a_second_try_of_a_refused_password",
     {Accept(), Failure("password,keyboard-interactive"), Failure("password,keyboard-interactive")},
     {kUserauth, kNone, kPassword, "DISCONNECT 13 User authentication failed"},
     Result::Disconnected,
     qsErrorAuthenticationFailed},
    {"keyboard_interactive_with_too_many_prompts_is_malformed",
     {Accept(), Failure("keyboard-interactive"),
      InfoRequest(std::vector<std::pair<std::string, bool>>(kMaxPrompts + 1, {"p", false}))},
     {kUserauth, kNone, kKeyboard, "DISCONNECT 2 Malformed keyboard-interactive request"},
     Result::Disconnected,
     qsErrorInvalidServerResponse},
    {"unrelated_messages_while_waiting_are_ignored",
     {Accept(), Message(kMsgGlobalRequest), Failure("password"), Message(kMsgUserauthPasswdChangeReq + 1), Success()},
     {kUserauth, kNone, kPassword},
     Result::Authenticated,
     0},
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UserAuthTest : public ::testing::TestWithParam<Case> {};

TEST_P(UserAuthTest, SendsWhatThePasswordOnlyMachineSends)
{
    const Case &c = GetParam();
    TextLink link;
    SshUserAuth auth(link, "alice", "s3cret");
    // Start sends the service request and waits, so each script begins with the server's answer to
    // it.
    ASSERT_EQ(auth.Start(), Result::Waiting);
    Result result = Result::Waiting;
    for (const Bytes &packet : c.server)
        result = auth.Handle(IncomingPacket{packet[0], packet, 0});
    EXPECT_EQ(link.sent, c.sent);
    EXPECT_EQ(result, c.result);
    // Compared as a plain number, so rows with no error expect 0.
    EXPECT_EQ(ErrorNumber(auth.Error()), c.error);
    EXPECT_EQ(auth.State().passwordCopy.size(), 0u) << "the copy is wiped once the password is answered";
    EXPECT_TRUE(auth.State().banner.empty()) << "banners are dropped before each decision";
}

// Each instance is named after its case, so the names must be valid test-name text.
INSTANTIATE_TEST_SUITE_P(Answers, UserAuthTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(UserAuthStartTest, RefusesBadCredentialsBeforeSendingAnything)
{
    struct Start {
        std::string user, password;
        std::uint32_t error;
    };
    // An empty user name, a 101-character user name and an empty password are each refused.
    for (const Start &s :
         {Start{"", "pw", qsErrorInvalidUserName}, Start{std::string(101, 'u'), "pw", qsErrorInvalidUserName},
          Start{"alice", "", qsErrorInvalidPassword}}) {
        TextLink link;
        SshUserAuth auth(link, s.user, s.password);
        EXPECT_EQ(auth.Start(), Result::Stopped);
        // The reason is read through GetErrorCode rather than from the auth object.
        EXPECT_EQ(ErrorNumber(GetErrorCode()), s.error);
        EXPECT_TRUE(link.sent.empty());
    }
}

// A server sending banner after banner cannot grow the buffer without bound.
TEST(UserAuthBannerTest, BannerTextIsBoundedWhileWaiting)
{
    TextLink link;
    SshUserAuth auth(link, "alice", "s3cret");
    auth.Start();
    // After the service accept the client has sent its "none" request, so it is waiting for a
    // decision when the banners arrive.
    auth.Handle(IncomingPacket{kMsgServiceAccept, Accept(), 0});
    const Bytes banner = Banner(std::string(100000, 'b'));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(auth.Handle(IncomingPacket{kMsgUserauthBanner, banner, 0}), Result::Waiting);
    // Five 100000-byte banners make 500000 bytes, yet the stored text must stay within
    // kMaxBannerBytes plus one.
    EXPECT_LE(auth.State().banner.size(), kMaxBannerBytes + 1);
    // Banners draw no reply: only the service request and the "none" request were sent.
    EXPECT_EQ(link.sent.size(), 2u);
}

}  // namespace
}  // namespace qs::ssh

namespace qs::ssh {
namespace {

// Shares its type number with the change request, as PK_OK does in the protocol. It echoes the
// key's algorithm name and public blob, which tells the client the key would be accepted.
Bytes PkOk(const PrivateKey &key)
{
    return Message(kMsgUserauthPasswdChangeReq, [&](WireWriter &w) {
        w.String(std::string_view(key.Type()));
        w.String(key.PublicBlob());
    });
}

// Generates a fresh Ed25519 key through OpenSSL and wraps it with its wire type and public blob.
// Returns null when generation or blob encoding fails.
std::shared_ptr<const PrivateKey> NewEd25519()
{
    EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::string type;
    std::vector<std::uint8_t> blob;
    if (raw == nullptr || !PublicKeyBlob(raw, type, blob))
        return nullptr;
    return std::make_shared<PrivateKey>(raw, type, blob);
}

// The key goes first, as a query and then signed; the password follows when the server wants both, or
// when it does not take the key.
TEST(UserAuthKeyTest, KeyIsTriedFirstAndPartialSuccessGoesOnToThePassword)
{
    const std::shared_ptr<const PrivateKey> key = NewEd25519();
    ASSERT_TRUE(key);
    const std::string query = "USERAUTH_REQUEST alice ssh-connection publickey FALSE ssh-ed25519";
    const std::string signedRequest = "USERAUTH_REQUEST alice ssh-connection publickey TRUE ssh-ed25519 signed";
    struct Flow {
        const char *name;
        std::vector<Bytes> server;
        std::vector<std::string> sent;
        Result result;
    };
    // In the first flow, PK_OK leads to the signed request and partial success leads on to the
    // password. In the second, a refused query skips signing. In the third, the password is still
    // tried once after the signed key is refused, and then the client gives up.
    const Flow flows[] = {
        {"key_then_password",
         {Accept(), Failure("publickey,password"), PkOk(*key), Failure("password", true), Success()},
         {kUserauth, kNone, query, signedRequest, kPassword},
         Result::Authenticated},
        {"key_refused_then_password",
         {Accept(), Failure("publickey,password"), Failure("publickey,password"), Success()},
         {kUserauth, kNone, query, kPassword},
         Result::Authenticated},
        {"signed_key_refused_and_password_refused",
         {Accept(), Failure("publickey,password"), PkOk(*key), Failure("publickey,password"),
          Failure("publickey,password")},
         {kUserauth, kNone, query, signedRequest, kPassword, "DISCONNECT 13 User authentication failed"},
         Result::Disconnected},
    };
    for (const Flow &flow : flows) {
        SCOPED_TRACE(flow.name);
        TextLink link;
        SshUserAuth auth(link, "alice", "s3cret", key);
        // The session id is set before Start because the signed request's signature covers it.
        auth.SetSessionId(Bytes(32, 7));
        ASSERT_EQ(auth.Start(), Result::Waiting);
        Result result = Result::Waiting;
        for (const Bytes &packet : flow.server)
            result = auth.Handle(IncomingPacket{packet[0], packet, 0});
        EXPECT_EQ(link.sent, flow.sent);
        EXPECT_EQ(result, flow.result);
    }
}

// An RSA key signs with what the server's server-sig-algs offers, SHA-512 first; without a list, SHA-256.
TEST(UserAuthKeyTest, RsaKeyFollowsTheServersSignatureAlgorithms)
{
    EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048));
    std::string type;
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(raw != nullptr && PublicKeyBlob(raw, type, blob));
    const auto key = std::make_shared<const PrivateKey>(raw, type, blob);
    // An empty list falls back to SHA-256. When SHA-512 is offered it wins, even when listed after
    // SHA-256.
    for (const auto &[list, algorithm] : {std::pair{"", "rsa-sha2-256"}, {"ssh-ed25519,rsa-sha2-512", "rsa-sha2-512"},
                                          {"rsa-sha2-256,rsa-sha2-512", "rsa-sha2-512"}}) {
        TextLink link;
        // The empty password leaves the key as the only usable method.
        SshUserAuth auth(link, "alice", "", key);
        auth.SetServerSignatureAlgorithms(list);
        ASSERT_EQ(auth.Start(), Result::Waiting);
        for (const Bytes &packet : {Accept(), Failure("publickey")})
            auth.Handle(IncomingPacket{packet[0], packet, 0});
        // The chosen algorithm already appears in the first query, before any signing.
        EXPECT_EQ(link.sent.back(), "USERAUTH_REQUEST alice ssh-connection publickey FALSE " + std::string(algorithm))
            << list;
    }
}

// With a key, no password is needed; keyboard-interactive is then never tried.
TEST(UserAuthKeyTest, KeyWithoutPasswordUsesNoPasswordMethod)
{
    TextLink link;
    SshUserAuth auth(link, "alice", "", NewEd25519());
    ASSERT_EQ(auth.Start(), Result::Waiting);
    Result result = Result::Waiting;
    // The server offers only password-based methods. With no password neither can be used, so the
    // client ends with DISCONNECT 14.
    for (const Bytes &packet : {Accept(), Failure("password,keyboard-interactive")})
        result = auth.Handle(IncomingPacket{packet[0], packet, 0});
    EXPECT_EQ(result, Result::Disconnected);
    EXPECT_EQ(link.sent.back(), "DISCONNECT 14 No supported authentication methods");
}

}  // namespace
}  // namespace qs::ssh
