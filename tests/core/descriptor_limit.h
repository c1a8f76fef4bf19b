// Runs part of a test as if the process had nearly used up its descriptor limit: the soft RLIMIT_NOFILE is
// lowered so that only `spare` more descriptors can be opened (a new descriptor takes the lowest free
// number, and a number at or above the limit is refused with EMFILE), and the old limit comes back when
// the object goes.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

namespace qs::test {

class DescriptorLimit {
  public:
    explicit DescriptorLimit(int spare)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int limit = 0;
        for (int free = 0;; ++limit) {
            if (fcntl(limit, F_GETFD) == -1 && errno == EBADF && free++ == spare)
                break;
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

  private:
    rlimit saved_{};
};

}  // namespace qs::test
