/*
 * Turns the calling thread's queue descriptor into a GSource that GLib polls for input and
 * dispatches by pumping the queue; attaching hands the only reference to the context.
 */
#include "platform/glib/queue_source.h"

#include "platform/base/window.h"

namespace {

// No prepare or check: GLib polls the descriptor and dispatches when it is readable.
gboolean Dispatch(GSource *, GSourceFunc callback, gpointer data)
{
    // The queue is pumped before any callback runs, so a callback set with g_source_set_callback
    // sees it drained; with no callback the source stays attached.
    QsPumpMessages();
    if (callback != nullptr)
        return callback(data);
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kQueueSourceFuncs = {nullptr, nullptr, Dispatch, nullptr, nullptr, nullptr};

}  // namespace

GSource *QsQueueSourceNew(void)
{
    const int fd = QsGetQueueFd();
    if (fd < 0)
        return nullptr;
    GSource *source = g_source_new(&kQueueSourceFuncs, sizeof(GSource));
    g_source_set_name(source, "quillstream message queue");
    g_source_add_unix_fd(source, fd, G_IO_IN);
    return source;
}

guint QsQueueSourceAttach(GMainContext *context)
{
    GSource *source = QsQueueSourceNew();
    if (source == nullptr)
        return 0;
    const guint id = g_source_attach(source, context);
    g_source_unref(source);
    return id;
}
