// The sshclient6 module: serves SshClient ("Quillstream.SshClient.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "ssh/control/ssh_client.h"

using namespace qs::automation;

namespace {

extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::ssh::kSshClientClass, &CreateObject<qs::control::ServedObject<qs::ssh::SshClient, gServer>>}};
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
