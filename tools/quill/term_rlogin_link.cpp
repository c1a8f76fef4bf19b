// The rlogin link of quill term's window: a login on a remote terminal through the remote command
// library. The terminal's size travels in-band as rlogin's window-size record, which the server takes
// out of the stream before the remote terminal sees it.
#include "core/error/last_error.h"
#include "rsh/lib/rsh_library.h"
#include "tools/quill/term_link.h"

namespace quill {
namespace {

// Two 0xFF octets and "ss", then rows, columns and the two pixel sizes (unknown: 0), each as a 16-bit
// number in network order.
std::string WindowSizeRecord(int columns, int rows)
{
    std::string record = "\xff\xff"
                         "ss";
    for (const int value : {rows, columns, 0, 0}) {
        record.push_back(static_cast<char>((value >> 8) & 0xFF));
        record.push_back(static_cast<char>(value & 0xFF));
    }
    return record;
}

class RloginLink : public EventLink {
  public:
    using EventLink::EventLink;
    ~RloginLink() override
    {
        if (handle_ != qs::kNoHandle)
            qs::RshDisconnect(handle_);
        if (initialised_)
            qs::RshLibrary().LibraryUninitialize();
    }

    bool Open(const std::string &user, const std::string &host, int port, int columns, int rows, std::string *error)
    {
        if (qs::RshLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
            *error = LinkErrorText(qs::GetErrorCode());
            return false;
        }
        initialised_ = true;
        columns_ = columns;
        rows_ = rows;
        handle_ = qs::RshLogin(host.c_str(), port, 0, 0, user.c_str(), kLinkTerminalType, Window(), kSessionMessage);
        if (handle_ == qs::kNoHandle) {
            *error = LinkErrorText(qs::GetErrorCode());
            return false;
        }
        return true;
    }

    void Resize(int columns, int rows) override
    {
        columns_ = columns;
        rows_ = rows;
        // Until the start-up exchange is over the size waits for Connected.
        if (connected_)
            Send(WindowSizeRecord(columns, rows));
    }

  private:
    int ReadSome(char *buffer, int size) override { return qs::RshRead(handle_, buffer, size); }
    int WriteSome(const char *bytes, int size) override { return qs::RshWrite(handle_, bytes, size); }
    void Connected() override
    {
        connected_ = true;
        Resize(columns_, rows_);
    }

    qs::ClientHandle handle_ = qs::kNoHandle;
    int columns_ = 0, rows_ = 0;
    bool initialised_ = false;
    bool connected_ = false;
};

}  // namespace

std::unique_ptr<RemoteLink> OpenRloginLink(const std::string &user, const std::string &host, int port,
                                           const std::string &, int columns, int rows, const LinkEvents &events,
                                           std::string *error)
{
    auto link = std::make_unique<RloginLink>(events);
    if (!link->Open(user, host, port, columns, rows, error))
        return nullptr;
    return link;
}

}  // namespace quill
