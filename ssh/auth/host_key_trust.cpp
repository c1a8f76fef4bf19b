/*
 * Decides whether a server's host key is trusted by combining known_hosts matches, an expected
 * fingerprint, the StrictHostKeyChecking value, an ask callback and an application verifier, and
 * records newly accepted keys. CheckHostKey matches all consulted files first, then refuses
 * revoked and changed keys, applies the expected fingerprint, lets DecideNew rule on an unvouched
 * key, and asks the verifier last. HostKeyTypesKnown runs the same matching without a key to learn
 * the types recorded for the host.
 */
#include "ssh/auth/host_key_trust.h"

#include "ssh/auth/bounded_file.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/auth/known_hosts.h"
#include "ssh/auth/known_hosts_writer.h"

namespace qs::ssh {
namespace {

// Every file the policy names, in the order they are consulted.
std::vector<std::string> ConsultedFiles(const HostKeyPolicy &policy)
{
    std::vector<std::string> files;
    // The explicit file is consulted even when checking is unset; the user and global files only
    // when it is set.
    if (!policy.knownHostsFile.empty())
        files.push_back(policy.knownHostsFile);
    if (policy.checking) {
        files.insert(files.end(), policy.userKnownHostsFiles.begin(), policy.userKnownHostsFiles.end());
        files.insert(files.end(), policy.globalKnownHostsFiles.begin(), policy.globalKnownHostsFiles.end());
    }
    return files;
}

struct FileVerdict {
    KnownHostMatch match;
    // Set from whichever file last reported a match; a later file overwrites it.
    std::string changedFile;  // the file of match.changedLine
};

ErrorCode MatchFiles(const std::vector<std::string> &files, std::string_view name, ByteView blob, FileVerdict &out)
{
    // All files are matched into the same verdict, so what each file finds accumulates in
    // `out.match`.
    for (const std::string &file : files) {
        std::string text;
        const ErrorCode error = ReadBoundedFile(file, kMaxKnownHostsBytes, text);
        // A missing file is skipped as if empty (ReadBoundedFile leaves `text` cleared); any other
        // read error ends the check.
        if (error != 0 && ErrorNumber(error) != qsErrorFileNotFound)
            return error;
        if (MatchKnownHosts(text, name, blob, out.match))
            out.changedFile = file;
    }
    return 0;
}

// "the ssh-ed25519 host key SHA256:... of [host]:port", as the refusals name a key.
std::string KeyOf(std::string_view type, const std::string &fingerprint, std::string_view name)
{
    return "the " + std::string(type) + " host key " + fingerprint + " of " + std::string(name);
}

// Decides a key nothing vouches for under StrictHostKeyChecking: 0 when it is to be accepted and added.
ErrorCode DecideNew(const HostKeyPolicy &policy, std::string_view name, std::string_view type,
                    const std::string &fingerprint, HostKeyReport &report)
{
    // Only called when `checking` is set, so the dereference is reached only with a value.
    switch (*policy.checking) {
    case StrictHostKeys::AcceptNew:
    case StrictHostKeys::No:
        return 0;
    case StrictHostKeys::Ask:
        if (policy.ask) {
            if (policy.ask(name, type, fingerprint))
                return 0;
            report.detail = "The user did not accept " + KeyOf(type, fingerprint, name);
            return MakeErrorCode(qsErrorHostKeyRefused);
        }
        // Ask without a callback falls through to the same refusal as Yes.
        break;
    case StrictHostKeys::Yes:
        break;
    }
    report.detail = "No known_hosts line vouches for " + KeyOf(type, fingerprint, name);
    return MakeErrorCode(qsErrorHostKeyUnknown);
}

}  // namespace

HostKeyPolicy OpenSshHostKeyPolicy(StrictHostKeys checking, const std::string &home)
{
    HostKeyPolicy policy;
    policy.checking = checking;
    policy.userKnownHostsFiles = {home + "/.ssh/known_hosts", home + "/.ssh/known_hosts2"};
    policy.globalKnownHostsFiles = {"/etc/ssh/ssh_known_hosts", "/etc/ssh/ssh_known_hosts2"};
    return policy;
}

std::vector<std::string> HostKeyTypesKnown(const HostKeyPolicy &policy, std::string_view host, int port)
{
    FileVerdict files;
    // An empty blob is passed: only the recorded types are wanted, and a read error gives an empty
    // list.
    if (MatchFiles(ConsultedFiles(policy), KnownHostsName(host, port), {}, files) != 0)
        return {};
    return files.match.types;
}

ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob)
{
    HostKeyReport report;
    return CheckHostKey(policy, host, port, blob, report);
}

