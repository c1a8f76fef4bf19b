// A SCRIPTED SSH-1 peer for the tests, not a real server (Debian has none): protocol 1.5 on one loopback
// port, a fork per connection, password login for one configured user, a command or a shell through
// /bin/sh (on a pseudo-terminal when asked), Blowfish, triple DES and DES. Debian's SSH-1 client accepts
// it. Test hooks: --ciphers limits the offered ciphers, --hangup-after ends the connection at a login step,
// the key-bits options give it weak keys.
//   qs_ssh1d --port N --user NAME --password PW [--run-as USER] [--ciphers des,3des,blowfish]
//            [--hangup-after public-key|session-key|user] [--attempts-log FILE]
//            [--server-key-bits BITS] [--host-key-bits BITS]
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ssh/algorithms/crypto_library.h"
#include "ssh/algorithms/openssl_ptr.h"
#include "ssh/algorithms/random.h"
#include "ssh/ssh1/client_v1.h"
#include "ssh/ssh1/messages_v1.h"
#include "ssh/ssh1/packet_v1.h"
#include "ssh/ssh1/public_key_v1.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh1/rsa_public_part.h"

namespace {

using namespace qs::ssh;
using namespace qs::ssh::v1;

// The defaults; the client refuses keys below 1024 bits (--server-key-bits and --host-key-bits show that).
constexpr int kServerKeyBits = 1024;
// The host key defaults to the larger of the two; ReceiveSessionKey compares the two moduli to
// decide which private key removes the outer encryption layer.
constexpr int kHostKeyBits = 2048;
// Bytes taken per read, both from the socket and from the child's output; each chunk read from the
// child goes out as one data packet.
constexpr std::size_t kReadChunk = 16384;
// Counts packets, not good guesses: a packet of another type or a malformed password also uses up
// a try.
constexpr int kMaxPasswordTries = 3;

// Filled once by main before any fork and then only read; each connection process sees its own
// copy through fork.
struct Settings {
    int port = 0;
    std::string user;
    std::string password;
    std::string runAs;
    // Empty runs the whole login; Run compares only against "public-key", "session-key" and
    // "user", so any other value behaves like empty.
    std::string hangupAfter;
    std::string attemptsLog;  // one line per password received
    int serverKeyBits = kServerKeyBits;
    int hostKeyBits = kHostKeyBits;
    // Bit numbers as CipherMask maps them: 2 is des, 3 is 3des, 6 is blowfish, so the default
    // offers all three. ReceiveSessionKey refuses a choice whose bit is clear.
    std::uint32_t cipherMask = (1u << 2) | (1u << 3) | (1u << 6);
};

// The private keys undo the session key's two RSA layers; the public parts are what SendPublicKey
// advertises. Generated once in main, so every connection uses the same pair.
struct Keys {
    EvpPkeyPtr server;
    EvpPkeyPtr host;
    RsaKey serverPublic;
    RsaKey hostPublic;
};

// Ends this connection, leaving the reason in the server's log.
[[noreturn]] void Quit(const char *why)
{
    // Status 0, unlike Die's 1; _Exit runs no atexit handlers or static destructors in the
    // connection process.
    std::fprintf(stderr, "ssh1d[%d]: connection ends: %s\n", static_cast<int>(getpid()), why);
    std::_Exit(0);
}

// In main this stops the whole server; inside a connection process it ends only that connection.
[[noreturn]] void Die(const char *what)
{
    std::fprintf(stderr, "ssh1d: %s\n", what);
    std::_Exit(1);
}

EvpPkeyPtr Generate(int bits)
{
    // Bits come from atoi, so a malformed option reaches here as a plain number; a failed
    // generation ends the server through Die.
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(CryptoLibrary(), nullptr, "RSA", static_cast<std::size_t>(bits)));
    if (!key)
        Die("key generation");
    return key;
}

