/*
 * Turns the MX answer of a reply into a list of exchangers sorted by preference.
 * DnsReadMailExchanges clears the list, opens the answer section and reads records in order. It
 * passes over CNAMEs and hands each MX name to Insert, which copies the name into the list's fixed
 * store and shifts it into place. Reading stops quietly at the first record of another type, at
 * the count limit, or when Insert runs out of room.
 */
#include "dns/lib/dns_mail_exchanges.h"

#include <cstring>

#include "core/error/last_error.h"
#include "dns/lib/dns_header.h"

namespace qs {

void DnsMailExchangeList::Clear()
{
    count_ = 0;
    used_ = 0;
}

bool DnsMailExchangeList::Insert(std::uint16_t preference, const char *name)
{
    std::size_t length = std::strlen(name);
    // The >= test keeps room for the terminating zero. With 6 octets left, a 5-character name fits
    // and a 6-character name is refused.
    if (count_ == kDnsMaxMailExchanges || length >= sizeof store_ - used_)
        return false;
    char *stored = &store_[used_];
    std::memcpy(stored, name, length + 1);
    used_ += length + 1;
    std::size_t at = count_;
    // Only strictly greater preferences are moved. Inserting preference 10 into [10, 20] therefore
    // lands at index 1, and equal preferences keep the reply's order.
    while (at > 0 && entries_[at - 1].preference > preference) {
        entries_[at] = entries_[at - 1];
        --at;
    }
    entries_[at] = DnsMailExchange{preference, stored};
    ++count_;
    return true;
}

int DnsReadMailExchanges(std::span<const std::uint8_t> reply, int maxCount, DnsMailExchangeList &list)
{
    list.Clear();
    // A maxCount of 0 or below, or one above the list's capacity, means the full capacity.
    std::size_t limit = maxCount <= 0 || static_cast<std::size_t>(maxCount) > kDnsMaxMailExchanges
                            ? kDnsMaxMailExchanges
                            : static_cast<std::size_t>(maxCount);
    DnsHeader header;
    DnsReader reader;
    if (!DnsOpenAnswers(reply, &header, &reader))
        return -1;
    for (std::size_t i = 0; i < header.answers && list.Count() < limit; ++i) {
        DnsRecord record;
        char name[kDnsNameTextSize];
        if (!DnsReadRecord(reader, &record, name, sizeof name)) {
            // Only a reply kept in part (marked truncated) may end inside its records, and then only
            // after some exchangers: anything else is a broken answer, not an empty list.
            if (header.IsTruncated() && list.Count() > 0)
                break;
            SetErrorCode(qsErrorInvalidServerResponse);
            return -1;
        }
        if (record.type == kDnsTypeCNAME)
            continue;
        // The first record that is neither CNAME nor MX ends the list without an error.
        if (record.type != kDnsTypeMX)
            break;
        std::uint16_t preference = 0;
        // MX data must be exactly a preference followed by a name. Extra octets make the whole
        // reply invalid.
        if (!record.data.U16(&preference) || !record.data.Name(name, sizeof name) || !record.data.AtEnd()) {
            SetErrorCode(qsErrorInvalidServerResponse);
            return -1;
        }
        // If the store is full, the exchangers read so far are kept and returned.
        if (!list.Insert(preference, name))
            break;
    }
    return static_cast<int>(list.Count());
}

}  // namespace qs
