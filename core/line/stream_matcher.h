// Finding a text in a byte stream that arrives in pieces, for the search operations of the stream
// libraries (secure shell, remote commands).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The longest text a stream search looks for.
inline constexpr std::size_t kMaxSearchText = 4096;

// Finds `text` in a stream fed one byte at a time, overlapping starts included ("ab" in "aab"): after a
// mismatch it falls back to the longest prefix of the text that the bytes seen still end with.
class StreamMatcher {
  public:
    // `text` must be 1 to kMaxSearchText bytes (the caller checks).
    explicit StreamMatcher(std::string_view text);
    // True when this byte completes the text; the matcher then starts over.
    bool Feed(std::uint8_t byte);

  private:
    std::string text_;
    std::vector<std::size_t> fallback_;  // for each matched length, the prefix to fall back to
    std::size_t matched_ = 0;
};

}  // namespace qs
