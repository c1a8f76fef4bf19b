// What the user hands the client about trust and identity: known_hosts lines (plain, hashed by
// ssh-keygen -H, with ports, lists, wildcards and markers), the trust decision over them, and private-key
// files made by ssh-keygen in every format and type, with and without a passphrase.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <openssl/evp.h>

#include "ssh/auth/base64_text.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/auth/host_key_trust.h"
#include "ssh/auth/key_blob.h"
#include "ssh/auth/known_hosts.h"
#include "ssh/auth/known_hosts_writer.h"
#include "ssh/auth/private_key.h"
#include "tests/ssh/shell_text.h"

namespace qs::ssh {
namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir()
    {
        char pattern[] = "/tmp/qs-auth-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path &Path() const { return path_; }

  private:
    fs::path path_;
};

// A fresh ed25519 (or ECDSA P-256) public key as its blob and as known_hosts writes it.
struct PublicKey {
    std::vector<std::uint8_t> blob;
    std::string text;  // "ssh-ed25519 AAAA..."
};

PublicKey NewPublicKey(bool ecdsa = false)
{
    PublicKey key;
    EVP_PKEY *raw =
        ecdsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256") : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::string type;
    EXPECT_TRUE(raw != nullptr && PublicKeyBlob(raw, type, key.blob));
    EVP_PKEY_free(raw);
    std::string base64 = Base64EncodeUnpadded(key.blob);
    base64.resize((base64.size() + 3) / 4 * 4, '=');
    key.text = type + " " + base64;
    return key;
}

TEST(KnownHostsTest, VerdictsForEachKindOfLine)
{
    const PublicKey ours = NewPublicKey(), other = NewPublicKey();
    struct Case {
        std::string text;
        std::string host;
        int port;
        KnownHostVerdict verdict;
    };
    const Case cases[] = {
        {"server.test " + ours.text, "server.test", 22, KnownHostVerdict::Known},
        {"SERVER.test " + ours.text + " comment here", "Server.TEST", 22, KnownHostVerdict::Known},
        {"[server.test]:2222 " + ours.text, "server.test", 2222, KnownHostVerdict::Known},
        {"[server.test]:2222 " + ours.text, "server.test", 22, KnownHostVerdict::Unknown},
        {"server.test " + ours.text, "server.test", 2222, KnownHostVerdict::Unknown},
        {"a.test,server.test,10.0.0.1 " + ours.text, "server.test", 22, KnownHostVerdict::Known},
        {"*.example.test " + ours.text, "ssh.example.test", 22, KnownHostVerdict::Known},
        {"s?.test " + ours.text, "s1.test", 22, KnownHostVerdict::Known},
        {"*.example.test,!bad.example.test " + ours.text, "bad.example.test", 22, KnownHostVerdict::Unknown},
        {"server.test " + other.text, "server.test", 22, KnownHostVerdict::Changed},
        {"server.test " + other.text + "\nserver.test " + ours.text, "server.test", 22, KnownHostVerdict::Known},
        {"elsewhere.test " + other.text, "server.test", 22, KnownHostVerdict::Unknown},
        // A revoked key is refused whatever host its line names, even one that also vouches for it.
        {"server.test " + ours.text + "\n@revoked * " + ours.text, "server.test", 22, KnownHostVerdict::Revoked},
        {"@revoked other.test " + ours.text, "server.test", 22, KnownHostVerdict::Revoked},
        // Certificates are not used: an authority's line vouches for nothing.
        {"@cert-authority server.test " + ours.text, "server.test", 22, KnownHostVerdict::Unknown},
        // Malformed lines are skipped: an unknown marker, bad base64, a type that is not the key's.
        {"@weird server.test " + other.text, "server.test", 22, KnownHostVerdict::Unknown},
        {"server.test ssh-ed25519 !!!!", "server.test", 22, KnownHostVerdict::Unknown},
        {"server.test ssh-rsa " + ours.text.substr(12), "server.test", 22, KnownHostVerdict::Unknown},
        {"# server.test " + other.text + "\n\n   \r\n", "server.test", 22, KnownHostVerdict::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckKnownHosts(c.text, KnownHostsName(c.host, c.port), ours.blob), c.verdict);
    }
}

TEST(KnownHostsTest, EntriesHashedBySshKeygenMatchTheirHostOnly)
{
    TempDir dir;
    const PublicKey ours = NewPublicKey();
    const fs::path file = dir.Path() / "known_hosts";
    std::ofstream(file) << "server.test " << ours.text << "\n[server.test]:2222 " << ours.text << "\n";
    ASSERT_EQ(std::system(("ssh-keygen -q -H -f " + file.string() + " >/dev/null 2>&1").c_str()), 0);
    const std::string text = qs::test::FileText(file.string());
    ASSERT_EQ(text.find("server.test"), std::string::npos) << text;
    EXPECT_EQ(CheckKnownHosts(text, KnownHostsName("server.test", 22), ours.blob), KnownHostVerdict::Known);
    EXPECT_EQ(CheckKnownHosts(text, KnownHostsName("server.test", 2222), ours.blob), KnownHostVerdict::Known);
    EXPECT_EQ(CheckKnownHosts(text, KnownHostsName("server.test", 2223), ours.blob), KnownHostVerdict::Unknown);
    EXPECT_EQ(CheckKnownHosts(text, KnownHostsName("other.test", 22), ours.blob), KnownHostVerdict::Unknown);
}

TEST(HostKeyTrustTest, SettingsAndVerifierDecideTogether)
{
    TempDir dir;
    const PublicKey ours = NewPublicKey(), other = NewPublicKey();
    const std::string known = (dir.Path() / "known").string(), changed = (dir.Path() / "changed").string();
    std::ofstream(known) << "[h.test]:2200 " << ours.text << "\n";
    std::ofstream(changed) << "[h.test]:2200 " << other.text << "\n";
    const std::string fingerprint = Sha256Fingerprint(ours.blob);
    const auto yes = [](std::string_view, std::string_view, bool) { return true; };
    const auto no = [](std::string_view, std::string_view, bool) { return false; };
    struct Case {
        const char *name;
        HostKeyPolicy policy;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"nothing set accepts", {}, 0},
        {"strict alone refuses", {"", "", true, {}}, qsErrorHostKeyUnknown},
        {"missing file vouches for nothing", {(dir.Path() / "none").string(), "", true, {}}, qsErrorHostKeyUnknown},
        {"known key passes strict", {known, "", true, {}}, 0},
        {"changed key refused even unstrict", {changed, "", false, {}}, qsErrorHostKeyChanged},
        {"changed key refused before the verifier", {changed, "", false, yes}, qsErrorHostKeyChanged},
        {"expected fingerprint passes strict", {"", fingerprint, true, {}}, 0},
        {"other fingerprint refused", {"", Sha256Fingerprint(other.blob), false, {}}, qsErrorHostKeyChanged},
        {"verifier accepts unknown under strict", {"", "", true, yes}, 0},
        {"verifier refuses a known key", {known, "", false, no}, qsErrorHostKeyRefused},
        {"verifier agreeing with strict is still unknown", {"", "", true, no}, qsErrorHostKeyUnknown},
        {"directory as file is an error", {dir.Path().string(), "", false, {}}, qsErrorInvalidFileType},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorNumber(CheckHostKey(c.policy, "H.test", 2200, ours.blob)), c.error);
    }
    // The verifier sees the type, the fingerprint and whether the settings alone accept the key.
    std::string seen;
    HostKeyPolicy policy{known, "", true, [&](std::string_view type, std::string_view fp, bool accepted) {
                             seen = std::string(type) + " " + std::string(fp) + (accepted ? " yes" : " no");
                             return true;
                         }};
    EXPECT_EQ(CheckHostKey(policy, "h.test", 2200, ours.blob), 0u);
    EXPECT_EQ(seen, "ssh-ed25519 " + fingerprint + " yes");
}

