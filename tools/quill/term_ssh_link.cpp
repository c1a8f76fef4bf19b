// The SSH link of quill term's window: a shell on a remote terminal through the SSH session library.
#include <algorithm>

#include "core/error/last_error.h"
#include "ssh/session/ssh_library.h"
#include "tools/quill/term_link.h"

namespace quill {
namespace {

using namespace qs::ssh;

class SshLink : public EventLink {
  public:
    using EventLink::EventLink;
    // Runs in the reverse of Open's order, and each step only if Open got that far, so a failed
    // Open is undone here too.
    ~SshLink() override
    {
        if (handle_ != qs::kNoHandle)
            SshDisconnect(handle_);
        if (initialised_)
            SshUninitialize();
    }

    bool Open(const std::string &user, const std::string &host, int port, const std::string &password, int columns,
              int rows, std::string *error)
    {
        if (SshInitialize(nullptr, nullptr) != 1) {
            *error = LinkErrorText(qs::GetErrorCode());
            return false;
        }
        initialised_ = true;
        // The record is zero-filled and carries its own size; it sends the terminal's size and
        // type with the connection request.
        SshConnectOptions record{};
        record.size = sizeof record;
        record.columns = static_cast<std::uint32_t>(columns);
        record.rows = static_cast<std::uint32_t>(rows);
        // Copies kLinkTerminalType with its terminating null, so terminalType holds a complete C
        // string.
        std::copy_n(kLinkTerminalType, std::char_traits<char>::length(kLinkTerminalType) + 1, record.terminalType);
        // Window() and kSessionMessage make the library post its session events to the message
        // window that EventLink decodes them from.
        handle_ = SshConnect(host.c_str(), port, user.c_str(), password.c_str(), 0, sshOptionTerminal, &record, nullptr,
                             Window(), kSessionMessage);
        if (handle_ == qs::kNoHandle) {
            *error = LinkErrorText(qs::GetErrorCode());
            return false;
        }
        return true;
    }

    // The new size goes straight to the library at any time, with no wait for the start-up
    // exchange as the rlogin link has.
    void Resize(int columns, int rows) override { SshSetTerminalSize(handle_, columns, rows); }

  private:
    int ReadSome(char *buffer, int size) override { return SshRead(handle_, buffer, size); }
    int WriteSome(const char *bytes, int size) override { return SshWrite(handle_, bytes, size); }

    qs::ClientHandle handle_ = qs::kNoHandle;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<RemoteLink> OpenSshLink(const std::string &user, const std::string &host, int port,
                                        const std::string &password, int columns, int rows, const LinkEvents &events,
                                        std::string *error)
{
    // When Open fails, the unique_ptr frees the link, and its destructor undoes whatever Open had
    // done.
    auto link = std::make_unique<SshLink>(events);
    if (!link->Open(user, host, port, password, columns, rows, error))
        return nullptr;
    return link;
}

}  // namespace quill
