// The mail control's mailbox members: selection, the mailbox and subscribed lists, the mailbox figures,
// creation, renaming, subscription and search.
#include <algorithm>
#include <cstring>

#include "core/error/last_error.h"
#include "imap/control/imap_client.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"

namespace qs::imap {
namespace {

// Upper bound of a signed 32-bit LONG, used by both the clamp and the fit test below.
constexpr LONG kLongMax = 0x7FFFFFFF;

// Saturates rather than wraps, so a mailbox size of 5000000000 octets comes out as 2147483647.
// get_MailboxSize returns before reaching this when the size is negative, so only non-negative
// values arrive here.
LONG Clamped(long long value) { return static_cast<LONG>(std::min<long long>(value, kLongMax)); }

// A count from the server beyond what a long property holds is refused rather than read as another
// number (a mailbox may announce up to 2^32 - 1 messages).
bool FitsLong(long long count) { return count <= kLongMax; }

// The names of a listing the control keeps: at most kImapListNames, without the unselectable ones.
std::vector<std::string> Names(ClientHandle handle, const std::string &reference, const std::string &pattern,
                               std::uint32_t flags, bool skipNoSelect, bool *ok)
{
    // The cap counts kept names only. Skipped \Noselect entries do not use up places, so up to
    // kImapListNames selectable names are kept however many unselectable entries come first.
    std::vector<std::string> names;
    std::vector<ImapMailboxEntry> entries;
    *ok = ImapListMailboxes(handle, reference.c_str(), pattern.c_str(), flags) >= 0 &&
          ImapGetMailboxes(handle, &entries) >= 0;
    // When ImapListMailboxes fails, the && skips ImapGetMailboxes. Entries then stays empty, so an
    // empty list comes back with ok false.
    for (const ImapMailboxEntry &entry : entries) {
        if (names.size() == kImapListNames)
            break;
        // With skipNoSelect false, as for the subscription list, every entry is kept whatever its
        // attributes.
        if (!skipNoSelect || (entry.attributes & kImapFlagNoSelect) == 0)
            names.push_back(entry.name);
    }
    return names;
}

}  // namespace

// Rebuilds the cached list by listing under MailboxPath with MailboxMask, or % (one hierarchy
// level) when the mask is empty. With no open session it returns 0 and an empty list, so only a
// failed listing gives -1.
int ImapClient::LoadMailboxes()
{
    // Cleared first so that a failed or skipped load never leaves an old list behind. Because the
    // getters reload whenever the list is empty, an empty result is asked for again on each read.
    mailboxes_.clear();
    if (!Open())
        return 0;
    bool ok = false;
    mailboxes_ = Names(handle_, mailboxPath_, mailboxMask_.empty() ? "%" : mailboxMask_, 0, true, &ok);
    return ok ? 0 : -1;
}

// Records a successful select, examine or reselect. The name and figures are replaced, and the
// new-message count goes back to 0 so get_NewMessages asks the server again. The current message
// and part are reset. ReadOnly is set when the reply's readWrite is 0.
void ImapClient::Selected(const std::string &name, const MailboxInfo &info)
{
    info_ = info;
    mailboxName_ = name;
    newMessages_ = 0;
    readOnly_ = info.readWrite == 0;
    message_ = 0;
    part_ = 0;
}

HRESULT ImapClient::get_Delimiter(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    std::string delimiter;
    // Without an open session the delimiter stays empty and an empty string is returned, not an
    // error. At most kDelimiterChars characters are passed on.
    if (Open() && ImapGetDelimiter(handle_, mailboxName_.c_str(), &delimiter) < 0)
        return ReportPropertyError();
    return TextResult(delimiter.substr(0, kDelimiterChars), value);
}

HRESULT ImapClient::get_Mailbox(LONG index, BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (mailboxes_.empty() && LoadMailboxes() < 0)
        return ReportPropertyError();
    // Negative indexes and indexes at or past the end both give CTL_E_SUBSCRIPTOUTOFRANGE; with 3
    // names, index 3 is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= mailboxes_.size())
        return CTL_E_SUBSCRIPTOUTOFRANGE;
    return TextResult(mailboxes_[static_cast<std::size_t>(index)], value);
}

HRESULT ImapClient::get_Mailboxes(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (mailboxes_.empty() && LoadMailboxes() < 0)
        return ReportPropertyError();
    *value = static_cast<LONG>(mailboxes_.size());
    return S_OK;
}

// These figures come from the info kept by the last Selected call, with no request to the server.
HRESULT ImapClient::get_MailboxFlags(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = static_cast<LONG>(info_.flags);
    return S_OK;
}

HRESULT ImapClient::get_MailboxUID(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = static_cast<LONG>(info_.uidValidity);
    return S_OK;
}

HRESULT ImapClient::get_RecentMessages(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // A recent count above 2147483647 is refused as an invalid server response rather than
    // returned as a different number.
    if (!FitsLong(info_.recent))
        return ReportPropertyError(MakeErrorCode(qsErrorInvalidServerResponse));
    *value = static_cast<LONG>(info_.recent);
    return S_OK;
}

HRESULT ImapClient::get_ReadOnly(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult(readOnly_, value);
}

HRESULT ImapClient::get_MailboxMask(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(mailboxMask_, value);
}

// Setters skip CheckGet. A new pattern drops the cached subscription list, which is built with the
// same pattern, and reloads the mailbox list at once.
HRESULT ImapClient::put_MailboxMask(BSTR value)
{
    mailboxMask_ = automation::Utf8FromBstr(value);
    subscribedLoaded_ = false;
    return LoadMailboxes() < 0 ? ReportPropertyError() : S_OK;
}

HRESULT ImapClient::get_MailboxPath(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(mailboxPath_, value);
}

HRESULT ImapClient::put_MailboxPath(BSTR value)
{
    // The path is the list reference for both the mailbox list and the subscription list, so both
    // are refreshed here.
    mailboxPath_ = automation::Utf8FromBstr(value);
    subscribedLoaded_ = false;
    return LoadMailboxes() < 0 ? ReportPropertyError() : S_OK;
}

HRESULT ImapClient::get_MailboxName(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(mailboxName_, value);
}

HRESULT ImapClient::put_MailboxName(BSTR value)
{
    const std::string name = automation::Utf8FromBstr(value);
    // The name is stored before any server call, so it keeps the new value even with no session or
    // a failed select.
    mailboxName_ = name;
    if (!Open())
        return S_OK;
    if (name.empty()) {
        // Leaving the mailbox keeps its \Deleted messages: expunging is UnselectMailbox(True)'s job.
        ClearMailboxState();
        // Local state is cleared before the request whatever its outcome. A reply that no mailbox
        // was selected is treated as success, so clearing an empty selection reports nothing.
        if (ImapUnselectMailbox(handle_, false) < 0 && ErrorNumber(GetErrorCode()) != qsErrorMailboxNotSelected)
            return ReportPropertyError();
        return S_OK;
    }
    MailboxInfo info;
    // On failure Selected is not called, so the previous selection's figures stay while
    // MailboxName already shows the new name.
    if (ImapSelectMailbox(handle_, name.c_str(), &info) < 0)
        return ReportPropertyError();
    Selected(name, info);
    return S_OK;
}

HRESULT ImapClient::get_MailboxSize(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    if (!Open())
        return S_OK;
    // STATUS-based: neither the selection nor any \Deleted message is touched.
    const long long size = ImapGetMailboxSize(handle_, mailboxName_.c_str());
    if (size < 0)
        return ReportPropertyError();
    *value = Clamped(size);
    return S_OK;
}

HRESULT ImapClient::get_MessageCount(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = 0;
    if (!Open())
        return S_OK;
    const long long count = ImapGetMessageCount(handle_);
    // The fit test runs before the sign test, so negative results pass it and are handled below.
    if (!FitsLong(count))
        return ReportPropertyError(MakeErrorCode(qsErrorInvalidServerResponse));
    // A failure because no mailbox is selected reads as 0 messages; any other failure is reported.
    if (count >= 0)
        *value = static_cast<LONG>(count);
    else if (ErrorNumber(GetErrorCode()) != qsErrorMailboxNotSelected)
        return ReportPropertyError();
    return S_OK;
}

HRESULT ImapClient::get_NewMessages(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // The server is asked only while the cached count is 0 and a mailbox is named. A nonzero count
    // is returned without a request until Selected resets it.
    if (newMessages_ == 0 && Open() && !mailboxName_.empty()) {
        std::uint32_t messages = 0, recent = 0;
        // Only a result of exactly 0 updates the count. A failed check is not reported and the
        // value read stays 0.
        if (ImapCheckMailbox(handle_, &messages, &recent) == 0) {
            if (!FitsLong(recent))
                return ReportPropertyError(MakeErrorCode(qsErrorInvalidServerResponse));
            newMessages_ = static_cast<LONG>(recent);
        }
    }
    *value = newMessages_;
    return S_OK;
}

HRESULT ImapClient::get_Subscribed(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // No session or no selected mailbox reads as false, not as an error.
    if (!Open() || mailboxName_.empty())
        return BoolResult(false, value);
    if (!subscribedLoaded_) {
        bool ok = false;
        // Uses * (all levels) when no mask is set, unlike the % of the mailbox list, and keeps
        // \Noselect entries. The result is cached until a subscription change or a new mask or
        // path.
        subscribed_ =
            Names(handle_, mailboxPath_, mailboxMask_.empty() ? "*" : mailboxMask_, kImapListSubscribed, false, &ok);
        if (!ok)
            return ReportPropertyError();
        subscribedLoaded_ = true;
    }
    // Exact, case-sensitive match of MailboxName against the kept subscribed names.
    return BoolResult(std::find(subscribed_.begin(), subscribed_.end(), mailboxName_) != subscribed_.end(), value);
}

HRESULT ImapClient::put_Subscribed(VARIANT_BOOL value)
{
    if (!Open() || mailboxName_.empty())
        return CTL_E_INVALIDPROPERTYVALUE;
    // The cache is dropped before the request, so the next read lists again whether or not the
    // change succeeded.
    subscribedLoaded_ = false;
    const int result = value != VARIANT_FALSE ? ImapSubscribeMailbox(handle_, mailboxName_.c_str())
                                              : ImapUnsubscribeMailbox(handle_, mailboxName_.c_str());
    return result < 0 ? ReportPropertyError() : S_OK;
}

HRESULT ImapClient::CheckMailbox(VARIANT *error)
{
    return Run(error, [&] {
        std::uint32_t messages = 0, recent = 0;
        const int result = ImapCheckMailbox(handle_, &messages, &recent);
        // A recent count too large for a LONG becomes a failure with an invalid-server-response
        // code, and newMessages_ keeps its old value.
        if (result >= 0 && !FitsLong(recent)) {
            SetErrorCode(qsErrorInvalidServerResponse);
            return -1;
        }
        if (result >= 0)
            newMessages_ = static_cast<LONG>(recent);
        return result;
    });
}

HRESULT ImapClient::CreateMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    // The second argument is the value taken when the caller passes none; here that is an empty
    // name.
    if (HRESULT hr = TextArgument(mailbox, "", &name); FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapCreateMailbox(handle_, name.c_str()); });
}

