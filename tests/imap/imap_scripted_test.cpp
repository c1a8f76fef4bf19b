// The mail library against a SCRIPTED hostile server (scripted_imap.h): greetings it must refuse,
// completions with the wrong tag, lying and endless responses, a stall in mid-literal, unsolicited
// updates, plaintext slipped in before the STARTTLS handshake, and what goes on the wire for logins,
// mailbox names, leaving a mailbox, byte ranges of a message and appends.
#include <gtest/gtest.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
// Defined only in AddressSanitizer or ThreadSanitizer builds, so that AllocatedBytes asks the
// sanitizer's allocator for its count; other builds include malloc.h and use mallinfo2.
#define QS_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifndef QS_SANITIZER_ALLOCATOR
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/error/last_error.h"
#include "imap/lib/imap_library.h"
#include "platform/base/clipboard.h"
#include "platform/base/memory.h"
#include "tests/control/library_session_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/imap/scripted_imap.h"
#include "tests/secure/tls_peers.h"

namespace qs::test {
namespace {

// Untagged OK greeting that every scripted server here starts with; GreetingsOtherThanOkAreRefused
// shows that PREAUTH, BYE and a bare line are refused in its place.
constexpr const char *kGreeting = "* OK scripted server ready\r\n";

// What a well-behaved server answers; `extra` capabilities are added to the list.
std::string Usual(const std::string &line, const std::string &extra = "")
{
    // The tag is the first token of the client's line, e.g. "A0003" for "A0003 SELECT \"INBOX\"";
    // each completion below echoes it so the client can match its command.
    const std::string tag = ScriptedImap::Tag(line);
    const std::string word = ScriptedImap::Word(line);
    // `extra` must begin with a space: " UNSELECT" gives "* CAPABILITY IMAP4rev1 UNSELECT".
    if (word == "CAPABILITY")
        return "* CAPABILITY IMAP4rev1" + extra + "\r\n" + tag + " OK done\r\n";
    // Both selection commands report 5 messages, the count later tests compare against (5, or 4
    // after one EXPUNGE); only the completion code differs, READ-WRITE or READ-ONLY.
    if (word == "SELECT" || word == "EXAMINE")
        return "* 5 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 7] x\r\n" + tag +
               (word == "SELECT" ? " OK [READ-WRITE] done\r\n" : " OK [READ-ONLY] done\r\n");
    // LOGOUT gets an untagged BYE before its tagged OK.
    if (word == "LOGOUT")
        return "* BYE bye\r\n" + tag + " OK done\r\n";
    // Any other command, including NOOP, FETCH and CLOSE, completes with a bare OK and no untagged
    // data, so a FETCH answered here returns nothing.
    return tag + " OK done\r\n";
}

// Octets the process's allocator holds for its callers (freed blocks a sanitizer keeps aside not counted).
std::size_t AllocatedBytes()
{
#ifdef QS_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts octets in use in the heap and hblkhd octets in blocks mapped on their own;
    // the sum is what callers hold.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Maps a library result to one comparable string: "ok" for zero or more, else "error N" with N
// taken from the last error code, so a mismatch shows the number.
std::string Error(int result)
{
    return result >= 0 ? "ok" : "error " + std::to_string(ErrorNumber(GetErrorCode()));
}

// Each helper talks to a ScriptedImap listening on loopback; the fixture base runs the library
// session around every test.
class ImapScriptedTest : public LibrarySessionTest<ImapLibrary> {
  protected:
    // No options and no TLS arguments: a plain connection. A failure gives kNoHandle, with the
    // cause left in GetErrorCode.
    static ClientHandle Open(const ScriptedImap &server, int timeout = 5)
    {
        return ImapConnect("127.0.0.1", server.port(), timeout, 0, nullptr, nullptr, 0);
    }
    // Connected, logged in and with INBOX selected.
    static ClientHandle OpenSelected(const ScriptedImap &server)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a failure is reported and the handle is still returned to the caller.
        const ClientHandle handle = Open(server);
        EXPECT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        EXPECT_EQ(ImapLogin(handle, 0, "u", "p"), 1) << std::hex << GetErrorCode();
        EXPECT_EQ(ImapSelectMailbox(handle, "INBOX", nullptr), 1) << std::hex << GetErrorCode();
        return handle;
    }
    // Keeps only the command word of each received line, in order, e.g. {"STARTTLS", "CAPABILITY",
    // "NOOP"} in the STARTTLS test.
    static std::vector<std::string> Words(const ScriptedImap &server)
    {
        std::vector<std::string> words;
        for (const std::string &line : server.lines())
            words.push_back(ScriptedImap::Word(line));
        return words;
    }
};

TEST_F(ImapScriptedTest, GreetingsOtherThanOkAreRefused)
{
    // A fresh server for each greeting; all three must fail Open with the same error number.
    for (const char *greeting : {"* PREAUTH logged in already\r\n", "* BYE go away\r\n", "hello\r\n"}) {
        ScriptedImap server(greeting, [](const std::string &line) { return Usual(line); });
        EXPECT_EQ(Open(server), kNoHandle) << greeting;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorUnexpectedServerResponse) << greeting;
    }
}

TEST_F(ImapScriptedTest, HostileResponsesCloseTheSessionWithAClearError)
{
    struct Case {
        const char *name;
        // Every case ignores the tag it is given, so none of these replies completes the FETCH
        // properly.
        std::function<std::string(const std::string &tag)> answer;  // to FETCH
        std::uint32_t error;
    };
    // The wrong tag completes A9999, which the client never sent; 4294967295 is 2^32 - 1 octets
    // announced with five sent; the 70000-octet line never ends; the stall sends 4 of 100 octets
    // and then nothing; the "+" comes with no literal pending.
    const Case cases[] = {
        {"wrong tag", [](const std::string &) { return std::string("A9999 OK not yours\r\n"); },
         qsErrorUnexpectedServerResponse},
        {"lying literal size",
         [](const std::string &) { return std::string("* 1 FETCH (BODY[] {4294967295}\r\nshort"); },
         qsErrorOutOfBuffers},
        {"endless line", [](const std::string &) { return "* 1 FETCH (X " + std::string(70000, 'y'); },
         qsErrorInvalidServerResponse},
        {"stall mid-literal", [](const std::string &) { return std::string("* 1 FETCH (BODY[] {100}\r\nhalf"); },
         qsErrorOperationTimeout},
        {"continuation nobody asked for", [](const std::string &) { return std::string("+ more\r\n"); },
         qsErrorUnexpectedServerResponse},
    };
    for (const Case &c : cases) {
        // Only FETCH gets the hostile text, so login and SELECT inside OpenSelected succeed as
        // usual.
        ScriptedImap server(kGreeting, [&c](const std::string &line) {
            return ScriptedImap::Word(line) == "FETCH" ? c.answer(ScriptedImap::Tag(line)) : Usual(line);
        });
        const ClientHandle handle = OpenSelected(server);
        // A timeout of 1, in the same units as Open's 5, keeps the stall case short.
        ImapSetTimeout(handle, 1);
        std::string data;
        // ImapFetchSection gives -1 on failure and 0 on success, as the other tests show.
        EXPECT_EQ(ImapFetchSection(handle, 1, "", true, &data), -1) << c.name;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), c.error) << c.name;
        // Out of step: nothing more is read from that connection.
        EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr), -1) << c.name;
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorNotConnected) << c.name;
        ImapDisconnect(handle);
    }
}

