#include "core/secure/kept_security_options.h"

namespace qs {

void KeptSecurityOptions::Keep(const SecurityOptions &from)
{
    auto text = [](const char *value) { return std::string(value != nullptr ? value : ""); };
    given_ = true;
    options_ = from;
    password_ = text(from.pfxPassword);
    storeName_ = text(from.storeName);
    certificateName_ = text(from.certificateName);
}

const SecurityOptions *KeptSecurityOptions::Record()
{
    if (!given_)
        return nullptr;
    options_.serverName = nullptr;  // not kept (the channel names the host it connects to): never handed on
    options_.reservedText = nullptr;
    options_.pfxPassword = password_.c_str();
    options_.storeName = storeName_.c_str();
    options_.certificateName = certificateName_.c_str();
    return &options_;
}

}  // namespace qs
