/*
 * Runs one key exchange at a time as a state machine: Idle, WaitKexInit, WaitGroup (group exchange
 * only), WaitReply, WaitNewKeys. The server's KEXINIT picks the suite and starts hashInput_, and
 * then the client sends its public value, asking for a group first under group exchange. The reply
 * completes the exchange hash and verifies the host key's signature over it. It then sends
 * NEWKEYS, switches outgoing keys and parks incoming keys in pendingIncoming_ until the server's
 * NEWKEYS. Every failure returns to Idle with a disconnect reason.
 */
#include "ssh/engine/key_exchange.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "ssh/algorithms/hash.h"
#include "ssh/engine/key_derivation.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

// The exchange hash's input: two identification lines, two KEXINITs, the host key and a few integers.
constexpr std::size_t kMaxHashInput = 4 * kMaxKexInitBytes;
// Key-exchange packets the client sends: a type byte and an mpint, or three integers.
constexpr std::size_t kMaxKexPacket = 16 + kMaxMpintBytes;

}  // namespace

KeyExchange::Result KeyExchange::Fail(std::uint32_t reason)
{
    // Dropping the key pairs and pending incoming keys lets the next Start begin from nothing;
    // failReason_ keeps the disconnect reason.
    failReason_ = reason;
    state_ = State::Idle;
    dh_.reset();
    ecdh_.reset();
    pendingIncoming_ = {};
    return Result::Failed;
}

bool KeyExchange::SendKexInit()
{
    if (!BuildKexInit(offer_, !firstDone_, clientKexInit_))
        return false;
    transport_.HoldOutgoing();
    return transport_.SendKexPacket(clientKexInit_);
}

KeyExchange::Result KeyExchange::Start()
{
    // A Start during a running exchange sets an error but returns Continue and leaves that
    // exchange as it is.
    if (state_ != State::Idle) {
        SetErrorCode(qsErrorAlreadyInProgress);
        return Result::Continue;
    }
    if (!SendKexInit())
        return Fail(kDisconnectKeyExchangeFailed);
    state_ = State::WaitKexInit;
    return Result::Continue;
}

const DispatchTable<KeyExchange, KeyExchange::Result> &KeyExchange::Table()
{
    // Built once, on first use. Every message type not listed goes to Unexpected, which fails the
    // exchange.
    static const DispatchTable<KeyExchange, Result> table = [] {
        DispatchTable<KeyExchange, Result> t(&KeyExchange::Unexpected);
        t.On(kMsgKexInit, &KeyExchange::OnKexInit);
        t.On(kMsgKexDhReply, &KeyExchange::OnGroupOrReply);
        t.On(kMsgKexDhGexReply, &KeyExchange::OnGroupExchangeReply);
        t.On(kMsgNewKeys, &KeyExchange::OnNewKeys);
        return t;
    }();
    return table;
}

KeyExchange::Result KeyExchange::Handle(const IncomingPacket &packet)
{
    // When negotiation set skipGuessed_, the first packet in the key-exchange method range is
    // dropped unhandled, once.
    if (skipGuessed_ && packet.type >= kMsgKexDhInit && packet.type <= kLastKexMessage) {
        skipGuessed_ = false;
        return Result::Continue;
    }
    return Table().Dispatch(*this, packet);
}

KeyExchange::Result KeyExchange::Unexpected(const IncomingPacket &)
{
    SetErrorCode(qsErrorUnexpectedServerResponse);
    return Fail(kDisconnectProtocolError);
}

KeyExchange::Result KeyExchange::OnKexInit(const IncomingPacket &packet)
{
    if (state_ == State::Idle) {
        // The server starts a re-keying: our KEXINIT answers it.
        if (!SendKexInit())
            return Fail(kDisconnectKeyExchangeFailed);
        return OnServerKexInit(packet);
    }
    return state_ == State::WaitKexInit ? OnServerKexInit(packet) : Unexpected(packet);
}

KeyExchange::Result KeyExchange::OnGroupOrReply(const IncomingPacket &packet)
{
    if (state_ == State::WaitGroup)
        return OnGroup(packet);
    // The group-exchange GROUP message arrives through the KEXDH_REPLY entry, so the state decides
    // which it is. In WaitReply the type must also match the one the sent init expects.
    return state_ == State::WaitReply && replyType_ == packet.type ? OnReply(packet) : Unexpected(packet);
}

KeyExchange::Result KeyExchange::OnGroupExchangeReply(const IncomingPacket &packet)
{
    return state_ == State::WaitReply && replyType_ == packet.type ? OnReply(packet) : Unexpected(packet);
}