HRESULT ImapClient::DeleteMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    // The name is optional here: without it the currently selected mailbox is deleted.
    if (HRESULT hr = TextArgument(mailbox, mailboxName_, &name); FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapDeleteMailbox(handle_, name.c_str()); });
}

HRESULT ImapClient::RenameMailbox(const VARIANT &oldName, const VARIANT &newName, VARIANT *error)
{
    std::string from, to;
    // The new name is read only if the old one was accepted, so the first bad argument's error is
    // the one returned.
    HRESULT hr = TextArgument(oldName, "", &from);
    if (SUCCEEDED(hr))
        hr = TextArgument(newName, "", &to);
    if (FAILED(hr))
        return hr;
    return Run(error, [&] { return ImapRenameMailbox(handle_, from.c_str(), to.c_str()); });
}

HRESULT ImapClient::SubscribeMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    if (HRESULT hr = TextArgument(mailbox, "", &name); FAILED(hr))
        return hr;
    // Drops the cached subscription list so the next Subscribed read lists again.
    subscribedLoaded_ = false;
    return Run(error, [&] { return ImapSubscribeMailbox(handle_, name.c_str()); });
}

HRESULT ImapClient::UnsubscribeMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    if (HRESULT hr = TextArgument(mailbox, "", &name); FAILED(hr))
        return hr;
    subscribedLoaded_ = false;
    return Run(error, [&] { return ImapUnsubscribeMailbox(handle_, name.c_str()); });
}

