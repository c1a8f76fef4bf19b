// What the terminal answers when the host asks about it: the replies a VT100 with the advanced video
// option (VT100 and ANSI) or a VT220 gives, handed to the observer to pass on. Programs such as vttest
// wait for the device attributes before they draw anything.
#include <cstdio>

#include "terminal/lib/screen.h"

namespace qs::term {
namespace {

constexpr char kVt100Attributes[] = "\x1b[?1;2c";
constexpr char kVt220Attributes[] = "\x1b[?62c";
constexpr char kVt220Secondary[] = "\x1b[>1;10;0c";  // a VT220, firmware 1.0
constexpr char kStatusOk[] = "\x1b[0n";
constexpr std::size_t kMaxReply = 32;  // more than ESC [ row ; column R can take

}  // namespace

void TerminalScreen::AnswerRequest(std::uint8_t final)
{
    if (observer_ == nullptr)
        return;
    const std::uint32_t p = Param(0, 0);
    switch (final) {
    case 'c':
    case 'Z':
        if (final == 'Z' || p == 0)
            observer_->Answer(emulation_ == nvtVT220 ? kVt220Attributes : kVt100Attributes);
        break;
    case '>':
        // A VT100 does not know the request and stays silent.
        if (p == 0 && emulation_ == nvtVT220)
            observer_->Answer(kVt220Secondary);
        break;
    case 'n':
        if (p == 5) {
            observer_->Answer(kStatusOk);
        } else if (p == 6) {
            // Rows count from the top of the screen, as the cursor addressing here does in origin mode too.
            char reply[kMaxReply];
            const int n = std::snprintf(reply, sizeof reply, "\x1b[%d;%dR", row_ + 1, EffectiveColumn() + 1);
            observer_->Answer(std::string_view(reply, static_cast<std::size_t>(n)));
        }
        break;
    default:
        break;
    }
}

}  // namespace qs::term
