// imap_bench [HEADERS] [MESSAGES]: against the local Dovecot (QS_PEER_IMAP_PORT and QS_PEER_IMAPS_PORT,
// mailbox "bench" filled by seed-bench.sh), fetches the header and body structure of HEADERS messages
// (default 10000) in one command, and MESSAGES whole messages (default 500) one command each, through our
// mail library and through libetpan, plain and over TLS, in alternating rounds so a busy machine slows
// both alike. Prints messages per second, megabytes per second, the ratio ours/libetpan and the peak
// resident size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/bench_figures.h"
#include "bench/imap/etpan_mail.h"
#include "core/secure/secure_channel.h"
#include "imap/lib/imap_library.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rounds per connection kind; each round runs the four workloads in a fixed order, ours before
// libetpan.
constexpr int kRounds = 3;
constexpr const char *kHost = "localhost";
constexpr const char *kMailbox = "bench";

// Returns a handle that is logged in with the mailbox examined, or kNoHandle after disconnecting
// when the login or EXAMINE fails; with TLS the connection uses the implicit option and skips
// validation.
qs::ClientHandle Open(int port, bool tls)
{
    const qs::ClientHandle handle = qs::ImapConnect(
        kHost, port, 60, tls ? qs::kImapOptionImplicit | qs::kOptionNoValidation : 0, nullptr, nullptr, 0);
    if (handle == qs::kNoHandle)
        return handle;
    if (qs::ImapLogin(handle, 0, std::getenv("QS_PEER_IMAP_USER"), std::getenv("QS_PEER_IMAP_PASSWORD")) < 0 ||
        qs::ImapExamineMailbox(handle, kMailbox, nullptr) < 0) {
        qs::ImapDisconnect(handle);
        return qs::kNoHandle;
    }
    return handle;
}

bench::MailCounts OurHeaders(int port, bool tls, int count)
{
    bench::MailCounts counts;
    const qs::ClientHandle handle = Open(port, tls);
    if (handle == qs::kNoHandle)
        return counts;
    // With count 10000 the set is "1:10000", so every message comes back from one FETCH.
    const std::string set = "1:" + std::to_string(count);
    counts.ok = qs::ImapFetchMessages(handle, set.c_str(), "BODY.PEEK[HEADER] BODYSTRUCTURE",
                                      [&counts](const qs::ImapFetch &fetch) {
                                          ++counts.messages;
                                          // The lookup uses BODY[HEADER] without PEEK, because a
                                          // server names the section that way in its answer to a
                                          // PEEK request.
                                          if (const std::string_view *header = fetch.Section("BODY[HEADER]"))
                                              counts.bytes += header->size();
                                          return fetch.hasStructure;
                                      }) == count;
    qs::ImapDisconnect(handle);
    return counts;
}

bench::MailCounts OurMessages(int port, bool tls, int count)
{
    bench::MailCounts counts;
    const qs::ClientHandle handle = Open(port, tls);
    if (handle == qs::kNoHandle)
        return counts;
    counts.ok = true;
    std::string data;
    for (int n = 1; n <= count && counts.ok; ++n) {
        // An empty section with peek set fetches the whole message without marking it seen; data
        // is reused across messages and holds the latest one.
        counts.ok = qs::ImapFetchSection(handle, static_cast<std::uint32_t>(n), "", true, &data) == 0;
        ++counts.messages;
        counts.bytes += data.size();
    }
    qs::ImapDisconnect(handle);
    return counts;
}

// Totals of one side of one row, added up over all rounds.
struct Result {
    double seconds = 0;
    bench::MailCounts counts;
};

// Adds the run's elapsed time and counts to the totals even when the run failed, and returns
// whether it succeeded.
bool Time(const std::function<bench::MailCounts()> &work, Result *total)
{
    const Clock::time_point start = Clock::now();
    const bench::MailCounts counts = work();
    total->seconds += std::chrono::duration<double>(Clock::now() - start).count();
    total->counts.messages += counts.messages;
    total->counts.bytes += counts.bytes;
    return counts.ok;
}

void Report(const char *what, const Result &ours, const Result &theirs)
{
    // Rates come from totals over all rounds, so 3 rounds of 10000 headers taking 6 s in all give
    // 5000 msg/s.
    const double ourRate = ours.counts.messages / ours.seconds, theirRate = theirs.counts.messages / theirs.seconds;
    std::printf("%-22s ours %9.0f msg/s %7.1f MB/s | libetpan %9.0f msg/s %7.1f MB/s | ratio %.2f\n", what, ourRate,
                ours.counts.bytes / ours.seconds / 1e6, theirRate, theirs.counts.bytes / theirs.seconds / 1e6,
                ourRate / theirRate);
}

}  // namespace

int main(int argc, char **argv)
{
    const int headers = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 500;
    if (qs::ImapLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "the mail library did not start\n");
        return 1;
    }
    // The environment variables override these default ports.
    const int plain = bench::PeerPort("QS_PEER_IMAP_PORT", 10143), secure = bench::PeerPort("QS_PEER_IMAPS_PORT", 10993);
    bool ok = true;
    // Plain runs first, then TLS, each with fresh totals.
    for (const bool tls : {false, true}) {
        const int port = tls ? secure : plain;
        Result ourHeaders, theirHeaders, ourMessages, theirMessages;
        for (int round = 0; round < kRounds; ++round) {
            // Because of the && chain, no workload starts after the first failure.
            ok = ok && Time([&] { return OurHeaders(port, tls, headers); }, &ourHeaders);
            ok = ok && Time([&] { return bench::EtpanHeaders(kHost, port, tls, kMailbox, headers); }, &theirHeaders);
            ok = ok && Time([&] { return OurMessages(port, tls, messages); }, &ourMessages);
            ok = ok && Time([&] { return bench::EtpanMessages(kHost, port, tls, kMailbox, messages); }, &theirMessages);
        }
        // A failure skips this row's reports and the TLS pass; the peak size is still printed and
        // the library is shut down before main returns 1.
        if (!ok) {
            std::fprintf(stderr, "a run failed (is the mailbox \"bench\" seeded with %d messages?)\n", headers);
            break;
        }
        Report(tls ? "headers+structure TLS" : "headers+structure", ourHeaders, theirHeaders);
        Report(tls ? "whole messages TLS" : "whole messages", ourMessages, theirMessages);
    }
    // Includes libetpan's memory, because its side runs in this process too.
    std::printf("peak resident size %ld KiB\n", bench::PeakKiB());
    qs::ImapLibrary().LibraryUninitialize();
    return ok ? 0 : 1;
}
