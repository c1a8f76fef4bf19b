// The comparison side of imap_bench: the same work through libetpan's IMAP client.
#pragma once
#include <cstdint>
#include <string>

namespace bench {

struct MailCounts {
    bool ok = false;
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
};

// BODY.PEEK[HEADER] and BODYSTRUCTURE of messages 1..count of `mailbox` in one FETCH.
MailCounts EtpanHeaders(const std::string &host, int port, bool tls, const std::string &mailbox, int count);
// BODY.PEEK[] of messages 1..count, one FETCH each.
MailCounts EtpanMessages(const std::string &host, int port, bool tls, const std::string &mailbox, int count);

}  // namespace bench
