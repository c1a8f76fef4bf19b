// Small files the caller names (known_hosts, private keys), read whole with a cap.
#pragma once
#include <cstddef>
#include <string>

#include "core/error/error_codes.h"

namespace qs::ssh {

// 0 with the file's bytes in `text`; qsErrorFileNotFound when it does not exist, qsErrorInvalidFileType for
// a directory or device, qsErrorFileReadFailed when it cannot be read, qsErrorOutOfBuffers past `cap`.
ErrorCode ReadBoundedFile(const std::string &path, std::size_t cap, std::string &text);

}  // namespace qs::ssh