TEST_F(ImapScriptedTest, UnsolicitedUpdatesNeitherMisplaceDataNorEndTheCommand)
{
    // The body imitates a tagged completion and an EXPUNGE; inside a literal these are data, so
    // the client has to read the literal by its octet count, not line by line.
    const std::string body = "Subject: x\r\n\r\nA0009 OK forged\r\n* 9 EXPUNGE\r\n";
    ScriptedImap server(kGreeting, [&body](const std::string &line) {
        const std::string tag = ScriptedImap::Tag(line);
        // The FETCH reply puts the wanted literal among updates: FLAGS for message 3, an EXPUNGE
        // of 2, and FLAGS after the literal in the same response for 4.
        if (ScriptedImap::Word(line) == "FETCH")
            return "* 3 FETCH (FLAGS (\\Deleted))\r\n* 2 EXPUNGE\r\n* 4 FETCH (UID 44 BODY[] {" +
                   std::to_string(body.size()) + "}\r\n" + body + " FLAGS (\\Seen))\r\n" + tag + " OK done\r\n";
        return Usual(line);
    });
    const ClientHandle handle = OpenSelected(server);
    std::string data;
    // The result is 0 and `data` holds exactly the literal, with no FLAGS or other response text.
    ASSERT_EQ(ImapFetchSection(handle, 4, "", true, &data), 0) << std::hex << GetErrorCode();
    EXPECT_EQ(data, body);
    EXPECT_EQ(ImapGetMessageCount(handle), 4);  // 5, less the one expunged
    // The NOOP succeeds, so the forged "A0009 OK" inside the body completed nothing and left the
    // client in step.
    EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr), kImapOk);
    ImapDisconnect(handle);
}

