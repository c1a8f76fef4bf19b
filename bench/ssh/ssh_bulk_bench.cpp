// ssh_bulk_bench USER PASSWORD KEY MB DELAY_MS CIPHER,MAC,PORT[,DELAYED_PORT]...: bulk data over a session
// channel, downloaded (the server runs "head -c") and uploaded (it runs "cat > /dev/null"), through the
// session library's SshConnect, SshRead and SshWrite (blocking) and through OpenSSH's ssh client (logging
// in with the key file KEY), in alternating rounds. Each CIPHER,MAC names an sshd on 127.0.0.1:PORT that
// offers only that pair (MAC "-": an authenticated cipher's own tag), so both clients run it; DELAYED_PORT is a delay_relay in front of the same sshd,
// holding every chunk DELAY_MS each way. Prints MB/s and the client's CPU seconds (user + system) per GiB
// of each, and the ratios ours / theirs for speed and theirs / ours for CPU (above 1: we are better).
// run-bulk-bench.sh starts the sshds and relays and runs it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "ssh/session/ssh_library.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
constexpr int kTimeoutSeconds = 600;
// The slice each SshRead and SshWrite call (and each write into ssh's input pipe) moves.
constexpr std::size_t kChunk = 64 * 1024;
constexpr double kBytesPerGiB = 1024.0 * 1024 * 1024;

struct Target {
    std::string cipher, mac;
    int port;
    int delayMs;  // what the relay at `port` adds each way; 0 for the sshd itself
};

struct Login {
    std::string user, password, key;
    std::size_t bytes;
};

// Wall-clock and CPU seconds of one transfer; negative wall seconds on failure.
struct Cost {
    double seconds = -1, cpu = 0;
};

double Seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double CpuSeconds(const rusage &u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double SelfCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

std::string Command(const Login &login, bool upload)
{
    return upload ? "cat > /dev/null" : "head -c " + std::to_string(login.bytes) + " /dev/zero";
}

bool Fail(const char *what)
{
    std::fprintf(stderr, "ours failed (%s): error %u\n", what, qs::ErrorNumber(qs::GetErrorCode()));
    return false;
}

// Writes the whole upload, then the end of file.
bool Upload(qs::ClientHandle handle, std::size_t bytes)
{
    static const std::vector<char> zeros(kChunk, 0);
    for (std::size_t sent = 0; sent < bytes;) {
        const int n = qs::ssh::SshWrite(handle, zeros.data(), static_cast<int>(std::min(kChunk, bytes - sent)));
        if (n <= 0)
            return Fail("write");
        sent += static_cast<std::size_t>(n);
    }
    return qs::ssh::SshControl(handle, qs::ssh::kControlEndOfFile) == 0 || Fail("end of file");
}

// Reads to the end of the connection: the byte count, or -1.
long long Drain(qs::ClientHandle handle)
{
    std::vector<char> buffer(kChunk);
    long long total = 0;
    for (;;) {
        const int n = qs::ssh::SshRead(handle, buffer.data(), static_cast<int>(buffer.size()));
        if (n < 0) {
            Fail("read");
            return -1;
        }
        if (n == 0)
            return total;
        total += n;
    }
}

bool Transfer(const Target &t, const Login &login, bool upload)
{
    qs::ssh::SshConnectOptions options{};
    options.size = sizeof(options);
    const std::string command = Command(login, upload);
    std::snprintf(options.command, sizeof(options.command), "%s", command.c_str());
    const qs::ClientHandle handle =
        qs::ssh::SshConnect("127.0.0.1", t.port, login.user.c_str(), login.password.c_str(), kTimeoutSeconds,
                            qs::ssh::sshOptionCommand, &options, nullptr, nullptr, 0);
    if (handle == qs::kNoHandle)
        return Fail("connect");
    bool ok = !upload || Upload(handle, login.bytes);
    const long long received = ok ? Drain(handle) : -1;
    const int exitCode = qs::ssh::SshGetExitCode(handle);
    qs::ssh::SshDisconnect(handle);
    ok = ok && received == (upload ? 0 : static_cast<long long>(login.bytes)) && exitCode == 0;
    if (!ok && received >= 0)
        std::fprintf(stderr, "ours failed: exit %d, %lld bytes\n", exitCode, received);
    return ok;
}

Cost Ours(const Target &t, const Login &login, bool upload)
{
    const double cpuBefore = SelfCpu();
    const auto start = Clock::now();
    if (!Transfer(t, login, upload))
        return {};
    return {Since(start), SelfCpu() - cpuBefore};
}

// Feeds `bytes` zeros into `fd` and closes it.
bool Feed(int fd, std::size_t bytes)
{
    static const std::vector<char> zeros(kChunk, 0);
    bool ok = true;
    for (std::size_t sent = 0; ok && sent < bytes;) {
        const ssize_t n = write(fd, zeros.data(), std::min(kChunk, bytes - sent));
        ok = n > 0;
        sent += ok ? static_cast<std::size_t>(n) : 0;
    }
    close(fd);
    return ok;
}

// OpenSSH's client as a child of its own, its input from a pipe we feed (upload) or /dev/null, its
// output to /dev/null; the CPU is the child's alone, from wait4.
Cost Theirs(const Target &t, const Login &login, bool upload)
{
    const std::string port = std::to_string(t.port), destination = login.user + "@127.0.0.1";
    const std::string command = Command(login, upload);
    std::vector<const char *> argv = {"ssh", "-o", "LogLevel=ERROR", "-o", "BatchMode=yes", "-o",
                                      "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-i",
                                      login.key.c_str(), "-c", t.cipher.c_str(), "-p", port.c_str()};
    // An authenticated cipher uses its own tag: no MAC is named then.
    if (t.mac != "-")
        argv.insert(argv.end(), {"-m", t.mac.c_str()});
    argv.insert(argv.end(), {destination.c_str(), command.c_str(), nullptr});
    int input[2] = {-1, -1};
    if (upload && pipe2(input, O_CLOEXEC) != 0)
        return {};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = upload ? input[0] : open("/dev/null", O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        execvp("ssh", const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    if (upload)
        close(input[0]);
    if (pid < 0) {
        if (upload)
            close(input[1]);
        return {};
    }
    const bool fed = !upload || Feed(input[1], login.bytes);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !fed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ssh failed (status %d) on port %d\n", status, t.port);
        return {};
    }
    return {Since(start), CpuSeconds(usage)};
}

// "CIPHER,MAC,PORT[,DELAYED_PORT]".
bool ParseTarget(const char *text, int delayMs, std::vector<Target> &targets)
{
    std::vector<std::string> fields;
    std::string field;
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            fields.push_back(field);
            field.clear();
            if (*p == '\0')
                break;
        } else {
            field += *p;
        }
    }
    if (fields.size() != 3 && fields.size() != 4)
        return false;
    targets.push_back({fields[0], fields[1], std::atoi(fields[2].c_str()), 0});
    if (fields.size() == 4)
        targets.push_back({fields[0], fields[1], std::atoi(fields[3].c_str()), delayMs});
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<Target> targets;
    bool usable = argc >= 7;
    for (int i = 6; usable && i < argc; ++i)
        usable = ParseTarget(argv[i], std::atoi(argv[5]), targets);
    if (!usable) {
        std::fprintf(stderr,
                     "usage: ssh_bulk_bench USER PASSWORD KEY MB DELAY_MS CIPHER,MAC,PORT[,DELAYED_PORT]...\n");
        return 2;
    }
    const Login login{argv[1], argv[2], argv[3], static_cast<std::size_t>(std::atoi(argv[4])) << 20};
    if (qs::ssh::SshInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "the socket library could not be started\n");
        return 1;
    }
    std::printf("%-29s %-10s %-9s %5s %9s %9s %6s %9s %9s %6s\n", "cipher", "mac", "direction", "delay", "ours MB/s",
                "ssh MB/s", "ratio", "ours s/GB", "ssh s/GB", "ratio");
    int failures = 0;
    for (const Target &target : targets) {
        for (const bool upload : {false, true}) {
            Cost ours, theirs;
            ours.seconds = theirs.seconds = 0;
            for (int round = 0; round < kRounds; ++round) {
                const Cost a = Ours(target, login, upload);
                const Cost b = Theirs(target, login, upload);
                if (a.seconds < 0 || b.seconds < 0) {
                    ++failures;
                    ours.seconds = -1;
                    break;
                }
                ours.seconds += a.seconds, ours.cpu += a.cpu;
                theirs.seconds += b.seconds, theirs.cpu += b.cpu;
            }
            if (ours.seconds <= 0)
                continue;
            const double bytes = static_cast<double>(login.bytes) * kRounds;
            const double mb = bytes / (1 << 20), gib = bytes / kBytesPerGiB;
            const std::string delay = std::to_string(target.delayMs) + "ms";
            std::printf("%-29s %-10s %-9s %5s %9.1f %9.1f %6.2f %9.2f %9.2f %6.2f\n", target.cipher.c_str(),
                        target.mac.c_str(), upload ? "upload" : "download", delay.c_str(), mb / ours.seconds,
                        mb / theirs.seconds, theirs.seconds / ours.seconds, ours.cpu / gib, theirs.cpu / gib,
                        ours.cpu > 0 ? theirs.cpu / ours.cpu : 0.0);
            std::fflush(stdout);
        }
    }
    qs::ssh::SshUninitialize();
    return failures == 0 ? 0 : 1;
}
