// The progress bar: drawn on a terminal only, only for a transfer long enough to need it and not beside
// data going to that same terminal; fed during a blocking wait through the thread's timers; and quill
// gopher drawing it under a pseudo-terminal but not on a pipe, against a server that sends slowly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/window.h"
#include "tests/control/temporary_directory.h"
#include "tests/quill/child_process.h"
#include "tools/quill/progress.h"

namespace qs::test {
namespace {

// Both ends of a pseudo-terminal, or of a pipe, for a bar to draw on.
struct Sink {
    explicit Sink(Stream kind)
    {
        winsize size{24, 80, 0, 0};
        if (kind == Stream::Terminal)
            openpty(&read, &write, nullptr, nullptr, &size);
        else if (int ends[2]; pipe(ends) == 0)
            read = ends[0], write = ends[1];
        fcntl(read, F_SETFL, O_NONBLOCK);
    }
    ~Sink()
    {
        close(read);
        close(write);
    }
    std::string Drawn() const
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(read, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    int read = -1, write = -1;
};

TEST(ProgressBar, DrawsOnATerminalOnlyWhenWanted)
{
    struct Case {
        const char *what;
        Stream to;
        bool wanted;
        int showAfterMs;
        bool drawn;
    };
    const Case cases[] = {
        {"a terminal", Stream::Terminal, true, 0, true},
        {"a pipe", Stream::Pipe, true, 0, false},
        {"data on the same terminal", Stream::Terminal, false, 0, false},
        {"a transfer done before the bar is due", Stream::Terminal, true, 60000, false},
    };
    for (const Case &c : cases) {
        Sink sink(c.to);
        {
            quill::ProgressBar bar("item", c.wanted, sink.write, c.showAfterMs);
            bar.Update(512, 2048);
            bar.Update(2048, 2048);
        }
        const std::string drawn = sink.Drawn();
        EXPECT_EQ(!drawn.empty(), c.drawn) << c.what << ": " << drawn;
        if (c.drawn) {
            EXPECT_NE(drawn.find("\ritem  [######------------------] 25%  512 B of 2.0 KiB"), std::string::npos)
                << drawn;
            // Finishing draws the last figures and ends the line.
            EXPECT_NE(drawn.find("100%  2.0 KiB of 2.0 KiB"), std::string::npos) << drawn;
            EXPECT_EQ(drawn.back(), '\n');
        }
    }
}

TEST(ProgressBar, WithoutATotalShowsTheBytesSoFar)
{
    Sink sink(Stream::Terminal);
    {
        quill::ProgressBar bar("output", true, sink.write, 0);
        bar.Update(3u << 20, 0);
    }
    const std::string drawn = sink.Drawn();
    EXPECT_NE(drawn.find("\routput  3.0 MiB  "), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find('%'), std::string::npos) << drawn;
}

// A blocking library call waits dispatching the thread's window messages, the watch's timer among them.
TEST(TransferWatch, ReadsTheFiguresWhileTheThreadWaits)
{
    Sink sink(Stream::Terminal);
    int reads = 0;
    {
        quill::ProgressBar bar("article", true, sink.write, 0);
        quill::TransferWatch watch(bar, [&reads](std::uint64_t *done, std::uint64_t *total) {
            *done = static_cast<std::uint64_t>(++reads) * 100;
            *total = 100000;
            return true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 * quill::kProgressRedrawMs);
        while (std::chrono::steady_clock::now() < end) {
            QsWaitForMessages(nullptr, 0, quill::kProgressRedrawMs);
            // As the library's wait does: window messages are dispatched.
            for (MSG msg; PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);)
                DispatchMessage(&msg);
        }
    }
    EXPECT_GE(reads, 3);
    EXPECT_NE(sink.Drawn().find("\rarticle  ["), std::string::npos);
}

// A gopher server on a loopback port of its own that sends one item in pieces, slowly enough that the
// transfer outlasts the bar's delay.
class SlowGopherServer {
  public:
    static constexpr int kPieces = 40;
    static constexpr std::size_t kPieceBytes = 4096;
    static constexpr auto kGap = std::chrono::milliseconds(30);

    SlowGopherServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SlowGopherServer()
    {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    static std::string Item() { return std::string(kPieces * kPieceBytes, 'q'); }

  private:
    void Serve()
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 30000) != 1)
            return;
        const int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0)
            return;
        std::string selector;
        char c;
        while (selector.find("\r\n") == std::string::npos && ::read(peer, &c, 1) == 1)
            selector += c;
        const std::string piece(kPieceBytes, 'q');
        for (int i = 0; i < kPieces && send(peer, piece.data(), piece.size(), MSG_NOSIGNAL) > 0; ++i)
            std::this_thread::sleep_for(kGap);
        close(peer);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(QuillProgress, GopherDrawsItOnTheTerminalAndNotOnAPipe)
{
    struct Case {
        const char *what;
        Stream error, output;
        bool toFile;
        bool drawn;
    };
    const Case cases[] = {
        {"standard error a terminal, the item into a file", Stream::Terminal, Stream::Pipe, true, true},
        {"standard error a terminal, the item into a pipe", Stream::Terminal, Stream::Pipe, false, true},
        {"standard error a pipe", Stream::Pipe, Stream::Pipe, true, false},
        {"the item on the same terminal", Stream::Terminal, Stream::Terminal, false, false},
    };
    for (const Case &c : cases) {
        TemporaryDirectory directory("qs-quill-progress");
        SlowGopherServer server;
        ASSERT_NE(server.port(), 0);
        const std::string file = directory.path() + "/item";
        std::vector<std::string> args = {QS_QUILL_PROGRAM, "gopher",
                                         "gopher://127.0.0.1:" + std::to_string(server.port()) + "/9/slow.bin"};
        if (c.toFile)
            args.insert(args.end(), {"--out", file});
        const ChildOutcome run = RunChild(args, {"QS_REGISTRY=" + directory.path() + "/registry"}, c.error, c.output);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.error;
        // The bar clears the rest of its line each time it is drawn.
        EXPECT_EQ(run.error.find("\x1b[K") != std::string::npos, c.drawn) << c.what << "\n" << run.error;
        if (c.drawn) {
            EXPECT_NE(run.error.find("slow.bin  "), std::string::npos) << run.error;
        }
        std::string item = run.output;
        if (c.toFile) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            item = text.str();
        } else if (c.output == Stream::Terminal) {
            item = run.error;
        }
        EXPECT_NE(item.find(SlowGopherServer::Item()), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace qs::test
