/*
 * Reads an ssh-style command line into SshCommandLine. ParseSshCommandLine walks the words, looks
 * each option up in kShortOptions or kLongOptions, and hands it to Parser, which turns most of
 * them into ssh_config lines in `configOptions`. The first non-option word is the destination, and
 * the words from the next non-option on are the command. Refusals for unsupported options wait
 * until the whole line is read. ResolveSshCommandLine then feeds the result to the user-config
 * reader.
 */
#include "tools/quill/ssh_command_line.h"

#include <algorithm>
#include <string_view>

#include "core/session/session.h"
#include "tools/quill/command.h"

namespace quill {
namespace {

enum class Kind {
    Flag,         // takes no argument
    Value,        // takes one
    Unsupported,  // parsed, then refused: the session library cannot do it yet
    Ignored,      // accepted for ssh's sake; changes nothing here
};

struct ShortOption {
    char letter;
    Kind kind;
    // Independent of kind: an Unsupported letter such as -L still consumes its value, so the words
    // after it parse correctly.
    bool takesValue;
};

// ssh's letters quill knows; any other letter is an unknown option.
constexpr ShortOption kShortOptions[] = {
    {'p', Kind::Value, true},        {'l', Kind::Value, true},       {'i', Kind::Value, true},
    {'F', Kind::Value, true},        {'o', Kind::Value, true},       {'T', Kind::Flag, false},
    {'1', Kind::Flag, false},        {'t', Kind::Flag, false},       {'q', Kind::Ignored, false},
    {'v', Kind::Ignored, false},     {'J', Kind::Unsupported, true}, {'L', Kind::Unsupported, true},
    {'R', Kind::Unsupported, true},  {'D', Kind::Unsupported, true}, {'A', Kind::Unsupported, false},
    {'N', Kind::Unsupported, false},
};

// quill's own long options, kept from before it read ssh's.
struct LongOption {
    std::string_view name;
    bool takesValue;
};
constexpr LongOption kLongOptions[] = {
    {"port", true},        {"proxy", true},       {"password", true},         {"timeout", true},
    {"known-hosts", true}, {"fingerprint", true}, {"strict-host-key", false},
};

// A value in ssh_config's double quotes, so blanks and quotes in it stay part of it.
std::string Quoted(const std::string &text)
{
    // The value a"b becomes "a\"b", including the surrounding quotes.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

class Parser {
  public:
    Parser(SshCommandLine &out, std::string &message) : out_(out), message_(message) {}

    // Each returns false with `message_` set.
    bool Short(char letter, const std::string &value)
    {
        switch (letter) {
        case 'p':
            return Port(value);
        case 'l':
            // -l becomes a User config line, appended in command-line order alongside the -o lines
            // and any Port lines.
            out_.configOptions.push_back("User " + Quoted(value));
            return true;
        case 'i':
            out_.identityFiles.push_back(value);
            return true;
        case 'F':
            out_.configFile = value;
            return true;
        case 'o':
            out_.configOptions.push_back(value);
            return true;
        case 'T':
            out_.noTerminal = true;
            return true;
        case '1':
            out_.ssh1 = true;
            return true;
        case 't':
            forceTerminal_ = true;
            return true;
        }
        // Ignored and Unsupported letters never reach Short, because the caller filters them out.
        return true;
    }

    bool Long(std::string_view name, const std::string &value)
    {
        if (name == "port")
            return Port(value);
        if (name == "proxy")
            out_.proxy = value;
        else if (name == "password")
            out_.password = value;
        else if (name == "known-hosts")
            out_.knownHosts = value;
        else if (name == "fingerprint")
            out_.fingerprint = value;
        else if (name == "strict-host-key")
            out_.strictHostKey = true;
        else if (name == "timeout") {
            int seconds = 0;
            // The time-out must be 1 to qs::kMaximumTimeout seconds, so 0 is refused.
            if (!ParseNumber(value, 1, qs::kMaximumTimeout, &seconds))
                return BadValue("bad time-out '" + value + "'");
            out_.timeout = seconds;
        }
        // Unknown names never arrive here, because the caller has already matched the name in
        // kLongOptions.
        return true;
    }

    // [USER@]HOST or ssh://[USER@]HOST[:PORT].
    bool Destination(const std::string &word)
    {
        constexpr std::string_view kScheme = "ssh://";
        const bool uri = word.compare(0, kScheme.size(), kScheme) == 0;
        std::string rest = uri ? word.substr(kScheme.size()) : word;
        // The last @ is the one that splits, so a user name may itself contain @.
        if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
            out_.configOptions.push_back("User " + Quoted(rest.substr(0, at)));
            rest.erase(0, at + 1);
        }
        if (uri) {
            if (!rest.empty() && rest.back() == '/')
                rest.pop_back();
            // [v6 address] keeps its colons; a port follows the last colon outside the brackets.
            const std::size_t close = rest[0] == '[' ? rest.find(']') : 0;
            if (close == std::string::npos)
                return BadValue("bad destination '" + word + "'");
            const std::size_t colon = rest.find(':', close);
            if (colon != std::string::npos) {
                if (!Port(rest.substr(colon + 1)))
                    return false;
                rest.erase(colon);
            }
            // The size check leaves a bare [] as it is rather than emptying it.
            if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']')
                rest = rest.substr(1, rest.size() - 2);
        }
        if (rest.empty())
            return BadValue("bad destination '" + word + "'");
        out_.host = rest;
        return true;
    }

