#include "ssh/auth/known_hosts_writer.h"

#include <array>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include "ssh/auth/base64_text.h"
#include "ssh/auth/bounded_file.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/auth/known_hosts.h"

namespace qs::ssh {
namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kNewFolderMode = 0700;

// Closes the descriptor and removes the temporary file unless it was renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) { fd_ = ::mkstemp(path_.data()); }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool Open() const { return fd_ >= 0; }
    bool WriteAll(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Mode, contents on disk and the close all checked before the rename: a failed close can be a lost write.
    bool Finish(mode_t mode, const std::string &target)
    {
        const int fd = fd_;
        fd_ = -1;
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
            ::close(fd);
            return false;
        }
        if (::close(fd) != 0 || ::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        renamed_ = true;
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// The folder held open and locked while the file is read, rewritten and renamed, so that two clients
// adding at once each keep the other's line (the file itself is replaced, so it cannot carry the lock).
class FolderLock {
  public:
    explicit FolderLock(const std::string &folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool Held() const { return fd_ >= 0; }
    // The folder's own entry is synced too, so the rename survives a crash.
    void Sync() const { ::fsync(fd_); }

  private:
    int fd_;
};

}  // namespace

std::string KnownHostsLine(std::string_view name, ByteView blob, bool hashed)
{
    const std::string_view type = PublicKeyType(blob);
    if (type.empty())
        return {};
    std::string host(name);
    if (hashed) {
        std::array<std::uint8_t, kKnownHostsSaltBytes> salt{};
        if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
            return {};
        host = HashKnownHostsName(salt, name);
    }
    return host + " " + std::string(type) + " " + Base64Encode(blob);
}

ErrorCode AppendKnownHostsLine(const std::string &path, std::string_view line)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const std::string target = fs::is_symlink(path, ignored) ? fs::weakly_canonical(path, ignored).string() : path;
    if (target.empty())
        return MakeErrorCode(qsErrorFileNotCreated);
    std::string folder = fs::path(target).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (::mkdir(folder.c_str(), kNewFolderMode) != 0 && errno != EEXIST)
        return MakeErrorCode(qsErrorFileNotCreated);
    const FolderLock lock(folder);
    if (!lock.Held())
        return MakeErrorCode(qsErrorFileNotCreated);

    std::string text;
    mode_t mode = kNewFileMode;
    if (const ErrorCode error = ReadBoundedFile(target, kMaxKnownHostsBytes, text)) {
        if (ErrorNumber(error) != qsErrorFileNotFound)
            return error;
    } else {
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0)
            return MakeErrorCode(qsErrorFileReadFailed);
        mode = info.st_mode & 07777;
    }
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text.append(line).append("\n");
    if (text.size() > kMaxKnownHostsBytes)
        return MakeErrorCode(qsErrorOutOfBuffers);

    TemporaryFile temporary(target + ".XXXXXX");
    if (!temporary.Open())
        return MakeErrorCode(qsErrorFileNotCreated);
    if (!temporary.WriteAll(text) || !temporary.Finish(mode, target))
        return MakeErrorCode(qsErrorFileWriteFailed);
    lock.Sync();
    return 0;
}

}  // namespace qs::ssh