// OpenSSH's way, turned on by `checking`: a user file and a global file consulted together, each
// StrictHostKeyChecking value, and what the user file holds afterwards (nullopt: it still does not exist).
TEST(HostKeyTrustTest, OpenSshFilesAndModesDecideAndRecord)
{
    const PublicKey ours = NewPublicKey(), other = NewPublicKey(), ecdsa = NewPublicKey(true);
    const std::string line = "[h.test]:2200 " + ours.text, otherLine = "[h.test]:2200 " + other.text;
    const std::string elsewhere = "else.test " + other.text, kept = "# mine\r\n" + elsewhere + "\n\n";
    using enum StrictHostKeys;
    struct Case {
        const char *name;
        std::optional<std::string> user;  // nullopt: no file
        std::string global;
        StrictHostKeys mode;
        int port;
        std::optional<bool> answer;  // what the ask callback says; nullopt: no callback
        std::uint32_t error;
        std::optional<std::string> userAfter;
    };
    const Case cases[] = {
        {"unknown under yes", std::nullopt, "", Yes, 2200, {}, qsErrorHostKeyUnknown, std::nullopt},
        {"unknown accepted new and recorded", std::nullopt, "", AcceptNew, 2200, {}, 0, line + "\n"},
        {"no records a new key too", std::nullopt, "", No, 2200, {}, 0, line + "\n"},
        {"port 22 recorded plain", std::nullopt, "", AcceptNew, 22, {}, 0, "h.test " + ours.text + "\n"},
        {"ask answered yes records", std::nullopt, "", Ask, 2200, true, 0, line + "\n"},
        {"ask answered no refuses", std::nullopt, "", Ask, 2200, false, qsErrorHostKeyRefused, std::nullopt},
        {"ask with nobody to ask refuses", std::nullopt, "", Ask, 2200, {}, qsErrorHostKeyUnknown, std::nullopt},
        {"known in the global file only", std::nullopt, line, Yes, 2200, {}, 0, std::nullopt},
        {"known in one file beats another key in the other", line, otherLine, Yes, 2200, {}, 0, line},
        {"changed in the user file refused under no", otherLine, "", No, 2200, {}, qsErrorHostKeyChanged, otherLine},
        {"changed in the global file under accept-new", "", otherLine, AcceptNew, 2200, {}, qsErrorHostKeyChanged, ""},
        {"changed refused before asking", std::nullopt, otherLine, Ask, 2200, true, qsErrorHostKeyChanged,
         std::nullopt},
        {"revoked in the global file", line, "@revoked * " + ours.text, No, 2200, {}, qsErrorHostKeyRevoked, line},
        // A host recorded with another type only has changed, as OpenSSH 9.2 says ("Offending ECDSA key").
        {"other type only is changed", "[h.test]:2200 " + ecdsa.text + "\n", "", AcceptNew, 2200, true,
         qsErrorHostKeyChanged, "[h.test]:2200 " + ecdsa.text + "\n"},
        // Other lines are kept byte for byte, a missing last newline supplied.
        {"other lines kept", kept, "", AcceptNew, 2200, {}, 0, kept + line + "\n"},
        {"no final newline", elsewhere, "", AcceptNew, 2200, {}, 0, elsewhere + "\n" + line + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string user = (dir.Path() / "ssh" / "known_hosts").string();
        const std::string global = (dir.Path() / "global").string();
        if (c.user) {
            fs::create_directory(dir.Path() / "ssh");
            std::ofstream(user) << *c.user;
        }
        std::ofstream(global) << c.global;
        HostKeyPolicy policy;
        policy.checking = c.mode;
        policy.userKnownHostsFiles = {user, (dir.Path() / "ssh" / "known_hosts2").string()};
        policy.globalKnownHostsFiles = {global};
        std::string asked;
        if (c.answer)
            policy.ask = [&](std::string_view name, std::string_view type, std::string_view fp) {
                asked = std::string(name) + " " + std::string(type) + " " + std::string(fp);
                return *c.answer;
            };
        HostKeyReport report;
        EXPECT_EQ(ErrorNumber(CheckHostKey(policy, "H.test", c.port, ours.blob, report)), c.error);
        if (c.answer && c.error != qsErrorHostKeyChanged)
            EXPECT_EQ(asked, "[h.test]:2200 ssh-ed25519 " + Sha256Fingerprint(ours.blob));
        if (c.error == qsErrorHostKeyChanged) {
            EXPECT_EQ(asked, "");
            // Both keys' fingerprints and where the recorded one is, so the user can tell which to expect.
            EXPECT_NE(report.detail.find(Sha256Fingerprint(ours.blob)), std::string::npos) << report.detail;
            EXPECT_TRUE(report.detail.find(Sha256Fingerprint(other.blob)) != std::string::npos ||
                        report.detail.find(Sha256Fingerprint(ecdsa.blob)) != std::string::npos)
                << report.detail;
            EXPECT_NE(report.detail.find(" line 1 "), std::string::npos) << report.detail;
        }
        EXPECT_EQ(report.addedTo, c.error == 0 && c.userAfter != c.user ? user : "");
        EXPECT_EQ(report.addError, 0u);
        EXPECT_EQ(fs::exists(user), c.userAfter.has_value());
        if (c.userAfter)
            EXPECT_EQ(qs::test::FileText(user), *c.userAfter);
        // Only the first user file is written, and no temporary file is left beside it.
        if (fs::exists(dir.Path() / "ssh")) {
            for (const auto &entry : fs::directory_iterator(dir.Path() / "ssh"))
                EXPECT_EQ(entry.path(), fs::path(user));
        }
    }
}

// The verifier still has the last word after the asker said yes: a key it refuses is not recorded. The
// types recorded for a host are listed, for the key exchange to offer them first.
TEST(HostKeyTrustTest, VerifierVetoesRecordingAndRecordedTypesAreListed)
{
    TempDir dir;
    const PublicKey ours = NewPublicKey(), ecdsa = NewPublicKey(true);
    const std::string user = (dir.Path() / "known_hosts").string(), global = (dir.Path() / "global").string();
    std::ofstream(global) << "h.test " << ecdsa.text << "\nh.test " << NewPublicKey().text << "\nh.test " << ecdsa.text
                          << "\n";
    HostKeyPolicy policy;
    policy.checking = StrictHostKeys::Ask;
    policy.userKnownHostsFiles = {user};
    policy.ask = [](std::string_view, std::string_view, std::string_view) { return true; };
    policy.verifier = [](std::string_view, std::string_view, bool accepted) { return !accepted; };
    EXPECT_EQ(ErrorNumber(CheckHostKey(policy, "other.test", 22, ours.blob)), qsErrorHostKeyRefused);
    EXPECT_FALSE(fs::exists(user));
    EXPECT_TRUE(HostKeyTypesKnown(policy, "h.test", 22).empty());  // the global file is not in the policy
    policy.globalKnownHostsFiles = {global};
    EXPECT_EQ(HostKeyTypesKnown(policy, "h.test", 22),
              (std::vector<std::string>{"ecdsa-sha2-nistp256", "ssh-ed25519"}));
    EXPECT_TRUE(HostKeyTypesKnown(policy, "h.test", 2200).empty());
}

// Hashed lines we write are found by ssh-keygen -F under the name with its port, and by our reader.
TEST(HostKeyTrustTest, HashedLineFoundBySshKeygen)
{
    TempDir dir;
    const PublicKey ours = NewPublicKey();
    const std::string user = (dir.Path() / "known_hosts").string();
    std::ofstream(user) << "plain.test " << ours.text << "\n";
    HostKeyPolicy policy = OpenSshHostKeyPolicy(StrictHostKeys::AcceptNew, dir.Path().string());
    policy.userKnownHostsFiles = {user};
    policy.globalKnownHostsFiles = {};
    policy.hashKnownHosts = true;
    ASSERT_EQ(CheckHostKey(policy, "127.0.0.1", 2222, ours.blob), 0u);
    const std::string text = qs::test::FileText(user);
    ASSERT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("plain.test " + ours.text + "\n|1|")) << text;
    const std::string keygen = "HOME=" + dir.Path().string() + " ssh-keygen -F ";
    const std::string found = qs::test::ShellOutput(keygen + "'[127.0.0.1]:2222' -f " + user + " 2>&1");
    EXPECT_NE(found.find("|1|"), std::string::npos) << found;
    EXPECT_NE(found.find(ours.text), std::string::npos) << found;
    EXPECT_EQ(qs::test::ShellOutput(keygen + "127.0.0.1 -f " + user + " 2>&1"), "");
    // A second check finds the hashed line: nothing more is written.
    policy.checking = StrictHostKeys::Yes;
    EXPECT_EQ(CheckHostKey(policy, "127.0.0.1", 2222, ours.blob), 0u);
    EXPECT_EQ(qs::test::FileText(user), text);
}

