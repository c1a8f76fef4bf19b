// The mail control's message members: the current message and part, headers, retrieval into a variable,
// a file or the clipboard, flags, copy, append and the open message read with Read.
#include <algorithm>
#include <cstring>

#include "core/control/data_argument.h"
#include "core/control/outgoing_bytes.h"
#include "core/error/last_error.h"
#include "imap/control/imap_client.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"

namespace qs::imap {
namespace {

constexpr LONG kLongMax = 0x7FFFFFFF;
// Clamps to 0..0x7FFFFFFF so a 64-bit figure fits a LONG: a size of 5,000,000,000 reads as
// 2147483647, and a negative value as 0.
LONG Clamped(long long value) { return static_cast<LONG>(std::clamp<long long>(value, 0, kLongMax)); }

}  // namespace

// Hands message_ (the current message) to LongArgument in the place where other calls give their
// fallback values, such as 0 or -1.
HRESULT ImapClient::MessageArgument(const VARIANT &argument, LONG *message)
{
    return LongArgument(argument, message_, message);
}

HRESULT ImapClient::get_Message(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = message_;
    return S_OK;
}

HRESULT ImapClient::put_Message(LONG value)
{
    // With no open session the count is 0, so every value fails; otherwise the accepted range is 1
    // to the message count, e.g. 1..12 for 12 messages.
    const long long count = Open() ? ImapGetMessageCount(handle_) : 0;
    if (value < 1 || value > count)
        return ReportPropertyError(MakeErrorCode(qsErrorInvalidMessageNumber));
    message_ = value;
    // The part chosen for the old message is dropped, so header reads through part_ start again at
    // part 0.
    part_ = 0;
    return S_OK;
}

HRESULT ImapClient::get_MessageFlags(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    // A closed session is not an error here: the property reads 0.
    if (!Open())
        return S_OK;
    std::uint32_t flags = 0;
    if (ImapGetMessageFlags(handle_, static_cast<std::uint32_t>(message_), &flags) < 0)
        return ReportPropertyError();
    *value = static_cast<LONG>(flags);
    return S_OK;
}

HRESULT ImapClient::put_MessageFlags(LONG value)
{
    if (!Open())
        return CTL_E_INVALIDPROPERTYVALUE;
    // Replaces every flag of message_ with value; value goes out as unsigned, and ImapStoreFlags
    // refuses any value above kImapMessageFlags.
    if (ImapStoreFlags(handle_, static_cast<std::uint32_t>(message_), kImapStoreReplace,
                       static_cast<std::uint32_t>(value)) < 0)
        return ReportPropertyError();
    return S_OK;
}

HRESULT ImapClient::get_MessagePart(LONG index, BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // Parts are numbered from 1; index 0 and below are refused before any server call.
    if (index < 1)
        return CTL_E_SUBSCRIPTOUTOFRANGE;
    // PEEK: reading a property never sets \Seen.
    std::string data;
    // Fetches the body of part index of message_, not of the current part_, and hands the text to
    // TextResult.
    if (ImapGetMessage(handle_, static_cast<std::uint32_t>(message_), static_cast<std::uint32_t>(index), &data,
                       kImapSectionBody | kImapSectionPreview) < 0)
        return ReportPropertyError();
    return TextResult(data, value);
}

HRESULT ImapClient::get_MessageParts(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    if (!Open())
        return S_OK;
    const int parts = ImapCountMessageParts(handle_, static_cast<std::uint32_t>(message_));
    // A negative count is the library's failure mark, reported as a property error.
    if (parts < 0)
        return ReportPropertyError();
    *value = parts;
    return S_OK;
}

HRESULT ImapClient::get_MessageSize(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    if (!Open())
        return S_OK;
    const long long size = ImapGetMessageSize(handle_, static_cast<std::uint32_t>(message_));
    if (size < 0)
        return ReportPropertyError();
    *value = Clamped(size);
    return S_OK;
}

HRESULT ImapClient::get_MessageUID(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    if (!Open())
        return S_OK;
    const long long uid = ImapGetMessageUid(handle_, static_cast<std::uint32_t>(message_));
    if (uid < 0)
        return ReportPropertyError();
    *value = static_cast<LONG>(uid);
    return S_OK;
}

HRESULT ImapClient::get_HeaderValue(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    std::string text;
    // When the session is not open the lookup is skipped and the property reads as empty text; the
    // field name comes from headerField.
    if (Open() && ImapGetHeaderValue(handle_, static_cast<std::uint32_t>(message_), static_cast<std::uint32_t>(part_),
                                     headerField.c_str(), &text) < 0) {
        // A field the message lacks reads as empty text.
        if (ErrorNumber(GetErrorCode()) != qsErrorInvalidMessageHeader)
            return ReportPropertyError();
        text.clear();
    }
    // Text longer than kHeaderValueChars is cut to that many characters.
    text.resize(std::min(text.size(), kHeaderValueChars));
    return TextResult(text, value);
}

HRESULT ImapClient::GetHeader(const VARIANT &messageArgument, const VARIANT &partArgument, const VARIANT &field,
                              VARIANT *value, VARIANT *result)
{
    AutoInitialize();
    // Unlike GetHeaders and GetMessage, this method leaves message_ and part_ unchanged; missing
    // message and part arguments fall back to them, and a missing field to headerField.
    LONG message = 0, part = 0;
    std::string name;
    HRESULT hr = MessageArgument(messageArgument, &message);
    if (SUCCEEDED(hr))
        hr = LongArgument(partArgument, part_, &part);
    if (SUCCEEDED(hr))
        hr = TextArgument(field, headerField, &name);
    if (FAILED(hr))
        return hr;
    std::string text;
    const bool found = ImapGetHeaderValue(handle_, static_cast<std::uint32_t>(message),
                                          static_cast<std::uint32_t>(part), name.c_str(), &text) >= 0;
    // result says whether the field was found; value is written only when it was, and a field the
    // message lacks returns S_OK with result false.
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = found ? VARIANT_TRUE : VARIANT_FALSE;
    if (!found)
        return ErrorNumber(GetErrorCode()) == qsErrorInvalidMessageHeader ? S_OK : ReportMethodError();
    // Header text is cut to kGetHeaderChars before it is stored in value.
    text.resize(std::min(text.size(), kGetHeaderChars));
    return control::StoreData(value, text);
}

HRESULT ImapClient::GetHeaders(const VARIANT &messageArgument, VARIANT *headers, VARIANT *error)
{
    LONG message = 0;
    if (HRESULT hr = MessageArgument(messageArgument, &message); FAILED(hr))
        return hr;
    // The current message moves to message before the fetch, even when the fetch then fails.
    message_ = message;
    part_ = 0;
    std::string data;
    // Headers are read with PEEK: looking at them does not mark the message read.
    HRESULT hr = Run(error, [&] {
        return ImapGetMessage(handle_, static_cast<std::uint32_t>(message), 0, &data,
                              kImapSectionHeader | kImapSectionPreview);
    });
    // headers is written only when Run succeeded and left a zero code in error's lVal.
    return FAILED(hr) || error->lVal != 0 ? hr : control::StoreData(headers, data);
}

HRESULT ImapClient::GetMessage(const VARIANT &messageArgument, const VARIANT &partArgument, VARIANT *data,
                               const VARIANT &optionsArgument, VARIANT *error)
{
    LONG message = 0, part = 0, options = 0;
    HRESULT hr = MessageArgument(messageArgument, &message);
    if (SUCCEEDED(hr))
        hr = LongArgument(partArgument, part_, &part);
    if (SUCCEEDED(hr))
        hr = LongArgument(optionsArgument, 0, &options);
    if (FAILED(hr))
        return hr;
    message_ = message;
    part_ = part;
    std::string text;
    hr = Run(error, [&] {
        return ImapGetMessage(handle_, static_cast<std::uint32_t>(message), static_cast<std::uint32_t>(part), &text,
                              static_cast<std::uint32_t>(options));
    });
    return FAILED(hr) || error->lVal != 0 ? hr : control::StoreData(data, text);
}

HRESULT ImapClient::OpenMessage(const VARIANT &messageArgument, const VARIANT &partArgument, const VARIANT &offsetArgument,
                                const VARIANT &lengthArgument, const VARIANT &optionsArgument, VARIANT *error)
{
    // part defaults to 0 here rather than to part_, and length to -1.
    LONG message = 0, part = 0, offset = 0, length = -1, options = 0;
    HRESULT hr = MessageArgument(messageArgument, &message);
    if (SUCCEEDED(hr))
        hr = LongArgument(partArgument, 0, &part);
    if (SUCCEEDED(hr))
        hr = LongArgument(offsetArgument, 0, &offset);
    if (SUCCEEDED(hr))
        hr = LongArgument(lengthArgument, -1, &length);
    if (SUCCEEDED(hr))
        hr = LongArgument(optionsArgument, 0, &options);
    if (FAILED(hr))
        return hr;
    // Offsets below 0 and lengths below -1 are refused before any server call; -1, the default
    // length, is let through.
    if (offset < 0 || length < -1)
        return E_INVALIDARG;
    // The server cuts the range: only the octets asked for cross the network.
    return Run(error, [&] {
        // Any negative result of ImapOpenMessage becomes -1 and any other result 0 before Run sees
        // it.
        return ImapOpenMessage(handle_, static_cast<std::uint32_t>(message), static_cast<std::uint32_t>(part),
                               static_cast<std::uint64_t>(offset), length, static_cast<std::uint32_t>(options)) < 0
                   ? -1
                   : 0;
    });
}

HRESULT ImapClient::CloseMessage(VARIANT *error)
{
    return Run(error, [&] { return ImapCloseMessage(handle_); });
}

HRESULT ImapClient::StoreMessage(const VARIANT &messageArgument, const VARIANT &fileName, VARIANT *error)
{
    LONG message = 0;
    std::string file;
    HRESULT hr = MessageArgument(messageArgument, &message);
    if (SUCCEEDED(hr))
        hr = TextArgument(fileName, "", &file);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapStoreMessage(handle_, static_cast<std::uint32_t>(message), file.c_str()); });
}

