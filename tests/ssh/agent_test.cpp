// The agent client against the real ssh-agent: the keys it lists are those ssh-add gave it, and its
// signatures pass the library's own verifiers. A scripted agent shows the socket adapter's time limit,
// dribbled and cut-off replies; a table of hostile replies goes through the reader.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ssh/agent/agent_client.h"
#include "ssh/agent/agent_messages.h"
#include "ssh/agent/agent_reply.h"
#include "ssh/algorithms/host_key.h"
#include "ssh/auth/base64_text.h"
#include "tests/ssh/shell_text.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::FromText;

// A folder of the test's own, also the HOME of ssh-keygen, ssh-add and ssh-agent.
fs::path NewFolder()
{
    // On success mkdtemp returns the array itself, which is copied into the path before the array
    // goes out of scope.
    char pattern[] = "/tmp/qs-agent-XXXXXX";
    return mkdtemp(pattern);
}

// The blob of an OpenSSH .pub file: its second field, base64.
Bytes PublicFileBlob(const fs::path &pub)
{
    const std::string text = qs::test::FileText(pub.string());
    // With fields "type blob comment", start is just past the first space and end is at the next
    // space, so the substring is the middle field.
    const std::size_t start = text.find(' ') + 1, end = text.find(' ', start);
    Bytes blob;
    // Decoding is capped at kMaxAgentMessage bytes, and a failure is reported with the whole file
    // text.
    EXPECT_TRUE(Base64Decode(std::string_view(text).substr(start, end - start), blob, kMaxAgentMessage)) << text;
    return blob;
}