// Untagged responses a command did not ask for are applied, counted and dropped, not kept: a server
// that sends a flood of them during one FETCH (here 200,000, each costing far more kept than on the wire)
// leaves the client holding no more than the message it asked for.
TEST_F(ImapScriptedTest, UnaskedResponsesDuringAFetchAreNotKept)
{
    // Even lines are "* OK x\r\n" (8 octets) and odd ones "* 2 FETCH (FLAGS ())\r\n" (22), so the
    // flood is 100000 × 8 + 100000 × 22 = 3,000,000 octets.
    constexpr std::size_t kFlood = 200000;
    const std::string body = "Subject: s\r\n\r\nbody\r\n";
    std::string flood;  // made before the baseline: the server hands it out, and frees it, as it sends
    for (std::size_t i = 0; i < kFlood; ++i)
        flood += i % 2 == 0 ? "* OK x\r\n" : "* 2 FETCH (FLAGS ())\r\n";
    ScriptedImap server(kGreeting, [&](const std::string &line) {
        if (ScriptedImap::Word(line) != "FETCH")
            return Usual(line);
        // std::move hands the flood's buffer to this first FETCH reply and leaves `flood`
        // moved-from, so the test no longer holds it.
        return std::move(flood) + "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n" +
               ScriptedImap::Tag(line) + " OK done\r\n";
    });
    const ClientHandle handle = OpenSelected(server);
    // The baseline is taken after login and SELECT, so only what the fetch leaves behind is
    // measured.
    const std::size_t before = AllocatedBytes();
    std::string data;
    ASSERT_EQ(ImapFetchSection(handle, 1, "", true, &data), 0) << std::hex << GetErrorCode();
    const std::size_t after = AllocatedBytes();
    EXPECT_EQ(data, body);
    // The allowance is 1u << 20 = 1,048,576 octets, about a third of the flood on the wire, so
    // keeping the unasked responses cannot pass.
    EXPECT_LT(after, before + (1u << 20)) << "octets held after the fetch: " << after - before;
    EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr), kImapOk);
    ImapDisconnect(handle);
}

// Message numbers are 32-bit: a mailbox count of 2^31 or more reads as itself, never as 0 or negative.
TEST_F(ImapScriptedTest, MessageCountsBeyond31BitsReadAsThemselves)
{
    // 2147483647 is 2^31 - 1, the largest signed 32-bit value; 2147483648 is 2^31; 4294967295 is
    // 2^32 - 1, the largest unsigned 32-bit value.
    for (const long long exists : {2147483647LL, 2147483648LL, 4294967295LL}) {
        ScriptedImap server(kGreeting, [exists](const std::string &line) {
            if (ScriptedImap::Word(line) == "SELECT")
                return "* " + std::to_string(exists) + " EXISTS\r\n" + ScriptedImap::Tag(line) + " OK done\r\n";
            return Usual(line);
        });
        const ClientHandle handle = OpenSelected(server);
        // `exists` is long long, so each value must come back whole: 2147483648 may not read as a
        // negative number.
        EXPECT_EQ(ImapGetMessageCount(handle), exists);
        ImapDisconnect(handle);
    }
}

