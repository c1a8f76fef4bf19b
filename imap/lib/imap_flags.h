// Message flags and mailbox attributes as bits, and their parenthesised lists on the wire.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

inline constexpr std::uint32_t kImapFlagAnswered = 0x1;
inline constexpr std::uint32_t kImapFlagDraft = 0x2;
inline constexpr std::uint32_t kImapFlagFlagged = 0x4;
inline constexpr std::uint32_t kImapFlagSeen = 0x8;
inline constexpr std::uint32_t kImapFlagRecent = 0x100;
inline constexpr std::uint32_t kImapFlagDeleted = 0x200;
inline constexpr std::uint32_t kImapFlagNoInferiors = 0x10000;
inline constexpr std::uint32_t kImapFlagNoSelect = 0x20000;
inline constexpr std::uint32_t kImapFlagMarked = 0x40000;
inline constexpr std::uint32_t kImapFlagUnmarked = 0x80000;
// The bits a message may carry; the ones above are mailbox attributes.
inline constexpr std::uint32_t kImapMessageFlags = 0xFFFF;

// "(\SEEN \DELETED)" for 0x208, "()" for 0: the names in table order.
std::string FormatFlagList(std::uint32_t bits);
// The bits named by one flag or attribute ("\Seen", any case); 0 for keywords and unknown names.
std::uint32_t FlagBit(std::string_view name);
// The bits of every name of a parenthesised list inside `text`.
std::uint32_t ParseFlagList(std::string_view text);

}  // namespace qs
