// What SshGetSecurityInfo reports: the protocol, the outgoing cipher and MAC (or the authenticated
// cipher's tag) that were negotiated, the kind of key exchange, and the server key's type, size and
// fingerprint.
#include <string_view>

#include "core/error/last_error.h"
#include "ssh/algorithms/aead.h"
#include "ssh/algorithms/host_key_support.h"
#include "ssh/algorithms/cipher.h"
#include "ssh/algorithms/mac.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"

namespace qs::ssh {
namespace {

// A null cipher, as before any key exchange, reports unknown. AES-GCM reports as plain AES because
// its tag is reported through the hash fields instead.
std::uint32_t CipherConstant(const SshCipher *cipher)
{
    if (cipher == nullptr)
        return qsCipherUnknown;
    switch (cipher->list) {
    case CipherList::TripleDes:
        return qsCipherDES3;
    case CipherList::Blowfish:
        return qsCipherBlowfish;
    case CipherList::Aes:
    case CipherList::AesGcm:
        return qsCipherAES;
    case CipherList::SingleDes:
        return qsCipherDES;
    case CipherList::Arcfour:
        return qsCipherRC4;
    case CipherList::ChaCha20:
        return qsCipherChaCha20;
    }
    // Reached only for a list value that the switch does not name.
    return qsCipherUnknown;
}

// An authenticated cipher reports AEAD whatever MAC the suite holds, because the tag takes the
// MAC's place. With no MAC the hash is None, and any digest other than the four named is Unknown.
std::uint32_t HashConstant(const SshCipher *cipher, const SshMac *mac)
{
    if (cipher != nullptr && IsAead(*cipher))
        return qsHashAEAD;
    if (mac == nullptr)
        return qsHashNone;
    const std::string_view digest = mac->digest;
    return digest == "MD5"      ? qsHashMD5
           : digest == "SHA1"   ? qsHashSHA
           : digest == "SHA256" ? qsHashSHA256
           : digest == "SHA512" ? qsHashSHA512
                                : qsHashUnknown;
}

// The bits of integrity data each packet carries: the MAC as sent (the -96 variants send 96) or the tag.
std::uint32_t HashBits(const SshCipher *cipher, const SshMac *mac)
{
    // A MAC of 12 bytes, as the -96 variants send, gives 96 bits. The negotiated suite has no
    // other source for this size.
    if (cipher != nullptr && IsAead(*cipher))
        return kAeadTagBytes * 8;
    return mac != nullptr ? mac->macBytes * 8 : 0;
}

// "ssh-rsa 2048 12:34:..." -> "12:34:...".
std::string DigestOnly(std::string_view fingerprint)
{
    // Drops two space-separated words. For "ssh-rsa 2048 12:34", the first pass leaves "2048
    // 12:34" and the second leaves "12:34". A text with fewer than two spaces gives an empty
    // string.
    for (int word = 0; word < 2; ++word) {
        const std::size_t space = fingerprint.find(' ');
        if (space == std::string_view::npos)
            return {};
        fingerprint.remove_prefix(space + 1);
    }
    return std::string(fingerprint);
}

// "ssh-rsa 2048 12:34:..." -> "ssh-rsa 2048".
std::string TypeAndBits(std::string_view fingerprint)
{
    const std::size_t first = fingerprint.find(' ');
    // The second space is searched after the first. A text with one space or none gives an empty
    // string rather than a partial type.
    const std::size_t second = first == std::string_view::npos ? first : fingerprint.find(' ', first + 1);
    return second == std::string_view::npos ? std::string() : std::string(fingerprint.substr(0, second));
}

// SSH-1: the cipher by its identifier (1 triple DES, 2 Blowfish, 4 DES); hash and key exchange as the
// record always names them; the host key as an SSH-2 RSA key would be shown.
void ReportSsh1(const v1::Client &v1, SshSession &session, SecurityInfo *info)
{
    info->protocol = qsProtocolSSH1;
    const v1::CipherInfo *cipher = v1.ChosenCipher();
    // Any identifier other than 1 or 2 is reported as DES.
    info->cipher = cipher == nullptr           ? qsCipherUnknown
                   : cipher->identifier == 1 ? qsCipherDES3
                   : cipher->identifier == 2 ? qsCipherBlowfish
                                             : qsCipherDES;
    info->cipherStrength = cipher != nullptr ? cipher->keyBits : 0;
    info->hash = qsHashSHA;
    info->hashStrength = 160;
    info->keyExchange = qsKeyExchangeDH;
    info->certificateStatus = qsCertificateNone;
    const v1::RsaKey &key = v1.ServerKeys().hostKey;
    // An empty modulus means no host key is known yet. The fingerprint then stays empty, and both
    // strings derived from it do too.
    const std::string fingerprint =
        key.modulus.empty() ? "" : FormatFingerprint("ssh-rsa", static_cast<int>(key.bits), v1::HostKeyBlob(key));
    // The text lives in the session so that the subject and issuer pointers stay valid after the
    // call returns, until the next call rewrites them.
    session.fingerprint = DigestOnly(fingerprint);
    session.hostKeyType = TypeAndBits(fingerprint);
    info->subject = session.fingerprint.c_str();
    info->issuer = session.hostKeyType.c_str();
}

}  // namespace

// Returns 0 for an unknown handle or when StartSecurityInfo refuses `info`. It returns 1
// otherwise, even for a session with no connection, which reports only an unknown protocol.
int SshGetSecurityInfo(ClientHandle handle, SecurityInfo *info)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr || !StartSecurityInfo(info))
        return 0;
    if (session->link == nullptr) {
        info->protocol = qsProtocolUnknown;
        return 1;
    }
    // An SSH-1 client stands in for the transport's negotiation, so its report replaces the SSH-2
    // one.
    if (const v1::Client *v1 = session->link->Ssh1()) {
        ReportSsh1(*v1, *session, info);
        return 1;
    }
    const SshTransport &transport = session->link->Transport();
    const NegotiatedSuite &suite = transport.Kex().Suite();
    // With no server version line yet, the protocol is unknown. The suite fields below are still
    // read, and null entries map to unknown or none.
    info->protocol = transport.ServerVersion().empty() ? qsProtocolUnknown : qsProtocolSSH2;
    info->cipher = CipherConstant(suite.cipherOut);
    info->cipherStrength = suite.cipherOut != nullptr ? suite.cipherOut->keyBits : 0;
    info->hash = HashConstant(suite.cipherOut, suite.macOut);
    info->hashStrength = HashBits(suite.cipherOut, suite.macOut);
    // A key exchange over a curve reports ECDH, and any other reports DH.
    info->keyExchange = suite.kex == nullptr ? qsKeyExchangeNone
                        : suite.kex->curve   ? qsKeyExchangeECDH
                                             : qsKeyExchangeDH;
    info->certificateStatus = qsCertificateNone;
    session->fingerprint = DigestOnly(transport.Kex().Fingerprint());
    session->hostKeyType = TypeAndBits(transport.Kex().Fingerprint());
    info->subject = session->fingerprint.c_str();
    info->issuer = session->hostKeyType.c_str();
    return 1;
}

}  // namespace qs::ssh
