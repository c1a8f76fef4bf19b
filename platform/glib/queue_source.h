// The calling thread's message queue as a GSource: readable whenever the queue needs attention (a
// message, a due timer, a watched socket), and dispatched by running it (QsPumpMessages), which is
// where the controls' events fire. Made on, and attached to a context run by, the thread whose queue it
// serves; WM_QUIT stays in the queue for the application to take.
#pragma once
#include <glib.h>

// A new source over the calling thread's queue; the caller owns the reference (g_source_attach, then
// g_source_unref). Null when the queue's descriptor cannot be had.
GSource *QsQueueSourceNew(void);
// Makes a source and attaches it to `context` (null: the default context); its identifier, 0 on failure.
guint QsQueueSourceAttach(GMainContext *context);
