// Runs the SSH-1 client machine over a plain loopback socket until the session ends, for the tests:
// identification lines, then the machine's bytes both ways, with a deadline.
#pragma once
#include <string>
#include <vector>

#include "ssh/ssh1/client_v1.h"

namespace qs::ssh::v1::test {

struct RunResult {
    ErrorCode error = 0;  // 0 when the session ended with its exit status
    int exitStatus = -1;
    std::string stdoutText;
    std::string stderrText;
    const CipherInfo *cipher = nullptr;
    std::string serverLine;
};

// `input` is sent as standard input once connected, followed by its end when `sendEof`.
RunResult RunSsh1(int port, ClientOptions options, const std::string &input = "", bool sendEof = true,
                  int timeoutMs = 20000);

}  // namespace qs::ssh::v1::test
