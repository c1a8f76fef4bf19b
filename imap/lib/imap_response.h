// One whole IMAP response (RFC 3501 section 7) with its literals, assembled from received bytes without
// doing any I/O, and the tokens it is read through.
//
// A response is its lines and the literals between them: lines[0] literal[0] lines[1] ... A line that
// ends in "{n}" is followed by n octets of literal and then by the rest of the same response.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line/line_reader.h"

namespace qs {

// A response line without its end; a longer one fails the reader (qsErrorOutOfBuffers).
inline constexpr std::size_t kImapLineBytes = 65536;
// One literal; the announcement of a larger one fails the reader before any of it is taken.
inline constexpr std::uint64_t kImapLiteralBytes = 256u << 20;
// Lines and literals of one response together.
inline constexpr std::uint64_t kImapResponseBytes = kImapLiteralBytes + (1u << 20);
// Literals of one response (a LIST or ENVELOPE holds a few; more is a hostile server).
inline constexpr std::size_t kImapResponseLiterals = 4096;

struct ImapResponse {
    std::vector<std::string> lines;
    std::vector<std::string> literals;

    bool Untagged() const { return lines[0].starts_with("* "); }
    bool Continuation() const { return lines[0].starts_with("+"); }
    // The first word of the first line ("*", "+" or the tag).
    std::string_view Tag() const;
    void Clear();
    // Octets of its lines and literals.
    std::uint64_t Bytes() const;
};

class ImapResponseReader {
  public:
    enum class Result { NeedMore, Response, Failed };

    ImapResponseReader() : lines_(LineEnd::CrLfOrLf, kImapLineBytes, kImapLiteralBytes) {}

    // Takes bytes up to the end of the next whole response, adding the count taken to `used`. After a
    // Response result, Take() hands it out; bytes after it stay for the next call.
    Result Feed(ByteView in, std::size_t &used);
    ImapResponse Take();
    ErrorCode Error() const { return error_; }
    // The literal being read (or the last one of the response just taken): its announced size and the
    // octets of it taken so far, for progress figures.
    std::uint64_t LiteralSize() const { return literalSize_; }
    std::uint64_t LiteralTaken() const { return literalSize_ - (inLiteral_ ? lines_.LiteralLeft() : 0); }

  private:
    Result Fail(ErrorCode error);

    LineReader lines_;
    ImapResponse current_;
    std::uint64_t bytes_ = 0;
    std::uint64_t literalSize_ = 0;
    bool inLiteral_ = false;
    ErrorCode error_ = 0;
};

// Reads the items of a response in order: atoms, strings (quoted or literal), NIL and parentheses.
class ImapTokens {
  public:
    enum class Kind { End, Atom, String, Nil, Open, Close, Bad };

    // Starts after the first `skip` characters of the first line (the tag, "*" and so on).
    explicit ImapTokens(const ImapResponse &response, std::size_t skip = 0) : r_(response), pos_(skip) {}

    Kind Next();
    // The text of the last Atom or String, valid until the next call.
    std::string_view Text() const { return text_; }
    // The last String was quoted: its text lives in the tokenizer and goes with the next call.
    bool TextIsCopy() const { return text_.data() == scratch_.data(); }
    // Skips the rest of a list whose "(" was just read: false when it never closes.
    bool SkipList();
    // The rest of the current line from here (for response texts after a status word).
    std::string_view RestOfLine();

  private:
    Kind Quoted(std::string_view line);
    Kind Literal(std::string_view line);
    Kind AtomToken(std::string_view line);

    const ImapResponse &r_;
    std::size_t seg_ = 0, pos_ = 0;
    std::string_view text_;
    std::string scratch_;
};

// A non-negative decimal number of at most 32 bits ("4294967295" is the largest): false otherwise.
bool ParseNumber32(std::string_view text, std::uint32_t *value);

}  // namespace qs
