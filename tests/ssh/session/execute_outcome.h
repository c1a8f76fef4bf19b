// One command through SshExecute for the session library's tests: its exit code, output, and the error
// number when it failed.
#pragma once
#include <cstdint>
#include <string>

#include "core/error/last_error.h"
#include "platform/base/memory.h"
#include "ssh/session/ssh_library.h"

namespace qs::test {

struct ExecuteOutcome {
    int exitCode = -1;
    std::string output;
    std::uint32_t error = 0;  // the error number when the login failed
};

inline ExecuteOutcome ExecuteCommand(int port, const char *user, const char *password, const char *command,
                                     ssh::SshSecurityOptions &security)
{
    HGLOBAL block = nullptr;
    DWORD length = 0;
    ExecuteOutcome outcome;
    outcome.exitCode =
        ssh::SshExecute("127.0.0.1", port, user, password, command, 20, 0, &block, &length, &security.common);
    if (outcome.exitCode < 0)
        outcome.error = ErrorNumber(GetErrorCode());
    if (block != nullptr) {
        outcome.output.assign(static_cast<const char *>(GlobalLock(block)), length);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return outcome;
}

}  // namespace qs::test
