// quill ssh [OPTIONS] [USER@]HOST|ssh://[USER@]HOST[:PORT] [OPTIONS] [COMMAND ...], options as ssh reads
// them (ssh_command_line.h) and settings from the ssh_config files: logs in through the SSH session library, with
// the key file first (the password, when given, is also its passphrase) and the password, once the
// server's host key has passed the checks asked for. With a command it runs it, copying the standard input to it
// and its output to the standard output as both come, and leaves with its exit code. Without one it
// opens a shell: on a terminal in raw mode, following the terminal's size, until the shell ends or the
// user types "~." at the start of a line; from a pipe without a terminal, as a command would be.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "platform/base/window.h"
#include "ssh/session/ssh_library.h"
#include "ssh/userconfig/user_config.h"
#include "tools/quill/command.h"
#include "tools/quill/escape_filter.h"
#include "tools/quill/progress.h"
#include "tools/quill/proxy_url.h"
#include "tools/quill/ssh_command_line.h"
#include "tools/quill/ssh_trust_args.h"
#include "tools/quill/user_terminal.h"

namespace {

using qs::ClientHandle;
using qs::ErrorCode;
using namespace qs::ssh;

constexpr const char kUsage[] =
    "ssh [USER@]HOST|ssh://[USER@]HOST[:PORT] [-p PORT] [-l USER] [-i KEYFILE] [-F CONFIG] [-o KEY=VALUE] [-T] [-q] "
    "[-v] [-1] [--proxy http://[USER:PASS@]HOST:PORT | telnet://HOST:PORT] [--password PW] [--timeout S] "
    "[--known-hosts FILE] [--fingerprint SHA256:...] [--strict-host-key] [COMMAND ...]";
constexpr const char kHelp[] =
    "Logs in through the SSH session library, with the key file of -i first and then the password\n"
    "(--password, else QUILL_SSH_PASSWORD, else, without a key file, asked for on the terminal; the password\n"
    "is also the key file's passphrase). USER defaults to the local user. With a COMMAND (its words joined by\n"
    "spaces) it runs it without a terminal: standard input goes to it as it comes, its output is written\n"
    "as it arrives (with a progress bar on standard error when that is a terminal and the output goes\n"
    "elsewhere), and quill leaves with the command's exit code. Without one it opens a shell: on a\n"
    "terminal in raw mode, following the terminal's size, until the shell ends or ~. is typed at the start\n"
    "of a line (~~ sends one tilde).\n"
    "\n"
    "Options are read as ssh reads them: before the destination and right after it, up to the first other\n"
    "word or \"--\"; every word from the command on is the command's, even one that starts with \"-\". Of\n"
    "ssh_config (the -F file, else ~/.ssh/config and /etc/ssh/ssh_config, with -o options first and the first\n"
    "value winning) quill uses HostName, Port, User, the first IdentityFile that is there, ConnectTimeout,\n"
    "the first UserKnownHostsFile (as --known-hosts; none and /dev/null name no file) and\n"
    "StrictHostKeyChecking yes (as --strict-host-key).\n"
    "\n"
    "  -p PORT, --port N    the server's port (22)\n"
    "  -l USER              the user to log in as\n"
    "  -F CONFIG            read this ssh_config file instead of the default ones\n"
    "  -o KEY=VALUE         an ssh_config setting, taken before the files\n"
    "  -T                   no terminal, even for a shell\n"
    "  -q, -v               accepted; they change nothing\n"
    "  --proxy URL          connect through an HTTP CONNECT (http://[USER:PASS@]HOST:PORT) or telnet\n"
    "                       (telnet://HOST:PORT) proxy\n"
    "  --password PW        the password\n"
    "  --timeout S          seconds the login may take (60)\n"
    "  -i KEYFILE           log in with this private key (OpenSSH or PEM)\n"
    "  --known-hosts FILE   refuse a server this known_hosts file records with another key (12107) or\n"
    "                       revokes (12109)\n"
    "  --fingerprint SHA256:...\n"
    "                       accept only the host key of this fingerprint\n"
    "  --strict-host-key    also refuse a host key nothing vouches for (12108)\n"
    "  -1                   speak SSH-1 only\n"
    "Long options also take --NAME=VALUE. -J, -L, -R, -D, -A, -N and -t with a command are refused as not\n"
    "supported yet; an unknown option is refused too, never sent to the server.\n"
    "\n"
    "Exit status: the command's; 255 for quill's own failures (a refused option, connection, login, time-out,\n"
    "a session that ends without an exit status, ~.), with error N: text on standard error.\n";
// quill's own failures (usage aside), told apart from the exit codes a command leaves.
constexpr int kFailed = 255;
// Standard input is read this much at a time; the next read waits until the session took it all.
constexpr std::size_t kInputChunk = 64u << 10;
constexpr std::size_t kOutputChunk = 64u << 10;
constexpr UINT kSessionMessage = qs::kControlEventMessage;

int RunSsh(const quill::Args &input);

int UsageError() { return quill::Usage({"ssh", kUsage, RunSsh}); }

struct Target {
    std::string host;
    std::string user;
    std::string password;
    int port = kSshPortDefault;
    int timeout = 0;
    ProxyConfig proxy;
    std::string command;
    quill::SshTrustArgs trust;
    bool passwordGiven = false;
    bool ssh1 = false;        // SSH-1 only
    bool noTerminal = false;  // -T: no terminal even for a shell
};

int Fail(ErrorCode error)
{
    // Room for a negotiation failure's detail: the category and both sides' algorithm lists.
    char text[2048] = "";
    qs::GetErrorText(error, text, sizeof text);
    std::fprintf(stderr, "error %u: %s\n", qs::ErrorNumber(error), text);
    return kFailed;
}

// What the session's events said.
struct SessionState {
    bool connected = false;
    bool ended = false;
    ErrorCode error = 0;
};

LRESULT SessionEvents(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != kSessionMessage)
        return 0;
    auto &state = *reinterpret_cast<SessionState *>(GetWindowLongPtr(window, GWLP_USERDATA));
    const ErrorCode error = HIWORD(lParam) != 0 ? qs::MakeErrorCode(HIWORD(lParam)) : 0;
    if (LOWORD(lParam) == qs::kEventConnect) {
        state.connected = error == 0;
        state.ended = error != 0;
        state.error = error;
    } else if (LOWORD(lParam) == qs::kEventDisconnect) {
        state.ended = true;
        if (state.error == 0)
            state.error = error;
    }
    return 0;
}

