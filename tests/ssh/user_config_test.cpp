// ssh_config files resolved for a host: the same files and -o options given to OpenSSH's `ssh -G` (under
// a HOME of the test's own) must resolve to what it prints, then what ssh -G cannot show: the algorithm
// lists against the library's own offer, the expanded paths, the caller's own options and bad files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ssh/userconfig/algorithm_spec.h"
#include "ssh/userconfig/config_reader.h"
#include "ssh/userconfig/user_config.h"
#include "tests/control/temporary_directory.h"
#include "tests/ssh/shell_text.h"

namespace qs::ssh {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Each match is replaced in turn, and the search resumes after the inserted text so that a
// replacement containing the searched text is not scanned again; Quoted depends on this, since it
// turns each ' into '\'' and would otherwise keep finding its own quotes.
std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Join(const std::vector<std::string> &items, const char *separator)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

using Text = std::optional<std::string>;

// Maps an unset optional to no text, so Lines prints nothing for it and the test compares against
// ssh's default line instead; a set value goes through the given printer.
template <typename T, typename Show>
Text Shown(const std::optional<T> &value, Show show)
{
    return value ? Text(show(*value)) : std::nullopt;
}
std::string Same(const std::string &v) { return v; }
std::string Number(int v) { return std::to_string(v); }
std::string YesNo(bool v) { return v ? "yes" : "no"; }
std::string Commas(const std::vector<std::string> &v) { return Join(v, ","); }
std::string Blanks(const std::vector<std::string> &v) { return Join(v, " "); }
// The word is picked by the enum's numeric value, so this table's order is tied to the order of
// StrictHostKeys' enumerators.
std::string Strict(StrictHostKeys v)
{
    static const char *const kWords[] = {"true", "accept-new", "ask", "false"};
    return kWords[static_cast<int>(v)];
}
// Zero prints as "none", the way ssh -G shows no timeout; otherwise seconds, so ConnectTimeout
// 1m30s in the second case must come out as 90.
std::string Timeout(int v) { return v ? std::to_string(v) : "none"; }

// Our record as ssh -G prints each keyword compared; nothing for what we leave unset.
using Render = Text (*)(const UserConfig &);
// Keyed by the lowercase keyword that ssh -G prints, and every keyword a case compares must be
// here or be identityfile, because Lines looks keys up with at(), which throws for an unknown key.
const std::map<std::string, Render> kRender{
    {"hostname", [](const UserConfig &c) { return Shown(c.hostName, Same); }},
    {"port", [](const UserConfig &c) { return Shown(c.port, Number); }},
    {"user", [](const UserConfig &c) { return Shown(c.user, Same); }},
    {"proxyjump", [](const UserConfig &c) { return Shown(c.proxyJump, Same); }},
    {"proxycommand", [](const UserConfig &c) { return Shown(c.proxyCommand, Same); }},
    {"userknownhostsfile", [](const UserConfig &c) { return Shown(c.userKnownHostsFiles, Blanks); }},
    {"stricthostkeychecking", [](const UserConfig &c) { return Shown(c.strictHostKeyChecking, Strict); }},
    {"identitiesonly", [](const UserConfig &c) { return Shown(c.identitiesOnly, YesNo); }},
    {"compression", [](const UserConfig &c) { return Shown(c.compression, YesNo); }},
    {"connecttimeout", [](const UserConfig &c) { return Shown(c.connectTimeout, Timeout); }},
    {"serveraliveinterval", [](const UserConfig &c) { return Shown(c.serverAliveInterval, Number); }},
    {"serveralivecountmax", [](const UserConfig &c) { return Shown(c.serverAliveCountMax, Number); }},
    {"ciphers", [](const UserConfig &c) { return Shown(c.ciphers, Commas); }},
    {"macs", [](const UserConfig &c) { return Shown(c.macs, Commas); }},
    {"kexalgorithms", [](const UserConfig &c) { return Shown(c.kexAlgorithms, Commas); }},
    {"hostkeyalgorithms", [](const UserConfig &c) { return Shown(c.hostKeyAlgorithms, Commas); }},
};

// One line per value, as ssh -G prints them; IdentityFile has a line for each file.
std::vector<std::string> Lines(const UserConfig &c, const std::string &key)
{
    std::vector<std::string> lines;
    if (key == "identityfile") {
        for (const std::string &path : c.identityFiles)
            lines.push_back(key + " " + path);
    } else if (const Text text = kRender.at(key)(c)) {
        lines.push_back(key + " " + *text);
    }
    return lines;
}

// The prefix carries a trailing space so that a keyword matches only its own lines: "user " picks
// "user bob" but not "userknownhostsfile ...". Lines keep ssh's order, which matters for the many
// identityfile lines.
std::vector<std::string> SshLines(const std::string &output, const std::string &key)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(key + " "))
            lines.push_back(line);
    }
    return lines;
}