HRESULT ImapClient::CopyMessage(const VARIANT &messageArgument, const VARIANT &mailbox, const VARIANT &, VARIANT *error)
{
    LONG message = 0;
    std::string name;
    HRESULT hr = MessageArgument(messageArgument, &message);
    if (SUCCEEDED(hr))
        hr = TextArgument(mailbox, "", &name);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapCopyMessage(handle_, static_cast<std::uint32_t>(message), name.c_str()); });
}

HRESULT ImapClient::CreateMessage(const VARIANT &data, const VARIANT &flagsArgument, const VARIANT &mailbox,
                                  VARIANT *error)
{
    std::string bytes, name;
    LONG flags = 0;
    HRESULT hr = control::BytesToWrite(data, automation::Variant::Missing(), &bytes);
    if (SUCCEEDED(hr))
        hr = LongArgument(flagsArgument, 0, &flags);
    // A missing mailbox falls back to mailboxName_; the library in turn uses the selected mailbox
    // when the name is empty.
    if (SUCCEEDED(hr))
        hr = TextArgument(mailbox, mailboxName_, &name);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] {
        // An empty bytes string gives size 0, which makes ImapAppendMessage measure the data with
        // strlen; for an empty string that is again 0.
        return ImapAppendMessage(handle_, name.c_str(), bytes.data(), bytes.size(), static_cast<std::uint32_t>(flags));
    });
}

HRESULT ImapClient::DeleteMessage(const VARIANT &messageArgument, VARIANT *error)
{
    LONG message = 0;
    if (HRESULT hr = MessageArgument(messageArgument, &message); FAILED(hr))
        return hr;
    // Sets \Deleted on the message through STORE; the message itself stays until the mailbox is
    // expunged.
    return Run(error, [&] { return ImapDeleteMessage(handle_, static_cast<std::uint32_t>(message)); });
}

HRESULT ImapClient::UndeleteMessage(const VARIANT &messageArgument, VARIANT *error)
{
    LONG message = 0;
    if (HRESULT hr = MessageArgument(messageArgument, &message); FAILED(hr))
        return hr;
    // Clears \Deleted again, so a message marked by DeleteMessage survives a later expunge.
    return Run(error, [&] { return ImapUndeleteMessage(handle_, static_cast<std::uint32_t>(message)); });
}

}  // namespace qs::imap
