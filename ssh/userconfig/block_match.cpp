/*
 * Decides whether a Host or Match line turns on the lines below it for the host being resolved.
 * Both reduce to lists of glob patterns, comma-separated or blank-separated. A matching negated
 * pattern vetoes the whole list at once; otherwise any positive match is enough. For a Match line,
 * each criterion is looked up in a small table that gives the MatchSubject field to test and
 * whether to fold case, and every criterion must hold.
 */
#include "ssh/userconfig/block_match.h"

#include <array>
#include <cctype>

#include "ssh/auth/known_hosts.h"

namespace qs::ssh {
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// One pattern, "!" for a negation; 1 matched, -1 matched a negation, 0 neither.
int PatternResult(std::string_view pattern, std::string_view name, bool fold)
{
    const bool negated = pattern.starts_with('!');
    if (negated)
        pattern.remove_prefix(1);
    if (!Glob(fold ? Lower(pattern) : std::string(pattern), name))
        return 0;
    return negated ? -1 : 1;
}

bool PatternListMatches(std::string_view list, std::string_view name, bool fold)
{
    bool matched = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const int result = PatternResult(list.substr(0, comma), name, fold);
        // A matched negation ends the list whatever comes before or after it: "*,!db" against "db"
        // fails even though "*" matched first.
        if (result < 0)
            return false;
        matched = matched || result > 0;
        if (comma == std::string_view::npos)
            return matched;
        list.remove_prefix(comma + 1);
    }
}

struct Criterion {
    std::string_view name;
    std::string_view MatchSubject::*subject;
    bool fold;  // host names compare without case, user names with it
};

constexpr std::array kCriteria{
    Criterion{"host", &MatchSubject::host, true},
    Criterion{"originalhost", &MatchSubject::originalHost, true},
    Criterion{"user", &MatchSubject::remoteUser, false},
    Criterion{"localuser", &MatchSubject::localUser, false},
};

}  // namespace

// Uses the same veto rule as PatternListMatches, over Host's blank-separated arguments and without
// case folding: "Host Web" does not apply to "web".
bool HostLineMatches(const std::vector<std::string> &patterns, std::string_view host)
{
    bool matched = false;
    for (const std::string &pattern : patterns) {
        const int result = PatternResult(pattern, host, false);
        if (result < 0)
            return false;
        matched = matched || result > 0;
    }
    return matched;
}

ErrorCode MatchLineMatches(const std::vector<std::string> &args, const MatchSubject &subject, bool &active)
{
    active = true;
    if (args.empty())
        return MakeErrorCode(qsErrorInvalidOption);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view attribute = args[i];
        const bool negated = attribute.starts_with('!');
        if (negated)
            attribute.remove_prefix(1);
        const std::string name = Lower(attribute);
        if (name == "all") {
            // "all" must stand alone, so "all host x" is refused.
            if (args.size() != 1)
                return MakeErrorCode(qsErrorInvalidOption);
            active = !negated;
            return 0;
        }
        const Criterion *criterion = nullptr;
        for (const Criterion &row : kCriteria) {
            if (row.name == name)
                criterion = &row;
        }
        // A criterion must be followed by its pattern list. An unknown name such as exec fails
        // here, and so does a criterion given as the last argument.
        if (!criterion || i + 1 == args.size())
            return MakeErrorCode(qsErrorInvalidOption);
        const bool holds = PatternListMatches(args[++i], subject.*(criterion->subject), criterion->fold);
        // A failed criterion only clears `active`; the loop goes on so that later arguments are
        // still checked. Example: "!user root" with remoteUser root gives holds true, which equals
        // negated, so the block is off.
        if (holds == negated)
            active = false;
    }
    return 0;
}

}  // namespace qs::ssh
