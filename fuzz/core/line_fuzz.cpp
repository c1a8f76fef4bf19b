// The line engine under arbitrary bytes in arbitrary pieces. The first two bytes pick the line ends,
// the line cap, the literal cap and how the rest is cut. Every reader must hand out the same whole, byte
// by byte and in those pieces; no line passes its cap and no literal piece its size; a streamed dot
// block agrees with the same block read line by line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/line/dot_block.h"
#include "core/line/line_reader.h"
#include "core/line/literal_mark.h"
#include "core/line/status_line.h"

namespace {

using qs::ByteView;
using qs::LineEnd;
using qs::LineReader;

constexpr std::size_t kLineCaps[] = {0, 1, 2, 3, 8, 64, qs::kDefaultLineBytes, 1u << 20};
constexpr std::uint64_t kLiteralCaps[] = {0, 1, 16, qs::kDefaultLiteralBytes};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string Text(ByteView bytes) { return {reinterpret_cast<const char *>(bytes.data()), bytes.size()}; }

// Piece sizes: the whole input, single bytes, or sizes from a small generator seeded by `seed`.
std::vector<ByteView> Cut(ByteView data, int plan, std::uint8_t seed)
{
    std::vector<ByteView> pieces;
    std::uint32_t state = seed;
    while (!data.empty()) {
        std::size_t size = data.size();
        if (plan == 1) {
            size = 1;
        } else if (plan == 2) {
            state = state * 1103515245u + 12345u;
            size = 1 + (state >> 16) % 97;
        }
        size = std::min(size, data.size());
        pieces.push_back(data.first(size));
        data = data.subspan(size);
    }
    return pieces;
}

void CheckLineParsers(std::string_view line)
{
    qs::StatusLine status;
    if (qs::ParseStatusLine(line, &status) == 0) {
        Check(status.code >= qs::kLowestStatusCode && status.code <= qs::kHighestStatusCode);
        Check(status.text.data() >= line.data() &&
              status.text.data() + status.text.size() <= line.data() + line.size());
    }
    std::uint64_t size = 0;
    if (qs::FindLiteral(line, &size) != qs::LiteralMark::None)
        Check(line.back() == '}');
}

// What a line reader hands out, driven as the IMAP engine drives it: each line that announces a literal
// is answered with ExpectLiteral.
std::vector<std::string> ReadLines(const std::vector<ByteView> &pieces, LineEnd end, std::size_t lineCap,
                                   std::uint64_t literalCap)
{
    LineReader reader(end, lineCap, literalCap);
    std::vector<std::string> events;
    bool inData = false;
    for (ByteView in : pieces) {
        for (;;) {
            const std::uint64_t literalLeft = reader.LiteralLeft();
            std::size_t used = 0;
            const LineReader::Result result = reader.Feed(in, used);
            Check(used <= in.size());
            in = in.subspan(used);
            if (result == LineReader::Result::NeedMore) {
                Check(in.empty());
                Check(reader.Partial().size() <= lineCap + 1);
                break;
            }
            if (result == LineReader::Result::Failed) {
                Check(reader.Error() != 0 && used == 0);
                events.push_back("F" + std::to_string(reader.Error()));
                return events;
            }
            if (result == LineReader::Result::Data) {
                Check(!reader.Data().empty() && reader.Data().size() <= literalLeft);
                Check(reader.LiteralLeft() == literalLeft - reader.Data().size());
                if (!inData)
                    events.emplace_back("D");
                events.back() += Text(reader.Data());
                inData = true;
                continue;
            }
            inData = false;
            const std::string_view line = reader.Line();
            Check(line.size() <= lineCap);
            CheckLineParsers(line);
            events.push_back("L" + std::string(line));
            std::uint64_t size = 0;
            const qs::LiteralMark mark = qs::FindLiteral(line, &size);
            if (mark == qs::LiteralMark::Invalid)
                return events;
            if (mark == qs::LiteralMark::Size && !reader.ExpectLiteral(size)) {
                Check(size > literalCap && reader.Error() == qs::MakeErrorCode(qs::qsErrorOutOfBuffers));
                events.push_back("F" + std::to_string(reader.Error()));
                return events;
            }
        }
    }
    events.push_back("P" + std::string(reader.Partial()));
    return events;
}

struct Block {
    std::string data;
    std::size_t taken = 0;  // bytes up to the end of the final line, or all when the block has not ended
    bool ended = false;
};

Block ReadBlock(const std::vector<ByteView> &pieces, LineEnd end)
{
    qs::DotBlockReader reader(end);
    Block block;
    for (ByteView in : pieces) {
        for (;;) {
            std::size_t used = 0;
            const qs::DotBlockReader::Result result = reader.Feed(in, used);
            Check(used <= in.size());
            Check(!block.ended || used == 0);
            block.taken += used;
            in = in.subspan(used);
            if (result == qs::DotBlockReader::Result::Data) {
                Check(!reader.Data().empty());
                block.data += Text(reader.Data());
                continue;
            }
            if (result == qs::DotBlockReader::Result::NeedMore)
                Check(in.empty());
            block.ended = block.ended || result == qs::DotBlockReader::Result::End;
            break;
        }
    }
    return block;
}

// The same block read line by line, with line ends written back as LF: under CR LF or LF a line end of
// the stream is either, and the stream's CR LF pairs are exactly its line ends there.
std::string Normalised(std::string_view data, LineEnd end)
{
    if (end == LineEnd::CrLf)
        return std::string(data);
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            continue;
        out += data[i];
    }
    return out;
}

void CompareWithLines(ByteView data, LineEnd end, const Block &block)
{
    // A cap past the input keeps the line reader from failing.
    LineReader reader(end, data.size() + 1, 0);
    const std::string_view lineEnd = end == LineEnd::CrLf ? "\r\n" : "\n";
    std::string joined;
    std::size_t taken = 0;
    for (;;) {
        std::size_t used = 0;
        const LineReader::Result result = reader.Feed(data.subspan(taken), used);
        taken += used;
        if (result != LineReader::Result::Line)
            break;
        std::string_view line = reader.Line();
        if (!qs::UnstuffLine(line)) {
            Check(block.ended && block.taken == taken && Normalised(block.data, end) == joined);
            return;
        }
        joined += line;
        joined += lineEnd;
    }
    Check(!block.ended && Normalised(block.data, end).starts_with(joined));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 2)
        return 0;
    const LineEnd end = (bytes[0] & 1) != 0 ? LineEnd::CrLfOrLf : LineEnd::CrLf;
    const std::size_t lineCap = kLineCaps[(bytes[0] >> 1) % std::size(kLineCaps)];
    const std::uint64_t literalCap = kLiteralCaps[(bytes[0] >> 4) % std::size(kLiteralCaps)];
    const std::uint8_t seed = bytes[1];
    const ByteView data(bytes + 2, size - 2);

    const std::vector<ByteView> whole = Cut(data, 0, seed);
    const std::vector<std::string> lines = ReadLines(whole, end, lineCap, literalCap);
    const Block block = ReadBlock(whole, end);
    for (int plan = 1; plan <= 2; ++plan) {
        const std::vector<ByteView> pieces = Cut(data, plan, seed);
        Check(ReadLines(pieces, end, lineCap, literalCap) == lines);
        const Block cut = ReadBlock(pieces, end);
        Check(cut.data == block.data && cut.taken == block.taken && cut.ended == block.ended);
    }
    CompareWithLines(data, end, block);
    return 0;
}
