// Window procedures, their replacement, user data and destruction.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/thread.h"
#include "platform/base/window.h"
#include "tests/platform/base/window_thread.h"

namespace {

// Each procedure appends "<procedure> <message name>" here, and the tests compare the whole
// sequence, so it is cleared right before each phase whose messages are checked.
std::vector<std::string> g_log;
// Procedure that Replacement forwards to; it is taken from the return value of the
// SetWindowLongPtr call that installs Replacement.
WNDPROC g_previous = nullptr;
// When set, Replacement puts g_previous back while handling WM_DESTROY; the destroy test resets it
// afterwards so later tests start with it off.
bool g_restoreOnDestroy = false;

// Only the three lifecycle messages get names; any other message logs as its decimal number, so
// WM_USER appears as "1024" and WM_USER + 1 as "1025".
std::string Name(UINT msg)
{
    switch (msg) {
    case WM_CREATE:
        return "CREATE";
    case WM_DESTROY:
        return "DESTROY";
    case WM_NCDESTROY:
        return "NCDESTROY";
    default:
        return std::to_string(msg);
    }
}

// Returns 1 for every message, so the result a caller sees counts how many procedures handled it.
LRESULT Original(HWND, UINT msg, WPARAM, LPARAM)
{
    g_log.push_back("original " + Name(msg));
    return 1;
}

// A replacement as a library installs it: it handles what it wants and passes everything on.
LRESULT Replacement(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_log.push_back("replacement " + Name(msg));
    // The restore runs before forwarding, so this call still reaches the old procedure, but every
    // later message, WM_NCDESTROY included, goes straight to it.
    if (msg == WM_DESTROY && g_restoreOnDestroy)
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    // Adding 1 to the forwarded result makes a message that passed through both procedures return
    // 1 + 1 = 2, against 1 once the replacement is removed.
    return CallWindowProc(g_previous, hwnd, msg, wParam, lParam) + 1;
}

TEST(Window, ProcedureReplacementAndRestore)
{
    g_log.clear();
    // WM_CREATE is logged before CreateMessageWindow returns, and the second argument becomes the
    // initial GWLP_USERDATA checked below.
    HWND hwnd = CreateMessageWindow(Original, 1234);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"original CREATE"}));
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 1234);
    // SetWindowLongPtr returns the value it replaced, so 1234 comes back while 99 is stored.
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_USERDATA, 99), 1234);
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_USERDATA), 99);

    // The return value is the procedure being replaced, which Replacement needs in order to
    // forward.
    g_previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement)));
    EXPECT_EQ(g_previous, Original);
    g_log.clear();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 2);
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    MSG msg{};
    // The posted message waits in the queue until PeekMessage removes it; DispatchMessage then
    // runs the current procedure and returns its result, the same 2 as the sent message.
    ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&msg), 2);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"replacement 1024", "original 1024", "replacement 1025", "original 1025"}));

    // Restoring returns Replacement, which shows it was still the installed procedure at this
    // point.
    EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous)),
              reinterpret_cast<LONG_PTR>(Replacement));
    g_log.clear();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"original 1024"}));

    SetLastError(0);
    // SetLastError(0) comes first so a stale error cannot satisfy the check; an index the window
    // lacks reads as 0 with ERROR_INVALID_INDEX.
    EXPECT_EQ(GetWindowLongPtr(hwnd, 12345), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    DestroyWindow(hwnd);
}

TEST(Window, DestroyDeliversBothMessagesToTheCurrentProcedure)
{
    struct Case {
        bool restoreOnDestroy;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"replacement DESTROY", "original DESTROY", "replacement NCDESTROY", "original NCDESTROY"}},
        // Restored while handling WM_DESTROY: the final message goes to the window's own procedure.
        {true, {"replacement DESTROY", "original DESTROY", "original NCDESTROY"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.restoreOnDestroy ? "restored in WM_DESTROY" : "still replaced");
        HWND hwnd = CreateMessageWindow(Original, 0);
        g_previous =
            reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement)));
        g_restoreOnDestroy = c.restoreOnDestroy;
        // This queued message must be discarded along with the window; the PeekMessage at the end
        // of the loop checks that nothing is left.
        PostMessage(hwnd, WM_USER, 0, 0);
        g_log.clear();
        ASSERT_TRUE(DestroyWindow(hwnd));
        EXPECT_EQ(g_log, c.expected);

        EXPECT_FALSE(IsWindow(hwnd));
        MSG msg{};
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "posted message survived";
        SetLastError(0);
        // After destruction, reads through the handle fail with 0 and ERROR_INVALID_WINDOW_HANDLE
        // rather than returning stale data.
        EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_FALSE(DestroyWindow(hwnd));
        // A later window never takes the old handle.
        HWND next = CreateMessageWindow(nullptr, 0);
        EXPECT_NE(next, hwnd);
        DestroyWindow(next);
    }
    g_restoreOnDestroy = false;
}

// A -1 result for WM_CREATE aborts creation, so CreateMessageWindow returns null.
LRESULT RefuseCreate(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_CREATE ? -1 : 0; }

TEST(Window, ProcedureCanRefuseCreation) { EXPECT_EQ(CreateMessageWindow(RefuseCreate, 0), nullptr); }

TEST(Window, OwnerThreadRulesAndEndOfThread)
{
    HWND hwnd = nullptr;
    DWORD ownerId = 0;
    {
        // The window is created on the helper thread, so this test thread is not its owner.
        WindowThread owner(nullptr);
        hwnd = owner.hwnd();
        ownerId = owner.threadId();
        DWORD pid = 0;
        EXPECT_EQ(GetWindowThreadProcessId(hwnd, &pid), ownerId);
        EXPECT_EQ(pid, GetCurrentProcessId());
        // Only the owner may destroy it or run timers on it.
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // A timer id of 0 means SetTimer refused.
        EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
        EXPECT_TRUE(IsWindow(hwnd));
    }
    // The thread ended without destroying its window: the handle is gone with it.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    // A send to a vanished window returns 0 without blocking on the ended thread.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), 0u);
}

}  // namespace
