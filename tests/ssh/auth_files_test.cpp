// What the user hands the client about trust and identity: known_hosts lines (plain, hashed by
// ssh-keygen -H, with ports, lists, wildcards and markers), the trust decision over them, and private-key
// files made by ssh-keygen in every format and type, with and without a passphrase.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "ssh/auth/base64_text.h"
#include "ssh/auth/fingerprint.h"
#include "ssh/auth/host_key_trust.h"
#include "ssh/auth/key_blob.h"
#include "ssh/auth/known_hosts.h"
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

// A fresh ed25519 public key as its blob and as known_hosts writes it.
struct PublicKey {
    std::vector<std::uint8_t> blob;
    std::string text;  // "ssh-ed25519 AAAA..."
};

PublicKey NewPublicKey()
{
    PublicKey key;
    EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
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
