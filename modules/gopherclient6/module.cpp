// The gopherclient6 module: serves GopherClient ("Quillstream.GopherClient.6") and registers it.
#include "core/control/module_entry.h"
#include "core/control/module_version.h"
#include "gopher/control/gopher_client.h"

using namespace qs::automation;

namespace {

// Declared first so kServed can name gServer as a template argument before gServer is defined from
// kServed.
extern ModuleServer gServer;
const ServedClass kServed[] = {
    {&qs::gopher::kGopherClientClass, &CreateObject<qs::control::ServedObject<qs::gopher::GopherClient, gServer>>}};
// The server is built from the served-class table.
ModuleServer gServer(kServed);

}  // namespace

QS_MODULE_VERSION_NOTE(QS_FILE_VERSION);
QS_CONTROL_MODULE_ENTRY_POINTS(gServer)
