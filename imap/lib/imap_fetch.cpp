/*
 * Parses untagged responses, above all FETCH, from an ImapTokens stream into ImapUntagged and
 * ImapFetch values, including the nested body structure. ParseFetch walks the item list and fills
 * fields for the items it knows. BODYSTRUCTURE goes to ParseBodyStructure, which recurses through
 * multiparts, and through enclosed messages via ParseSinglePart. Any other value is passed over
 * with SkipValue and SkipToClose. Each parser consumes tokens strictly in order and returns false
 * at the first token that does not fit.
 */
#include "imap/lib/imap_fetch.h"

#include "imap/lib/imap_flags.h"

namespace qs {
namespace {

using Kind = ImapTokens::Kind;

// A type or subtype is accepted either as a quoted string or as a bare atom.
bool IsString(Kind kind) { return kind == Kind::String || kind == Kind::Atom; }

// Skips one value (an atom, a string, NIL or a whole list) whose first token was `first`.
bool SkipValue(ImapTokens &tokens, Kind first)
{
    // A nested list is consumed whole by SkipList; any other opening token is a complete value by
    // itself, and a ")" or any other kind fails.
    if (first == Kind::Open)
        return tokens.SkipList();
    return first == Kind::Atom || first == Kind::String || first == Kind::Nil;
}

// Skips values up to the ")" that closes the current list.
bool SkipToClose(ImapTokens &tokens)
{
    // Used after a parser has read the fields it wants: the remaining fields, such as line counts
    // or extension data, are skipped together with the closing ")".
    for (;;) {
        const Kind kind = tokens.Next();
        if (kind == Kind::Close)
            return true;
        if (!SkipValue(tokens, kind))
            return false;
    }
}

// Called with the type already stored; it reads the subtype, then the four fields it skips, then
// the size.
bool ParseSinglePart(ImapTokens &tokens, ImapBodyPart *part, int depth)
{
    // type subtype (params) id description encoding size ...
    Kind kind = tokens.Next();
    if (!IsString(kind))
        return false;
    part->subtype = tokens.Text();
    for (int field = 0; field < 4; ++field)  // parameters, id, description, encoding
        if (!SkipValue(tokens, tokens.Next()))
            return false;
    // The size must be a bare number; a quoted or NIL size fails the part.
    if (tokens.Next() != Kind::Atom || !ParseNumber32(tokens.Text(), &part->size))
        return false;
    // For message/rfc822, the size is followed by the envelope and then the enclosed message's own
    // structure, which becomes the only entry of parts; the comparison ignores case.
    if (UpperAscii(part->type) == "MESSAGE" && UpperAscii(part->subtype) == "RFC822") {
        if (!SkipValue(tokens, tokens.Next()))  // envelope
            return false;
        kind = tokens.Next();
        // After the envelope, "(" starts the enclosed structure, while an immediate ")" ends the
        // part with no child.
        if (kind != Kind::Open)
            return kind == Kind::Close;  // a server that leaves the rest out
        part->parts.emplace_back();
        // The "(" has already been consumed here, which is what ParseBodyStructure expects.
        if (!ParseBodyStructure(tokens, &part->parts.back(), depth + 1))
            return false;
    }
    return SkipToClose(tokens);
}

// Counts the part itself plus all its descendants: a message/rfc822 enclosing a multipart with two
// text parts gives 1 + 1 + 2 = 4.
std::size_t CountAll(const ImapBodyPart &part)
{
    std::size_t count = 1;
    for (const ImapBodyPart &child : part.parts)
        count += CountAll(child);
    return count;
}

}  // namespace

std::string UpperAscii(std::string_view text)
{
    // Only ASCII a to z change (32 is the distance from 'a' to 'A'); every other byte, including
    // UTF-8, passes through unchanged.
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

bool ParseBodyStructure(ImapTokens &tokens, ImapBodyPart *part, int depth)
{
    // Depth grows by one per nested structure, so a level of 32 is refused before any of its
    // tokens is read.
    if (depth >= kImapBodyDepth)
        return false;
    Kind kind = tokens.Next();
    if (kind != Kind::Open) {
        if (!IsString(kind))
            return false;
        part->type = tokens.Text();
        // For a single part, the cap counts the parts nested inside enclosed messages too, through
        // CountAll.
        return ParseSinglePart(tokens, part, depth) && CountAll(*part) <= kImapBodyParts;
    }
    part->multipart = true;
    part->type = "multipart";
    // Each "(" starts one child, which is parsed through its own closing ")". The first token that
    // is not "(" ends the children and must be the multipart subtype.
    while (kind == Kind::Open) {
        part->parts.emplace_back();
        // This cap applies per multipart level: the 10001st child fails before it is parsed.
        if (part->parts.size() > kImapBodyParts || !ParseBodyStructure(tokens, &part->parts.back(), depth + 1))
            return false;
        kind = tokens.Next();
    }
    if (!IsString(kind))
        return false;
    part->subtype = tokens.Text();
    return SkipToClose(tokens);
}

std::size_t CountBodyParts(const ImapBodyPart &part) { return part.multipart ? part.parts.size() : 1; }

// Linear search that returns the first match; the pointer points into sections and becomes invalid
// once sections changes.
const std::string_view *ImapFetch::Section(std::string_view name) const
{
    for (const auto &[key, data] : sections)
        if (key == name)
            return &data;
    return nullptr;
}

bool ParseUntagged(const ImapResponse &response, ImapUntagged *out)
{
    if (response.lines.empty() || !response.Untagged())
        return false;
    ImapTokens tokens(response, 2);
    if (tokens.Next() != Kind::Atom)
        return false;
    std::uint32_t number = 0;
    // A leading number means the keyword follows: "* 3 EXPUNGE" gives 3 and "EXPUNGE". For "* OK
    // ..." the OK itself becomes the keyword, and the number fields are left as they were.
    if (ParseNumber32(tokens.Text(), &number)) {
        out->hasNumber = true;
        out->number = number;
        if (tokens.Next() != Kind::Atom)
            return false;
    }
    out->keyword = UpperAscii(tokens.Text());
    return true;
}

bool ParseFetch(const ImapResponse &response, ImapFetch *fetch)
{
    ImapTokens tokens(response, 2);
    // Expects "<number> FETCH (" in exactly that order; anything else counts as malformed.
    if (tokens.Next() != Kind::Atom || !ParseNumber32(tokens.Text(), &fetch->number))
        return false;
    if (tokens.Next() != Kind::Atom || UpperAscii(tokens.Text()) != "FETCH" || tokens.Next() != Kind::Open)
        return false;
    for (;;) {
        Kind kind = tokens.Next();
        if (kind == Kind::Close)
            return true;
        if (kind != Kind::Atom)
            return false;
        std::string name = UpperAscii(tokens.Text());
        kind = tokens.Next();
        if (name == "FLAGS") {
            if (kind != Kind::Open)
                return false;
            fetch->hasFlags = true;
            // Each atom is kept by name and also mapped to a bit; a keyword without a backslash
            // gives bit 0 but still stays in flagNames. The first token that is not an atom must
            // be ")".
            while ((kind = tokens.Next()) == Kind::Atom) {
                fetch->flagNames.emplace_back(tokens.Text());
                fetch->flags |= FlagBit(tokens.Text());
            }
            if (kind != Kind::Close)
                return false;
        } else if (name == "UID" || name == "RFC822.SIZE") {
            std::uint32_t value = 0;
            if (kind != Kind::Atom || !ParseNumber32(tokens.Text(), &value))
                return false;
            (name == "UID" ? fetch->uid : fetch->size) = value;
            (name == "UID" ? fetch->hasUid : fetch->hasSize) = true;
        } else if (name == "INTERNALDATE" && kind == Kind::String) {
            fetch->internalDate = tokens.Text();
        } else if ((name == "BODYSTRUCTURE" || name == "BODY") && kind == Kind::Open) {
            fetch->hasStructure = true;
            // Reset so that a second structure item in the same response replaces the first rather
            // than extending it.
            fetch->structure = ImapBodyPart();
            if (!ParseBodyStructure(tokens, &fetch->structure))
                return false;
        } else if (name.starts_with("BODY[") || name.starts_with("BINARY[") || name.starts_with("RFC822")) {
            if (kind != Kind::String && kind != Kind::Nil)
                return false;
            // A partial answer such as "BODY[]<0>" is cut right after the "]" to "BODY[]", so a
            // lookup does not depend on the origin.
            const std::size_t origin = name.rfind("]<");
            if (origin != std::string::npos)
                name.resize(origin + 1);
            std::string_view data = kind == Kind::String ? tokens.Text() : std::string_view();
            // A literal's text is viewed in place. Text that ImapTokens hands out as a copy is
            // moved into the deque, whose emplace_back keeps earlier elements at their addresses,
            // so the views taken for earlier sections stay valid.
            if (kind == Kind::String && tokens.TextIsCopy())
                data = fetch->quotedSections.emplace_back(data);
            fetch->sections.emplace_back(std::move(name), data);
        } else if (!SkipValue(tokens, kind)) {
            // Unknown items land here, and so do INTERNALDATE, BODY and BODYSTRUCTURE values of
            // another kind, such as NIL; their value is skipped.
            return false;
        }
    }
}

}  // namespace qs
