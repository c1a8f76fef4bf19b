/*
 * Carries a remote link's session events from the library to the link object. The constructor
 * hands `this` to a message window, and Events reads the link back from that window's user data.
 * Events splits lParam into an event (low word) and an error number (high word). Arrivals are
 * drained in 64 KiB chunks into `received`, Send repeats writes until every byte is taken, and End
 * reports to `ended` just once.
 */
#include "tools/quill/term_link.h"

#include "core/error/last_error.h"

namespace quill {
namespace {

constexpr std::size_t kReadChunk = 64u << 10;

}  // namespace

std::string LinkErrorText(qs::ErrorCode code)
{
    // The buffer starts empty, so a code with no text still gives "error N: ".
    char text[256] = "";
    qs::GetErrorText(code, text, sizeof text);
    return "error " + std::to_string(qs::ErrorNumber(code)) + ": " + text;
}

EventLink::EventLink(const LinkEvents &events)
    : events_(events), buffer_(kReadChunk), window_(CreateMessageWindow(&Events, reinterpret_cast<LONG_PTR>(this)))
{}

EventLink::~EventLink()
{
    if (window_)
        DestroyWindow(window_);
}

bool EventLink::Send(const std::string &bytes)
{
    // WriteSome may take only part of the bytes, so the loop resends the rest; a count of zero or
    // less stops with false and leaves the rest unsent.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int n = WriteSome(bytes.data() + at, static_cast<int>(bytes.size() - at));
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

LRESULT EventLink::Events(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    auto *link = reinterpret_cast<EventLink *>(GetWindowLongPtr(window, GWLP_USERDATA));
    if (message != kSessionMessage || link == nullptr)
        return 0;
    // A zero high word means success; any other value is made into an error code.
    const qs::ErrorCode error = HIWORD(lParam) != 0 ? qs::MakeErrorCode(HIWORD(lParam)) : 0;
    switch (LOWORD(lParam)) {
    case qs::kEventConnect:
        if (error != 0)
            link->End(LinkErrorText(error));
        else
            link->Connected();
        break;
    case qs::kEventRead:
        link->Drain();
        break;
    case qs::kEventDisconnect:
        // Bytes that arrived before the disconnect reach the screen before the end is reported.
        link->Drain();
        link->End(error != 0 ? LinkErrorText(error) : "");
        break;
    default:
        break;
    }
    return 0;
}

void EventLink::Drain()
{
    int n = -1;
    // Stops once End has run, on a negative count (nothing more for now) or on 0, which ends the
    // link with no error.
    while (!ended_ && (n = ReadSome(buffer_.data(), static_cast<int>(buffer_.size()))) > 0)
        events_.received(buffer_.data(), static_cast<std::size_t>(n));
    if (n == 0)
        End("");
}

void EventLink::End(const std::string &error)
{
    // Both a read of 0 and a disconnect event can end the link, so this guard lets `ended` fire
    // only once.
    if (!ended_) {
        ended_ = true;
        events_.ended(error);
    }
}

}  // namespace quill