// Waits for the thread's messages (and `fds`) up to `milliseconds` (-1: no limit) and handles them.
void Pump(pollfd *fds, int count, int milliseconds)
{
    QsWaitForMessages(fds, count, milliseconds);
    QsPumpMessages();
}

template <std::size_t N>
bool CopyText(const std::string &text, char (&array)[N])
{
    if (text.size() >= N || text.find('\0') != std::string::npos)
        return false;
    std::memcpy(array, text.c_str(), text.size() + 1);
    return true;
}

bool WriteOut(const char *bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, -1);
            continue;
        }
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The session's side of the loop: the standard input on its way to the channel, the channel's output on
// its way to the standard output.
class Stream {
  public:
    Stream(ClientHandle handle, bool interactive, quill::ProgressBar &bar)
        : handle_(handle), interactive_(interactive), output_(kOutputChunk), bar_(bar)
    {}

    // Copies what the session has buffered to the standard output: false once it has ended (everything
    // read) or the output failed.
    bool Drain()
    {
        for (;;) {
            const int n = SshRead(handle_, output_.data(), static_cast<int>(output_.size()));
            if (n > 0 && WriteOut(output_.data(), static_cast<std::size_t>(n))) {
                bar_.Update(copied_ += static_cast<std::uint64_t>(n), 0);  // a command's output has no size
                continue;
            }
            if (n > 0)
                outputError_ = true;
            return n < 0 && qs::ErrorNumber(qs::GetErrorCode()) == qs::qsErrorOperationWouldBlock;
        }
    }

