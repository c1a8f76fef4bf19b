// quill news [nntp|nntps]://[USER@]HOST[:PORT] [--starttls] groups|over GROUP [RANGE]|article GROUP N|post FILE:
// one session of the news library. nntps:// is TLS from the first byte (port 563 by default), --starttls
// upgrades a plain session before any reader command is sent; the server's certificate must hold for HOST
// (--ca-file trusts one more authority's bundle in place of the system's, --insecure turns the check
// off). With USER the session logs in (the password from --password, QUILL_PASSWORD or asked without
// echo). groups prints "name first last access" lines, over one tab-separated line per overview record of
// the group (RANGE: N, N- or N-M), the server's texts with their control characters escaped; article the
// article byte for byte, post sends FILE as an article.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/error/last_error.h"
#include "nntp/lib/nntp_library.h"
#include "tools/quill/command.h"
#include "tools/quill/printable.h"
#include "tools/quill/progress.h"
#include "tools/quill/server_url.h"
#include "tools/quill/user_terminal.h"

namespace {

using namespace qs;

constexpr const char kUsage[] =
    "news [nntp|nntps]://[USER@]HOST[:PORT] [--starttls] groups|over GROUP [RANGE]|article GROUP N|post FILE "
    "[--password PW] [--ca-file FILE] [--insecure] [--timeout S]";
constexpr const char kHelp[] =
    "Runs one session of the news library. nntps:// speaks TLS from the first byte (port 563), --starttls\n"
    "upgrades a plain session (RFC 4642) before any reader command is sent; a server in transit mode is\n"
    "asked for MODE READER first. The server's certificate must hold for HOST. With USER the session logs\n"
    "in with AUTHINFO, never toward a server whose certificate failed; the password comes from\n"
    "--password, QUILL_PASSWORD or is asked for without echo.\n"
    "\n"
    "  groups          print name, first and last article number and access of every group\n"
    "  over GROUP [RANGE]\n"
    "                  one tab-separated line per overview record (RANGE: N, N- or N-M)\n"
    "  article GROUP N\n"
    "                  the article byte for byte, with a progress bar on standard error when that is a\n"
    "                  terminal and the article goes elsewhere\n"
    "  post FILE       send FILE as an article (dot-stuffed on the way)\n"
    "  --starttls      upgrade a plain session to TLS first\n"
    "  --password PW   the password of USER\n"
    "  --ca-file FILE  trust the authorities of this PEM bundle instead of the system's\n"
    "  --insecure      do not check the server's certificate\n"
    "  --timeout S     seconds to wait for each reply (60)\n";
// PromptPassword is given one more than this as its limit.
constexpr std::size_t kMaxPasswordText = 255;
// Post refuses a file whose bytes would pass this total.
constexpr std::size_t kMaxPostBytes = kNntpArticleBytes;
// Indexed by group.access in ListGroups, so the order must stay 0 read-only, 1 read-write, 2
// moderated.
constexpr const char *kAccess[] = {"read-only", "read-write", "moderated"};

// A field of a listing as the server sent it, its control characters escaped so they cannot act on the
// user's terminal or forge a line or a column.
std::string Shown(const std::string &field) { return quill::Printable(field, quill::Escapes::Text); }

// "N", "N-" or "N-M" (-1 for an open end).
bool ParseRange(const std::string &text, std::int32_t *first, std::int32_t *last)
{
    // Examples: "5" gives first 5 and last 5, "5-" gives 5 and -1, "5-9" gives 5 and 9.
    const std::size_t dash = text.find('-');
    int a = 0, b = -1;
    if (!quill::ParseNumber(text.substr(0, dash), 0, INT32_MAX, &a))
        return false;
    // Without a dash the range is the single number. With a dash at the very end, the second parse
    // is skipped and b keeps -1 for the open end.
    if (dash == std::string::npos)
        b = a;
    else if (dash + 1 < text.size() && !quill::ParseNumber(text.substr(dash + 1), 0, INT32_MAX, &b))
        return false;
    *first = a;
    *last = b;
    return true;
}

// The walk stops as soon as a Get call returns anything but 1. Running off the end is success only
// when the last error is qsErrorEndOfData; any other error that ended the walk is reported.
int ListGroups(ClientHandle handle)
{
    if (NntpListGroups(handle, nullptr, false) < 0)
        return quill::FailWithError(GetErrorCode());
    NewsGroupRecord group;
    int got;
    for (got = NntpGetFirstGroup(handle, &group); got == 1; got = NntpGetNextGroup(handle, &group))
        std::printf("%s %d %d %s\n", Shown(group.name).c_str(), group.first, group.last, kAccess[group.access]);
    return ErrorNumber(GetErrorCode()) == qsErrorEndOfData ? 0 : quill::FailWithError(GetErrorCode());
}

// The group must be selected before its overview can be listed. first and last stay -1 when RUN
// gave no RANGE.
int ListOverview(ClientHandle handle, const std::string &group, std::int32_t first, std::int32_t last)
{
    if (NntpSelectGroup(handle, group.c_str()) < 0 || NntpListArticles(handle, first, last) < 0)
        return quill::FailWithError(GetErrorCode());
    NewsArticleRecord a;
    int got;
    for (got = NntpGetFirstArticle(handle, &a); got == 1; got = NntpGetNextArticle(handle, &a))
        std::printf("%d\t%s\t%s\t%s\t%s\t%d\t%d\n", a.number, Shown(a.subject).c_str(), Shown(a.author).c_str(),
                    Shown(a.date).c_str(), Shown(a.messageId).c_str(), a.bytes, a.lines);
    return ErrorNumber(GetErrorCode()) == qsErrorEndOfData ? 0 : quill::FailWithError(GetErrorCode());
}

// The article number only means something inside the selected group.
int ShowArticle(ClientHandle handle, const std::string &group, std::int32_t number)
{
    std::string text;
    if (NntpSelectGroup(handle, group.c_str()) < 0)
        return quill::FailWithError(GetErrorCode());
    bool got;
    {
        // The bar is shown only when standard output is not a terminal, so it never mixes with the
        // article. The braces end the bar and its watch before the article is written.
        quill::ProgressBar bar("article " + std::to_string(number), !quill::OutputIsTerminal());
        quill::TransferWatch watch(bar, quill::StatusFigures(NntpGetTransferStatus, handle));
        got = NntpGetArticle(handle, number, &text, 0) == 0;
    }
    if (!got)
        return quill::FailWithError(GetErrorCode());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Reads in 4096-byte chunks. A 10000-byte file gives 4096, 4096, then a failed read with gcount
// 1808 that is still appended; the next read yields 0 and ends the loop.
int Post(ClientHandle handle, const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return quill::FailWithError(MakeErrorCode(qsErrorFileNotFound));
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        // Checked before appending, so the text never grows past kMaxPostBytes. A file of exactly
        // that size still passes.
        if (text.size() + static_cast<std::size_t>(in.gcount()) > kMaxPostBytes)
            return quill::FailWithError(MakeErrorCode(qsErrorInvalidSize));
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    bool posted;
    {
        quill::ProgressBar bar("post " + file);
        quill::TransferWatch watch(bar, quill::StatusFigures(NntpGetTransferStatus, handle));
        posted = NntpPostArticle(handle, text.data(), static_cast<int>(text.size())) == 0;
    }
    if (!posted)
        return quill::FailWithError(GetErrorCode());
    std::printf("posted\n");
    return 0;
}

// Options are taken out first, so what remains is the URL, the action and its operands. The
// timeout must lie in 1 to 600 seconds.
int RunNews(const quill::Args &input)
{
    quill::Args args = input;
    std::string password, caFile, timeoutText;
    const bool passwordGiven = quill::TakeOption(args, "--password", &password);
    quill::TakeOption(args, "--ca-file", &caFile);
    const bool starttls = quill::TakeFlag(args, "--starttls");
    const bool insecure = quill::TakeFlag(args, "--insecure");
    int timeout = 60;
    if (quill::TakeOption(args, "--timeout", &timeoutText) && !quill::ParseNumber(timeoutText, 1, 600, &timeout))
        return quill::Usage({"news", kUsage, RunNews});
    quill::ServerUrl target;
    if (args.size() < 2 || !quill::ParseServerUrl(args[0], "nntp", "nntps", false, &target))
        return quill::Usage({"news", kUsage, RunNews});
    const std::string &action = args[1];
    // Both stay -1 when over has no RANGE. For article, ParseRange must give first == last: "7"
    // and "7-7" pass, while "7-" (last -1) and "7-9" are refused.
    std::int32_t first = -1, last = -1;
    const bool valid = (action == "groups" && args.size() == 2) ||
                       (action == "over" && (args.size() == 3 || (args.size() == 4 && ParseRange(args[3], &first, &last)))) ||
                       (action == "article" && args.size() == 4 && ParseRange(args[3], &first, &last) && first == last) ||
                       (action == "post" && args.size() == 3);
    if (!valid || (target.secure && starttls))
        return quill::Usage({"news", kUsage, RunNews});
    // A password is sought only when the URL names a user; without one the session stays
    // anonymous.
    if (!target.user.empty() && !passwordGiven) {
        if (const char *fromEnvironment = std::getenv("QUILL_PASSWORD"))
            password = fromEnvironment;
        else if (!quill::PromptPassword(target.user + "@" + target.host + "'s password: ", kMaxPasswordText + 1, password))
            return quill::FailWithError(MakeErrorCode(qsErrorInvalidPassword));
    }

    if (NntpLibrary().LibraryInitialize(nullptr, nullptr) != 1)
        return quill::FailWithError(GetErrorCode());
    std::uint32_t options = (target.secure ? kNntpOptionSecure : 0) | (starttls ? kNntpOptionStartTls : 0) |
                            (insecure ? kNntpOptionNoValidation : 0);
    const NntpConnectSecurity security{nullptr, caFile.empty() ? nullptr : caFile.c_str()};
    int result = 1;
    const ClientHandle handle = NntpConnect(target.host.c_str(), target.port, timeout, options, &security, nullptr, 0);
    if (handle == kNoHandle) {
        result = quill::FailWithError(GetErrorCode());
    } else {
        // size must be set before the query. tls is true only when the session reports security
        // information.
        SecurityInfo info{};
        info.size = sizeof info;
        const bool tls = NntpGetSecurityInfo(handle, &info) == 0;
        // This certificate check runs before AUTHINFO and before any action, so neither reaches a
        // server whose certificate failed. It is skipped with --insecure and on a plain session.
        if (tls && !insecure && info.certificateStatus != qsCertificateValid)
            result = quill::FailWithError(MakeErrorCode(qsErrorSecurityCertificate));
        else if (!target.user.empty() && NntpAuthenticate(handle, target.user.c_str(), password.c_str()) < 0)
            result = quill::FailWithError(GetErrorCode());
        else if (action == "groups")
            result = ListGroups(handle);
        else if (action == "over")
            result = ListOverview(handle, args[2], first, last);
        else if (action == "article")
            result = ShowArticle(handle, args[2], first);
        else
            result = Post(handle, args[2]);
        // Every session that connected is closed here, whatever the action returned.
        NntpDisconnect(handle);
    }
    // Pairs with the successful LibraryInitialize above. The early failure return skips it because
    // initialization did not succeed.
    NntpLibrary().LibraryUninitialize();
    return result;
}

}  // namespace

QUILL_COMMAND(news, kUsage, RunNews, kHelp);
