// The mail library against Dovecot (tests/peers/start-dovecot.sh): every retrieval compared octet for
// octet with what Python's imaplib fetches from the same server (imaplib_reference.py), part counts and
// types with Python's email parser, plain, STARTTLS and TLS from the first byte, the certificate policy
// before LOGIN, a second client expunging while ours has the mailbox selected, mailbox changes that
// must never lose a message, and a long fetch that another thread cancels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "core/secure/secure_channel.h"
#include "imap/lib/imap_library.h"
#include "imap/lib/imap_utf7.h"
#include "tests/control/library_session_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"
#include "tests/imap/reference_client.h"

namespace qs::test {
namespace {

// A mailbox name as imaplib must send it.
std::string Wire(const std::string &utf8)
{
    // A failed encoding is recorded as a test failure, but whatever was written to wire is still
    // returned.
    std::string wire;
    EXPECT_TRUE(EncodeMailboxName(utf8, &wire));
    return wire;
}

// Turns a library result into a comparable string: any non-negative value is "ok", and a negative
// one becomes "error " plus the number taken from the stored last error code.
std::string Error(long long result)
{
    return result >= 0 ? "ok" : "error " + std::to_string(ErrorNumber(GetErrorCode()));
}

// Messages of many shapes, each with a Message-ID naming its index.
std::vector<std::string> Corpus()
{
    // Shared header block. The Message-ID carries the index i, so a message read back by number
    // can be matched to its corpus slot.
    auto head = [](int i, const std::string &extra) {
        return "From: a@example.test\r\nTo: b@example.test\r\nMessage-ID: <m" + std::to_string(i) +
               "@example.test>\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n" + extra;
    };
    std::vector<std::string> m;
    // The body lines look like tagged replies, an untagged EXPUNGE, a continuation and a literal
    // length. The client must take body octets by the literal's count and not scan them as
    // responses.
    m.push_back(head(0, "Subject: looks like responses\r\n\r\n") +
                "A0005 OK done\r\n* 1 EXPUNGE\r\n)\r\n+ go ahead\r\n{5}\r\nA0009 BAD x\r\n");
    // A multipart message whose attachment filename uses the RFC 2231 charset form, continued on a
    // folded header line.
    m.push_back(head(1, "Subject: attachment\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                        "boundary=\"b1\"\r\n\r\n") +
                "--b1\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b1\r\nContent-Type: "
                "application/pdf\r\nContent-Disposition: attachment;\r\n filename*=utf-8''%C3%A4rger%20%E2%82%AC.pdf"
                "\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b1--\r\n");
    // An alternative multipart nested inside a mixed one gives sections 1.1 and 1.2, and the
    // second part carries raw 8bit octets.
    m.push_back(head(2, "Subject: nested\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n") +
                "--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\nContent-Type: text/plain\r\n\r\n"
                "plain\r\n--i\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--i--\r\n--o\r\nContent-Type: "
                "application/octet-stream\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\x01\x02\xfe\xff\x80 8bit\r\n"
                "--o--\r\n");
    // A message/rfc822 part whose inner message is itself multipart, so sections 2.1, 2.2 and
    // 2.MIME exist for this message.
    m.push_back(head(3, "Subject: forwarded\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=f\r\n\r\n") +
                "--f\r\nContent-Type: text/plain\r\n\r\nforwarding\r\n--f\r\nContent-Type: message/rfc822\r\n\r\n"
                "From: c@example.test\r\nSubject: inner\r\nContent-Type: multipart/mixed; boundary=g\r\n\r\n--g\r\n"
                "Content-Type: text/plain\r\n\r\ninner text\r\n--g\r\nContent-Type: image/png\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--g--\r\n--f--\r\n");
    // The Subject mixes an encoded-word with raw UTF-8 octets, and the body is declared 8bit.
    m.push_back(head(4, "Subject: =?utf-8?q?gr=C3=BC=C3=9Fe?= \xc3\xa4 raw\r\nContent-Type: text/plain; "
                        "charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n") +
                "Gr\xc3\xbc\xc3\x9f\x65 aus K\xc3\xb6ln\r\n\xe6\x97\xa5\xe6\x9c\xac\r\n");
    // The Subject is folded with a CRLF-space and then a CRLF-tab. This is corpus index 5, so
    // message number 6, which the header lookup at the end reads.
    m.push_back(head(5, "Subject: folded\r\n over three\r\n\tlines\r\nContent-Type: text/plain\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\n") +
                std::string("\x7f\x1b[0m\xc0\xc1 binary-ish\r\n"));
    // Message 7 grows by 78-octet lines until it reaches at least 20 << 20 = 20,971,520 octets.
    // The fetch then spans many reads, and the cancel test takes it as Corpus().back().
    std::string big = head(6, "Subject: big\r\n\r\n");
    const std::string line = std::string(76, 'Q') + "\r\n";
    while (big.size() < (20u << 20))
        big += line;
    m.push_back(big);
    return m;
}

// A library-session fixture. Each test gets a mailbox named from the pid and the test name,
// created by Seed and deleted in TearDown through the reference client.
class ImapDovecotTest : public LibrarySessionTest<ImapLibrary> {
  protected:
    void SetUp() override
    {
        LibrarySessionTest::SetUp();
        // Both the peer port and the reference client setting must be non-empty; if either is
        // empty the test is skipped.
        if (Env("QS_PEER_IMAP_PORT").empty() || Env("QS_IMAP_REFERENCE").empty())
            GTEST_SKIP() << "QS_PEER_IMAP_PORT is not set: the local test servers are not running";
        port_ = std::stoi(Env("QS_PEER_IMAP_PORT"));
        mailbox_ = "qs" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // When SetUp skipped, mailbox_ was never assigned, so no delete is sent for an empty name.
    void TearDown() override
    {
        if (!mailbox_.empty())
            Reference({"delete", mailbox_});
        LibrarySessionTest::TearDown();
    }
    // Seeds the test's own mailbox with the messages (through imaplib).
    void Seed(const std::vector<std::string> &messages)
    {
        ASSERT_NE(Reference({"create", mailbox_}), "failed");
        std::vector<std::string> args{"append", mailbox_};
        // Each message is written to its own file (m0, m1, …) and passed as a path, so binary
        // octets reach imaplib unquoted. A single append call keeps corpus order as message
        // numbers 1..N.
        for (std::size_t i = 0; i < messages.size(); ++i) {
            args.push_back(dir_.path() + "/m" + std::to_string(i));
            // The temporary ofstream closes at the end of this statement, so the file is complete
            // before Reference reads it.
            std::ofstream(args.back(), std::ios::binary) << messages[i];
        }
        ASSERT_NE(Reference(args), "failed");
    }
    // With trust false, no CA file is passed, so only the system store can validate the server.
    // Failures are EXPECTs, so the handle is returned even when it is kNoHandle.
    ClientHandle Login(int port, std::uint32_t options = 0, const char *host = "127.0.0.1", bool trust = true)
    {
        const std::string ca = Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem";
        const ClientHandle handle =
            ImapConnect(host, port, 20, options, nullptr, nullptr, 0, trust ? ca.c_str() : nullptr);
        EXPECT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        EXPECT_EQ(ImapLogin(handle, 0, Env("QS_PEER_IMAP_USER").c_str(), Env("QS_PEER_IMAP_PASSWORD").c_str()), 1)
            << std::hex << GetErrorCode();
        return handle;
    }

    int port_ = 0;
    std::string mailbox_;
    TemporaryDirectory dir_{"imap-seed"};
};

TEST_F(ImapDovecotTest, EveryRetrievalMatchesImaplibOctetForOctet)
{
    const std::vector<std::string> corpus = Corpus();
    Seed(corpus);
    const ClientHandle handle = Login(port_);
    MailboxInfo info;
    // EXAMINE opens the mailbox read-only. The count must equal the corpus size so that message n
    // is corpus index n-1.
    ASSERT_EQ(ImapExamineMailbox(handle, mailbox_.c_str(), &info), 1) << std::hex << GetErrorCode();
    ASSERT_EQ(info.messages, corpus.size());
    // What imaplib reads, fetched in one run: DIR/N.K for the items below, DIR/N.structure.
    const std::vector<std::string> sections{"", "HEADER", "TEXT", "1", "2", "1.1", "2.1", "2.2", "1.MIME", "2.MIME"};
    std::vector<std::string> items;
    for (const std::string &section : sections)
        items.push_back("BODY.PEEK[" + section + "]");
    for (const char *item : {"RFC822.SIZE", "INTERNALDATE"})
        items.push_back(item);
    // The reference writes item k of message n to DIR/n.k, where k indexes items. Keys 0–9 are the
    // sections, 10 is RFC822.SIZE and 11 is INTERNALDATE.
    std::vector<std::string> dump{"dump", mailbox_, dir_.path()};
    dump.insert(dump.end(), items.begin(), items.end());
    ASSERT_NE(Reference(dump), "failed");
    // Reads a dump file whole, in binary. A missing file reads as an empty string, which is what a
    // section the library rejects must match.
    const auto theirs = [this](std::uint32_t n, const std::string &key) {
        std::ifstream in(dir_.path() + "/" + std::to_string(n) + "." + key, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (std::uint32_t n = 1; n <= corpus.size(); ++n) {
        for (std::size_t k = 0; k < sections.size(); ++k) {
            std::string ours;
            const int result = ImapFetchSection(handle, n, sections[k].c_str(), true, &ours);
            const std::string reference = theirs(n, std::to_string(k));
            // A rejected section must be one the reference also got nothing for. A returned one
            // must equal the reference exactly; == keeps a 20 MiB mismatch out of the log, which
            // shows only the sizes.
            if (result < 0) {
                EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidMessagePart) << n << " " << sections[k];
                EXPECT_EQ(reference, "") << n << " " << sections[k];
            } else {
                EXPECT_TRUE(ours == reference) << n << " [" << sections[k] << "] " << ours.size() << " vs "
                                               << reference.size();
            }
        }
        // sections.size() is 10, the RFC822.SIZE key, and the next key, 11, is the internal date.
        EXPECT_EQ(std::to_string(ImapGetMessageSize(handle, n)), theirs(n, std::to_string(sections.size())));
        std::string date;
        ASSERT_EQ(ImapGetInternalDate(handle, n, &date), 0);
        EXPECT_EQ(date, theirs(n, std::to_string(sections.size() + 1)));
        std::uint32_t flags = 0;
        ASSERT_EQ(ImapGetMessageFlags(handle, n, &flags), 1);
        // Every fetch used PEEK and the mailbox was only examined, so \Seen must still be clear.
        EXPECT_EQ(flags & kImapFlagSeen, 0u) << "PEEK fetches set no \\Seen";
        ImapBodyPart structure;
        // The structure is flattened to the count followed by TYPE/SUBTYPE for each top-level
        // part, or for the lone part when the message is not multipart. Both sides are uppercased
        // because MIME type names are case-insensitive.
        const int parts = ImapGetBodyStructure(handle, n, &structure);
        std::string types = std::to_string(parts);
        for (const ImapBodyPart &part : structure.multipart ? structure.parts : std::vector<ImapBodyPart>{structure})
            types += " " + UpperAscii(part.type) + "/" + UpperAscii(part.subtype);
        EXPECT_EQ(types, UpperAscii(theirs(n, "structure"))) << n;
    }
    // A header field folded over three lines comes back as one line.
    std::string value;
    // The name matches despite the lower case and trailing colon. 23 is the length of "folded over
    // three lines": the line breaks are gone and the tab comes back as a single space.
    EXPECT_EQ(ImapGetHeaderValue(handle, 6, 0, "subject:", &value), 23);
    EXPECT_EQ(value, "folded over three lines");
    // A field absent from the header is an error, not an empty value.
    EXPECT_EQ(Error(ImapGetHeaderValue(handle, 6, 0, "X-None", &value)), "error 12283");
    ImapDisconnect(handle);
}

TEST_F(ImapDovecotTest, PlainStartTlsAndImplicitTlsReadTheSameMessage)
{
    Seed({Corpus()[1]});
    // imaplib fetches the expected octets once over its own connection, and every transport below
    // is compared with them.
    const std::string expected = Reference({"fetch", mailbox_, "1", "BODY.PEEK[]"});
    struct Mode {
        const char *name;
        int port;
        std::uint32_t options;
        bool secure;
    };
    const int tlsPort = std::stoi(Env("QS_PEER_IMAPS_PORT"));
    const Mode modes[] = {
        {"plain", port_, 0, false},
        {"starttls", port_, kImapOptionSecure, true},
        {"implicit", tlsPort, kImapOptionImplicit, true},
        {"implicit by port 0", 0, kImapOptionImplicit, true},
    };
    for (const Mode &mode : modes) {
        if (mode.port == 0)
            continue;  // the default port 993 is not the test server's
        const ClientHandle handle = Login(mode.port, mode.options);
        // Trust is reported only for the TLS modes; a plain session must report false.
        EXPECT_EQ(ImapCertificateTrusted(handle), mode.secure) << mode.name;
        EXPECT_TRUE(ImapHasCapability(handle, "IDLE")) << mode.name;
        // After STARTTLS the capabilities must be read again, so a secure session still listing
        // STARTTLS would mean the pre-TLS list was kept.
        EXPECT_FALSE(ImapHasCapability(handle, "STARTTLS") && mode.secure) << mode.name << ": read again after TLS";
        // Listing "*" must show the seeded mailbox with '/' as its delimiter, which the nested
        // names in MailboxChangesKeepEveryMessage depend on.
        ASSERT_GE(ImapListMailboxes(handle, "", "*", 0), 1) << mode.name;
        std::vector<ImapMailboxEntry> entries;
        ImapGetMailboxes(handle, &entries);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const ImapMailboxEntry &e) {
            return e.name == mailbox_ && e.delimiter == '/';
        })) << mode.name;
        ASSERT_EQ(ImapSelectMailbox(handle, mailbox_.c_str(), nullptr), 1) << mode.name;
        std::string data;
        ASSERT_EQ(ImapGetMessage(handle, 1, 0, &data, kImapSectionPreview), 0) << mode.name;
        EXPECT_TRUE(data == expected) << mode.name;
        std::string ranged;
        // Fetches every message over a range. The server answers a BODY.PEEK[] request with a
        // BODY[] item, so that is the key looked up. The lambda returns hasUid, so it returns
        // false for a response without a UID.
        EXPECT_EQ(ImapFetchMessages(handle, "1:*", "UID BODY.PEEK[]",
                                    [&ranged](const ImapFetch &fetch) {
                                        ranged.assign(*fetch.Section("BODY[]"));
                                        return fetch.hasUid;
                                    }),
                  1)
            << mode.name;
        EXPECT_TRUE(ranged == expected) << mode.name;
        ImapDisconnect(handle);
    }
}

// Progress reaches an event window of a blocking session while the 20 MiB message arrives, plain and
// over TLS; another thread's cancel stops the fetch there, and the connection, out of step, is closed.
TEST_F(ImapDovecotTest, AnotherThreadCancelsALongFetch)
{
    Seed({Corpus().back()});
    // Cancel once at least 1 << 20 = 1,048,576 octets are copied, about a twentieth of the
    // message, so the cancel lands mid-transfer.
    constexpr std::uint32_t kCancelAfter = 1u << 20;
    const std::pair<int, std::uint32_t> modes[] = {{port_, 0},
                                                   {std::stoi(Env("QS_PEER_IMAPS_PORT")), kImapOptionImplicit}};
    for (const auto &[port, options] : modes) {
        ClientHandle handle = Login(port, options);
        ASSERT_EQ(ImapSelectMailbox(handle, mailbox_.c_str(), nullptr), 1) << std::hex << GetErrorCode();
        ImapTransferStatus last;
        bool asked = false;
        // The window receives events while ImapGetMessage blocks. asked limits it to one status
        // read and one cancel, and later progress events are ignored.
        SessionEventWindow window(&handle, [&](std::uint32_t event) {
            if (event != kImapEventProgress || asked)
                return;
            ImapGetTransferStatus(handle, &last);
            if (last.copied >= kCancelAfter) {
                asked = true;
                // ImapCancel runs on a second thread that is joined at once, so the cancel comes
                // from a thread other than the fetching one while that thread is held inside this
                // callback.
                std::thread([handle] { EXPECT_EQ(ImapCancel(handle), 0); }).join();
            }
        });
        // Registration must succeed first; without it no progress events arrive and asked stays
        // false.
        ASSERT_EQ(ImapRegisterEvents(handle, window.hwnd(), kControlEventMessage, 0xFFFFFFF0), 0);
        std::string data;
        EXPECT_EQ(ImapGetMessage(handle, 1, 0, &data, kImapSectionPreview), -1) << options;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorOperationCanceled) << options;
        EXPECT_TRUE(asked) << options;
        // The cancel event must be the last one the window saw, after the progress events.
        EXPECT_EQ(window.events().back(), kEventCancel) << options;
        EXPECT_EQ(last.message, 1u);
        // last holds the status read just before the cancel: it covers the 20 MiB message, and
        // copied is still short of the total.
        EXPECT_GE(last.total, 20u << 20);
        EXPECT_LT(last.copied, last.total);
        // The literal was left half read, so the session is gone: a NOOP must report not connected
        // rather than parse leftover message octets.
        EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr), -1) << options;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorNotConnected) << options;
        ImapDisconnect(handle);
    }
}

