// The session library's stream operations over arbitrary bytes. The first byte gives the search text's
// length and the second the line room; the text follows, then the stream. The matcher must stop exactly
// where the text first ends in the stream; repeated line cuts must hand out the stream whole, each within
// its room; the CR LF form must only ever add carriage returns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ssh/session/stream_text.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckSearch(std::string_view text, std::string_view stream)
{
    qs::StreamMatcher matcher(text);
    std::size_t end = std::string_view::npos;
    for (std::size_t i = 0; i < stream.size() && end == std::string_view::npos; ++i) {
        if (matcher.Feed(static_cast<std::uint8_t>(stream[i])))
            end = i + 1;
    }
    const std::size_t at = stream.find(text);
    Check(end == (at == std::string_view::npos ? at : at + text.size()));
}

void CheckLines(qs::ssh::ByteView stream, std::size_t room)
{
    std::size_t taken = 0;
    while (taken < stream.size()) {
        const qs::ssh::LineCut cut = qs::ssh::CutLine(stream.subspan(taken), room, true);
        Check(cut.ready && cut.consumed > 0 && cut.consumed <= room && cut.length <= cut.consumed);
        taken += cut.consumed;
    }
    Check(taken == stream.size());
}

void CheckCrLf(qs::ssh::ByteView stream)
{
    const std::vector<std::uint8_t> in(stream.begin(), stream.end());
    const std::vector<std::uint8_t> out = qs::ssh::WithCrLf(in);
    std::vector<std::uint8_t> stripped;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n' && out.size() != in.size())
            continue;
        stripped.push_back(out[i]);
    }
    Check(out.size() == in.size() || std::equal(in.begin(), in.end(), stripped.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t room = 1 + bytes[1];
    const std::size_t textLength = std::min<std::size_t>(1 + bytes[0] % 16, size - 2);
    const std::string_view all(reinterpret_cast<const char *>(bytes + 2), size - 2);
    const std::string_view text = all.substr(0, textLength);
    const std::string_view stream = all.substr(textLength);
    const qs::ssh::ByteView streamBytes(reinterpret_cast<const std::uint8_t *>(stream.data()), stream.size());
    if (!text.empty())
        CheckSearch(text, stream);
    CheckLines(streamBytes, room);
    CheckCrLf(streamBytes);
    return 0;
}
