// One command, start to finish: connect, collect the output, take the exit code, disconnect.
#include <cstring>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/stream_text.h"

namespace qs::ssh {
namespace {

constexpr int kReadPiece = 8192;

// Reads until the end: false with the error stored (the connection's end counts as the end).
bool ReadAll(ClientHandle handle, std::vector<std::uint8_t> &out)
{
    char piece[kReadPiece];
    for (;;) {
        const int n = SshRead(handle, piece, kReadPiece);
        if (n == 0 || (n < 0 && ErrorNumber(GetErrorCode()) == qsErrorConnectionClosed))
            return true;
        if (n < 0)
            return false;
        if (out.size() + static_cast<std::size_t>(n) > kMaxExecuteOutput) {
            SetErrorCode(qsErrorOutOfBuffers);
            return false;
        }
        out.insert(out.end(), piece, piece + n);
    }
}

// Into the caller's buffer of `*length` bytes, or a new movable block when `*length` is 0.
bool HandOut(const std::vector<std::uint8_t> &bytes, void *output, DWORD *length)
{
    if (*length != 0) {
        const std::size_t n = std::min<std::size_t>(*length, bytes.size());
        std::memcpy(output, bytes.data(), n);
        *length = static_cast<DWORD>(n);
        return true;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void *data = block != nullptr ? GlobalLock(block) : nullptr;
    if (data == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        SetErrorCode(qsErrorOutOfMemory);
        return false;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    *static_cast<HGLOBAL *>(output) = block;
    *length = static_cast<DWORD>(bytes.size());
    return true;
}

}  // namespace

int SshExecute(const char *host, int port, const char *user, const char *password, const char *command,
               int timeout, std::uint32_t options, void *output, DWORD *length, const SecurityOptions *security)
{
    SshConnectOptions connectOptions{};
    connectOptions.size = sizeof connectOptions;
    const std::uint32_t runOptions = (options & ~sshOptionTerminal) | sshOptionCommand;
    // Checked before anything is sent, in the order the connect checks them, then the output.
    if (command != nullptr && std::strlen(command) <= kMaxCommandText)
        std::strcpy(connectOptions.command, command);
    SshConfig config;
    ErrorCode refused = BuildSshConfig({host, port, user, password, runOptions, &connectOptions, security}, config);
    if (refused == 0 && (command == nullptr || std::strlen(command) > kMaxCommandText))
        refused = MakeErrorCode(qsErrorInvalidCommand);
    if (refused == 0 && output == nullptr)
        refused = MakeErrorCode(qsErrorInvalidBuffer);
    if (refused == 0 && length == nullptr)
        refused = MakeErrorCode(qsErrorInvalidParameter);
    if (refused != 0) {
        SetErrorCode(refused);
        return -1;
    }
    const ClientHandle handle =
        SshConnect(host, port, user, password, timeout, runOptions, &connectOptions, security, nullptr, 0);
    if (handle == kNoHandle)
        return -1;
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(handle, bytes) || !HandOut(WithCrLf(std::move(bytes)), output, length)) {
        const ErrorCode error = GetErrorCode();
        SshDisconnect(handle);
        SetErrorCode(error);
        return -1;
    }
    const int exitCode = SshGetExitCode(handle);
    SshDisconnect(handle);
    return exitCode;
}

}  // namespace qs::ssh