TEST_F(ImapDovecotTest, NoPasswordGoesToAServerWhoseCertificateFailed)
{
    const int strict = std::stoi(Env("QS_PEER_IMAPS_STRICT_PORT"));
    struct Case {
        const char *name;
        const char *host;
        std::uint32_t options;
        bool trustFile;
        const char *login;
    };
    const Case cases[] = {
        {"trusted root, name of the certificate", "localhost", 0, true, "ok"},
        {"trusted root, address in the certificate", "127.0.0.1", 0, true, "ok"},
        {"self-signed, validation on", "127.0.0.1", 0, false, "error 12104"},
        {"self-signed, validation off", "127.0.0.1", kOptionNoValidation, false, "ok"},
    };
    for (const Case &c : cases) {
        const std::string ca = Env("QS_PEERS_DIR", "/tmp/qpeers") + "/dovecot/ca.pem";
        // Implicit TLS is added to every case because the strict port speaks TLS from the first
        // byte. The connect must succeed even in the failing case, so the policy is enforced at
        // login.
        const ClientHandle handle = ImapConnect(c.host, strict, 20, c.options | kImapOptionImplicit, nullptr, nullptr,
                                                0, c.trustFile ? ca.c_str() : nullptr);
        ASSERT_NE(handle, kNoHandle) << c.name << std::hex << GetErrorCode();
        EXPECT_EQ(Error(ImapLogin(handle, 0, Env("QS_PEER_IMAP_USER").c_str(), Env("QS_PEER_IMAP_PASSWORD").c_str())),
                  c.login)
            << c.name;
        ImapDisconnect(handle);
    }
}

