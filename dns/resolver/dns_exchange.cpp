// The exchange with the name servers: every slot in order, for as many passes as the retry count.
#include "dns/resolver/dns_exchange.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "core/net/host_port.h"
#include "core/net/network_error.h"
#include "core/net/socket_api.h"
#include "core/net/socket_connect.h"
#include "core/net/socket_options.h"
#include "core/net/socket_wait.h"
#include "core/session/session_wait.h"
#include "dns/lib/dns_header.h"
#include "dns/lib/dns_message.h"
#include "dns/resolver/dns_session.h"
#include "platform/base/thread.h"

namespace qs {
namespace {

// Every UDP attempt of one exchange, for matching replies to what was sent.
constexpr std::size_t kMaxAttempts = static_cast<std::size_t>(kDnsMaxRetries) * kDnsNameServerSlots;
constexpr std::size_t kLengthPrefix = 2;
constexpr DWORD kNoLimit = 0;

struct Attempt {
    std::uint16_t id;
    std::uint32_t address;
    std::uint16_t port;
};

// kIgnored: a datagram that is not a reply of this exchange, waited past.
enum class Outcome { kAccepted, kNextSlot, kSwitchToTcp, kFailed, kIgnored };
enum class Ready { kReady, kTimedOut, kFailed };

std::uint16_t MessageId(std::span<const std::uint8_t> message)
{
    return static_cast<std::uint16_t>(message[0] << 8 | message[1]);
}

class Exchange {
  public:
    Exchange(ClientHandle handle, std::span<std::uint8_t> query, std::span<std::uint8_t> reply)
        : handle_(handle), query_(query), reply_(reply)
    {}

    int Run();

  private:
    // The session is looked up again after every wait (a handler run inside it may have freed the
    // session); in between, the pointer stays valid.
    bool Refresh()
    {
        session_ = DnsSessions().Lookup(handle_);
        return session_ != nullptr;
    }
    std::uint16_t NextId();
    void CloseSocket();
    int Finish(Outcome outcome);
    // The rest of the attempt's time as a wait limit; 0 once it is spent.
    std::uint32_t Remaining(DWORD start) const;
    Ready WaitReadable(DWORD start);
    Outcome Udp(const NameServerSlot &slot);
    Outcome ReceiveDatagram();
    Outcome Tcp(const NameServerSlot &slot);
    Outcome Connect(const NameServerSlot &slot, DWORD start);
    // kAccepted when all `size` octets arrived, else what ended the read (`closedError` recorded when
    // the server closes the connection first).
    Outcome ReadStream(std::uint8_t *into, std::size_t size, DWORD start, std::uint32_t closedError);
    Outcome Record(std::uint32_t error)
    {
        recorded_ = error;
        return Outcome::kNextSlot;
    }

