// What SshGetSecurityInfo reports: the protocol, the outgoing cipher and MAC that were negotiated, and
// the server key's fingerprint.
#include <string_view>

#include "core/error/last_error.h"
#include "ssh/algorithms/cipher.h"
#include "ssh/algorithms/mac.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"

namespace qs::ssh {
namespace {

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
        return qsCipherAES;
    case CipherList::SingleDes:
        return qsCipherDES;
    case CipherList::Arcfour:
        return qsCipherRC4;
    }
    return qsCipherUnknown;
}

std::uint32_t HashConstant(const SshMac *mac)
{
    if (mac == nullptr)
        return qsHashNone;
    const std::string_view digest = mac->digest;
    return digest == "MD5" ? qsHashMD5 : digest == "SHA1" ? qsHashSHA : qsHashUnknown;
}

// "ssh-rsa 2048 12:34:..." -> "12:34:...".
std::string DigestOnly(std::string_view fingerprint)
{
    for (int word = 0; word < 2; ++word) {
        const std::size_t space = fingerprint.find(' ');
        if (space == std::string_view::npos)
            return {};
        fingerprint.remove_prefix(space + 1);
    }
    return std::string(fingerprint);
}

}  // namespace

int SshGetSecurityInfo(ClientHandle handle, SecurityInfo *info)
{
    SshSession *session = TheSshLibrary().Lookup(handle);
    if (session == nullptr || !StartSecurityInfo(info))
        return 0;
    if (session->link == nullptr) {
        info->protocol = qsProtocolUnknown;
        return 1;
    }
    const SshTransport &transport = session->link->Transport();
    const NegotiatedSuite &suite = transport.Kex().Suite();
    info->protocol = transport.ServerVersion().empty() ? qsProtocolUnknown : qsProtocolSSH2;
    info->cipher = CipherConstant(suite.cipherOut);
    info->cipherStrength = suite.cipherOut != nullptr ? suite.cipherOut->keyBits : 0;
    // The MAC that runs, and the bits it sends (the -96 variants send 96).
    info->hash = HashConstant(suite.macOut);
    info->hashStrength = suite.macOut != nullptr ? suite.macOut->macBytes * 8 : 0;
    info->keyExchange = suite.kex != nullptr ? qsKeyExchangeDH : qsKeyExchangeNone;
    info->certificateStatus = qsCertificateNone;
    session->fingerprint = DigestOnly(transport.Kex().Fingerprint());
    info->subject = session->fingerprint.c_str();
    return 1;
}

}  // namespace qs::ssh
