// What quill says about itself: the overview (quill --help), one subcommand's help (quill help NAME,
// quill NAME --help) and the manual page (quill help --man), all written from the command table and the
// texts of help.cpp, so the three cannot disagree.
#pragma once
#include <string>

#include "tools/quill/command.h"

namespace quill {

// "usage: quill NAME ..." with one line per form of the usage.
std::string UsageLines(const Command &command);
std::string OverviewText();
std::string CommandHelpText(const Command &command);
// roff for man(7).
std::string ManualPage();

// quill --help, -h, --version, help [NAME | --man], and NAME --help: prints what was asked for and
// returns the exit status; -1 when `args` asks for none of these.
int RunHelpRequest(const Args &args);

}  // namespace quill
