// The resolver's sessions, name servers, local domain, search list and exchange, against scripted
// servers on loopback (and the silent discard port and NSD of tests/peers where named).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dns/lib/dns_message.h"
#include "platform/base/registry.h"
#include "tests/core/handler_window.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "tests/dns/message_builder.h"
#include "tests/dns/resolver_fixture.h"
#include "tests/dns/scripted_dns_server.h"

namespace qs::test {
namespace {

// Only the genuine reply carries this address, so an entry that shows it proves every earlier
// datagram was passed over.
constexpr std::uint32_t kGenuine = 0x7F000063;  // 127.0.0.99
// Every forged datagram carries this address instead, so taking any forgery shows up as a
// different address in the entry.
constexpr std::uint32_t kForged = 0x06060606;

// Uses the steady clock, so a change of wall-clock time cannot shorten or stretch the time-out
// bounds the tests check.
std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the names in arrival order, so a search list can be compared as an exact sequence.
std::vector<std::string> Names(const std::vector<Question> &questions)
{
    std::vector<std::string> names;
    for (const Question &q : questions)
        names.push_back(q.name);
    return names;
}

TEST_F(ResolverTest, NameServerSlotsFillInOrderAndRefuseWhatDoesNotFit)
{
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "127.0.0.1", 0), 0);
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "127.0.0.1", 5353), 0);  // duplicates take their own slot
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "0x7f.2", 0), 0);
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "127.0.0.3", 0), 0);
    // All four slots are now taken, so a fifth append fails instead of replacing one.
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "127.0.0.4", 0), -1);
    EXPECT_EQ(Error(), qsErrorInvalidParameter);
    EXPECT_EQ(DottedText(DnsGetNameServer(handle_, 2)), "127.0.0.2");
    // Clearing a slot makes it read back as 0, which marks an empty slot.
    EXPECT_EQ(DnsSetNameServer(handle_, 1, "", 0), 0);
    EXPECT_EQ(DnsGetNameServer(handle_, 1), 0u);
    EXPECT_EQ(DnsSetNameServer(handle_, -1, "127.0.0.9", 0), 0);
    EXPECT_EQ(DottedText(DnsGetNameServer(handle_, 1)), "127.0.0.9");

    // The cases are: slots above 3 and below -1, a port beyond 16 bits, a host name where an
    // address is expected, and dotted text with five parts.
    struct Refused {
        int slot;
        const char *address;
        int port;
        std::uint32_t error;
    } refused[] = {
        {4, "127.0.0.1", 0, qsErrorInvalidParameter},       {-2, "127.0.0.1", 0, qsErrorInvalidParameter},
        {0, "127.0.0.1", 65536, qsErrorInvalidServicePort}, {0, "name.example", 0, qsErrorInvalidHostAddress},
        {0, "1.2.3.4.5", 0, qsErrorInvalidHostAddress},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(DnsSetNameServer(handle_, r.slot, r.address, r.port), -1) << r.address;
        EXPECT_EQ(Error(), r.error) << r.address;
    }
    // A bad slot reads back as all ones, not as the 0 of an empty slot, so callers can tell the
    // two apart.
    EXPECT_EQ(DnsGetNameServer(handle_, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Error(), qsErrorInvalidParameter);
}