// Wraps text in single quotes for the shell; an inner quote closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string &text) { return "'" + Replace(text, "'", "'\\''") + "'"; }

// Every test gets its own temporary folder, which serves as the home directory for both ssh -G and
// the resolver, with an empty .ssh folder created in SetUp.
class UserConfigTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        std::filesystem::create_directories(dir_.path() + "/.ssh");
        // The name the shell reports for the current user is what @USER@ stands for and what
        // Request passes as localUser.
        localUser_ = test::ShellOutput("id -un");
        // Strips trailing newlines from the command output; if the output were only newlines,
        // find_last_not_of gives npos and npos + 1 wraps to 0, leaving an empty name.
        localUser_.erase(localUser_.find_last_not_of('\n') + 1);
    }

    // Writes the files (@DIR@ standing for the test's folder, @USER@ for the local user); returns the
    // path of the first.
    std::string Write(const Files &files)
    {
        // Names may include subfolders such as conf.d/10-a.conf, so the parent folders are created
        // first; a file of the same name from an earlier call is overwritten.
        for (const auto &[name, text] : files) {
            const std::string path = dir_.path() + "/" + name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << Replace(Replace(text, "@DIR@", dir_.path()), "@USER@", localUser_);
        }
        // files.front() requires at least one entry.
        return dir_.path() + "/" + files.front().first;
    }

    UserConfigRequest Request(const std::string &host, const std::string &file)
    {
        UserConfigRequest request;
        request.host = host;
        request.homeDir = dir_.path();
        request.localUser = localUser_;
        // Only the given file is listed; relative Include paths inside it start from the .ssh
        // folder, as RelativeIncludeStartsFromTheFilesFolder shows.
        request.files = {{file, dir_.path() + "/.ssh", true}};
        return request;
    }

    // Each call rewrites the same config file in the test's folder and resolves it for host "h"
    // unless a host is given; where, when passed, receives the place of a failure.
    ErrorCode ResolveText(const std::string &text, UserConfig &out, const std::string &host = "h",
                          std::string *where = nullptr)
    {
        UserConfigRequest request = Request(host, Write({{"config", text}}));
        return ResolveUserConfig(request, out, where);
    }

    test::TemporaryDirectory dir_{"qs-userconfig"};
    std::string localUser_;
};

// One ssh -G comparison: the files and -o options are given to both ssh and the resolver, and then
// for each host the listed keywords must print the same.
struct SshGCase {
    const char *name;
    Files files;  // the first is the file given with -F
    std::vector<const char *> hosts;
    std::vector<std::string> options;  // -o texts
    std::vector<const char *> keys;    // the ssh -G keywords compared
};

