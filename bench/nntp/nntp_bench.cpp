// nntp_bench [GROUP] [ARTICLES]: against the local INN (QS_PEER_NNTP_PORT and QS_PEER_NNTPS_PORT), lists
// the overview of every article of GROUP (default local.bench, filled by seed-bench.sh) and retrieves
// ARTICLES articles (default 1000) one after the other, through our news library and through libetpan,
// plain and over TLS. Each side runs several times, the two taking turns to go first so a busy machine
// slows both alike; the median run of each side is reported: records or articles per second, megabytes
// per second, the ratio ours/libetpan, and the peak resident size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/nntp/etpan_news.h"
#include "core/error/last_error.h"
#include "nntp/lib/nntp_library.h"

namespace {

using Clock = std::chrono::steady_clock;
// Runs of each side per row (odd, so the median is one of them). Retrieval waits on the server's answer
// to each command and varies less.
constexpr int kOverviewRounds = 5;
constexpr int kArticleRounds = 3;
constexpr const char *kHost = "localhost";

qs::ClientHandle Open(int port, bool tls, const std::string &group)
{
    const qs::ClientHandle handle = qs::NntpConnect(
        kHost, port, 60, tls ? qs::kNntpOptionSecure | qs::kNntpOptionNoValidation : 0, nullptr, nullptr, 0);
    if (handle != qs::kNoHandle && qs::NntpSelectGroup(handle, group.c_str()) < 0) {
        qs::NntpDisconnect(handle);
        return qs::kNoHandle;
    }
    return handle;
}

bench::NewsCounts OurOverview(int port, bool tls, const std::string &group)
{
    bench::NewsCounts counts;
    const qs::ClientHandle handle = Open(port, tls, group);
    if (handle == qs::kNoHandle || qs::NntpListArticles(handle, -1, -1) < 0)
        return counts;
    qs::NewsArticleRecord record;
    for (int got = qs::NntpGetFirstArticle(handle, &record); got == 1; got = qs::NntpGetNextArticle(handle, &record)) {
        ++counts.records;
        counts.bytes += static_cast<std::uint64_t>(record.bytes);
    }
    counts.ok = qs::ErrorNumber(qs::GetErrorCode()) == qs::qsErrorEndOfData;
    qs::NntpDisconnect(handle);
    return counts;
}

bench::NewsCounts OurArticles(int port, bool tls, const std::string &group, std::int32_t first, std::int32_t last,
                              int count)
{
    bench::NewsCounts counts;
    const qs::ClientHandle handle = Open(port, tls, group);
    if (handle == qs::kNoHandle)
        return counts;
    counts.ok = true;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (qs::NntpGetArticle(handle, first + i % (last - first + 1), &text, 0) != 0) {
            counts.ok = false;
            break;
        }
        ++counts.records;
        counts.bytes += text.size();
    }
    qs::NntpDisconnect(handle);
    return counts;
}

// The runs of one side of a row.
struct Runs {
    std::vector<double> rates, megabytes;
    bool ok = true;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Run(Runs &runs, const std::function<bench::NewsCounts()> &work)
{
    const auto start = Clock::now();
    const bench::NewsCounts counts = work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    runs.ok = runs.ok && counts.ok;
    runs.rates.push_back(counts.records / seconds);
    runs.megabytes.push_back(counts.bytes / seconds / 1e6);
}

// Both sides `rounds` times, taking turns to go first.
void Race(int rounds, Runs &ours, Runs &theirs, const std::function<bench::NewsCounts()> &our,
          const std::function<bench::NewsCounts()> &their)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            Run(ours, our);
            Run(theirs, their);
        } else {
            Run(theirs, their);
            Run(ours, our);
        }
    }
}

void Print(const char *what, const Runs &ours, const Runs &theirs)
{
    const double ourRate = Median(ours.rates), theirRate = Median(theirs.rates);
    std::printf("%-16s ours %9.0f/s %7.1f MB/s   libetpan %9.0f/s %7.1f MB/s   ratio %6.2f%s\n", what, ourRate,
                Median(ours.megabytes), theirRate, Median(theirs.megabytes), ourRate / theirRate,
                ours.ok && theirs.ok ? "" : "   (a run failed)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string group = argc > 1 ? argv[1] : "local.bench";
    const int articles = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int plainPort = bench::PeerPort("QS_PEER_NNTP_PORT", 10119), tlsPort = bench::PeerPort("QS_PEER_NNTPS_PORT", 10563);
    if (qs::NntpLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "the news library did not start\n");
        return 1;
    }
    std::int32_t first = 0, last = 0;
    const qs::ClientHandle probe = Open(plainPort, false, group);
    const int count = probe != qs::kNoHandle ? qs::NntpGetGroupInfo(probe, &first, &last) : -1;
    if (probe != qs::kNoHandle)
        qs::NntpDisconnect(probe);
    if (count <= 0) {
        std::fprintf(stderr, "group %s is missing or empty (bench/nntp/seed-bench.sh fills local.bench)\n",
                     group.c_str());
        return 1;
    }
    std::printf("group %s: %d articles (%d-%d); median of %d overview and %d retrieval runs a side, %d articles a "
                "retrieval run\n",
                group.c_str(), count, first, last, kOverviewRounds, kArticleRounds, articles);
    std::fflush(stdout);
    for (const bool tls : {false, true}) {
        const int port = tls ? tlsPort : plainPort;
        Runs ourOver, theirOver, ourGet, theirGet;
        Race(
            kOverviewRounds, ourOver, theirOver, [&] { return OurOverview(port, tls, group); },
            [&] {
                return bench::EtpanOverview(kHost, port, tls, group, static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(last));
            });
        Print(tls ? "overview, TLS" : "overview, plain", ourOver, theirOver);
        Race(
            kArticleRounds, ourGet, theirGet, [&] { return OurArticles(port, tls, group, first, last, articles); },
            [&] {
                return bench::EtpanArticles(kHost, port, tls, group, static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(last), articles);
            });
        Print(tls ? "articles, TLS" : "articles, plain", ourGet, theirGet);
    }
    std::printf("peak resident size %ld KiB\n", bench::PeakKiB());
    qs::NntpLibrary().LibraryUninitialize();
    return 0;
}
