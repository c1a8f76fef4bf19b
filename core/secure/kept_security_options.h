// A protocol session's copy of the TLS settings Connect was given, with copies of their texts: a
// background connect reaches the handshake after the caller's strings may have changed or gone.
#pragma once
#include <string>

#include "core/security/security_records.h"

namespace qs {

class KeptSecurityOptions {
  public:
    void Keep(const SecurityOptions &from);
    // The record to hand to the channel (its texts point into this object), or null when none was given.
    const SecurityOptions *Record();

  private:
    bool given_ = false;  // else the secure channel's defaults
    SecurityOptions options_{};
    std::string password_, storeName_, certificateName_;
};

}  // namespace qs
