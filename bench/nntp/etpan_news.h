// The reference client of nntp_bench: libetpan's NNTP session, kept out of the file that includes our
// socket library's header.
#pragma once
#include <cstdint>
#include <string>

namespace bench {

struct NewsCounts {
    bool ok = false;
    std::uint64_t records = 0;  // overview records, or articles retrieved
    std::uint64_t bytes = 0;
};

// XOVER first-last of `group`.
NewsCounts EtpanOverview(const std::string &host, int port, bool tls, const std::string &group, std::uint32_t first,
                         std::uint32_t last);
// ARTICLE of `count` numbers from first, cycling through first-last.
NewsCounts EtpanArticles(const std::string &host, int port, bool tls, const std::string &group, std::uint32_t first,
                         std::uint32_t last, int count);

}  // namespace bench
