/*
 * Connects a non-blocking, close-on-exec Unix stream socket to an agent's path and runs
 * request/reply exchanges over it. Open checks that the path fits a socket address and names a
 * socket, then connects. Exchange sends the whole request, then reads chunks into an
 * AgentReplyReader until it stops asking for more. Both phases share one deadline, and WaitFor
 * polls whenever the socket would block. Every failure after the socket exists goes through Fail,
 * which closes the descriptor.
 */
#include "ssh/agent/agent_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qs::ssh {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;

// Any errno not listed becomes `fallback`, so each caller picks its own default code.
ErrorCode FromErrno(int error, std::uint32_t fallback)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return MakeErrorCode(qsErrorFileNotFound);
    case EACCES:
    case EPERM:
        return MakeErrorCode(qsErrorAccessDenied);
    case ECONNREFUSED:
    case EAGAIN:  // a full listen queue: the agent is not taking connections now
        return MakeErrorCode(qsErrorConnectionRefused);
    case EPIPE:
    case ECONNRESET:
        return MakeErrorCode(qsErrorConnectionReset);
    default:
        return MakeErrorCode(fallback);
    }
}

// Waits for `events` until `deadline`: 0 when ready, else the time-out or the poll's error.
ErrorCode WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounding up turns, say, 0.4 ms left into a 1 ms poll instead of a 0 ms poll that would
        // return at once and spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return MakeErrorCode(qsErrorOperationTimeout);
        pollfd entry{fd, events, 0};
        // Each poll is capped at 60000 ms, which keeps the int cast in range; the loop recomputes
        // the time left, so longer timeouts are still honoured.
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready > 0)
            return 0;
        // A poll time-out (0) or EINTR loops back, and the deadline check then ends the wait.
        if (ready < 0 && errno != EINTR)
            return FromErrno(errno, qsErrorConnectionReset);
    }
}

}  // namespace

AgentSocket::~AgentSocket() { Close(); }

void AgentSocket::Close()
{
    if (fd_ >= 0)
        close(fd_);
    // Resetting to -1 makes Close idempotent, so the destructor never closes a descriptor twice.
    fd_ = -1;
}

ErrorCode AgentSocket::Fail(ErrorCode error)
{
    Close();
    return error;
}

ErrorCode AgentSocket::Open(const std::string &path)
{
    // Any earlier connection is dropped even when the new path turns out invalid.
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The `>=` keeps a byte free for the terminating NUL. An embedded NUL is refused because stat
    // and the socket address would see a shorter path than the one given.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return MakeErrorCode(qsErrorInvalidFileName);
    std::memcpy(address.sun_path, path.data(), path.size());
    struct stat info {};
    // The path is checked before a socket is made, so a missing file or a non-socket reports a
    // file error, and there is nothing to close.
    if (stat(path.c_str(), &info) != 0)
        return FromErrno(errno, qsErrorFileNotFound);
    if (!S_ISSOCK(info.st_mode))
        return MakeErrorCode(qsErrorInvalidFileType);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return MakeErrorCode(qsErrorOutOfBuffers);
    // A Unix socket connects at once or not at all, so a non-blocking connect never waits on the agent.
    int result;
    do
        result = connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return Fail(FromErrno(errno, qsErrorConnectionRefused));
    return 0;
}

ErrorCode AgentSocket::Exchange(ByteView request, AgentReplyReader &reader, std::chrono::milliseconds timeout)
{
    if (fd_ < 0)
        return MakeErrorCode(qsErrorNotConnected);
    // One deadline covers both the write and the read, so `timeout` bounds the whole exchange.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!request.empty()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE, which maps to qsErrorConnectionReset,
        // instead of a SIGPIPE.
        const ssize_t sent = send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            // A short send advances the view by the bytes written, and the loop sends the rest.
            request = request.subspan(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN) {
            if (const ErrorCode error = WaitFor(fd_, POLLOUT, deadline); error != 0)
                return Fail(error);
        } else if (errno != EINTR) {
            return Fail(FromErrno(errno, qsErrorConnectionReset));
        }
    }
    std::uint8_t buffer[kReadChunk];
    while (reader.Current() == AgentReplyReader::State::NeedMore) {
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got > 0) {
            reader.Feed(ByteView(buffer, static_cast<std::size_t>(got)));
        } else if (got == 0) {
            // End of stream while the reader still needs bytes means the agent left mid-reply.
            return Fail(MakeErrorCode(qsErrorConnectionReset));
        } else if (errno == EAGAIN) {
            if (const ErrorCode error = WaitFor(fd_, POLLIN, deadline); error != 0)
                return Fail(error);
        } else if (errno != EINTR) {
            return Fail(FromErrno(errno, qsErrorConnectionReset));
        }
    }
    // The loop ends once the reader is complete or failed; a failure returns the reader's own
    // error and closes the socket.
    return reader.Current() == AgentReplyReader::State::Complete ? 0 : Fail(reader.Error());
}

}  // namespace qs::ssh
