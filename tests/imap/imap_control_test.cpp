// ImapClient driven by name, as a script host drives it, against Dovecot (tests/peers): login and its
// failures, the mailbox list, selection, a message and a part octet for octet as imaplib reads them,
// flags, copy, append and expunge, getters that leave the server as it was, and the certificate policy
// before LOGIN.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error/error_codes.h"
#include "imap/control/imap_client.h"
#include "platform/automation/invoke.h"
#include "platform/automation/safearray.h"
#include "tests/control/session_control_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/imap/reference_client.h"

namespace qs::imap {
namespace {

using test::Env;
using test::Reference;

// Builds the HRESULT the control returns when it raises error `number` by OR-ing the number into a
// fixed high part, so Put results can be compared against it.
constexpr HRESULT Raised(std::uint32_t number) { return static_cast<HRESULT>(0x800A0000u | number); }

// Three messages: plain ASCII, a multipart whose second part carries 8-bit octets, one to delete.
const std::vector<std::string> kMessages = {
    "From: a@example.test\r\nSubject: first\r\nMessage-ID: <c0@example.test>\r\n\r\nfirst body\r\n",
    "From: a@example.test\r\nSubject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nplain part\r\n--b\r\nContent-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: 8bit\r\n\r\n\x01\x02\xfe\xff\x80 octets\r\n--b--\r\n",
    "From: a@example.test\r\nSubject: third\r\n\r\nthird body\r\n",
};

class ImapControlTest : public test::SessionControlTest<ImapClient> {
  protected:
    void SetUp() override
    {
        SessionControlTest::SetUp();
        // Both the peer port and the reference client must be configured; otherwise every test
        // here is skipped rather than failed.
        if (Env("QS_PEER_IMAP_PORT").empty() || Env("QS_IMAP_REFERENCE").empty())
            GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
        port_ = std::stoi(Env("QS_PEER_IMAP_PORT"));
        // Without QS_PEERS_DIR the authority is looked for under /tmp/qpeers.
        ca_ = Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem";
        // The mailbox name joins the process id and the test name, so concurrent runs and separate
        // tests get different mailboxes.
        mailbox_ = "qsctl" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        // Both mailboxes are deleted through the reference client whether or not the test created
        // them, and the replies are not checked.
        for (const std::string &box : {mailbox_, mailbox_ + "-copy"})
            Reference({"delete", box});
        SessionControlTest::TearDown();
    }
    void Seed()
    {
        // A reply of "failed" from the reference client stops the seeding.
        ASSERT_NE(Reference({"create", mailbox_}), "failed");
        std::vector<std::string> args{"append", mailbox_};
        // Each message goes to its own file in the temporary directory, and all are appended in
        // one call; the tests below take them as messages 1 to 3 in this order.
        for (std::size_t i = 0; i < kMessages.size(); ++i) {
            args.push_back(dir_.path() + "/m" + std::to_string(i));
            // Binary mode keeps the CRLFs and 8-bit octets unchanged.
            std::ofstream(args.back(), std::ios::binary) << kMessages[i];
        }
        ASSERT_NE(Reference(args), "failed");
    }
    // Connect as the test user (STARTTLS with Secure), trusting the peers' authority.
    LONG Login(int port, const std::string &password = Env("QS_PEER_IMAP_PASSWORD"), HRESULT *hr = nullptr)
    {
        // The authority is set before every connect, so the STARTTLS validation started by Secure
        // trusts the peers' certificate.
        EXPECT_EQ(driver_->Put("CertificateStore", Variant(ca_)), S_OK);
        // Host, port, user and password go to Connect, whose result the tests compare with error
        // numbers, 0 meaning success.
        return Connect({Variant("127.0.0.1"), Variant(port), Variant(Env("QS_PEER_IMAP_USER")), Variant(password)}, hr);
    }
    // The FLAGS item imaplib reads for message n of the test mailbox.
    std::string TheirFlags(int n) { return Reference({"flags", mailbox_, std::to_string(n)}); }
    // An indexed property: the call's result; the value as text into `*text`.
    HRESULT Item(const char *name, LONG index, std::string *text)
    {
        // The index is the property's only argument.
        Variant args[] = {Variant(static_cast<int>(index))};
        Variant value;
        automation::ExcepInfo excep;
        const HRESULT hr = automation::InvokeByName(driver_->control(), name, DISPATCH_PROPERTYGET,
                                                    automation::AsVariants(args, 1), &value, &excep);
        *text = value.text();
        // A raised error arrives as DISP_E_EXCEPTION, so the exception's own result is returned
        // instead; this is what lets callers compare against CTL_E_SUBSCRIPTOUTOFRANGE. `*text` is
        // filled either way.
        return hr == DISP_E_EXCEPTION ? excep.result() : hr;
    }
    static std::string Bytes(const Variant &array)
    {
        void *bytes = nullptr;
        // The array stays locked while its element count of octets is copied out, and is unlocked
        // afterwards.
        SafeArrayAccessData(array.parray, &bytes);
        std::string data(static_cast<const char *>(bytes), automation::ArrayElementCount(array.parray));
        SafeArrayUnaccessData(array.parray);
        return data;
    }
    // GetMessage(n, part, byte array, options) and the octets it delivered.
    std::string Fetched(int n, int part, int options)
    {
        // An empty byte array is passed by reference so GetMessage can fill or replace it.
        Variant data = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 0), VT_UI1);
        EXPECT_EQ(ErrorResult("GetMessage", {Variant(n), Variant(part), Variant::Ref(&data), Variant(options)}), 0)
            << driver_->error();
        // If GetMessage left something other than a byte array, the marker text cannot equal any
        // expected content, so the comparison fails.
        return data.vt == (VT_ARRAY | VT_UI1) ? Bytes(data) : "<not an array>";
    }

