// User authentication on what a server sends after the key exchange: service replies, failures with
// their method lists, banners, change requests and anything else, each packet as the transport hands
// it up. The machine answers each packet with at most one message, sends nothing after its DISCONNECT
// and keeps the banner text bounded.
#include <cstdlib>

#include "fuzz/ssh_engine/auth_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    fuzz::CountingLink link;
    SshUserAuth auth(link, "fuzz", "password");
    if (auth.Start() != SshUserAuth::Result::Waiting)
        std::abort();
    fuzz::FeedAuth(auth, link, data, size);
    return 0;
}
