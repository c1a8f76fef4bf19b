/*
 * Maps each recognised keyword to a handler that checks the argument count and value. The handler
 * stores the value in the matching UserConfig field only when the block is active. Most handlers
 * go through Keep, which fills an optional field only while it is empty, so the first value seen
 * wins and later blocks cannot override it. The Accumulate keywords instead append from every
 * active block. Handlers are template instances over a member pointer, so one body serves several
 * fields of the same type.
 */
#include "ssh/userconfig/config_keywords.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "ssh/userconfig/algorithm_spec.h"

namespace qs::ssh {
namespace {

constexpr ErrorCode kBad = MakeErrorCode(qsErrorInvalidOption);

struct Keyword {
    std::string_view name;
    // Gets the split line, whether its block applies and the config to update; returns 0 or an
    // error code.
    ErrorCode (*apply)(const ConfigLine &line, bool active, UserConfig &config);
};

// Accepts only decimal text that is used in full and lies from 0 to `max`. Empty text, trailing
// letters or a value past max fail, and `value` is then left unchanged.
bool ParseNumber(std::string_view text, long long max, int &value)
{
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || n > max)
        return false;
    value = static_cast<int>(n);
    return true;
}

// A time in seconds: digits with an optional s, m, h, d or w unit, repeated ("1h30m").
bool ParseSeconds(std::string_view text, int &seconds)
{
    static constexpr std::array<std::pair<char, long long>, 5> kUnits{
        {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}}};
    long long total = 0;
    while (!text.empty()) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        int n = 0;
        // An empty run of digits, as in "m" or "1hm", fails here because ParseNumber rejects empty
        // text.
        if (!ParseNumber(text.substr(0, digits), 1000000000, n))
            return false;
        long long unit = 1;
        if (digits < text.size()) {
            const char c = static_cast<char>(text[digits] | 0x20);
            unit = 0;
            // A letter outside the table leaves unit at 0 and fails, so "5x" is refused.
            for (const auto &[letter, factor] : kUnits)
                unit = letter == c ? factor : unit;
            if (unit == 0)
                return false;
            ++digits;
        }
        // n is at most 1e9 and a unit at most 604800, so the product fits in long long, and the
        // total is capped at 0x7fffffff after each step. "1h30m" gives 3600 + 1800 = 5400.
        total += n * unit;
        if (total > 0x7fffffff)
            return false;
        text.remove_prefix(digits);
    }
    seconds = static_cast<int>(total);
    return true;
}

// The words a keyword takes, as ssh spells them, and the value each stands for.
template <typename T>
struct Word {
    std::string_view text;
    T value;
};
constexpr std::array<Word<bool>, 4> kYesNo{{{"yes", true}, {"true", true}, {"no", false}, {"false", false}}};
constexpr std::array<Word<StrictHostKeys>, 7> kStrict{{{"yes", StrictHostKeys::Yes},
                                                       {"true", StrictHostKeys::Yes},
                                                       {"accept-new", StrictHostKeys::AcceptNew},
                                                       {"ask", StrictHostKeys::Ask},
                                                       {"no", StrictHostKeys::No},
                                                       {"off", StrictHostKeys::No},
                                                       {"false", StrictHostKeys::No}}};

template <typename T>
void Keep(bool active, std::optional<T> &field, T value)
{
    // The first value wins: a field already set by explicit options, a -o line or an earlier
    // active block keeps its value.
    if (active && !field)
        field = std::move(value);
}

template <std::optional<std::string> UserConfig::*Field>
ErrorCode Text(const ConfigLine &line, bool active, UserConfig &config)
{
    if (line.args.size() != 1)
        return kBad;
    Keep(active, config.*Field, line.args[0]);
    return 0;
}

