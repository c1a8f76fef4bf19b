/*
 * Creates controls by name and lists and registers control modules through the platform's registry
 * and module calls. CreateControl tries the name once. Only when the result says the name is not
 * registered does it run RegisterLibFolder and try again. RegisterLibFolder scans the folder of
 * the module that serves LoadLibraryA for .so files with a readable version note and passes each
 * one to RegisterModule. RegisteredProgIds walks the root class keys in the store's order, and
 * ErrorLine turns a result and its description into one printed line.
 */
#include "tools/quill/host/controls.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/control/module_version.h"
#include "platform/automation/classes.h"
#include "platform/automation/server.h"
#include "platform/base/errors.h"
#include "platform/base/module.h"
#include "platform/base/registry.h"
#include "platform/base/thread.h"

namespace quill {
namespace {

constexpr DWORD kPathCap = 4096;
constexpr DWORD kKeyNameCap = 256;

// The control modules next to the platform library: those that carry a version note and serve classes.
void RegisterLibFolder()
{
    char path[kPathCap];
    // The folder comes from the module that holds LoadLibraryA, which is the platform library, not
    // from the executable.
    const DWORD n =
        GetModuleFileNameA(QsModuleFromAddress(reinterpret_cast<const void *>(&LoadLibraryA)), path, sizeof path);
    // GetModuleFileNameA returns the full buffer size when it had to cut the name short, so n >=
    // sizeof path means the path is unusable and nothing is registered.
    if (n == 0 || n >= sizeof path)
        return;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // With the error_code overload, a folder that cannot be read gives an empty loop instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().string();
        qs::control::FileVersion version;
        if (entry.path().extension() != ".so" || !qs::control::ReadModuleFileVersion(file.c_str(), &version))
            continue;
        std::string registered;
        // Each module's result is ignored; a module that fails to register only shows up as a
        // second failed creation.
        RegisterModule(file, false, &registered);
    }
}

}  // namespace

HRESULT CreateControl(const std::string &progId, IDispatch **control)
{
    HRESULT hr = qs::automation::CreateInstanceByName(progId, IID_IDispatch, reinterpret_cast<void **>(control));
    // Any other failure is returned at once without registering anything, for example a class that
    // is registered but fails to start.
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
        RegisterLibFolder();
        hr = qs::automation::CreateInstanceByName(progId, IID_IDispatch, reinterpret_cast<void **>(control));
    }
    return hr;
}

std::vector<std::string> RegisteredProgIds()
{
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[kKeyNameCap];
        // size is reset on every pass because RegEnumKeyExA replaces it with the length of the
        // name, not counting the terminator.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // A ProgID is a key with a CLSID below it; the CLSID key itself holds the classes.
        HKEY clsid = nullptr;
        const std::string key = std::string(name, size) + "\\CLSID";
        if (std::string_view(name, size) != "CLSID" &&
            RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &clsid) == ERROR_SUCCESS) {
            names.emplace_back(name, size);
            RegCloseKey(clsid);
        }
    }
    return names;
}

HRESULT RegisterModule(const std::string &module, bool unregister, std::string *path)
{
    *path = module;
    HMODULE handle = LoadLibraryA(module.c_str());
    if (handle == nullptr) {
        const DWORD error = GetLastError();
        // A zero last-error is mapped to ERROR_MOD_NOT_FOUND because HRESULT_FROM_WIN32(0) would
        // be S_OK.
        return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_MOD_NOT_FOUND);
    }
    char file[kPathCap];
    const DWORD n = GetModuleFileNameA(handle, file, sizeof file);
    // `*path` keeps the name as given unless the loaded file's full name fits the buffer.
    if (n > 0 && n < sizeof file)
        path->assign(file, n);
    const char *name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(handle, name));
    const HRESULT hr = entry != nullptr ? entry() : CO_E_ERRORINDLL;
    // The module is loaded only for the length of this call and is freed after its entry point has
    // returned.
    FreeLibrary(handle);
    return hr;
}

std::string ErrorLine(HRESULT result, const std::string &description)
{
    std::string text = description;
    // An empty description falls back to HresultText and then to a fixed text. For example, E_FAIL
    // with "Bad index" gives "error 0x80004005: Bad index".
    if (text.empty() && HresultText(result) != nullptr)
        text = HresultText(result);
    if (text.empty())
        text = "Unknown error";
    char line[64];
    // Casting to unsigned prints a failure code as eight hex digits instead of a negative number.
    std::snprintf(line, sizeof line, "error 0x%08X: ", static_cast<unsigned>(result));
    return line + text;
}

}  // namespace quill
