// A GMainLoop on the test's own thread drives the FingerClient control in asynchronous mode through the
// queue source: the connection, the answer and the close all arrive as events inside g_main_loop_run.
#include "platform/glib/queue_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/automation/invoke.h"
#include "platform/automation/safearray.h"
#include "platform/base/thread.h"
#include "tools/quill/host/controls.h"
#include "tools/quill/host/event_listener.h"

namespace {

using qs::automation::ComPtr;
using qs::automation::Variant;

// Each Read asks for at most 4096 bytes, so a longer answer takes several Reads, as the loop on
// OnDisconnect does.
constexpr ULONG kBlock = 4096;
// If no event quits the loop within 30 seconds, the guard timer does, so a stalled connection
// fails the test instead of hanging it.
constexpr guint kGuardSeconds = 30;

// One Read into a byte array: the bytes that came, appended to `answer`; the count.
LONG ReadBlock(IDispatch *control, std::string *answer)
{
    // A fresh byte array of kBlock elements is passed by reference, so the control can fill it and
    // report the count.
    Variant buffer = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, kBlock), VT_UI1);
    Variant args[] = {Variant::Ref(&buffer)};
    Variant count;
    // A failed call, or a count that cannot become VT_I4, returns -1 and leaves answer untouched.
    if (FAILED(qs::automation::CallMethod(control, "Read", qs::automation::AsVariants(args, 1), &count)) ||
        FAILED(count.ChangeType(VT_I4)))
        return -1;
    void *bytes = nullptr;
    SafeArrayAccessData(buffer.parray, &bytes);
    // A negative count appends nothing, because it is clamped to 0 before the append.
    answer->append(static_cast<const char *>(bytes), static_cast<std::size_t>(count.lVal > 0 ? count.lVal : 0));
    SafeArrayUnaccessData(buffer.parray);
    return count.lVal;
}

TEST(QueueSource, GMainLoopDrivesAnAsynchronousControl)
{
    const char *port = std::getenv("QS_PEER_FINGER_PORT");
    if (port == nullptr)
        GTEST_SKIP() << "finger server not running (QS_PEER_FINGER_PORT)";
    // Only this control's module, not the whole lib folder, goes into the test's registry.
    std::string path;
    ASSERT_TRUE(SUCCEEDED(quill::RegisterModule("libfingerclient6.so", false, &path)));
    ComPtr<IDispatch> control;
    ASSERT_TRUE(SUCCEEDED(quill::CreateControl("Quillstream.FingerClient.6", control.Out())));

    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    std::string answer, error;
    bool closed = false, otherThread = false;
    const DWORD thread = GetCurrentThreadId();
    quill::EventListener listener(control.get(), [&](const std::string &name, std::span<VARIANT> args) {
        // The flag becomes true if any event runs on a thread other than the test's own; the test
        // requires that every event is dispatched inside g_main_loop_run on this thread.
        otherThread |= GetCurrentThreadId() != thread;
        if (name == "OnRead") {
            ReadBlock(control.get(), &answer);
        } else if (name == "OnDisconnect") {
            // Reading continues until a Read returns 0 or less, so bytes still buffered when the
            // close arrives are kept.
            while (ReadBlock(control.get(), &answer) > 0) {
            }
            closed = true;
            g_main_loop_quit(loop);
        } else if (name == "OnError") {
            // The second argument of OnError is its text; storing it and quitting ends the test
            // with a readable failure.
            error = Variant(args[1]).text();
            g_main_loop_quit(loop);
        }
    });
    ASSERT_TRUE(listener.listening());
    ASSERT_TRUE(SUCCEEDED(qs::automation::PutProperty(control.get(), "Blocking", Variant(false))));
    Variant connect[] = {Variant("127.0.0.1"), Variant(std::atoi(port)), Variant("fingertest")};
    Variant result;
    ASSERT_TRUE(
        SUCCEEDED(qs::automation::CallMethod(control.get(), "Connect", qs::automation::AsVariants(connect, 3), &result)));

    // The queue source is attached to the default context (nullptr), so g_main_loop_run dispatches
    // the control's queued messages; 0 means the attach failed.
    const guint source = QsQueueSourceAttach(nullptr);
    ASSERT_NE(source, 0u);
    bool timedOut = false;
    struct Guard {
        GMainLoop *loop;
        bool *timedOut;
    } guard{loop, &timedOut};
    // The callback returns G_SOURCE_REMOVE, which removes the timer once it has fired; that is why
    // g_source_remove(timer) runs only when the test has not timed out.
    const guint timer = g_timeout_add_seconds(
        kGuardSeconds,
        [](gpointer data) -> gboolean {
            auto *g = static_cast<Guard *>(data);
            *g->timedOut = true;
            g_main_loop_quit(g->loop);
            return G_SOURCE_REMOVE;
        },
        &guard);
    g_main_loop_run(loop);

    EXPECT_FALSE(timedOut);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(closed);
    // rfind with 0 as its position checks that the answer starts with the daemon's "Login:
    // fingertest" line.
    EXPECT_EQ(answer.rfind("Login: fingertest", 0), 0u) << answer;
    EXPECT_FALSE(otherThread);
    Variant ignored;
    qs::automation::CallMethod(control.get(), "Disconnect", {}, &ignored);
    if (!timedOut)
        g_source_remove(timer);
    g_source_remove(source);
    g_main_loop_unref(loop);
}

}  // namespace
