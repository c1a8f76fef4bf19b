/*
 * Holds the three compression descriptors and builds a codec for one direction from one of them.
 * Both zlib kinds get the same deflate and inflate backends, and the descriptor's kind is not
 * passed on to them. "none" gets pass-through objects that report Unchanged and leave `out`
 * untouched.
 */
#include "ssh/algorithms/compression.h"

#include "ssh/algorithms/compression_backends.h"
#include "ssh/algorithms/wire_name_lookup.h"

namespace qs::ssh {
namespace {

constexpr SshCompression kCompressions[] = {
    {"none", "none", CompressionKind::None},
    {"zlib", "zlib", CompressionKind::Zlib},
    {"zlib@openssh.com", "zlib (delayed)", CompressionKind::ZlibDelayed},
};

class NoCompressor final : public Compressor {
  public:
    CodecResult Compress(ByteView, std::vector<std::uint8_t> &) override { return CodecResult::Unchanged; }
    // An uncompressed packet under "none" gets no extra framing, hence 0.
    int DisableCompression() override { return 0; }
};

class NoDecompressor final : public Decompressor {
  public:
    CodecResult Decompress(ByteView, std::vector<std::uint8_t> &) override { return CodecResult::Unchanged; }
};

}  // namespace

std::span<const SshCompression> CompressionTable() { return kCompressions; }

const SshCompression *FindCompression(std::string_view wireName)
{
    return FindByWireName(CompressionTable(), wireName);
}

std::unique_ptr<Compressor> CreateCompressor(const SshCompression &compression)
{
    // Zlib and ZlibDelayed both get the deflate compressor.
    if (compression.kind != CompressionKind::None)
        return CreateDeflateCompressor();
    return std::make_unique<NoCompressor>();
}

std::unique_ptr<Decompressor> CreateDecompressor(const SshCompression &compression)
{
    // Likewise, every kind other than None gets the inflate decompressor.
    if (compression.kind != CompressionKind::None)
        return CreateInflateDecompressor();
    return std::make_unique<NoDecompressor>();
}

}  // namespace qs::ssh
