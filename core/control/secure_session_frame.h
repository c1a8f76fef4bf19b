// The control frame of the session controls over the secure channel (news, mail): the members that
// report the TLS session, written once on top of the session frame.
//
//   struct IImapClient : ISecureSessionControl { ... };
//   class ImapClient : public Object<ImapClient, SecureSessionFrame<ImapClient, IImapClient, IImapClientEvents>> {
//     public:
//       // The library's record of the session's TLS: 0, or -1 (not secure, no such session).
//       static int SecurityRecord(ClientHandle handle, SecurityInfo *info) { return ImapGetSecurityInfo(handle, info); }
//   };
//
// Without a session, or on a session without TLS, the texts are empty and the numbers 0. As in the
// session frame, none of these members is marked override.
#pragma once
#include <string>

#include "core/control/session_frame.h"
#include "core/error/last_error.h"
#include "core/security/security_records.h"
#include "platform/automation/date.h"

namespace qs::control {

template <class Derived, class Interface, class Events>
class SecureSessionFrame : public SessionFrame<Derived, Interface, Events> {
  public:
    HRESULT get_CertificateExpires(BSTR *value) { return DateMember(&SecurityInfo::validTo, value); }
    HRESULT get_CertificateIssued(BSTR *value) { return DateMember(&SecurityInfo::validFrom, value); }
    HRESULT get_CertificateIssuer(BSTR *value) { return TextMember(&SecurityInfo::issuer, value); }
    HRESULT get_CertificateSubject(BSTR *value) { return TextMember(&SecurityInfo::subject, value); }
    HRESULT get_CertificateStatus(LONG *value) { return NumberMember(&SecurityInfo::certificateStatus, value); }
    HRESULT get_CipherStrength(LONG *value) { return NumberMember(&SecurityInfo::cipherStrength, value); }
    HRESULT get_HashStrength(LONG *value) { return NumberMember(&SecurityInfo::hashStrength, value); }
    HRESULT get_SecureCipher(LONG *value) { return NumberMember(&SecurityInfo::cipher, value); }
    HRESULT get_SecureHash(LONG *value) { return NumberMember(&SecurityInfo::hash, value); }
    HRESULT get_SecureKeyExchange(LONG *value) { return NumberMember(&SecurityInfo::keyExchange, value); }

  protected:
    // What a Connect with a login is given, each missing argument taken from its property. The host
    // defaults to HostName before HostAddress: the name the certificate must hold is the one the
    // caller gave, not the address it resolved to.
    struct LoginArguments {
        std::string host, user, password;
        LONG port = 0, timeout = 0, options = 0;
    };
    // Converts them (the options default to `options`); a failed conversion is the method's result.
    HRESULT ConvertLoginArguments(const VARIANT &host, const VARIANT &port, const VARIANT &user,
                                  const VARIANT &password, const VARIANT &timeout, const VARIANT &options,
                                  LONG defaultOptions, LoginArguments *out)
    {
        const Derived &self = *static_cast<const Derived *>(this);
        HRESULT hr = this->TextArgument(host, this->hostName_.empty() ? this->hostAddress_ : this->hostName_,
                                        &out->host);
        if (SUCCEEDED(hr))
            hr = this->LongArgument(port, this->remotePort_, &out->port);
        if (SUCCEEDED(hr))
            hr = this->TextArgument(user, self.userName, &out->user);
        if (SUCCEEDED(hr))
            hr = this->TextArgument(password, self.password, &out->password);
        if (SUCCEEDED(hr))
            hr = this->LongArgument(timeout, this->timeout_, &out->timeout);
        if (SUCCEEDED(hr))
            hr = this->LongArgument(options, defaultOptions, &out->options);
        return hr;
    }

    // The record of the open session's TLS; false, with a zeroed record, when there is none. Asking is
    // no failure of the caller's: the thread's error stays as it was.
    bool Security(SecurityInfo *info)
    {
        *info = SecurityInfo{};
        info->size = sizeof(SecurityInfo);
        if (this->handle_ == kNoHandle)
            return false;
        const ErrorCode saved = GetErrorCode();
        const bool secure = Derived::SecurityRecord(this->handle_, info) == 0;
        SetErrorCode(saved);
        if (!secure) {
            *info = SecurityInfo{};
            info->size = sizeof(SecurityInfo);
        }
        return secure;
    }

  private:
    HRESULT NumberMember(std::uint32_t SecurityInfo::*field, LONG *value)
    {
        if (HRESULT hr = this->CheckGet(); FAILED(hr))
            return hr;
        SecurityInfo info;
        Security(&info);
        *value = static_cast<LONG>(info.*field);
        return S_OK;
    }
    HRESULT TextMember(const char *SecurityInfo::*field, BSTR *value)
    {
        if (HRESULT hr = this->CheckGet(); FAILED(hr))
            return hr;
        SecurityInfo info;
        const char *text = Security(&info) ? info.*field : nullptr;
        return this->TextResult(text != nullptr ? text : "", value);
    }
    // A validity date as date text (the user's locale); empty when the record holds none.
    HRESULT DateMember(SYSTEMTIME SecurityInfo::*field, BSTR *value)
    {
        if (HRESULT hr = this->CheckGet(); FAILED(hr))
            return hr;
        SecurityInfo info;
        DATE date = 0;
        std::string text;
        if (Security(&info) && (info.*field).wYear != 0 && SystemTimeToVariantTime(&(info.*field), &date))
            automation::FormatDate(date, &text);
        return this->TextResult(text, value);
    }
};

}  // namespace qs::control
