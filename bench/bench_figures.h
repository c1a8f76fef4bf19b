// What the peer benchmarks share: a peer's port from the environment and the process's peak size.
#pragma once
#include <sys/resource.h>

#include <cstdlib>

namespace bench {

// The port the variable names (tests/peers/ports.sh), or `fallback` when it is not set.
inline int PeerPort(const char *variable, int fallback)
{
    const char *value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : fallback;
}

// The peak resident size of this process so far.
inline long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace bench