KeyExchange::Result KeyExchange::OnServerKexInit(const IncomingPacket &packet)
{
    if (!Negotiate(offer_, packet.payload, suite_))
        return Fail(kDisconnectKeyExchangeFailed);
    if (!firstDone_) {
        // strict_ is fixed by the first exchange; re-keyings keep it.
        strict_ = suite_.strictKex;
        // Under strict key exchange nothing may come before the server's first KEXINIT.
        if (strict_ && packet.sequence != 0) {
            SetErrorCode(qsErrorUnexpectedServerResponse);
            return Fail(kDisconnectProtocolError);
        }
    }
    skipGuessed_ = suite_.skipGuessedPacket;
    // hashInput_ restarts for every exchange and is extended with the reply's fields later,
    // bounded by kMaxHashInput.
    hashInput_.clear();
    WireWriter h(hashInput_, kMaxHashInput);
    h.String(std::string_view(clientVersion_));
    h.String(std::string_view(serverVersion_));
    h.String(ByteView(clientKexInit_));
    h.String(packet.payload);
    if (!h.Ok()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return Fail(kDisconnectKeyExchangeFailed);
    }
    // The larger cipher key size, capped at the hash's bit length: 256-bit keys with SHA-256 give
    // 256, and with SHA-1 give 160.
    groupBits_ = std::min(std::max(suite_.cipherOut->keyBits, suite_.cipherIn->keyBits), 8 * suite_.kex->hash->hashLen);
    if (suite_.kex->curve) {
        ecdh_ = EcdhKey::Create(suite_.kex->curve);
        replyType_ = kMsgKexDhReply;
        if (!ecdh_ || !SendInit())
            return Fail(kDisconnectKeyExchangeFailed);
        state_ = State::WaitReply;
        return Result::Continue;
    }
    if (!suite_.kex->groupExchange) {
        dh_ = DiffieHellman::Create(suite_.kex->group);
        replyType_ = kMsgKexDhReply;
        if (!dh_ || !SendInit())
            return Fail(kDisconnectKeyExchangeFailed);
        state_ = State::WaitReply;
        return Result::Continue;
    }
    // Doubles from 512 for each 64 bits of groupBits_: 160 gives 512 << 2 = 2048, and 256 gives
    // 512 << 3 = 4096.
    requestBits_ = 512u << ((groupBits_ - 1) / 64);
    std::vector<std::uint8_t> request;
    WireWriter w(request, kMaxKexPacket);
    // Minimum, preferred and maximum sizes. The same three values go into the exchange hash at the
    // reply, so requestBits_ must not change before then.
    w.U8(kMsgKexDhGexRequest);
    w.U32(kGexMinBits);
    w.U32(requestBits_);
    w.U32(kGexMaxBits);
    if (!transport_.SendKexPacket(request))
        return Fail(kDisconnectKeyExchangeFailed);
    state_ = State::WaitGroup;
    return Result::Continue;
}

bool KeyExchange::SendInit()
{
    std::vector<std::uint8_t> init;
    WireWriter w(init, kMaxKexPacket);
    if (ecdh_) {
        // KEX_ECDH_INIT has the number of KEXDH_INIT and Q_C as a string.
        e_ = ecdh_->PublicValue();
        w.U8(kMsgKexDhInit);
        w.String(ByteView(e_));
        return w.Ok() && transport_.SendKexPacket(init);
    }
    if (!dh_->GenerateKey(static_cast<int>(groupBits_), e_))
        return false;
    // Group exchange has its own init number, while a fixed group uses KEXDH_INIT, the same number
    // ECDH uses.
    w.U8(suite_.kex->groupExchange ? kMsgKexDhGexInit : kMsgKexDhInit);
    w.Mpint(e_);
    return w.Ok() && transport_.SendKexPacket(init);
}

KeyExchange::Result KeyExchange::OnGroup(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    ByteView p, g;
    if (!r.Mpint(p) || !r.Mpint(g) || !r.Finish()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return Fail(kDisconnectProtocolError);
    }
    // The helper refuses groups of the wrong size or with a generator outside 1 < g < p - 1.
    dh_ = DiffieHellman::Create(p, g);
    if (!dh_)
        return Fail(kDisconnectKeyExchangeFailed);
    // p and g are kept because the exchange hash needs them once the reply arrives.
    p_.assign(p.begin(), p.end());
    g_.assign(g.begin(), g.end());
    replyType_ = kMsgKexDhGexReply;
    if (!SendInit())
        return Fail(kDisconnectKeyExchangeFailed);
    state_ = State::WaitReply;
    return Result::Continue;
}

