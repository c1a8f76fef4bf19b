// Fixture for the tests of a protocol library built on the session pattern (finger, whois and those to
// come), and a window that runs an asynchronous session on its notifications.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/session/session_library.h"
#include "tests/core/handler_window.h"

namespace qs::test {

// `Library` is the protocol's library accessor (FingerLibrary), started before each test and torn down
// after it.
template <auto Library>
class LibrarySessionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(Library().LibraryInitialize(nullptr, nullptr), 1); }
    void TearDown() override { Library().LibraryUninitialize(); }
};

// Takes the notifications (kControlEventMessage) of one session that should meet no error: each must
// name the session `*handle` and carry no error code; it is recorded and handed to `onEvent`.
class SessionEventWindow {
  public:
    SessionEventWindow(const ClientHandle *handle, std::function<void(std::uint32_t event)> onEvent)
        : handle_(handle), onEvent_(std::move(onEvent)), window_([this](UINT message, WPARAM wParam, LPARAM lParam) {
              if (message == kControlEventMessage)
                  Take(static_cast<ClientHandle>(wParam), static_cast<std::uintptr_t>(lParam));
          })
    {}

    HWND hwnd() const { return window_.hwnd(); }
    const std::vector<std::uint32_t> &events() const { return events_; }

  private:
    void Take(ClientHandle handle, std::uintptr_t lParam)
    {
        EXPECT_EQ(handle, *handle_);
        EXPECT_EQ(HIWORD(lParam), 0);
        events_.push_back(LOWORD(lParam));
        onEvent_(events_.back());
    }

    const ClientHandle *handle_;
    std::function<void(std::uint32_t)> onEvent_;
    std::vector<std::uint32_t> events_;
    HandlerWindow window_;  // last: its handler uses the members above
};

// One read of at most `size` bytes appended to `data`; the read's result.
template <class Read>
int ReadOnce(Read read, ClientHandle handle, int size, std::string *data)
{
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const int n = read(handle, buffer.data(), size);
    if (n > 0)
        data->append(buffer.data(), static_cast<std::size_t>(n));
    return n;
}

}  // namespace qs::test