const std::vector<SshGCase> &SshGCases()
{
    // All cases write into the same folder, so a later case's config overwrites an earlier one;
    // files from earlier cases stay but are never read.
    static const std::vector<SshGCase> cases{
        {"host patterns, negation, first value wins, HostName with %h",
         {{"config", "Host *.internal !bad.internal\n"
                     "  HostName %h.example.net\n  Port 2201\n  User alice\n"
                     "Host web* DB?\n  Port 2202\n  User bob\n"
                     "Host *\n  Port 2200\n  IdentityFile @DIR@/id_one\n  IdentityFile @DIR@/id_two\n"}},
         {"web1.internal", "bad.internal", "web2", "WEB3", "DB2", "db1"},
         {},
         {"hostname", "port", "user", "identityfile"}},
        {"Match host after HostName, originalhost, user, localuser, all; ProxyJump before ProxyCommand",
         {{"config", "Host jump other\n  HostName 10.0.0.5\n"
                     "Match host 10.0.0.* !originalhost other\n  User ops\n  ProxyJump gate@bastion:2222\n"
                     "Match user ops\n  Port 2300\n"
                     "Match localuser @USER@ !host nothing*\n  ConnectTimeout 1m30s\n"
                     "Match all\n  ServerAliveInterval 15\n  ServerAliveCountMax 4\n  Compression yes\n"
                     "  ProxyCommand nc %h %p\n"}},
         {"jump", "other", "plain"},
         {},
         {"hostname", "user", "port", "proxyjump", "proxycommand", "connecttimeout", "serveraliveinterval",
          "serveralivecountmax", "compression"}},
        {"quotes, =, comments, keyword case, keywords this reader does not act on",
         {{"config", "# a comment\n"
                     "HOST = \"quoted host\" plain\n"
                     "hostNAME=real.example\n"
                     "  PORT   =  2400   # trailing comment\n"
                     "  user \"name with space\"\n"
                     "  ForwardX11 yes\n  SendEnv LANG LC_*\n"
                     "  UserKnownHostsFile @DIR@/kh1 \"@DIR@/kh 2\"\n"
                     "  StrictHostKeyChecking Accept-New\n  IdentitiesOnly YES\n"
                     "  Ciphers aes256-ctr,aes128-ctr\n  MACs hmac-sha2-256,hmac-sha1\n"
                     "  KexAlgorithms curve25519-sha256,diffie-hellman-group14-sha256\n"
                     "  HostKeyAlgorithms ssh-ed25519,rsa-sha2-512\n"
                     "Host *\n  StrictHostKeyChecking off\n  ProxyCommand ssh -W \"%h:%p\" gw # as written\n"}},
         {"plain", "other"},
         {},
         {"hostname", "port", "user", "userknownhostsfile", "stricthostkeychecking", "identitiesonly", "ciphers",
          "macs", "kexalgorithms", "hostkeyalgorithms", "proxycommand"}},
        {"Include with a glob, in order; an Include in a block that does not apply reads nothing",
         {{"config", "Include @DIR@/conf.d/*.conf\nHost skipped\n  Include @DIR@/late.d/*\n"
                     "Host *\n  Port 2500\n"},
          {"conf.d/10-a.conf", "Host inc\n  User incuser\n  Port 2501\n"},
          {"conf.d/20-b.conf", "Host inc\n  User later\n  IdentityFile @DIR@/id_inc\n"},
          {"late.d/x", "Host *\n  User never\n"}},
         {"inc", "else"},
         {},
         {"port", "user", "identityfile"}},
        {"-o options come before the files",
         {{"config", "Host *\n  User fileuser\n  Port 2600\n  IdentityFile @DIR@/id_file\n"}},
         {"any"},
         {"User=cmdline", "IdentityFile @DIR@/id_cmd", "port 2601"},
         {"port", "user", "identityfile"}},
    };
    return cases;
}

TEST_F(UserConfigTest, ResolvesAsSshDashGPrints)
{
    for (const SshGCase &c : SshGCases()) {
        const std::string file = Write(c.files);
        // env -i clears the caller's environment, so ssh sees only the test's HOME and a fixed
        // PATH; with -F it reads the named file instead of the user's own config.
        const std::string ssh = "env -i HOME=" + Quoted(dir_.path()) + " PATH=/usr/bin:/bin ssh -G -F ";
        // The same command with /dev/null as the config prints ssh's defaults for the host, which
        // stand in for keys that we leave unset.
        const std::string empty = ssh + "/dev/null";
        std::string command = ssh + Quoted(file);
        std::vector<std::string> options;
        for (const std::string &option : c.options) {
            // Only @DIR@ is replaced in -o texts, and the same replaced text goes both to ssh and
            // to request.options, so both read identical options.
            options.push_back(Replace(option, "@DIR@", dir_.path()));
            command += " -o " + Quoted(options.back());
        }
        for (const char *host : c.hosts) {
            SCOPED_TRACE(std::string(c.name) + ", host " + host);
            // Standard error is merged into the output so that an ssh failure message is shown by
            // the assertion below instead of being lost.
            const std::string printed = test::ShellOutput(command + " " + Quoted(host) + " 2>&1");
            const std::string defaults = test::ShellOutput(empty + " " + Quoted(host) + " 2>&1");
            // A port line after a newline is only present when ssh resolved the host; otherwise
            // the printed error is the failure message.
            ASSERT_NE(printed.find("\nport "), std::string::npos) << printed;
            UserConfigRequest request = Request(host, file);
            request.options = options;
            UserConfig resolved;
            std::string where;
            ASSERT_EQ(ResolveUserConfig(request, resolved, &where), 0u) << where;
            // What we leave unset (the library's own default) ssh shows as its default.
            for (const char *key : c.keys) {
                const std::vector<std::string> ours = Lines(resolved, key);
                // When our value is unset, ours is replaced by ssh's default lines; either way the
                // result must equal what ssh printed with the real files.
                EXPECT_EQ(ours.empty() ? SshLines(defaults, key) : ours, SshLines(printed, key)) << key;
            }
        }
    }
}