TEST_F(ResolverTest, DiscoveryTakesTheNameServersOfTheResolverConfiguration)
{
    // The process id in the name keeps test processes running side by side from sharing one file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qs-resolv-" + std::to_string(getpid()));
    std::ofstream(file) << "# servers\nnameserver 127.0.0.5\nnameserver 127.0.0.5\nnameserver ::1\n"
                           "search example.test\nnameserver bogus\n  nameserver\t127.0.0.6 # third\n"
                           "nameserver 127.0.0.7\nnameserver 127.0.0.8\n";
    // The variable points session creation at this file, so the new session below fills its slots
    // from it when it is created.
    setenv("QS_RESOLV_CONF", file.c_str(), 1);
    const ClientHandle session = DnsCreateSession(2, 1, 0);
    ASSERT_NE(session, kNoHandle);
    std::vector<std::string> slots;
    for (int slot = 0; slot < 4; ++slot)
        slots.push_back(DottedText(DnsGetNameServer(session, slot)));
    // The same server twice takes two slots; the fifth server finds none.
    EXPECT_EQ(slots, (std::vector<std::string>{"127.0.0.5", "127.0.0.5", "127.0.0.6", "127.0.0.7"}));
    DnsFreeSession(session);

    // With the file gone, discovery finds no server: it returns 0, sets the network adapter error
    // and leaves slot 0 empty.
    std::filesystem::remove(file);
    EXPECT_EQ(DnsDiscoverNameServers(handle_), 0);
    EXPECT_EQ(Error(), qsErrorNetworkAdapter);
    EXPECT_EQ(DnsGetNameServer(handle_, 0), 0u);
    // Restores the fixture's setting so sessions made by later tests do not pick up servers.
    setenv("QS_RESOLV_CONF", kNoResolverConfig, 1);
}

TEST_F(ResolverTest, LocalDomainComesFromTheRegistryAndIsChecked)
{
    const char *transient = "System\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Transient";
    const char *parameters = "System\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    // Writes the Domain value under the local machine key. Its length counts the terminating zero,
    // as REG_SZ data includes it.
    auto write = [](const char *path, const char *domain) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Domain", 0, REG_SZ, reinterpret_cast<const BYTE *>(domain),
                       static_cast<DWORD>(std::strlen(domain) + 1));
        RegCloseKey(key);
    };
    char domain[kDnsNameTextSize];
    write(transient, "transient.test");
    // A null domain makes the session read it again from the registry, rather than setting it.
    ASSERT_EQ(DnsSetLocalDomain(handle_, nullptr), 0);
    EXPECT_EQ(DnsGetLocalDomain(handle_, domain, sizeof domain), 14);
    EXPECT_STREQ(domain, "transient.test");
    // The transient location decides while it holds a domain, as it does for the local host name.
    write(parameters, "params.test");
    ASSERT_EQ(DnsSetLocalDomain(handle_, nullptr), 0);
    EXPECT_STREQ((DnsGetLocalDomain(handle_, domain, sizeof domain), domain), "transient.test");
    // Longer than the local host name takes it.
    write(transient, std::string(300, 'd').c_str());
    ASSERT_EQ(DnsSetLocalDomain(handle_, nullptr), 0);
    // The 300-character value is read back cut to 255 characters.
    EXPECT_EQ(DnsGetLocalDomain(handle_, domain, sizeof domain), 255);
    // Removing the tree lets later tests start with no registry domain.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "System");

    // Five octets cannot hold the 255-character domain, so the call fails rather than truncating.
    EXPECT_EQ(DnsGetLocalDomain(handle_, domain, 5), -1);
    EXPECT_EQ(Error(), qsErrorBufferTooSmall);
    // Together with the next line, this shows the limit is 255 characters: 256 are refused and 255
    // are accepted.
    EXPECT_EQ(DnsSetLocalDomain(handle_, std::string(256, 'a').c_str()), -1);
    EXPECT_EQ(Error(), qsErrorInvalidParameter);
    EXPECT_EQ(DnsSetLocalDomain(handle_, std::string(255, 'a').c_str()), 0);
}