// The integer `in` decrypted with `key`; false when the padding is wrong.
bool RsaDecrypt(EVP_PKEY *key, std::size_t modulusBytes, ByteView in, std::vector<std::uint8_t> &out)
{
    // An SSH-1 integer drops leading zero bytes, so the ciphertext may be shorter than the
    // modulus; zeros are put back in front. Example: a 127-byte integer for a 128-byte modulus
    // gets one zero prepended. Anything longer cannot belong to this key.
    if (in.size() > modulusBytes)
        return false;
    std::vector<std::uint8_t> padded(modulusBytes - in.size(), 0);
    padded.insert(padded.end(), in.begin(), in.end());
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(CryptoLibrary(), key, nullptr));
    // Starts as the buffer's capacity; EVP_PKEY_decrypt replaces it with the plaintext length, to
    // which out is cut.
    std::size_t length = modulusBytes;
    out.assign(modulusBytes, 0);
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(context.get(), out.data(), &length, padded.data(), padded.size()) != 1)
        return false;
    out.resize(length);
    return true;
}

// One per accepted socket, run in its forked process. Run calls the login steps in protocol order,
// and every step reads through Next, which shares input_, pos_ and reader_; from ReceiveSessionKey
// on, reader_ and writer_ both hold ciphers, so every later packet is encrypted.
class Connection {
  public:
    Connection(int fd, const Settings &settings, const Keys &keys) : fd_(fd), settings_(settings), keys_(keys) {}

    void Run()
    {
        const std::string line = "SSH-1.5-qs_ssh1d_scripted\n";
        WriteAll(reinterpret_cast<const std::uint8_t *>(line.data()), line.size());
        ReadIdentification();
        SendPublicKey();
        // Returning from Run makes main's connection process exit, which closes the socket at
        // exactly this step.
        if (settings_.hangupAfter == "public-key")
            return;
        ReceiveSessionKey();
        if (settings_.hangupAfter == "session-key")
            return;
        // The first packet writer_ sends encrypted; it tells the client the session key was taken.
        Send(kSmsgSuccess, {});
        ExpectUser();
        if (settings_.hangupAfter == "user")
            return;
        if (!Authenticate())
            return;
        Prepare();
    }

