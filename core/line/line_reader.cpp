#include "core/line/line_reader.h"

#include <algorithm>

namespace qs {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';

}  // namespace

LineReader::Result LineReader::Fail(ErrorCode error)
{
    error_ = error;
    return Result::Failed;
}

bool LineReader::Append(ByteView bytes, bool open)
{
    const bool crPending = open && !bytes.empty() && bytes.back() == kCr;
    // A CR that may start the line end does not count against the cap until it proves to be text.
    if (line_.size() + bytes.size() - (crPending ? 1 : 0) > lineCap_) {
        Fail(MakeErrorCode(qsErrorInvalidServerResponse));
        return false;
    }
    line_.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    crPending_ = crPending;
    return true;
}

bool LineReader::ExpectLiteral(std::uint64_t size)
{
    if (error_ != 0)
        return false;
    if (!Partial().empty() || literalLeft_ != 0) {
        Fail(MakeErrorCode(qsErrorInvalidParameter));
        return false;
    }
    if (size > literalCap_) {
        Fail(MakeErrorCode(qsErrorOutOfBuffers));
        return false;
    }
    literalLeft_ = size;
    return true;
}

LineReader::Result LineReader::TakeLiteral(ByteView in, std::size_t &used)
{
    if (in.empty())
        return Result::NeedMore;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(literalLeft_, in.size()));
    data_ = in.first(count);
    literalLeft_ -= count;
    used += count;
    return Result::Data;
}

LineReader::Result LineReader::Feed(ByteView in, std::size_t &used)
{
    if (error_ != 0)
        return Result::Failed;
    if (literalLeft_ != 0)
        return TakeLiteral(in, used);
    if (complete_) {
        line_.clear();
        complete_ = false;
    }
    if (in.empty())
        return Result::NeedMore;
    if (crPending_) {
        crPending_ = false;
        if (in[0] == kLf) {
            line_.pop_back();
            complete_ = true;
            used += 1;
            return Result::Line;
        }
        // The CR was text after all; Append below counts it against the cap.
    }
    // A CR held from the last piece has been settled above, so none comes before this one.
    const std::size_t lf = FindLineEnd(in, 0, false, end_);
    if (lf == in.size()) {
        if (!Append(in, true))
            return Result::Failed;
        used += in.size();
        return Result::NeedMore;
    }
    const std::size_t textEnd = lf > 0 && in[lf - 1] == kCr ? lf - 1 : lf;
    if (!Append(in.first(textEnd), false))
        return Result::Failed;
    complete_ = true;
    used += lf + 1;
    return Result::Line;
}

}  // namespace qs