    ClientHandle handle_;
    DnsSession *session_ = nullptr;
    std::span<std::uint8_t> query_;
    std::span<std::uint8_t> reply_;
    bool tcp_ = false;
    bool firstAttempt_ = true;
    std::uint16_t lastId_ = 0;
    DWORD limitMs_ = kNoLimit;
    Attempt attempts_[kMaxAttempts] = {};
    std::size_t attemptCount_ = 0;
    std::uint32_t recorded_ = 0;
    std::uint32_t answeredBy_ = 0;
    int replyLength_ = 0;
};

std::uint16_t Exchange::NextId()
{
    lastId_ = firstAttempt_ ? MessageId(query_) : static_cast<std::uint16_t>(lastId_ + 1);
    firstAttempt_ = false;
    DnsSetMessageId(query_, lastId_);
    return lastId_;
}

void Exchange::CloseSocket()
{
    if (session_ != nullptr && session_->socket != ws::INVALID_SOCKET) {
        sock::closesocket(session_->socket);
        session_->socket = ws::INVALID_SOCKET;
    }
}

std::uint32_t Exchange::Remaining(DWORD start) const
{
    if (limitMs_ == kNoLimit)
        return kWaitForever;
    const DWORD elapsed = GetTickCount() - start;
    return elapsed < limitMs_ ? limitMs_ - elapsed : 0;
}

// Readiness can be spurious, so the socket is non-blocking: a receive then reports that it would block
// instead of hanging.
Ready Exchange::WaitReadable(DWORD start)
{
    const std::uint32_t remaining = Remaining(start);
    const int ready = remaining == 0 ? 0
                                     : PumpingWait(session_->socket, kSocketReadable, remaining,
                                                   SessionWaitCheck(DnsSessions(), handle_));
    if (!Refresh() || ready < 0)
        return Ready::kFailed;
    return ready == 0 ? Ready::kTimedOut : Ready::kReady;
}

Outcome Exchange::Udp(const NameServerSlot &slot)
{
    const std::uint16_t id = NextId();
    if (session_->socket == ws::INVALID_SOCKET) {
        session_->socket = sock::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        if (session_->socket == ws::INVALID_SOCKET)
            return Record(ErrorNumber(StoreNetworkError(qsErrorOutOfBuffers)));
        SetNonBlocking(session_->socket, true);
    }
    if (attemptCount_ < kMaxAttempts)
        attempts_[attemptCount_++] = Attempt{id, slot.address, slot.port};
    const ws::sockaddr_in to = InetAddress(slot.address, slot.port);
    const int length = static_cast<int>(query_.size());
    if (sock::sendto(session_->socket, reinterpret_cast<const char *>(query_.data()), length, 0,
                     reinterpret_cast<const ws::sockaddr *>(&to), sizeof to) != length)
        return Outcome::kNextSlot;
    const DWORD start = GetTickCount();
    for (;;) {
        const Ready ready = WaitReadable(start);
        if (ready == Ready::kFailed)
            return Outcome::kFailed;
        if (ready == Ready::kTimedOut)
            return Record(qsErrorOperationTimeout);
        const Outcome outcome = ReceiveDatagram();
        if (outcome != Outcome::kIgnored)
            return outcome;
    }
}

// One datagram: a reply of this exchange, a fault of an asked server, or something to wait past.
Outcome Exchange::ReceiveDatagram()
{
    ws::sockaddr_in from{};
    int fromLength = sizeof from;
    const int received = sock::recvfrom(session_->socket, reinterpret_cast<char *>(reply_.data()),
                                        static_cast<int>(std::min(reply_.size(), kDnsMessageSize)), 0,
                                        reinterpret_cast<ws::sockaddr *>(&from), &fromLength);
    if (received < 0) {
        // A datagram larger than any reply to a query without extensions is not one of ours; a
        // readiness that was spurious has nothing to take.
        const int error = sock::WSAGetLastError();
        if (error == ws::WSAEMSGSIZE || error == ws::WSAEWOULDBLOCK)
            return Outcome::kIgnored;
        return Record(qsErrorInvalidServerResponse);
    }
    const auto asked = [&](const Attempt &a) { return a.address == from.sin_addr.s_addr && a.port == from.sin_port; };
    const Attempt *begin = attempts_, *end = attempts_ + attemptCount_;
    // Anyone who guesses the port can send an empty or short datagram; the answer may be right behind it.
    if (received < static_cast<int>(kDnsHeaderSize) || std::none_of(begin, end, asked))
        return Outcome::kIgnored;
    const std::uint16_t id = MessageId(reply_);
    const auto sent = [&](const Attempt &a) { return asked(a) && a.id == id; };
    const std::span<const std::uint8_t> reply = reply_.first(static_cast<std::size_t>(received));
    if (std::none_of(begin, end, sent) || !DnsReplyAnswersQuery(reply, query_))
        return Outcome::kIgnored;
    DnsReader reader(reply);
    DnsHeader header;
    if (DnsReadHeader(reader, &header) && header.IsTruncated())
        return Outcome::kSwitchToTcp;
    answeredBy_ = from.sin_addr.s_addr;
    replyLength_ = received;
    return Outcome::kAccepted;
}

Outcome Exchange::Connect(const NameServerSlot &slot, DWORD start)
{
    session_->socket = sock::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (session_->socket == ws::INVALID_SOCKET)
        return Record(ErrorNumber(StoreNetworkError(qsErrorOutOfBuffers)));
    SetNonBlocking(session_->socket, true);
    const ConnectResult result = ConnectWithin(session_->socket, InetAddress(slot.address, slot.port), Remaining(start),
                                               SessionWaitCheck(DnsSessions(), handle_));
    if (!Refresh() || result == ConnectResult::kStopped)
        return Outcome::kFailed;
    if (result == ConnectResult::kConnected)
        return Outcome::kAccepted;
    // A server that does not take the connection refuses the request.
    const bool timedOut = ErrorNumber(GetErrorCode()) == qsErrorOperationTimeout;
    return Record(timedOut ? qsErrorOperationTimeout : qsErrorHostNameRefused);
}

Outcome Exchange::ReadStream(std::uint8_t *into, std::size_t size, DWORD start, std::uint32_t closedError)
{
    for (std::size_t got = 0; got < size;) {
        const Ready ready = WaitReadable(start);
        if (ready == Ready::kFailed)
            return Outcome::kFailed;
        if (ready == Ready::kTimedOut)
            return Record(qsErrorOperationTimeout);
        const int received =
            sock::recv(session_->socket, reinterpret_cast<char *>(into + got), static_cast<int>(size - got), 0);
        if (received == 0)
            return Record(closedError);
        if (received < 0) {
            if (sock::WSAGetLastError() == ws::WSAEWOULDBLOCK)
                continue;
            return Record(ErrorNumber(StoreNetworkError(qsErrorConnectionReset)));
        }
        got += static_cast<std::size_t>(received);
    }
    return Outcome::kAccepted;
}

Outcome Exchange::Tcp(const NameServerSlot &slot)
{
    const std::uint16_t id = NextId();
    const DWORD start = GetTickCount();
    CloseSocket();
    Outcome outcome = Connect(slot, start);
    if (outcome != Outcome::kAccepted)
        return outcome;
    std::uint8_t framed[kLengthPrefix + kDnsMessageSize];
    const std::size_t length = std::min(query_.size(), kDnsMessageSize);
    framed[0] = static_cast<std::uint8_t>(length >> 8);
    framed[1] = static_cast<std::uint8_t>(length);
    std::copy_n(query_.begin(), length, framed + kLengthPrefix);
    const int total = static_cast<int>(kLengthPrefix + length);
    if (sock::send(session_->socket, reinterpret_cast<const char *>(framed), total, 0) != total)
        return Record(qsErrorInvalidServerResponse);

    std::uint8_t prefix[kLengthPrefix];
    outcome = ReadStream(prefix, sizeof prefix, start, qsErrorNoServerResponse);
    if (outcome != Outcome::kAccepted)
        return outcome;
    // The whole reply is read: a cut one would be taken for all there is.
    const std::size_t size = static_cast<std::size_t>(prefix[0] << 8 | prefix[1]);
    if (size > reply_.size())
        return Record(qsErrorBufferTooSmall);
    if (size < kDnsHeaderSize)
        return Record(qsErrorInvalidServerResponse);
    outcome = ReadStream(reply_.data(), size, start, qsErrorInvalidServerResponse);
    if (outcome != Outcome::kAccepted)
        return outcome;
    const std::span<const std::uint8_t> reply = reply_.first(size);
    if (MessageId(reply) != id || !DnsReplyAnswersQuery(reply, query_))
        return Record(qsErrorInvalidServerResponse);
    answeredBy_ = slot.address;
    replyLength_ = static_cast<int>(size);
    return Outcome::kAccepted;
}

int Exchange::Finish(Outcome outcome)
{
    if (session_ == nullptr)
        return -1;
    CloseSocket();
    session_->blocking = false;
    if (outcome != Outcome::kAccepted)
        return -1;
    session_->answeredServer = answeredBy_;
    session_->queryCounter = lastId_;
    return replyLength_;
}

int Exchange::Run()
{
    if (!Refresh())
        return -1;
    if (session_->blocking) {
        SetErrorCode(qsErrorOperationInProgress);
        return -1;
    }
    if (query_.size() < kDnsHeaderSize || reply_.size() < kDnsHeaderSize) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    session_->cancel = false;
    session_->answeredServer = kNoAddress;
    session_->blocking = true;
    tcp_ = query_.size() > kDnsUdpQuerySize;
    limitMs_ = static_cast<DWORD>(session_->timeout) * 1000;
    const int passes = session_->retries;
    NameServerSlot slots[kDnsNameServerSlots];
    std::copy(std::begin(session_->slots), std::end(session_->slots), slots);
    CloseSocket();

    for (int pass = 0; pass < passes; ++pass) {
        for (const NameServerSlot &slot : slots) {
            if (slot.address == 0)
                continue;
            if (session_->cancel) {
                SetErrorCode(qsErrorOperationCanceled);
                return Finish(Outcome::kFailed);
            }
            const Outcome outcome = tcp_ ? Tcp(slot) : Udp(slot);
            if (outcome == Outcome::kAccepted || outcome == Outcome::kFailed)
                return Finish(outcome);
            if (tcp_)
                CloseSocket();
            if (outcome == Outcome::kSwitchToTcp) {
                // The rest of this pass and a full set of passes after it go over TCP.
                CloseSocket();
                tcp_ = true;
                pass = -1;
            }
        }
    }
    SetErrorCode(recorded_ != 0 ? recorded_ : qsErrorHostNameRefused);
    return Finish(Outcome::kFailed);
}

}  // namespace

int DnsSendQuery(ClientHandle handle, std::span<std::uint8_t> query, std::span<std::uint8_t> reply)
{
    return Exchange(handle, query, reply).Run();
}

}  // namespace qs