    int port_ = 0;
    std::string ca_;
    std::string mailbox_;
    // Holds the seed files, the reference dumps and the stored message for one test.
    test::TemporaryDirectory dir_{"imap-control"};
};

TEST_F(ImapControlTest, ConnectLogsInAndAFailedLoginLeavesNoSession)
{
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_NE(driver_->Long("Handle"), -1);
    EXPECT_EQ(driver_->Long("ResultCode"), kImapOk);
    // An open session goes over to events and back.
    EXPECT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    EXPECT_EQ(driver_->Text("Blocking"), "False");
    // With Blocking off, selecting still succeeds; after it is switched back on, checking the
    // mailbox does too.
    EXPECT_EQ(ErrorResult("SelectMailbox", {Variant("INBOX")}), 0) << driver_->error();
    EXPECT_EQ(driver_->Put("Blocking", Variant(true)), S_OK);
    EXPECT_EQ(ErrorResult("CheckMailbox", {}), 0) << driver_->error();

    HRESULT hr = S_OK;
    // A second Connect with a wrong password fails, and afterwards no session remains: Handle is
    // -1, Connected is False and LastError carries the same code.
    EXPECT_EQ(Login(port_, "wrong-password", &hr), static_cast<LONG>(qsErrorAuthenticationFailed));
    EXPECT_EQ(driver_->Long("Handle"), -1);
    EXPECT_EQ(driver_->Text("Connected"), "False");
    EXPECT_EQ(driver_->Long("LastError"), static_cast<LONG>(qsErrorAuthenticationFailed));
}

