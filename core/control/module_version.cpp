// Reading the version note back: the ELF header, its program headers, then the notes of each note
// segment, every length checked against what the image holds before it is used.
#include "core/control/module_version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace qs::control {
namespace {

// ELF64 file-header and program-header sizes, from the ELF standard; each read below fetches
// exactly one of these at a time.
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kProgramHeaderSize = 56;
constexpr std::uint32_t kNoteSegment = 4;          // PT_NOTE
constexpr std::uint16_t kMaxProgramHeaders = 256;  // more is no module we built
// Note segments larger than this are skipped, not read, which bounds the vector allocated for each
// segment.
constexpr std::uint64_t kMaxNoteSegmentBytes = 64 * 1024;
constexpr std::size_t kNoteHeaderSize = 12;

// Builds a little-endian unsigned value of `width` bytes starting at `offset`: bytes 0x34 0x12
// with width 2 give 0x1234. The caller must keep offset + width inside the span, since indexing is
// unchecked.
std::uint64_t Little(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return value;
}

// Rounds an owner or data size up to the 4-byte boundary its field takes in the note: 11 becomes
// 12, 12 stays 12, 0 stays 0.
constexpr std::uint64_t AlignNote(std::uint64_t size) { return (size + 3) & ~std::uint64_t{3}; }

// Walks the notes of one segment; each note's sizes are checked against what is left.
bool FindVersionNote(std::span<const std::uint8_t> notes, FileVersion *version)
{
    while (notes.size() >= kNoteHeaderSize) {
        const std::uint64_t ownerSize = Little(notes, 0, 4);
        const std::uint64_t dataSize = Little(notes, 4, 4);
        const std::uint64_t type = Little(notes, 8, 4);
        const std::uint64_t ownerSpan = AlignNote(ownerSize);
        const std::uint64_t dataSpan = AlignNote(dataSize);
        // The owner span is checked first, so `left - ownerSpan` in the second test cannot wrap
        // below zero.
        const std::uint64_t left = notes.size() - kNoteHeaderSize;
        if (ownerSpan > left || dataSpan > left - ownerSpan)
            return false;
        // The unpadded sizes lie within the padded spans just checked, so both subspans stay
        // inside the segment.
        auto owner = notes.subspan(kNoteHeaderSize, ownerSize);
        auto data = notes.subspan(kNoteHeaderSize + ownerSpan, dataSize);
        // A match needs the type, the 12-byte owner including its terminator, and exactly 8 data
        // bytes; a note that differs is skipped, not treated as an error.
        if (type == kVersionNoteType && ownerSize == sizeof kVersionNoteOwner &&
            std::memcmp(owner.data(), kVersionNoteOwner, sizeof kVersionNoteOwner) == 0 &&
            dataSize == sizeof version->parts) {
            for (int i = 0; i < 4; ++i)
                version->parts[i] = static_cast<std::uint16_t>(Little(data, 2 * i, 2));
            return true;
        }
        // Steps past the header, padded owner and padded data; a remainder shorter than a header
        // ends the walk.
        notes = notes.subspan(kNoteHeaderSize + ownerSpan + dataSpan);
    }
    return false;
}

}  // namespace

bool ParseModuleVersion(const ImageReader &read, FileVersion *version)
{
    std::uint8_t header[kElfHeaderSize];
    if (!read(0, header, sizeof header))
        return false;
    std::span<const std::uint8_t> elf(header);
    // Magic, 64-bit class, little-endian data.
    if (std::memcmp(header,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        header[4] != 2 || header[5] != 1)
        return false;
    // e_phoff, e_phentsize and e_phnum of the ELF64 header, at byte offsets 32, 54 and 56.
    const std::uint64_t tableOffset = Little(elf, 32, 8);
    const std::uint64_t entrySize = Little(elf, 54, 2);
    const std::uint64_t entries = Little(elf, 56, 2);
    // An entry size under 56 would make the fields read below overlap the next entry; a larger
    // size is accepted, and only its first 56 bytes are read.
    if (entrySize < kProgramHeaderSize || entries > kMaxProgramHeaders)
        return false;
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::uint8_t entry[kProgramHeaderSize];
        // At most 256 entries of at most 65535 bytes: the product cannot wrap.
        if (tableOffset > UINT64_MAX - i * entrySize || !read(tableOffset + i * entrySize, entry, sizeof entry))
            return false;
        std::span<const std::uint8_t> program(entry);
        if (Little(program, 0, 4) != kNoteSegment)
            continue;
        // p_offset and p_filesz: where the note segment lies in the file and how many bytes it
        // takes there.
        const std::uint64_t offset = Little(program, 8, 8);
        const std::uint64_t size = Little(program, 32, 8);
        // An empty or oversized note segment is skipped, so a later note segment can still supply
        // the version.
        if (size == 0 || size > kMaxNoteSegmentBytes)
            continue;
        std::vector<std::uint8_t> notes(size);
        // A segment the image cannot supply fails the whole parse, not just this segment.
        if (!read(offset, notes.data(), notes.size()))
            return false;
        if (FindVersionNote(notes, version))
            return true;
    }
    return false;
}

bool ReadModuleFileVersion(const char *path, FileVersion *version)
{
    if (path == nullptr || *path == '\0')
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // pread uses no shared file position; the loop repeats because pread may return fewer bytes
    // than asked, and 0 (end of file) or an error makes the read false.
    auto read = [fd](std::uint64_t offset, void *buffer, std::size_t size) {
        auto *bytes = static_cast<char *>(buffer);
        while (size > 0) {
            // Offsets above INT64_MAX do not fit in off_t, so they count as lying outside the
            // image.
            if (offset > static_cast<std::uint64_t>(INT64_MAX))
                return false;
            const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            bytes += got;
            size -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    };
    const bool found = ParseModuleVersion(read, version);
    ::close(fd);
    return found;
}

// Four parts of at most five digits, three dots and the terminator need at most 24 bytes, within
// the 32 reserved.
std::string FormatFileVersion(const FileVersion &version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%hu.%hu.%hu.%hu", version.parts[0], version.parts[1], version.parts[2],
                  version.parts[3]);
    return text;
}

}  // namespace qs::control
