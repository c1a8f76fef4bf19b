// gopher_bench PORT SELECTOR BYTES [RUNS]: fetches the binary item SELECTOR of 127.0.0.1:PORT into a file,
// through the gopher library (GopherStoreItem) and through curl, alternately RUNS times (default 3), and
// prints the best rate of each in MB/s, their ratio and the peak resident size of this process (which
// holds the library's side only: curl runs as a child).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error/last_error.h"
#include "gopher/lib/gopher_library.h"

namespace {

using Clock = std::chrono::steady_clock;

// RUNS falls back to this when it is not given; a given RUNS below 1 is raised to 1 in main.
constexpr int kDefaultRuns = 3;
constexpr int kTimeoutSeconds = 120;
// Rates use decimal megabytes (10^6 bytes), while the row label shows the size in whole MiB:
// 104857600 bytes give "100 MiB" and, over a best time of 0.5 s, 209.7 MB/s.
constexpr double kMegabyte = 1e6;

// Returns -1 when stat fails, so a missing output file never matches the expected BYTES.
long long FileSize(const std::string &path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Seconds for one fetch through the library, or a negative value when it failed.
double Ours(int port, const char *selector, const std::string &path)
{
    // The clock starts before the connect, so connecting and disconnecting count, much as curl's
    // time includes its start-up and exit.
    const auto start = Clock::now();
    const qs::ClientHandle handle = qs::GopherConnect("127.0.0.1", port, kTimeoutSeconds, 0, nullptr, 0);
    if (handle == qs::kNoHandle)
        return -1;
    const int result = qs::GopherStoreItem(handle, qs::kGopherItemBinary, selector, path.c_str(), 0);
    // The error code is read before the disconnect, so the code printed is the one the store left.
    const qs::ErrorCode error = qs::GetErrorCode();
    qs::GopherDisconnect(handle);
    if (result != 0) {
        std::fprintf(stderr, "library: error %u\n", qs::ErrorNumber(error));
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds for one fetch by a curl child, or -1 when the fork fails, curl cannot be started or curl
// exits with a nonzero status.
double Curl(int port, const char *selector, const std::string &path)
{
    // In a gopher URL the first character of the path is the item type, and 9 is the binary type,
    // matching kGopherItemBinary on the library side.
    const std::string url = "gopher://127.0.0.1:" + std::to_string(port) + "/9" + selector;
    const auto start = Clock::now();
    const pid_t child = fork();
    // execlp returns only on failure; _exit(127) then ends the child without running the parent's
    // exit handlers or flushing its copied stdio buffers.
    if (child == 0) {
        execlp("curl", "curl", "-s", "-o", path.c_str(), url.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait, death by a signal or any nonzero exit (127 when curl could not
    // run) all count as a failed fetch.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: gopher_bench PORT SELECTOR BYTES [RUNS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char *selector = argv[2];
    const long long bytes = std::atoll(argv[3]);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : kDefaultRuns;
    // mkdtemp replaces the XXXXXX in place, so after it the array holds the new directory's path.
    char pattern[] = "/tmp/gopher-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string dir = pattern;
    const std::string oursPath = dir + "/ours.bin", curlPath = dir + "/curl.bin";

    if (qs::GopherLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "the socket library did not start\n");
        return 1;
    }
    // Large starting values, so the first run's times become the first minima.
    double bestOurs = 1e30, bestCurl = 1e30;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        const double ours = Ours(port, selector, oursPath);
        const double curl = Curl(port, selector, curlPath);
        // Both times must be positive and both files exactly BYTES long, so a short transfer that
        // still reports success fails the run; the loop stops after the first failed run.
        ok = ours > 0 && curl > 0 && FileSize(oursPath) == bytes && FileSize(curlPath) == bytes;
        bestOurs = std::min(bestOurs, ours);
        bestCurl = std::min(bestCurl, curl);
    }
    // The cleanup runs before the result check, so the temporary files and directory are removed
    // on failure too.
    qs::GopherLibrary().LibraryUninitialize();
    std::remove(oursPath.c_str());
    std::remove(curlPath.c_str());
    rmdir(dir.c_str());
    if (!ok) {
        std::fprintf(stderr, "a fetch failed or came out of the wrong size\n");
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double oursRate = static_cast<double>(bytes) / bestOurs / kMegabyte;
    const double curlRate = static_cast<double>(bytes) / bestCurl / kMegabyte;
    std::printf("%-28s %10s %10s %8s %14s\n", "item", "ours MB/s", "curl MB/s", "ratio", "our peak RSS");
    std::printf("%-28s %10.1f %10.1f %7.2fx %11ld KiB\n", (std::to_string(bytes >> 20) + " MiB binary, to a file").c_str(),
                oursRate, curlRate, oursRate / curlRate, usage.ru_maxrss);
    return 0;
}
