/*
 * Builds every help text of the quill host from the registered command table: the overview, one
 * command's help, and a roff manual page. It also answers the --version, --help, help and NAME
 * --help requests. Usage and help strings are cut into lines by Lines. Help texts keep one form:
 * paragraphs, and option lines indented by two spaces with two spaces before their description.
 * RoffBody turns these into .PP and .TP entries. RunHelpRequest returns -1 when its arguments are
 * no help request, which leaves them to the caller.
 */
#include "tools/quill/help.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace quill {
namespace {

// The texts of the overview and of the manual page's own sections, in the help texts' form.
constexpr const char kSummary[] = "drive the Quillstream network controls from the command line";
constexpr const char kIntro[] =
    "quill is the command-line host of the Quillstream controls and protocol libraries: each subcommand\n"
    "runs one operation against a server (or, with do, drives any registered control by name) and\n"
    "prints what came back. Errors and prompts go to standard error, results to standard output.\n"
    "\n"
    "Transfers that take a while (gopher items, news articles, mail messages, the output of quill ssh)\n"
    "show a progress bar on standard error when standard error is a terminal and the data itself goes\n"
    "elsewhere (a file or a pipe).\n";
constexpr const char kExitStatus[] =
    "  0    the subcommand did what it was asked\n"
    "  1    it failed: a refused connection, a server's error, a file that cannot be read or written;\n"
    "       the reason is on standard error, as \"error N: text\" for an error of the error table\n"
    "  2    a usage error: an unknown subcommand or option, a missing or malformed argument\n"
    "  255  quill ssh, rexec, rsh and rlogin: a failure of quill's own (the connection, the login, a\n"
    "       time-out), told apart from the remote command's status, which quill ssh leaves with\n";
constexpr const char kEnvironment[] =
    "  QS_MODULE_PATH        where the platform and control modules are looked up by name\n"
    "  QS_REGISTRY           the registry store's file, where quill register writes the controls\n"
    "  QUILL_PASSWORD        the password of quill news and quill mail when --password is not given\n"
    "  QUILL_SSH_PASSWORD    the password of quill ssh, ssh-probe and term --ssh\n"
    "  QUILL_REXEC_PASSWORD  the password of quill rexec\n"
    "  TERM                  the terminal type quill ssh and rlogin ask the remote side for\n";

// The lines of a text (the forms of a usage, the lines of a help text).
std::vector<std::string_view> Lines(std::string_view text)
{
    // Splits at '\n' and drops the newline. A trailing newline adds no empty last line, but blank
    // lines inside stay as empty entries, which RoffBody reads as paragraph breaks. Example:
    // "a\n\nb\n" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        // A last line without '\n' has end equal to its size, so only its own length is removed
        // and the loop ends.
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    return lines;
}

// One "  quill FORM" line per usage form, so a command with two forms is listed twice, in the
// table's name order.
std::string CommandList()
{
    std::string text;
    for (const Command &command : Commands()) {
        for (const std::string_view form : Lines(command.usage))
            text += "  quill " + std::string(form) + "\n";
    }
    return text;
}

// roff text: backslashes, hyphens (so they copy as hyphens) and lines that would read as requests.
std::string Roff(std::string_view text)
{
    // In roff, "\e" prints a backslash and "\-" a plain hyphen-minus, so copied options keep their
    // hyphens.
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line starting with '.' or '\'' would be read as a roff request. The zero-width "\&" in
    // front keeps it as text. Only the first character is checked, because RoffBody calls this
    // once per line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// Removes leading spaces only. Trailing spaces and tabs stay.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// Paragraphs become .PP paragraphs, option lines .TP entries with the option in bold.
std::string RoffBody(std::string_view text)
{
    std::string out;
    bool paragraph = false;
    // Each line is classified by its indentation: a blank line, three or more spaces (a continued
    // option description), exactly two spaces (a new option entry), or none (paragraph text).
    for (const std::string_view line : Lines(text)) {
        if (Trim(line).empty()) {
            paragraph = false;
        } else if (line.starts_with("   ")) {  // the option's description goes on
            out += Roff(Trim(line)) + "\n";
        } else if (line.starts_with("  ")) {
            const std::string_view entry = line.substr(2);
            // The option ends at the first double space. Example: "--port N     its port (43)"
            // gives gap 8, bold "--port N" and description "its port (43)". With no double space,
            // the whole entry is the option and no description line is written.
            const std::size_t gap = std::min(entry.find("  "), entry.size());
            const std::string_view description = Trim(entry.substr(gap));
            out += ".TP\n\\fB" + Roff(entry.substr(0, gap)) + "\\fR\n" +
                   (description.empty() ? "" : Roff(description) + "\n");
            // An option entry closes any open paragraph, so plain text after it starts a new .PP.
            paragraph = false;
        } else {
            if (!paragraph)
                out += ".PP\n";
            out += Roff(line) + "\n";
            paragraph = true;
        }
    }
    return out;
}

void Print(const std::string &text, std::FILE *to) { std::fputs(text.c_str(), to); }

}  // namespace

// The first form gets "usage: quill " and each further form gets spaces of the same width, so the
// forms line up under each other.
std::string UsageLines(const Command &command)
{
    std::string lines;
    const char *prefix = "usage: quill ";
    for (const std::string_view form : Lines(command.usage)) {
        lines += prefix + std::string(form) + "\n";
        prefix = "       quill ";
    }
    return lines;
}

std::string OverviewText()
{
    return "usage: quill COMMAND [ARGUMENT...]\n"
           "       quill help [COMMAND] | --help | --version\n\n" +
           std::string(kIntro) + "\nCommands:\n" + CommandList() +
           "\nquill help COMMAND (or quill COMMAND --help) tells what a command does and its options.\n"
           "\nExit status:\n" +
           kExitStatus + "\nEnvironment:\n" + kEnvironment;
}

// The general status line is added only when the command's help has no "Exit status:" section
// starting on a line of its own.
std::string CommandHelpText(const Command &command)
{
    const std::string help = command.help != nullptr ? command.help : "";
    // A subcommand with statuses of its own says them in its help.
    const bool own = help.find("\nExit status:") != std::string::npos;
    return UsageLines(command) + "\n" + help +
           (own ? "" : "\nExit status: 0 success, 1 failure, 2 usage error (quill help lists them all).\n");
}

std::string ManualPage()
{
    // QS_VERSION is pasted into the string literal at compile time. Each command below gets a .SS
    // section with its usage forms, each followed by a line break, and then its help body.
    std::string page = ".TH QUILL 1 \"\" \"Quillstream " QS_VERSION "\" \"User Commands\"\n"
                       ".SH NAME\nquill \\- " +
                       std::string(kSummary) +
                       "\n.SH SYNOPSIS\n.B quill\n.I COMMAND\n.RI [ ARGUMENT ...]\n.br\n.B quill help\n"
                       ".RI [ COMMAND ]\n.br\n.B quill\n.BR \\-\\-help \" | \" \\-\\-version\n"
                       ".SH DESCRIPTION\n" +
                       RoffBody(kIntro) + ".SH COMMANDS\n";
    for (const Command &command : Commands()) {
        page += ".SS " + Roff(command.name) + "\n";
        for (const std::string_view form : Lines(command.usage))
            page += "\\fBquill\\fR " + Roff(form) + "\n.br\n";
        page += RoffBody(command.help != nullptr ? command.help : "");
    }
    return page + ".SH EXIT STATUS\n" + RoffBody(kExitStatus) + ".SH ENVIRONMENT\n" + RoffBody(kEnvironment);
}

// Returns an exit status when it handled the request, or -1 when args are no help request (this
// includes an empty args).
int RunHelpRequest(const Args &args)
{
    if (args.empty())
        return -1;
    const std::string &first = args[0];
    // --version, --help and -h count only when they stand alone. With any other word after them,
    // they fall through to -1.
    if (first == "--version" && args.size() == 1) {
        std::printf("quill " QS_VERSION "\n");
        return kExitSuccess;
    }
    if ((first == "--help" || first == "-h") && args.size() == 1) {
        Print(OverviewText(), stdout);
        return kExitSuccess;
    }
    if (first == "help") {
        if (args.size() == 1) {
            Print(OverviewText(), stdout);
            return kExitSuccess;
        }
        if (args.size() == 2 && args[1] == "--man") {
            Print(ManualPage(), stdout);
            return kExitSuccess;
        }
        // Both "help" followed by more than one word and an unknown name are usage errors. Only
        // for exactly one word does the message repeat that word.
        const Command *command = args.size() == 2 ? FindCommand(args[1]) : nullptr;
        if (command == nullptr) {
            std::fprintf(stderr, "quill: no command %s\nusage: quill help [COMMAND | --man]\n",
                         args.size() == 2 ? args[1].c_str() : "");
            return kExitUsage;
        }
        Print(CommandHelpText(*command), stdout);
        return kExitSuccess;
    }
    // Only right after the name: later words may be a remote command's own ("quill ssh h ls --help").
    const Command *command = FindCommand(first);
    if (command != nullptr && args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        Print(CommandHelpText(*command), stdout);
        return kExitSuccess;
    }
    return -1;
}

}  // namespace quill
