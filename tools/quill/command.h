// Subcommands of the quill host. Each lives in its own cmd_NAME.cpp and registers itself with
// QUILL_COMMAND; main() looks the first argument up in that table. The same table gives --help, `quill
// help NAME` and the manual page, so they cannot disagree.
#pragma once
#include <string>
#include <vector>

namespace quill {

using Args = std::vector<std::string>;
// Returns the process exit status. args[0] is the subcommand's first argument.
using CommandFn = int (*)(const Args &args);

// The exit statuses every subcommand keeps to (ssh, rexec, rsh and rlogin add their own).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Command {
    const char *name;
    const char *usage;  // "time HOST [--port N] [--timeout S]"; a second form on a new line
    CommandFn run;
    // What it does: paragraphs apart by blank lines, then option lines "  --port N  text" (two spaces
    // before the option, two or more after it). See help.h.
    const char *help = nullptr;
};

bool RegisterCommand(const Command &command);
// Sorted by name.
const std::vector<Command> &Commands();
const Command *FindCommand(const std::string &name);

// Option helpers: "--name VALUE" pairs after the positional arguments.
bool TakeOption(Args &args, const std::string &name, std::string *value);
bool TakeFlag(Args &args, const std::string &name);
// A whole decimal number in [low, high], else false.
bool ParseNumber(const std::string &text, int low, int high, int *value);
// The usage line(s) on standard error; returns kExitUsage.
int Usage(const Command &command);

}  // namespace quill

#define QUILL_COMMAND(id, usage, fn, help)                                                                             \
    static const bool quill_registered_##id = ::quill::RegisterCommand({#id, usage, fn, help})
// For a subcommand whose name is not an identifier ("ssh-probe").
#define QUILL_COMMAND_NAMED(id, name, usage, fn, help)                                                                 \
    static const bool quill_registered_##id = ::quill::RegisterCommand({name, usage, fn, help})
