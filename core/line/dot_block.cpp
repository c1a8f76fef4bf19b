#include "core/line/dot_block.h"

namespace qs {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
constexpr std::uint8_t kDot = '.';

}  // namespace

DotBlockReader::Result DotBlockReader::Feed(ByteView in, std::size_t &used)
{
    std::size_t pos = 0;
    std::size_t start = 0;  // the first byte of the piece being gathered
    while (pos < in.size() && state_ != State::Ended) {
        switch (state_) {
        case State::LineStart:
            if (in[pos] == kDot) {
                if (pos > start)
                    break;  // hand out the piece before the period first
                state_ = State::AfterDot;
                start = ++pos;
                continue;
            }
            state_ = State::InLine;
            crBefore_ = false;
            continue;
        case State::AfterDot:
            if (in[pos] == kCr) {
                state_ = State::AfterDotCr;
                start = ++pos;
            } else if (in[pos] == kLf && end_ == LineEnd::CrLfOrLf) {
                state_ = State::Ended;
                start = ++pos;
            } else {
                // A stuffed period: dropped, and the rest of the line is text.
                state_ = State::InLine;
                crBefore_ = false;
            }
            continue;
        case State::AfterDotCr:
            if (in[pos] == kLf) {
                state_ = State::Ended;
                start = ++pos;
                continue;
            }
            // The held CR was text: it goes out before the byte that showed it.
            state_ = State::InLine;
            crBefore_ = true;
            used += pos;
            data_ = ByteView(&kCr, 1);
            return Result::Data;
        case State::InLine: {
            const std::size_t lf = FindLineEnd(in, pos, crBefore_, end_);
            if (lf < in.size()) {
                state_ = State::LineStart;
                pos = lf + 1;
            } else {
                crBefore_ = in.back() == kCr;
                pos = in.size();
            }
            continue;
        }
        case State::Ended:
            break;
        }
        break;
    }
    used += pos;
    if (pos > start) {
        data_ = in.subspan(start, pos - start);
        return Result::Data;
    }
    return state_ == State::Ended ? Result::End : Result::NeedMore;
}

bool UnstuffLine(std::string_view &line)
{
    if (line == ".")
        return false;
    if (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    return true;
}

}  // namespace qs