TEST_F(ImapControlTest, MailboxListAndSelection)
{
    Seed();
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    // The list loads on first use with the pattern "%".
    const LONG count = driver_->Long("Mailboxes");
    std::vector<std::string> names;
    // Names are read by index from 0 to count - 1; the index equal to count is out of range.
    for (LONG i = 0; i < count; ++i) {
        std::string name;
        ASSERT_EQ(Item("Mailbox", i, &name), S_OK);
        names.push_back(name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "INBOX"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), mailbox_), names.end());
    std::string name;
    EXPECT_EQ(Item("Mailbox", count, &name), CTL_E_SUBSCRIPTOUTOFRANGE);

    // Assigning MailboxName selects the box read-write, with the three seeded messages.
    ASSERT_EQ(driver_->Put("MailboxName", Variant(mailbox_)), S_OK) << driver_->error();
    EXPECT_EQ(driver_->Long("MessageCount"), 3);
    EXPECT_EQ(driver_->Text("ReadOnly"), "False");
    EXPECT_NE(driver_->Long("MailboxUID"), 0);
    EXPECT_EQ(driver_->Text("Delimiter").size(), 1u);
    // Examining the same box turns ReadOnly on.
    ASSERT_EQ(ErrorResult("ExamineMailbox", {Variant(mailbox_)}), 0);
    EXPECT_EQ(driver_->Text("ReadOnly"), "True");

    // Message numbers outside the mailbox are refused; Idle never works; raw writes are refused.
    for (LONG n : {0, 4, -1})
        EXPECT_EQ(driver_->Put("Message", Variant(n)), Raised(qsErrorInvalidMessageNumber)) << n;
    EXPECT_EQ(driver_->Call("Idle"), CTL_E_ILLEGALFUNCTIONCALL);
    // Write returns S_OK but records qsErrorOperationNotSupported in LastError instead of raising
    // it.
    EXPECT_EQ(driver_->Call("Write", {Variant("a1 NOOP\r\n")}), S_OK);
    EXPECT_EQ(driver_->Long("LastError"), static_cast<LONG>(qsErrorOperationNotSupported));

    // An unknown name is refused with a raised error.
    ASSERT_EQ(driver_->Put("MailboxName", Variant("no-such-box")), Raised(qsErrorInvalidCommand));
    EXPECT_EQ(driver_->Call("Disconnect"), S_OK);
    // After Disconnect the message count reads 0.
    EXPECT_EQ(driver_->Long("MessageCount"), 0);
}

