// Keyboard-interactive (RFC 4256) as a server drives it: once the login has reached that method, every
// packet is what the server sends (INFO_REQUEST with any prompts and counts, failures, successes, other
// messages). The machine answers each with at most one message, gives the password for one round only,
// and never answers more rounds than it allows.
#include <cstdlib>

#include "fuzz/ssh_engine/auth_feed.h"
#include "ssh/wire/wire_writer.h"

namespace {

std::vector<std::uint8_t> Message(std::uint8_t type, std::string_view text, bool withFlag)
{
    std::vector<std::uint8_t> out;
    qs::ssh::WireWriter w(out, 256);
    w.U8(type);
    w.String(text);
    if (withFlag)
        w.Bool(false);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    fuzz::CountingLink link;
    SshUserAuth auth(link, "fuzz", "password");
    if (auth.Start() != SshUserAuth::Result::Waiting)
        std::abort();
    for (const auto &packet : {Message(kMsgServiceAccept, "ssh-userauth", false),
                               Message(kMsgUserauthFailure, "keyboard-interactive", true)}) {
        if (auth.Handle(IncomingPacket{packet[0], packet, 0}) != SshUserAuth::Result::Waiting)
            std::abort();
    }
    if (auth.State().lastMethod != SshAuthState::Method::KeyboardInteractive)
        std::abort();
    fuzz::FeedAuth(auth, link, data, size);
    return 0;
}
