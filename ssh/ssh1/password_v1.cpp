/*
 * Builds the packets that carry an SSH-1 password, chosen by the bug mask. With kBugNoPasswordPad
 * the password is sent alone and this takes precedence; with kBugNoIgnore it is padded to 64
 * bytes; otherwise it is hidden among IGNORE packets of neighbouring lengths.
 */
#include "ssh/ssh1/password_v1.h"

#include "core/error/last_error.h"
#include "ssh/algorithms/random.h"
#include "ssh/ssh1/messages_v1.h"

namespace qs::ssh::v1 {
namespace {

constexpr std::size_t kSmallPassword = 16;

bool RandomNonZero(std::span<std::uint8_t> out)
{
    if (!RandomFill(out))
        return false;
    // Each zero byte is redrawn on its own until it is nonzero, so the other bytes keep their
    // first draw.
    for (std::uint8_t &b : out)
        while (b == 0)
            if (!RandomFill(std::span<std::uint8_t>(&b, 1)))
                return false;
    return true;
}

}  // namespace

bool PlanPassword(std::string_view password, std::uint32_t bugs, std::vector<PlannedPacket> &out)
{
    if (password.size() > kMaxPassword) {
        SetErrorCode(qsErrorInvalidPassword);
        return false;
    }
    // out is cleared only after the size check; a random-source failure later leaves it partly
    // filled.
    out.clear();
    const std::vector<std::uint8_t> plain(password.begin(), password.end());
    if (bugs & kBugNoPasswordPad) {
        out.push_back({kCmsgAuthPassword, plain});
        return true;
    }
    if (bugs & kBugNoIgnore) {
        std::vector<std::uint8_t> padded = plain;
        // Passwords of 64 bytes or more are sent unpadded.
        if (padded.size() < kPaddedPassword) {
            padded.push_back(0);
            const std::size_t start = padded.size();
            padded.resize(kPaddedPassword);
            if (!RandomFill(std::span<std::uint8_t>(padded).subspan(start)))
                return false;
        }
        out.push_back({kCmsgAuthPassword, std::move(padded)});
        return true;
    }
    const std::size_t length = password.size();
    // Length 20 gives packets of lengths 16 to 23, eight in all, with the password fifth; below
    // 16, one packet of each length 0 to 15 is sent.
    const std::size_t bottom = length < kSmallPassword ? 0 : length / 8 * 8;
    const std::size_t top = length < kSmallPassword ? kSmallPassword - 1 : bottom + 7;
    for (std::size_t n = bottom; n <= top; ++n) {
        if (n == length) {
            out.push_back({kCmsgAuthPassword, plain});
            continue;
        }
        std::vector<std::uint8_t> noise(n);
        if (!RandomNonZero(noise))
            return false;
        out.push_back({kMsgIgnore, std::move(noise)});
    }
    return true;
}

}  // namespace qs::ssh::v1
