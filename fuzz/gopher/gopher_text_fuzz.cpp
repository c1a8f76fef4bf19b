// Texts of any content through the end-of-text watch, octet by octet and in the whole runs the reader
// takes: both must deliver the same octets, which are the input less at most a closing "." line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gopher/lib/crlf_convert.h"
#include "gopher/lib/text_end.h"

namespace {

std::string OctetByOctet(const std::uint8_t *data, std::size_t size)
{
    qs::GopherTextEnd end;
    std::uint8_t out[qs::GopherTextEnd::kMaxOut];
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text.append(reinterpret_cast<const char *>(out), static_cast<std::size_t>(end.Take(data[i], out)));
    text.append(reinterpret_cast<const char *>(out), static_cast<std::size_t>(end.Finish(out)));
    return text;
}

std::string InRuns(const std::uint8_t *data, std::size_t size)
{
    qs::GopherTextEnd end;
    std::uint8_t out[qs::GopherTextEnd::kMaxOut];
    std::string text;
    for (std::size_t i = 0; i < size;) {
        const std::size_t plain = end.TakePlain(data + i, size - i);
        if (plain > 0) {
            text.append(reinterpret_cast<const char *>(data + i), plain);
            i += plain;
            continue;
        }
        text.append(reinterpret_cast<const char *>(out), static_cast<std::size_t>(end.Take(data[i++], out)));
    }
    text.append(reinterpret_cast<const char *>(out), static_cast<std::size_t>(end.Finish(out)));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string single = OctetByOctet(data, size);
    const std::string input(reinterpret_cast<const char *>(data), size);
    if (single != InRuns(data, size) || input.compare(0, single.size(), single) != 0 || input.size() - single.size() > 3)
        std::abort();
    qs::CrLfConvert convert;
    std::string converted;
    convert.Take(data, size, converted);
    convert.Finish(converted);
    if (converted.size() < size)
        std::abort();
    return 0;
}