    // Hands the session as much of the waiting input as it takes; the channel's EOF follows the last byte.
    void Feed()
    {
        if (at_ < input_.size()) {
            const int n = SshWrite(handle_, input_.data() + at_, static_cast<int>(input_.size() - at_));
            if (n > 0) {
                at_ += static_cast<std::size_t>(n);
            } else if (qs::ErrorNumber(qs::GetErrorCode()) != qs::qsErrorOperationWouldBlock) {
                // The command no longer reads (it may have ended): the rest has nowhere to go.
                at_ = input_.size();
                inputEnded_ = true;
                eofSent_ = true;
            }
        }
        if (at_ == input_.size() && inputEnded_ && !eofSent_) {
            eofSent_ = true;
            SshControl(handle_, kControlEndOfFile);
        }
    }

    bool WantsInput() const { return at_ == input_.size() && !inputEnded_; }

    // The standard input is readable: takes the next piece.
    void ReadInput()
    {
        input_.resize(kInputChunk);
        at_ = 0;
        ssize_t n;
        while ((n = read(STDIN_FILENO, input_.data(), input_.size())) < 0 && errno == EINTR) {
        }
        input_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n <= 0) {
            inputEnded_ = true;
            return;
        }
        if (interactive_) {
            bool quit = false;
            input_ = escapes_.Filter(input_, quit);
            quit_ = quit_ || quit;
        }
    }

    void Quit() { quit_ = true; }
    bool Quitting() const { return quit_; }
    bool OutputFailed() const { return outputError_; }

  private:
    ClientHandle handle_;
    bool interactive_;
    std::vector<char> output_;
    quill::ProgressBar &bar_;
    std::uint64_t copied_ = 0;
    std::string input_;
    std::size_t at_ = 0;
    bool inputEnded_ = false;
    bool eofSent_ = false;
    bool quit_ = false;
    bool outputError_ = false;
    quill::EscapeFilter escapes_;
};

// Runs the connected session until it ends or the user leaves it; the exit code quill leaves with.
int RunConnected(ClientHandle handle, SessionState &state, bool interactive)
{
    std::optional<quill::RawTerminal> raw;
    std::optional<quill::SignalPipe> signals;
    if (interactive) {
        raw.emplace(STDIN_FILENO);
        signals.emplace();
    }
    quill::ProgressBar bar("output", !interactive && !quill::OutputIsTerminal());
    Stream stream(handle, interactive, bar);
    bool ended = false;
    while (!(ended = !stream.Drain())) {
        stream.Feed();  // keys typed before "~." still go
        if (stream.Quitting())
            break;
        pollfd fds[2] = {};
        int count = 0;
        const bool wantsInput = stream.WantsInput();
        if (wantsInput)
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        if (signals && signals->Fd() >= 0)
            fds[count++] = {signals->Fd(), POLLIN, 0};
        Pump(fds, count, -1);
        if (wantsInput && fds[0].revents != 0)
            stream.ReadInput();
        const unsigned long arrived = signals ? signals->Take() : 0;
        int columns = 0, rows = 0;
        if ((arrived & (1ul << SIGWINCH)) != 0 && quill::TerminalSize(STDIN_FILENO, columns, rows))
            SshSetTerminalSize(handle, std::min(columns, static_cast<int>(kMaxTerminalSize)),
                               std::min(rows, static_cast<int>(kMaxTerminalSize)));
        if ((arrived & ((1ul << SIGHUP) | (1ul << SIGTERM))) != 0)
            stream.Quit();
    }
    bar.Finish();
    raw.reset();  // messages below are lines on a cooked terminal
    if (stream.OutputFailed())
        return Fail(qs::MakeErrorCode(qs::qsErrorFileWriteFailed));
    if (!ended) {
        std::fprintf(stderr, "quill: connection closed by the user\n");
        return kFailed;
    }
    if (state.error != 0)
        return Fail(state.error);
    const int code = SshGetExitCode(handle);
    if (code == kNoExitStatus || code < 0) {
        std::fprintf(stderr, "quill: the session ended without an exit status\n");
        return kFailed;
    }
    return code & 0xFF;  // what a process can pass on
}