HRESULT ImapClient::SelectMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    if (HRESULT hr = TextArgument(mailbox, "", &name); FAILED(hr))
        return hr;
    return Run(error, [&] {
        MailboxInfo info;
        const int result = ImapSelectMailbox(handle_, name.c_str(), &info);
        // Unlike put_MailboxName, the name and figures change only when the select succeeds.
        if (result >= 0)
            Selected(name, info);
        return result;
    });
}

HRESULT ImapClient::ExamineMailbox(const VARIANT &mailbox, VARIANT *error)
{
    std::string name;
    if (HRESULT hr = TextArgument(mailbox, "", &name); FAILED(hr))
        return hr;
    return Run(error, [&] {
        MailboxInfo info;
        // Selected derives ReadOnly from the reply's readWrite field, so an examined mailbox reads
        // as read-only when the server reports it so.
        const int result = ImapExamineMailbox(handle_, name.c_str(), &info);
        if (result >= 0)
            Selected(name, info);
        return result;
    });
}

HRESULT ImapClient::ReselectMailbox(VARIANT *error)
{
    return Run(error, [&] {
        MailboxInfo info;
        const int result = ImapReselectMailbox(handle_, &info);
        // The current name is kept; only the figures are refreshed.
        if (result >= 0)
            Selected(mailboxName_, info);
        return result;
    });
}

