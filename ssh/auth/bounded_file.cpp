/*
 * Reads a named regular file whole into a string, refusing it when it grows past a cap. stat comes
 * first so a directory or device is turned away before it is opened.
 */
#include "ssh/auth/bounded_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace qs::ssh {

ErrorCode ReadBoundedFile(const std::string &path, std::size_t cap, std::string &text)
{
    text.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return MakeErrorCode(errno == ENOENT ? qsErrorFileNotFound : qsErrorFileReadFailed);
    if (!S_ISREG(info.st_mode))
        return MakeErrorCode(qsErrorInvalidFileType);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return MakeErrorCode(qsErrorFileReadFailed);
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        // Checked before appending, so `text` never passes `cap`; on this return it keeps the
        // bytes read so far.
        if (text.size() + n > cap)
            return MakeErrorCode(qsErrorOutOfBuffers);
        text.append(chunk, n);
    }
    // fread returns 0 both at end of file and on error; ferror tells them apart.
    return std::ferror(file.get()) ? MakeErrorCode(qsErrorFileReadFailed) : 0;
}

}  // namespace qs::ssh