KeyExchange::Result KeyExchange::OnReply(const IncomingPacket &packet)
{
    WireReader r = packet.Fields();
    ByteView hostKeyBlob, f, signature;
    // Q_S of an ECDH reply is a string where f is an mpint.
    const bool curve = ecdh_ != nullptr;
    if (!r.String(hostKeyBlob) || !(curve ? r.String(f) : r.Mpint(f)) || !r.String(signature) || !r.Finish()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return Fail(kDisconnectProtocolError);
    }
    SecureBytes k;
    // Refuses f outside 1 < f < p - 1, and points off the curve.
    if (!(curve ? ecdh_->ComputeSecret(f, k) : dh_->ComputeSecret(f, k)))
        return Fail(kDisconnectKeyExchangeFailed);
    // The key pairs have no further use once K is computed.
    dh_.reset();
    ecdh_.reset();

    // Continues hashInput_ from the KEXINIT part: the host key, then the group-exchange request
    // and group when used, then both public values, then K.
    WireWriter h(hashInput_, kMaxHashInput);
    h.String(hostKeyBlob);
    if (suite_.kex->groupExchange) {
        h.U32(kGexMinBits);
        h.U32(requestBits_);
        h.U32(kGexMaxBits);
        h.Mpint(p_);
        h.Mpint(g_);
    }
    if (curve) {
        h.String(ByteView(e_));
        h.String(f);
    } else {
        h.Mpint(e_);
        h.Mpint(f);
    }
    h.Mpint(k.View());
    auto hash = HashContext::Create(*suite_.kex->hash);
    std::array<std::uint8_t, kMaxHashBytes> exchangeHash{};
    const std::size_t hashLen = suite_.kex->hash->hashLen;
    bool ok = h.Ok() && hash && hash->Update(hashInput_) && hash->Finish(exchangeHash);
    // hashInput_ held K, so it is wiped whether or not hashing succeeded.
    OPENSSL_cleanse(hashInput_.data(), hashInput_.size());
    hashInput_.clear();
    if (!ok)
        return Fail(kDisconnectKeyExchangeFailed);
    const ByteView H(exchangeHash.data(), hashLen);

    const std::unique_ptr<HostKey> hostKey = suite_.hostKey->create(hostKeyBlob);
    if (!hostKey || !hostKey->Verify(signature, H))
        return Fail(kDisconnectHostKeyNotVerifiable);
    fingerprint_ = hostKey->Fingerprint();
    hostKeyBits_ = hostKey->Bits();
    hostKeyBlob_.assign(hostKeyBlob.begin(), hostKeyBlob.end());
    // The session id is the first exchange's H and stays the same through every re-keying.
    if (sessionIdLength_ == 0) {
        std::copy(H.begin(), H.end(), sessionId_.begin());
        sessionIdLength_ = hashLen;
    }

    const DerivationInput input{suite_.kex->hash, k.View(), H, SessionId(), omitSecret_};
    OutgoingKeys outgoing;
    if (!MakeOutgoingKeys(input, suite_, outgoing) || !MakeIncomingKeys(input, suite_, pendingIncoming_))
        return Fail(kDisconnectKeyExchangeFailed);
    // NEWKEYS is sent before outgoing traffic switches to the new keys; incoming keys wait for the
    // server's NEWKEYS.
    const std::uint8_t newKeys = kMsgNewKeys;
    if (!transport_.SendKexPacket(ByteView(&newKeys, 1)) || !transport_.SwitchOutgoing(std::move(outgoing)))
        return Fail(kDisconnectKeyExchangeFailed);
    // Cleared so the next exchange starts without this one's values.
    e_.clear();
    p_.clear();
    g_.clear();
    state_ = State::WaitNewKeys;
    return Result::Continue;
}

KeyExchange::Result KeyExchange::OnNewKeys(const IncomingPacket &packet)
{
    if (state_ != State::WaitNewKeys)
        return Unexpected(packet);
    // NEWKEYS must carry nothing. Only then do the keys made at the reply begin to protect
    // incoming packets.
    if (!packet.Fields().Finish()) {
        SetErrorCode(qsErrorInvalidServerResponse);
        return Fail(kDisconnectProtocolError);
    }
    transport_.SwitchIncoming(std::move(pendingIncoming_));
    pendingIncoming_ = {};
    state_ = State::Idle;
    // FirstDone is returned only for the first exchange; re-keyings report Continue.
    if (firstDone_)
        return Result::Continue;
    firstDone_ = true;
    return Result::FirstDone;
}

}  // namespace qs::ssh
