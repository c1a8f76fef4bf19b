// Mail-exchanger lists and the services of a host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dns/lib/dns_mail_exchanges.h"
#include "dns/lib/dns_services.h"
#include "tests/dns/dns_test_util.h"
#include "tests/dns/message_builder.h"

namespace qs::test {
namespace {

// Appends an MX record owned by example.test: a 16-bit preference, then the exchange name.
MessageBuilder &Mx(MessageBuilder &m, std::uint16_t preference, const char *exchange)
{
    return m.Record("example.test", kDnsTypeMX).U16(preference).Name(exchange);
}

// Renders each entry as "preference name" in list order.
std::vector<std::string> List(const DnsMailExchangeList &list)
{
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Count(); ++i)
        entries.push_back(std::to_string(list.At(i).preference) + " " + list.At(i).name);
    return entries;
}

// The A record ends the walk, so the preference-5 record after it is never read.
TEST(DnsReadMailExchanges, SortsByPreferenceKeepingTheOrderOfEqualOnes)
{
    MessageBuilder m;
    m.Question("example.test", kDnsTypeMX);
    Mx(m, 20, "mx20.example.test");
    Mx(m, 10, "first.example.test");
    Mx(m, 10, "second.example.test");
    m.Record("example.test", kDnsTypeA).Bytes({127, 0, 0, 1});
    Mx(m, 5, "after-another-type.example.test");
    std::vector<std::uint8_t> reply = m.Build();
    DnsMailExchangeList list;
    // A limit of 0 reads every exchanger; sorting then puts the two preference-10 records first,
    // in the order they arrived.
    EXPECT_EQ(DnsReadMailExchanges(reply, 0, list), 3);
    EXPECT_EQ(List(list),
              (std::vector<std::string>{"10 first.example.test", "10 second.example.test", "20 mx20.example.test"}));
    // The limit caps the records read before sorting. With 2, only mx20 and first are read, so
    // second is missing even though it sorts before mx20.
    EXPECT_EQ(DnsReadMailExchanges(reply, 2, list), 2);
    EXPECT_EQ(List(list), (std::vector<std::string>{"10 first.example.test", "20 mx20.example.test"}));
    // A limit above the three present changes nothing.
    EXPECT_EQ(DnsReadMailExchanges(reply, 36, list), 3);
}

TEST(DnsReadMailExchanges, PassesOverTheAliasInFront)
{
    MessageBuilder m;
    m.Question("alias.example.test", kDnsTypeMX);
    // The CNAME ahead of the exchanger is passed over, not counted.
    m.Record("alias.example.test", kDnsTypeCNAME).Name("example.test");
    Mx(m, 10, "mail.example.test");
    std::vector<std::uint8_t> reply = m.Build();
    DnsMailExchangeList list;
    EXPECT_EQ(DnsReadMailExchanges(reply, 0, list), 1);
    EXPECT_EQ(List(list), (std::vector<std::string>{"10 mail.example.test"}));
}

TEST(DnsReadMailExchanges, StopsWhereTheStoreIsFull)
{
    // Names of 251 characters: four fit in the 1025-octet store, the fifth does not.
    std::string label(62, 'm');
    MessageBuilder m;
    for (int i = 0; i < 6; ++i) {
        std::string name = std::to_string(i) + label + "." + label + "." + label + "." + label.substr(0, 61);
        Mx(m, static_cast<std::uint16_t>(i), name.c_str());
    }
    std::vector<std::uint8_t> reply = m.Build();
    DnsMailExchangeList list;
    // A full store ends the walk with the exchangers kept so far, not with an error.
    EXPECT_EQ(DnsReadMailExchanges(reply, 0, list), 4);
}

// Every case but the last fails with invalid-server-response.
TEST(DnsReadMailExchanges, RefusesBrokenExchangeRecords)
{
    struct Case {
        const char *what;
        std::vector<std::uint8_t> reply;
        int result;
    } cases[] = {
        {"exchange name runs past its record",
         [] {
             MessageBuilder m;
             // The label has no terminating zero inside the record's data, so the name would run
             // on into the A record that follows.
             m.Record("example.test", kDnsTypeMX).U16(10).Bytes({4, 'm', 'a', 'i', 'l'});
             m.Record("example.test", kDnsTypeA).Bytes({0, 0, 0, 0});
             return m.Build();
         }(),
         -1},
        {"octets after the exchange name",
         [] {
             MessageBuilder m;
             // The extra zero octet makes the data longer than the preference plus the name.
             Mx(m, 10, "mail.example.test").U8(0);
             return m.Build();
         }(),
         -1},
        {"preference only",
         [] {
             MessageBuilder m;
             m.Record("example.test", kDnsTypeMX).U16(10);
             return m.Build();
         }(),
         -1},
        {"question cannot be stepped over", MessageBuilder().Counts(1, 1).Build(), -1},
        {"answer counted, none present",
         [] {
             MessageBuilder m;
             m.Question("example.test", kDnsTypeMX).Counts(1, 1);
             return m.Build();
         }(),
         -1},
        {"more answers counted than present",
         [] {
             MessageBuilder m;
             Mx(m, 10, "mail.example.test");
             m.Counts(0, 7);
             return m.Build();
         }(),
         -1},
        {"second record cut by the end",
         [] {
             MessageBuilder m;
             Mx(m, 10, "mail.example.test");
             Mx(m, 20, "mail2.example.test").LengthLies(9);
             return m.Build();
         }(),
         -1},
        {"owner name points at itself",
         [] {
             MessageBuilder m;
             m.Question("example.test", kDnsTypeMX);
             // The header and the question take 30 octets: the owner's pointer is to its own offset.
             m.U16(0xC000 | 30).U16(kDnsTypeMX).U16(kDnsClassInternet).U32(3600).U16(0).Counts(1, 1);
             return m.Build();
         }(),
         -1},
        {"truncated reply cut inside its first record",
         [] {
             // 0x8380 adds the truncation bit to 0x8180; a truncated reply cut inside its first
             // record still fails.
             MessageBuilder m(0x8380);
             Mx(m, 10, "mail.example.test").LengthLies(9);
             return m.Build();
         }(),
         -1},
        {"truncated reply cut after an exchanger",
         [] {
             // Here the cut falls after one complete exchanger, which is returned, so the result
             // is 1 even though five answers are counted.
             MessageBuilder m(0x8380);
             Mx(m, 10, "mail.example.test");
             Mx(m, 20, "mail2.example.test").LengthLies(9);
             m.Counts(0, 5);
             return m.Build();
         }(),
         1},
    };
    for (const Case &c : cases) {
        DnsMailExchangeList list;
        ClearError();
        EXPECT_EQ(DnsReadMailExchanges(c.reply, 0, list), c.result) << c.what;
        // The error is checked only for refusals.
        if (c.result < 0)
            EXPECT_EQ(LastError(), qsErrorInvalidServerResponse) << c.what;
    }
}

// WKS data is the address, the protocol, then a bit map in which port p is octet p / 8 with mask
// 0x80 >> (p % 8). For example, port 53 gives octet 6 and 0x80 >> 5 = 0x04, and port 25 gives
// octet 3 and 0x80 >> 1 = 0x40.
std::vector<std::uint8_t> WksReply()
{
    MessageBuilder m;
    m.Question("example.test", kDnsTypeWKS);
    // UDP: port 53 (octet 6, mask 0x04).
    m.Record("example.test", kDnsTypeWKS).Bytes({127, 0, 0, 10, 17, 0, 0, 0, 0, 0, 0, 0x04});
    // TCP: ports 21, 25 and 30 (octet 2: 0x04; octet 3: 0x40 | 0x02).
    m.Record("example.test", kDnsTypeWKS).Bytes({127, 0, 0, 10, 6, 0, 0, 0x04, 0x42});
    return m.Build();
}

// FixedNames gives names for 21, 25 and 53, while 30 is printed as a number. The result is the
// length without the terminator.
TEST(DnsReadHostServices, ListsThePortsOfTheProtocolAsked)
{
    std::vector<std::uint8_t> reply = WksReply();
    char text[64];
    EXPECT_EQ(DnsReadHostServices(reply, 6, FixedNames(), text, sizeof text), 11);
    EXPECT_STREQ(text, "ftp smtp 30");
    EXPECT_EQ(DnsReadHostServices(reply, 17, FixedNames(), text, sizeof text), 6);
    EXPECT_STREQ(text, "domain");
    // With a 6-character buffer and no names, the text holds "21 25": 5 characters plus the
    // terminator.
    EXPECT_EQ(DnsReadHostServices(reply, 6, NoNames(), text, 6), 5);
    EXPECT_STREQ(text, "21 25");
}

TEST(DnsReadHostServices, GivesNothingOrAnErrorForWhatItCannotUse)
{
    char text[64];
    std::vector<std::uint8_t> reply = WksReply();
    ClearError();
    // Protocol 1 is neither 6 nor 17, so it is refused.
    EXPECT_EQ(DnsReadHostServices(reply, 1, FixedNames(), text, sizeof text), -1);
    EXPECT_EQ(LastError(), qsErrorProtocolNotSupported);
    EXPECT_EQ(DnsReadHostServices(reply, 6, FixedNames(), nullptr, 1), -1);
    EXPECT_EQ(LastError(), qsErrorInvalidBuffer);

    MessageBuilder shortRecord;
    shortRecord.Record("example.test", kDnsTypeWKS).Bytes({127, 0, 0, 10});
    shortRecord.Record("example.test", kDnsTypeWKS).Bytes({127, 0, 0, 10, 6, 0x80});
    reply = shortRecord.Build();
    // These two records together give an empty result rather than an error.
    EXPECT_EQ(DnsReadHostServices(reply, 6, FixedNames(), text, sizeof text), 0);

    MessageBuilder none;
    none.Question("example.test", kDnsTypeWKS);
    reply = none.Build();
    // A reply without WKS records gives 0 and an empty string.
    EXPECT_EQ(DnsReadHostServices(reply, 6, FixedNames(), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

// 1000 octets of 0xFF set 8000 ports. The text stops at 1024 characters even though the buffer
// holds 4096, so the cap comes from the text area, not the caller's size.
TEST(DnsReadHostServices, CutsTheListAtTheTextArea)
{
    // Every port of a full bit map: far more than 1024 characters of port numbers.
    MessageBuilder m;
    m.Record("example.test", kDnsTypeWKS).Bytes({127, 0, 0, 1, 6});
    for (int i = 0; i < 1000; ++i)
        m.U8(0xFF);
    std::vector<std::uint8_t> reply = m.Build();
    std::vector<char> text(4096);
    EXPECT_EQ(DnsReadHostServices(reply, 6, NoNames(), text.data(), text.size()), 1024);
    EXPECT_EQ(std::string(text.data()).substr(0, 12), "0 1 2 3 4 5 ");
}

}  // namespace
}  // namespace qs::test
