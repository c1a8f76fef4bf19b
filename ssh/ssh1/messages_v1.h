// SSH-1 message numbers (protocol 1.5) and the cipher types of the session-key message.
#pragma once
#include <cstdint>

namespace qs::ssh::v1 {

enum Message : std::uint8_t {
    kMsgDisconnect = 1,
    kSmsgPublicKey = 2,
    kCmsgSessionKey = 3,
    kCmsgUser = 4,
    kCmsgAuthPassword = 9,
    kCmsgRequestPty = 10,
    kCmsgExecShell = 12,
    kCmsgExecCmd = 13,
    kSmsgSuccess = 14,
    kSmsgFailure = 15,
    kCmsgStdinData = 16,
    kSmsgStdoutData = 17,
    kSmsgStderrData = 18,
    kCmsgEof = 19,
    kSmsgExitStatus = 20,
    kMsgChannelOpenFailure = 22,
    kMsgPortOpen = 29,
    kMsgIgnore = 32,
    kCmsgExitConfirmation = 33,
    kMsgDebug = 36,
};

enum class CipherType : std::uint8_t { Des = 2, TripleDes = 3, Blowfish = 6 };

// Authentication methods in the server's mask.
inline constexpr std::uint32_t kAuthPassword = 3;

}  // namespace qs::ssh::v1