TEST_F(ImapControlTest, MessageAndPartAreReadOctetForOctetWithoutSettingSeen)
{
    Seed();
    // The reference client dumps each message's three sections into files named n.k, where k is
    // the section's position in the list: 0 is the whole message, 1 is part 2 and 2 is the header.
    ASSERT_NE(Reference({"dump", mailbox_, dir_.path(), "BODY.PEEK[]", "BODY.PEEK[2]", "BODY.PEEK[HEADER]"}),
              "failed");
    const auto theirs = [this](int n, int k) {
        std::ifstream in(dir_.path() + "/" + std::to_string(n) + "." + std::to_string(k), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0) << driver_->error();

    // Every read here passes kImapSectionPreview, and the end of the test checks that no message
    // gained \Seen.
    const int peek = kImapSectionPreview;
    // Part 0 with no section option is the whole message.
    EXPECT_EQ(Fetched(2, 0, peek), theirs(2, 0));
    // Part 2 with kImapSectionBody is the body of the second MIME part.
    EXPECT_EQ(Fetched(2, 2, kImapSectionBody | peek), theirs(2, 1));
    // That body is 12 octets: five 8-bit octets, a space and "octets". The CRLF before the
    // boundary is not part of it.
    EXPECT_EQ(Fetched(2, 2, kImapSectionBody | peek), kMessages[1].substr(kMessages[1].find("\x01"), 12));
    Variant headers;
    // The header read must match the HEADER dump octet for octet.
    ASSERT_EQ(ErrorResult("GetHeaders", {Variant(2), Variant::Ref(&headers)}), 0);
    EXPECT_EQ(headers.text(), theirs(2, 2));

    ASSERT_EQ(driver_->Put("Message", Variant(2)), S_OK);
    // Making message 2 current exposes its two MIME parts and its full size in octets.
    EXPECT_EQ(driver_->Long("MessageParts"), 2);
    EXPECT_EQ(driver_->Long("MessageSize"), static_cast<LONG>(kMessages[1].size()));
    std::string part;
    // MessagePart counts from 1, so 0 is out of range; part 1 comes back without its trailing
    // CRLF.
    ASSERT_EQ(Item("MessagePart", 1, &part), S_OK);
    EXPECT_EQ(part, "plain part");
    EXPECT_EQ(Item("MessagePart", 0, &part), CTL_E_SUBSCRIPTOUTOFRANGE);
    ASSERT_EQ(driver_->Put("HeaderField", Variant("Subject")), S_OK);
    EXPECT_EQ(driver_->Text("HeaderValue"), "parts");
    Variant value;
    Variant found;
    // GetHeader on message 1, part 0, finds the Message-ID header, returns True and writes the
    // value into `value`.
    ASSERT_EQ(driver_->Call("GetHeader", {Variant(1), Variant(0), Variant("Message-ID"), Variant::Ref(&value)}, &found),
              S_OK);
    EXPECT_EQ(found.text(), "True");
    EXPECT_EQ(value.text(), "<c0@example.test>");

    // The open message read with Read from an offset.
    ASSERT_EQ(ErrorResult("OpenMessage", {Variant(1), Variant(0), Variant(6), Variant(), Variant(peek)}), 0)
        << driver_->error();
    LONG last = -1;
    // The offset 6 skips exactly "From: ", the first six octets of message 1, so the reader must
    // deliver the rest; the test expects `last` to come back 0.
    EXPECT_EQ(ReadAll(&last), kMessages[0].substr(6));
    EXPECT_EQ(last, 0);

    // None of that marked anything read.
    for (int n : {1, 2})
        EXPECT_EQ(TheirFlags(n).find("\\Seen"), std::string::npos) << TheirFlags(n);
}

TEST_F(ImapControlTest, FlagsCopyAppendAndExpungeOnlyWhenAsked)
{
    Seed();
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    ASSERT_EQ(driver_->Put("MailboxName", Variant(mailbox_)), S_OK);
    ASSERT_EQ(driver_->Put("Message", Variant(1)), S_OK);
    // Flagged and Answered are set together on message 1.
    ASSERT_EQ(driver_->Put("MessageFlags", Variant(static_cast<LONG>(kImapFlagFlagged | kImapFlagAnswered))), S_OK);
    // Only the low eight bits are compared, so any other bits the getter reports do not matter.
    EXPECT_EQ(driver_->Long("MessageFlags") & 0xFF, static_cast<LONG>(kImapFlagFlagged | kImapFlagAnswered));
    EXPECT_NE(TheirFlags(1).find("\\Flagged"), std::string::npos);

    // DeleteMessage and UndeleteMessage set and clear \Deleted on the server, as the reference
    // client sees it.
    ASSERT_EQ(ErrorResult("DeleteMessage", {Variant(3)}), 0);
    EXPECT_NE(TheirFlags(3).find("\\Deleted"), std::string::npos);
    ASSERT_EQ(ErrorResult("UndeleteMessage", {Variant(3)}), 0);
    EXPECT_EQ(TheirFlags(3).find("\\Deleted"), std::string::npos);

    ASSERT_EQ(ErrorResult("CreateMailbox", {Variant(mailbox_ + "-copy")}), 0);
    // The copy must equal the seeded message octet for octet.
    ASSERT_EQ(ErrorResult("CopyMessage", {Variant(2), Variant(mailbox_ + "-copy")}), 0);
    EXPECT_EQ(Reference({"fetch", mailbox_ + "-copy", "1", "BODY.PEEK[]"}), kMessages[1]);

    const std::string appended = "From: c@example.test\r\nSubject: appended\r\n\r\n\xc3\xa4 appended\r\n";
    // The array is sized exactly to the message, including its two-octet UTF-8 character, and is
    // filled while locked.
    Variant bytes = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(appended.size())), VT_UI1);
    void *data = nullptr;
    SafeArrayAccessData(bytes.parray, &data);
    std::copy(appended.begin(), appended.end(), static_cast<char *>(data));
    SafeArrayUnaccessData(bytes.parray);
    // CreateMessage appends the message with \Seen, giving it number 4 in the selected mailbox.
    ASSERT_EQ(ErrorResult("CreateMessage", {bytes, Variant(static_cast<LONG>(kImapFlagSeen))}), 0) << driver_->error();
    EXPECT_EQ(Reference({"fetch", mailbox_, "4", "BODY.PEEK[]"}), appended);
    EXPECT_NE(TheirFlags(4).find("\\Seen"), std::string::npos);

    // Leaving through MailboxName keeps a \Deleted message; UnselectMailbox(True) expunges it.
    ASSERT_EQ(ErrorResult("DeleteMessage", {Variant(1)}), 0);
    // Clearing MailboxName leaves the box without expunging, so reselecting still shows four
    // messages.
    ASSERT_EQ(driver_->Put("MailboxName", Variant("")), S_OK);
    ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0);
    EXPECT_EQ(driver_->Long("MessageCount"), 4);
    // UnselectMailbox(True) removes message 1, leaving three, and the former message 2 becomes the
    // first.
    ASSERT_EQ(ErrorResult("UnselectMailbox", {Variant(true)}), 0);
    ASSERT_EQ(ErrorResult("SelectMailbox", {Variant(mailbox_)}), 0);
    EXPECT_EQ(driver_->Long("MessageCount"), 3);
    EXPECT_EQ(Reference({"fetch", mailbox_, "1", "BODY.PEEK[]"}), kMessages[1]);
}