TEST_F(UserConfigTest, AlgorithmFormsChangeTheLibrarysOwnList)
{
    const std::vector<std::string> defaults = DefaultAlgorithmNames(AlgorithmKind::Ciphers);
    // Three names at least make the derived lists below differ: with defaults {a,b,c},
    // withoutFirst is {b,c} and lastFirst is {c,a,b}.
    ASSERT_GE(defaults.size(), 3u);
    const std::string first = defaults.front(), last = defaults.back();
    std::vector<std::string> withoutFirst(defaults.begin() + 1, defaults.end());
    std::vector<std::string> lastFirst{last};
    // lastFirst holds last, followed by all the others in their original order: the expected
    // result of "^" + last.
    lastFirst.insert(lastFirst.end(), defaults.begin(), defaults.end() - 1);
    std::vector<std::string> noAes;
    std::copy_if(defaults.begin(), defaults.end(), std::back_inserter(noAes),
                 [](const std::string &n) { return !n.starts_with("aes"); });
    // At least one default name must start with aes, or the "-aes*" cases would show nothing.
    ASSERT_LT(noAes.size(), defaults.size());
    struct Case {
        std::string spec;
        std::vector<std::string> expected;  // empty: refused
    } const cases[] = {
        {"aes128-ctr," + last, {"aes128-ctr", last}},
        {"not-a-cipher@example.org,aes128-ctr,aes128-ctr", {"aes128-ctr"}},  // unknown dropped, no repeats
        {"+" + first + ",not-a-cipher@example.org", defaults},               // nothing new to add
        {"-" + first, withoutFirst},
        {"-aes*", noAes},
        {"-not-a-cipher,a?s*", noAes},
        {"^" + last, lastFirst},
        {"-*", {}},
        {"not-a-cipher", {}},
        {"aes128-ctr,,aes256-ctr", {}},
        {"+", {}},
    };
    // An expected empty list means the spec must be refused with qsErrorInvalidOption and leave
    // out empty; any other expected list means success with exactly that order.
    for (const Case &c : cases) {
        std::vector<std::string> out;
        const ErrorCode error = ApplyAlgorithmSpec(AlgorithmKind::Ciphers, c.spec, out);
        EXPECT_EQ(error, c.expected.empty() ? MakeErrorCode(qsErrorInvalidOption) : 0u) << c.spec;
        EXPECT_EQ(out, c.expected) << c.spec;
    }
    // Each kind starts from its own table, and an added name the library has goes last.
    for (const AlgorithmKind kind : {AlgorithmKind::Macs, AlgorithmKind::Kex, AlgorithmKind::HostKeys}) {
        const std::vector<std::string> own = DefaultAlgorithmNames(kind);
        ASSERT_FALSE(own.empty());
        std::vector<std::string> out;
        // Removing the first name and adding the unknown name x must leave that kind's own list
        // minus its first name, because the unknown x is dropped rather than appended.
        ASSERT_EQ(ApplyAlgorithmSpec(kind, "-" + own.front() + ",+x", out), 0u);
        EXPECT_EQ(out, std::vector<std::string>(own.begin() + 1, own.end()));
    }
    UserConfig config;
    // The same ^ form written in a config file goes through the resolver, which must move the last
    // kex name to the front.
    ASSERT_EQ(
        ResolveText("Host *\n  KexAlgorithms ^" + DefaultAlgorithmNames(AlgorithmKind::Kex).back() + "\n", config), 0u);
    EXPECT_EQ(config.kexAlgorithms->front(), DefaultAlgorithmNames(AlgorithmKind::Kex).back());
}