TEST_F(ImapScriptedTest, ExpungedMessageReadsAsAClearError)
{
    ScriptedImap server(kGreeting, [](const std::string &line) {
        if (ScriptedImap::Word(line) == "FETCH")  // the message went meanwhile: no data for it
            return ScriptedImap::Tag(line) + " OK nothing\r\n";
        return Usual(line);
    });
    const ClientHandle handle = OpenSelected(server);
    std::string data;
    // Message 2 is within the count of 5 and gets a FETCH answered by an empty OK; it must fail
    // with the same error as message 6, which lies past EXISTS.
    EXPECT_EQ(Error(ImapFetchSection(handle, 2, "", true, &data)), "error 12294");
    EXPECT_EQ(Error(ImapFetchSection(handle, 6, "", true, &data)), "error 12294");  // past EXISTS: not sent
    const std::vector<std::string> lines = server.lines();
    // Only one FETCH reached the server: the request for 6 was refused against the count of 5
    // without being sent.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return ScriptedImap::Word(l) == "FETCH"; }),
              1);
    ImapDisconnect(handle);
}

TEST_F(ImapScriptedTest, LoginQuotesOrSendsLiteralsAndHonoursLoginDisabled)
{
    std::atomic<bool> loginDisabled{false};  // set by the test, read by the server's thread
    // Tag of the command whose literal is being received, empty otherwise; only the server's
    // handler reads or writes it.
    std::string literalTag;
    ScriptedImap server(kGreeting, [&loginDisabled, &literalTag](const std::string &line) {
        // A line ending in "}" announces a literal; the server asks for it with "+" and remembers
        // the tag.
        if (line.ends_with("}")) {
            literalTag = ScriptedImap::Tag(line);
            return std::string("+ go on\r\n");
        }
        if (!literalTag.empty())  // the line that ends the command after its literal
            return std::exchange(literalTag, std::string()) + " OK done\r\n";
        // Read on every CAPABILITY, so a list fetched after the test sets loginDisabled carries
        // LOGINDISABLED and STARTTLS.
        return Usual(line, loginDisabled ? " LOGINDISABLED STARTTLS" : "");
    });
    struct Case {
        const char *user, *password;
        std::vector<std::string> wire;
    };
    const Case cases[] = {
        {"dom\\user", "p a\"ss\\", {"LOGIN \"dom\\\\user\" \"p a\\\"ss\\\\\""}},
        {"u", "{9}x", {"LOGIN \"u\" \"{9}x\""}},
        {"u", "g\xc3\xa9heim", {"LOGIN \"u\" {7}", "g\xc3\xa9heim"}},
    };
    for (const Case &c : cases) {
        const ClientHandle handle = Open(server);
        ASSERT_NE(handle, kNoHandle);
        const std::size_t before = server.lines().size();
        ASSERT_EQ(ImapLogin(handle, 0, c.user, c.password), 1) << std::hex << GetErrorCode();
        const std::vector<std::string> lines = server.lines();
        // The first line is compared with its tag removed, since tags change between connections;
        // the literal's line is compared whole.
        for (std::size_t i = 0; i < c.wire.size(); ++i) {
            const std::string &got = lines[before + i];
            EXPECT_EQ(i == 0 ? got.substr(got.find(' ') + 1) : got, c.wire[i]) << c.password;
        }
        // A second login on the same authenticated handle is refused as already authenticated.
        EXPECT_EQ(ImapLogin(handle, 0, c.user, c.password), -1);
        EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorAlreadyAuthenticated);
        ImapDisconnect(handle);
    }
    // A call on kNoHandle fails, whatever the password holds.
    EXPECT_EQ(ImapLogin(kNoHandle, 0, "u", "a\r\nA0001 LOGOUT"), -1);

    // LOGINDISABLED: the password never goes out.
    loginDisabled = true;
    const ClientHandle handle = Open(server);
    const std::size_t before = server.lines().size();
    // Login fails with the error shown, and the unchanged line count proves that no LOGIN line
    // went out.
    EXPECT_EQ(Error(ImapLogin(handle, 0, "u", "secret")), "error 12259");
    EXPECT_EQ(server.lines().size(), before);
    // A line break in the password is refused before anything is sent.
    loginDisabled = false;
    ImapDisconnect(handle);
    const ClientHandle second = Open(server);
    const std::size_t sent = server.lines().size();
    // Refused before sending: the line count stays at `sent`.
    EXPECT_EQ(Error(ImapLogin(second, 0, "u", "a\r\nA0001 LOGOUT")), "error 12223");
    EXPECT_EQ(server.lines().size(), sent);
    ImapDisconnect(second);
}