TEST_F(ImapControlTest, ReadingMailboxSizeChangesNothingOnTheServer)
{
    Seed();
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    ASSERT_EQ(driver_->Put("MailboxName", Variant(mailbox_)), S_OK);
    ASSERT_EQ(ErrorResult("DeleteMessage", {Variant(1)}), 0);
    // The expected size sums all three seeded messages, the \Deleted one included, so nothing may
    // have been expunged before the read.
    std::size_t total = 0;
    for (const std::string &m : kMessages)
        total += m.size();
    EXPECT_EQ(driver_->Long("MailboxSize"), static_cast<LONG>(total));
    // Still selected, read-write, with the \Deleted message in place.
    EXPECT_EQ(driver_->Long("MessageCount"), 3);
    EXPECT_EQ(driver_->Text("ReadOnly"), "False");
    EXPECT_NE(TheirFlags(1).find("\\Deleted"), std::string::npos);
    ASSERT_EQ(driver_->Put("Message", Variant(1)), S_OK);
    EXPECT_NE(driver_->Long("MessageFlags") & static_cast<LONG>(kImapFlagDeleted), 0);
}

TEST_F(ImapControlTest, SearchSubscriptionRawCommandAndStoringAMessage)
{
    Seed();
    ASSERT_EQ(Login(port_), 0) << driver_->error();
    ASSERT_EQ(driver_->Put("MailboxName", Variant(mailbox_)), S_OK);
    // The caller's array receives what fits; without one, an array of every number found.
    struct Case {
        const char *criteria;
        ULONG size;  // 0: no array given
        LONG count;
        std::vector<LONG> numbers;
    };
    // ALL finds 3, but the two-slot array receives only 1 and 2. Without an array, the control
    // supplies one holding every number found. With no match, the four slots of the new array stay
    // at zero.
    const Case cases[] = {{"ALL", 2, 3, {1, 2}}, {"SUBJECT parts", 0, 1, {2}}, {"SUBJECT nothing-such", 4, 0, {0, 0, 0, 0}}};
    for (const Case &c : cases) {
        Variant numbers = c.size == 0 ? Variant() : Variant::Array(SafeArrayCreateVector(VT_I4, 0, c.size), VT_I4);
        Variant count;
        ASSERT_EQ(driver_->Call("SearchMailbox", {Variant(c.criteria), Variant::Ref(&numbers)}, &count), S_OK)
            << c.criteria << " " << driver_->error();
        EXPECT_EQ(count.lVal, c.count) << c.criteria;
        // Every case ends with an array of longs, whether the caller gave it or the control
        // supplied it.
        ASSERT_EQ(numbers.vt, VT_ARRAY | VT_I4) << c.criteria;
        void *data = nullptr;
        SafeArrayAccessData(numbers.parray, &data);
        const auto *first = static_cast<const LONG *>(data);
        // The whole array is compared, so slots beyond the count must hold zero.
        EXPECT_EQ(std::vector<LONG>(first, first + automation::ArrayElementCount(numbers.parray)), c.numbers)
            << c.criteria;
        SafeArrayUnaccessData(numbers.parray);
    }

    // The new mailbox starts unsubscribed, and the property follows each assignment.
    EXPECT_EQ(driver_->Text("Subscribed"), "False");
    ASSERT_EQ(driver_->Put("Subscribed", Variant(true)), S_OK);
    EXPECT_EQ(driver_->Text("Subscribed"), "True");
    ASSERT_EQ(driver_->Put("Subscribed", Variant(false)), S_OK);
    EXPECT_EQ(driver_->Text("Subscribed"), "False");

    EXPECT_EQ(ErrorResult("Command", {Variant("NOOP")}), 0);
    EXPECT_EQ(driver_->Long("ResultCode"), kImapOk);
    // A second argument that holds a CRLF and another command is refused with
    // qsErrorInvalidParameter.
    EXPECT_EQ(ErrorResult("Command", {Variant("NOOP"), Variant("x\r\nA1 LOGOUT")}),
              static_cast<LONG>(qsErrorInvalidParameter));

    const std::string file = dir_.path() + "/stored.eml";
    // StoreMessage writes message 2 to a file whose content must equal the seeded text exactly.
    ASSERT_EQ(ErrorResult("StoreMessage", {Variant(2), Variant(file)}), 0) << driver_->error();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kMessages[1]);
}

