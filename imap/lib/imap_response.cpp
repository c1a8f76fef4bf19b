/*
 * Assembles IMAP responses from received bytes and reads them back as tokens.
 * ImapResponseReader::Feed pulls lines and literal data from its LineReader into current_ until a
 * line that announces no literal ends the response. The caller must then call Take, which hands
 * the response out and resets the counters. A failure is kept in error_ and makes every later Feed
 * fail at once. ImapTokens walks a taken response with seg_, which indexes both lines and literals
 * because literal i follows line i.
 */
#include "imap/lib/imap_response.h"

#include "core/line/literal_mark.h"

namespace qs {

std::string_view ImapResponse::Tag() const
{
    // An empty response has no first line, so its tag is empty.
    const std::string_view first = lines.empty() ? std::string_view() : std::string_view(lines[0]);
    // Without a space, find gives npos and substr keeps the whole line.
    return first.substr(0, first.find(' '));
}

std::uint64_t ImapResponse::Bytes() const
{
    std::uint64_t total = 0;
    for (const std::string &line : lines)
        total += line.size();
    for (const std::string &literal : literals)
        total += literal.size();
    return total;
}

void ImapResponse::Clear()
{
    lines.clear();
    literals.clear();
}

ImapResponseReader::Result ImapResponseReader::Fail(ErrorCode error)
{
    // error_ stays set, so every later Feed stops at its first check; the partial response is
    // dropped so none of it can be taken.
    error_ = error;
    current_.Clear();
    return Result::Failed;
}

ImapResponseReader::Result ImapResponseReader::Feed(ByteView in, std::size_t &used)
{
    if (error_ != 0)
        return Result::Failed;
    // `used` is both the count taken and the offset into `in`, so each pass hands the reader only
    // the bytes not yet taken.
    while (used < in.size()) {
        const LineReader::Result got = lines_.Feed(in.subspan(used), used);
        if (got == LineReader::Result::NeedMore)
            return Result::NeedMore;
        if (got == LineReader::Result::Failed)
            return Fail(lines_.Error());
        if (got == LineReader::Result::Data) {
            // Literal octets go to the literal opened when its announcement was read; once none
            // are left, the loop goes on to the line that continues the same response.
            current_.literals.back().append(reinterpret_cast<const char *>(lines_.Data().data()),
                                            lines_.Data().size());
            if (lines_.LiteralLeft() == 0)
                inLiteral_ = false;
            continue;
        }
        const std::string_view line = lines_.Line();
        // bytes_ counts lines and announced literal sizes since the last Take, so the limit covers
        // the whole response.
        bytes_ += line.size();
        if (bytes_ > kImapResponseBytes)
            return Fail(MakeErrorCode(qsErrorOutOfBuffers));
        current_.lines.emplace_back(line);
        std::uint64_t size = 0;
        // A continuation request's free text may end in braces; it never announces a literal.
        const bool mayAnnounce = !current_.Continuation();
        const LiteralMark mark = mayAnnounce ? FindLiteral(line, &size) : LiteralMark::None;
        if (mark == LiteralMark::None)
            return Result::Response;
        // At most kImapResponseLiterals literals are kept; the 4097th announcement fails the
        // response.
        if (mark == LiteralMark::Invalid || current_.literals.size() >= kImapResponseLiterals)
            return Fail(MakeErrorCode(qsErrorInvalidServerResponse));
        // The announced size is counted before any of it arrives, so an oversized literal fails
        // before the LineReader is asked for it.
        bytes_ += size;
        if (bytes_ > kImapResponseBytes || !lines_.ExpectLiteral(size))
            return Fail(MakeErrorCode(qsErrorOutOfBuffers));
        current_.literals.emplace_back();
        // The reservation is capped at 1 MiB so an announcement alone cannot claim up to 256 MiB;
        // larger literals grow as their data arrives.
        current_.literals.back().reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 20)));
        inLiteral_ = size > 0;
        literalSize_ = size;
    }
    return Result::NeedMore;
}

