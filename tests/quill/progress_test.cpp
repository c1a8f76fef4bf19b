// The progress bar: drawn on a terminal only, only for a transfer long enough to need it and not beside
// data going to that same terminal; fed during a blocking wait through the thread's timers; and quill
// gopher and news drawing it under a pseudo-terminal but not on a pipe, against servers that send slowly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <functional>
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

// A server on a loopback port of its own for one connection, which `serve` scripts; the item it sends
// goes out in pieces, slowly enough that the transfer outlasts the bar's delay.
class SlowServer {
  public:
    static constexpr int kPieces = 60;
    static constexpr std::size_t kPieceBytes = 4094;  // with CR LF, a line of 4 KiB
    static constexpr auto kGap = std::chrono::milliseconds(30);
    using Script = std::function<void(int peer)>;

    explicit SlowServer(Script serve) : serve_(std::move(serve))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Accept(); });
    }
    ~SlowServer()
    {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

    static std::string Piece() { return std::string(kPieceBytes, 'q') + "\r\n"; }
    static std::string Item()
    {
        std::string item;
        for (int i = 0; i < kPieces; ++i)
            item += Piece();
        return item;
    }
    // One line without its CR LF; empty at the end of the connection.
    static std::string ReadLine(int peer)
    {
        std::string line;
        char c;
        while (line.find("\r\n") == std::string::npos && ::read(peer, &c, 1) == 1)
            line += c;
        return line.substr(0, line.find("\r\n"));
    }
    static bool Send(int peer, const std::string &text)
    {
        return send(peer, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    static void SendItemSlowly(int peer)
    {
        for (int i = 0; i < kPieces && Send(peer, Piece()); ++i)
            std::this_thread::sleep_for(kGap);
    }

  private:
    void Accept()
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 30000) != 1)
            return;
        const int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0)
            return;
        serve_(peer);
        close(peer);
    }

    Script serve_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A gopher server answers one selector with the item and closes.
void ServeGopher(int peer)
{
    SlowServer::ReadLine(peer);
    SlowServer::SendItemSlowly(peer);
}

// A news server with one group holding one article, the item as its text.
void ServeNews(int peer)
{
    SlowServer::Send(peer, "200 ready\r\n");
    for (std::string line; !(line = SlowServer::ReadLine(peer)).empty();) {
        const std::string word = line.substr(0, line.find(' '));
        if (word == "GROUP") {
            SlowServer::Send(peer, "211 1 1 1 local.test\r\n");
        } else if (word == "ARTICLE") {
            SlowServer::Send(peer, "220 1 <1@example.test> article\r\n");
            SlowServer::SendItemSlowly(peer);
            SlowServer::Send(peer, ".\r\n");
        } else if (word == "QUIT") {
            SlowServer::Send(peer, "205 bye\r\n");
            return;
        } else {
            SlowServer::Send(peer, "500 unknown\r\n");
        }
    }
}

// Fed by a control's events (gopher) and by a library's transfer figures during its call (news).
TEST(QuillProgress, DrawnOnTheTerminalAndNotOnAPipe)
{
    struct Case {
        const char *what;
        SlowServer::Script serve;
        std::string command;
        Stream error, output;
        bool toFile;
        bool drawn;
    };
    const std::string gopher = "gopher gopher://127.0.0.1:PORT/9/slow.bin";
    const std::string news = "news nntp://127.0.0.1:PORT article local.test 1";
    const Case cases[] = {
        {"gopher, standard error a terminal, the item into a file", ServeGopher, gopher, Stream::Terminal, Stream::Pipe,
         true, true},
        {"gopher, standard error a terminal, the item into a pipe", ServeGopher, gopher, Stream::Terminal, Stream::Pipe,
         false, true},
        {"gopher, standard error a pipe", ServeGopher, gopher, Stream::Pipe, Stream::Pipe, true, false},
        {"gopher, the item on the same terminal", ServeGopher, gopher, Stream::Terminal, Stream::Terminal, false,
         false},
        {"news, standard error a terminal", ServeNews, news, Stream::Terminal, Stream::Pipe, false, true},
        {"news, standard error a pipe", ServeNews, news, Stream::Pipe, Stream::Pipe, false, false},
    };
    for (const Case &c : cases) {
        TemporaryDirectory directory("qs-quill-progress");
        SlowServer server(c.serve);
        ASSERT_NE(server.port(), 0);
        const std::string file = directory.path() + "/item";
        std::vector<std::string> args = {QS_QUILL_PROGRAM};
        std::istringstream words(c.command);
        for (std::string word; words >> word;) {
            const std::size_t port = word.find("PORT");
            args.push_back(port == std::string::npos ? word : word.replace(port, 4, std::to_string(server.port())));
        }
        if (c.toFile)
            args.insert(args.end(), {"--out", file});
        const ChildOutcome run = RunChild(args, {"QS_REGISTRY=" + directory.path() + "/registry"}, c.error, c.output);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.error;
        // The bar clears the rest of its line each time it is drawn: more than once while the item came,
        // and once more at its end.
        std::size_t draws = 0;
        for (std::size_t at = 0; (at = run.error.find("\x1b[K", at)) != std::string::npos; ++at)
            ++draws;
        if (c.drawn) {
            EXPECT_GE(draws, 3u) << c.what << "\n" << run.error;
        } else {
            EXPECT_EQ(draws, 0u) << c.what << "\n" << run.error;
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
        EXPECT_NE(item.find(std::string(SlowServer::kPieceBytes, 'q')), std::string::npos) << c.what;
        if (c.output == Stream::Pipe) {  // a terminal's line discipline changes line ends
            EXPECT_NE(item.find(SlowServer::Item()), std::string::npos) << c.what;
        }
    }
}

}  // namespace
}  // namespace qs::test