// The connection's settings as SshConnect takes them; 0, or the error.
ErrorCode ConnectSettings(const Target &target, bool interactive, SshConnectOptions &record, std::uint32_t &options)
{
    record = SshConnectOptions{};
    record.size = sizeof record;
    options = 0;
    if (!target.command.empty()) {
        if (!CopyText(target.command, record.command))
            return qs::MakeErrorCode(qs::qsErrorInvalidCommand);
        options |= sshOptionCommand;
    } else if (interactive) {
        options |= sshOptionTerminal;
        int columns = 0, rows = 0;
        if (quill::TerminalSize(STDIN_FILENO, columns, rows)) {
            record.columns = static_cast<std::uint32_t>(columns);
            record.rows = static_cast<std::uint32_t>(rows);
        }
        const char *type = std::getenv("TERM");
        if (type == nullptr || !CopyText(type, record.terminalType))
            CopyText("vt100", record.terminalType);
    } else {
        options |= sshOptionNoPTY;
    }
    if (target.proxy.type != ProxyType::None) {
        options |= sshOptionProxy;
        record.proxyType = static_cast<std::uint32_t>(target.proxy.type);
        record.proxyPort = static_cast<std::uint32_t>(target.proxy.port);
        if (!CopyText(target.proxy.host, record.proxyHost) || !CopyText(target.proxy.user, record.proxyUser) ||
            !CopyText(target.proxy.password, record.proxyPassword))
            return qs::MakeErrorCode(qs::qsErrorInvalidParameter);
    }
    return 0;
}

int RunSession(const Target &target)
{
    const bool interactive = target.command.empty() && !target.noTerminal && isatty(STDIN_FILENO) == 1;
    SshConnectOptions record;
    std::uint32_t options = 0;
    if (const ErrorCode refused = ConnectSettings(target, interactive, record, options))
        return Fail(refused);
    // The key file, its passphrase (the password) and the host-key settings.
    SshSecurityOptions security{};
    security.common.size = sizeof security;
    security.common.certificateName = target.trust.keyFile.c_str();
    security.knownHostsFile = target.trust.knownHosts.c_str();
    security.hostFingerprint = target.trust.fingerprint.c_str();
    security.hostKeyFlags = target.trust.strict ? sshHostKeyStrict : 0;
    if (target.ssh1)
        security.common.protocols = qs::qsProtocolSSH1;
    SessionState state;
    const HWND window = CreateMessageWindow(SessionEvents, reinterpret_cast<LONG_PTR>(&state));
    if (window == nullptr)
        return Fail(qs::MakeErrorCode(qs::qsErrorOutOfMemory));
    const ClientHandle handle =
        SshConnect(target.host.c_str(), target.port, target.user.c_str(), target.password.c_str(), target.timeout,
                   options, &record, &security.common, window, kSessionMessage);
    int result = kFailed;
    if (handle == qs::kNoHandle) {
        result = Fail(qs::GetErrorCode());
    } else {
        // The library ends a login that takes longer than the time-out with Connect too.
        while (!state.connected && !state.ended)
            Pump(nullptr, 0, -1);
        if (state.connected)
            result = RunConnected(handle, state, interactive);
        else
            result = Fail(state.error);
        SshDisconnect(handle);
    }
    DestroyWindow(window);
    return result;
}

std::string LocalUser()
{
    if (const char *user = std::getenv("USER"); user != nullptr && *user != '\0')
        return user;
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : "";
}

std::string HomeDir()
{
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    const passwd *entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_dir : "";
}

