// `quill do` with Quillstream.ImapClient.6 against Dovecot: the module registers itself, logs in over
// STARTTLS, selects, reads a message as imaplib reads it and lists the mailboxes, all by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/imap/reference_client.h"

namespace qs::test {
namespace {

// Fixture for the `quill do` run. It skips when the IMAP peer port variable is empty, and it gives
// each process its own mailbox name.
class ImapDoTest : public QuillTest {
  protected:
    void SetUp() override
    {
        QuillTest::SetUp();
        // The skip comes after QuillTest::SetUp, so the base fixture is still set up when the
        // servers are absent.
        if (Env("QS_PEER_IMAP_PORT").empty())
            GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
        // Including the pid keeps concurrent test processes that share the same Dovecot from using
        // one another's mailbox.
        mailbox_ = "qsdo" + std::to_string(getpid());
    }
    // The mailbox is removed through the reference client, not through quill, so it goes even when
    // the quill run stopped early.
    void TearDown() override { Reference({"delete", mailbox_}); }

    std::string mailbox_;
};

TEST_F(ImapDoTest, DrivesASessionByName)
{
    const std::string ca = Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem";
    const std::string connect = "Connect(127.0.0.1, " + Env("QS_PEER_IMAP_PORT") + ", \"" + Env("QS_PEER_IMAP_USER") +
                                "\", \"" + Env("QS_PEER_IMAP_PASSWORD") + "\")";
    // The arguments run in order. CertificateStore and Secure are set before Connect so they apply
    // to that login. Bare names print the property's value.
    const QuillOutcome run = RunQuill({"do", "Quillstream.ImapClient.6", "CertificateStore=\"" + ca + "\"",
                                       "Secure=true", connect, "Connected", "CertificateStatus",
                                       "CreateMailbox(\"" + mailbox_ + "\")",
                                       "CreateMessage(\"Subject: do\r\n\r\nbody\r\n\", 0, \"" + mailbox_ + "\")",
                                       "MailboxName=\"" + mailbox_ + "\"", "MessageCount", "Message=1",
                                       "HeaderField=Subject", "HeaderValue", "Message=0", "Idle()", "Disconnect()"});
    EXPECT_EQ(run.status, 1) << run.output;  // Message=0 and Idle fail
    for (const std::string shown :
         {"Connected = true\n", "CertificateStatus = 1\n", "MessageCount = 1\n", "HeaderValue = \"do\"\n",
          "error 0x800A3006: Invalid message number specified\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    // The reference client reads the message back, proving the appended octets arrived unchanged,
    // CRLFs included.
    EXPECT_EQ(Reference({"fetch", mailbox_, "1", "BODY.PEEK[]"}), "Subject: do\r\n\r\nbody\r\n");
}

}  // namespace
}  // namespace qs::test
