// quill do PROGID OP...: drives any control by name through its dispatch interface, one operation per
// argument, in order, on one object (see host/operations.h). When PROGID is not registered, the control
// modules of the lib folder are registered first. Exit status 1 when any operation failed.
#include <cstdio>

#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"
#include "tools/quill/host/operations.h"

namespace {

constexpr const char kUsage[] = "do PROGID OP...  (Name=Value, Name, Name(arg, ...), Name(index)=Value, wait(ms))";
constexpr const char kHelp[] =
    "Creates the control registered under PROGID (a ProgID such as Quillstream.DnsClient.6, or a braced\n"
    "class identifier) and runs the operations on it in order, one per argument, printing each result.\n"
    "When PROGID is not registered, the control modules of quill's lib folder are registered first.\n"
    "\n"
    "  Name=Value            write a property\n"
    "  Name                  read a property: Name = value\n"
    "  Name(arg, ...)        call a method and print its result and in/out arguments; an empty\n"
    "                        argument is a missing one\n"
    "  Name(index)=Value     write an indexed property; Name(index) reads one\n"
    "  wait(ms)              run the thread's messages (and so the control's events) that long\n"
    "\n"
    "Values are integers (decimal or 0x), true or false, double-quoted text or bare text. Events print as\n"
    "event Name(args) when they fire; an operation that raised an error prints error 0xXXXXXXXX: text in\n"
    "its place and the run goes on, ending with status 1.\n";

int RunDo(const quill::Args &args)
{
    if (args.empty())
        return quill::Usage({"do", kUsage, RunDo});
    qs::automation::ComPtr<IDispatch> control;
    const HRESULT hr = quill::CreateControl(args[0], control.Out());
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s (creating %s)\n", quill::ErrorLine(hr, {}).c_str(), args[0].c_str());
        return 1;
    }
    bool failed = false;
    {
        quill::ControlSession session(control.get());
        for (std::size_t i = 1; i < args.size(); ++i)
            failed |= !session.Run(args[i]);
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace

QUILL_COMMAND(do, kUsage, RunDo, kHelp);
