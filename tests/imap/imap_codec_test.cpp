// The I/O-free pieces of the mail library: the response reader and its tokens, modified UTF-7, flag
// lists, command arguments and the body structure parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imap/lib/imap_arguments.h"
#include "imap/lib/imap_fetch.h"
#include "imap/lib/imap_flags.h"
#include "imap/lib/imap_response.h"
#include "imap/lib/imap_utf7.h"

namespace qs::test {
namespace {

// Feeds `wire` in pieces of `step` octets and collects the whole responses, or "error N" at a failure.
std::vector<ImapResponse> ReadAll(const std::string &wire, std::size_t step, std::string *failure = nullptr)
{
    // One reader serves every piece, so a response split between Feed calls is joined inside it
    // and not by the caller.
    ImapResponseReader reader;
    std::vector<ImapResponse> out;
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t end = std::min(wire.size(), at + step);
        std::size_t used = 0;
        const ByteView piece(reinterpret_cast<const std::uint8_t *>(wire.data() + at), end - at);
        // Feed reports in `used` how many octets of the piece it consumed, and `at` moves only by
        // that much, so octets left after a finished response are offered again on the next pass.
        const auto got = reader.Feed(piece, used);
        at += used;
        if (got == ImapResponseReader::Result::Response)
            out.push_back(reader.Take());
        else if (got == ImapResponseReader::Result::Failed) {
            // The responses finished before a failure are still returned.
            if (failure != nullptr)
                *failure = "error " + std::to_string(ErrorNumber(reader.Error()));
            return out;
        } else if (used == 0 || at == end) {
            at = end;
        }
    }
    return out;
}

// Step 1 splits every literal count, CRLF and literal octet across Feed calls, while 4096 takes
// the whole wire at once.
TEST(ImapResponseReader, TakesLiteralsAnywhereWhateverTheSplit)
{
    // A body that looks like responses, a literal in a LIST name and one in mid-FETCH.
    const std::string body = "A0009 OK fake\r\n+ go\r\n* 1 EXPUNGE\r\n";
    // The count comes from the body: 15 + 6 + 13 octets gives "{34}". The three lines inside
    // therefore stay data, and exactly three responses result.
    const std::string wire = "* LIST () \"/\" {7}\r\nSent Me\r\n"
                             "* 3 FETCH (BODY[] {" + std::to_string(body.size()) + "}\r\n" + body +
                             " FLAGS (\\Seen) UID 9)\r\nA0003 OK done\r\n";
    for (const std::size_t step : {1u, 3u, 64u, 4096u}) {
        const std::vector<ImapResponse> responses = ReadAll(wire, step);
        ASSERT_EQ(responses.size(), 3u) << "step " << step;
        // In both token tests a start of 2 makes the first token the word after "* ", here LIST,
        // which the next line steps over.
        ImapTokens list(responses[0], 2);
        list.Next();
        ASSERT_EQ(list.Next(), ImapTokens::Kind::Open);
        // After the empty attribute list come the delimiter and the {7} literal, and both are
        // reported as String.
        ASSERT_TRUE(list.SkipList());
        ASSERT_EQ(list.Next(), ImapTokens::Kind::String);
        ASSERT_EQ(list.Next(), ImapTokens::Kind::String);
        EXPECT_EQ(list.Text(), "Sent Me");
        ImapFetch fetch;
        ASSERT_TRUE(ParseFetch(responses[1], &fetch));
        EXPECT_EQ(fetch.number, 3u);
        ASSERT_NE(fetch.Section("BODY[]"), nullptr);
        EXPECT_EQ(*fetch.Section("BODY[]"), body);
        EXPECT_EQ(fetch.flags, kImapFlagSeen);
        EXPECT_EQ(fetch.uid, 9u);
        EXPECT_EQ(responses[2].Tag(), "A0003");
    }
}

TEST(ImapResponseReader, RefusesWhatWouldExhaustMemory)
{
    struct Case {
        const char *name;
        std::string wire;
        const char *error;
    };
    // Each wire must fail before any response is delivered. The first has only three octets after
    // its count, so the refusal rests on the announced size alone. The second's count has more
    // digits than 64 bits hold, the third is one octet past kImapLiteralBytes, and the last never
    // sends a CRLF.
    const Case cases[] = {
        {"literal of 2^32-1", "* 1 FETCH (BODY[] {4294967295}\r\nabc", "error 10055"},
        {"literal past 64 bits", "* 1 FETCH (BODY[] {99999999999999999999999}\r\n", "error 12204"},
        {"literal just over the cap", "* 1 FETCH (BODY[] {" + std::to_string(kImapLiteralBytes + 1) + "}\r\n",
         "error 10055"},
        {"endless line", "* OK " + std::string(kImapLineBytes + 10, 'x'), "error 12204"},
    };
    for (const Case &c : cases) {
        std::string failure;
        EXPECT_TRUE(ReadAll(c.wire, 4096, &failure).empty()) << c.name;
        EXPECT_EQ(failure, c.error) << c.name;
    }
}

TEST(ImapTokens, QuotedEscapesNilAndBracketedAtoms)
{
    ImapResponse r;
    // On the wire the quoted string is "a\"b\\c", which decodes to a"b\c. Bracketed text stays one
    // atom, lowercase nil is still Nil, and a brace inside an atom starts no literal.
    r.lines = {"* 1 FETCH (BODY[HEADER.FIELDS (SUBJECT)]<0> \"a\\\"b\\\\c\" nil X{y})"};
    ImapTokens t(r, 2);
    EXPECT_EQ(t.Next(), ImapTokens::Kind::Atom);
    EXPECT_EQ(t.Next(), ImapTokens::Kind::Atom);
    EXPECT_EQ(t.Next(), ImapTokens::Kind::Open);
    ASSERT_EQ(t.Next(), ImapTokens::Kind::Atom);
    EXPECT_EQ(t.Text(), "BODY[HEADER.FIELDS (SUBJECT)]<0>");
    ASSERT_EQ(t.Next(), ImapTokens::Kind::String);
    EXPECT_EQ(t.Text(), "a\"b\\c");
    EXPECT_EQ(t.Next(), ImapTokens::Kind::Nil);
    ASSERT_EQ(t.Next(), ImapTokens::Kind::Atom);
    EXPECT_EQ(t.Text(), "X{y}");
    EXPECT_EQ(t.Next(), ImapTokens::Kind::Close);
    EXPECT_EQ(t.Next(), ImapTokens::Kind::End);
}

TEST(ModifiedUtf7, EncodesOnceAndRoundTrips)
{
    // Each pair is a UTF-8 name and the wire form it must encode to; "&" itself is written "&-"
    // and printable ASCII passes through.
    const std::pair<const char *, const char *> cases[] = {
        {"INBOX", "INBOX"},
        {"R&D", "R&-D"},
        {"Entw\xc3\xbcrfe", "Entw&APw-rfe"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "&ZeVnLA-"},
        {"~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {"a\xf0\x9f\x98\x80z", "a&2D3eAA-z"},
    };
    for (const auto &[utf8, wire] : cases) {
        std::string encoded, decoded;
        ASSERT_TRUE(EncodeMailboxName(utf8, &encoded)) << utf8;
        EXPECT_EQ(encoded, wire);
        ASSERT_TRUE(DecodeMailboxName(wire, &decoded)) << wire;
        EXPECT_EQ(decoded, utf8);
    }
    std::string out;
    // Decoding refuses each of these, among them a bare "&", an unclosed shift, a raw octet above
    // 0x7F and a tab; encoding refuses a UTF-8 lead octet with no continuation.
    for (const char *bad : {"&", "&Jjo", "&AGE-", "&2D3e-", "\x80", "a\tb"})
        EXPECT_FALSE(DecodeMailboxName(bad, &out)) << bad;
    EXPECT_FALSE(EncodeMailboxName("\xc3", &out));
}

TEST(FlagLists, FormatInTableOrderAndParseAnyCase)
{
    // Names come out upper-case in the table's order, and an empty set still gives "()".
    EXPECT_EQ(FormatFlagList(0x208), "(\\SEEN \\DELETED)");
    EXPECT_EQ(FormatFlagList(0), "()");
    // The leading FLAGS word is skipped and case is ignored; a keyword with no bit, such as $Junk,
    // adds nothing.
    EXPECT_EQ(ParseFlagList("FLAGS (\\Seen \\answered $Junk \\Noselect)"),
              kImapFlagSeen | kImapFlagAnswered | kImapFlagNoSelect);
    // A name must match whole, so a known flag with extra characters gives 0.
    EXPECT_EQ(FlagBit("\\Seenx"), 0u);
}

TEST(CommandArguments, QuotesEscapesLiteralsAndRefusesLineBreaks)
{
    ImapCommandLine line;
    ASSERT_TRUE(line.String("dom\\user"));
    line.Raw(" ");
    ASSERT_TRUE(line.String("p a\"ss{9}"));
    // Quoting doubled the backslash and escaped the quote but left the braces alone. Since no
    // literal was needed, everything sits in one piece.
    EXPECT_EQ(line.pieces, std::vector<std::string>{"\"dom\\\\user\" \"p a\\\"ss{9}\""});

    ImapCommandLine eight;
    // "pässword" is 9 octets in UTF-8, so it goes as a literal: "{9}\r\n" ends the first piece,
    // and the octets, followed by the next Raw text, begin the second.
    ASSERT_TRUE(eight.String("pässword"));
    eight.Raw(" x");
    EXPECT_EQ(eight.pieces, (std::vector<std::string>{"{9}\r\n", "pässword x"}));

    ImapCommandLine mailbox;
    // The name is encoded to modified UTF-7 before it is quoted.
    ASSERT_TRUE(mailbox.Mailbox("R&D"));
    EXPECT_EQ(mailbox.pieces[0], "\"R&-D\"");

    // A CR or LF would end the command line early, so String, Mailbox and Raw each refuse one.
    for (const char *bad : {"INBOX\r\nA9999 DELETE Trash", "a\nb", "a\rb"}) {
        ImapCommandLine refused;
        EXPECT_FALSE(refused.String(bad));
        EXPECT_FALSE(refused.Mailbox(bad));
        EXPECT_FALSE(refused.Raw(bad));
    }
    ImapCommandLine empty;
    EXPECT_FALSE(empty.Mailbox(""));
    EXPECT_FALSE(empty.Mailbox(std::string(256, 'a')));
}

TEST(BodyStructure, CountsTopLevelPartsThroughExtensionsAndNesting)
{
    struct Case {
        const char *structure;
        std::size_t parts;
    };
    // CountBodyParts gives 1 for a single part and otherwise the children of the outermost
    // multipart. Case two has parameters, a disposition and a language list to step over. Case
    // three counts a nested alternative and a message/rfc822 part as one each.
    const Case cases[] = {
        {"(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"us-ascii\") NIL NIL \"7BIT\" 12 1 NIL NIL NIL NIL)", 1},
        {"((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 3 1)(\"APPLICATION\" \"PDF\" (\"NAME\" \"a b.pdf\") NIL NIL "
         "\"BASE64\" 400 NIL (\"attachment\" (\"FILENAME*\" \"utf-8''%C3%A4.pdf\")) NIL) \"MIXED\" (\"BOUNDARY\" "
         "\"x\") NIL (\"en\" \"de\") NIL)",
         2},
        {"(((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 3 1)(\"TEXT\" \"HTML\" NIL NIL NIL \"7BIT\" 3 1) \"ALTERNATIVE\")"
         "(\"MESSAGE\" \"RFC822\" NIL NIL NIL \"7BIT\" 300 (NIL \"subj\" NIL NIL NIL NIL NIL NIL NIL NIL) "
         "((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1)(\"IMAGE\" \"PNG\" NIL NIL NIL \"BASE64\" 9) \"MIXED\") 10) "
         "\"MIXED\")",
         2},
    };
    for (const Case &c : cases) {
        ImapResponse r;
        r.lines = {std::string("* 1 FETCH (BODYSTRUCTURE ") + c.structure + ")"};
        ImapFetch fetch;
        ASSERT_TRUE(ParseFetch(r, &fetch)) << c.structure;
        ASSERT_TRUE(fetch.hasStructure);
        EXPECT_EQ(CountBodyParts(fetch.structure), c.parts) << c.structure;
    }
    // The enclosed message of the third case keeps its own two parts.
    ImapResponse nested;
    nested.lines = {std::string("* 1 FETCH (BODYSTRUCTURE ") + cases[2].structure + ")"};
    ImapFetch fetch;
    ASSERT_TRUE(ParseFetch(nested, &fetch));
    // parts[1] is the message/rfc822 part; its one child is the enclosed body, a multipart of two
    // parts.
    ASSERT_EQ(fetch.structure.parts[1].parts.size(), 1u);
    EXPECT_EQ(fetch.structure.parts[1].parts[0].parts.size(), 2u);

    // Nesting past the bound and unclosed lists are refused, not followed.
    ImapResponse deep;
    // 200 open parentheses exceed the nesting bound, so parsing stops with false.
    deep.lines = {"* 1 FETCH (BODYSTRUCTURE " + std::string(200, '(') + ")"};
    EXPECT_FALSE(ParseFetch(deep, &fetch));
    ImapResponse cut;
    cut.lines = {"* 1 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 3"};
    EXPECT_FALSE(ParseFetch(cut, &fetch));
}

}  // namespace
}  // namespace qs::test
