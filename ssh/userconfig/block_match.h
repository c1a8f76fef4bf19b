// Whether the lines after a Host or Match line apply to the host being resolved.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error_codes.h"

namespace qs::ssh {

struct MatchSubject {
    std::string_view originalHost;  // as typed, lower case: Match originalhost
    std::string_view host;          // after the HostName seen so far, lower case: Match host
    std::string_view remoteUser;    // the User seen so far, else the local user
    std::string_view localUser;
};

// Host names in lower case, as Match compares them and the resolved HostName is given.
std::string Lower(std::string_view text);

// Host: blank-separated patterns with * and ? against the host as typed, case and all; one matching
// "!pattern" rules the block out. Match compares host names without case.
bool HostLineMatches(const std::vector<std::string> &patterns, std::string_view host);

// Match: criteria that must all hold, each optionally negated with "!": all (alone), host, originalhost,
// user, localuser with comma pattern lists. exec, canonical, final, localnetwork and tagged are refused
// (qsErrorInvalidOption, as for an unknown criterion or a missing pattern list): running commands from a
// file and resolving names twice are not done here.
ErrorCode MatchLineMatches(const std::vector<std::string> &args, const MatchSubject &subject, bool &active);

}  // namespace qs::ssh
