// quill ssh-probe HOST [--port N] [--proxy http://[USER:PASS@]HOST:PORT | telnet://HOST:PORT] [--kex LIST]
// [--hostkey LIST] [--cipher LIST] [--mac LIST] [--compress] [--timeout S] [--user NAME --password PW]
// [--pad BYTES] [--data-limit BYTES] [--exec COMMAND | --shell] [-i KEYFILE] [--known-hosts FILE]
// [--fingerprint SHA256:...] [--strict-host-key]: connects to an SSH server, completes the key exchange,
// requests the "ssh-userauth" service and disconnects, printing the negotiated algorithms, the server's
// host-key fingerprint and the service reply (a key scanner's view of the server). With --user it also
// logs in (with the key file of -i first, the password being its passphrase too; QUILL_SSH_PASSWORD when
// --password is not given). The host-key options refuse a server before its service is asked for. --pad
// sends that many bytes of IGNORE messages afterwards, to see the connection through a re-keying (ours
// after --data-limit bytes in either direction). --exec runs a command after the login (--shell a shell on a
// terminal) with the standard input given to it, and prints its output and exit code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "core/session/session_library.h"
#include "ssh/engine/probe.h"
#include "tools/quill/command.h"
#include "tools/quill/printable.h"
#include "tools/quill/proxy_url.h"
#include "tools/quill/ssh_trust_args.h"

