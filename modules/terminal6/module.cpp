// The terminal6 module: serves Terminal ("Quillstream.Terminal.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "terminal/control/terminal_control.h"

using namespace qs::automation;

namespace {

extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::term::kTerminalClass, &CreateObject<qs::control::ServedObject<qs::term::Terminal, gServer>>}};
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
