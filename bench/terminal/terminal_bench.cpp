// Interpreter throughput against libvterm: the same byte streams (plain text, text with frequent SGR
// changes, cursor-addressed full-screen updates, scrolling in a region, back-to-back hard resets) go
// through both, each fed in 4 KiB writes into an 80x24 screen, in turns. Prints the best MB/s of each and
// our speed over libvterm's.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/terminal/streams.h"
#include "terminal/lib/screen.h"

namespace {

using namespace qs::bench;

constexpr std::size_t kStreamBytes = 16u << 20;
constexpr std::size_t kWriteSize = 4096;
constexpr int kRuns = 5;
constexpr int kColumns = 80, kRows = 24;

// MB/s of one pass of the bytes through `feed`.
template <typename Feed>
double MBps(const std::string &bytes, Feed feed)
{
    const auto start = std::chrono::steady_clock::now();
    feed(bytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return bytes.size() / 1e6 / took.count();
}

void Ours(const std::string &b)
{
    // Watched, as the display watches it: changes are gathered and reported at the end of each write.
    qs::term::ScreenObserver watcher;
    auto screen = qs::term::TerminalScreen::Create(qs::term::nvtANSI, kColumns, kRows, {}, &watcher);
    screen->SetModes(qs::term::kModeAutoWrap, true);
    for (std::size_t at = 0; at < b.size(); at += kWriteSize)
        screen->Write(reinterpret_cast<const std::uint8_t *>(b.data() + at), std::min(kWriteSize, b.size() - at));
}

void Libvterm(const std::string &b)
{
    VTerm *vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 0);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    for (std::size_t at = 0; at < b.size(); at += kWriteSize)
        vterm_input_write(vt, b.data() + at, std::min(kWriteSize, b.size() - at));
    vterm_free(vt);
}

}  // namespace

int main()
{
    const struct {
        const char *name;
        std::string bytes;
    } corpora[] = {{"plain text", PlainText(kStreamBytes)},
                   {"frequent SGR", SgrText(kStreamBytes)},
                   {"full-screen updates", FullScreenUpdates(kStreamBytes, kColumns, kRows)},
                   {"scrolling region", Scrolling(kStreamBytes)},
                   {"hard resets", HardResets(kStreamBytes)}};
    std::printf("%-22s %12s %12s %8s\n", "corpus (16 MiB)", "ours MB/s", "libvterm", "ratio");
    for (const auto &corpus : corpora) {
        // The two take turns, so a machine busy with other work slows both alike; the best pass counts.
        double ours = 0, theirs = 0;
        for (int run = 0; run < kRuns; ++run) {
            ours = std::max(ours, MBps(corpus.bytes, Ours));
            theirs = std::max(theirs, MBps(corpus.bytes, Libvterm));
        }
        std::printf("%-22s %12.1f %12.1f %8.2f\n", corpus.name, ours, theirs, ours / theirs);
    }
    return 0;
}
