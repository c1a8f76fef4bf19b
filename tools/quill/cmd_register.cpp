// quill register MODULE... and quill unregister MODULE...: write or remove the registration data of
// the classes each module serves (a path, or a platform name such as timeclient6).
#include <cstdio>

#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"

namespace {

int Register(const quill::Args &args, bool unregister, const quill::Command &command)
{
    if (args.empty())
        return quill::Usage(command);
    int status = 0;
    for (const std::string &module : args) {
        std::string path;
        const HRESULT hr = quill::RegisterModule(module, unregister, &path);
        if (SUCCEEDED(hr)) {
            std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
        } else {
            std::fflush(stdout);  // the modules registered before stay before the failure in a merged stream
            std::fprintf(stderr, "%s (%s)\n", quill::ErrorLine(hr, {}).c_str(), path.c_str());
            status = 1;
        }
    }
    return status;
}

constexpr const char kRegisterHelp[] =
    "Loads each MODULE (a path, or a platform name such as timeclient6) and writes the registration data\n"
    "of the classes it serves into the registry store (QS_REGISTRY), so quill do and applications create\n"
    "its controls by ProgID.\n";
constexpr const char kUnregisterHelp[] =
    "Loads each MODULE and removes the registration data of the classes it serves.\n";

int RunRegister(const quill::Args &args);
int RunUnregister(const quill::Args &args);
constexpr quill::Command kRegister{"register", "register MODULE...", RunRegister, kRegisterHelp};
constexpr quill::Command kUnregister{"unregister", "unregister MODULE...", RunUnregister, kUnregisterHelp};
int RunRegister(const quill::Args &args) { return Register(args, false, kRegister); }
int RunUnregister(const quill::Args &args) { return Register(args, true, kUnregister); }

}  // namespace

QUILL_COMMAND(register, kRegister.usage, RunRegister, kRegister.help);
QUILL_COMMAND(unregister, kUnregister.usage, RunUnregister, kUnregister.help);
