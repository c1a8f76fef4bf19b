// What the remote links of quill term's window share: a message window that receives the library's
// session events, the draining of what arrived into the screen, whole writes and the single end report.
#pragma once
#include <string>
#include <vector>

#include "core/error/error_codes.h"
#include "core/session/session.h"
#include "platform/base/window.h"
#include "tools/quill/term_window.h"

namespace quill {

// "error N: text" for a failure the window reports when the link ends.
std::string LinkErrorText(qs::ErrorCode code);

class EventLink : public RemoteLink {
  public:
    explicit EventLink(const LinkEvents &events);
    ~EventLink() override;
    bool Send(const std::string &bytes) override;

  protected:
    static constexpr UINT kSessionMessage = qs::kControlEventMessage;
    // One library read or write on the link's handle: a count, 0 at the end, negative when nothing more.
    virtual int ReadSome(char *buffer, int size) = 0;
    virtual int WriteSome(const char *bytes, int size) = 0;
    // The start-up exchange is over.
    virtual void Connected() {}
    HWND Window() const { return window_; }
    void End(const std::string &error);

  private:
    static LRESULT Events(HWND window, UINT message, WPARAM, LPARAM lParam);
    void Drain();
    LinkEvents events_;
    std::vector<char> buffer_;
    HWND window_ = nullptr;
    bool ended_ = false;
};

}  // namespace quill
