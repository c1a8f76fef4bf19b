// The nntpclient6 module: serves NntpClient ("Quillstream.NntpClient.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "nntp/control/nntp_client.h"

using namespace qs::automation;

namespace {

extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::nntp::kNntpClientClass, &CreateObject<qs::control::ServedObject<qs::nntp::NntpClient, gServer>>}};
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
