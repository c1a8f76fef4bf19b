/*
 * Keeps one process-wide trace state behind a single mutex: the file path, flags, a use count, the
 * open file and a table of error functions. Enable opens the file and counts a use, and Disable
 * counts one down, closing the file when the count reaches zero. WriteLine and WriteDump write
 * only while the file is open, each under the lock, and each ends with a flush. ErrorGuard saves
 * the last error through the table's functions, along with errno, and puts both back when it is
 * destroyed.
 */
#include "platform/trace/trace_log.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace qstrace {
namespace {

// Bytes shown per hex-dump row, both as hex and as text.
constexpr std::size_t kDumpRow = 16;

struct State {
    std::mutex lock;
    std::string path = kDefaultFile;
    std::uint32_t flags = 0;
    int usage = 0;
    std::FILE *file = nullptr;
    SetupTable table{};
};

// Built on first use; every entry point takes state.lock before reading or changing any field.
State &Get()
{
    static State state;
    return state;
}

// "HH:MM:SS.mmm tid " before every line.
void Prefix(std::FILE *file)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Milliseconds come from nanoseconds: tv_nsec 123456789 / 1000000 gives 123, printed as
    // ".123".
    std::fprintf(file, "%02d:%02d:%02d.%03ld %ld ", local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                 static_cast<long>(syscall(SYS_gettid)));
}

// Caller holds the lock. False when the file cannot be opened.
bool OpenLocked(State &state)
{
    if (state.file != nullptr) {
        std::fclose(state.file);
    }
    // Any open file is closed first, so this also switches to a new path. "a" appends to an
    // existing log, and glibc's "e" sets close-on-exec.
    state.file = std::fopen(state.path.c_str(), "ae");
    return state.file != nullptr;
}

void CloseLocked(State &state)
{
    if (state.file != nullptr) {
        std::fclose(state.file);
        state.file = nullptr;
    }
}

bool SetPathLocked(State &state, const char *file)
{
    // Null, empty and over-long paths are refused, leaving the old path in place; a path of
    // exactly kMaxPath characters is refused too.
    if (file == nullptr || *file == '\0' || std::strlen(file) >= kMaxPath) {
        return false;
    }
    state.path = file;
    return true;
}

}  // namespace

int Setup(const SetupTable *table)
{
    if (table == nullptr) {
        return 0;
    }
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    state.table = *table;
    return 1;
}

int Enable(const char *file, std::uint32_t flags)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    // Compared before SetPathLocked replaces the path, so only a different name forces a reopen;
    // the same name keeps the open file.
    bool newPath = file != nullptr && *file != '\0' && state.path != file;
    if (file != nullptr && *file != '\0' && !SetPathLocked(state, file)) {
        return 0;
    }
    state.flags = flags;
    // If the open fails, the new flags and path stay set but no use is counted.
    if ((state.file == nullptr || newPath) && !OpenLocked(state)) {
        return 0;
    }
    ++state.usage;
    Prefix(state.file);
    std::fprintf(state.file, "trace on (flags 0x%x, use %d)\n", flags, state.usage);
    std::fflush(state.file);
    return 1;
}

int Disable()
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    // Extra Disable calls return 0 and leave the count at zero rather than going negative.
    if (state.usage == 0) {
        return 0;
    }
    if (--state.usage == 0 && state.file != nullptr) {
        Prefix(state.file);
        std::fprintf(state.file, "trace off\n");
        CloseLocked(state);
    }
    return 1;
}

int Usage()
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.usage;
}

int SetFile(const char *file)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!SetPathLocked(state, file)) {
        return 0;
    }
    // With tracing off, only the path is stored; the next Enable opens it.
    if (state.usage > 0 && !OpenLocked(state)) {
        return 0;
    }
    return 1;
}

int GetFile(char *buffer, int size)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    int length = static_cast<int>(state.path.size());
    if (buffer == nullptr || size <= 0) {
        return length;  // the size needed, without the terminator
    }
    // Truncates to fit: a 10-character path with size 5 copies 4 characters plus the terminator
    // and returns 4; with size 11 all 10 are copied.
    int copied = length < size ? length : size - 1;
    std::memcpy(buffer, state.path.data(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

int SetFlags(std::uint32_t flags)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    state.flags = flags;
    return 1;
}

std::uint32_t Flags()
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.flags;
}

bool Active()
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.file != nullptr;
}

int WriteLine(const char *text)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.file == nullptr) {
        return 0;
    }
    Prefix(state.file);
    // One record is one line: line ends inside the text would forge further records.
    for (const char *p = text; *p != '\0'; ++p) {
        std::fputc(*p == '\n' || *p == '\r' ? ' ' : *p, state.file);
    }
    std::fputc('\n', state.file);
    std::fflush(state.file);
    return 1;
}

int WriteDump(const void *data, std::size_t length)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.file == nullptr) {
        return 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Only the first kMaxDumpBytes bytes are shown; the rest are reported as a count after the
    // rows.
    std::size_t shown = length < kMaxDumpBytes ? length : kMaxDumpBytes;
    for (std::size_t row = 0; row < shown; row += kDumpRow) {
        std::fprintf(state.file, "    %04zx ", row);
        // A short last row is padded: with length 20, row 16 prints 4 bytes, then 12 blanks, so
        // its text column lines up with the rows above.
        for (std::size_t i = row; i < row + kDumpRow; ++i) {
            if (i < shown) {
                std::fprintf(state.file, " %02x", bytes[i]);
            } else {
                std::fputs("   ", state.file);
            }
        }
        std::fputs("  ", state.file);
        for (std::size_t i = row; i < row + kDumpRow && i < shown; ++i) {
            // Only printable ASCII is written as itself; every other byte shows as '.'.
            std::fputc(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.', state.file);
        }
        std::fputc('\n', state.file);
    }
    if (shown < length) {
        std::fprintf(state.file, "    ... %zu more bytes\n", length - shown);
    }
    std::fflush(state.file);
    return 1;
}

// errno is saved in the initialiser list, before the lock is taken. The last error is saved only
// when both table functions are set, so error_ otherwise stays 0.
ErrorGuard::ErrorGuard() : restore_(nullptr), error_(0), errno_(errno)
{
    State &state = Get();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.table.getLastError != nullptr && state.table.setLastError != nullptr) {
        error_ = state.table.getLastError();
        restore_ = state.table.setLastError;
    }
}

ErrorGuard::~ErrorGuard()
{
    if (restore_ != nullptr) {
        restore_(error_);
    }
    // errno is put back whether or not the table had functions.
    errno = errno_;
}

}  // namespace qstrace
