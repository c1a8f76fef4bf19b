// The imapclient6 module: serves ImapClient ("Quillstream.ImapClient.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "imap/control/imap_client.h"

using namespace qs::automation;

namespace {

extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::imap::kImapClientClass, &CreateObject<qs::control::ServedObject<qs::imap::ImapClient, gServer>>}};
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
