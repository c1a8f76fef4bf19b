// The provider's record reader: after a real handshake with an in-memory OpenSSL server, the client
// decrypts a stream built from the input (records the server sealed, key updates, close_notify, raw
// bytes and flipped bytes), cut into pieces of the input's choosing, the way the secure channel feeds
// it. An untouched stream must come out exactly as the server wrote it; any other must end in a status,
// never a crash, a hang or a read past the buffer.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/security/sspi.h"

namespace {

// Size of the fixed buffer the stream is copied into before decryption; the feed loop stops once
// it is full.
constexpr std::size_t kCipherBytes = 65536;
constexpr std::uint32_t kRequirements = 0xC11C;
// Cap on client and server exchanges during the handshake, so a handshake that never settles still
// ends.
constexpr int kMaxRounds = 64;

// Built once per process: a self-signed P-256 certificate valid for an hour from creation, with
// its key installed in a TLS server context that issues one session ticket. The context keeps its
// own references, so the local certificate and key are freed right away.
SSL_CTX *ServerContext()
{
    static SSL_CTX *ctx = [] {
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("fuzz.test"), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        X509_set_pubkey(certificate, key);
        X509_sign(certificate, key, EVP_sha256());
        SSL_CTX *made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_num_tickets(made, 1);
        SSL_CTX_use_certificate(made, certificate);
        SSL_CTX_use_PrivateKey(made, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
        return made;
    }();
    return ctx;
}

// Loads SECURITY.DLL once and asks it for its function table; the result is null if the module or
// its entry point cannot be found, which makes the fuzz entry abort.
const SecurityFunctionTableA *Provider()
{
    static const SecurityFunctionTableA *table = [] {
        HMODULE module = LoadLibraryA("SECURITY.DLL");
        auto init = module != nullptr
                        ? reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(module, "InitSecurityInterfaceA"))
                        : nullptr;
        return init != nullptr ? init() : nullptr;
    }();
    return table;
}

// Takes every byte the memory BIO holds and returns an empty string when nothing is pending, so it
// can be called after every step.
std::string Drain(BIO *bio)
{
    std::string bytes(static_cast<std::size_t>(BIO_pending(bio)), '\0');
    if (!bytes.empty())
        BIO_read(bio, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// One set of credentials serves every input: making an OpenSSL context is the costly part.
CredHandle *Credentials(const SecurityFunctionTableA &sspi)
{
    static CredHandle credentials{};
    static const bool acquired = [&sspi] {
        SCHANNEL_CRED description{};
        description.dwVersion = SCHANNEL_CRED_VERSION;
        description.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
        return !SecFailed(sspi.AcquireCredentialsHandleA(nullptr, UNISP_NAME_A, SECPKG_CRED_OUTBOUND, nullptr,
                                                         &description, nullptr, nullptr, &credentials, nullptr));
    }();
    return acquired ? &credentials : nullptr;
}

// One client context in the provider paired with one OpenSSL server. Tokens go to the server
// through `toServer`, and the server's records come back through `fromServer`. SSL_set_bio hands
// both BIOs to `server`, so SSL_free in the destructor releases them too. The shared `credentials`
// are copied here and not freed.
struct Session {
    const SecurityFunctionTableA &sspi;
    CredHandle credentials{};
    CtxtHandle context{};
    SSL *server = nullptr;
    BIO *toServer = nullptr, *fromServer = nullptr;
    bool haveContext = false;

    explicit Session(const SecurityFunctionTableA &table) : sspi(table) {}
    ~Session()
    {
        if (haveContext)
            sspi.DeleteSecurityContext(&context);
        SSL_free(server);
    }

    // Runs the client context once over `input`; hands its token to the server. The bytes not taken.
    SECURITY_STATUS Step(std::string &input)
    {
        // The second, empty buffer is where the provider reports trailing bytes it did not use, as
        // SECBUFFER_EXTRA.
        SecBuffer in[2] = {{static_cast<std::uint32_t>(input.size()), SECBUFFER_TOKEN, input.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &token};
        std::uint32_t attributes = 0;
        // The first call has no context yet, so it passes no input and receives a new context.
        // Later calls continue that context with the server's bytes.
        const SECURITY_STATUS status = sspi.InitializeSecurityContextA(
            &credentials, haveContext ? &context : nullptr, "fuzz.test", kRequirements, 0, SECURITY_NATIVE_DREP,
            haveContext ? &inDesc : nullptr, 0, haveContext ? nullptr : &context, &outDesc, &attributes, nullptr);
        // Once any call has not failed, the context exists and must be deleted in the destructor.
        haveContext = haveContext || !SecFailed(status);
        if (token.pvBuffer != nullptr) {
            BIO_write(toServer, token.pvBuffer, static_cast<int>(token.cbBuffer));
            sspi.FreeContextBuffer(token.pvBuffer);
        }
        // With extra bytes, only the trailing `cbBuffer` bytes are kept for the next step. On an
        // incomplete message everything is kept to wait for more. Otherwise all input was used.
        if (haveContext && in[1].BufferType == SECBUFFER_EXTRA)
            input.erase(0, input.size() - in[1].cbBuffer);
        else if (status != SEC_E_INCOMPLETE_MESSAGE)
            input.clear();
        return status;
    }

    bool Handshake()
    {
        CredHandle *shared = Credentials(sspi);
        if (shared == nullptr)
            return false;
        credentials = *shared;
        server = SSL_new(ServerContext());
        toServer = BIO_new(BIO_s_mem());
        fromServer = BIO_new(BIO_s_mem());
        // An empty `toServer` then reads as "retry" rather than end of file, so the server waits
        // for the client's next token instead of failing.
        BIO_set_mem_eof_return(toServer, -1);
        SSL_set_bio(server, toServer, fromServer);
        SSL_set_accept_state(server);
        std::string pending;
        SECURITY_STATUS status = Step(pending);
        // Each round lets the server answer what the client sent last, then gives the client
        // everything the server produced. An incomplete message just waits for the next round.
        for (int round = 0; round < kMaxRounds && status != SEC_E_OK; ++round) {
            SSL_do_handshake(server);
            pending += Drain(fromServer);
            status = Step(pending);
            if (SecFailed(status) && status != SEC_E_INCOMPLETE_MESSAGE)
                return false;
        }
        // Lets the server take the client's final flight, so it is ready to write application
        // data.
        SSL_do_handshake(server);
        return status == SEC_E_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const SecurityFunctionTableA *sspi = Provider();
    if (sspi == nullptr)
        std::abort();
    Session session(*sspi);
    if (!session.Handshake())
        std::abort();  // the provider must finish a handshake with OpenSSL
    // Build the stream from the input.
    std::string stream, written;
    bool tampered = false;
    std::size_t at = 0;
    std::vector<std::size_t> cuts;
    // The input is read as pairs of an operation byte and a length byte. For example, the bytes
    // 0,3,'a','b','c' make the server seal "abc", while 0,9 with only three bytes left seals those
    // three.
    while (at + 1 < size) {
        const std::uint8_t op = data[at], length = data[at + 1];
        at += 2;
        const std::size_t take = std::min<std::size_t>(length, size - at);
        // Operations 2 to 5 take no payload; their length byte only picks a flip position or a
        // piece size.
        switch (op % 6) {
        case 0:
            if (take > 0 && SSL_write(session.server, data + at, static_cast<int>(take)) > 0)
                written.append(reinterpret_cast<const char *>(data + at), take);
            at += take;
            break;
        case 1:
            // Pending records are drained first, so the raw bytes land after everything the server
            // has already sealed.
            stream += Drain(session.fromServer);
            stream.append(reinterpret_cast<const char *>(data + at), take);
            at += take;
            tampered = true;
            break;
        case 2:
            stream += Drain(session.fromServer);
            if (!stream.empty()) {
                // For example, a 100-byte stream and length 250 flip byte 50.
                stream[length % stream.size()] ^= 0x5A;
                tampered = true;
            }
            break;
        case 3:
            // The server sends a KeyUpdate that asks the client to update as well, which the
            // client reports as SEC_I_RENEGOTIATE.
            SSL_key_update(session.server, SSL_KEY_UPDATE_REQUESTED);
            SSL_do_handshake(session.server);
            break;
        case 4:
            SSL_shutdown(session.server);
            break;
        default:
            // Piece sizes run from 1 to 16321; for example, length 2 gives 129. They are used in
            // turn, cycling.
            cuts.push_back(1 + length * 64u);
            break;
        }
        stream += Drain(session.fromServer);
    }
    stream += Drain(session.fromServer);

    // Feed it as the channel does: pieces into a fixed buffer, one record decrypted at a time.
    std::vector<char> cipher(kCipherBytes);
    std::size_t count = 0, fed = 0, cut = 0;
    std::string plain;
    bool ended = false, failed = false;
    SECURITY_STATUS status = SEC_E_INCOMPLETE_MESSAGE;
    while (!ended && !failed) {
        // New bytes are added only when the buffer is empty or the last record was short.
        // Otherwise the bytes left over from the last record are decrypted first.
        if (count == 0 || status == SEC_E_INCOMPLETE_MESSAGE) {
            // Stopping when the stream is used up or the buffer is full keeps a record that never
            // completes from looping forever.
            if (fed == stream.size() || count == cipher.size())
                break;
            // With no cut sizes, the rest of the stream is offered at once, limited only by the
            // space left in the buffer.
            std::size_t piece = cuts.empty() ? stream.size() - fed : cuts[cut++ % cuts.size()];
            piece = std::min({piece, stream.size() - fed, cipher.size() - count});
            std::memcpy(cipher.data() + count, stream.data() + fed, piece);
            count += piece;
            fed += piece;
        }
        SecBuffer buffers[4] = {{static_cast<std::uint32_t>(count), SECBUFFER_DATA, cipher.data()},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        // Decryption works in place: on success one buffer is turned into the plaintext and
        // another may mark the undecrypted tail as SECBUFFER_EXTRA.
        status = sspi->DecryptMessage(&session.context, &message, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            continue;
        // SEC_I_CONTEXT_EXPIRED is the close_notify, which ends the stream without failing.
        if (status == SEC_I_CONTEXT_EXPIRED) {
            ended = true;
            break;
        }
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
            failed = true;
            break;
        }
        std::size_t extra = 0;
        for (const SecBuffer &buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA)
                plain.append(static_cast<const char *>(buffer.pvBuffer), buffer.cbBuffer);
            if (buffer.BufferType == SECBUFFER_EXTRA)
                extra = buffer.cbBuffer;
        }
        // The extra bytes are the tail of the fed bytes, so a count larger than `count` would
        // point outside the buffer.
        if (extra > count)
            std::abort();
        // Moves the undecrypted tail to the front, so the next record starts at offset 0.
        std::memmove(cipher.data(), cipher.data() + count - extra, extra);
        count = extra;
        if (status == SEC_I_RENEGOTIATE) {
            std::string none;
            // The client answers the server's key update with an empty input; anything but
            // SEC_E_OK ends the run.
            if (session.Step(none) != SEC_E_OK)
                std::abort();
        }
    }
    // An untouched stream must never fail, and what was decrypted must be a prefix of what the
    // server wrote.
    if (!tampered && (failed || plain != written.substr(0, plain.size())))
        std::abort();
    // If it neither failed nor reached close_notify, an untouched stream must deliver all the
    // written bytes.
    if (!tampered && !failed && !ended && plain.size() != written.size())
        std::abort();
    return 0;
}
