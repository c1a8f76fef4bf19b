/*
 * Performs the libetpan side of nntp_bench. Each entry point opens its own session, selects the
 * group, does its work and then quits and frees the session. EtpanOverview asks for first-last
 * with one XOVER and adds up each record's size field. EtpanArticles retrieves count articles by
 * number, cycling through first-last, and stops at the first failure. When no session opens, both
 * return counts with ok false.
 */
#include "bench/nntp/etpan_news.h"

#include <libetpan/libetpan.h>

namespace bench {
namespace {

// Returns a session with the group selected, or nullptr after freeing it; the group information is
// discarded because callers pass the range themselves.
newsnntp *Open(const std::string &host, int port, bool tls, const std::string &group)
{
    newsnntp *session = newsnntp_new(0, nullptr);
    if (session == nullptr)
        return nullptr;
    const int connected = tls ? newsnntp_ssl_connect(session, host.c_str(), static_cast<uint16_t>(port))
                              : newsnntp_socket_connect(session, host.c_str(), static_cast<uint16_t>(port));
    newsnntp_group_info *info = nullptr;
    if (connected != NEWSNNTP_NO_ERROR || newsnntp_group(session, group.c_str(), &info) != NEWSNNTP_NO_ERROR) {
        newsnntp_free(session);
        return nullptr;
    }
    newsnntp_group_free(info);
    return session;
}

}  // namespace

NewsCounts EtpanOverview(const std::string &host, int port, bool tls, const std::string &group, std::uint32_t first,
                         std::uint32_t last)
{
    NewsCounts counts;
    newsnntp *session = Open(host, port, tls, group);
    if (session == nullptr)
        return counts;
    clist *list = nullptr;
    // ok is set only when XOVER succeeds; a failed XOVER still ends with a QUIT.
    if (newsnntp_xover_range(session, first, last, &list) == NEWSNNTP_NO_ERROR) {
        counts.ok = true;
        for (clistiter *it = clist_begin(list); it != nullptr; it = clist_next(it)) {
            auto *record = static_cast<newsnntp_xover_resp_item *>(clist_content(it));
            ++counts.records;
            counts.bytes += record->ovr_size;
        }
        newsnntp_xover_resp_list_free(list);
    }
    newsnntp_quit(session);
    newsnntp_free(session);
    return counts;
}

NewsCounts EtpanArticles(const std::string &host, int port, bool tls, const std::string &group, std::uint32_t first,
                         std::uint32_t last, int count)
{
    NewsCounts counts;
    newsnntp *session = Open(host, port, tls, group);
    if (session == nullptr)
        return counts;
    counts.ok = true;
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        size_t length = 0;
        // Cycles through the range: first 1, last 3 and count 5 ask for 1, 2, 3, 1, 2; last must
        // not be below first.
        const std::uint32_t number = first + static_cast<std::uint32_t>(i) % (last - first + 1);
        if (newsnntp_article(session, number, &text, &length) != NEWSNNTP_NO_ERROR) {
            counts.ok = false;
            break;
        }
        ++counts.records;
        counts.bytes += length;
        // Each article's text is freed as soon as its length has been counted.
        newsnntp_article_free(text);
    }
    newsnntp_quit(session);
    newsnntp_free(session);
    return counts;
}

}  // namespace bench
