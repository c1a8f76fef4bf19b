// The rshclient6 module: serves RshClient ("Quillstream.RshClient.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "rsh/control/rsh_client.h"

using namespace qs::automation;

namespace {

extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::rsh::kRshClientClass, &CreateObject<qs::control::ServedObject<qs::rsh::RshClient, gServer>>}};
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
