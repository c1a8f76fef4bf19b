/*
 * Keeps one started socket library per test and the helpers the tests share, and drives the
 * calling thread's message queue for the asynchronous tests. WinsockTest::SetUp starts the library
 * through the process-wide Ws() table and TearDown cleans it up, so every helper must run between
 * the two. RecordingWindow passes its own address when it creates its window, and Proc reads it
 * back from the window's user data to append each matching message to posted_. Those messages
 * arrive only while PumpUntil or PumpFor dispatch the thread's queue, each waiting in
 * 20-millisecond slices between dispatch passes.
 */
#include "tests/platform/winsock/fixture.h"

#include "platform/base/thread.h"

namespace wstest {
namespace {

// GetTickCount counts milliseconds, so PumpUntil gives up after five seconds.
constexpr DWORD kPumpLimitMs = 5000;
constexpr int kPumpSliceMs = 20;

// PeekMessage with PM_REMOVE returns false at once when the queue is empty, so this never waits.
void DispatchWaiting()
{
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace

void WinsockTest::SetUp()
{
    // A fatal failure here makes gtest skip the test body; TearDown still runs.
    ASSERT_NE(ws.module, nullptr) << "libws2_32.so not found on QS_MODULE_PATH";
    ws::WSADATA data{};
    ASSERT_EQ(ws.WSAStartup(0x0202, &data), 0);
}

void WinsockTest::TearDown()
{
    // SetUp may have stopped at the module check, when every function member is null.
    if (ws.module != nullptr) {
        ws.WSACleanup();
    }
}

ws::SOCKET WinsockTest::Tcp()
{
    ws::SOCKET s = ws.socket(wsc::kAfInet, ws::SOCK_STREAM, 0);
    // EXPECT, unlike ASSERT, can be used in a function that returns a value; on failure the caller
    // gets INVALID_SOCKET and the test goes on, marked failed.
    EXPECT_NE(s, ws::INVALID_SOCKET);
    return s;
}

ws::SOCKET WinsockTest::Udp()
{
    ws::SOCKET s = ws.socket(wsc::kAfInet, ws::SOCK_DGRAM, 0);
    EXPECT_NE(s, ws::INVALID_SOCKET);
    return s;
}

ws::SOCKET WinsockTest::ConnectTo(int port)
{
    ws::SOCKET s = Tcp();
    ws::sockaddr_in to = Loopback(port);
    // gtest evaluates the streamed LastError only when the check fails, so the message carries the
    // library's error code.
    EXPECT_EQ(ws.connect(s, reinterpret_cast<ws::sockaddr *>(&to), sizeof(to)), 0) << LastError();
    return s;
}

int WinsockTest::SetNonBlocking(ws::SOCKET s, bool on)
{
    ws::u_long value = on ? 1 : 0;
    return ws.ioctlsocket(s, wsc::kFionbio, &value);
}

bool WinsockTest::WaitReadable(ws::SOCKET s, int seconds)
{
    ws::fd_set set{};
    set.fd_count = 1;
    set.fd_array[0] = s;
    ws::timeval limit{seconds, 0};
    // The platform's select ignores its first argument. The set is rewritten on return, so success
    // needs exactly one ready socket and the set still holding it.
    return ws.select(0, &set, nullptr, nullptr, &limit) == 1 && set.fd_count == 1;
}

std::string WinsockTest::Recv(ws::SOCKET s, int max)
{
    std::string out(static_cast<std::size_t>(max), '\0');
    int n = ws.recv(s, out.data(), max, 0);
    // SOCKET_ERROR and end of stream (0) both leave an empty string.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

RecordingWindow::RecordingWindow(UINT message)
    : message_(message), hwnd_(CreateMessageWindow(&RecordingWindow::Proc, reinterpret_cast<LONG_PTR>(this)))
{}

RecordingWindow::~RecordingWindow() { DestroyWindow(hwnd_); }

// Only wParam and the low word are compared; the high word is kept in posted_ but not matched.
int RecordingWindow::Count(WPARAM wParam, WORD low) const
{
    int n = 0;
    for (const Posted &p : posted_) {
        n += p.wParam == wParam && p.low == low ? 1 : 0;
    }
    return n;
}

LRESULT RecordingWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<RecordingWindow *>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self != nullptr && msg == self->message_) {
        self->posted_.push_back(
            {wParam, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))});
    }
    // Every message gets 0, recorded or not, and none reaches the default procedure.
    return 0;
}

// done is tested after each dispatch pass, so a condition already true returns after one pass.
bool PumpUntil(const std::function<bool()> &done)
{
    DWORD start = GetTickCount();
    for (;;) {
        DispatchWaiting();
        if (done()) {
            return true;
        }
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap-around.
        if (GetTickCount() - start > kPumpLimitMs) {
            return false;
        }
        QsWaitForMessages(nullptr, 0, kPumpSliceMs);
    }
}

void PumpFor(int ms)
{
    DWORD start = GetTickCount();
    // This waits first and dispatches after, so messages from the last slice are still handled; an
    // ms of 0 dispatches nothing.
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
        QsWaitForMessages(nullptr, 0, kPumpSliceMs);
        DispatchWaiting();
    }
}

}  // namespace wstest