TEST_F(ResolverTest, TimeoutAndRetrySettersClampAndReturnThePreviousValue)
{
    // Each setter returns the previous value. Traced: the fixture's 2 comes back first, then 5000
    // comes back clamped to 3600.
    EXPECT_EQ(DnsSetTimeout(handle_, 5000), 2);
    EXPECT_EQ(DnsSetTimeout(handle_, 0), 3600);
    EXPECT_EQ(DnsSetTimeout(handle_, -1), -1);
    EXPECT_EQ(Error(), qsErrorInvalidParameter);
    // 0 is raised to 1 and 99 is lowered to 32, as the two calls after this one return.
    EXPECT_EQ(DnsSetRetryCount(handle_, 0), 1);
    EXPECT_EQ(DnsSetRetryCount(handle_, 99), 1);
    EXPECT_EQ(DnsSetRetryCount(handle_, 5), 32);
    EXPECT_EQ(DnsSetRetryCount(handle_, -1), -1);
    // A negative first argument makes session creation fail with an invalid parameter.
    EXPECT_EQ(DnsCreateSession(-1, 1, 0), kNoHandle);
    EXPECT_EQ(Error(), qsErrorInvalidParameter);
}

// Every name tried, for a table of local domains and names, against a server that knows no name.
TEST_F(ResolverTest, SearchListDecidesWhichNamesAreTried)
{
    ScriptedDnsServer server("127.0.0.1", RepliesWith(0x8583));  // name error
    UseServer(0, "127.0.0.1", server.port());
    struct Case {
        const char *domain;
        const char *name;
        std::vector<std::string> tried;
    } cases[] = {
        {"a.b.c.d", "host", {"host.a.b.c.d", "host.b.c.d", "host.c.d"}},
        {"c.d", "host", {"host.c.d"}},
        {"c.d", "www.x", {"www.x.c.d", "www.x"}},
        {"c.d", "www.x.", {"www.x"}},
        {"c.d", "solo.", {"solo.c.d"}},
        {"", "solo", {"solo"}},
        {"", "solo.", {"solo"}},
        // Only digits and dots: not a name, so nothing is asked; with a final dot it is asked.
        {"c.d", "1.2.3.4.5", {}},
        {"c.d", "1.2.3.4.5.", {"1.2.3.4.5"}},
    };
    // The server keeps every question across all cases, so this counts those already checked and
    // each case compares only the new ones.
    std::size_t seen = 0;
    // Worked case: domain a.b.c.d with "host" tries suffixes a.b.c.d, b.c.d and c.d, and stops at
    // the two-label suffix. A name that contains a dot is also asked bare after the search.
    for (const Case &c : cases) {
        ASSERT_EQ(DnsSetLocalDomain(handle_, c.domain), 0);
        EXPECT_EQ(DnsGetHostByName(handle_, c.name), nullptr);
        EXPECT_EQ(Error(), qsErrorHostNameNotFound) << c.name;
        std::vector<std::string> asked = Names(server.questions());
        EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(seen), asked.end()), c.tried)
            << c.domain << " " << c.name;
        seen = asked.size();
    }
}

TEST_F(ResolverTest, SearchStopsAtARefusalAndReportsNamesWithoutData)
{
    // Atomic because the server's reply function reads the flags on its own thread while this
    // thread changes them.
    std::atomic<std::uint16_t> flags = 0x8585;  // refused
    ScriptedDnsServer server("127.0.0.1",
                             [&](const Question &q) { return std::vector<Datagram>{{ReplyTo(q, flags.load())}}; });
    UseServer(0, "127.0.0.1", server.port());
    ASSERT_EQ(DnsSetLocalDomain(handle_, "a.b.c.d"), 0);
    EXPECT_EQ(DnsGetHostByName(handle_, "host"), nullptr);
    EXPECT_EQ(Error(), qsErrorHostNameRefused);
    // A refusal ends the search at host.a.b.c.d, even though two more suffixes were left.
    EXPECT_EQ(server.questions().size(), 1u);

    flags = 0x8580;  // no error, no records
    EXPECT_EQ(DnsGetHostByName(handle_, "host"), nullptr);
    EXPECT_EQ(Error(), qsErrorNoServerResponse);
    // One question from the refused run plus all three searched names, since an empty answer lets
    // the search continue.
    EXPECT_EQ(server.questions().size(), 4u);
}