// ssh-agent in the foreground on a socket in its own folder, stopped by its PID.
class RealAgent {
  public:
    // dir_ is declared before socket_, so it is built first and socket_ can be made from it.
    RealAgent() : dir_(NewFolder()), socket_((dir_ / "agent.sock").string())
    {
        pid_ = fork();
        if (pid_ == 0) {
            // HOME points at the test folder, so the agent works against that folder rather than
            // the user's home.
            setenv("HOME", dir_.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            // -D keeps the agent in the foreground, so pid_ is the agent itself and SIGTERM stops
            // it; -a puts its socket at the given path.
            execlp("ssh-agent", "ssh-agent", "-D", "-a", socket_.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        struct stat info {};
        // Waits up to 500 rounds of 10 ms, about 5 seconds, for the socket to appear. The
        // constructor returns either way, so a test whose agent never started fails when it
        // connects.
        for (int i = 0; i < 500 && !(stat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RealAgent()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        // Removes the socket and the key files along with the folder.
        fs::remove_all(dir_);
    }
    const std::string &Socket() const { return socket_; }

    // A new key made by ssh-keygen with `args`, added to the agent when `add`; its public blob.
    Bytes NewKey(const std::string &name, const std::string &args, bool add)
    {
        // HOME is set only for the command it prefixes, so ssh-keygen and ssh-add look in the test
        // folder.
        const std::string file = (dir_ / name).string(), home = "HOME=" + dir_.string() + " ";
        // -N '' makes a key with no passphrase, so ssh-add needs no input, and -C sets the comment
        // the listing test checks.
        EXPECT_EQ(
            std::system(
                (home + "ssh-keygen -q " + args + " -N '' -C " + name + " -f " + file + " >/dev/null 2>&1").c_str()),
            0);
        // SSH_AUTH_SOCK points ssh-add at this agent only.
        if (add)
            EXPECT_EQ(
                std::system((home + "SSH_AUTH_SOCK=" + socket_ + " ssh-add " + file + " >/dev/null 2>&1").c_str()), 0);
        // The blob is read from the .pub file, independent of the agent, so tests can compare the
        // agent's answers with it.
        return PublicFileBlob(file + ".pub");
    }

  private:
    fs::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

class AgentTest : public ::testing::Test {
  protected:
    // One agent serves the whole suite. ed25519 is added before rsa, which is the order the
    // listing test expects; notHeld_ exists only as files and is never added.
    static void SetUpTestSuite()
    {
        agent_ = new RealAgent();
        ed25519_ = agent_->NewKey("ed25519", "-t ed25519", true);
        rsa_ = agent_->NewKey("rsa", "-t rsa -b 2048", true);
        notHeld_ = agent_->NewKey("other", "-t ed25519", false);
    }
    // Deletes the agent created in SetUpTestSuite, which stops it and removes its folder.
    static void TearDownTestSuite() { delete agent_; }

    // Each test opens its own connection to the shared agent.
    static std::unique_ptr<AgentClient> Connect()
    {
        ErrorCode error = 0;
        std::unique_ptr<AgentClient> client = AgentClient::Connect(agent_->Socket(), error);
        EXPECT_EQ(error, 0u);
        return client;
    }

    static inline RealAgent *agent_;
    static inline Bytes ed25519_, rsa_, notHeld_;
};

TEST_F(AgentTest, ListsTheKeysSshAddGaveItAsTheirPublicFilesHoldThem)
{
    std::unique_ptr<AgentClient> client = Connect();
    ASSERT_TRUE(client);
    std::vector<AgentIdentity> identities;
    ASSERT_EQ(client->Identities(identities), 0u);
    // Exactly two, because notHeld_ was never given to the agent.
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0].blob, ed25519_);
    EXPECT_EQ(identities[0].type, "ssh-ed25519");
    EXPECT_EQ(identities[0].comment, "ed25519");
    EXPECT_EQ(identities[1].blob, rsa_);
    EXPECT_EQ(identities[1].type, "ssh-rsa");
    EXPECT_EQ(identities[1].comment, "rsa");
}

// One connection carries every request; each signature is made with the hash its algorithm names.
TEST_F(AgentTest, SignaturesPassTheLibrarysVerifierForTheirAlgorithm)
{
    std::unique_ptr<AgentClient> client = Connect();
    ASSERT_TRUE(client);
    const Bytes data = FromText("session id and user-auth request"), other = FromText("something else");
    const struct {
        const Bytes &blob;
        std::string_view algorithm;
    } cases[] = {{ed25519_, "ssh-ed25519"}, {rsa_, "rsa-sha2-256"}, {rsa_, "rsa-sha2-512"}};
    for (const auto &c : cases) {
        std::vector<std::uint8_t> signature;
        ASSERT_EQ(client->Sign(c.blob, c.algorithm, data, signature), 0u) << c.algorithm;
        // The verifier is found by algorithm name, so a signature made with another hash fails
        // Verify.
        const std::unique_ptr<HostKey> key = FindHostKey(c.algorithm)->create(c.blob);
        ASSERT_TRUE(key) << c.algorithm;
        EXPECT_TRUE(key->Verify(signature, data)) << c.algorithm;
        // Verify must also depend on the data signed, not only on the key.
        EXPECT_FALSE(key->Verify(signature, other)) << c.algorithm;
    }
}

// A key the agent does not hold is refused with FAILURE; the connection stays usable.
TEST_F(AgentTest, ARefusedSignatureIsAccessDeniedAndTheConnectionCarriesOn)
{
    std::unique_ptr<AgentClient> client = Connect();
    ASSERT_TRUE(client);
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(client->Sign(notHeld_, "ssh-ed25519", FromText("data"), signature), MakeErrorCode(qsErrorAccessDenied));
    // A refused request leaves the signature empty.
    EXPECT_TRUE(signature.empty());
    std::vector<AgentIdentity> identities;
    EXPECT_EQ(client->Identities(identities), 0u);
    EXPECT_EQ(identities.size(), 2u);
}

TEST(AgentEmptyTest, AnAgentWithNoKeysListsNone)
{
    RealAgent agent;
    ErrorCode error = 0;
    std::unique_ptr<AgentClient> client = AgentClient::Connect(agent.Socket(), error);
    ASSERT_TRUE(client) << error;
    // Starts with one entry so the test shows that Identities clears the vector rather than
    // appending to it.
    std::vector<AgentIdentity> identities{AgentIdentity{}};
    EXPECT_EQ(client->Identities(identities), 0u);
    EXPECT_TRUE(identities.empty());
}

// Where SSH_AUTH_SOCK leads nowhere an agent answers.
TEST(AgentSocketTest, NoAgentAtSshAuthSockIsAClearError)
{
    const fs::path dir = NewFolder();
    // A regular file, used as a path that is not a socket.
    std::ofstream(dir / "file") << "not a socket";
    {
        // A socket whose listener has gone: the file stays, nothing accepts.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "stale.sock").c_str());
        // bind creates the socket file; closing without listen leaves a path at which connect is
        // refused.
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        close(fd);
    }
    const std::optional<std::string> saved =
        std::getenv("SSH_AUTH_SOCK") ? std::optional<std::string>(std::getenv("SSH_AUTH_SOCK")) : std::nullopt;
    // Unset and empty both mean not connected. A missing path, a regular file, a folder and a
    // stale socket each map to their own code. A path longer than sun_path can hold ("/tmp/" plus
    // sizeof sun_path bytes) is an invalid file name.
    const struct {
        std::optional<std::string> value;
        std::uint32_t expected;
    } cases[] = {
        {std::nullopt, qsErrorNotConnected},
        {"", qsErrorNotConnected},
        {(dir / "missing.sock").string(), qsErrorFileNotFound},
        {(dir / "file").string(), qsErrorInvalidFileType},
        {dir.string(), qsErrorInvalidFileType},
        {(dir / "stale.sock").string(), qsErrorConnectionRefused},
        {"/tmp/" + std::string(sizeof(sockaddr_un::sun_path), 'a'), qsErrorInvalidFileName},
    };
    for (const auto &c : cases) {
        if (c.value)
            setenv("SSH_AUTH_SOCK", c.value->c_str(), 1);
        else
            unsetenv("SSH_AUTH_SOCK");
        ErrorCode error = 0;
        // Every case must fail with no client and with its listed error.
        EXPECT_EQ(AgentClient::ConnectFromEnvironment(error), nullptr) << c.value.value_or("(unset)");
        EXPECT_EQ(error, MakeErrorCode(c.expected)) << c.value.value_or("(unset)");
    }
    if (saved)
        setenv("SSH_AUTH_SOCK", saved->c_str(), 1);
    else
        unsetenv("SSH_AUTH_SOCK");
    // Removes the regular file, the stale socket and the folder.
    fs::remove_all(dir);
}

// A big-endian 32-bit value, the form the agent protocol uses for lengths and counts; for example,
// 300 gives 00 00 01 2c.
Bytes U32(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A length-prefixed string: String("me") gives 00 00 00 02 followed by 'm' and 'e'.
Bytes String(const Bytes &bytes) { return Join({U32(static_cast<std::uint32_t>(bytes.size())), bytes}); }
Bytes String(std::string_view text) { return String(FromText(text)); }

// A message framed by its length, as the agent writes it.
Bytes Framed(const Bytes &message) { return String(message); }

// A blob made of a type name and 32 bytes of 7; it only has to parse, not to be a usable key.
const Bytes kKeyBlob = Join({String("ssh-ed25519"), String(Bytes(32, 7))});
Bytes Identities(std::uint32_t count, const Bytes &records)
{
    // An identities answer: the message type byte, the count, then the records, the whole framed
    // by its length.
    return Framed(Join({{kAgentIdentitiesAnswer}, U32(count), records}));
}
// One record: the key blob, then the comment "me@test".
const Bytes kOneIdentity = Identities(1, Join({String(kKeyBlob), String("me@test")}));

// An agent on a Unix socket that answers the one request it reads with a script, at once or one byte
// at a time (scripted: the real agent never cuts a reply short, stalls or answers twice).
class ScriptedAgent {
  public:
    // The socket is bound and listening before the constructor returns, so a client can connect at
    // once.
    ScriptedAgent(const fs::path &dir, Bytes reply, bool dribble, bool closeAfter)
        : path_((dir / "scripted.sock").string())
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        // reply is moved into the thread, which owns it from then on.
        thread_ = std::thread([this, reply = std::move(reply), dribble, closeAfter] {
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            // SIGALRM is blocked in this thread, so the test's timer interrupts only the client's
            // waits, not this thread's accept and recv.
            pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            const int fd = accept(listener_, nullptr, nullptr);
            std::uint8_t request[64];
            // Reads the request once; a failed accept, as after the destructor's shutdown, ends
            // the thread with nothing sent.
            if (fd < 0 || recv(fd, request, sizeof request, 0) <= 0)
                return;
            for (std::size_t at = 0; at < reply.size();) {
                // With dribble, each send carries one byte and 2 ms pass between sends, so a
                // 20-byte reply takes about 40 ms; an empty reply sends nothing.
                const std::size_t piece = dribble ? 1 : reply.size();
                // MSG_NOSIGNAL keeps a client that has already left from raising SIGPIPE in the
                // test process.
                send(fd, reply.data() + at, piece, MSG_NOSIGNAL);
                at += piece;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Held open until the client goes, unless the script ends the connection.
            while (!closeAfter && recv(fd, request, sizeof request, 0) > 0) {
            }
            close(fd);
        });
    }
    ~ScriptedAgent()
    {
        shutdown(listener_, SHUT_RDWR);  // wakes an accept no client came to
        thread_.join();
        close(listener_);
        // Removing the socket file lets the next case bind the same path.
        unlink(path_.c_str());
    }
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
    int listener_ = -1;
    std::thread thread_;
};

// A signal that interrupts the client's waits throughout the exchange, with no restart.
class InterruptingTimer {
  public:
    InterruptingTimer()
    {
        struct sigaction action {};
        // The empty handler, installed without SA_RESTART, makes the client's blocking calls
        // return with EINTR instead of ending the process.
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, &saved_);
        // First fires after 1 ms, then every 1 ms.
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~InterruptingTimer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        // The timer is stopped before the old handler comes back, so no timer signal arrives under
        // the restored handler.
        sigaction(SIGALRM, &saved_, nullptr);
    }

  private:
    struct sigaction saved_ {};
};

TEST(AgentSocketTest, RepliesInPiecesCutOffOrLateEndAsTheyShould)
{
    const fs::path dir = NewFolder();
    // The first 20 bytes of the one-identity reply, which stops in the middle of the message.
    const Bytes half(kOneIdentity.begin(), kOneIdentity.begin() + 20);
    const struct {
        const char *name;
        Bytes reply;
        bool dribble, closeAfter;
        std::uint32_t expected;  // 0: one identity
    } cases[] = {
        {"a byte at a time", kOneIdentity, true, false, 0},
        {"cut off mid-reply", half, true, true, qsErrorConnectionReset},
        {"no reply at all", {}, false, false, qsErrorOperationTimeout},
        {"a second reply with the first", Join({kOneIdentity, Framed({kAgentFailure})}), false, false,
         qsErrorInvalidServerResponse},
    };
    // Each case builds its own agent on the same path; the destructor joins its thread and unlinks
    // the socket before the next case binds.
    for (const auto &c : cases) {
        ScriptedAgent agent(dir, c.reply, c.dribble, c.closeAfter);
        ErrorCode error = 0;
        // The 400 ms limit bounds the no-reply case; the dribbled reply fits well inside it.
        std::unique_ptr<AgentClient> client = AgentClient::Connect(agent.Path(), error, std::chrono::milliseconds(400));
        ASSERT_TRUE(client) << c.name;
        std::vector<AgentIdentity> identities;
        {
            // The timer runs only during the exchange; the expected results hold only if the
            // client carries on through the interrupted waits.
            InterruptingTimer interrupts;
            error = client->Identities(identities);
        }
        // An expected value of 0 means success with exactly one identity; every other case must
        // leave the vector empty.
        EXPECT_EQ(error, c.expected == 0 ? 0u : MakeErrorCode(c.expected)) << c.name;
        EXPECT_EQ(identities.size(), c.expected == 0 ? 1u : 0u) << c.name;
        // After a broken exchange the stream cannot be trusted: nothing more goes over it.
        if (c.expected != 0)
            EXPECT_EQ(client->Identities(identities), MakeErrorCode(qsErrorNotConnected)) << c.name;
    }
    fs::remove_all(dir);
}

// Hostile replies through the reader and the parsers: every one is a clear error, never a crash.
TEST(AgentReplyTest, HostileRepliesAreRefused)
{
    // A well-formed RSA signature response: the type byte, then a string that holds the algorithm
    // name and a 256-byte value.
    const Bytes rsaSignature =
        Join({{kAgentSignResponse}, String(Join({String("rsa-sha2-512"), String(Bytes(256, 1))}))});
    // Chooses which parser a complete message goes through.
    enum class Answer { Identities, Signature };
    // A length of kMaxAgentMessage + 1 is refused as out of buffers from the frame header alone.
    // Every other error comes from the reader or from the parser of the answer this case expects.
    const struct {
        const char *name;
        Bytes stream;
        Answer answer;
        std::uint32_t expected;
    } cases[] = {
        {"a well-formed list", kOneIdentity, Answer::Identities, 0},
        {"a well-formed signature", Framed(rsaSignature), Answer::Signature, 0},
        {"an empty message", Framed({}), Answer::Identities, qsErrorInvalidServerResponse},
        {"a length past the cap", Join({U32(kMaxAgentMessage + 1), Bytes(16, 0)}), Answer::Identities,
         qsErrorOutOfBuffers},
        {"no count", Framed({kAgentIdentitiesAnswer, 0, 0}), Answer::Identities, qsErrorInvalidServerResponse},
        {"a count past the records", Identities(2, Join({String(kKeyBlob), String("me")})), Answer::Identities,
         qsErrorInvalidServerResponse},
        {"a count no message can hold", Identities(0xFFFFFFFF, {}), Answer::Identities, qsErrorInvalidServerResponse},
        {"a blob length past the end", Identities(1, Join({U32(4000), kKeyBlob, String("me")})), Answer::Identities,
         qsErrorInvalidServerResponse},
        {"a record without its comment", Identities(1, String(kKeyBlob)), Answer::Identities,
         qsErrorInvalidServerResponse},
        {"a blob without a key type", Identities(1, Join({String(Bytes{0, 0}), String("me")})), Answer::Identities,
         qsErrorInvalidServerResponse},
        {"trailing bytes in the message", Identities(0, {0}), Answer::Identities, qsErrorInvalidServerResponse},
        {"trailing bytes after the message", Join({kOneIdentity, {0}}), Answer::Identities,
         qsErrorInvalidServerResponse},
        {"a signature for the list", Framed(rsaSignature), Answer::Identities, qsErrorUnexpectedServerResponse},
        {"failure for the list", Framed({kAgentFailure}), Answer::Identities, qsErrorAccessDenied},
        {"failure for a signature", Framed({kAgentFailure}), Answer::Signature, qsErrorAccessDenied},
        {"a list for a signature", kOneIdentity, Answer::Signature, qsErrorUnexpectedServerResponse},
        {"the SHA-1 signature for rsa-sha2-512",
         Framed(Join({{kAgentSignResponse}, String(Join({String("ssh-rsa"), String(Bytes(256, 1))}))})),
         Answer::Signature, qsErrorInvalidServerResponse},
        {"an empty signature value",
         Framed(Join({{kAgentSignResponse}, String(Join({String("rsa-sha2-512"), String(Bytes{})}))})),
         Answer::Signature, qsErrorInvalidServerResponse},
        {"trailing bytes in the signature blob",
         Framed(Join({{kAgentSignResponse}, String(Join({String("rsa-sha2-512"), String(Bytes(256, 1)), {0}}))})),
         Answer::Signature, qsErrorInvalidServerResponse},
        {"a signature length past the end", Framed(Join({{kAgentSignResponse}, U32(300), Bytes(20, 1)})),
         Answer::Signature, qsErrorInvalidServerResponse},
    };
    for (const auto &c : cases) {
        // A new reader for each case, so no buffered bytes carry over between cases.
        AgentReplyReader reader;
        ErrorCode error = 0;
        if (reader.Feed(c.stream) != AgentReplyReader::State::Complete) {
            error = reader.Error();
        } else if (c.answer == Answer::Identities) {
            std::vector<AgentIdentity> identities;
            error = ParseIdentitiesAnswer(reader.Message(), identities);
            // A successful parse of the one-record list gives one identity; a failed parse leaves
            // none.
            EXPECT_EQ(identities.size(), error == 0 ? 1u : 0u) << c.name;
        } else {
            std::vector<std::uint8_t> signature;
            // Every signature case is parsed as an answer to an rsa-sha2-512 request, so a reply
            // naming ssh-rsa is refused.
            error = ParseSignResponse(reader.Message(), "rsa-sha2-512", signature);
            EXPECT_EQ(signature.empty(), error != 0) << c.name;
        }
        EXPECT_EQ(error, c.expected == 0 ? 0u : MakeErrorCode(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace qs::ssh
