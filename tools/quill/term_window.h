// quill term's interactive window: a terminal view whose keys go to a remote link and whose link output
// goes to the screen, until the link ends or the window is closed.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace quill {

// A remote shell behind the window. The link reports what arrives through `received` while the thread's
// messages are pumped, and `ended` (with an error text, empty for a normal end) once.
class RemoteLink {
  public:
    virtual ~RemoteLink() = default;
    virtual bool Send(const std::string &bytes) = 0;
    virtual void Resize(int columns, int rows) = 0;
};

struct LinkEvents {
    std::function<void(const char *bytes, std::size_t count)> received;
    std::function<void(const std::string &error)> ended;
};

// The terminal type every link announces, matching the window's ANSI emulation.
inline constexpr char kLinkTerminalType[] = "ansi";

// Opens a link to USER@HOST for a terminal of the given size and type; null with a reason in `error`.
using LinkOpener = std::unique_ptr<RemoteLink> (*)(const std::string &user, const std::string &host, int port,
                                                   const std::string &password, int columns, int rows,
                                                   const LinkEvents &events, std::string *error);

std::unique_ptr<RemoteLink> OpenSshLink(const std::string &user, const std::string &host, int port,
                                        const std::string &password, int columns, int rows, const LinkEvents &events,
                                        std::string *error);

// rlogin needs no password: the server trusts this host or asks for one in the window.
std::unique_ptr<RemoteLink> OpenRloginLink(const std::string &user, const std::string &host, int port,
                                           const std::string &password, int columns, int rows, const LinkEvents &events,
                                           std::string *error);

struct WindowOptions {
    int emulation = 1;  // nvtANSI, as the terminal type "ansi" the link announces
    int columns = 80, rows = 24;
    std::string font;
    int points = 10;
};

// Runs the window; quill's exit status (0 when the remote shell ended normally).
int RunTerminalWindow(LinkOpener open, const std::string &user, const std::string &host, int port,
                      const std::string &password, const WindowOptions &options);

}  // namespace quill