ImapResponse ImapResponseReader::Take()
{
    // current_ is cleared after the move so the next response starts from empty vectors whatever
    // state the move left.
    ImapResponse out = std::move(current_);
    current_.Clear();
    bytes_ = 0;
    literalSize_ = 0;
    return out;
}

bool ParseNumber32(std::string_view text, std::uint32_t *value)
{
    // Ten digits fit the 64-bit accumulator, so overflow past 32 bits is caught below:
    // "4294967296" gives false.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFu)
        return false;
    *value = static_cast<std::uint32_t>(n);
    return true;
}

ImapTokens::Kind ImapTokens::Next()
{
    for (;;) {
        if (seg_ >= r_.lines.size())
            return Kind::End;
        const std::string_view line = r_.lines[seg_];
        while (pos_ < line.size() && line[pos_] == ' ')
            ++pos_;
        if (pos_ >= line.size())
            return Kind::End;  // a line ends the response unless it announced a literal
        const char c = line[pos_];
        if (c == '(') {
            ++pos_;
            return Kind::Open;
        }
        if (c == ')') {
            ++pos_;
            return Kind::Close;
        }
        if (c == '"')
            return Quoted(line);
        if (c == '{')
            return Literal(line);
        return AtomToken(line);
    }
}

ImapTokens::Kind ImapTokens::Quoted(std::string_view line)
{
    scratch_.clear();
    // A backslash makes the next character plain, so a\"b yields a"b; a backslash ending the line
    // is kept as is.
    for (std::size_t i = pos_ + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            pos_ = i + 1;
            // text_ views scratch_, so the string lasts only until the next quoted token clears
            // it.
            text_ = scratch_;
            return Kind::String;
        }
        if (c == '\\' && i + 1 < line.size())
            c = line[++i];
        scratch_.push_back(c);
    }
    pos_ = line.size();
    return Kind::Bad;
}

ImapTokens::Kind ImapTokens::Literal(std::string_view line)
{
    // The reader took a literal only for a "{n}" that ends its line; other braces are atom text.
    if (line.find('}', pos_) != line.size() - 1)
        return AtomToken(line);
    // No literal stored for this line makes the token Bad.
    if (seg_ >= r_.literals.size()) {
        pos_ = line.size();
        return Kind::Bad;
    }
    // Literal i follows line i, so reading resumes at the start of the next line.
    text_ = r_.literals[seg_];
    ++seg_;
    pos_ = 0;
    return Kind::String;
}

ImapTokens::Kind ImapTokens::AtomToken(std::string_view line)
{
    const std::size_t start = pos_;
    // Brackets are counted so that BODY[HEADER.FIELDS (FROM)] stays one atom, spaces and
    // parentheses included.
    int brackets = 0;
    while (pos_ < line.size()) {
        const char c = line[pos_];
        if (c == '[')
            ++brackets;
        else if (c == ']' && brackets > 0)
            --brackets;
        else if (brackets == 0 && (c == ' ' || c == '(' || c == ')' || c == '"'))
            break;
        ++pos_;
    }
    text_ = line.substr(start, pos_ - start);
    // NIL matches in any case by setting bit 0x20 on each letter.
    if (text_.size() == 3 && (text_[0] | 0x20) == 'n' && (text_[1] | 0x20) == 'i' && (text_[2] | 0x20) == 'l')
        return Kind::Nil;
    return Kind::Atom;
}

bool ImapTokens::SkipList()
{
    // Depth starts at 1 because the "(" was already read; End or Bad before it returns to 0 means
    // the list never closes.
    for (int depth = 1; depth > 0;) {
        switch (Next()) {
        case Kind::Open: ++depth; break;
        case Kind::Close: --depth; break;
        case Kind::End:
        case Kind::Bad: return false;
        default: break;
        }
    }
    return true;
}

std::string_view ImapTokens::RestOfLine()
{
    if (seg_ >= r_.lines.size())
        return {};
    std::string_view line = r_.lines[seg_];
    line.remove_prefix(std::min(pos_, line.size()));
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    // pos_ moves to the line end so the next Next call reports End.
    pos_ = r_.lines[seg_].size();
    return line;
}

}  // namespace qs
