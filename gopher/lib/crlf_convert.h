// The optional line-end conversion of text documents (kGopherTransferConvert), done as the octets arrive:
// a text whose first LF follows a CR is left alone; otherwise every LF becomes CR LF, and a text that
// does not end with LF gets CR LF at its end (an empty one stays empty).
#pragma once
#include <cstdint>
#include <string>

namespace qs {

class CrLfConvert {
  public:
    // Appends `size` octets of the document, converted, to `out`.
    void Take(const std::uint8_t *data, std::size_t size, std::string &out);
    // Appends what the end of the document adds.
    void Finish(std::string &out);

  private:
    enum class Mode { Undecided, Keep, Convert };
    Mode mode_ = Mode::Undecided;
    std::uint8_t last_ = 0;
    bool any_ = false;
};

}  // namespace qs
