// StrictHostKeyChecking's values: what becomes of a host key no known_hosts line vouches for. Yes
// refuses it, AcceptNew and No record and accept it, Ask leaves it to the caller; a changed or revoked
// key is refused under every value.
#pragma once

namespace qs::ssh {

enum class StrictHostKeys { Yes, AcceptNew, Ask, No };

}  // namespace qs::ssh
