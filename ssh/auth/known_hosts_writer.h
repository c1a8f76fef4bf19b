// Adding a host's key to a known_hosts file as OpenSSH records a first contact: one line, the host's
// name plain or hashed, written so that a crash or a full disk never leaves the file half written.
#pragma once
#include <string>
#include <string_view>

#include "core/error/error_codes.h"
#include "ssh/wire/wire_reader.h"

namespace qs::ssh {

// "name keytype base64" for `name` as KnownHostsName makes it; with `hashed` the name is written as
// HashKnownHostsName with a fresh random salt. Empty for a blob that names no key type.
std::string KnownHostsLine(std::string_view name, ByteView blob, bool hashed);

// Appends `line` to the file at `path` by writing the whole new file beside it (a temporary file in the
// same folder, synced, then renamed over the old one), so readers see either the old file or the new
// one. The file's other bytes are kept as they were, a missing final newline is supplied before the new
// line, and the file's permissions are kept; a missing file is created 0600, and a missing folder (only
// the last one) 0700. A symbolic link is followed, so the file it names is the one replaced. Writers
// in this and other processes take turns through a lock on the folder, so none loses another's line.
// Errors: qsErrorFileNotCreated (folder or temporary file), qsErrorFileWriteFailed, qsErrorOutOfBuffers
// when the file would pass kMaxKnownHostsBytes, or the old file's read error.
ErrorCode AppendKnownHostsLine(const std::string &path, std::string_view line);

}  // namespace qs::ssh
