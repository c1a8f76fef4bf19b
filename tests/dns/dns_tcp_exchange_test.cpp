// The exchange over TCP against scripted servers on loopback: whole replies up to the largest a length
// prefix can announce, and each way a server can fail reported as what it is.
//
// The servers here are scripted (tests/ssh/proxy/scripted_peer.h): Debian's DNS servers cannot be made
// to send cut, empty or foreign replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dns/lib/dns_message.h"
#include "dns/resolver/dns_exchange.h"
#include "tests/dns/message_builder.h"
#include "tests/dns/resolver_fixture.h"
#include "tests/dns/scripted_dns_server.h"
#include "tests/ssh/proxy/scripted_peer.h"

namespace qs::test {
namespace {

constexpr char kName[] = "long.test";
constexpr std::size_t kPadding = 255;

std::string Text(const std::vector<std::uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string LengthPrefix(std::size_t length)
{
    return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
}

std::string Framed(const std::vector<std::uint8_t> &message) { return LengthPrefix(message.size()) + Text(message); }

// A query too long for UDP (so the exchange starts over TCP): the question and a record of padding.
std::vector<std::uint8_t> LongQuery()
{
    MessageBuilder query(0x0100, 0x2345);
    query.Question(kName, kDnsTypeMX).Record("pad.test", kDnsTypeNULL);
    for (int i = 0; i < 3; ++i)
        query.String(std::string(kPadding, 'p'));
    return query.Build();
}

// A reply to LongQuery with ID `id`, grown to `size` octets by one record of zeros in the additional
// section.
std::vector<std::uint8_t> ReplyOfSize(std::uint16_t id, std::size_t size)
{
    MessageBuilder builder(0x8180, id);
    builder.Question(kName, kDnsTypeMX).Record(kName, kDnsTypeMX).U16(10).Name("mx.long.test");
    std::vector<std::uint8_t> reply = builder.Build();
    const std::uint8_t filler[] = {0, 0, kDnsTypeNULL, 0, 1, 0, 0, 0, 0};  // root owner, NULL, IN, TTL 0
    const std::size_t data = size - reply.size() - sizeof filler - 2;
    reply[11] = 1;  // one additional record
    reply.insert(reply.end(), std::begin(filler), std::end(filler));
    reply.push_back(static_cast<std::uint8_t>(data >> 8));
    reply.push_back(static_cast<std::uint8_t>(data & 0xFF));
    reply.resize(size, 0);
    return reply;
}

// Takes one length-prefixed query, sends what `answer` makes of its ID and closes the connection.
ScriptedPeer::Script Answering(std::function<std::string(std::uint16_t id)> answer)
{
    return [answer = std::move(answer)](PeerConnection &connection) {
        const std::string prefix = connection.Read(2);
        if (prefix.size() != 2)
            return;
        const std::string query = connection.Read(
            static_cast<std::size_t>(static_cast<std::uint8_t>(prefix[0]) << 8 | static_cast<std::uint8_t>(prefix[1])));
        if (query.size() < 2)
            return;
        connection.Send(answer(static_cast<std::uint16_t>(static_cast<std::uint8_t>(query[0]) << 8 |
                                                          static_cast<std::uint8_t>(query[1]))));
    };
}

class TcpExchangeTest : public ResolverTest {
  protected:
    // Sends LongQuery to the one server at `port` and receives into a reply buffer of `capacity`.
    int Send(int port, std::vector<std::uint8_t> *reply, std::size_t capacity = kDnsReplyCap)
    {
        UseServer(0, "127.0.0.1", port);
        query_ = LongQuery();
        reply->assign(capacity, 0);
        return DnsSendQuery(handle_, query_, *reply);
    }

    std::vector<std::uint8_t> query_;
};

TEST_F(TcpExchangeTest, RepliesAreReadWholeUpToTheLargestLength)
{
    for (const std::size_t size : {std::size_t{1025}, std::size_t{4096}, kDnsReplyCap}) {
        std::string sent;
        std::vector<std::uint8_t> reply;
        int received = 0;
        {
            ScriptedPeer server(Answering([&](std::uint16_t id) {
                sent = Text(ReplyOfSize(id, size));
                return LengthPrefix(sent.size()) + sent;
            }));
            received = Send(server.port(), &reply);
        }  // the server's thread has ended: what it sent can be read
        ASSERT_EQ(received, static_cast<int>(size)) << size << ": error " << Error();
        EXPECT_EQ(std::string(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(size)), sent) << size;
    }
}

TEST_F(TcpExchangeTest, FailuresReportTheirOwnCause)
{
    DnsSetTimeout(handle_, 1);
    struct Case {
        const char *what;
        std::function<std::string(std::uint16_t id)> answer;
        std::uint32_t error;
    } cases[] = {
        {"closed before the length", [](std::uint16_t) { return std::string(); }, qsErrorNoServerResponse},
        {"zero length", [](std::uint16_t) { return LengthPrefix(0); }, qsErrorInvalidServerResponse},
        {"cut short", [](std::uint16_t id) { return Framed(ReplyOfSize(id, 300)).substr(0, 40); },
         qsErrorInvalidServerResponse},
        {"garbage", [](std::uint16_t) { return LengthPrefix(40) + std::string(40, '\x5A'); },
         qsErrorInvalidServerResponse},
        {"another ID", [](std::uint16_t id) { return Framed(ReplyOfSize(static_cast<std::uint16_t>(id + 1), 300)); },
         qsErrorInvalidServerResponse},
        {"longer than the buffer", [](std::uint16_t id) { return Framed(ReplyOfSize(id, 2048)); },
         qsErrorBufferTooSmall},
    };
    for (const Case &c : cases) {
        ScriptedPeer server(Answering(c.answer));
        std::vector<std::uint8_t> reply;
        EXPECT_EQ(Send(server.port(), &reply, c.error == qsErrorBufferTooSmall ? 1024 : kDnsReplyCap), -1) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
    }

    ScriptedPeer stalled([](PeerConnection &connection) { connection.WaitForClose(); });
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(Send(stalled.port(), &reply), -1);
    EXPECT_EQ(Error(), qsErrorOperationTimeout);
}

// Through the lookups: a truncated UDP answer moves the exchange to TCP, where the mail exchangers
// follow more than 1024 octets of aliases.
TEST_F(TcpExchangeTest, MailExchangersBeyondTheFirstKilobyteAreListed)
{
    ScriptedDnsServer truncating("127.0.0.2", RepliesWith(0x8780));  // TC set
    ScriptedPeer server(Answering([](std::uint16_t id) {
        MessageBuilder builder(0x8180, id);
        builder.Question("mail.test", kDnsTypeMX);
        for (int i = 0; i < 80; ++i)
            builder.Record("mail.test", kDnsTypeCNAME).Name(("alias-" + std::to_string(i) + ".elsewhere.test").c_str());
        builder.Record("mail.test", kDnsTypeMX).U16(20).Name("second.mail.test");
        builder.Record("mail.test", kDnsTypeMX).U16(10).Name("first.mail.test");
        return Framed(builder.Build());
    }));
    UseServer(0, "127.0.0.2", truncating.port());
    UseServer(1, "127.0.0.1", server.port());
    ASSERT_EQ(DnsGetMailExchanges(handle_, "mail.test", 0), 2) << "error " << Error();
    const DnsMailExchangeList *list = DnsGetMailExchangeList(handle_);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->At(0).name, "first.mail.test");
    EXPECT_STREQ(list->At(1).name, "second.mail.test");
}

}  // namespace
}  // namespace qs::test
