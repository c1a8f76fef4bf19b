// quill rexec|rsh|rlogin USER@HOST [COMMAND ...]: a command through rexec (with a password) or rsh (from
// a reserved port, its standard error on a second connection), or a login through rlogin, with the
// remote command library. The output is copied as it comes; the standard input goes to the remote side.
// rlogin on a terminal puts it into raw mode and ends at "~." typed at the start of a line.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "rsh/lib/rsh_library.h"
#include "rsh/lib/rsh_startup.h"
#include "tools/quill/command.h"
#include "tools/quill/escape_filter.h"
#include "tools/quill/user_terminal.h"

namespace {

using qs::ClientHandle;
using qs::ErrorCode;

constexpr const char kRexecUsage[] =
    "rexec USER@HOST [--port N] [--password PW] [--timeout S] COMMAND ...";
constexpr const char kRshUsage[] = "rsh USER@HOST [--port N] [--timeout S] COMMAND ...";
constexpr const char kRloginUsage[] = "rlogin USER@HOST [--port N] [--timeout S] [--terminal TYPE]";
constexpr const char kRexecHelp[] =
    "Runs COMMAND on HOST through rexec, sending the password (--password, else QUILL_REXEC_PASSWORD, else\n"
    "asked for on the terminal) in clear, as the protocol does. The output is copied as it arrives and\n"
    "standard input goes to the command, its end sent as a half close.\n"
    "\n"
    "  --port N       the server's port (512)\n"
    "  --password PW  the password\n"
    "  --timeout S    seconds to wait for the server\n"
    "\n"
    "Exit status: 0 when the server ended the connection (no exit status travels in the protocol); 255\n"
    "for quill's own failures, with error N: text on standard error.\n";
constexpr const char kRshHelp[] =
    "Runs COMMAND on HOST through rsh, from a reserved local port (so as root), relying on the server's\n"
    "~/.rhosts. The command's standard error comes on a second connection and goes to standard error; the\n"
    "output is copied as it arrives and standard input goes to the command, its end sent as a half close.\n"
    "\n"
    "  --port N     the server's port (514)\n"
    "  --timeout S  seconds to wait for the server\n"
    "\n"
    "Exit status: 0 when the server ended the connection; 255 for quill's own failures (a refusal is\n"
    "error 12230).\n";
constexpr const char kRloginHelp[] =
    "Logs in to HOST through rlogin, from a reserved local port (so as root). On a terminal it puts the\n"
    "terminal into raw mode and ends when the session does or ~. is typed at the start of a line.\n"
    "\n"
    "  --port N         the server's port (513)\n"
    "  --timeout S      seconds to wait for the server\n"
    "  --terminal TYPE  the terminal type to ask for (TERM)\n"
    "\n"
    "Exit status: 0 when the server ended the connection; 255 for quill's own failures.\n";
// quill's own failures, told apart from what a remote command prints.
constexpr int kFailed = 255;
// One buffer of this size serves three uses in RunConnected: the remote output copy, the
// error-channel copy and each keyboard read, so one read takes at most 16 KiB.
constexpr std::size_t kChunk = 16u << 10;
// How long one round waits for the keyboard before looking at the connection again.
constexpr int kRoundMs = 20;

enum class Service { kRexec, kRsh, kRlogin };

// port and timeout stay 0 when --port or --timeout is absent, and Open hands them to the library
// as they are.
struct Target {
    Service service = Service::kRsh;
    std::string host, user, password, command, terminal;
    int port = 0;
    int timeout = 0;
};

// Prints the error's number and library text on standard error. It returns kFailed so that callers
// can return its result directly.
int Fail(ErrorCode error)
{
    char text[256] = "";
    qs::GetErrorText(error, text, sizeof text);
    std::fprintf(stderr, "error %u: %s\n", qs::ErrorNumber(error), text);
    return kFailed;
}

// Writes the whole range even when the writes are partial, and retries after EINTR. A failed or
// zero-byte write gives false.
bool WriteAll(int fd, const char *bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies what one channel has to `fd`: false once it ended (or failed, with *error set).
bool Copy(int (*read)(ClientHandle, char *, int), ClientHandle handle, int fd, std::vector<char> &buffer,
          ErrorCode *error)
{
    // A negative count records the library's error, and zero means the channel has ended. The
    // result is true only when bytes arrived and were all written. *error must start at 0, which
    // holds for both callers.
    const int n = read(handle, buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0)
        *error = qs::GetErrorCode();
    if (n > 0 && !WriteAll(fd, buffer.data(), static_cast<std::size_t>(n)))
        *error = qs::MakeErrorCode(qs::qsErrorFileWriteFailed);
    return n > 0 && *error == 0;
}

// Runs the open connection until the remote side closed it (and its error channel), the user typed
// "~." or something failed.
int RunConnected(ClientHandle handle, bool interactive, bool errorChannel)
{
    // Raw mode lasts only while the loop runs. It is reset before any message so that the message
    // prints on a cooked terminal.
    std::optional<quill::RawTerminal> raw;
    if (interactive)
        raw.emplace(STDIN_FILENO);
    quill::EscapeFilter escapes;
    std::vector<char> buffer(kChunk);
    bool output = true, errors = errorChannel, input = true, quit = false;
    ErrorCode error = 0;
    // Once the output ended the error channel has the connection's time-out to end too.
    const int timeout = qs::RshGetTimeout(handle);
    int quietRounds = 0;
    while ((output || errors) && !quit && error == 0) {
        bool busy = false;
        DWORD waiting = 0;
        // A wait of 0 makes this a check only. The loop's pacing comes from the keyboard poll or
        // the idle sleep below.
        if (output && qs::RshIsReadable(handle, 0, &waiting) == 1) {
            output = Copy(qs::RshRead, handle, STDOUT_FILENO, buffer, &error);
            busy = true;
        }
        if (errors && error == 0 && qs::RshIsErrorReadable(handle, 0) == 1) {
            // A failing error channel is only stopped: the command's output still comes on the main one.
            ErrorCode channelError = 0;
            errors = Copy(qs::RshReadError, handle, STDERR_FILENO, buffer, &channelError);
            busy = true;
        }
        quietRounds = busy ? 0 : quietRounds + 1;
        if (!output && timeout > 0 && quietRounds * kRoundMs > timeout * 1000)
            errors = false;
        // With no keyboard to watch, a round sleeps only when nothing arrived, so a busy channel
        // drains without delay.
        if (!input || !output) {
            if (!busy)
                poll(nullptr, 0, kRoundMs);
            continue;
        }
        pollfd keyboard{STDIN_FILENO, POLLIN, 0};
        // This poll doubles as the round's 20 ms pause while the keyboard is watched.
        if (poll(&keyboard, 1, kRoundMs) <= 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
        // End of input or a read error stops keyboard reading for good and sends the half close,
        // while output keeps being copied.
        if (n <= 0) {
            input = false;
            qs::RshEndInput(handle);
            continue;
        }
        std::string typed(buffer.data(), static_cast<std::size_t>(n));
        // Only rlogin on a terminal filters the keys. On "~." the text typed before it is still
        // sent, then the loop ends.
        if (interactive)
            typed = escapes.Filter(typed, quit);
        // RshWrite may take only part of the text, so the loop sends the rest until it is all gone
        // or a write fails.
        for (std::size_t at = 0; at < typed.size() && error == 0;) {
            const int sent = qs::RshWrite(handle, typed.data() + at, static_cast<int>(typed.size() - at));
            if (sent < 0)
                error = qs::GetErrorCode();
            else
                at += static_cast<std::size_t>(sent);
        }
    }
    raw.reset();
    if (error != 0)
        return Fail(error);
    // A quit by the user counts as quill's own failure, so the exit status is 255 even though the
    // connection ended cleanly.
    if (quit) {
        std::fprintf(stderr, "quill: connection closed by the user\n");
        return kFailed;
    }
    return 0;
}

// rexec sends the password and no error channel. rsh asks for the error channel and sends no
// password. rlogin sends the terminal type instead of a command.
ClientHandle Open(const Target &target)
{
    switch (target.service) {
    case Service::kRexec:
        return qs::RshExecute(target.host.c_str(), target.port, target.timeout, 0, target.user.c_str(),
                              target.password.c_str(), target.command.c_str(), nullptr, 0);
    case Service::kRsh:
        return qs::RshExecute(target.host.c_str(), target.port, target.timeout, qs::kRshOptionErrorChannel,
                              target.user.c_str(), nullptr, target.command.c_str(), nullptr, 0);
    case Service::kRlogin:
        return qs::RshLogin(target.host.c_str(), target.port, target.timeout, 0, target.user.c_str(),
                            target.terminal.c_str(), nullptr, 0);
    }
    return qs::kNoHandle;
}

int Run(Service service, const char *usage, const quill::Args &input)
{
    // A nameless command used only for printing this service's usage line.
    const quill::Command self{"", usage, nullptr};
    quill::Args args = input;
    Target target;
    target.service = service;
    std::string value;
    // Options are taken out of args first. What remains must be USER@HOST followed by the command
    // words.
    if (quill::TakeOption(args, "--port", &value) && !quill::ParseNumber(value, 1, 65535, &target.port))
        return quill::Usage(self);
    if (quill::TakeOption(args, "--timeout", &value) &&
        !quill::ParseNumber(value, 1, qs::kMaximumTimeout, &target.timeout))
        return quill::Usage(self);
    const bool passwordGiven = service == Service::kRexec && quill::TakeOption(args, "--password", &target.password);
    // The terminal type comes from --terminal, else from TERM, else it is empty.
    if (service == Service::kRlogin && !quill::TakeOption(args, "--terminal", &target.terminal)) {
        const char *type = std::getenv("TERM");
        target.terminal = type != nullptr ? type : "";
    }
    // rfind splits at the last '@', so "a@b@host" gives user "a@b" and host "host". An empty user
    // is refused. rlogin needs USER@HOST alone, and rexec and rsh need at least one command word.
    const std::size_t at = args.empty() ? std::string::npos : args[0].rfind('@');
    if (at == std::string::npos || at == 0 || (service == Service::kRlogin) != (args.size() == 1))
        return quill::Usage(self);
    target.user = args[0].substr(0, at);
    target.host = args[0].substr(at + 1);
    // The command words are joined by single spaces, so "ls" "-l" becomes "ls -l".
    for (std::size_t i = 1; i < args.size(); ++i)
        target.command += (i > 1 ? " " : "") + args[i];
    if (service == Service::kRexec && !passwordGiven) {
        if (const char *password = std::getenv("QUILL_REXEC_PASSWORD"))
            target.password = password;
        else
            // One character more than a password may have, so a longer one is refused, not cut.
            quill::PromptPassword(target.user + "@" + target.host + "'s password: ", qs::rsh::kMaxPasswordText + 1,
                                  target.password);
    }
    // Open needs the library initialized. From here on, every path ends by uninitializing it.
    if (qs::RshLibrary().LibraryInitialize(nullptr, nullptr) != 1)
        return Fail(qs::GetErrorCode());
    int result = kFailed;
    const ClientHandle handle = Open(target);
    if (handle == qs::kNoHandle) {
        result = Fail(qs::GetErrorCode());
    } else {
        // Only rlogin on a terminal is interactive, and only rsh reads a second channel for
        // standard error.
        result = RunConnected(handle, service == Service::kRlogin && isatty(STDIN_FILENO) == 1, service == Service::kRsh);
        // The connection is closed before the library is uninitialized.
        qs::RshDisconnect(handle);
    }
    qs::RshLibrary().LibraryUninitialize();
    return result;
}

int RunRexec(const quill::Args &args) { return Run(Service::kRexec, kRexecUsage, args); }
int RunRsh(const quill::Args &args) { return Run(Service::kRsh, kRshUsage, args); }
int RunRlogin(const quill::Args &args) { return Run(Service::kRlogin, kRloginUsage, args); }

}  // namespace

// Each service is registered as its own quill subcommand, with its usage and help text.
QUILL_COMMAND(rexec, kRexecUsage, RunRexec, kRexecHelp);
QUILL_COMMAND(rsh, kRshUsage, RunRsh, kRshHelp);
QUILL_COMMAND(rlogin, kRloginUsage, RunRlogin, kRloginHelp);