TEST_F(ImapControlTest, NoLoginToAServerWhoseCertificateFailed)
{
    const int strict = std::stoi(Env("QS_PEER_IMAPS_STRICT_PORT", "0"));
    const int secure = std::stoi(Env("QS_PEER_IMAPS_PORT", "0"));
    // Both TLS instances are needed; without them the test is skipped.
    if (strict == 0 || secure == 0)
        GTEST_SKIP() << "the TLS instances of the mail peer are not running";
    struct Case {
        const char *name;
        int port;
        const char *store;  // "ca": the peers' authority
        LONG options;
        bool secure;
        LONG error;
        LONG status;  // -1: not checked (nothing was validated)
    };
    // Implicit TLS cases pass kImapOptionImplicit, while STARTTLS cases pass no option and set
    // Secure. An empty store makes validation fail with qsErrorSecurityCertificate. The last case
    // adds one more option bit, expects success and leaves the status unchecked.
    const Case cases[] = {
        {"implicit TLS, trusted", strict, "ca", kImapOptionImplicit, false, 0, qsCertificateValid},
        {"port 993 style, trusted", secure, "ca", kImapOptionImplicit, false, 0, qsCertificateValid},
        {"STARTTLS through Secure, trusted", port_, "ca", 0, true, 0, qsCertificateValid},
        {"untrusted, validation on", strict, "", kImapOptionImplicit, false, qsErrorSecurityCertificate, 0},
        {"untrusted, STARTTLS", port_, "", 0, true, qsErrorSecurityCertificate, 0},
        {"untrusted, validation off", strict, "", kImapOptionImplicit | 0x0800, false, 0, -1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(driver_->Put("Secure", Variant(c.secure)), S_OK);
        // "ca" selects the peers' authority; any other value gives an empty store.
        ASSERT_EQ(driver_->Put("CertificateStore", Variant(std::string(c.store) == "ca" ? ca_ : "")), S_OK);
        HRESULT hr = S_OK;
        EXPECT_EQ(Connect({Variant("127.0.0.1"), Variant(c.port), Variant(Env("QS_PEER_IMAP_USER")),
                           Variant(Env("QS_PEER_IMAP_PASSWORD")), Variant(), Variant(c.options)},
                          &hr),
                  c.error)
            << c.name << " " << driver_->error();
        EXPECT_EQ(driver_->Text("Connected"), c.error == 0 ? "True" : "False") << c.name;
        // A status of -1 means nothing was validated, so CertificateStatus is not read.
        if (c.status >= 0)
            EXPECT_EQ(driver_->Long("CertificateStatus"), c.status) << c.name;
        // Only a live session has a cipher strength and a certificate subject and expiry to
        // report.
        if (c.error == 0) {
            EXPECT_GT(driver_->Long("CipherStrength"), 0) << c.name;
            EXPECT_NE(driver_->Text("CertificateSubject"), "") << c.name;
            EXPECT_NE(driver_->Text("CertificateExpires"), "") << c.name;
        }
        // Disconnecting between cases makes each one start with no session.
        driver_->Call("Disconnect");
    }
    // Without a session the security members answer their empty values.
    EXPECT_EQ(driver_->Text("CertificateIssuer"), "");
    EXPECT_EQ(driver_->Long("SecureCipher"), 0);
}

// A login refused for a reason other than the password keeps the server's words: Dovecot's limit on
// connections per user and address (10 on the strict instance, held here by the library) refuses the
// eleventh, and LastErrorString and ResultString say why, as they do for a wrong password.
TEST_F(ImapControlTest, LoginRefusedForAnotherReasonKeepsTheServersText)
{
    const int strict = std::stoi(Env("QS_PEER_IMAPS_STRICT_PORT", "0"));
    const std::string second = Env("QS_PEER_IMAP_SECOND_USER");
    if (strict == 0 || second.empty())
        GTEST_SKIP() << "the strict mail peer or its second user is not there";
    // Library initialization returns 1 on success; the held connections use the library directly,
    // not the control.
    ASSERT_EQ(ImapLibrary().LibraryInitialize(nullptr, nullptr), 1);
    std::vector<ClientHandle> held;
    // Ten logged-in sessions for the second user fill the limit before the control makes its
    // attempt.
    for (int i = 0; i < 10; ++i) {
        held.push_back(ImapConnect("127.0.0.1", strict, 10, kImapOptionImplicit, nullptr, nullptr, 0, ca_.c_str()));
        // On failure the library's error code is printed in hex.
        ASSERT_NE(held.back(), kNoHandle) << std::hex << GetErrorCode();
        ASSERT_EQ(ImapLogin(held.back(), 0, second.c_str(), Env("QS_PEER_IMAP_PASSWORD").c_str()), 1) << i;
    }
    struct Case {
        const char *password;
        const char *reason;  // the server's words, in LastErrorString after the table's and in ResultString
    } cases[] = {
        {"QS_PEER_IMAP_PASSWORD", "[LIMIT] Maximum number of connections"},
        {"", "Authentication failed"},  // a wrong password
    };
    ASSERT_EQ(driver_->Put("CertificateStore", Variant(ca_)), S_OK);
    for (const Case &c : cases) {
        // `password` names an environment variable, and an empty name stands for a wrong password.
        const std::string password = *c.password != '\0' ? Env(c.password) : "wrong-password";
        // Both the limit and the wrong password end in qsErrorAuthenticationFailed, so only the
        // text tells them apart.
        EXPECT_EQ(Connect({Variant("127.0.0.1"), Variant(strict), Variant(second), Variant(password), Variant(),
                           Variant(static_cast<int>(kImapOptionImplicit))}),
                  static_cast<LONG>(qsErrorAuthenticationFailed))
            << c.reason;
        const std::string text = driver_->Text("LastErrorString");
        // rfind with position 0 checks that the text starts with the table's message.
        EXPECT_EQ(text.rfind("Unable to authenticate the specified user: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(driver_->Text("ResultString").find(c.reason), std::string::npos) << c.reason;
        EXPECT_EQ(driver_->Text("Connected"), "False");
    }
    // The held sessions are closed and the library released, so later tests start without them.
    for (const ClientHandle handle : held)
        ImapDisconnect(handle);
    ImapLibrary().LibraryUninitialize();
}

}  // namespace
}  // namespace qs::imap
