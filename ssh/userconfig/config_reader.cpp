/*
 * Resolves the settings for one host from explicit options, -o lines and ssh_config files, where
 * the first value seen wins. Resolve seeds the output with the request's explicit options and
 * applies the -o lines as always active. It then reads either the given text or each config file
 * through Resolver. Resolver's Text loop tracks whether the current Host or Match block applies
 * and follows Include into further files, within depth and file-count limits. Finish then fills in
 * the host name, port and user and expands ~ and % tokens in the path lists, while where_ holds
 * the location reported on failure.
 */
#include "ssh/userconfig/config_reader.h"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "ssh/auth/bounded_file.h"
#include "ssh/userconfig/block_match.h"
#include "ssh/userconfig/config_keywords.h"
#include "ssh/userconfig/token_expand.h"

namespace qs::ssh {
namespace {

// The process's user name and home folder from the password database.
void LocalAccount(std::string &user, std::string &home)
{
    passwd entry{};
    passwd *result = nullptr;
    std::array<char, 16384> buffer{};
    // Fills only the strings that are empty, so values given in the request win; if the lookup
    // fails, both stay as they were.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result) {
        if (user.empty())
            user = result->pw_name;
        if (home.empty())
            home = result->pw_dir;
    }
}

class Resolver {
  public:
    Resolver(const UserConfigRequest &request, UserConfig &config, bool followIncludes)
        : request_(request), config_(config), followIncludes_(followIncludes), localUser_(request.localUser),
          home_(request.homeDir)
    {
        LocalAccount(localUser_, home_);
        // Lowered once for Match originalhost; Host lines test request_.host unchanged.
        original_ = Lower(request.host);
    }

    const std::string &Home() const { return home_; }
    const std::string &Where() const { return where_; }

    ErrorCode Options()
    {
        ConfigLine line;
        for (const std::string &text : request_.options) {
            where_ = "-o " + text;
            if (const ErrorCode error = SplitConfigLine(text, line))
                return error;
            // -o lines cannot open blocks or include files, and a blank -o line is refused.
            if (line.keyword.empty() || line.keyword == "host" || line.keyword == "match" || line.keyword == "include")
                return MakeErrorCode(qsErrorInvalidOption);
            // -o lines are applied as active and before any file, so under Keep they win over
            // every file value.
            if (const ErrorCode error = ApplyConfigKeyword(line, true, config_))
                return error;
        }
        return 0;
    }

    ErrorCode File(const std::string &path, const std::string &base, bool required, int depth, bool active)
    {
        // files_ counts every attempt in the whole resolution, including optional files that turn
        // out to be missing; top-level files are read at depth 0.
        if (++files_ > kMaxConfigFiles || depth > kMaxIncludeDepth) {
            where_ = path;
            return MakeErrorCode(qsErrorTooManyParameters);
        }
        std::string text;
        const ErrorCode error = ReadBoundedFile(path, kMaxConfigFileBytes, text);
        // A missing optional file, such as either default file, is skipped without error.
        if (error == MakeErrorCode(qsErrorFileNotFound) && !required)
            return 0;
        if (error) {
            where_ = path;
            return error;
        }
        return Text(text, path, base, depth, active);
    }

    // The lines of one file; `active` is whether the block the file is included from applies.
    ErrorCode Text(std::string_view text, const std::string &name, const std::string &base, int depth, bool outerActive)
    {
        bool active = outerActive;
        ConfigLine line;
        for (std::size_t number = 1; !text.empty(); ++number) {
            const std::size_t end = text.find('\n');
            const std::string_view raw = text.substr(0, end);
            // Without a final newline, the last piece is the rest of the text; a trailing newline
            // ends the loop without an extra empty line.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            where_ = name + ":" + std::to_string(number);
            if (raw.size() > kMaxConfigLineBytes)
                return MakeErrorCode(qsErrorOutOfBuffers);
            ErrorCode error = SplitConfigLine(raw, line);
            // A Host line sets the state for the lines after it, but it can never turn a block on
            // inside a file included from an inactive block, since outerActive bounds it.
            if (!error && line.keyword == "host")
                active = outerActive && HostLineMatches(line.args, request_.host);
            else if (!error && line.keyword == "match")
                error = Match(line, outerActive, active);
            else if (!error && line.keyword == "include")
                error = Include(line, base, depth, active);
            else if (!error)
                error = ApplyConfigKeyword(line, active, config_);
            if (error)
                return error;
        }
        return 0;
    }

  private:
    ErrorCode Match(const ConfigLine &line, bool outerActive, bool &active)
    {
        // Match host sees the HostName set so far with its %h filled in.
        std::string host = original_;
        if (config_.hostName) {
            const Token tokens[] = {{'h', request_.host}};
            // A %h in HostName expands to the typed host, so "HostName %h.lan" makes Match host
            // see "web.lan" for "web".
            if (const ErrorCode error = ExpandTokens(*config_.hostName, tokens, host))
                return error;
            host = Lower(host);
        }
        // Match user sees the User set so far, else the local user, so a User from an earlier
        // active block changes what later Match lines test.
        const MatchSubject subject{original_, host, config_.user ? *config_.user : localUser_, localUser_};
        bool matches = false;
        const ErrorCode error = MatchLineMatches(line.args, subject, matches);
        active = outerActive && matches;
        return error;
    }

