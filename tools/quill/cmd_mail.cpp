// quill mail imap[s]://USER@HOST[:PORT] [--starttls] list|select BOX|fetch BOX N [--part P]|append BOX FILE|
// flags BOX N [+|-]FLAG,...|copy BOX N TO|expunge BOX: one session of the mail library. imaps:// is TLS from
// the first byte (port 993 by default), --starttls upgrades a plain session first; the server's
// certificate must hold for HOST (--ca-file trusts that bundle's authorities in place of the system's,
// --insecure turns the check off) or no password is sent. The password comes from --password,
// QUILL_PASSWORD or is asked without echo. list prints one mailbox name a line (control characters
// escaped, so a name cannot act on the terminal or forge a line), select the mailbox's
// figures, fetch the message (or part P: "1.2", "HEADER", "2.MIME") byte for byte without setting \Seen,
// flags adds (+), removes (-) or sets the flags and prints them, copy and append file a message, expunge
// removes the messages marked \Deleted.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error/last_error.h"
#include "core/secure/secure_channel.h"
#include "imap/lib/imap_library.h"
#include "tools/quill/command.h"
#include "tools/quill/printable.h"
#include "tools/quill/progress.h"
#include "tools/quill/server_url.h"
#include "tools/quill/user_terminal.h"

namespace {

using namespace qs;

constexpr const char kUsage[] =
    "mail imap[s]://USER@HOST[:PORT] [--starttls] list|select BOX|fetch BOX N [--part P]|append BOX FILE|"
    "flags BOX N [+|-]\\FLAG,...|copy BOX N TO|expunge BOX [--password PW] [--ca-file FILE] [--insecure] "
    "[--timeout S]";
constexpr const char kHelp[] =
    "Runs one session of the mail library. imaps:// speaks TLS from the first byte (port 993), --starttls\n"
    "upgrades a plain session first. The server's certificate must hold for HOST, and no password goes to\n"
    "a server whose certificate failed or that refuses plaintext logins; the password comes from\n"
    "--password, QUILL_PASSWORD or is asked for without echo. Nothing expunges but expunge.\n"
    "\n"
    "  list            print one mailbox a line\n"
    "  select BOX      print the mailbox's figures\n"
    "  fetch BOX N     the message (or its part P) byte for byte, without setting \\Seen, with a progress\n"
    "                  bar on standard error when that is a terminal and the message goes elsewhere\n"
    "  append BOX FILE\n"
    "                  file FILE's message in BOX\n"
    "  flags BOX N [+|-]\\FLAG,...\n"
    "                  add (+), remove (-) or set the flags and print them\n"
    "  copy BOX N TO   copy message N of BOX into the mailbox TO\n"
    "  expunge BOX     remove the messages of BOX marked \\Deleted\n"
    "  --part P        with fetch: the part (1.2, HEADER, 2.MIME ...)\n"
    "  --starttls      upgrade a plain session to TLS first\n"
    "  --password PW   the password of USER\n"
    "  --ca-file FILE  trust the authorities of this PEM bundle instead of the system's\n"
    "  --insecure      do not check the server's certificate\n"
    "  --timeout S     seconds to wait for each response (60, at most 3600)\n";
constexpr std::size_t kMaxPasswordText = 255;

// "+\Seen,\Flagged", "-\Deleted" or "\Seen": the store mode and the flag bits.
bool ParseFlags(std::string text, int *mode, std::uint32_t *bits)
{
    *mode = kImapStoreReplace;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        *mode = text[0] == '+' ? kImapStoreAdd : kImapStoreRemove;
        text.erase(0, 1);
    }
    *bits = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find_first_of(", ");
        const std::uint32_t bit = FlagBit(text.substr(0, comma));
        if (bit == 0 || bit > kImapMessageFlags)
            return false;
        *bits |= bit;
        text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
    }
    return true;
}