TEST_F(ImapDovecotTest, AnotherClientsExpungeNeverHandsOutTheWrongMessage)
{
    std::vector<std::string> messages;
    // Five messages whose Subject equals their number, 1 to 5, so a header read shows which
    // message a number resolves to.
    for (int i = 0; i < 5; ++i)
        messages.push_back("Message-ID: <e" + std::to_string(i + 1) + "@example.test>\r\nSubject: " +
                           std::to_string(i + 1) + "\r\n\r\nbody " + std::to_string(i + 1) + "\r\n");
    Seed(messages);
    const ClientHandle handle = Login(port_);
    ASSERT_EQ(ImapSelectMailbox(handle, mailbox_.c_str(), nullptr), 1);
    // The reference client expunges message 2 over a second connection while this session still
    // has the mailbox selected.
    ASSERT_NE(Reference({"expunge", mailbox_, "2"}), "failed");
    // Until the server tells us, our numbers are the old ones: 4 is still "4", or a clear error.
    std::string value;
    // Both outcomes are accepted because the server has not yet sent this session the EXPUNGE.
    const int before = ImapGetHeaderValue(handle, 4, 0, "Subject", &value);
    if (before >= 0)
        EXPECT_EQ(value, "4");
    else
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidMessageNumber);
    // The NOOP reply carries the pending EXPUNGE. The numbers then shift down: the count goes from
    // 5 to 4, and number 4 now holds Subject "5".
    ASSERT_EQ(ImapCommand(handle, "NOOP", nullptr), kImapOk);
    EXPECT_EQ(ImapGetMessageCount(handle), 4);
    ASSERT_EQ(ImapGetHeaderValue(handle, 4, 0, "Subject", &value), 1);
    EXPECT_EQ(value, "5");
    // A delete by number after the shift marks the message the server now calls 2 (the old 3).
    ASSERT_EQ(ImapDeleteMessage(handle, 2), kImapOk);
    EXPECT_EQ(Reference({"flags", mailbox_, "2"}), "(\\Deleted)");
    std::string data;
    // After the shift there is no message 5, so the fetch must fail rather than return some other
    // message.
    EXPECT_EQ(Error(ImapFetchSection(handle, 5, "", true, &data)), "error 12294");
    ImapDisconnect(handle);
}