TEST_F(UserConfigTest, PathsGetTildeAndTokensExpanded)
{
    // The buffer starts zeroed and only size minus one bytes are offered, so the last byte stays a
    // terminator even if the name is cut off.
    char localHost[256] = "";
    ::gethostname(localHost, sizeof localHost - 1);
    // The expected values show the tokens: %d home, %u local user, %p port, %n the alias as typed,
    // %l local host, %i numeric user id, %h HostName, %r User, %% a literal percent.
    const std::string home = dir_.path(), uid = std::to_string(::getuid());
    struct Case {
        std::string identityFile;
        std::string expected;  // empty: refused
    } const cases[] = {
        {"~/.ssh/id_%h_%r", home + "/.ssh/id_target.example_remote"},
        {"~", home},
        {"%d/%u/%p/%n/%l/%i/100%%", home + "/" + localUser_ + "/2022/alias/" + localHost + "/" + uid + "/100%"},
        {"/keys/%C", ""},
        {"/keys/%", ""},
        {"~no-such-user-qs/x", ""},
    };
    for (const Case &c : cases) {
        UserConfig config;
        // The same text is used quoted for IdentityFile and unquoted for UserKnownHostsFile, so
        // both keywords must expand it alike, or both must refuse it.
        const std::string text = "Host alias\n  HostName target.example\n  User remote\n  Port 2022\n"
                                 "  IdentityFile \"" +
                                 c.identityFile + "\"\n  UserKnownHostsFile " + c.identityFile + "\n";
        const ErrorCode error = ResolveText(text, config, "alias");
        // For a refused path only a non-zero error is checked, not which error or where.
        if (c.expected.empty()) {
            EXPECT_NE(error, 0u) << c.identityFile;
            continue;
        }
        ASSERT_EQ(error, 0u) << c.identityFile;
        EXPECT_EQ(config.identityFiles, std::vector<std::string>{c.expected});
        EXPECT_EQ(config.userKnownHostsFiles, std::vector<std::string>{c.expected});
    }
}

TEST_F(UserConfigTest, CallersOwnOptionsWin)
{
    const std::string file = Write({{"config", "Match user ops\n  Port 2700\n"
                                               "Host *\n  User fileuser\n  Port 2701\n  IdentityFile /file/id\n"
                                               "  ProxyCommand nc %h %p\n"}});
    UserConfigRequest request = Request("h", file);
    request.explicitOptions.user = "ops";  // as -l would: Match user sees it
    request.explicitOptions.identityFiles = {"/given/id"};
    request.explicitOptions.proxyJump = "jump";
    // The -o port beats both the file's Host * port and the earlier Match user block.
    request.options = {"Port=2702"};
    UserConfig config;
    ASSERT_EQ(ResolveUserConfig(request, config), 0u);
    EXPECT_EQ(*config.user, "ops");
    EXPECT_EQ(*config.port, 2702);
    // The caller's identity file comes first and the file's is still added after it, because
    // IdentityFile accumulates instead of keeping only the first value.
    EXPECT_EQ(config.identityFiles, (std::vector<std::string>{"/given/id", "/file/id"}));
    EXPECT_EQ(*config.proxyJump, "jump");
    // An explicit ProxyJump suppresses the file's ProxyCommand, even though the ProxyCommand
    // appears in the config.
    EXPECT_FALSE(config.proxyCommand);
    // Without -o the first Match sets the port; "none" holds its place against a later ProxyCommand.
    request.options = {"ProxyJump none"};
    request.explicitOptions.proxyJump.reset();
    ASSERT_EQ(ResolveUserConfig(request, config), 0u);
    EXPECT_EQ(*config.port, 2700);
    EXPECT_EQ(*config.proxyJump, "none");
    EXPECT_FALSE(config.proxyCommand);
}