int Run(ClientHandle handle, const quill::Args &args, const std::string &part)
{
    const std::string &action = args[1];
    int number = 0;
    const bool numbered = action == "fetch" || action == "flags" || action == "copy";
    if (numbered && !quill::ParseNumber(args[3], 1, INT32_MAX, &number))
        return quill::FailWithError(MakeErrorCode(qsErrorInvalidMessageNumber));
    const auto n = static_cast<std::uint32_t>(number);
    if (action == "list") {
        if (ImapListMailboxes(handle, "", "*", kImapListFolders) < 0)
            return quill::FailWithError(GetErrorCode());
        std::vector<ImapMailboxEntry> entries;
        ImapGetMailboxes(handle, &entries);
        for (const ImapMailboxEntry &entry : entries)
            std::printf("%s\n", quill::Printable(entry.name, quill::Escapes::Text).c_str());
        return 0;
    }
    if (action == "append") {
        std::ifstream in(args[3], std::ios::binary);
        if (!in)
            return quill::FailWithError(MakeErrorCode(qsErrorFileNotFound));
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty())
            return quill::FailWithError(MakeErrorCode(qsErrorFileEmpty));
        bool appended;
        {
            quill::ProgressBar bar("append " + args[3]);
            quill::TransferWatch watch(bar, quill::StatusFigures(ImapGetTransferStatus, handle));
            appended = ImapAppendMessage(handle, args[2].c_str(), data.data(), data.size(), 0) == 0;
        }
        if (!appended)
            return quill::FailWithError(GetErrorCode());
        std::printf("appended %zu bytes to %s\n", data.size(), args[2].c_str());
        return 0;
    }
    // The rest work inside the mailbox; reading needs no write access.
    MailboxInfo info;
    const bool readOnly = action == "fetch";
    if ((readOnly ? ImapExamineMailbox : ImapSelectMailbox)(handle, args[2].c_str(), &info) < 0)
        return quill::FailWithError(GetErrorCode());
    if (action == "select") {
        std::printf("messages %u\nrecent %u\nunseen %u\nuidvalidity %u\nuidnext %u\n%s\n", info.messages, info.recent,
                    info.unseen, info.uidValidity, info.uidNext, info.readWrite ? "read-write" : "read-only");
        return 0;
    }
    if (action == "fetch") {
        std::string data;
        bool fetched;
        {
            quill::ProgressBar bar("message " + args[3], !quill::OutputIsTerminal());
            quill::TransferWatch watch(bar, quill::StatusFigures(ImapGetTransferStatus, handle));
            fetched = ImapFetchSection(handle, n, part.c_str(), true, &data) == 0;
        }
        if (!fetched)
            return quill::FailWithError(GetErrorCode());
        std::fwrite(data.data(), 1, data.size(), stdout);
        return 0;
    }
    if (action == "flags") {
        int mode;
        std::uint32_t bits, now = 0;
        if (!ParseFlags(args[4], &mode, &bits))
            return quill::FailWithError(MakeErrorCode(qsErrorInvalidParameter));
        if (ImapStoreFlags(handle, n, mode, bits) < 0 || ImapGetMessageFlags(handle, n, &now) < 0)
            return quill::FailWithError(GetErrorCode());
        std::printf("%s\n", FormatFlagList(now).c_str());
        return 0;
    }
    if (action == "copy") {
        if (ImapCopyMessage(handle, n, args[4].c_str()) < 0)
            return quill::FailWithError(GetErrorCode());
        std::printf("copied %u to %s\n", n, args[4].c_str());
        return 0;
    }
    const long long before = ImapGetMessageCount(handle);
    if (ImapExpungeMailbox(handle) < 0)
        return quill::FailWithError(GetErrorCode());
    std::printf("expunged %lld\n", before - ImapGetMessageCount(handle));
    return 0;
}

// The server's own words on a refused login (a connection limit, a locked account): the error alone
// would read as a wrong password.
void PrintRefusal(ClientHandle handle)
{
    char text[1024];
    if (ImapGetResult(handle) == kImapNo && ImapGetResultString(handle, text, sizeof text) > 0)
        std::fprintf(stderr, "server: %s\n", quill::Printable(text, quill::Escapes::Text).c_str());
}

int RunMail(const quill::Args &input)
{
    quill::Args args = input;
    std::string password, caFile, timeoutText, part;
    const bool passwordGiven = quill::TakeOption(args, "--password", &password);
    quill::TakeOption(args, "--ca-file", &caFile);
    quill::TakeOption(args, "--part", &part);
    const bool starttls = quill::TakeFlag(args, "--starttls");
    const bool insecure = quill::TakeFlag(args, "--insecure");
    int timeout = 60;
    if (quill::TakeOption(args, "--timeout", &timeoutText) && !quill::ParseNumber(timeoutText, 1, 3600, &timeout))
        return quill::Usage({"mail", kUsage, RunMail});
    quill::ServerUrl target;
    if (args.size() < 2 || !quill::ParseServerUrl(args[0], "imap", "imaps", true, &target) || target.user.empty())
        return quill::Usage({"mail", kUsage, RunMail});
    const std::string &action = args[1];
    const std::size_t count = args.size();
    const bool valid = (action == "list" && count == 2) || (action == "select" && count == 3) ||
                       (action == "fetch" && count == 4) || (action == "append" && count == 4) ||
                       (action == "flags" && count == 5) || (action == "copy" && count == 5) ||
                       (action == "expunge" && count == 3);
    if (!valid || (target.secure && starttls) || (!part.empty() && action != "fetch"))
        return quill::Usage({"mail", kUsage, RunMail});
    if (!passwordGiven) {
        if (const char *fromEnvironment = std::getenv("QUILL_PASSWORD"))
            password = fromEnvironment;
        else if (!quill::PromptPassword(target.user + "@" + target.host + "'s password: ", kMaxPasswordText + 1, password))
            return quill::FailWithError(MakeErrorCode(qsErrorInvalidPassword));
    }

    if (ImapLibrary().LibraryInitialize(nullptr, nullptr) != 1)
        return quill::FailWithError(GetErrorCode());
    const std::uint32_t options = (target.secure ? kImapOptionImplicit : 0) | (starttls ? kImapOptionSecure : 0) |
                                  (insecure ? kOptionNoValidation : 0);
    int result = 1;
    const ClientHandle handle = ImapConnect(target.host.c_str(), target.port, timeout, options, nullptr, nullptr, 0,
                                            caFile.empty() ? nullptr : caFile.c_str());
    if (handle == kNoHandle) {
        result = quill::FailWithError(GetErrorCode());
    } else {
        // The library refuses LOGIN to a server whose certificate failed; the name checked is HOST.
        if (ImapLogin(handle, 0, target.user.c_str(), password.c_str()) < 0) {
            result = quill::FailWithError(GetErrorCode());
            PrintRefusal(handle);
        } else {
            result = Run(handle, args, part);
        }
        ImapDisconnect(handle);
    }
    ImapLibrary().LibraryUninitialize();
    return result;
}

}  // namespace

QUILL_COMMAND(mail, kUsage, RunMail, kHelp);
