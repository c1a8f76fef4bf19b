// Mailbox names on the wire: modified UTF-7 (RFC 3501 section 5.1.3) to and from this system's UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace qs {

// The longest encoded or decoded name.
inline constexpr std::size_t kImapMailboxNameBytes = 1023;

// UTF-8 to modified UTF-7: false for text that is not UTF-8 or an encoding over kImapMailboxNameBytes.
bool EncodeMailboxName(std::string_view utf8, std::string *out);
// Modified UTF-7 to UTF-8: false for a malformed encoding (an unclosed or invalid run, a run holding
// printable ASCII, a bad surrogate) or a result over kImapMailboxNameBytes.
bool DecodeMailboxName(std::string_view wire, std::string *out);

}  // namespace qs
