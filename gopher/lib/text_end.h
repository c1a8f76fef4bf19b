// The end of a gopher text document, without any I/O.
//
// A server that follows RFC 1436 ends a text with a line holding only "." and then closes; many serve
// files as they are, where such a line may be part of the text. So a lone "." line (CR LF or LF) is
// held back, and dropped only when the connection ends right after it: then it was the terminator.
// Any octet after it shows it was text, and it is delivered. Nothing else is changed: no server here
// doubles leading periods, so none are removed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qs {

class GopherTextEnd {
  public:
    static constexpr int kMaxOut = 4;  // the held ".\r\n" and the octet after it

    // Puts one received octet through; writes the octets now to be delivered to `out`, returns their count.
    int Take(std::uint8_t octet, std::uint8_t out[kMaxOut]);
    // How many of the `size` octets at `data` pass unchanged, taken as such (none when the first must go
    // through Take): the run up to and including the next LF, while nothing is held.
    std::size_t TakePlain(const std::uint8_t *data, std::size_t size);
    // The connection ended: writes the held octets that are text to `out`, returns their count.
    int Finish(std::uint8_t out[kMaxOut]);
    void Reset() { *this = GopherTextEnd(); }

  private:
    bool HeldIsTerminator() const;
    int Release(std::uint8_t out[kMaxOut]);

    bool lineStart_ = true;
    std::uint8_t held_[3] = {};
    int heldCount_ = 0;
};

}  // namespace qs
