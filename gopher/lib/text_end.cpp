/*
 * Passes octets on unchanged except for a "." at a line start, which is held along with the CR and
 * LF after it. The next octet releases the held octets as text, while Finish drops them when they
 * form a complete "." line. TakePlain moves ordinary runs in bulk and keeps lineStart_ in step
 * with Take.
 */
#include "gopher/lib/text_end.h"

#include <cstring>

namespace qs {

bool GopherTextEnd::HeldIsTerminator() const
{
    // The complete forms are ".\n" and ".\r\n"; ".\r" alone still waits for its LF.
    return (heldCount_ == 2 && held_[1] == '\n') || heldCount_ == 3;
}

int GopherTextEnd::Release(std::uint8_t out[kMaxOut])
{
    const int count = heldCount_;
    for (int i = 0; i < count; ++i)
        out[i] = held_[i];
    heldCount_ = 0;
    return count;
}

int GopherTextEnd::Take(std::uint8_t octet, std::uint8_t out[kMaxOut])
{
    if (heldCount_ > 0 && !HeldIsTerminator()) {
        // Held: "." or ".\r"; only the rest of a line end continues it.
        const bool continues = heldCount_ == 1 ? octet == '\r' || octet == '\n' : octet == '\n';
        if (continues) {
            held_[heldCount_++] = octet;
            return 0;
        }
    }
    int count = 0;
    if (heldCount_ > 0) {
        // After a released "." line, this octet starts a new line, so in ".\n.\n" the second dot
        // is held again.
        lineStart_ = HeldIsTerminator();
        count = Release(out);
    }
    if (lineStart_ && octet == '.') {
        held_[heldCount_++] = octet;
        return count;
    }
    out[count++] = octet;
    lineStart_ = octet == '\n';
    return count;
}

std::size_t GopherTextEnd::TakePlain(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || heldCount_ > 0 || (lineStart_ && data[0] == '.'))
        return 0;
    const void *lf = std::memchr(data, '\n', size);
    const std::size_t count = lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(lf) - data) + 1 : size;
    lineStart_ = data[count - 1] == '\n';
    return count;
}

int GopherTextEnd::Finish(std::uint8_t out[kMaxOut])
{
    if (HeldIsTerminator()) {
        heldCount_ = 0;
        return 0;
    }
    return Release(out);
}

}  // namespace qs