TEST_F(ImapScriptedTest, CapabilitiesAreReadAgainAfterLoginAndMatchWholeTokens)
{
    // Set on the server's side when LOGIN arrives; from then on capability lists offer UNSELECT in
    // place of X-UNSELECTED.
    bool loggedIn = false;
    ScriptedImap server(kGreeting, [&loggedIn](const std::string &line) {
        if (ScriptedImap::Word(line) == "LOGIN")
            loggedIn = true;
        return Usual(line, loggedIn ? " UNSELECT" : " X-UNSELECTED");
    });
    const ClientHandle handle = Open(server);
    // X-UNSELECTED contains UNSELECT only as part of a longer token, so a match on whole tokens
    // finds nothing.
    EXPECT_FALSE(ImapHasCapability(handle, "UNSELECT"));
    ASSERT_EQ(ImapLogin(handle, 0, "u", "p"), 1);
    // The list was read again after login, and the lowercase query still matches, so matching
    // ignores case.
    EXPECT_TRUE(ImapHasCapability(handle, "unselect"));
    ImapDisconnect(handle);
}

TEST_F(ImapScriptedTest, LeavingAndSwitchingMailboxesNeverExpunges)
{
    ScriptedImap server(kGreeting, [](const std::string &line) { return Usual(line); });
    const ClientHandle handle = OpenSelected(server);
    EXPECT_EQ(ImapSelectMailbox(handle, "INBOX", nullptr), 0);  // already selected: nothing sent
    EXPECT_EQ(ImapSelectMailbox(handle, "R&D", nullptr), 1);
    // The server offers no UNSELECT capability, so the tail below shows how the mailbox is left
    // without one.
    EXPECT_EQ(ImapUnselectMailbox(handle, false), kImapOk);
    // The size comes from EXAMINE and FETCH RFC822.SIZE; the bare OK carries no sizes, hence 0.
    EXPECT_EQ(ImapGetMailboxSize(handle, "Archive"), 0);
    EXPECT_EQ(ImapSelectMailbox(handle, "INBOX", nullptr), 1);
    ImapDisconnect(handle);
    const std::vector<std::string> lines = server.lines();
    std::vector<std::string> tail;
    // Skips the first four lines, sent while connecting, logging in and selecting INBOX, and
    // strips the tag from each remaining line.
    for (std::size_t i = 4; i < lines.size(); ++i)
        tail.push_back(lines[i].substr(lines[i].find(' ') + 1));
    // No UNSELECT capability: EXAMINE ends write access, so the CLOSE removes nothing. No STORE -FLAGS.
    EXPECT_EQ(tail, (std::vector<std::string>{"SELECT \"R&-D\"", "EXAMINE \"R&-D\"", "CLOSE",
                                              "EXAMINE \"Archive\"", "FETCH 1:* (RFC822.SIZE)", "CLOSE",
                                              "SELECT \"INBOX\"", "LOGOUT"}));
}

TEST_F(ImapScriptedTest, LineBreaksInArgumentsAreRefusedBeforeSending)
{
    ScriptedImap server(kGreeting, [](const std::string &line) { return Usual(line); });
    const ClientHandle handle = OpenSelected(server);
    // Every call below must fail before sending, which the unchanged line count checks.
    const std::size_t before = server.lines().size();
    // The generic command and SEARCH report one error number, mailbox creation and copy another;
    // the tests pin both.
    EXPECT_EQ(Error(ImapCommand(handle, "SELECT", "INBOX\r\nA9999 DELETE Trash")), "error 10014");
    EXPECT_EQ(Error(ImapCreateMailbox(handle, "a\nb")), "error 12302");
    EXPECT_EQ(Error(ImapCopyMessage(handle, 1, "x\r\ny")), "error 12302");
    std::vector<std::uint32_t> found;
    EXPECT_EQ(Error(ImapSearchMailbox(handle, "ALL\r\nA1 LOGOUT", nullptr, &found)), "error 10014");
    EXPECT_EQ(server.lines().size(), before);
    ImapDisconnect(handle);
}

