// The codec against a real NSD serving the test zones (tests/peers/start-nsd.sh): queries built here,
// replies fetched over loopback by this test, their text compared with what dig prints for the same
// question. Skips when no server answers on QS_PEER_DNS_PORT.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dns/lib/dns_header.h"
#include "dns/lib/dns_host_answer.h"
#include "dns/lib/dns_mail_exchanges.h"
#include "dns/lib/dns_query.h"
#include "dns/lib/dns_record_text.h"
#include "tests/dns/dig.h"
#include "tests/dns/dns_test_util.h"

namespace qs::test {
namespace {

// Every wait for the socket to become readable is bounded by this many milliseconds, so a silent
// server makes a test fail or skip instead of hanging.
constexpr int kWaitMs = 5000;  // a safety net on loopback, not a measurement

// Gives 0 when the variable is unset, and atoi also gives 0 for text that is not a number; SetUp
// treats 0 as "no server" and skips.
int Port()
{
    const char *port = std::getenv("QS_PEER_DNS_PORT");
    return port != nullptr ? std::atoi(port) : 0;
}

// Owns one IPv4 socket and closes it when destroyed. When socket() fails, fd_ holds -1, so callers
// check fd() before using it.
class Socket {
  public:
    explicit Socket(int type) : fd_(::socket(AF_INET, type, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    // Always aims at the loopback address. On a datagram socket, connect only fixes the peer, so
    // send and recv can be used afterwards without an address.
    bool Connect(int port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    // Succeeds only when poll reports the one descriptor ready within kWaitMs; a timeout (0) or an
    // error (-1) gives false. A hang-up also counts as ready, and the recv that follows then
    // returns 0.
    bool Readable()
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, kWaitMs) == 1;
    }
    // Loops because a stream recv may deliver fewer octets than asked. It gives up on a timeout,
    // an error, or the peer closing (recv returning 0), leaving part of out filled.
    bool ReadExactly(std::uint8_t *out, std::size_t size)
    {
        for (std::size_t got = 0; got < size;) {
            if (!Readable())
                return false;
            ssize_t n = ::recv(fd_, out + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_;
};

// One exchange with the server; the whole reply, however long.
std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t> &query, bool tcp)
{
    // An empty vector stands for every failure: no socket, no connection, a short send, a timeout
    // or no reply.
    Socket s(tcp ? SOCK_STREAM : SOCK_DGRAM);
    if (s.fd() < 0 || !s.Connect(Port()))
        return {};
    if (!tcp) {
        // 65535 octets holds any UDP payload, so a single recv takes the whole datagram. The
        // vector is then shrunk to the size actually received.
        std::vector<std::uint8_t> reply(65535);
        if (::send(s.fd(), query.data(), query.size(), 0) != static_cast<ssize_t>(query.size()) || !s.Readable())
            return {};
        ssize_t n = ::recv(s.fd(), reply.data(), reply.size(), 0);
        // A failed recv (n below 0) gives an empty reply, which callers treat like no answer.
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return reply;
    }
    // Over TCP each message is preceded by its length as two big-endian octets; a 30-octet query
    // is sent as 0x00 0x1E followed by the 30 query octets.
    std::vector<std::uint8_t> framed = {static_cast<std::uint8_t>(query.size() >> 8),
                                        static_cast<std::uint8_t>(query.size())};
    framed.insert(framed.end(), query.begin(), query.end());
    if (::send(s.fd(), framed.data(), framed.size(), 0) != static_cast<ssize_t>(framed.size()))
        return {};
    std::uint8_t length[2];
    // The reply's two-octet length is read first, and then exactly that many octets. A stream can
    // split or join reads, so a single recv could not be relied on.
    if (!s.ReadExactly(length, 2))
        return {};
    std::vector<std::uint8_t> reply(static_cast<std::size_t>(length[0] << 8 | length[1]));
    if (!s.ReadExactly(reply.data(), reply.size()))
        return {};
    return reply;
}

// The reply as the resolver takes it: over UDP first, over TCP (whole) when truncated.
std::vector<std::uint8_t> Ask(const char *name, std::uint16_t type)
{
    // The ID is static and pre-incremented, so the first query carries 0x4001 and each later call
    // uses the next value.
    static std::uint16_t id = 0x4000;
    std::vector<std::uint8_t> query(kDnsMessageSize);
    // An empty local domain means names are sent as written, without being extended.
    int length = DnsBuildQuery(++id, name, "", kDnsClassInternet, type, query);
    EXPECT_GT(length, 0) << name;
    // When building fails, the query is left empty. The exchange and the answer check that follow
    // then fail, and the EXPECT above has already named the host.
    query.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    std::vector<std::uint8_t> reply = Exchange(query, false);
    EXPECT_TRUE(DnsReplyAnswersQuery(reply, query)) << name;
    DnsReader reader(reply);
    DnsHeader header;
    // A reply whose header cannot be read is returned as it is. Only a readable header with TC set
    // makes the same query go again over TCP, and that reply replaces the UDP one.
    if (DnsReadHeader(reader, &header) && header.IsTruncated()) {
        reply = Exchange(query, true);
        EXPECT_TRUE(DnsReplyAnswersQuery(reply, query)) << name;
    }
    return reply;
}

// Binds the dig helper to the same port the codec's queries use, so both ask the same server.
std::vector<std::string> Dig(const std::string &name, const std::string &type)
{
    return qs::test::Dig(Port(), name, type);
}

// Turns every outcome into one string: the record text, "alias " plus the target, or "error " plus
// the error code. Tests can then compare a single value. The text is cut by the reported length
// rather than searched for a terminator.
std::string Format(const std::vector<std::uint8_t> &reply, std::uint16_t type, char *alias = nullptr)
{
    char text[kDnsTextAreaSize];
    int length = 0;
    DnsAnswerText result = DnsFormatAnswer(reply, type, NoNames(), text, sizeof text, &length, alias);
    if (result == DnsAnswerText::Failed)
        return "error " + std::to_string(LastError());
    return result == DnsAnswerText::Alias ? "alias " + std::string(alias) : std::string(text, length);
}

class DnsAgainstNsd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // With no port there is nothing to probe, so the test skips before sending anything.
        if (Port() == 0)
            GTEST_SKIP() << "QS_PEER_DNS_PORT is not set";
        std::vector<std::uint8_t> probe(kDnsMessageSize);
        // The probe asks for the SOA of the test zone in class 1, the Internet class. Any
        // non-empty UDP reply counts as a server being present.
        probe.resize(static_cast<std::size_t>(DnsBuildQuery(1, "example.test", "", 1, kDnsTypeSOA, probe)));
        if (Exchange(probe, false).empty())
            GTEST_SKIP() << "no DNS server answers on port " << Port();
    }
};

// Each case takes the first line of dig's output and the codec's text, and puts both through a
// small function so they have the same shape.
TEST_F(DnsAgainstNsd, RecordTextsMatchDig)
{
    struct Case {
        const char *name;
        std::uint16_t type;
        const char *digType;
        std::string (*fromDig)(const std::vector<std::string> &lines);
        std::string (*fromOurs)(const std::string &text);
    };
    // Empty dig output becomes an empty string, so a missing answer shows up as a mismatch and
    // does not throw.
    auto firstLine = [](const std::vector<std::string> &lines) { return lines.empty() ? "" : lines[0]; };
    // Keeps the text up to the first space. dig prints the whole SOA, but the formatter gives only
    // the primary server, which is its first word.
    auto firstWord = [](const std::vector<std::string> &lines) {
        return lines.empty() ? std::string() : lines[0].substr(0, lines[0].find(' '));
    };
    // Removes every double quote and then one leading space. For HINFO with an empty CPU, dig's
    // `"" "Linux"` becomes ` Linux` and then `Linux`, which matches the codec's text.
    auto unquoted = [](const std::vector<std::string> &lines) {
        std::string line = lines.empty() ? "" : lines[0], out;
        for (char c : line)
            if (c != '"')
                out += c;
        return !out.empty() && out.front() == ' ' ? out.substr(1) : out;
    };
    auto same = [](const std::string &text) { return text; };
    auto quoted = [](const std::string &text) { return Quoted(text); };
    const Case cases[] = {
        {"example.test", kDnsTypeNS, "NS", firstLine, same},
        {"example.test", kDnsTypeSOA, "SOA", firstWord, same},
        {"example.test", kDnsTypeMX, "MX", firstLine, same},
        {"example.test", kDnsTypeHINFO, "HINFO", unquoted, same},
        {"nocpu.example.test", kDnsTypeHINFO, "HINFO", unquoted, same},
        {"example.test", kDnsTypeMINFO, "MINFO", firstLine, same},
        {"example.test", kDnsTypeWKS, "WKS", firstLine, same},
        {"alias.example.test", kDnsTypeCNAME, "CNAME", firstLine, same},
        {"example.test", kDnsTypeTXT, "TXT", firstLine, quoted},
        {"multi.example.test", kDnsTypeTXT, "TXT", firstLine, quoted},
        {"x.wild.example.test", kDnsTypeTXT, "TXT", firstLine, quoted},
        {"medium.example.test", kDnsTypeTXT, "TXT", firstLine, quoted},
        {"big.example.test", kDnsTypeTXT, "TXT", firstLine, quoted},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> reply = Ask(c.name, c.type);
        // ASSERT stops the loop at the first reply that classifies as an error, since formatting
        // that reply would only add noise.
        ASSERT_TRUE(DnsClassifyReply(reply)) << c.name << " " << c.digType;
        EXPECT_EQ(c.fromOurs(Format(reply, c.type)), c.fromDig(Dig(c.name, c.digType))) << c.name << " " << c.digType;
    }
}

TEST_F(DnsAgainstNsd, RecordsWithoutAReadableFormMatchTheirData)
{
    // dig shows these in the generic form "\# LENGTH HEX".
    EXPECT_EQ(Dig("uid.example.test", "TYPE101"), std::vector<std::string>{"\\# 4 000003E8"});
    // dig's four octets 000003E8 are 1000 as a 32-bit big-endian number, and the formatter prints
    // that number in decimal.
    EXPECT_EQ(Format(Ask("uid.example.test", kDnsTypeUID), kDnsTypeUID), "1000");
    EXPECT_EQ(Format(Ask("gid.example.test", kDnsTypeGID), kDnsTypeGID), "100");
    EXPECT_EQ(Dig("uinfo.example.test", "TYPE100"), std::vector<std::string>{"\\# 5 68656C6C6F"});
    EXPECT_EQ(Format(Ask("uinfo.example.test", kDnsTypeUINFO), kDnsTypeUINFO), "hello");
    // NULL records have no text, so even their data gives an empty string.
    EXPECT_EQ(Format(Ask("null.example.test", kDnsTypeNULL), kDnsTypeNULL), "");
    // Record data kept unchanged ends at its first zero octet: RP keeps its first name's labels, LOC
    // (whose version octet is 0) nothing at all.
    EXPECT_EQ(Format(Ask("example.test", kDnsTypeRP), kDnsTypeRP), "\x0Ahostmaster\x07"
                                                                   "example\x04test");
    EXPECT_EQ(Format(Ask("example.test", kDnsTypeLOC), kDnsTypeLOC), "");
    const std::string invalidType = "error " + std::to_string(qsErrorInvalidRecordType);
    // Both of these types are rejected with the same error code and get no text.
    EXPECT_EQ(Format(Ask("example.test", kDnsTypeAAAA), kDnsTypeAAAA), invalidType);
    EXPECT_EQ(Format(Ask("x25.example.test", kDnsTypeX25), kDnsTypeX25), invalidType);
}

TEST_F(DnsAgainstNsd, AnAliasIsFollowedOnce)
{
    char alias[kDnsAliasSize];
    // The formatter does not follow the CNAME itself. It hands back the target in the alias
    // buffer, and the caller must ask again.
    EXPECT_EQ(Format(Ask("www.example.test", kDnsTypeMX), kDnsTypeMX, alias), "alias example.test");
    std::vector<std::string> dig = Dig("www.example.test", "MX");
    // dig prints the CNAME target first and then the three MX answers, so there are four lines.
    ASSERT_EQ(dig.size(), 4u);
    EXPECT_EQ(dig[0], "example.test");
    // Asking once more with the returned alias gives the text of the first MX, which matches dig's
    // second line.
    EXPECT_EQ(Format(Ask(alias, kDnsTypeMX), kDnsTypeMX), dig[1]);
}

TEST_F(DnsAgainstNsd, HostEntriesMatchDig)
{
    DnsHostArea area;
    std::vector<std::uint8_t> reply = Ask("alias.example.test", kDnsTypeA);
    // The entry lives in area. Its alias list and its address list both end with a null pointer.
    const DnsHostEntry *entry = DnsReadHostAnswer(reply, DnsHostMode::Address, area);
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> ours = {entry->aliases[0], entry->aliases[1]};
    for (const std::uint8_t *const *a = entry->addresses; *a != nullptr; ++a)
        ours.push_back(inet_ntoa(in_addr{*reinterpret_cast<const in_addr_t *>(*a)}));
    // The chain has exactly two owners, so the third alias slot must already be the terminator.
    EXPECT_EQ(entry->aliases[2], nullptr);
    EXPECT_STREQ(entry->name, "example.test");
    // dig lists the chain's targets, we list its owners: compare the addresses and the chain.
    EXPECT_EQ(std::vector<std::string>(ours.begin() + 2, ours.end()),
              (std::vector<std::string>{"127.0.0.10", "127.0.0.20"}));
    EXPECT_EQ(Dig("alias.example.test", "A"),
              (std::vector<std::string>{"www.example.test", "example.test", "127.0.0.10", "127.0.0.20"}));
    EXPECT_EQ(ours[0], "alias.example.test");
    EXPECT_EQ(ours[1], "www.example.test");

    struct Reverse {
        const char *name;
        const char *official;
    } reverses[] = {{"10.0.0.127.in-addr.arpa", "example.test"}, {"30.0.0.127.in-addr.arpa", "host.wild.example.test"}};
    for (const Reverse &r : reverses) {
        reply = Ask(r.name, kDnsTypePTR);
        entry = DnsReadHostAnswer(reply, DnsHostMode::Pointer, area);
        ASSERT_NE(entry, nullptr) << r.name;
        EXPECT_STREQ(entry->name, r.official);
        // dig prints the PTR target as its last line, and that target is the entry's official
        // name.
        EXPECT_EQ(Dig(r.name, "PTR").back(), r.official);
    }
}

TEST_F(DnsAgainstNsd, TruncatedRepliesAreCompletedOverTcp)
{
    // Over UDP, NSD answers the 80 addresses with TC set and no records at all.
    std::vector<std::uint8_t> query(kDnsMessageSize);
    query.resize(static_cast<std::size_t>(DnsBuildQuery(7, "many.example.test", "", 1, kDnsTypeA, query)));
    std::vector<std::uint8_t> udp = Exchange(query, false);
    DnsReader reader(udp);
    DnsHeader header;
    ASSERT_TRUE(DnsReadHeader(reader, &header));
    EXPECT_TRUE(header.IsTruncated());
    // The error is cleared first so that LastError shows only what the classification below sets.
    ClearError();
    // A truncated reply without records is classified like an empty answer, giving
    // qsErrorNoServerResponse.
    EXPECT_FALSE(DnsClassifyReply(udp));
    EXPECT_EQ(LastError(), qsErrorNoServerResponse);

    // Over TCP all of them come, more than 1024 octets; the entry keeps the first 35, those dig lists
    // first.
    std::vector<std::uint8_t> tcp = Ask("many.example.test", kDnsTypeA);
    // Ask saw TC over UDP and fetched the reply again over TCP, so the whole reply is longer than
    // a UDP-sized message.
    EXPECT_GT(tcp.size(), kDnsMessageSize);
    DnsHostArea area;
    const DnsHostEntry *entry = DnsReadHostAnswer(tcp, DnsHostMode::Address, area);
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> dig = Dig("many.example.test", "A");
    ASSERT_EQ(dig.size(), 80u);
    std::vector<std::string> ours;
    for (const std::uint8_t *const *a = entry->addresses; *a != nullptr; ++a)
        ours.push_back(inet_ntoa(in_addr{*reinterpret_cast<const in_addr_t *>(*a)}));
    // The entry holds only the first 35 addresses, and in the order of the reply, which is the
    // order dig also prints.
    EXPECT_EQ(ours, std::vector<std::string>(dig.begin(), dig.begin() + 35));
}

TEST_F(DnsAgainstNsd, MailExchangersAndServicesMatchDig)
{
    DnsMailExchangeList list;
    std::vector<std::uint8_t> reply = Ask("example.test", kDnsTypeMX);
    // The reply has three exchangers, and the call returns how many it read.
    ASSERT_EQ(DnsReadMailExchanges(reply, 0, list), 3);
    std::vector<std::string> ours;
    for (std::size_t i = 0; i < list.Count(); ++i)
        ours.push_back(std::to_string(list.At(i).preference) + " " + list.At(i).name);
    std::vector<std::string> dig = Dig("example.test", "MX");
    // stoi reads the leading preference number. The stable sort orders dig's lines by preference
    // and keeps dig's order among equal preferences, which matches the order the list is expected
    // to have.
    std::stable_sort(dig.begin(), dig.end(),
                     [](const std::string &a, const std::string &b) { return std::stoi(a) < std::stoi(b); });
    EXPECT_EQ(ours, dig);

    char text[128];
    reply = Ask("example.test", kDnsTypeWKS);
    EXPECT_EQ(DnsReadHostServices(reply, 6, NoNames(), text, sizeof text), 8);
    // dig prints the address and the protocol number before the ports, so they are put in front of
    // the codec's port text.
    EXPECT_EQ("127.0.0.10 6 " + std::string(text), Dig("example.test", "WKS")[0]);
}

TEST_F(DnsAgainstNsd, RepliesWithoutAnswersGiveTheirErrors)
{
    ClearError();
    // A name that does not exist (NXDOMAIN) maps to qsErrorHostNameNotFound.
    EXPECT_FALSE(DnsClassifyReply(Ask("nothing.example.test", kDnsTypeA)));
    EXPECT_EQ(LastError(), qsErrorHostNameNotFound);
    ClearError();
    // The name exists but has no MX. An empty answer maps to qsErrorNoServerResponse.
    EXPECT_FALSE(DnsClassifyReply(Ask("txt.example.test", kDnsTypeMX)));
    EXPECT_EQ(LastError(), qsErrorNoServerResponse);
    ClearError();
    // A name outside the served zones is refused by NSD, which maps to qsErrorHostNameRefused.
    EXPECT_FALSE(DnsClassifyReply(Ask("outside.invalid", kDnsTypeA)));
    EXPECT_EQ(LastError(), qsErrorHostNameRefused);
}

}  // namespace
}  // namespace qs::test