  private:
    // write may take only part of the data, so it loops; since main ignores SIGPIPE, a closed peer
    // shows up here as an error and ends the connection.
    void WriteAll(const std::uint8_t *data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(fd_, data, size);
            if (n <= 0)
                Quit("peer closed");
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    void Send(std::uint8_t type, ByteView payload)
    {
        std::vector<std::uint8_t> out;
        if (!writer_.Append(type, payload, out))
            Die("packet");
        WriteAll(out.data(), out.size());
    }

    void SendString(std::uint8_t type, ByteView data)
    {
        std::vector<std::uint8_t> payload;
        WireWriter(payload, kMaxPayload).String(data);
        Send(type, payload);
    }

    // One byte per read so nothing past the newline is consumed; the packets that follow stay in
    // the socket for ReadSocket. At most 255 characters before the newline; their content is not
    // checked.
    void ReadIdentification()
    {
        std::string line;
        char c = 0;
        while (line.size() < 255) {
            if (read(fd_, &c, 1) != 1)
                Quit("identification line ended");
            if (c == '\n')
                return;
            line += c;
        }
        Quit("identification line too long");
    }

    // The next whole packet among the bytes received so far, IGNORE and DEBUG skipped; false when more
    // bytes are needed. The connection ends on a framing error.
    bool Buffered()
    {
        // pos_ advances by what reader_ consumed even when no packet is complete yet, so bytes are
        // never fed twice; on a wanted packet it returns at once, leaving later bytes for the next
        // call.
        while (pos_ < input_.size()) {
            std::size_t consumed = 0;
            const auto status = reader_.Feed(ByteView(input_).subspan(pos_), consumed);
            pos_ += consumed;
            if (status == PacketReader::Status::Failed)
                Quit("framing error");
            if (status == PacketReader::Status::Packet && reader_.Type() != kMsgIgnore && reader_.Type() != kMsgDebug)
                return true;
        }
        return false;
    }

    // Appends what the socket has now; the connection ends when the client closed it.
    void ReadSocket()
    {
        // Drops the bytes already fed before appending, so input_ keeps only unfed bytes and pos_
        // restarts at zero.
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
        std::uint8_t buffer[kReadChunk];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            Quit("peer closed");
        input_.insert(input_.end(), buffer, buffer + n);
    }

    // The next packet, waiting for it.
    std::uint8_t Next(std::vector<std::uint8_t> &payload)
    {
        while (!Buffered())
            ReadSocket();
        // Copied out so the caller's payload does not depend on reader_'s later state.
        payload.assign(reader_.Payload().begin(), reader_.Payload().end());
        return reader_.Type();
    }

    void SendPublicKey()
    {
        // The client must echo this cookie in its session key message, and SessionId is computed
        // from message_, which is why it is kept as a member.
        if (!RandomFill(message_.cookie))
            Die("random");
        message_.serverKey = keys_.serverPublic;
        message_.hostKey = keys_.hostPublic;
        message_.cipherMask = settings_.cipherMask;
        message_.authMask = 1u << kAuthPassword;
        std::vector<std::uint8_t> payload(message_.cookie.begin(), message_.cookie.end());
        // Each key goes out as its bit count, exponent and modulus, server key first.
        for (const RsaKey *key : {&message_.serverKey, &message_.hostKey}) {
            WireWriter(payload, kMaxPayload).U32(key->bits);
            (void)AppendMp(payload, key->exponent);
            (void)AppendMp(payload, key->modulus);
        }
        WireWriter tail(payload, kMaxPayload);
        tail.U32(message_.protocolFlags);
        tail.U32(message_.cipherMask);
        tail.U32(message_.authMask);
        Send(kSmsgPublicKey, payload);
    }

    void ReceiveSessionKey()
    {
        std::vector<std::uint8_t> payload;
        if (Next(payload) != kCmsgSessionKey)
            Quit("expected the session key");
        WireReader reader(payload);
        std::uint8_t type = 0;
        ByteView cookie;
        ByteView encrypted;
        std::uint32_t flags = 0;
        // The payload is the chosen cipher number, the echoed cookie, the doubly encrypted key as
        // an integer and flags; a cookie mismatch or a cipher outside cipherMask ends the
        // connection.
        if (!reader.U8(type) || !reader.Bytes(kCookieBytes, cookie) || !ReadMp(reader, encrypted) ||
            !reader.U32(flags) || !std::equal(cookie.begin(), cookie.end(), message_.cookie.begin()) ||
            !(settings_.cipherMask & (1u << type)))
            Quit("malformed session key");
        // Undone in the reverse order: the longer key came last.
        const bool serverShorter = keys_.serverPublic.modulus.size() < keys_.hostPublic.modulus.size();
        // The longer modulus is the outer layer. With the defaults the 2048-bit host key decrypts
        // first and the 1024-bit server key second; with equal sizes the server key is taken as
        // outer.
        EVP_PKEY *outer = serverShorter ? keys_.host.get() : keys_.server.get();
        EVP_PKEY *inner = serverShorter ? keys_.server.get() : keys_.host.get();
        const std::size_t outerBytes = std::max(keys_.serverPublic.modulus.size(), keys_.hostPublic.modulus.size());
        const std::size_t innerBytes = std::min(keys_.serverPublic.modulus.size(), keys_.hostPublic.modulus.size());
        std::vector<std::uint8_t> middle;
        std::vector<std::uint8_t> key;
        if (!RsaDecrypt(outer, outerBytes, encrypted, middle) || !RsaDecrypt(inner, innerBytes, middle, key) ||
            key.size() > kSessionKeyBytes)
            Quit("session key does not decrypt");
        std::array<std::uint8_t, kSessionKeyBytes> sessionKey{};
        // The decrypted integer may have lost leading zeros; right-aligning it in the zeroed array
        // restores them, e.g. a key one byte short gets a zero at index 0.
        std::copy(key.begin(), key.end(), sessionKey.end() - static_cast<std::ptrdiff_t>(key.size()));
        std::array<std::uint8_t, kSessionIdBytes> sessionId{};
        if (!SessionId(message_, sessionId))
            Die("session id");
        // The client XORs the session id into the leading bytes of the key before encrypting;
        // XORing again recovers the real key.
        for (std::size_t i = 0; i < kSessionIdBytes; ++i)
            sessionKey[i] ^= sessionId[i];
        // One cipher object per direction from the same key; installed before Run's success reply,
        // so that reply is already encrypted.
        auto encrypt = CreateCipher(static_cast<CipherType>(type), true, sessionKey);
        auto decrypt = CreateCipher(static_cast<CipherType>(type), false, sessionKey);
        if (!encrypt || !decrypt)
            Die("cipher");
        writer_.SetCipher(std::move(encrypt));
        reader_.SetCipher(std::move(decrypt));
    }

    void ExpectUser()
    {
        std::vector<std::uint8_t> payload;
        if (Next(payload) != kCmsgUser)
            Quit("expected the user");
        WireReader reader(payload);
        std::string_view user;
        if (!reader.Text(user))
            Quit("malformed user");
        user_ = user;
        // The name is only stored; a wrong user still gets asked for a password and then fails
        // every try.
        Send(kSmsgFailure, {});  // a password is needed
    }

    bool Authenticate()
    {
        for (int attempt = 0; attempt < kMaxPasswordTries; ++attempt) {
            std::vector<std::uint8_t> payload;
            const std::uint8_t type = Next(payload);
            std::string_view password;
            WireReader reader(payload);
            if (type != kCmsgAuthPassword || !reader.Text(password)) {
                Send(kSmsgFailure, {});
                continue;
            }
            // Records that a password arrived, never its text; the file is opened and closed per
            // packet, so separate connection processes can append to it.
            if (!settings_.attemptsLog.empty())
                if (FILE *log = std::fopen(settings_.attemptsLog.c_str(), "a")) {
                    std::fputs("password\n", log);
                    std::fclose(log);
                }
            // The padded form: the password ends at the first NUL.
            password = password.substr(0, password.find('\0'));
            // User and password are checked together, and the failure reply does not say which one
            // was wrong.
            if (user_ == settings_.user && password == settings_.password) {
                Send(kSmsgSuccess, {});
                return true;
            }
            Send(kSmsgFailure, {});
        }
        // 17 is the length of the text; returning false makes Run end the connection.
        SendString(kMsgDisconnect, ByteView(reinterpret_cast<const std::uint8_t *>("Too many failures"), 17));
        return false;
    }

    // Loops over preparation requests until a shell or command starts; unknown requests get a
    // failure and the loop waits for the next one.
    void Prepare()
    {
        for (;;) {
            std::vector<std::uint8_t> payload;
            const std::uint8_t type = Next(payload);
            WireReader reader(payload);
            if (type == kCmsgRequestPty) {
                std::string_view term;
                std::uint32_t rows = 0;
                std::uint32_t cols = 0;
                // A successful openpty sets ptyMaster_, which switches Spawn and Interactive into
                // terminal mode; rows and columns are truncated to unsigned short.
                if (reader.Text(term) && reader.U32(rows) && reader.U32(cols) && openpty(&ptyMaster_, &ptySlave_, nullptr, nullptr, nullptr) == 0) {
                    struct winsize size = {};
                    size.ws_row = static_cast<unsigned short>(rows);
                    size.ws_col = static_cast<unsigned short>(cols);
                    ioctl(ptySlave_, TIOCSWINSZ, &size);
                    term_ = term;
                    Send(kSmsgSuccess, {});
                } else {
                    Send(kSmsgFailure, {});
                }
            } else if (type == kCmsgExecShell) {
                Interactive("");
                return;
            } else if (type == kCmsgExecCmd) {
                std::string_view command;
                if (!reader.Text(command))
                    Quit("malformed command");
                Interactive(std::string(command));
                return;
            } else {
                Send(kSmsgFailure, {});
            }
        }
    }

    // In terminal mode the child's three standard streams are the slave and the parent uses the
    // master for both directions; otherwise three pipes. errPipe is made in both modes but closed
    // at once in terminal mode, where err comes back as -1.
    pid_t Spawn(const std::string &command, int &in, int &out, int &err)
    {
        int inPipe[2];
        int outPipe[2];
        int errPipe[2];
        if (ptyMaster_ < 0 && (pipe(inPipe) != 0 || pipe(outPipe) != 0))
            Die("pipe");
        if (pipe(errPipe) != 0)
            Die("pipe");
        const pid_t child = fork();
        if (child < 0)
            Die("fork");
        if (child == 0) {
            close(fd_);
            if (ptyMaster_ >= 0) {
                // setsid makes the child a session leader without a terminal, which TIOCSCTTY
                // needs before it can make the slave its controlling terminal.
                setsid();
                ioctl(ptySlave_, TIOCSCTTY, 0);
                dup2(ptySlave_, 0);
                dup2(ptySlave_, 1);
                dup2(ptySlave_, 2);
                setenv("TERM", term_.c_str(), 1);
            } else {
                dup2(inPipe[0], 0);
                dup2(outPipe[1], 1);
                dup2(errPipe[1], 2);
            }
            // Groups and gid are set before setuid, because once the uid is dropped those calls
            // would be refused; failure exits with 126, which the client sees as the exit status.
            if (!settings_.runAs.empty()) {
                const passwd *pw = getpwnam(settings_.runAs.c_str());
                if (!pw || initgroups(pw->pw_name, pw->pw_gid) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                    std::_Exit(126);
                setenv("HOME", pw->pw_dir, 1);
                setenv("USER", pw->pw_name, 1);
                if (chdir(pw->pw_dir) != 0)
                    (void)chdir("/");
            }
            // Closes every inherited descriptor above 2, including the original pipe ends;
            // otherwise a stray write end kept open in the shell would stop the parent from ever
            // seeing end of file on its output.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            // An empty command comes from the shell request and starts an interactive shell; exec
            // failure falls through to status 127.
            if (command.empty())
                execl("/bin/sh", "sh", "-i", static_cast<char *>(nullptr));
            else
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            std::_Exit(127);
        }
        // The parent keeps only its own ends of each pipe, so end of file arrives once the child's
        // side closes.
        close(errPipe[1]);
        err = errPipe[0];
        if (ptyMaster_ >= 0) {
            close(ptySlave_);
            close(err);
            err = -1;
            in = out = ptyMaster_;
        } else {
            close(inPipe[0]);
            close(outPipe[1]);
            in = inPipe[1];
            out = outPipe[0];
        }
        return child;
    }

    void Interactive(const std::string &command)
    {
        int in = -1;
        int out = -1;
        int err = -1;
        const pid_t child = Spawn(command, in, out, err);
        std::vector<std::uint8_t> buffer(kReadChunk);
        std::vector<std::uint8_t> payload;
        bool outOpen = true;
        bool errOpen = err >= 0;
        // Packets that arrived with the command are already in input_ and would never wake poll,
        // so they are handled first without reading the socket.
        TakeClientInput(in, ptyMaster_ >= 0, false);  // what came with the command
        // Ends when the child's output streams close, not when the child exits; in terminal mode a
        // read error on the master after the shell is gone counts as closed.
        while (outOpen || errOpen) {
            // poll ignores negative descriptors, so closed streams drop out without changing the
            // array's layout.
            pollfd fds[3] = {{fd_, POLLIN, 0}, {outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
            if (poll(fds, 3, -1) < 0)
                continue;
            for (int i = 1; i < 3; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    (i == 1 ? outOpen : errOpen) = false;
                    continue;
                }
                SendString(i == 1 ? kSmsgStdoutData : kSmsgStderrData, ByteView(buffer.data(), static_cast<std::size_t>(n)));
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                TakeClientInput(in, ptyMaster_ >= 0, true);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A normal exit reports its status; a signal reports 128 plus its number, so SIGKILL (9)
        // becomes 137.
        const std::uint32_t code = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 128u + static_cast<std::uint32_t>(WTERMSIG(status));
        std::vector<std::uint8_t> exit;
        // A limit of 4 bytes fits exactly the single 32-bit code.
        WireWriter(exit, 4).U32(code);
        Send(kSmsgExitStatus, exit);
        std::vector<std::uint8_t> confirmation;
        // Waits for one more packet; if the client closes instead, Next ends the connection there.
        Next(confirmation);  // the exit confirmation, or the close
    }

    // Whole packets already received and those the socket has now; stdin to the child, EOF closes its
    // input (on a terminal: the end-of-file character).
    void TakeClientInput(int &in, bool onTerminal, bool readSocket)
    {
        // Reads once when poll reported the socket; a closed socket ends the connection inside
        // ReadSocket.
        if (readSocket)
            ReadSocket();
        while (Buffered()) {
            WireReader reader(reader_.Payload());
            ByteView data;
            // A failed write to the child drops that data and goes on; data after end of file on a
            // pipe (in is -1) and packets of other types are dropped.
            if (reader_.Type() == kCmsgStdinData && reader.String(data) && in >= 0) {
                if (write(in, data.data(), data.size()) < 0)
                    continue;
            } else if (reader_.Type() == kCmsgEof && in >= 0) {
                if (onTerminal) {
                    // Character 4 is the terminal's usual end-of-file key; closing the master
                    // instead would also cut off the shell's output.
                    const char eof = 4;
                    (void)!write(in, &eof, 1);
                } else {
                    close(in);
                    in = -1;
                }
            }
        }
    }

    int fd_;
    // Both refer to objects in main that live as long as the process.
    const Settings &settings_;
    const Keys &keys_;
    PacketReader reader_;
    PacketWriter writer_;
    PublicKeyMessage message_;
    // Received bytes not yet fully processed; pos_ marks the first one not yet fed to reader_.
    std::vector<std::uint8_t> input_;
    std::size_t pos_ = 0;
    std::string user_;
    std::string term_;
    // Stays -1 until a terminal request succeeds; its value selects terminal or pipe mode.
    int ptyMaster_ = -1;
    int ptySlave_ = -1;
};

// Replaces the default mask entirely. Example: "des,blowfish" gives bits 2 and 6. An empty piece,
// as in an empty list or a trailing comma, is an unknown name and stops the server; duplicates are
// harmless.
std::uint32_t CipherMask(const std::string &list)
{
    std::uint32_t mask = 0;
    std::size_t start = 0;
    while (start <= list.size()) {
        // With no further comma, find returns npos and min cuts the piece at the string's end;
        // start then passes the size and the loop stops.
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        if (name == "des")
            mask |= 1u << 2;
        else if (name == "3des")
            mask |= 1u << 3;
        else if (name == "blowfish")
            mask |= 1u << 6;
        else
            Die("unknown cipher");
        start = end + 1;
    }
    return mask;
}

}  // namespace

int main(int argc, char **argv)
{
    Settings settings;
    // Options come in pairs; a final option without a value is silently ignored, and a repeated
    // option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--port")
            settings.port = std::atoi(value.c_str());
        else if (option == "--user")
            settings.user = value;
        else if (option == "--password")
            settings.password = value;
        else if (option == "--run-as")
            settings.runAs = value;
        else if (option == "--ciphers")
            settings.cipherMask = CipherMask(value);
        else if (option == "--hangup-after")
            settings.hangupAfter = value;
        else if (option == "--attempts-log")
            settings.attemptsLog = value;
        else if (option == "--server-key-bits")
            settings.serverKeyBits = std::atoi(value.c_str());
        else if (option == "--host-key-bits")
            settings.hostKeyBits = std::atoi(value.c_str());
        else
            Die("unknown option");
    }
    // Only port and user are required; an empty password is accepted.
    if (settings.port <= 0 || settings.user.empty())
        Die("usage: qs_ssh1d --port N --user NAME --password PW [options]");

    Keys keys;
    keys.server = Generate(settings.serverKeyBits);
    keys.host = Generate(settings.hostKeyBits);
    keys.serverPublic = test::RsaPublicPart(keys.server.get());
    keys.hostPublic = test::RsaPublicPart(keys.host.get());
    if (keys.serverPublic.modulus.empty() || keys.hostPublic.modulus.empty())
        Die("key parameters");

    // Ignoring SIGCHLD reaps connection processes without waiting for them; ignoring SIGPIPE turns
    // writes to closed sockets into errors.
    signal(SIGCHLD, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(settings.port));
    // Listens on loopback only.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        Die("cannot listen");
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        // A failed accept is simply retried.
        if (fd < 0)
            continue;
        const pid_t child = fork();
        if (child == 0) {
            close(listener);
            // Restored so the connection's waitpid can collect the shell's status; with SIGCHLD
            // still ignored, the child would be reaped automatically and its status lost.
            signal(SIGCHLD, SIG_DFL);
            Connection(fd, settings, keys).Run();
            std::_Exit(0);
        }
        // The connection process owns the socket now; the parent closes its copy.
        close(fd);
    }
}
