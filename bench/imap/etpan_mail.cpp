/*
 * Performs the libetpan side of imap_bench. Each entry point opens its own session, logs in with
 * QS_PEER_IMAP_USER and QS_PEER_IMAP_PASSWORD and opens the mailbox read-only with EXAMINE, then
 * fetches messages and adds up their count and body-section octets in a MailCounts. EtpanHeaders
 * requests header and body structure for the whole range in one FETCH, while EtpanMessages sends
 * one whole-body FETCH per message and stops at the first failure. Fetch frees the set it is
 * given, so each call gets a fresh set; the fetch type stays with the caller, who frees it after
 * the last use.
 */
#include "bench/imap/etpan_mail.h"

#include <cstdlib>

#include <libetpan/libetpan.h>

namespace bench {
namespace {

// Returns a logged-in session with the mailbox examined, or nullptr after freeing the session on
// any failure.
mailimap *Open(const std::string &host, int port, bool tls, const std::string &mailbox)
{
    mailimap *session = mailimap_new(0, nullptr);
    if (session == nullptr)
        return nullptr;
    const int connected = tls ? mailimap_ssl_connect(session, host.c_str(), static_cast<uint16_t>(port))
                              : mailimap_socket_connect(session, host.c_str(), static_cast<uint16_t>(port));
    const char *user = std::getenv("QS_PEER_IMAP_USER");
    const char *password = std::getenv("QS_PEER_IMAP_PASSWORD");
    // Besides plain success, the connect step also accepts the code libetpan gives for a greeting
    // that still needs a login.
    if ((connected != MAILIMAP_NO_ERROR && connected != MAILIMAP_NO_ERROR_NON_AUTHENTICATED) ||
        mailimap_login(session, user, password) != MAILIMAP_NO_ERROR ||
        mailimap_examine(session, mailbox.c_str()) != MAILIMAP_NO_ERROR) {
        mailimap_free(session);
        return nullptr;
    }
    return session;
}

// Fetches the set with the attributes, adding up the messages and section octets.
bool Fetch(mailimap *session, mailimap_set *set, mailimap_fetch_type *type, MailCounts *counts)
{
    clist *result = nullptr;
    const bool ok = mailimap_fetch(session, set, type, &result) == MAILIMAP_NO_ERROR;
    if (ok) {
        for (clistiter *it = clist_begin(result); it != nullptr; it = clist_next(it)) {
            auto *message = static_cast<mailimap_msg_att *>(clist_content(it));
            // Every FETCH response counts as one message, whether or not it carried a body
            // section.
            ++counts->messages;
            for (clistiter *a = clist_begin(message->att_list); a != nullptr; a = clist_next(a)) {
                auto *item = static_cast<mailimap_msg_att_item *>(clist_content(a));
                // Only static items of the body-section type add octets; other attributes, such as
                // the body structure, add nothing.
                if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC &&
                    item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_BODY_SECTION)
                    counts->bytes += item->att_data.att_static->att_data.att_body_section->sec_length;
            }
        }
        mailimap_fetch_list_free(result);
    }
    // The set is freed whether the fetch succeeded or not, so callers must build a new set for
    // every call.
    mailimap_set_free(set);
    return ok;
}

void Close(mailimap *session)
{
    mailimap_logout(session);
    mailimap_free(session);
}

}  // namespace

MailCounts EtpanHeaders(const std::string &host, int port, bool tls, const std::string &mailbox, int count)
{
    MailCounts counts;
    mailimap *session = Open(host, port, tls, mailbox);
    if (session == nullptr)
        return counts;
    // PEEK keeps the server from setting \Seen, so repeated rounds find the mailbox unchanged.
    mailimap_fetch_type *type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header()));
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_bodystructure());
    // A single interval 1:count sends every message in one FETCH.
    counts.ok = Fetch(session, mailimap_set_new_interval(1, static_cast<uint32_t>(count)), type, &counts);
    // Freed here because Fetch frees only the set.
    mailimap_fetch_type_free(type);
    Close(session);
    return counts;
}

MailCounts EtpanMessages(const std::string &host, int port, bool tls, const std::string &mailbox, int count)
{
    MailCounts counts;
    mailimap *session = Open(host, port, tls, mailbox);
    if (session == nullptr)
        return counts;
    mailimap_fetch_type *type =
        mailimap_fetch_type_new_fetch_att(mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    // ok starts true so the loop can run; the first failed fetch ends it, leaving ok false with
    // the totals of the messages fetched before it.
    counts.ok = true;
    for (int n = 1; n <= count && counts.ok; ++n)
        counts.ok = Fetch(session, mailimap_set_new_single(static_cast<uint32_t>(n)), type, &counts);
    mailimap_fetch_type_free(type);
    Close(session);
    return counts;
}

}  // namespace bench