// Each forgery carries another address than the genuine answer that follows it, so accepting any of
// them shows in the result.
TEST_F(ResolverTest, RepliesNotAnsweringThisExchangeAreWaitedPast)
{
    ScriptedDnsServer server("127.0.0.1", [](const Question &q) {
        Question otherId = q, otherName = q, otherType = q;
        otherId.id = static_cast<std::uint16_t>(q.id + 7);
        otherName.name = "other.test";
        otherType.type = kDnsTypeMX;
        // Header flags with the response bit clear, so this datagram looks like a query even
        // though it carries an answer.
        MessageBuilder query(0x0100, q.id);  // a query, not a response
        query.Question(q.name.c_str(), q.type).Record(q.name.c_str(), kDnsTypeA).U32(kForged);
        // In order, the datagrams are: a wrong id, the right reply from another port, a wrong
        // name, a wrong type, a query, a single octet and an empty datagram. Only the last one
        // should be accepted.
        return std::vector<Datagram>{
            {AddressReply(otherId, kForged)},
            {AddressReply(q, kForged), true},  // from another port of the server's address
            {AddressReply(otherName, kForged)},
            {AddressReply(otherType, kForged)},
            {query.Build()},
            {{0x12}},
            {{}},  // empty, which no server sends but anyone who guesses the port can
            {AddressReply(q, kGenuine), false, 100},
        };
    });
    UseServer(0, "127.0.0.1", server.port());
    const DnsHostEntry *entry = DnsGetHostByName(handle_, "victim.test");
    ASSERT_NE(entry, nullptr) << Error();
    EXPECT_EQ(Addresses(*entry), std::vector<std::string>{"127.0.0.99"});
    // The reported server is the address that sent the accepted reply.
    EXPECT_EQ(DottedText(DnsGetServerAddress(handle_)), "127.0.0.1");
}

TEST_F(ResolverTest, ALateAnswerToAnEarlierAttemptIsTaken)
{
    // The first attempt gets no reply. The second is answered with the first attempt's id, so
    // success shows that an earlier attempt's id is still accepted.
    ScriptedDnsServer server("127.0.0.1", [first = std::uint16_t{0}, count = 0](const Question &q) mutable {
        if (count++ == 0) {
            first = q.id;
            return std::vector<Datagram>{};
        }
        Question late = q;
        late.id = first;
        return std::vector<Datagram>{{AddressReply(late, kGenuine)}};
    });
    UseServer(0, "127.0.0.1", server.port());
    DnsSetTimeout(handle_, 1);
    DnsSetRetryCount(handle_, 2);
    const DnsHostEntry *entry = DnsGetHostByName(handle_, "late.test");
    ASSERT_NE(entry, nullptr) << Error();
    std::vector<Question> asked = server.questions();
    ASSERT_EQ(asked.size(), 2u);
    // Each retry uses the next id, one above the last.
    EXPECT_EQ(asked[1].id, static_cast<std::uint16_t>(asked[0].id + 1));
}

// Eight fresh sessions each report the id of their first question. A fixed starting id would give
// a single value, not more than four.
TEST_F(ResolverTest, QueryIdsStartUnpredictably)
{
    std::set<std::uint16_t> first;
    ScriptedDnsServer server("127.0.0.1", AnswersWith(kGenuine));
    for (int i = 0; i < 8; ++i) {
        const ClientHandle session = DnsCreateSession(2, 1, 0);
        ASSERT_EQ(DnsSetNameServer(session, 0, "127.0.0.1", server.port()), 0);
        ASSERT_NE(DnsGetHostByName(session, "id.test"), nullptr);
        DnsFreeSession(session);
        first.insert(server.questions().back().id);
    }
    EXPECT_GT(first.size(), 4u);
}