// Writing replaces the file whole through a temporary file: its mode is kept, a link is followed and
// stays a link, a missing folder and file are made private, and nothing is left behind on failure.
TEST(KnownHostsWriterTest, ReplacesTheFileWholeAndKeepsItsMode)
{
    TempDir dir;
    const fs::path shared = dir.Path() / "shared";
    std::ofstream(shared) << "a.test key";
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    ASSERT_EQ(AppendKnownHostsLine(shared.string(), "b.test key"), 0u);
    EXPECT_EQ(qs::test::FileText(shared.string()), "a.test key\nb.test key\n");
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0644));

    const fs::path link = dir.Path() / "link";
    fs::create_symlink(shared, link);
    ASSERT_EQ(AppendKnownHostsLine(link.string(), "c.test key"), 0u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qs::test::FileText(shared.string()), "a.test key\nb.test key\nc.test key\n");

    const fs::path fresh = dir.Path() / "dot-ssh" / "known_hosts";
    ASSERT_EQ(AppendKnownHostsLine(fresh.string(), "d.test key"), 0u);
    EXPECT_EQ(fs::status(fresh.parent_path()).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600));

    EXPECT_EQ(ErrorNumber(AppendKnownHostsLine((dir.Path() / "no" / "such" / "kh").string(), "x")),
              qsErrorFileNotCreated);
    EXPECT_EQ(ErrorNumber(AppendKnownHostsLine(dir.Path().string(), "x")), qsErrorInvalidFileType);
    // A file grown to the cap is refused whole rather than written past what the reader takes.
    const fs::path full = dir.Path() / "full";
    std::ofstream(full) << std::string(kMaxKnownHostsBytes - 4, '#');
    EXPECT_EQ(ErrorNumber(AppendKnownHostsLine(full.string(), "e.test key")), qsErrorOutOfBuffers);
    EXPECT_EQ(fs::file_size(full), kMaxKnownHostsBytes - 4);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 4u);  // shared, link, dot-ssh, full: no temporary file left
}

