// quill: the command-line host of the Quillstream controls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/quill/command.h"
#include "tools/quill/help.h"

namespace quill {

// The table is a function-local static, so commands registered while other files are statically
// initialized find it already constructed, whatever the initialization order.
static std::vector<Command> &Table()
{
    static std::vector<Command> table;
    return table;
}

bool RegisterCommand(const Command &command)
{
    auto &table = Table();
    // upper_bound keeps the table sorted by strcmp and puts a repeated name after the existing
    // ones. FindCommand returns the first match, so the earlier registration wins.
    const auto at = std::upper_bound(table.begin(), table.end(), command, [](const Command &a, const Command &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    table.insert(at, command);
    return true;
}

const std::vector<Command> &Commands() { return Table(); }

const Command *FindCommand(const std::string &name)
{
    for (const Command &command : Table()) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

bool TakeOption(Args &args, const std::string &name, std::string *value)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        // Only the first occurrence that has a following argument is taken. A name at the very
        // end, with no value after it, stays in args and counts as absent.
        if (*it == name && it + 1 != args.end()) {
            *value = *(it + 1);
            args.erase(it, it + 2);
            return true;
        }
    }
    return false;
}

bool TakeFlag(Args &args, const std::string &name)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

int Usage(const Command &command)
{
    std::fputs(UsageLines(command).c_str(), stderr);
    return kExitUsage;
}

}  // namespace quill

int main(int argc, char **argv)
{
    const quill::Args args(argv + 1, argv + argc);
    // Help requests are handled before command lookup, so "quill NAME --help" prints help instead
    // of running NAME.
    if (const int status = quill::RunHelpRequest(args); status >= 0)
        return status;
    if (!args.empty()) {
        if (const quill::Command *command = quill::FindCommand(args[0]))
            return command->run(quill::Args(args.begin() + 1, args.end()));
        std::fprintf(stderr, "quill: no command %s\n", args[0].c_str());
    }
    std::fprintf(stderr, "usage: quill COMMAND [ARGUMENT...]\n       quill help [COMMAND] | --help | --version\n"
                         "quill --help lists the commands.\n");
    return quill::kExitUsage;
}
