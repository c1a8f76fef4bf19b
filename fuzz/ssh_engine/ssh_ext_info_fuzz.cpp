// SSH_MSG_EXT_INFO after its type byte: the extension count and name/value pairs. A message that parses
// keeps a server-sig-algs value no longer than the message.
#include <cstdint>
#include <cstdlib>

#include "ssh/engine/ext_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace qs::ssh;
    ExtInfo info;
    if (ParseExtInfo(ByteView(data, size), info) && info.serverSigAlgs.size() > size)
        std::abort();
    return 0;
}