TEST_F(UserConfigTest, RelativeIncludeStartsFromTheFilesFolder)
{
    // These two are included files and are written first; the user and system files below then
    // name them with relative paths.
    Write({{".ssh/hosts/a.conf", "Host *\n  User fromsub\n"}, {"etc/ssh/more.conf", "Host *\n  Port 2800\n"}});
    const std::string user = Write({{".ssh/config", "Include hosts/*.conf\n"}});
    const std::string system = Write({{"etc/ssh/ssh_config", "Include more.conf\nHost *\n  User fromsystem\n"}});
    UserConfigRequest request = Request("h", user);
    // A missing file in the middle of the list does not fail the resolve here, while Request's own
    // entry for a missing file is refused in BadFilesAreRefusedWithTheirPlace.
    request.files = {{user, dir_.path() + "/.ssh"}, {dir_.path() + "/absent", "/"}, {system, dir_.path() + "/etc/ssh"}};
    UserConfig config;
    ASSERT_EQ(ResolveUserConfig(request, config), 0u);
    // The user file comes first in the list, so its included User wins over the system file's;
    // Port is set only by the system file's include, found relative to etc/ssh.
    EXPECT_EQ(*config.user, "fromsub");
    EXPECT_EQ(*config.port, 2800);
}

TEST_F(UserConfigTest, BadFilesAreRefusedWithTheirPlace)
{
    // The User value alone is kMaxConfigLineBytes long, so with the keyword and indent the second
    // line is over the limit.
    const std::string longLine = "Host *\n  User " + std::string(kMaxConfigLineBytes, 'u') + "\n";
    struct Case {
        std::string text;
        ErrorNumberConstant error;
        std::string where;  // after the folder
    } const cases[] = {
        {"Host *\n  Port 70000\n", qsErrorInvalidOption, "config:2"},
        {"Host nothing\n  Port http\n", qsErrorInvalidOption, "config:2"},  // checked where it does not apply
        {"Host *\n  User \"open\n", qsErrorInvalidOption, "config:2"},
        {"Port\n", qsErrorInvalidOption, "config:1"},
        {"User a b\n", qsErrorInvalidOption, "config:1"},
        {"IdentitiesOnly maybe\n", qsErrorInvalidOption, "config:1"},
        {"ConnectTimeout 5x\n", qsErrorInvalidOption, "config:1"},
        {"Ciphers nothing-known\n", qsErrorInvalidOption, "config:1"},
        {"Match exec \"true\"\n", qsErrorInvalidOption, "config:1"},
        {"Match final\n", qsErrorInvalidOption, "config:1"},
        {"Match canonical all\n", qsErrorInvalidOption, "config:1"},
        {"Match all host x\n", qsErrorInvalidOption, "config:1"},
        {"Match host\n", qsErrorInvalidOption, "config:1"},
        {"\n\nInclude @DIR@/config\n", qsErrorTooManyParameters, "config"},  // includes itself
        {longLine, qsErrorOutOfBuffers, "config:2"},
    };
    for (const Case &c : cases) {
        UserConfig config;
        std::string where;
        EXPECT_EQ(ResolveText(c.text, config, "h", &where), MakeErrorCode(c.error)) << c.text.substr(0, 40);
        // The reported place is the path of the file followed by a colon and a line number,
        // counted from 1.
        EXPECT_EQ(where, dir_.path() + "/" + c.where) << c.text.substr(0, 40);
    }
    UserConfig config;
    std::string identities;
    // The loop runs from 0 to kMaxAccumulatedValues inclusive, one IdentityFile more than is
    // accepted.
    for (std::size_t i = 0; i <= kMaxAccumulatedValues; ++i)
        identities += "IdentityFile /id" + std::to_string(i) + "\n";
    EXPECT_EQ(ResolveText(identities, config), MakeErrorCode(qsErrorTooManyParameters));
    // A file one byte over kMaxConfigFileBytes is refused even though it holds only a comment.
    EXPECT_EQ(ResolveText(std::string(kMaxConfigFileBytes + 1, '#'), config), MakeErrorCode(qsErrorOutOfBuffers));
    UserConfigRequest request = Request("h", dir_.path() + "/absent");
    EXPECT_EQ(ResolveUserConfig(request, config), MakeErrorCode(qsErrorFileNotFound));
    // Host as a -o option is refused with its own error.
    request.options = {"Host=x"};
    EXPECT_EQ(ResolveUserConfig(request, config), MakeErrorCode(qsErrorInvalidOption));
    // With an empty host, the error is qsErrorInvalidHostName even though the missing file and the
    // bad option are still in the request.
    request.host.clear();
    EXPECT_EQ(ResolveUserConfig(request, config), MakeErrorCode(qsErrorInvalidHostName));
}

}  // namespace
}  // namespace qs::ssh