TEST_F(ImapScriptedTest, AppendSendsNothingAfterARefusalAndClosesWhenCut)
{
    struct Case {
        const char *name;
        const char *answer;  // to the APPEND line
        const char *result;
        bool connectedAfter;
    };
    const Case cases[] = {
        {"refused", "NO [TRYCREATE] no such mailbox", "error 12308", true},
        {"accepted", "+ go", "ok", true},
        {"closed mid-literal", "<close>", "error 12256", false},
    };
    for (const Case &c : cases) {
        bool inMessage = false;
        // inMessage is set after a "+" answer; while it is set, each message line is absorbed with
        // no reply.
        ScriptedImap server(kGreeting, [&c, &inMessage](const std::string &line) {
            const std::string tag = ScriptedImap::Tag(line);
            // The message's own last line is ")", which the server treats as the end and completes
            // with a fixed tag.
            if (line == ")") {  // the end of the appended message
                inMessage = false;
                return std::string("A0005 OK appended\r\n");
            }
            if (inMessage)
                return std::string();
            if (ScriptedImap::Word(line) == "APPEND") {
                // Only the "+" case goes on to read message lines; NO and the cut do not.
                inMessage = c.answer[0] == '+';
                // kClose makes the server drop the connection instead of answering.
                if (std::string(c.answer) == ScriptedImap::kClose)
                    return std::string(ScriptedImap::kClose);
                // The continuation goes untagged; a refusal carries the APPEND's tag.
                return std::string(c.answer[0] == '+' ? "" : tag + " ") + c.answer + "\r\n";
            }
            return Usual(line);
        });
        const ClientHandle handle = OpenSelected(server);
        const std::string message = "Subject: t\r\n\r\nbody\r\n)";
        // Three flags are asked for, but only \SEEN reaches the wire, as the APPEND check below
        // shows.
        EXPECT_EQ(Error(ImapAppendMessage(handle, "Entw\xc3\xbcrfe", message.data(), 0,
                                          kImapFlagSeen | kImapFlagDeleted | kImapFlagRecent)),
                  c.result)
            << c.name;
        const std::vector<std::string> lines = server.lines();
        const auto append = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
            return ScriptedImap::Word(l) == "APPEND";
        });
        ASSERT_NE(append, lines.end());
        // The mailbox name is sent in modified UTF-7; the literal counts 12 + 2 + 6 + 1 = 21
        // octets, so "{21}".
        EXPECT_EQ(append->substr(append->find(' ') + 1), "APPEND \"Entw&APw-rfe\" (\\SEEN) {" +
                                                            std::to_string(message.size()) + "}");
        if (std::string(c.answer).starts_with("NO"))
            EXPECT_EQ(append + 1, lines.end()) << c.name;  // no message data followed
        // The session survives a refusal and an acceptance; the cut leaves it unconnected.
        EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr) == kImapOk, c.connectedAfter) << c.name;
        ImapDisconnect(handle);
    }
}