namespace {

constexpr const char kUsage[] =
    "ssh-probe HOST [--port N] [--proxy http://[USER:PASS@]HOST:PORT | telnet://HOST:PORT] [--kex LIST] "
    "[--hostkey LIST] [--cipher LIST] [--mac LIST] [--compress] [--timeout S] [--user NAME --password PW] "
    "[--pad BYTES] [--data-limit BYTES] [--exec COMMAND | --shell] [-i KEYFILE] [--known-hosts FILE] "
    "[--fingerprint SHA256:...] [--strict-host-key] [-1]";
constexpr const char kHelp[] =
    "Opens an SSH connection (directly or through the proxy), completes the key exchange, asks for the\n"
    "ssh-userauth service and prints the negotiated algorithms, the host key's fingerprints and the\n"
    "service reply, then disconnects. With --user it also logs in (the key file first, then the password,\n"
    "QUILL_SSH_PASSWORD when --password is not given), and with --exec or --shell it then runs the command\n"
    "(or a shell on a terminal) with the standard input, and prints its output and exit code.\n"
    "\n"
    "  --port N                the server's port (22)\n"
    "  --proxy URL             an HTTP CONNECT or telnet proxy, as for quill ssh\n"
    "  --kex LIST              key exchange methods to offer, comma-separated, in order\n"
    "  --hostkey LIST          host key algorithms to offer\n"
    "  --cipher LIST           ciphers to offer\n"
    "  --mac LIST              MACs to offer\n"
    "  --compress              offer compression\n"
    "  --timeout S             seconds the exchange may take\n"
    "  --user NAME             log in as NAME\n"
    "  --password PW           the password\n"
    "  --pad BYTES             send that many bytes of IGNORE messages afterwards, to see the connection\n"
    "                          through a re-keying\n"
    "  --data-limit BYTES      re-key after that many bytes in either direction\n"
    "  --exec COMMAND          run COMMAND after the login\n"
    "  --shell                 run a shell on a terminal after the login\n"
    "  -i KEYFILE              log in with this private key\n"
    "  --known-hosts FILE      check the host key against this known_hosts file\n"
    "  --fingerprint SHA256:...\n"
    "                          accept only the host key of this fingerprint\n"
    "  --strict-host-key       refuse a host key nothing vouches for\n"
    "  -1                      speak SSH-1 only\n";

int RunSshProbe(const quill::Args &input);

int UsageError() { return quill::Usage({"ssh-probe", kUsage, RunSshProbe}); }

std::vector<std::string> SplitList(const std::string &list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

qs::SessionLibraryOf<qs::ClientSession> &ProbeLibrary()
{
    static constexpr qs::SessionProfile kProfile{.description = "Quillstream SSH Protocol Library"};
    static qs::SessionLibraryOf<qs::ClientSession> library(kProfile);
    return library;
}

int RunSshProbe(const quill::Args &input)
{
    quill::Args args = input;
    std::string value;
    qs::ssh::ProbeOptions options;
    if (quill::TakeOption(args, "--port", &value) && !quill::ParseNumber(value, 1, 65535, &options.port))
        return UsageError();
    if (quill::TakeOption(args, "--proxy", &value) && !quill::ParseProxyUrl(value, options.proxy))
        return UsageError();
    int timeout = 0;
    if (quill::TakeOption(args, "--timeout", &value)) {
        if (!quill::ParseNumber(value, 1, 600, &timeout))
            return UsageError();
        options.timeoutMs = static_cast<std::uint32_t>(timeout) * 1000;
    }
    if (quill::TakeOption(args, "--kex", &value))
        options.transport.kex = SplitList(value);
    if (quill::TakeOption(args, "--hostkey", &value))
        options.transport.hostKeys = SplitList(value);
    if (quill::TakeOption(args, "--cipher", &value))
        options.transport.ciphers = SplitList(value);
    if (quill::TakeOption(args, "--mac", &value))
        options.transport.macs = SplitList(value);
    int pad = 0;
    if (quill::TakeOption(args, "--pad", &value)) {
        if (!quill::ParseNumber(value, 1, 64 << 20, &pad))
            return UsageError();
        options.padBytes = static_cast<std::size_t>(pad);
    }
    int limit = 0;
    if (quill::TakeOption(args, "--data-limit", &value)) {
        if (!quill::ParseNumber(value, 1, 1 << 30, &limit))
            return UsageError();
        options.transport.dataLimit = static_cast<std::uint64_t>(limit);
    }
    if (quill::TakeOption(args, "--user", &value)) {
        options.user = value;
        if (!quill::TakeOption(args, "--password", &options.password)) {
            const char *password = std::getenv("QUILL_SSH_PASSWORD");
            options.password = password != nullptr ? password : "";
        }
    } else if (quill::TakeOption(args, "--password", &value)) {
        return UsageError();
    }
    const quill::SshTrustArgs trust = quill::TakeSshTrustArgs(args);
    options.trust.knownHostsFile = trust.knownHosts;
    options.trust.expectedFingerprint = trust.fingerprint;
    options.trust.strict = trust.strict;
    if (!trust.keyFile.empty()) {
        if (options.user.empty())
            return UsageError();
        qs::ErrorCode error = 0;
        // The password is the key's passphrase too.
        options.key = qs::ssh::LoadPrivateKey(trust.keyFile, options.password, error);
        if (!options.key) {
            char text[256] = "";
            qs::GetErrorText(error, text, sizeof text);
            std::fprintf(stderr, "error %u: %s\n", qs::ErrorNumber(error), text);
            return 1;
        }
    }
    options.transport.compression = quill::TakeFlag(args, "--compress");
    if (quill::TakeFlag(args, "-1"))
        options.transport.protocolPreference = 0;  // SSH-1 only
    const bool shell = quill::TakeFlag(args, "--shell");
    // Its own variable: `value` still holds whatever option was read before.
    std::string command;
    const bool exec = quill::TakeOption(args, "--exec", &command);
    if (exec || shell) {
        if (options.user.empty() || (exec && shell) || (exec && command.empty()))
            return UsageError();
        options.session = qs::ssh::SessionSetup{};
        options.session->command = command;
        options.input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    if (args.size() != 1)
        return UsageError();
    options.host = args[0];

    qs::ssh::ProbeReport report;
    bool ok = ProbeLibrary().LibraryInitialize(nullptr, nullptr) == 1;
    if (ok) {
        ok = qs::ssh::RunProbe(options, report);
        const qs::ErrorCode kept = qs::GetErrorCode();
        ProbeLibrary().LibraryUninitialize();
        qs::SetErrorCode(kept);
    }
    const qs::ErrorCode error = qs::GetErrorCode();

    // The identification line and DISCONNECT text are the server's own words (RFC 4251, section 9.2).
    const auto line = [](const char *label, const std::string &text) {
        if (!text.empty())
            std::printf("%-12s %s\n", label, quill::Printable(text, quill::Escapes::Text).c_str());
    };
    line("server", report.serverVersion);
    line("kex", report.kex);
    line("host-key", report.hostKey);
    line("cipher-out", report.cipherOut);
    line("cipher-in", report.cipherIn);
    line("mac-out", report.macOut);
    line("mac-in", report.macIn);
    line("compress-out", report.compressionOut);
    line("compress-in", report.compressionIn);
    line("fingerprint", report.fingerprint);
    line("sha256", report.sha256Fingerprint);
    line("service", report.serviceReply);
    line("auth", report.authentication);
    line("disconnect", report.serverDisconnect);
    if (options.padBytes != 0 || options.session)
        std::printf("%-12s %d\n", "key-exchanges", report.keyExchanges);
    if (options.session && ok) {
        std::printf("%-12s %d\n", "exit-code", report.exitCode);
        std::fwrite(report.output.data(), 1, report.output.size(), stdout);
    }
    if (!ok) {
        char text[256] = "";
        qs::GetErrorText(error, text, sizeof text);
        std::fprintf(stderr, "error %u: %s\n", qs::ErrorNumber(error), text);
        return 1;
    }
    return 0;
}

}  // namespace

QUILL_COMMAND_NAMED(ssh_probe, "ssh-probe", kUsage, RunSshProbe, kHelp);