// Clients adding lines at once take turns: every line of every writer is in the file at the end.
TEST(KnownHostsWriterTest, WritersAtOnceKeepEachOthersLines)
{
    TempDir dir;
    const std::string file = (dir.Path() / "known_hosts").string();
    constexpr int kWriters = 6, kLines = 20;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i)
                EXPECT_EQ(AppendKnownHostsLine(file, "w" + std::to_string(w) + "-" + std::to_string(i) + " key"), 0u);
        });
    for (std::thread &writer : writers)
        writer.join();
    const std::string text = qs::test::FileText(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kWriters * kLines);
}

// Every key ssh-keygen makes: the public half we derive is the one in its .pub file, the fingerprint is
// the one ssh-keygen -l prints, and it signs; a wrong or missing passphrase and a damaged file are errors.
TEST(PrivateKeyFileTest, KeysMadeBySshKeygenLoad)
{
    TempDir dir;
    struct Spec {
        const char *name;
        const char *args;
        const char *passphrase;
    };
    const Spec specs[] = {
        {"ed25519", "-t ed25519", ""},
        {"ecdsa256", "-t ecdsa -b 256", ""},
        {"ecdsa384", "-t ecdsa -b 384", ""},
        {"ecdsa521", "-t ecdsa -b 521", ""},
        {"rsa", "-t rsa -b 2048", ""},
        {"ed25519_pass", "-t ed25519", "pass phrase"},
        {"ecdsa_pass", "-t ecdsa -b 256", "pw"},
        {"rsa_pass", "-t rsa -b 2048", "pw"},
        {"rsa_pem", "-t rsa -b 2048 -m PEM", ""},
        {"ecdsa_pkcs8", "-t ecdsa -m PKCS8", ""},
        {"rsa_pem_pass", "-t rsa -b 2048 -m PEM", "pem pass"},
    };
    for (const Spec &spec : specs) {
        SCOPED_TRACE(spec.name);
        const std::string file = (dir.Path() / spec.name).string();
        ASSERT_EQ(std::system(("ssh-keygen -q " + std::string(spec.args) + " -N '" + spec.passphrase + "' -f " +
                               file + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ErrorCode error = 0;
        const std::unique_ptr<PrivateKey> key = LoadPrivateKey(file, spec.passphrase, error);
        ASSERT_TRUE(key) << std::hex << error;
        std::string pub = qs::test::FileText(file + ".pub");
        const std::size_t space = pub.find(' ');
        std::vector<std::uint8_t> blob;
        ASSERT_TRUE(Base64Decode(pub.substr(space + 1, pub.find(' ', space + 1) - space - 1), blob, 4096));
        EXPECT_EQ(key->Type(), pub.substr(0, space));
        EXPECT_TRUE(std::equal(blob.begin(), blob.end(), key->PublicBlob().begin(), key->PublicBlob().end()));
        const std::string listed = qs::test::ShellOutput("ssh-keygen -l -f " + file + ".pub");
        EXPECT_NE(listed.find(" " + Sha256Fingerprint(key->PublicBlob()) + " "), std::string::npos) << listed;
        std::vector<std::uint8_t> signature;
        EXPECT_TRUE(key->Sign(key->SignatureAlgorithm({}), blob, signature));

        if (*spec.passphrase != '\0') {
            for (const char *wrong : {"", "wrong"}) {
                EXPECT_FALSE(LoadPrivateKey(file, wrong, error));
                EXPECT_EQ(ErrorNumber(error), qsErrorPrivateKeyPassphrase) << wrong;
            }
        }
        // Damaged: cut in half.
        std::string text = qs::test::FileText(file);
        EXPECT_FALSE(ParsePrivateKey(text.substr(0, text.size() / 2), spec.passphrase, error));
        EXPECT_NE(error, 0u);
    }
}

TEST(PrivateKeyFileTest, RsaSignsWithWhatTheServerListsAndNeverSha1)
{
    TempDir dir;
    const std::string file = (dir.Path() / "rsa").string();
    ASSERT_EQ(std::system(("ssh-keygen -q -t rsa -b 2048 -N '' -f " + file + " >/dev/null 2>&1").c_str()), 0);
    ErrorCode error = 0;
    const std::unique_ptr<PrivateKey> key = LoadPrivateKey(file, "", error);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->SignatureAlgorithm(""), "rsa-sha2-256");
    EXPECT_EQ(key->SignatureAlgorithm("ssh-ed25519,rsa-sha2-256,rsa-sha2-512"), "rsa-sha2-512");
    EXPECT_EQ(key->SignatureAlgorithm("rsa-sha2-256"), "rsa-sha2-256");
    std::vector<std::uint8_t> signature;
    EXPECT_FALSE(key->Sign("ssh-rsa", key->PublicBlob(), signature));
    for (const char *missing : {"/nonexistent/key", "/tmp"}) {
        EXPECT_FALSE(LoadPrivateKey(missing, "", error));
        EXPECT_NE(error, 0u);
    }
}

}  // namespace
}  // namespace qs::ssh
