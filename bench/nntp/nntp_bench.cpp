// nntp_bench [GROUP] [ARTICLES]: against the local INN (QS_PEER_NNTP_PORT and QS_PEER_NNTPS_PORT), lists
// the overview of every article of GROUP (default local.bench, filled by seed-bench.sh) and retrieves
// ARTICLES articles (default 1000) one after the other, through our news library and through libetpan,
// plain and over TLS, alternating so a busy machine slows both alike (the client CPU and memory differ;
// INN's answer time per command bounds the retrieval rate of both). Prints records or
// articles per second, megabytes per second, the ratio ours/libetpan and the peak resident size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/bench_figures.h"
#include "bench/nntp/etpan_news.h"
#include "core/error/last_error.h"
#include "nntp/lib/nntp_library.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
// Retrieval is bound by the server's answer time per command, so one round of it is enough.
constexpr int kArticleRounds = 1;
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

struct Total {
    double seconds = 0;
    bench::NewsCounts counts;
    bool ok = true;
};

void Run(Total &total, const std::function<bench::NewsCounts()> &work)
{
    const auto start = Clock::now();
    const bench::NewsCounts counts = work();
    total.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    total.ok = total.ok && counts.ok;
    total.counts.records += counts.records;
    total.counts.bytes += counts.bytes;
}

void Print(const char *what, const Total &ours, const Total &theirs)
{
    const double ourRate = ours.counts.records / ours.seconds, theirRate = theirs.counts.records / theirs.seconds;
    std::printf("%-22s ours %10.0f/s %8.1f MB/s   libetpan %10.0f/s %8.1f MB/s   ratio %.2f%s\n", what, ourRate,
                ours.counts.bytes / ours.seconds / 1e6, theirRate, theirs.counts.bytes / theirs.seconds / 1e6,
                ourRate / theirRate, ours.ok && theirs.ok ? "" : "   (a run failed)");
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
    std::printf("group %s: %d articles (%d-%d); overviews %d rounds, %d retrievals %d round\n", group.c_str(), count,
                first, last, kRounds, articles, kArticleRounds);
    std::fflush(stdout);
    for (const bool tls : {false, true}) {
        const int port = tls ? tlsPort : plainPort;
        Total ourOver, theirOver, ourGet, theirGet;
        for (int round = 0; round < kRounds; ++round) {
            Run(ourOver, [&] { return OurOverview(port, tls, group); });
            Run(theirOver, [&] {
                return bench::EtpanOverview(kHost, port, tls, group, static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(last));
            });
            if (round >= kArticleRounds)
                continue;
            Run(ourGet, [&] { return OurArticles(port, tls, group, first, last, articles); });
            Run(theirGet, [&] {
                return bench::EtpanArticles(kHost, port, tls, group, static_cast<std::uint32_t>(first),
                                            static_cast<std::uint32_t>(last), articles);
            });
        }
        Print(tls ? "overview, TLS" : "overview, plain", ourOver, theirOver);
        Print(tls ? "articles, TLS" : "articles, plain", ourGet, theirGet);
        std::fflush(stdout);
    }
    std::printf("peak resident size %ld KiB\n", bench::PeakKiB());
    qs::NntpLibrary().LibraryUninitialize();
    return 0;
}
