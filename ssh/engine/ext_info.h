// SSH_MSG_EXT_INFO (RFC 8308 section 2.3), which a server sends after its first NEWKEYS when the client
// offered "ext-info-c": uint32 count, then count pairs of string name, string value. Of the extensions
// only "server-sig-algs" is kept: the signature algorithms the server takes for public-key login.
#pragma once
#include <cstdint>
#include <string>

#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

inline constexpr std::uint8_t kMsgExtInfo = 7;
// More extensions than this are refused as malformed; RFC 8308 defines four.
inline constexpr std::uint32_t kMaxExtensions = 64;

struct ExtInfo {
    std::string serverSigAlgs;  // a name-list; empty when the server sent none
};

// `fields` is the message after its type byte. False (qsErrorInvalidServerResponse) for a malformed
// message, with `info` unchanged.
bool ParseExtInfo(ByteView fields, ExtInfo &info);

}  // namespace qs::ssh
