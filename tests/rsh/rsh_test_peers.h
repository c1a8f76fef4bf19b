// What the remote command tests share: the accounts of the netkit servers (tests/peers/start-rsh.sh) and
// the scripted r-command server's scripts.
#pragma once
#include <cstdlib>
#include <string>

#include "tests/ssh/proxy/scripted_peer.h"

namespace qs::test {

inline std::string PeerText(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    return value != nullptr ? value : fallback;
}
inline std::string RshUser() { return PeerText("QS_PEER_RSH_USER", "rshtest"); }
inline std::string RshPassword() { return PeerText("QS_PEER_RSH_PASSWORD", "rshtest-pw"); }
inline std::string RshUser2() { return PeerText("QS_PEER_RSH_USER2", "rshtest2"); }
inline std::string RshPassword2() { return PeerText("QS_PEER_RSH_PASSWORD2", "rshtest2-pw"); }

// Scripted (not a real server): reads the start-up request up to its last zero octet (`fields` of them),
// records it, then answers `reply`.
inline ScriptedPeer::Script AnswerStartup(int fields, std::string reply)
{
    return [fields, reply](PeerConnection &c) {
        std::string request;
        for (int i = 0; i < fields; ++i)
            request += c.ReadUntil(std::string(1, '\0'));
        c.Record(request);
        c.Send(reply);
        c.WaitForClose();
    };
}

}  // namespace qs::test