template <auto Field, const auto &Words>
ErrorCode Choice(const ConfigLine &line, bool active, UserConfig &config)
{
    if (line.args.size() != 1)
        return kBad;
    for (const auto &word : Words) {
        // Only the line's character is folded before comparing, so "YES" and "Accept-New" are
        // accepted.
        if (line.args[0].size() == word.text.size() &&
            std::equal(word.text.begin(), word.text.end(), line.args[0].begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            Keep(active, config.*Field, word.value);
            return 0;
        }
    }
    return kBad;
}

ErrorCode Port(const ConfigLine &line, bool active, UserConfig &config)
{
    int port = 0;
    // Port 0 and anything past 65535 are refused.
    if (line.args.size() != 1 || !ParseNumber(line.args[0], 65535, port) || port == 0)
        return kBad;
    Keep(active, config.port, port);
    return 0;
}

// ConnectTimeout and ServerAliveInterval take times ("none" is no limit); ServerAliveCountMax a count.
template <std::optional<int> UserConfig::*Field, bool Time>
ErrorCode Number(const ConfigLine &line, bool active, UserConfig &config)
{
    int value = 0;
    if (line.args.size() != 1)
        return kBad;
    // "none" stores 0, because value is never changed for it; "0" also parses to 0.
    const bool ok = Time ? (line.args[0] == "none" || ParseSeconds(line.args[0], value))
                         : ParseNumber(line.args[0], 0x7fffffff, value);
    if (!ok)
        return kBad;
    Keep(active, config.*Field, value);
    return 0;
}

template <std::optional<std::vector<std::string>> UserConfig::*Field>
ErrorCode Files(const ConfigLine &line, bool active, UserConfig &config)
{
    if (line.args.empty())
        return kBad;
    // All arguments are kept as one list, and the whole list is stored only by the first active
    // line.
    Keep(active, config.*Field, line.args);
    return 0;
}

// IdentityFile, CertificateFile and the forwardings add a value from every block that applies; a
// forwarding's two arguments are kept as one text.
template <std::vector<std::string> UserConfig::*Field, std::size_t MaxArgs>
ErrorCode Accumulate(const ConfigLine &line, bool active, UserConfig &config)
{
    if (line.args.empty() || line.args.size() > MaxArgs)
        return kBad;
    // A line in an inactive block has only its argument count checked.
    if (!active)
        return 0;
    // The cap is per field: once a field holds kMaxAccumulatedValues entries, a further active
    // line fails instead of growing the list.
    if ((config.*Field).size() >= kMaxAccumulatedValues)
        return MakeErrorCode(qsErrorTooManyParameters);
    std::string value = line.args[0];
    // Two arguments such as "8080 host:80" are stored as the single text "8080 host:80".
    for (std::size_t i = 1; i < line.args.size(); ++i)
        value += " " + line.args[i];
    (config.*Field).push_back(std::move(value));
    return 0;
}

// ProxyJump and ProxyCommand exclude each other: whichever comes first holds. ProxyCommand is the rest of
// the line as written, quotes and all, since it goes to a shell.
template <bool Command>
ErrorCode Proxy(const ConfigLine &line, bool active, UserConfig &config)
{
    // ProxyCommand skips the argument count check because it uses the line's raw rest, which
    // SplitConfigLine has already required to be non-empty.
    if (!Command && line.args.size() != 1)
        return kBad;
    // Setting either field blocks both, so a ProxyJump after a ProxyCommand is ignored without
    // error, and the other way round too.
    if (active && !config.proxyJump && !config.proxyCommand)
        (Command ? config.proxyCommand : config.proxyJump) = Command ? std::string(line.rest) : line.args[0];
    return 0;
}

template <std::optional<std::vector<std::string>> UserConfig::*Field, AlgorithmKind Kind>
ErrorCode Algorithms(const ConfigLine &line, bool active, UserConfig &config)
{
    std::vector<std::string> names;
    if (line.args.size() != 1)
        return kBad;
    // The spec is parsed even in inactive blocks, so a malformed list or one that leaves nothing
    // is reported wherever it appears.
    if (const ErrorCode error = ApplyAlgorithmSpec(Kind, line.args[0], names))
        return error;
    Keep(active, config.*Field, names);
    return 0;
}

// Names are lower case because SplitConfigLine lowers the keyword before this lookup.
constexpr std::array kKeywords{
    Keyword{"hostname", Text<&UserConfig::hostName>},
    Keyword{"port", Port},
    Keyword{"user", Text<&UserConfig::user>},
    Keyword{"identityfile", Accumulate<&UserConfig::identityFiles, 1>},
    Keyword{"certificatefile", Accumulate<&UserConfig::certificateFiles, 1>},
    Keyword{"identitiesonly", Choice<&UserConfig::identitiesOnly, kYesNo>},
    Keyword{"proxyjump", Proxy<false>},
    Keyword{"proxycommand", Proxy<true>},
    Keyword{"userknownhostsfile", Files<&UserConfig::userKnownHostsFiles>},
    Keyword{"globalknownhostsfile", Files<&UserConfig::globalKnownHostsFiles>},
    Keyword{"stricthostkeychecking", Choice<&UserConfig::strictHostKeyChecking, kStrict>},
    Keyword{"hashknownhosts", Choice<&UserConfig::hashKnownHosts, kYesNo>},
    Keyword{"connecttimeout", Number<&UserConfig::connectTimeout, true>},
    Keyword{"serveraliveinterval", Number<&UserConfig::serverAliveInterval, true>},
    Keyword{"serveralivecountmax", Number<&UserConfig::serverAliveCountMax, false>},
    Keyword{"compression", Choice<&UserConfig::compression, kYesNo>},
    Keyword{"forwardagent", Choice<&UserConfig::forwardAgent, kYesNo>},
    Keyword{"ciphers", Algorithms<&UserConfig::ciphers, AlgorithmKind::Ciphers>},
    Keyword{"macs", Algorithms<&UserConfig::macs, AlgorithmKind::Macs>},
    Keyword{"kexalgorithms", Algorithms<&UserConfig::kexAlgorithms, AlgorithmKind::Kex>},
    Keyword{"hostkeyalgorithms", Algorithms<&UserConfig::hostKeyAlgorithms, AlgorithmKind::HostKeys>},
    Keyword{"localforward", Accumulate<&UserConfig::localForwards, 2>},
    Keyword{"remoteforward", Accumulate<&UserConfig::remoteForwards, 2>},
    Keyword{"dynamicforward", Accumulate<&UserConfig::dynamicForwards, 1>},
};

}  // namespace

ErrorCode ApplyConfigKeyword(const ConfigLine &line, bool active, UserConfig &config)
{
    for (const Keyword &keyword : kKeywords) {
        if (keyword.name == line.keyword)
            return keyword.apply(line, active, config);
    }
    // Unknown keywords succeed without effect, and so does the empty keyword of a blank or comment
    // line.
    return 0;
}

}  // namespace qs::ssh
