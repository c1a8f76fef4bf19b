// The news control's groups: selecting one, the listing bounds it sets, and group listings handed out
// at once, through events, or record by record.
#include "nntp/control/nntp_client.h"

#include "core/control/data_argument.h"
#include "core/error/last_error.h"

namespace qs::nntp {
using automation::Variant;

HRESULT NntpClient::get_GroupCount(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = groupCount_;
    return S_OK;
}

HRESULT NntpClient::get_GroupName(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(groupName_, value);
}

// When closed, the name is only stored for a later SelectGroup. When open, it selects the group,
// and a failure that shows only in the error code becomes CTL_E_INVALIDPROPERTYVALUE.
HRESULT NntpClient::put_GroupName(BSTR value)
{
    if (!Open()) {
        groupName_ = automation::Utf8FromBstr(value);
        return S_OK;
    }
    Variant name(automation::Utf8FromBstr(value));
    Variant error;
    const HRESULT hr = SelectGroup(name, &error);
    return FAILED(hr) || error.lVal == 0 ? hr : CTL_E_INVALIDPROPERTYVALUE;
}

HRESULT NntpClient::get_GroupTitle(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(groupTitle_, value);
}

HRESULT NntpClient::get_ArticleCount(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = articleCount_;
    return S_OK;
}

HRESULT NntpClient::get_FirstArticle(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = firstArticle_;
    return S_OK;
}

// Stored as given while closed; while open it is raised to the group's low bound when below it.
HRESULT NntpClient::put_FirstArticle(LONG value)
{
    firstArticle_ = value;
    if (Open())
        ClampToGroup(true);
    return S_OK;
}

HRESULT NntpClient::get_LastArticle(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = lastArticle_;
    return S_OK;
}

HRESULT NntpClient::put_LastArticle(LONG value)
{
    lastArticle_ = value;
    if (Open())
        ClampToGroup(false);
    return S_OK;
}

// The error code is saved around NntpGetGroupInfo, so a failed lookup does not overwrite the last
// error. If the range is unknown, the bound is set to 0. Otherwise it only raises FirstArticle or
// lowers LastArticle: for a group of 100..200, 50 becomes 100 and 250 becomes 200, but a
// FirstArticle of 300 stays 300.
void NntpClient::ClampToGroup(bool first)
{
    std::int32_t low = 0, high = 0;
    const ErrorCode saved = GetErrorCode();
    const bool known = NntpGetGroupInfo(handle_, &low, &high) >= 0;
    SetErrorCode(saved);
    if (!known)
        (first ? firstArticle_ : lastArticle_) = 0;
    else if (first && firstArticle_ < low)
        firstArticle_ = low;
    else if (!first && lastArticle_ > high)
        lastArticle_ = high;
}

// The name defaults to GroupName. State is cleared before the name is checked, so a rejected or
// unknown group still leaves GroupName set to it with every count at 0.
HRESULT NntpClient::SelectGroup(const VARIANT &groupArgument, VARIANT *error)
{
    AutoInitialize();
    std::string name;
    if (HRESULT hr = TextArgument(groupArgument, groupName_, &name); FAILED(hr))
        return hr;
    SetErrorResult(error, 0);
    if (!Open()) {
        SetErrorCode(MakeErrorCode(qsErrorNotConnected));
        return FailMethod(error);
    }
    groupName_ = name;
    groupTitle_.clear();
    article_ = articleCount_ = firstArticle_ = lastArticle_ = 0;
    messageId_.clear();
    if (name.empty()) {
        SetErrorCode(MakeErrorCode(qsErrorInvalidNewsGroup));
        return FailMethod(error);
    }
    if (NntpSelectGroup(handle_, name.c_str()) < 0)
        return FailMethod(error);
    std::int32_t first = 0, last = 0;
    const int count = NntpGetGroupInfo(handle_, &first, &last);
    // A negative count from the library is stored as 0. Article and FirstArticle both start at the
    // group's low bound.
    articleCount_ = count < 0 ? 0 : count;
    article_ = firstArticle_ = first;
    lastArticle_ = last;
    char title[kResultStringChars + 1] = {};
    // The title is optional; restoring the saved code keeps a missing title from appearing as the
    // last error.
    const ErrorCode saved = GetErrorCode();
    if (NntpGetGroupTitle(handle_, title, sizeof title) > 0)
        groupTitle_ = title;
    SetErrorCode(saved);
    return S_OK;
}

// The date defaults to the LastUpdate property. GroupCount restarts at 0 and grows as RaiseGroup
// hands out each record.
HRESULT NntpClient::ListGroups(const VARIANT &dateArgument, VARIANT *error)
{
    AutoInitialize();
    std::string since;
    if (HRESULT hr = TextArgument(dateArgument, lastUpdate, &since); FAILED(hr))
        return hr;
    SetErrorResult(error, 0);
    // A record walk left part-way held the events back: this listing arrives through them.
    ReleaseEvents();
    // The date goes as UTC with "GMT": a zone-less date would be read in the server's zone.
    if (NntpListGroups(handle_, since.c_str(), false) < 0)
        return FailMethod(error);
    groupListing_ = true;
    groupCount_ = 0;
    return blocking_ ? DeliverGroups(error) : S_OK;
}

void NntpClient::RaiseGroup(const NewsGroupRecord &record)
{
    // Counted before firing, so a handler reading GroupCount sees the group it is handed included.
    ++groupCount_;
    Variant args[] = {Variant(record.name), Variant(static_cast<int>(record.first)),
                      Variant(static_cast<int>(record.last)), Variant(static_cast<int>(record.access))};
    FireEvent(kOnNewsGroup, automation::AsVariants(args, 4));
}

// Same walk as DeliverArticles: the session closing ends it quietly, and only an end-of-data
// finish raises OnLastGroup.
HRESULT NntpClient::DeliverGroups(VARIANT *error)
{
    NewsGroupRecord record;
    int got = NntpGetFirstGroup(handle_, &record);
    // A handler may end the session, which ends the walk.
    for (; got == 1 && Open(); got = NntpGetNextGroup(handle_, &record))
        RaiseGroup(record);
    groupListing_ = false;
    if (!Open())
        return S_OK;
    if (got < 0 || ErrorNumber(GetErrorCode()) != qsErrorEndOfData)
        return FailMethod(error);
    FireEvent(kOnLastGroup, {});
    return S_OK;
}

// Acts only while that listing is marked running, so each listing ends once; a nonzero error is
// reported in place of the final event.
void NntpClient::EndListing(bool groups, std::uint32_t error)
{
    bool &running = groups ? groupListing_ : articleListing_;
    if (!running)
        return;
    running = false;
    if (error != 0) {
        ReportError(MakeErrorCode(error), false, true);
        return;
    }
    FireEvent(groups ? kOnLastGroup : kOnLastArticle, {});
}

// Only in non-blocking mode and only once; registering no window and no events detaches them, and
// the flag is set only when the library accepted that.
void NntpClient::HoldEvents()
{
    if (!blocking_ && !eventsHeld_ && NntpRegisterEvents(handle_, nullptr, 0, 0) == 0)
        eventsHeld_ = true;
}

// Re-registers the control's window for all news events; the error code is restored so that
// re-registering does not replace the error being reported.
void NntpClient::ReleaseEvents()
{
    if (!eventsHeld_)
        return;
    eventsHeld_ = false;
    const ErrorCode saved = GetErrorCode();
    NntpRegisterEvents(handle_, EnsureWindow(), kControlEventMessage, kNewsEventsAll);
    SetErrorCode(saved);
}

HRESULT NntpClient::GetFirstGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                                  VARIANT *result)
{
    return TakeGroup(true, groupName, firstArticle, lastArticle, access, result);
}