HRESULT ImapClient::UnselectMailbox(const VARIANT &expungeArgument, VARIANT *error)
{
    // Expunge defaults to true when absent, whereas put_MailboxName with an empty name passes
    // false.
    bool expunge = true;
    if (HRESULT hr = BoolArgument(expungeArgument, true, &expunge); FAILED(hr))
        return hr;
    return Run(error, [&] {
        const int result = ImapUnselectMailbox(handle_, expunge);
        // Here local state is cleared only on success, while put_MailboxName clears it before the
        // request.
        if (result >= 0)
            ClearMailboxState();
        return result;
    });
}

HRESULT ImapClient::Refresh(VARIANT *error)
{
    // With no session LoadMailboxes returns 0 and leaves the list empty.
    return Run(error, [&] { return LoadMailboxes(); });
}

HRESULT ImapClient::SearchMailbox(const VARIANT &criteriaArgument, VARIANT *messages, const VARIANT &charsetArgument,
                                  VARIANT *result)
{
    AutoInitialize();
    std::string criteria, charset;
    HRESULT hr = TextArgument(criteriaArgument, "", &criteria);
    if (SUCCEEDED(hr))
        hr = TextArgument(charsetArgument, "", &charset);
    if (FAILED(hr))
        return hr;
    // Messages may hold a reference to another VARIANT, in which case the referenced VARIANT is
    // the one filled.
    VARIANT *target = messages->vt == (VT_BYREF | VT_VARIANT) ? messages->pvarVal : messages;
    std::vector<std::uint32_t> found;
    // An empty charset is sent as no charset at all.
    const int count = ImapSearchMailbox(handle_, criteria.c_str(), charset.empty() ? nullptr : charset.c_str(), &found);
    VariantClear(result);
    result->vt = VT_I4;
    // The count, or -1 on failure, is placed in result before any error is reported.
    result->lVal = count < 0 ? -1 : count;
    if (count < 0)
        return ReportMethodError();
    // An array the caller gave receives what fits; anything else is replaced by an array of them all.
    SAFEARRAY *array = (target->vt & ~VT_BYREF) == (VT_ARRAY | VT_I4)
                           ? ((target->vt & VT_BYREF) != 0 ? *target->pparray : target->parray)
                           : nullptr;
    // A caller's LONG array, held directly or by reference, is reused. With 5 elements and 8
    // matches only the first 5 are written while result says 8. With 8 elements and 5 matches,
    // elements 5 to 7 keep their old values.
    if (array == nullptr) {
        // The new zero-based vector has exactly one element per match, possibly none. Target's old
        // contents are cleared before the array is stored in it.
        array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(found.size()));
        if (array == nullptr)
            return ReportMethodError(MakeErrorCode(qsErrorOutOfMemory));
        VariantClear(target);
        target->vt = VT_ARRAY | VT_I4;
        target->parray = array;
    }
    void *data = nullptr;
    if (HRESULT access = SafeArrayAccessData(array, &data); FAILED(access))
        return access;
    const std::size_t n = std::min(found.size(), automation::ArrayElementCount(array));
    // Message numbers are copied as LONG in the order the search returned them.
    for (std::size_t i = 0; i < n; ++i)
        static_cast<LONG *>(data)[i] = static_cast<LONG>(found[i]);
    return SafeArrayUnaccessData(array);
}

}  // namespace qs::imap
