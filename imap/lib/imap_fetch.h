// The data of one FETCH response and the body structure it may carry (RFC 3501 section 7.4.2).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imap/lib/imap_response.h"

namespace qs {

// Nesting of body structures (multiparts and enclosed messages) a parse follows; deeper is refused.
inline constexpr int kImapBodyDepth = 32;
// Parts of one structure, all levels together.
inline constexpr std::size_t kImapBodyParts = 10000;

struct ImapBodyPart {
    std::string type;     // "text", "multipart", ... as the server wrote it
    std::string subtype;  // "plain", "mixed", ...
    std::uint32_t size = 0;
    // A multipart's parts, or the one body of an enclosed message/rfc822.
    std::vector<ImapBodyPart> parts;
    bool multipart = false;
};

// Parses the structure that follows the "(" just read from `tokens`: false for a malformed one.
bool ParseBodyStructure(ImapTokens &tokens, ImapBodyPart *part, int depth = 0);
// Top-level parts: a multipart's count, else 1.
std::size_t CountBodyParts(const ImapBodyPart &part);

struct ImapFetch {
    std::uint32_t number = 0;
    bool hasFlags = false, hasUid = false, hasSize = false, hasStructure = false;
    std::uint32_t flags = 0;
    std::vector<std::string> flagNames;
    std::uint32_t uid = 0, size = 0;
    std::string internalDate;
    ImapBodyPart structure;
    // Body sections by their name as the server wrote it, without ".PEEK" and without a "<origin>":
    // "BODY[]", "BODY[HEADER]", "BODY[1.2]". A NIL section holds no data but is listed.
    std::vector<std::pair<std::string, std::string_view>> sections;
    std::deque<std::string> quotedSections;  // the text of sections the server sent quoted

    const std::string_view *Section(std::string_view name) const;
};

// The number and keyword of an untagged response ("* 3 EXPUNGE": 3, "EXPUNGE"; "* OK ...": 0, "OK").
struct ImapUntagged {
    bool hasNumber = false;
    std::uint32_t number = 0;
    std::string keyword;  // upper case
};
bool ParseUntagged(const ImapResponse &response, ImapUntagged *out);

// A FETCH response; `fetch` views the response's literals, which must outlive it. False when malformed.
bool ParseFetch(const ImapResponse &response, ImapFetch *fetch);

std::string UpperAscii(std::string_view text);

}  // namespace qs