ErrorCode CheckHostKey(const HostKeyPolicy &policy, std::string_view host, int port, ByteView blob,
                       HostKeyReport &report)
{
    // Reset so that nothing from an earlier check survives in the caller's report.
    report = HostKeyReport{};
    const std::string fingerprint = Sha256Fingerprint(blob);
    const std::string_view type = PublicKeyType(blob);
    const std::string name = KnownHostsName(host, port);
    FileVerdict files;
    if (const ErrorCode error = MatchFiles(ConsultedFiles(policy), name, blob, files))
        return error;
    const KnownHostMatch &match = files.match;
    // Revocation is checked first, so a revoked key is refused even where another line vouches for
    // it.
    if (match.revoked) {
        report.detail = "A @revoked line holds " + KeyOf(type, fingerprint, name);
        return MakeErrorCode(qsErrorHostKeyRevoked);
    }
    // A changed key is refused only when no line vouches for the offered key.
    if (!match.known && match.changedLine != 0) {
        report.detail = "The host key of " + name + " has changed: the server offered " + std::string(type) + " " +
                        fingerprint + ", " + files.changedFile + " line " + std::to_string(match.changedLine) +
                        " holds " + std::string(PublicKeyType(match.changedFrom)) + " " +
                        Sha256Fingerprint(match.changedFrom);
        return MakeErrorCode(qsErrorHostKeyChanged);
    }
    bool vouched = match.known;
    // An expected fingerprint overrides known_hosts both ways: a mismatch refuses even a key the
    // files vouch for, and a match vouches for an unknown one.
    if (!policy.expectedFingerprint.empty()) {
        if (policy.expectedFingerprint != fingerprint) {
            report.detail = "The host key of " + name + " has changed: the server offered " + std::string(type) + " " +
                            fingerprint + ", the expected key is " + policy.expectedFingerprint;
            return MakeErrorCode(qsErrorHostKeyChanged);
        }
        vouched = true;
    }
    bool add = false;
    // New keys are decided and added only when checking is set; a key DecideNew accepts is marked
    // for adding.
    if (!vouched && policy.checking) {
        if (const ErrorCode error = DecideNew(policy, name, type, fingerprint, report))
            return error;
        add = true;
    }
    // With nothing set (checking unset, strict false) every key is accepted. With strict set, an
    // unvouched key is not accepted.
    const bool accepted = vouched || add || (!policy.checking && !policy.strict);
    if (policy.verifier && !policy.verifier(type, fingerprint, accepted)) {
        // A verifier that leaves an unvouched key refused says no more than strict checking did.
        report.detail = "The application refused " + KeyOf(type, fingerprint, name);
        return MakeErrorCode(accepted ? qsErrorHostKeyRefused : qsErrorHostKeyUnknown);
    }
    // With a verifier present, its true answer lets even an unaccepted key through; only without
    // one does an unaccepted key end here.
    if (!accepted && !policy.verifier) {
        report.detail = "Nothing vouches for " + KeyOf(type, fingerprint, name);
        return MakeErrorCode(qsErrorHostKeyUnknown);
    }
    if (add) {
        const std::vector<std::string> &user = policy.userKnownHostsFiles;
        // The line goes to knownHostsFile when given, otherwise to the first user file; with
        // neither there is no target.
        report.addedTo = !policy.knownHostsFile.empty() ? policy.knownHostsFile : user.empty() ? "" : user.front();
        const std::string line = KnownHostsLine(name, blob, policy.hashKnownHosts);
        report.addError = report.addedTo.empty() ? MakeErrorCode(qsErrorFileNotFound)
                          : line.empty()         ? MakeErrorCode(qsErrorFileWriteFailed)
                                                 : AppendKnownHostsLine(report.addedTo, line);
        // A failure to add is reported in addError, but the check still returns 0; addedTo is
        // emptied so it names only a file actually written.
        if (report.addError != 0)
            report.addedTo.clear();
    }
    return 0;
}

}  // namespace qs::ssh
