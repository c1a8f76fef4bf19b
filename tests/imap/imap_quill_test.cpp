// quill mail against Dovecot: what fetch prints is the message octet for octet as imaplib reads it, over
// plain, STARTTLS and IMAPS; flags and list print what the server holds; a certificate that does not
// hold for the host ends the run before any password is sent; a refused login prints the server's words.
// Against the scripted server, mailbox names that would act on the user's terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/control/temporary_directory.h"
#include "tests/imap/reference_client.h"
#include "tests/imap/scripted_imap.h"

namespace qs::test {
namespace {

class ImapQuillTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (Env("QS_PEER_IMAP_PORT").empty())
            GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
        mailbox_ = "qsquill" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ca_ = Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem";
    }
    void TearDown() override
    {
        if (!mailbox_.empty())
            Reference({"delete", mailbox_});
    }
    // quill mail's standard output (and its standard error after it), or "failed".
    std::string Mail(const std::string &url, const std::string &arguments, bool withErrors = false)
    {
        return Output("QUILL_PASSWORD=" + Shell(Env("QS_PEER_IMAP_PASSWORD")) + " " + Shell(QS_QUILL_PROGRAM) +
                      " mail " + Shell(url) + " " + arguments + (withErrors ? " 2>&1; true" : ""));
    }
    std::string Url(bool secure, const std::string &host = "localhost")
    {
        return std::string(secure ? "imaps://" : "imap://") + Env("QS_PEER_IMAP_USER") + "@" + host + ":" +
               Env(secure ? "QS_PEER_IMAPS_PORT" : "QS_PEER_IMAP_PORT");
    }

    std::string mailbox_, ca_;
    TemporaryDirectory dir_{"imap-quill"};
};

TEST_F(ImapQuillTest, FetchPrintsTheMessageOctetForOctetOverEveryTransport)
{
    const std::string message = "Subject: quill\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                "A0003 OK looks like a reply\r\n\xc3\xa4\x01\xff\r\n";
    const std::string file = dir_.path() + "/m.eml";
    std::ofstream(file, std::ios::binary) << message;
    ASSERT_NE(Reference({"create", mailbox_}), "failed");
    ASSERT_EQ(Mail(Url(true), "append " + Shell(mailbox_) + " " + Shell(file) + " --ca-file " + Shell(ca_)),
              "appended " + std::to_string(message.size()) + " bytes to " + mailbox_ + "\n");
    const std::string box = Shell(mailbox_);
    EXPECT_EQ(Mail(Url(false), "fetch " + box + " 1"), Reference({"fetch", mailbox_, "1", "BODY.PEEK[]"}));
    EXPECT_EQ(Mail(Url(false), "fetch " + box + " 1 --starttls --ca-file " + Shell(ca_)), message);
    EXPECT_EQ(Mail(Url(true), "fetch " + box + " 1 --part HEADER --ca-file " + Shell(ca_)),
              Reference({"fetch", mailbox_, "1", "BODY.PEEK[HEADER]"}));
    EXPECT_EQ(Reference({"flags", mailbox_, "1"}), "()") << "fetch sets no \\Seen";
    EXPECT_EQ(Mail(Url(false), "flags " + box + " 1 '+\\Seen,\\Flagged'"), "(\\FLAGGED \\SEEN)\n");
    EXPECT_NE(Mail(Url(false), "list").find(mailbox_ + "\n"), std::string::npos);
    // The test CA is not among the system's: no login, and exit status 1.
    EXPECT_EQ(Mail(Url(true, "127.0.0.1"), "list", true), "error 12104: Unable to validate specified certificate\n");
    EXPECT_EQ(Mail(Url(true, "127.0.0.1"), "list"), "failed");
}

// A refused login prints the server's own reason after the error, so a refusal for another cause (a
// connection limit, a locked account) does not read as a wrong password; exit status 1.
TEST_F(ImapQuillTest, RefusedLoginPrintsTheServersReason)
{
    const std::string run =
        "QUILL_PASSWORD=wrong-password " + Shell(QS_QUILL_PROGRAM) + " mail " + Shell(Url(false)) + " list";
    EXPECT_EQ(Output(run + " 2>&1; true"), "error 12230: Unable to authenticate the specified user\n"
                                           "server: [AUTHENTICATIONFAILED] Authentication failed.\n");
    EXPECT_EQ(Output(run), "failed");
}

// Mailbox names are the server's text: list prints each with its control characters escaped, whether
// they came as they are, in modified UTF-7 or in a literal holding a line break (which would forge a
// line of the listing).
TEST(ImapQuillScripted, ListEscapesTheNamesTheServerSent)
{
    // SCRIPTED: a hostile server, which Dovecot cannot be made to be.
    ScriptedImap server("* OK ready\r\n", [](const std::string &line) -> std::string {
        const std::string tag = ScriptedImap::Tag(line), word = ScriptedImap::Word(line);
        if (word == "CAPABILITY")
            return "* CAPABILITY IMAP4rev1\r\n" + tag + " OK done\r\n";
        if (word == "LIST")
            return "* LIST () \"/\" \"a\x1b[2Jb\"\r\n"
                   "* LIST () \"/\" \"&ABs-]0;owned&AAc-\"\r\n"
                   "* LIST () \"/\" \"&AJs-31m\"\r\n"
                   "* LIST () \"/\" {10}\r\nfake\r\nline\r\n" +
                   tag + " OK done\r\n";
        if (word == "LOGOUT")
            return "* BYE bye\r\n" + tag + " OK done\r\n";
        return tag + " OK done\r\n";
    });
    const std::string url = "imap://u@127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(Output("QUILL_PASSWORD=p " + Shell(QS_QUILL_PROGRAM) + " mail " + Shell(url) + " list"),
              "a\\x1B[2Jb\n"
              "\\x1B]0;owned\\x07\n"
              "\\xC2\\x9B31m\n"
              "fake\\r\\nline\n");
}

}  // namespace
}  // namespace qs::test