    ErrorCode Include(const ConfigLine &line, const std::string &base, int depth, bool active)
    {
        if (line.args.empty())
            return MakeErrorCode(qsErrorInvalidOption);
        // In text-only mode an Include is checked for arguments but not followed.
        if (!followIncludes_)
            return 0;
        const std::string where = where_;
        for (const std::string &arg : line.args) {
            std::string pattern;
            if (const ErrorCode error = ExpandTilde(arg, home_, pattern))
                return error;
            if (!pattern.starts_with('/'))
                pattern = base + "/" + pattern;
            glob_t found{};
            const int result = ::glob(pattern.c_str(), 0, nullptr, &found);
            // The guard runs globfree on every path out of this iteration, including the no-match
            // path.
            const std::unique_ptr<glob_t, void (*)(glob_t *)> release(&found, ::globfree);
            if (result == GLOB_NOMATCH)
                continue;
            if (result != 0)
                return MakeErrorCode(qsErrorFileReadFailed);
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                // Included files are read as optional, so a pattern naming a missing file is not
                // an error.
                if (const ErrorCode error = File(found.gl_pathv[i], base, false, depth + 1, active))
                    return error;
            }
        }
        // Restores the Include line's location, which the nested reads overwrote.
        where_ = where;
        return 0;
    }

    const UserConfigRequest &request_;
    UserConfig &config_;
    bool followIncludes_;
    std::string localUser_;
    std::string home_;
    std::string original_;
    std::string where_;
    std::size_t files_ = 0;
};

// Host name, port and user always set, and the paths' ~ and tokens filled in as ssh fills them.
ErrorCode Finish(const UserConfigRequest &request, const std::string &home, UserConfig &config)
{
    std::string text;
    const Token hostToken[] = {{'h', request.host}};
    if (const ErrorCode error = ExpandTokens(config.hostName.value_or("%h"), hostToken, text))
        return error;
    // Without a HostName, the typed host is used, lower-cased the same way as a configured name.
    config.hostName = Lower(text);
    config.port = config.port.value_or(22);
    std::string localUser = request.localUser;
    std::string ignored;
    LocalAccount(localUser, ignored);
    config.user = config.user.value_or(localUser);
    std::array<char, 256> local{};
    ::gethostname(local.data(), local.size() - 1);
    const std::string port = std::to_string(*config.port);
    const std::string uid = std::to_string(::getuid());
    const Token tokens[] = {{'d', home},         {'h', *config.hostName}, {'i', uid},
                            {'l', local.data()}, {'n', request.host},     {'p', port},
                            {'r', *config.user}, {'u', localUser}};
    const auto expand = [&](std::string &path) -> ErrorCode {
        std::string tilde;
        if (const ErrorCode error = ExpandTilde(path, home, tilde))
            return error;
        return ExpandTokens(tilde, tokens, path);
    };
    // IdentityFile and CertificateFile entries get the tilde expanded first, then the tokens,
    // using the final host name, port and user.
    for (std::vector<std::string> *list : {&config.identityFiles, &config.certificateFiles}) {
        for (std::string &path : *list) {
            if (const ErrorCode error = expand(path))
                return error;
        }
    }
    for (auto *files : {&config.userKnownHostsFiles, &config.globalKnownHostsFiles}) {
        // Known-hosts lists that were never set stay unset and are not expanded.
        if (!files->has_value())
            continue;
        for (std::string &path : **files) {
            if (const ErrorCode error = expand(path))
                return error;
        }
    }
    return 0;
}

ErrorCode Resolve(const UserConfigRequest &request, UserConfig &out, std::string *where,
                  const std::string_view *onlyText)
{
    if (request.host.empty())
        return MakeErrorCode(qsErrorInvalidHostName);
    out = request.explicitOptions;
    Resolver resolver(request, out, onlyText == nullptr);
    ErrorCode error = resolver.Options();
    // The given text takes the place of the files and is read with ~/.ssh as its include base.
    if (!error && onlyText)
        error = resolver.Text(*onlyText, "config", resolver.Home() + "/.ssh", 0, true);
    const std::vector<ConfigFile> files =
        onlyText || !request.files.empty() ? request.files : DefaultConfigFiles(resolver.Home());
    for (std::size_t i = 0; !error && !onlyText && i < files.size(); ++i)
        error = resolver.File(files[i].path, files[i].includeBase, files[i].required, 0, true);
    if (error) {
        // On failure, `where` names the -o text or the file and line being read.
        if (where)
            *where = resolver.Where();
        return error;
    }
    if (where)
        where->clear();
    // Finish runs only when every source has been read without error.
    return Finish(request, resolver.Home(), out);
}

}  // namespace

std::vector<ConfigFile> DefaultConfigFiles(const std::string &homeDir)
{
    // Both default files are optional.
    return {{homeDir + "/.ssh/config", homeDir + "/.ssh", false}, {"/etc/ssh/ssh_config", "/etc/ssh", false}};
}

ErrorCode ResolveUserConfig(const UserConfigRequest &request, UserConfig &out, std::string *where)
{
    return Resolve(request, out, where, nullptr);
}

ErrorCode ResolveUserConfigText(std::string_view text, const UserConfigRequest &request, UserConfig &out,
                                std::string *where)
{
    return Resolve(request, out, where, &text);
}

}  // namespace qs::ssh
