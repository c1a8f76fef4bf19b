// What the SSH control reports of the connection's security: read once the login is done, cleared when
// the session ends. The hash is the MAC that actually runs, with the bits it sends.
#include "ssh/control/ssh_client.h"

namespace qs::ssh {

bool SshClient::ReadSecurityInfo()
{
    info_ = SecurityInfo{};
    info_.size = sizeof info_;
    secured_ = handle_ != kNoHandle && SshGetSecurityInfo(handle_, &info_) != 0;
    fingerprint_ = secured_ && info_.subject != nullptr ? info_.subject : "";
    if (!secured_)
        info_ = SecurityInfo{};
    return secured_;
}

SshSecurityOptions SshClient::MakeSecurityOptions()
{
    // Each connection shows its own key; the last one stays readable after the session, also when refused.
    hostKeyFingerprint_.clear();
    SshSecurityOptions security{};
    security.common.size = sizeof security;
    security.common.protocols = static_cast<std::uint32_t>(protocol_);
    security.common.certificateName = privateKey.c_str();
    security.knownHostsFile = knownHostsFile.c_str();
    security.hostFingerprint = expectedFingerprint.c_str();
    security.hostKeyFlags = strictHostKeyChecking ? sshHostKeyStrict : 0;
    security.verifyHostKey = &SshClient::VerifyHostKey;
    security.verifyContext = this;
    return security;
}

int SshClient::VerifyHostKey(void *context, const char *type, const char *fingerprint, int accepted)
{
    auto *self = static_cast<SshClient *>(context);
    self->hostKeyFingerprint_ = fingerprint;
    automation::Variant args[] = {automation::Variant(type), automation::Variant(fingerprint),
                                  automation::Variant(accepted != 0)};
    self->FireEvent(kOnHostKey, automation::AsVariants(args, 3));
    // A handler that stored something other than a boolean there is taken at its truth value.
    automation::Variant answer;
    return SUCCEEDED(VariantChangeType(&answer, &args[2], 0, VT_BOOL)) && answer.boolVal != VARIANT_FALSE;
}

namespace {

HRESULT Number(HRESULT check, std::uint32_t number, LONG *value)
{
    if (SUCCEEDED(check))
        *value = static_cast<LONG>(number);
    return check;
}

}  // namespace

HRESULT SshClient::get_CipherStrength(LONG *value) { return Number(CheckGet(), info_.cipherStrength, value); }
HRESULT SshClient::get_HashStrength(LONG *value) { return Number(CheckGet(), info_.hashStrength, value); }
HRESULT SshClient::get_SecureCipher(LONG *value) { return Number(CheckGet(), info_.cipher, value); }
HRESULT SshClient::get_SecureHash(LONG *value) { return Number(CheckGet(), info_.hash, value); }
HRESULT SshClient::get_SecureKeyExchange(LONG *value) { return Number(CheckGet(), info_.keyExchange, value); }

HRESULT SshClient::get_HostKeyFingerprint(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(hostKeyFingerprint_, value);
}

HRESULT SshClient::get_Fingerprint(BSTR *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return TextResult(fingerprint_, value);
}

// While connected: the protocol that runs; before: the preference a connect asks for.
HRESULT SshClient::get_Protocol(LONG *value)
{
    return Number(CheckGet(), secured_ ? info_.protocol : static_cast<std::uint32_t>(protocol_), value);
}

HRESULT SshClient::put_Protocol(LONG value)
{
    if (handle_ != kNoHandle)
        return ReportPropertyError(MakeErrorCode(qsErrorAlreadyConnected));
    protocol_ = value;
    return S_OK;
}

// The connection is always protected: true is accepted, false refused.
HRESULT SshClient::get_Secure(VARIANT_BOOL *value)
{
    if (HRESULT hr = CheckGet(); FAILED(hr))
        return hr;
    return BoolResult(true, value);
}

HRESULT SshClient::put_Secure(VARIANT_BOOL value) { return value != VARIANT_FALSE ? S_OK : CTL_E_INVALIDPROPERTYVALUE; }

}  // namespace qs::ssh
