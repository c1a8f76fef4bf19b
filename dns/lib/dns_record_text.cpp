/*
 * Turns the first answer record of a reply into text in a caller's buffer. DnsFormatAnswer opens
 * the answer section and reads one record. It then either expands a CNAME into the alias buffer or
 * picks a renderer for the record type from kRenderers. The renderer reads the record data through
 * a DnsReader narrowed to that data and writes through a DnsText bounded by the caller's capacity.
 */
#include "dns/lib/dns_record_text.h"

#include <cstring>
#include <iterator>

#include "core/error/last_error.h"
#include "core/host/host_address.h"
#include "dns/lib/dns_header.h"
#include "dns/lib/dns_message.h"
#include "dns/lib/dns_text.h"

namespace qs {
namespace {

// Each renderer reads the whole record data; data left over after the fields of a fixed layout is refused.
using Renderer = bool (*)(DnsReader &data, const DnsNameSource &names, DnsText &text);

bool RenderName(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    char name[kDnsNameTextSize];
    if (!data.Name(name, sizeof name) || !data.AtEnd())
        return false;
    text.Append(name);
    return true;
}

// The primary server only; the rest of the record must still be there.
bool RenderSoa(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    // Five 32-bit fields (serial, refresh, retry, expire, minimum) follow the two names; they are
    // skipped unshown but must be present in full.
    constexpr std::size_t kSoaNumbersSize = 20;
    char primary[kDnsNameTextSize];
    if (!data.Name(primary, sizeof primary) || !data.SkipName() || !data.Skip(kSoaNumbersSize) || !data.AtEnd())
        return false;
    text.Append(primary);
    return true;
}

bool RenderEmpty(DnsReader &, const DnsNameSource &, DnsText &) { return true; }

bool RenderWks(DnsReader &data, const DnsNameSource &names, DnsText &text)
{
    std::span<const std::uint8_t> address;
    std::uint8_t protocol = 0;
    std::span<const std::uint8_t> bitmap;
    // The bit map takes every octet after the protocol, so it may be empty and no data is ever
    // left over.
    if (!data.Bytes(4, &address) || !data.U8(&protocol) || !data.Bytes(data.Remaining(), &bitmap))
        return false;
    std::uint32_t dotted = 0;
    // The four address octets are copied in their wire order into the word handed to
    // FormatDottedAddress.
    std::memcpy(&dotted, address.data(), sizeof dotted);
    char addressText[kDottedAddressCap];
    FormatDottedAddress(dotted, addressText, sizeof addressText);
    text.Append(addressText);
    text.Append(" ");
    const char *protocolName = names.ProtocolName(protocol);
    if (protocolName != nullptr)
        text.Append(protocolName);
    else
        text.AppendNumber(protocol);
    DnsAppendPortList(bitmap, names, text, true);
    return true;
}

bool RenderHinfo(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    std::span<const std::uint8_t> cpu, system;
    if (!data.CharacterString(&cpu) || !data.CharacterString(&system) || !data.AtEnd())
        return false;
    // An empty CPU string adds no leading space, so only the system string shows.
    if (!cpu.empty()) {
        text.Append(cpu);
        text.Append(" ");
    }
    text.Append(system);
    return true;
}

bool RenderMinfo(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    char responsible[kDnsNameTextSize], errors[kDnsNameTextSize];
    if (!data.Name(responsible, sizeof responsible) || !data.Name(errors, sizeof errors) || !data.AtEnd())
        return false;
    text.Append(responsible);
    text.Append(" ");
    text.Append(errors);
    return true;
}

bool RenderMx(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    std::uint16_t preference = 0;
    char exchange[kDnsNameTextSize];
    if (!data.U16(&preference) || !data.Name(exchange, sizeof exchange) || !data.AtEnd())
        return false;
    // Example: preference octets 00 0A and an exchange expanding to mail.example give "10
    // mail.example".
    text.AppendNumber(preference);
    text.Append(" ");
    text.Append(exchange);
    return true;
}

// The record data octet for octet, up to its first zero octet.
bool RenderOctets(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    std::span<const std::uint8_t> octets;
    if (!data.Bytes(data.Remaining(), &octets))
        return false;
    text.Append(octets);
    return true;
}

// A 32-bit number, or nothing when the data is not exactly four octets.
bool RenderNumber(DnsReader &data, const DnsNameSource &, DnsText &text)
{
    std::uint32_t value = 0;
    // Data of any other length is not an error: the renderer still succeeds, the text stays empty,
    // and unread octets are not checked.
    if (data.Remaining() == 4 && data.U32(&value))
        text.AppendNumber(value);
    return true;
}

struct RendererRow {
    std::uint16_t type;
    Renderer render;
};

// A type missing here gets no renderer, and DnsFormatAnswer reports qsErrorInvalidRecordType for
// it.
constexpr RendererRow kRenderers[] = {
    {kDnsTypeNS, RenderName},    {kDnsTypeMD, RenderName},      {kDnsTypeMF, RenderName},
    {kDnsTypeCNAME, RenderName}, {kDnsTypeSOA, RenderSoa},      {kDnsTypeMB, RenderName},
    {kDnsTypeMG, RenderName},    {kDnsTypeMR, RenderName},      {kDnsTypeNULL, RenderEmpty},
    {kDnsTypeWKS, RenderWks},    {kDnsTypeHINFO, RenderHinfo},  {kDnsTypeMINFO, RenderMinfo},
    {kDnsTypeMX, RenderMx},      {kDnsTypeTXT, RenderOctets},   {kDnsTypeRP, RenderOctets},
    {kDnsTypeLOC, RenderOctets}, {kDnsTypeUINFO, RenderOctets}, {kDnsTypeUID, RenderNumber},
    {kDnsTypeGID, RenderNumber},
};

Renderer FindRenderer(std::uint16_t type)
{
    for (const RendererRow &row : kRenderers)
        if (row.type == type)
            return row.render;
    return nullptr;
}

DnsAnswerText Fail(std::uint32_t error)
{
    SetErrorCode(error);
    return DnsAnswerText::Failed;
}

}  // namespace

DnsAnswerText DnsFormatAnswer(std::span<const std::uint8_t> reply, std::uint16_t type, const DnsNameSource &names,
                              char *out, std::size_t capacity, int *length, char *alias)
{
    if (out == nullptr)
        return Fail(qsErrorInvalidBuffer);
    // The output needs room for the terminator and at least one character; a smaller capacity is
    // refused before anything is written.
    if (capacity < 2)
        return Fail(qsErrorBufferTooSmall);
    // Output and length are cleared first, so every later failure leaves an empty text and a zero
    // length.
    out[0] = '\0';
    *length = 0;
    DnsHeader header;
    DnsReader reader;
    if (!DnsOpenAnswers(reply, &header, &reader))
        return DnsAnswerText::Failed;
    if (header.answers == 0)
        return Fail(qsErrorNoServerResponse);
    // Only the first answer record is examined; later answers are never read.
    DnsRecord record;
    if (!DnsReadRecord(reader, &record))
        return Fail(qsErrorInvalidServerResponse);
    // An alias answer to a non-CNAME query is handed back as the alias name only when the caller
    // supplies an alias buffer; without one, the type check below fails with
    // qsErrorInvalidRecordData.
    if (record.type == kDnsTypeCNAME && type != kDnsTypeCNAME && alias != nullptr) {
        if (!record.data.Name(alias, kDnsAliasSize) || !record.data.AtEnd())
            return Fail(qsErrorInvalidServerResponse);
        return DnsAnswerText::Alias;
    }
    if (record.type != type)
        return Fail(qsErrorInvalidRecordData);
    Renderer render = FindRenderer(type);
    if (render == nullptr)
        return Fail(qsErrorInvalidRecordType);
    DnsText text(out, capacity);
    if (!render(record.data, names, text)) {
        // A renderer may have appended part of its text before failing, so the output is emptied
        // again.
        out[0] = '\0';
        return Fail(qsErrorInvalidServerResponse);
    }
    *length = static_cast<int>(text.Length());
    return DnsAnswerText::Text;
}

}  // namespace qs
