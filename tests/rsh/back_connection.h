// A scripted server's connection back to the client's error channel, on plain POSIX sockets kept out of
// the files that include the socket library's header. Also plays a third party connecting there.
#pragma once
#include <string_view>

namespace qs::test {

class BackConnection {
  public:
    // Connects from `source` (an address of this computer), on a reserved port when `reserved`, to
    // `target`:`port`.
    BackConnection(const char *source, bool reserved, const char *target, int port);
    ~BackConnection();
    BackConnection(const BackConnection &) = delete;
    BackConnection &operator=(const BackConnection &) = delete;

    bool connected() const { return connected_; }
    bool Send(std::string_view bytes);
    // True when the other side closed the connection within `ms`.
    bool ClosedWithin(int ms);
    // Ends the connection with a reset.
    void Reset();

  private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace qs::test