TEST_F(ImapScriptedTest, OpenReadStoreAndClipboardDeliverTheSameOctets)
{
    // The body is 12 + 2 + 10 + 12 = 36 octets; its "* 2 EXISTS" line lies inside the literal.
    const std::string body = "Subject: s\r\n\r\nline one\r\n* 2 EXISTS\r\n";
    ScriptedImap server(kGreeting, [&body](const std::string &line) {
        if (ScriptedImap::Word(line) == "FETCH")
            return "* 1 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n" +
                   ScriptedImap::Tag(line) + " OK done\r\n";
        return Usual(line);
    });
    const ClientHandle handle = OpenSelected(server);
    // ImapOpenMessage returns the size of what it will deliver, 36 here.
    ASSERT_EQ(ImapOpenMessage(handle, 1, 0, 0, -1, 0), static_cast<long long>(body.size()));
    std::string read;
    // A 7-octet buffer forces many reads: 36 octets come as five pieces of 7 and one of 1, then 0.
    char piece[7];
    int got;
    while ((got = ImapRead(handle, piece, sizeof piece)) > 0)
        read.append(piece, static_cast<std::size_t>(got));
    // The end of the data shows as 0, with the end-of-message error code set.
    EXPECT_EQ(got, 0);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorEndofMessageData);
    EXPECT_EQ(read, body);
    EXPECT_EQ(ImapGetMessageCount(handle), 5);  // the body's "* 2 EXISTS" is message text, not a response

    TemporaryDirectory dir("imap-store");
    const std::string file = dir.path() + "/m.eml";
    // Stores into a file, which must hold the same 36 octets.
    ASSERT_EQ(ImapStoreMessage(handle, 1, file.c_str()), 0) << std::hex << GetErrorCode();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), body);
    ImapTransferStatus status;
    ImapGetTransferStatus(handle, &status);
    // The transfer status names message 1 and counts all 36 octets copied.
    EXPECT_EQ(status.message, 1u);
    EXPECT_EQ(status.copied, body.size());

    // An empty file name puts the message on the clipboard as CF_TEXT; it is read back through the
    // clipboard calls.
    ASSERT_EQ(ImapStoreMessage(handle, 1, ""), 0) << std::hex << GetErrorCode();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(block))), body);
    GlobalUnlock(block);
    CloseClipboard();
    // A path under a directory that does not exist fails with the error number shown.
    EXPECT_EQ(Error(ImapStoreMessage(handle, 1, (dir.path() + "/missing/m.eml").c_str())), "error 10003");
    ImapDisconnect(handle);
}

// Octets the server sends after its STARTTLS answer but before the handshake are not the server's word
// after it: a forged CAPABILITY and a forged completion of the next command's tag are dropped, and the
// session goes on in step with what came over TLS.
TEST_F(ImapScriptedTest, PlaintextBeforeTheStartTlsHandshakeIsDiscarded)
{
    // MakeCertificates gives a directory of PEM files; an empty string means they could not be
    // made.
    const std::string certificates = MakeCertificates();
    ASSERT_FALSE(certificates.empty());
    ScriptedImap server(
        kGreeting,
        [](const std::string &line) {
            // The plaintext reply to STARTTLS carries a forged CAPABILITY and a forged completion
            // for A0002, the tag after STARTTLS's A0001, before kStartTls begins the handshake.
            if (ScriptedImap::Word(line) == "STARTTLS")
                return ScriptedImap::Tag(line) + " OK begin TLS\r\n* CAPABILITY IMAP4rev1 INJECTED\r\n" +
                       "A0002 OK [CAPABILITY IMAP4rev1 INJECTED] forged\r\n" + ScriptedImap::kStartTls;
            return Usual(line, " AUTH=PLAIN");
        },
        certificates + "/good.pem", certificates + "/good.key");
    const ClientHandle handle = ImapConnect("localhost", server.port(), 5, kImapOptionSecure, nullptr, nullptr, 0,
                                            (certificates + "/ca.pem").c_str());
    ASSERT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
    // ca.pem verifies the server's certificate, so it is trusted.
    EXPECT_TRUE(ImapCertificateTrusted(handle));
    // Capabilities come only from the list read over TLS: INJECTED is absent and AUTH=PLAIN, from
    // Usual's extra, is present.
    EXPECT_FALSE(ImapHasCapability(handle, "INJECTED"));
    EXPECT_TRUE(ImapHasCapability(handle, "AUTH=PLAIN"));
    EXPECT_EQ(ImapCommand(handle, "NOOP", nullptr), kImapOk) << std::hex << GetErrorCode();
    // The client asked for CAPABILITY again over TLS and took no forged line as a completion, so
    // the NOOP follows in step.
    EXPECT_EQ(Words(server), (std::vector<std::string>{"STARTTLS", "CAPABILITY", "NOOP"}));
    ImapDisconnect(handle);
}

