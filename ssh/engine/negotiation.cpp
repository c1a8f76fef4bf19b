/*
 * Builds the client's KEXINIT payload and picks one algorithm per category from the server's
 * KEXINIT. Both functions turn the same AlgorithmOffer into comma-separated name-lists through
 * Names, so an error detail shows the lists we sent, apart from the extra names of the first
 * KEXINIT. Negotiate parses the whole server message before choosing anything. It then takes, per
 * category, the first of our items that the server also lists. It reports the first empty category
 * in wire order, and only then fills the caller's suite.
 */
#include "ssh/engine/negotiation.h"

#include <array>
#include <iterator>
#include <string>

#include "core/error/last_error.h"
#include "core/trace/trace_library.h"
#include "ssh/algorithms/aead.h"
#include "ssh/algorithms/random.h"
#include "ssh/wire/name_list.h"
#include "ssh/wire/wire_writer.h"

namespace qs::ssh {
namespace {

// Used both to generate our cookie and to read the server's, which must be exactly this long.
constexpr std::size_t kCookieBytes = 16;

template <typename T, typename NameOf>
std::string JoinNames(const std::vector<const T *> &items, NameOf name)
{
    std::string list;
    for (const T *item : items) {
        if (!list.empty())
            list += ',';
        list += name(*item);
    }
    return list;
}

// The first client item whose name is an item of the server's list.
template <typename T, typename NameOf>
const T *FirstCommon(const std::vector<const T *> &items, std::string_view serverList, NameOf name)
{
    for (const T *item : items) {
        if (NameListContains(serverList, name(*item)))
            return item;
    }
    return nullptr;
}

std::array<const SshCompression *, 3> CompressionOrder(bool zlibFirst)
{
    const SshCompression *none = FindCompression("none");
    const SshCompression *delayed = FindCompression("zlib@openssh.com");
    const SshCompression *zlib = FindCompression("zlib");
    if (zlibFirst)
        return {delayed, zlib, none};
    return {none, delayed, zlib};
}

// The server's list is only tested for membership, so our fixed order decides. For example, the
// server's "zlib,none" with zlibFirst false gives "none".
const SshCompression *ChooseCompression(bool zlibFirst, std::string_view serverList)
{
    for (const SshCompression *c : CompressionOrder(zlibFirst)) {
        if (NameListContains(serverList, c->wireName))
            return c;
    }
    return nullptr;
}

// Records the code and returns false, so callers can write return Fail(...).
bool Fail(ErrorCode code)
{
    SetErrorCode(code);
    return false;
}

// Our names per category, comma-separated as KEXINIT carries them.
struct OfferedNames {
    std::string kex, hostKeys, ciphers, macs, compression;
};

OfferedNames Names(const AlgorithmOffer &offer)
{
    const auto order = CompressionOrder(offer.compressionFirst);
    return {JoinNames(offer.kex, [](const SshKex &k) { return k.wireName; }),
            JoinNames(offer.hostKeys, [](const SshHostKey &h) { return h.name; }),
            JoinNames(offer.ciphers, [](const SshCipher &c) { return c.wireName; }),
            JoinNames(offer.macs, [](const SshMac &m) { return m.wireName; }),
            JoinNames(std::vector<const SshCompression *>(order.begin(), order.end()),
                      [](const SshCompression &c) { return c.wireName; })};
}

// A category with nothing in common: the error says which, with both offers (the server's names are
// printable ASCII, as the name-list reader has checked), and so does the trace.
bool NoCommonAlgorithm(std::string_view category, std::string_view ours, std::string_view theirs)
{
    SetErrorCode(qsErrorProtocolNotSupported);
    std::string detail = "no common ";
    ((((detail += category) += " algorithm; we offer ") += ours) += "; the server offers ") += theirs;
    SetErrorDetail(detail);
    TraceWrite(kTraceError, "SSH key exchange: %s", detail.c_str());
    return false;
}

}  // namespace

bool BuildKexInit(const AlgorithmOffer &offer, bool first, std::vector<std::uint8_t> &payload)
{
    std::array<std::uint8_t, kCookieBytes> cookie{};
    if (!RandomFill(cookie))
        return false;
    OfferedNames names = Names(offer);
    if (first) {
        // Appended to the sent names only. Negotiate walks offer.kex, so these names can never be
        // chosen as the method.
        for (const std::string_view extra : {kExtInfoClient, kStrictKexClient})
            (names.kex += ',') += extra;
    }
    payload.clear();
    WireWriter w(payload, kMaxKexInitBytes);
    w.U8(kMsgKexInit);
    w.Bytes(cookie);
    // Each of our lists goes out twice, once per direction, in the category order of RFC 4253:
    // kex, host key, then cipher, MAC and compression, each client-to-server before
    // server-to-client.
    for (const std::string *list : {&names.kex, &names.hostKeys, &names.ciphers, &names.ciphers, &names.macs,
                                    &names.macs, &names.compression, &names.compression})
        w.String(std::string_view(*list));
    // The two language lists are empty.
    w.String(std::string_view());
    w.String(std::string_view());
    // first_kex_packet_follows is false, so no guessed packet follows ours.
    w.Bool(false);
    w.U32(0);
    // The writer is capped at kMaxKexInitBytes; an offer too long for it fails here instead of
    // producing a cut-off message.
    if (!w.Ok())
        return Fail(qsErrorInvalidParameter);
    return true;
}

bool Negotiate(const AlgorithmOffer &offer, ByteView serverPayload, NegotiatedSuite &suite)
{
    // Cleared first so that every failure path leaves the suite empty.
    suite = {};
    WireReader r(serverPayload);
    std::uint8_t type = 0;
    ByteView cookie;
    std::array<std::string_view, 10> lists;
    bool guessFollows = false;
    std::uint32_t reserved = 0;
    // Ten name-lists follow the cookie: eight algorithm lists and two language lists. Finish
    // rejects trailing bytes.
    bool ok = r.U8(type) && type == kMsgKexInit && r.Bytes(kCookieBytes, cookie);
    for (std::string_view &list : lists)
        ok = ok && r.NameList(list);
    ok = ok && r.Bool(guessFollows) && r.U32(reserved) && r.Finish();
    if (!ok)
        return Fail(qsErrorInvalidServerResponse);

    NegotiatedSuite chosen;
    // Our preference wins. For example, we offer [a, b] and the server sends "b,a": the result is
    // a.
    chosen.kex = FirstCommon(offer.kex, lists[0], [](const SshKex &k) { return k.wireName; });
    chosen.hostKey = FirstCommon(offer.hostKeys, lists[1], [](const SshHostKey &h) { return h.name; });
    const auto cipherName = [](const SshCipher &c) { return c.wireName; };
    chosen.cipherOut = FirstCommon(offer.ciphers, lists[2], cipherName);
    chosen.cipherIn = FirstCommon(offer.ciphers, lists[3], cipherName);
    const auto macName = [](const SshMac &m) { return m.wireName; };
    // An authenticated cipher brings its own tag: the MAC lists are not consulted (as OpenSSH does).
    if (chosen.cipherOut && !IsAead(*chosen.cipherOut))
        chosen.macOut = FirstCommon(offer.macs, lists[4], macName);
    if (chosen.cipherIn && !IsAead(*chosen.cipherIn))
        chosen.macIn = FirstCommon(offer.macs, lists[5], macName);
    chosen.compressionOut = ChooseCompression(offer.compressionFirst, lists[6]);
    chosen.compressionIn = ChooseCompression(offer.compressionFirst, lists[7]);
    const OfferedNames ours = Names(offer);
    // In the order of the server's lists: the first category without a match is the one reported.
    const struct {
        bool missing;
        std::string_view category;
        const std::string &ours;
    } categories[] = {
        {!chosen.kex, "key exchange", ours.kex},
        {!chosen.hostKey, "host key", ours.hostKeys},
        {!chosen.cipherOut, "cipher (client to server)", ours.ciphers},
        {!chosen.cipherIn, "cipher (server to client)", ours.ciphers},
        {!chosen.macOut && chosen.cipherOut && !IsAead(*chosen.cipherOut), "MAC (client to server)", ours.macs},
        {!chosen.macIn && chosen.cipherIn && !IsAead(*chosen.cipherIn), "MAC (server to client)", ours.macs},
        {!chosen.compressionOut, "compression (client to server)", ours.compression},
        {!chosen.compressionIn, "compression (server to client)", ours.compression},
    };
    // Row i describes the same category as lists[i], so the server's list in the message matches
    // the row. MAC rows count as missing only under a non-AEAD cipher.
    for (std::size_t i = 0; i < std::size(categories); ++i) {
        if (categories[i].missing)
            return NoCommonAlgorithm(categories[i].category, categories[i].ours, lists[i]);
    }
    // A guessed packet is right only when both first choices of the server are ours.
    const bool guessRight = !offer.kex.empty() && !offer.hostKeys.empty() &&
                            NameListFirst(lists[0]) == offer.kex.front()->wireName &&
                            NameListFirst(lists[1]) == offer.hostKeys.front()->name;
    // For example, if the server guessed and its first kex name differs from ours, its next packet
    // is marked to be skipped.
    chosen.skipGuessedPacket = guessFollows && !guessRight;
    // Only the server's marker is read here; our own marker is in the names we sent.
    chosen.strictKex = NameListContains(lists[0], kStrictKexServer);
    // Assigned only after every category has a match.
    suite = chosen;
    return true;
}

}  // namespace qs::ssh