    bool Port(const std::string &value)
    {
        int port = 0;
        if (!ParseNumber(value, 1, 65535, &port))
            return BadValue("bad port '" + value + "'");
        // Both -p and a URI port end up as Port lines in `configOptions`, like the User lines.
        out_.configOptions.push_back("Port " + std::to_string(port));
        return true;
    }

    bool BadValue(const std::string &text)
    {
        badValue_ = true;
        return Refuse(text);
    }

    // A bad value reports BadValue; an unknown, incomplete or unsupported option reports Refused.
    SshParse Failed() const { return badValue_ ? SshParse::BadValue : SshParse::Refused; }

    bool Refuse(const std::string &text)
    {
        message_ = "quill ssh: " + text;
        return false;
    }

    // What is parsed but cannot be done yet, refused once the whole line is read.
    bool Finish()
    {
        // Only the first unsupported letter is named, and only once the line has been read with no
        // other error.
        if (!unsupported_.empty())
            return Refuse(unsupported_ + " is not supported yet");
        // -t alone is accepted; with a command it is refused.
        if (forceTerminal_ && !out_.command.empty())
            return Refuse("-t with a command is not supported yet");
        return true;
    }

    void Unsupported(char letter)
    {
        if (unsupported_.empty())
            unsupported_ = std::string("-") + letter;
    }

  private:
    SshCommandLine &out_;
    std::string &message_;
    std::string unsupported_;
    bool forceTerminal_ = false;
    bool badValue_ = false;
};

const ShortOption *FindShort(char letter)
{
    const auto *found = std::find_if(std::begin(kShortOptions), std::end(kShortOptions),
                                     [letter](const ShortOption &option) { return option.letter == letter; });
    return found == std::end(kShortOptions) ? nullptr : found;
}

const LongOption *FindLong(std::string_view name)
{
    const auto *found = std::find_if(std::begin(kLongOptions), std::end(kLongOptions),
                                     [name](const LongOption &option) { return option.name == name; });
    return found == std::end(kLongOptions) ? nullptr : found;
}

}  // namespace