// OpenMessage asks the server for the range (the whole section without one) and reads what it cut.
TEST_F(ImapScriptedTest, OpenMessageAsksForTheRangeItWants)
{
    // "Subject: r\r\n" and the blank line take 14 octets, so offset 14 is '0'; the body is 14 + 20
    // + 2 = 36 octets.
    const std::string body = "Subject: r\r\n\r\n0123456789abcdefghij\r\n";
    ScriptedImap server(kGreeting, [&body](const std::string &line) {
        if (ScriptedImap::Word(line) != "FETCH")
            return Usual(line);
        // "<origin.count>" as asked, or all of it.
        std::size_t origin = 0, count = body.size();
        const std::size_t open = line.find('<');
        if (open != std::string::npos) {
            origin = std::stoul(line.substr(open + 1));
            count = std::stoul(line.substr(line.find('.', open) + 1));
        }
        // An origin past the end gives an empty literal.
        const std::string cut = origin < body.size() ? body.substr(origin, count) : "";
        return "* 1 FETCH (BODY[]" + (open != std::string::npos ? "<" + std::to_string(origin) + ">" : "") + " {" +
               std::to_string(cut.size()) + "}\r\n" + cut + ")\r\n" + ScriptedImap::Tag(line) + " OK done\r\n";
    });
    const ClientHandle handle = OpenSelected(server);
    struct Case {
        std::uint64_t offset;
        long long length;
        const char *items;  // as sent
        std::string data;
    } cases[] = {
        {0, -1, "BODY.PEEK[]", body},
        {14, 5, "BODY.PEEK[]<14.5>", "01234"},
        {0, 3, "BODY.PEEK[]<0.3>", "Sub"},
        {30, -1, "BODY.PEEK[]<30.4294967295>", body.substr(30)},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(ImapOpenMessage(handle, 1, 0, c.offset, c.length, kImapSectionPreview),
                  static_cast<long long>(c.data.size()))
            << c.items << std::hex << GetErrorCode();
        // The newest line is the FETCH just sent; the text after '(' must match the items exactly.
        const std::string sent = server.lines().back();
        EXPECT_EQ(sent.substr(sent.find('(') + 1), std::string(c.items) + ")");
        // 64 octets exceed the largest case (36), so one read takes everything and a second one
        // returns 0.
        std::string read(64, '\0');
        const int got = ImapRead(handle, read.data(), static_cast<int>(read.size()));
        EXPECT_EQ(read.substr(0, static_cast<std::size_t>(std::max(got, 0))), c.data) << c.items;
        EXPECT_EQ(ImapRead(handle, read.data(), 1), 0);
    }
    const std::size_t before = server.lines().size();
    // A length of -2 is refused as an invalid parameter without sending anything.
    EXPECT_EQ(ImapOpenMessage(handle, 1, 0, 0, -2, 0), -1);
    EXPECT_EQ(ErrorNumber(GetErrorCode()), qsErrorInvalidParameter);
    EXPECT_EQ(server.lines().size(), before);
    ImapDisconnect(handle);
}

TEST_F(ImapScriptedTest, TagsWrapAfter9999AndTimeoutsAreBounded)
{
    ScriptedImap server(kGreeting, [](const std::string &line) { return Usual(line); });
    const ClientHandle handle = Open(server);
    // Tags run up to A9999 and then start again at A0001; after the line Open sends, the 9999th
    // NOOP is the one that wraps.
    for (int i = 0; i < 9999; ++i)
        ASSERT_EQ(ImapCommand(handle, "NOOP", nullptr), kImapOk) << i;
    EXPECT_EQ(ScriptedImap::Tag(server.lines().back()), "A0001");
    EXPECT_EQ(ImapSetTimeout(handle, 5000), 0);
    // 5000 is accepted but stored as 3600, so timeouts are capped there; a negative value is
    // refused.
    EXPECT_EQ(ImapGetTimeout(handle), 3600);
    EXPECT_EQ(Error(ImapSetTimeout(handle, -1)), "error 10014");
    ImapDisconnect(handle);
}

}  // namespace
}  // namespace qs::test
