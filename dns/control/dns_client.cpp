// The DNS control's session and settings: its life with initialisation, Reset and Uninitialize, Cancel,
// Timeout and Retry, the name-server slots, the local host and the local domain.
#include "dns/control/dns_client.h"

#include <algorithm>

#include "core/error/last_error.h"
#include "core/host/host_address.h"

namespace qs::dns {
namespace {

// Valid slots run from 0 to kDnsNameServerSlots - 1.
bool ValidSlot(LONG index) { return index >= 0 && index < kDnsNameServerSlots; }

}  // namespace

DnsClient::~DnsClient() { FreeSession(); }

// The text is formatted into a fixed buffer and then copied into the returned string.
std::string DnsClient::Dotted(std::uint32_t address)
{
    char text[kDottedAddressCap];
    FormatDottedAddress(address, text, sizeof text);
    return text;
}

// The session is made lazily, and only in run mode after AutoInitialize succeeds. Otherwise, or
// when creation fails, kNoHandle is returned and the next call tries again; the Dns call it is
// passed to then fails with its own error.
ClientHandle DnsClient::Session()
{
    if (handle_ == kNoHandle && RunMode() && SUCCEEDED(AutoInitialize()))
        handle_ = DnsCreateSession(timeout_, retries_, 0);
    return handle_;
}

void DnsClient::FreeSession()
{
    if (handle_ != kNoHandle)
        DnsFreeSession(handle_);
    handle_ = kNoHandle;
    // The slot marks describe the freed session, so a new session starts with none set.
    slotsSet_.reset();
}

HRESULT DnsClient::Initialize(const VARIANT &moduleName, const VARIANT &options, const VARIANT &reserved,
                              VARIANT *error)
{
    HRESULT hr = InitializeMethod(moduleName, options, reserved, error);
    // A session that already exists, for example one made lazily by a property, is kept, and the
    // initialisation result is returned unchanged.
    if (FAILED(hr) || !Initialised() || handle_ != kNoHandle)
        return hr;
    handle_ = DnsCreateSession(timeout_, retries_, 0);
    if (handle_ != kNoHandle)
        return S_OK;
    // When no session can be made, the error goes into `error`; the failing HRESULT is returned
    // only when throwError_ is set, otherwise S_OK.
    SetErrorResult(error, ErrorNumber(GetErrorCode()));
    hr = ReportError(0, true, false);
    return throwError_ ? hr : S_OK;
}

HRESULT DnsClient::Reset()
{
    FreeSession();
    ResetMethod();
    if (Initialised())
        handle_ = DnsCreateSession(timeout_, retries_, 0);
    return S_OK;
}

HRESULT DnsClient::Uninitialize()
{
    FreeSession();
    return UninitializeMethod();
}

void DnsClient::ResetOwnState()
{
    ForgetHost();
    hostFile_.clear();
    hostProtocol_ = kDnsProtocolTcp;
    retries_ = kDnsClientRetries;
}

// handle_ is used rather than Session(), so a cancel never creates a session.
int DnsClient::CancelOperation() { return DnsCancel(handle_); }

HRESULT DnsClient::get_IsBlocked(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // Without a session handle_ is kNoHandle, which makes SessionIsBlocking report the calling
    // thread's wait.
    return BoolResult(library_.SessionIsBlocking(handle_) != 0, value);
}

HRESULT DnsClient::get_Retry(LONG *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    *value = retries_;
    return S_OK;
}

HRESULT DnsClient::put_Retry(LONG value)
{
    // For example, 0 becomes 1 and anything above kDnsClientMaxRetries becomes that maximum. The
    // value is stored only after the session accepts it, so a failure keeps the old count; outside
    // run mode it is only stored.
    const LONG retries = std::clamp(value, LONG{1}, kDnsClientMaxRetries);
    if (RunMode() && DnsSetRetryCount(Session(), retries) < 0)
        return ReportPropertyError();
    retries_ = retries;
    return S_OK;
}

// Kept as given; the session waits at most an hour per attempt.
HRESULT DnsClient::put_Timeout(LONG value)
{
    // As with Retry, timeout_ changes only when the session accepted the value.
    if (RunMode() && DnsSetTimeout(Session(), value) < 0)
        return ReportPropertyError();
    timeout_ = value;
    return S_OK;
}

HRESULT DnsClient::get_NameServer(LONG index, BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    if (!ValidSlot(index))
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    const std::uint32_t address = DnsGetNameServer(Session(), index);
    // kNoAddress marks a failed read, while 0 marks an empty slot, which reads back as empty text.
    if (address == kNoAddress)
        return ReportPropertyError();
    return TextResult(address != 0 ? Dotted(address) : std::string(), value);
}

HRESULT DnsClient::put_NameServer(LONG index, BSTR value)
{
    if (!ValidSlot(index))
        return CTL_E_INVALIDPROPERTYARRAYINDEX;
    const std::string address = automation::Utf8FromBstr(value);
    if (DnsSetNameServer(Session(), index, address.c_str(), remotePort_) != 0)
        return ReportPropertyError();
    // slotsSet_ records which slots hold an address, so ApplyRemotePort sends those again with a
    // new port; empty text clears the mark.
    slotsSet_[index] = !address.empty();
    return S_OK;
}

HRESULT DnsClient::put_RemotePort(LONG value) { return ApplyRemotePort(PutRemotePort(value)); }

HRESULT DnsClient::put_RemoteService(BSTR value) { return ApplyRemotePort(PutRemoteService(value)); }

HRESULT DnsClient::ApplyRemotePort(HRESULT written)
{
    // A failed write, or the absence of a session, returns the write's result unchanged, with no
    // slot touched.
    if (FAILED(written) || handle_ == kNoHandle)
        return written;
    for (int slot = 0; slot < kDnsNameServerSlots; ++slot) {
        if (!slotsSet_[slot])
            continue;
        const std::uint32_t address = DnsGetNameServer(handle_, slot);
        // Each marked slot's address is read back and set again with the current remotePort_; the
        // first failure stops the loop, and earlier slots keep the new port.
        if (address == kNoAddress || DnsSetNameServer(handle_, slot, Dotted(address).c_str(), remotePort_) != 0)
            return ReportPropertyError();
    }
    return S_OK;
}

HRESULT DnsClient::get_ServerAddress(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    // handle_ is read directly, so asking for this property creates no session; without one, or
    // without an address, the result is empty text and no error.
    const std::uint32_t address = handle_ != kNoHandle ? DnsGetServerAddress(handle_) : kNoAddress;
    return TextResult(address != kNoAddress ? Dotted(address) : std::string(), value);
}

HRESULT DnsClient::get_LocalAddress(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    const std::uint32_t address = DnsGetLocalAddress(Session());
    if (address == kNoAddress)
        return ReportPropertyError();
    return TextResult(Dotted(address), value);
}

HRESULT DnsClient::get_LocalName(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    char name[kHostTextCap];
    if (DnsGetLocalName(Session(), name, sizeof name) < 0)
        return ReportPropertyError();
    return TextResult(name, value);
}

// Read into a buffer that holds any domain the session accepts, so what was set can be read back.
HRESULT DnsClient::get_LocalDomain(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    char domain[kDnsDomainCap];
    if (DnsGetLocalDomain(Session(), domain, sizeof domain) < 0)
        return ReportPropertyError();
    return TextResult(domain, value);
}

// A null text reads the system's domain again; an empty one clears it.
HRESULT DnsClient::put_LocalDomain(BSTR value)
{
    const std::string domain = automation::Utf8FromBstr(value);
    // Utf8FromBstr gives an empty string both for null and for empty text, so the BSTR pointer
    // itself is tested to tell the two cases apart.
    if (DnsSetLocalDomain(Session(), value != nullptr ? domain.c_str() : nullptr) != 0)
        return ReportPropertyError();
    return S_OK;
}

}  // namespace qs::dns