HRESULT NntpClient::GetNextGroup(VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle, VARIANT *access,
                                 VARIANT *result)
{
    return TakeGroup(false, groupName, firstArticle, lastArticle, access, result);
}

HRESULT NntpClient::TakeGroup(bool first, VARIANT *groupName, VARIANT *firstArticle, VARIANT *lastArticle,
                              VARIANT *access, VARIANT *result)
{
    AutoInitialize();
    NewsGroupRecord record;
    const auto fill = [&](bool found) {
        control::SetArgument(groupName, Variant(record.name));
        control::SetArgument(firstArticle, Variant(static_cast<int>(record.first)));
        control::SetArgument(lastArticle, Variant(static_cast<int>(record.last)));
        control::SetArgument(access, Variant(static_cast<int>(found ? record.access : 0)));
        control::SetArgument(result, Variant(found));
    };
    // Access is zeroed before the first fill so the unfilled record reports 0.
    record.access = 0;
    fill(false);
    if (!Open())
        return ReportMethodError(MakeErrorCode(qsErrorNotConnected));
    if (groupListing_)
        return ReportMethodError(MakeErrorCode(qsErrorAlreadyInProgress));
    if (first)
        HoldEvents();
    const bool found = first ? NntpListGroups(handle_, lastUpdate.c_str(), false) >= 0 &&
                                   NntpGetFirstGroup(handle_, &record) == 1
                             : NntpGetNextGroup(handle_, &record) == 1;
    if (!found) {
        const ErrorCode code = GetErrorCode();
        ReleaseEvents();
        return ReportMethodError(code);
    }
    // GroupCount counts records taken: 1 after GetFirstGroup, then one more for each GetNextGroup.
    groupCount_ = first ? 1 : groupCount_ + 1;
    fill(true);
    return S_OK;
}

// Clears the listing and held-event flags without re-registering events, so a new session starts
// with no listing in progress.
void NntpClient::ClearNewsState()
{
    article_ = articleCount_ = firstArticle_ = lastArticle_ = groupCount_ = 0;
    groupName_.clear();
    groupTitle_.clear();
    messageId_.clear();
    articleListing_ = groupListing_ = eventsHeld_ = false;
}

}  // namespace qs::nntp
