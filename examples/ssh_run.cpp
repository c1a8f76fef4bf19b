// ssh_run HOST PORT USER COMMAND: runs COMMAND on an SSH server through the SSH library (the password from
// QUILL_PASSWORD), prints its output and leaves with its exit status; 255 when the login or connection
// fails.
#include <cstdio>
#include <cstdlib>

#include "core/error/last_error.h"
#include "platform/base/memory.h"
#include "ssh/session/ssh_library.h"
#include "ssh/session/ssh_session.h"

int main(int argc, char **argv)
{
    const char *password = std::getenv("QUILL_PASSWORD");
    if (argc != 5 || password == nullptr) {
        std::fprintf(stderr, "usage: QUILL_PASSWORD=... ssh_run HOST PORT USER COMMAND\n");
        return 2;
    }
    if (qs::ssh::TheSshLibrary().LibraryInitialize(nullptr, nullptr) != 1) {
        std::fprintf(stderr, "ssh_run: the SSH library does not start\n");
        return 255;
    }
    HGLOBAL output = nullptr;
    DWORD length = 0;
    const int status =
        qs::ssh::SshExecute(argv[1], std::atoi(argv[2]), argv[3], password, argv[4], 20, 0, &output, &length, nullptr);
    if (status < 0) {
        char text[256] = "";
        qs::GetErrorText(0, text, sizeof text);
        std::fprintf(stderr, "ssh_run: %s\n", text);
    }
    if (output != nullptr) {
        std::fwrite(GlobalLock(output), 1, length, stdout);
        GlobalUnlock(output);
        GlobalFree(output);
    }
    qs::ssh::TheSshLibrary().LibraryUninitialize();
    return status < 0 ? 255 : status;
}
