// The SSH link of quill term's window: a shell on a remote terminal through the SSH session library.
#include <algorithm>
#include <vector>

#include "core/error/last_error.h"
#include "core/session/session.h"
#include "platform/base/window.h"
#include "ssh/session/ssh_library.h"
#include "tools/quill/term_window.h"

namespace quill {
namespace {

using namespace qs::ssh;

constexpr std::size_t kReadChunk = 64u << 10;
constexpr UINT kSessionMessage = qs::kControlEventMessage;
constexpr const char *kTerminalType = "ansi";

std::string ErrorText(qs::ErrorCode code)
{
    char text[256] = "";
    qs::GetErrorText(code, text, sizeof text);
    return "error " + std::to_string(qs::ErrorNumber(code)) + ": " + text;
}

class SshLink : public RemoteLink {
  public:
    explicit SshLink(const LinkEvents &events) : events_(events), buffer_(kReadChunk) {}
    ~SshLink() override
    {
        if (handle_ != qs::kNoHandle)
            SshDisconnect(handle_);
        if (window_)
            DestroyWindow(window_);
        if (initialised_)
            SshUninitialize();
    }

    bool Open(const std::string &user, const std::string &host, int port, const std::string &password, int columns,
              int rows, std::string *error)
    {
        if (SshInitialize(nullptr, nullptr) != 1) {
            *error = ErrorText(qs::GetErrorCode());
            return false;
        }
        initialised_ = true;
        window_ = CreateMessageWindow(&Events, reinterpret_cast<LONG_PTR>(this));
        SshConnectOptions record{};
        record.size = sizeof record;
        record.columns = static_cast<std::uint32_t>(columns);
        record.rows = static_cast<std::uint32_t>(rows);
        std::copy_n(kTerminalType, std::char_traits<char>::length(kTerminalType) + 1, record.terminalType);
        handle_ = SshConnect(host.c_str(), port, user.c_str(), password.c_str(), 0, sshOptionTerminal, &record,
                             nullptr, window_, kSessionMessage);
        if (handle_ == qs::kNoHandle) {
            *error = ErrorText(qs::GetErrorCode());
            return false;
        }
        return true;
    }

    bool Send(const std::string &bytes) override
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const int n = SshWrite(handle_, bytes.data() + at, static_cast<int>(bytes.size() - at));
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    void Resize(int columns, int rows) override { SshSetTerminalSize(handle_, columns, rows); }

  private:
    static LRESULT Events(HWND window, UINT message, WPARAM, LPARAM lParam)
    {
        auto *link = reinterpret_cast<SshLink *>(GetWindowLongPtr(window, GWLP_USERDATA));
        if (message != kSessionMessage || link == nullptr)
            return 0;
        const qs::ErrorCode error = HIWORD(lParam) != 0 ? qs::MakeErrorCode(HIWORD(lParam)) : 0;
        switch (LOWORD(lParam)) {
        case qs::kEventConnect:
            if (error != 0)
                link->End(ErrorText(error));
            break;
        case qs::kEventRead:
            link->Drain();
            break;
        case qs::kEventDisconnect:
            link->Drain();
            link->End(error != 0 ? ErrorText(error) : "");
            break;
        default:
            break;
        }
        return 0;
    }

    void Drain()
    {
        int n;
        while ((n = SshRead(handle_, buffer_.data(), static_cast<int>(buffer_.size()))) > 0)
            events_.received(buffer_.data(), static_cast<std::size_t>(n));
        if (n == 0)
            End("");
    }

    void End(const std::string &error)
    {
        if (!ended_) {
            ended_ = true;
            events_.ended(error);
        }
    }

    LinkEvents events_;
    std::vector<char> buffer_;
    HWND window_ = nullptr;
    qs::ClientHandle handle_ = qs::kNoHandle;
    bool initialised_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<RemoteLink> OpenSshLink(const std::string &user, const std::string &host, int port,
                                        const std::string &password, int columns, int rows, const LinkEvents &events,
                                        std::string *error)
{
    auto link = std::make_unique<SshLink>(events);
    if (!link->Open(user, host, port, password, columns, rows, error))
        return nullptr;
    return link;
}

}  // namespace quill