SshParse ParseSshCommandLine(const std::vector<std::string> &args, SshCommandLine &out, std::string &message)
{
    // Reset first, so nothing from a previous parse carries over into `out`.
    out = SshCommandLine{};
    Parser parser(out, message);
    bool haveDestination = false;
    bool ended = false;  // "--" seen: no more options
    std::size_t i = 0;
    while (i < args.size()) {
        const std::string &word = args[i++];
        // A word of one character, "-" included, counts as a positional word.
        if (ended || word.size() < 2 || word[0] != '-') {
            if (haveDestination) {
                // Stepping back makes the second positional word the first word of the command.
                --i;  // the command starts here
                break;
            }
            if (!parser.Destination(word))
                return parser.Failed();
            haveDestination = true;
            // After "--", the destination is followed only by the command, even if its words start
            // with -.
            if (ended)
                break;  // after "--" ssh reads no options behind the destination either
            continue;
        }
        if (word == "--") {
            // With a destination already seen, "--" is dropped and the command is whatever follows
            // it.
            ended = true;
            if (haveDestination)
                break;
            continue;
        }
        if (word[1] == '-') {
            const std::string_view body = std::string_view(word).substr(2);
            const std::size_t equals = body.find('=');
            const LongOption *option = FindLong(body.substr(0, equals));
            // A flag given =value is refused as unknown, as with --strict-host-key=yes.
            if (option == nullptr || (!option->takesValue && equals != std::string::npos)) {
                parser.Refuse("unknown option --" + std::string(body.substr(0, equals)));
                return SshParse::Refused;
            }
            std::string value;
            // --timeout=30 takes the value from the word itself; --timeout 30 takes the next word.
            if (option->takesValue && equals != std::string::npos) {
                value = std::string(body.substr(equals + 1));
            } else if (option->takesValue) {
                if (i == args.size()) {
                    // A value-taking long option at the end of the line, such as a final --port,
                    // is refused.
                    parser.Refuse("option requires an argument " + word);
                    return SshParse::Refused;
                }
                value = args[i++];
            }
            if (!parser.Long(option->name, value))
                return parser.Failed();
            continue;
        }
        // A bundle of letters; one that takes a value takes the rest of the word, else the next word.
        for (std::size_t at = 1; at < word.size(); ++at) {
            const ShortOption *option = FindShort(word[at]);
            if (option == nullptr) {
                parser.Refuse(std::string("unknown option -- ") + word[at]);
                return SshParse::Refused;
            }
            std::string value;
            if (option->takesValue) {
                // -tp22 sets -t, then -p takes 22 from the rest of the word and the loop stops. -p
                // 22 takes the next word instead.
                if (at + 1 < word.size()) {
                    value = word.substr(at + 1);
                } else if (i < args.size()) {
                    value = args[i++];
                } else {
                    parser.Refuse(std::string("option requires an argument -- ") + word[at]);
                    return SshParse::Refused;
                }
            }
            // An unsupported option is only recorded here, so a later bad value or a missing
            // destination is reported instead.
            if (option->kind == Kind::Unsupported)
                parser.Unsupported(option->letter);
            else if (option->kind != Kind::Ignored && !parser.Short(option->letter, value))
                return parser.Failed();
            if (option->takesValue)
                break;
        }
    }
    if (!haveDestination)
        return SshParse::NoDestination;
    // Set before Finish, which needs the command to judge -t.
    out.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return parser.Finish() ? SshParse::Ok : SshParse::Refused;
}

qs::ErrorCode ResolveSshCommandLine(const SshCommandLine &line, const std::string &localUser,
                                    const std::string &homeDir, qs::ssh::UserConfig &out, std::string *where)
{
    qs::ssh::UserConfigRequest request;
    request.host = line.host;
    request.localUser = localUser;
    request.homeDir = homeDir;
    if (!line.configFile.empty())  // else the reader's default files
        request.files = {{line.configFile, homeDir + "/.ssh", true}};
    request.options = line.configOptions;
    // Files given with -i go in as explicit options, not as config lines.
    request.explicitOptions.identityFiles = line.identityFiles;
    return qs::ssh::ResolveUserConfig(request, out, where);
}

}  // namespace quill
