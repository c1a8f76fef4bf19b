// `quill do` with Quillstream.NntpClient.6 against INN: the module registers itself, logs in over
// NNTPS, selects a group, lists it through events, stores an article and reports a refusal, all by name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"

namespace qs::test {
namespace {

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

TEST_F(QuillTest, NntpClientDrivenByName)
{
    QS_REQUIRE_PEER(port, "QS_PEER_NNTPS_PORT");
    const std::string peers = Env("QS_PEERS_DIR").empty() ? "/tmp/qpeers" : Env("QS_PEERS_DIR");
    TemporaryDirectory files("qs-nntpdo");
    const std::string file = files.path() + "/article";
    const QuillOutcome run = RunQuill(
        {"do", "Quillstream.NntpClient.6", "CertificateStore=\"" + peers + "/inn/certs/ca.pem\"", "Secure=true",
         "HostName=localhost", "RemotePort=" + std::to_string(port), "UserName=" + Env("QS_PEER_NNTP_USER"),
         "Password=" + Env("QS_PEER_NNTP_PASSWORD"), "Connect()", "Connected", "CertificateStatus",
         "GroupName=local.general", "ListArticles(1, 1)", "SelectGroup(\"no.such.group\")", "GroupName=local.test", "MessageId=\"<dots@test.invalid>\"",
         "StoreArticle(, \"" + file + "\")", "Disconnect()", "Connected"});
    // A refused selection is the call's result and OnError, not a failure of quill.
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string shown :
         {"Connected = true\n", "CertificateStatus = 1\n", "event OnNewsArticle(1, ", "event OnLastArticle()\n",
          "SelectGroup(\"no.such.group\") = 12317\n", "StoreArticle(, ", "Connected = false\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    std::ifstream in(file, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_NE(stored.str().find("\r\n\r\nbefore\r\n.\r\n..\r\n.hidden\r\nafter\r\n"), std::string::npos)
        << stored.str();
}

}  // namespace
}  // namespace qs::test
