#include "core/line/stream_matcher.h"

namespace qs {

StreamMatcher::StreamMatcher(std::string_view text) : text_(text), fallback_(text.size() + 1, 0)
{
    // The usual prefix-function: fallback_[n] is the longest proper prefix that is also a suffix of
    // the first n bytes.
    std::size_t k = 0;
    for (std::size_t i = 1; i < text_.size(); ++i) {
        while (k > 0 && text_[i] != text_[k])
            k = fallback_[k];
        if (text_[i] == text_[k])
            ++k;
        fallback_[i + 1] = k;
    }
}

bool StreamMatcher::Feed(std::uint8_t byte)
{
    const char c = static_cast<char>(byte);
    while (matched_ > 0 && text_[matched_] != c)
        matched_ = fallback_[matched_];
    if (text_[matched_] == c)
        ++matched_;
    if (matched_ < text_.size())
        return false;
    matched_ = 0;
    return true;
}

}  // namespace qs