// A stream of forgeries neither gets accepted nor keeps the attempt waiting past its time-out.
TEST_F(ResolverTest, ForgeriesDoNotExtendTheTimeout)
{
    // Thirty replies whose ids never match the question's id, since XOR with a nonzero value
    // always changes it.
    ScriptedDnsServer server("127.0.0.1", [](const Question &q) {
        Question other = q;
        other.id = static_cast<std::uint16_t>(q.id ^ 0x5555);
        return std::vector<Datagram>(30, Datagram{AddressReply(other, kForged), false, 100});
    });
    UseServer(0, "127.0.0.1", server.port());
    DnsSetTimeout(handle_, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DnsGetHostByName(handle_, "flood.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorOperationTimeout);
    // The time-out is 1 second, so finishing within 2.5 seconds shows the forgeries did not
    // restart the wait.
    EXPECT_LT(MillisecondsSince(start), 2500);
}

TEST_F(ResolverTest, SilentServerTimesOutOncePerRetry)
{
    // The discard peer never replies, so each of the three attempts waits its full second, which
    // gives at least 3000 ms.
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    UseServer(0, "127.0.0.1", port);
    DnsSetTimeout(handle_, 1);
    DnsSetRetryCount(handle_, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DnsGetHostByName(handle_, "silent.test"), nullptr);
    const std::int64_t elapsed = MillisecondsSince(start);
    EXPECT_EQ(Error(), qsErrorOperationTimeout);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, 5000);
    // No server answered, so no server address is recorded and the all-ones marker is returned.
    EXPECT_EQ(DnsGetServerAddress(handle_), 0xFFFFFFFFu);

    // A null address empties slot 0. With no server left, the lookup fails as refused instead of
    // waiting.
    DnsSetNameServer(handle_, 0, nullptr, 0);
    EXPECT_EQ(DnsGetHostByName(handle_, "silent.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorHostNameRefused);
}

// The truncating server is asked once over UDP. The exchange then moves to TCP with the server in
// slot 1, which gives the full answer.
TEST_F(ResolverTest, TruncatedReplyMovesTheExchangeToTcpAtTheNextSlot)
{
    QS_REQUIRE_PEER(port, "QS_PEER_DNS_PORT");
    ScriptedDnsServer truncating("127.0.0.2", RepliesWith(0x8780));  // TC set
    UseServer(0, "127.0.0.2", truncating.port());
    UseServer(1, "127.0.0.1", port);
    // The record text of a TXT record keeps its string's length octet ahead of the characters.
    EXPECT_EQ(RecordText(handle_, "txt.example.test", kDnsTypeTXT), "\x05hello");
    EXPECT_EQ(DottedText(DnsGetServerAddress(handle_)), "127.0.0.1");
    EXPECT_EQ(truncating.questions().size(), 1u);
}

TEST_F(ResolverTest, ExchangeOverTcpFailsAsRefusedWhenNoServerAccepts)
{
    ScriptedDnsServer truncating("127.0.0.2", RepliesWith(0x8780));  // TC set
    UseServer(0, "127.0.0.2", truncating.port());
    // Nothing listens on this port, so the TCP connection is refused and that refusal becomes the
    // error.
    UseServer(1, "127.0.0.3", UnusedTcpPort());
    EXPECT_EQ(DnsGetHostByName(handle_, "refused.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorHostNameRefused);
}

// A server that accepts the connection and never answers costs one time-out per attempt, not a hang.
TEST_F(ResolverTest, SilentTcpServerTimesOutToo)
{
    // The discard peer accepts the TCP connection but never sends a reply.
    QS_REQUIRE_PEER(port, "QS_PEER_DISCARD_PORT");
    ScriptedDnsServer truncating("127.0.0.2", RepliesWith(0x8780));  // TC set
    UseServer(0, "127.0.0.2", truncating.port());
    UseServer(1, "127.0.0.1", port);
    DnsSetTimeout(handle_, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DnsGetHostByName(handle_, "stalled.test"), nullptr);
    const std::int64_t elapsed = MillisecondsSince(start);
    // The discard server was waited for twice.
    EXPECT_EQ(Error(), qsErrorOperationTimeout);
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 4000);
}

// A time-out of 0 means the wait has no limit, so only the cancel can end it.
TEST_F(ResolverTest, CancelFromAHandlerEndsAWaitWithoutLimit)
{
    ScriptedDnsServer silent("127.0.0.1", Silent());
    UseServer(0, "127.0.0.1", silent.port());
    DnsSetTimeout(handle_, 0);
    std::uint32_t nested = 0;
    HandlerWindow window([&](UINT, WPARAM, LPARAM) {
        // The session's exchange is in progress: a second one on it is refused.
        EXPECT_EQ(DnsGetHostByName(handle_, "nested.test."), nullptr);
        nested = Error();
        EXPECT_EQ(DnsCancel(handle_), 0);
    });
    // The message is posted before the lookup, so the handler runs only if the lookup's wait
    // dispatches this thread's messages.
    PostMessage(window.hwnd(), WM_USER + 1, 0, 0);
    EXPECT_EQ(DnsGetHostByName(handle_, "wait.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorOperationCanceled);
    EXPECT_EQ(nested, qsErrorOperationInProgress);
    // The session is idle again and works.
    DnsSetTimeout(handle_, 1);
    EXPECT_EQ(DnsGetHostByName(handle_, "again.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorOperationTimeout);
}

TEST_F(ResolverTest, CancelFromAnotherThreadEndsTheWait)
{
    ScriptedDnsServer silent("127.0.0.1", Silent());
    UseServer(0, "127.0.0.1", silent.port());
    DnsSetTimeout(handle_, 0);
    // The 300 ms sleep lets the lookup start waiting first. The cancel is accepted from a thread
    // other than the owner.
    std::thread canceller([handle = handle_] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        DnsCancel(handle);
    });
    EXPECT_EQ(DnsGetHostByName(handle_, "wait.test"), nullptr);
    EXPECT_EQ(Error(), qsErrorOperationCanceled);
    canceller.join();
}

TEST_F(ResolverTest, RecordTextChecksItsArgumentsFirst)
{
    char text[16];
    struct Case {
        const char *name;
        int type;
        char *out;
        int capacity;
        std::uint32_t error;
    } cases[] = {
        {"", kDnsTypeMX, text, sizeof text, qsErrorInvalidRecordName},
        {"example.test", kDnsTypeMX, nullptr, 16, qsErrorInvalidBuffer},
        {"example.test", kDnsTypeMX, text, 1, qsErrorBufferTooSmall},
        {"example.test", kDnsTypePTR, text, sizeof text, qsErrorInvalidHostAddress},
        {"0.0.0.0", kDnsTypePTR, text, sizeof text, qsErrorInvalidHostAddress},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DnsFormatRecord(handle_, c.name, c.type, c.out, c.capacity), -1) << c.name;
        EXPECT_EQ(Error(), c.error) << c.name;
    }
    // Nothing is asked for type 0, so no server is needed.
    EXPECT_EQ(DnsFormatRecord(handle_, "example.test", kDnsTypeNone, text, sizeof text), 0);
}

TEST_F(ResolverTest, SessionsBelongToTheirThread)
{
    // Errors are kept per thread, so the code is read inside the thread that made the refused
    // call.
    std::uint32_t error = 0;
    std::thread([&] {
        EXPECT_EQ(DnsSetTimeout(handle_, 5), -1);
        error = ErrorNumber(GetErrorCode());
    }).join();
    EXPECT_EQ(error, qsErrorNotHandleOwner);
    // With the any-thread option, another thread may use the session; it returns the previous
    // time-out of 2.
    const ClientHandle shared = DnsCreateSession(2, 1, kOptionAnyThread);
    std::thread([&] { EXPECT_EQ(DnsSetTimeout(shared, 5), 2); }).join();
    EXPECT_EQ(DnsFreeSession(shared), 0);
    // Freeing a second time fails with an invalid handle, because the first free ended the
    // session.
    EXPECT_EQ(DnsFreeSession(shared), -1);
    EXPECT_EQ(Error(), qsErrorInvalidHandle);
}

}  // namespace
}  // namespace qs::test
