// Hands each packet of a fuzzer input to the user authentication as the transport would, and stops the run
// when one packet is answered with more than one message or the machine's state passes its bounds
// (banner text, keyboard-interactive rounds).
#pragma once
#include <cstdlib>

#include "fuzz/ssh/packets.h"
#include "fuzz/ssh_engine/counting_link.h"
#include "ssh/engine/user_auth.h"

namespace qs::ssh::fuzz {

inline void FeedAuth(SshUserAuth &auth, const CountingLink &link, const std::uint8_t *data, std::size_t size)
{
    ForEachPacket(data, size, [&](ByteView packet) {
        if (packet.empty())
            return true;
        const int before = link.sent;
        const SshUserAuth::Result result = auth.Handle(IncomingPacket{packet[0], packet, 0});
        if (link.sent > before + 1 || auth.State().banner.size() > kMaxBannerBytes + 1 ||
            auth.State().infoRounds > kMaxInfoRounds + 1)
            std::abort();
        return result == SshUserAuth::Result::Waiting;
    });
}

}  // namespace qs::ssh::fuzz
