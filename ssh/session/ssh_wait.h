// The blocking wait of the session library: the engine runs on the socket's events until the caller's
// condition holds, the connection ends, the time runs out or the session is cancelled.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/error/error_codes.h"
#include "ssh/session/ssh_session.h"

namespace qs::ssh {

// A time limit in seconds counted from its making; 0 or less: none.
class Deadline {
  public:
    explicit Deadline(std::int32_t seconds);
    bool Passed() const;
    // What is left, in milliseconds, at most `slice`.
    std::uint32_t Slice(std::uint32_t slice) const;

  private:
    std::chrono::steady_clock::time_point end_;
    bool limited_;
};

// 0 when `done` holds or the connection has ended; else qsErrorOperationTimeout, qsErrorOperationCanceled
// (the cancel flag is cleared), the lookup's error (a handler released the session) or the wait's. The
// session is marked blocking meanwhile.
ErrorCode WaitForLink(SshLibrary &library, ClientHandle handle, const Deadline &deadline,
                      const std::function<bool(SshSession &)> &done);

// Stores a failed wait's error and raises Timeout or Cancel for it: -1.
int FailWait(SshLibrary &library, ClientHandle handle, ErrorCode error);

}  // namespace qs::ssh
