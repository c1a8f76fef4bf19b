/*
 * Drives one SSH-1 client session over a loopback socket for the tests. RunSsh1 first queues the
 * standard input and the optional end of input with the client. It then loops: it flushes the
 * client's outgoing bytes and waits for server data until a single deadline. Data goes to an
 * identification reader until the server's line is complete; after that it sends the client's own
 * line and feeds the rest straight to the client. Output events land in the result through
 * Collect, and the final state, exit status and chosen cipher are copied out once the loop ends.
 */
#include "tests/ssh1/ssh1_driver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "ssh/engine/identification.h"
#include "tests/ssh1/ssh1_server.h"

namespace qs::ssh::v1::test {
namespace {

class Collect final : public ClientEvents {
  public:
    explicit Collect(RunResult &result) : result_(result) {}
    // Appends each piece of output to the stdout or stderr text, as the flag says.
    void Output(ByteView data, bool isStderr) override
    {
        (isStderr ? result_.stderrText : result_.stdoutText).append(data.begin(), data.end());
    }

  private:
    RunResult &result_;
};

bool WriteAll(int fd, const std::uint8_t *data, std::size_t size)
{
    // write may take fewer bytes than offered, so the loop advances past what was written; a zero
    // or negative return reports failure.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RunResult RunSsh1(int port, ClientOptions options, const std::string &input, bool sendEof, int timeoutMs)
{
    RunResult result;
    Collect collect(result);
    Client client(std::move(options), collect);
    const int fd = ConnectLoopback(port);
    if (fd < 0) {
        result.error = MakeErrorCode(qsErrorConnectionRefused);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    IdentificationReader identification;
    bool identified = false;
    std::uint8_t buffer[16384];
    (void)client.Send(ByteView(reinterpret_cast<const std::uint8_t *>(input.data()), input.size()));
    if (sendEof)
        (void)client.SendEof();
    while (client.GetState() != Client::State::Closed && client.GetState() != Client::State::Failed) {
        auto &out = client.Outgoing();
        if (!out.empty()) {
            if (!WriteAll(fd, out.data(), out.size()))
                break;
            out.clear();
        }
        // The wait is whatever is left of one deadline for the whole run, not a fresh timeout for
        // each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            result.error = MakeErrorCode(qsErrorOperationTimeout);
            break;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            // A read of zero or an error counts as the server closing, and the client is told so
            // it can settle its own final state.
            client.PeerClosed();
            break;
        }
        ByteView in(buffer, static_cast<std::size_t>(n));
        if (!identified) {
            std::size_t consumed = 0;
            const auto status = identification.Feed(in, consumed);
            if (status == IdentificationReader::Status::Failed) {
                result.error = MakeErrorCode(qsErrorInvalidProtocolVersion);
                break;
            }
            if (status == IdentificationReader::Status::NeedMore)
                continue;
            identified = true;
            result.serverLine = identification.Line();
            const std::string line = ClientIdentification(identification.ProtocolVersion()) + "\n";
            WriteAll(fd, reinterpret_cast<const std::uint8_t *>(line.data()), line.size());
            in = in.subspan(consumed);
        }
        // After identification, whatever followed the line in the same read, and every later read,
        // goes to the client.
        client.Feed(in);
    }
    // The exit confirmation.
    auto &out = client.Outgoing();
    if (!out.empty())
        WriteAll(fd, out.data(), out.size());
    close(fd);
    // An error the driver set itself, such as the timeout, is kept in place of the client's own
    // error.
    if (result.error == 0 && client.GetState() == Client::State::Failed)
        result.error = client.Error();
    result.exitStatus = client.ExitStatus();
    result.cipher = client.ChosenCipher();
    return result;
}

}  // namespace qs::ssh::v1::test
