#include "ssh/session/ssh_wait.h"

#include <algorithm>

#include "core/error/last_error.h"

namespace qs::ssh {
namespace {

// A wait is cut into slices so that a cancel flag set by another thread is seen. The blocking select
// dispatches the thread's messages only in whole-second rounds: a shorter slice would keep every
// handler (and SshCancel or SshDisconnect from one) out for the whole wait.
constexpr std::uint32_t kWaitSliceMs = 1000;

}  // namespace

Deadline::Deadline(std::int32_t seconds)
    : end_(std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0))), limited_(seconds > 0)
{}

bool Deadline::Passed() const { return limited_ && std::chrono::steady_clock::now() >= end_; }

std::uint32_t Deadline::Slice(std::uint32_t slice) const
{
    if (!limited_)
        return slice;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left.count(), 0, slice));
}

ErrorCode WaitForLink(SshLibrary &library, ClientHandle handle, const Deadline &deadline,
                      const std::function<bool(SshSession &)> &done)
{
    for (;;) {
        SshSession *session = library.Lookup(handle);
        if (session == nullptr)
            return GetErrorCode();
        session->blocking = false;
        if (session->link == nullptr || session->link->Gone() || done(*session))
            return 0;
        if (session->cancel) {
            session->cancel = false;
            return MakeErrorCode(qsErrorOperationCanceled);
        }
        if (deadline.Passed())
            return MakeErrorCode(qsErrorOperationTimeout);
        session->blocking = true;
        const std::shared_ptr<SshLink> link = session->link;
        if (link->Wait(deadline.Slice(kWaitSliceMs)) < 0) {
            const ErrorCode error = GetErrorCode();
            session = library.Lookup(handle);
            if (session == nullptr)
                return GetErrorCode();
            session->blocking = false;
            if (ErrorNumber(error) == qsErrorOperationCanceled)
                session->cancel = false;
            return error;
        }
    }
}

int FailWait(SshLibrary &library, ClientHandle handle, ErrorCode error)
{
    if (ErrorNumber(error) == qsErrorOperationTimeout)
        library.RaiseEvent(handle, kEventTimeout, 0);
    else if (ErrorNumber(error) == qsErrorOperationCanceled)
        library.RaiseEvent(handle, kEventCancel, 0);
    SetErrorCode(error);
    return -1;
}

}  // namespace qs::ssh
