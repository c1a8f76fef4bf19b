// The protection of one direction of a connection, replaced as a whole at each NEWKEYS.
#pragma once
#include <algorithm>
#include <memory>

#include "ssh/algorithms/aead.h"
#include "ssh/algorithms/cipher.h"
#include "ssh/algorithms/compression.h"
#include "ssh/algorithms/mac.h"

namespace qs::ssh {

// RFC 4253 6.1: the largest packet_length accepted; larger packets end the connection.
inline constexpr std::size_t kMaxPacketLength = 35000;
// The block size framing uses without a cipher, and its minimum with one.
inline constexpr std::size_t kMinPacketBlock = 8;

// An authenticated cipher (`aead`) replaces both the cipher and the MAC.
struct OutgoingKeys {
    std::unique_ptr<CipherContext> cipher;   // null: no encryption
    std::unique_ptr<MacContext> mac;         // null: no MAC
    std::unique_ptr<AeadContext> aead;       // null: cipher and MAC as above
    std::unique_ptr<Compressor> compressor;  // null: no compression
    bool delayedCompression = false;         // the compressor waits until authentication succeeded
};

struct IncomingKeys {
    std::unique_ptr<CipherContext> cipher;
    std::unique_ptr<MacContext> mac;
    std::unique_ptr<AeadContext> aead;
    std::unique_ptr<Decompressor> decompressor;
    bool delayedCompression = false;
};

// The framing rules both directions share, for OutgoingKeys and IncomingKeys alike.
template <typename Keys>
std::size_t FramingBlockSize(const Keys &keys)
{
    const SshCipher *cipher = keys.aead ? &keys.aead->Descriptor() : keys.cipher ? &keys.cipher->Descriptor() : nullptr;
    return cipher ? std::max<std::size_t>(kMinPacketBlock, cipher->blockSize) : kMinPacketBlock;
}

// The 4-byte length is sent apart from the block encryption (authenticated ciphers, encrypt-then-MAC)
// and is then left out of the block alignment.
template <typename Keys>
bool LengthApart(const Keys &keys)
{
    return keys.aead || (keys.mac && keys.mac->Descriptor().etm);
}

// The MAC or tag after the packet.
template <typename Keys>
std::size_t TrailerBytes(const Keys &keys)
{
    return keys.aead ? kAeadTagBytes : keys.mac ? keys.mac->Descriptor().macBytes : 0;
}

}  // namespace qs::ssh