TEST_F(ImapDovecotTest, MailboxChangesKeepEveryMessage)
{
    Seed({Corpus()[0], Corpus()[4]});
    // The '&' and the non-ASCII letter force the modified UTF-7 form, which is why the reference
    // client is given these names through Wire.
    const std::string rd = mailbox_ + "/R&D", drafts = mailbox_ + "/Entw\xc3\xbcrfe";
    const ClientHandle handle = Login(port_);
    ASSERT_EQ(ImapCreateMailbox(handle, rd.c_str()), kImapOk) << std::hex << GetErrorCode();
    ASSERT_EQ(ImapCreateMailbox(handle, drafts.c_str()), kImapOk);
    // With the mailbox as reference and "/%" as pattern, only direct children match, so exactly
    // the two new mailboxes.
    ASSERT_EQ(ImapListMailboxes(handle, mailbox_.c_str(), "/%", 0), 2);
    std::vector<ImapMailboxEntry> entries;
    ImapGetMailboxes(handle, &entries);
    std::vector<std::string> names;
    for (const ImapMailboxEntry &e : entries)
        names.push_back(e.name);
    // The names are sorted because the server's LIST order is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{drafts, rd}));

    ASSERT_EQ(ImapSelectMailbox(handle, mailbox_.c_str(), nullptr), 1);
    ASSERT_EQ(ImapCopyMessage(handle, 1, rd.c_str()), kImapOk);
    const std::string appended = "Subject: appended\r\n\r\n\xc3\xa4 line\r\n";
    ASSERT_EQ(ImapAppendMessage(handle, drafts.c_str(), appended.data(), appended.size(), kImapFlagSeen | kImapFlagDeleted),
              0);
    // rd holds only the copy of message 1, so its size equals that message's octet count.
    EXPECT_EQ(ImapGetMailboxSize(handle, rd.c_str()), static_cast<long long>(Corpus()[0].size()));
    // A \Deleted mark survives leaving, size queries and switching mailboxes; STORE drops \Recent.
    ASSERT_EQ(ImapStoreFlags(handle, 2, kImapStoreAdd, kImapFlagDeleted | kImapFlagRecent), kImapOk);
    EXPECT_GT(ImapGetMailboxSize(handle, drafts.c_str()), 0);
    ASSERT_EQ(ImapSelectMailbox(handle, rd.c_str(), nullptr), 1);
    ASSERT_EQ(ImapSelectMailbox(handle, mailbox_.c_str(), nullptr), 1);
    // Unselecting without expunge leaves the \Deleted mark on message 2; the reference client
    // checks it after disconnect.
    ASSERT_EQ(ImapUnselectMailbox(handle, false), kImapOk);
    ImapDisconnect(handle);
    EXPECT_EQ(Reference({"flags", mailbox_, "2"}), "(\\Deleted)");
    EXPECT_EQ(Reference({"fetch", Wire(drafts), "1", "BODY.PEEK[]"}), appended);
    EXPECT_EQ(Reference({"flags", Wire(drafts), "1"}), "(\\Seen)");
    EXPECT_EQ(Reference({"fetch", Wire(rd), "1", "BODY.PEEK[]"}), Corpus()[0]);

    // Only an explicit expunge removes it.
    const ClientHandle again = Login(port_);
    ASSERT_EQ(ImapSelectMailbox(again, mailbox_.c_str(), nullptr), 1);
    // Unselecting with expunge removes the marked message, so examining the mailbox again shows
    // one message left.
    ASSERT_EQ(ImapUnselectMailbox(again, true), kImapOk);
    ASSERT_EQ(ImapExamineMailbox(again, mailbox_.c_str(), nullptr), 1);
    EXPECT_EQ(ImapGetMessageCount(again), 1);
    // The renamed and draft child mailboxes are deleted here, so TearDown only has to remove the
    // parent.
    ASSERT_EQ(ImapRenameMailbox(again, rd.c_str(), (mailbox_ + "/renamed").c_str()), 1);
    ASSERT_EQ(ImapDeleteMailbox(again, (mailbox_ + "/renamed").c_str()), kImapOk);
    ASSERT_EQ(ImapDeleteMailbox(again, drafts.c_str()), kImapOk);
    ImapDisconnect(again);
}

}  // namespace
}  // namespace qs::test