// What the command line and the config files say, as the session library takes it today; the exit code on
// a failure, else -1.
int ReadTarget(const quill::Args &args, Target &target)
{
    quill::SshCommandLine line;
    std::string message;
    switch (quill::ParseSshCommandLine(args, line, message)) {
    case quill::SshParse::NoDestination:
        return UsageError();
    case quill::SshParse::BadValue:  // a usage error, as quill's other subcommands have them
        std::fprintf(stderr, "%s\n", message.c_str());
        return UsageError();
    case quill::SshParse::Refused:
        std::fprintf(stderr, "%s\n", message.c_str());
        quill::Usage({"ssh", kUsage, RunSsh});
        return kFailed;
    case quill::SshParse::Ok:
        break;
    }
    UserConfig config;
    std::string where;
    if (const ErrorCode error = quill::ResolveSshCommandLine(line, LocalUser(), HomeDir(), config, &where)) {
        std::fprintf(stderr, "quill ssh: %s\n", where.c_str());
        return Fail(error);
    }
    target.host = *config.hostName;
    target.port = *config.port;
    target.user = *config.user;
    if (line.proxy && !quill::ParseProxyUrl(*line.proxy, target.proxy)) {
        std::fprintf(stderr, "quill ssh: bad proxy '%s'\n", line.proxy->c_str());
        return kFailed;
    }
    if (line.timeout)
        target.timeout = *line.timeout;
    else if (config.connectTimeout.value_or(0) > 0)  // 0 is "none": the library's own limit then
        target.timeout = std::min(*config.connectTimeout, static_cast<int>(qs::kMaximumTimeout));
    if (line.password)
        target.password = *line.password;
    target.passwordGiven = line.password.has_value();
    // The config's trust settings map onto quill's own options; quill's default trust is unchanged.
    // A key file of -i must be there; of the config's, ssh passes over the missing ones (the usual
    // ~/.ssh/id_* lines name every kind of key), so the first one there is taken.
    if (!line.identityFiles.empty()) {
        target.trust.keyFile = config.identityFiles.front();  // expanded as ssh expands -i
    } else {
        const auto present = std::find_if(config.identityFiles.begin(), config.identityFiles.end(),
                                          [](const std::string &path) { return access(path.c_str(), R_OK) == 0; });
        if (present != config.identityFiles.end())
            target.trust.keyFile = *present;
    }
    target.trust.knownHosts = line.knownHosts;
    // "none" and /dev/null, ssh's ways of saying no file, are quill's default: no file.
    if (target.trust.knownHosts.empty() && config.userKnownHostsFiles && !config.userKnownHostsFiles->empty() &&
        config.userKnownHostsFiles->front() != "none" && config.userKnownHostsFiles->front() != "/dev/null")
        target.trust.knownHosts = config.userKnownHostsFiles->front();
    target.trust.fingerprint = line.fingerprint;
    target.trust.strict = line.strictHostKey || config.strictHostKeyChecking == StrictHostKeys::Yes;
    target.ssh1 = line.ssh1;
    target.noTerminal = line.noTerminal;
    // The words of a command are joined as a shell would see them typed.
    for (std::size_t i = 0; i < line.command.size(); ++i)
        target.command += (i > 0 ? " " : "") + line.command[i];
    return -1;
}

int RunSsh(const quill::Args &args)
{
    Target target;
    if (const int failed = ReadTarget(args, target); failed >= 0)
        return failed;
    if (!target.passwordGiven) {
        if (const char *password = std::getenv("QUILL_SSH_PASSWORD"))
            target.password = password;
        else if (target.trust.keyFile.empty())  // with a key, the password is only its passphrase
            // One character more than a password may have, so a longer one is refused, not cut.
            quill::PromptPassword(target.user + "@" + target.host + "'s password: ", kMaxPasswordText + 1,
                                  target.password);
    }
    if (SshInitialize(nullptr, nullptr) != 1)
        return Fail(qs::GetErrorCode());
    const int result = RunSession(target);
    SshUninitialize();
    return result;
}

}  // namespace

QUILL_COMMAND(ssh, kUsage, RunSsh, kHelp);
