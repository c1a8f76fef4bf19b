// Modules by platform name over dlopen.
#include "platform/base/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/thread.h"

namespace {

// Upper bound on path lengths. MapName rejects names of this length or more, the search skips
// longer candidates, and GetModuleFileNameA reads the main program's path into a buffer of this
// size.
constexpr std::size_t kMaxModulePath = 4096;

// Holds the mode last given to SetErrorMode. Nothing in this file reads it, so the value only
// comes back as SetErrorMode's return value.
std::atomic<UINT> g_errorMode{0};

// Only text's characters are lowered, so suffix must already be lower case: "LIB.SO" matches ".so"
// but would never match ".SO".
bool EndsWithNoCase(const std::string &text, const char *suffix)
{
    std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The file name for a platform name; empty when the name is empty or too long.
std::string MapName(const char *name)
{
    // Building a std::string needs a non-null name, so both public callers check for null before
    // calling here.
    std::string text = name;
    if (text.empty() || text.size() >= kMaxModulePath)
        return {};
    // A slash or a ".so" ending keeps the name exactly as given, case included: "Foo.SO" stays
    // "Foo.SO", while "Foo" becomes "libfoo.so".
    if (text.find('/') != std::string::npos || EndsWithNoCase(text, ".so"))
        return text;  // a path, or already a file name
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Trace: "WS2_32.DLL" is lowered to "ws2_32.dll", loses its four-character ".dll" and returns
    // "libws2_32.so".
    if (EndsWithNoCase(text, ".dll"))
        text.resize(text.size() - 4);
    // A name that was only ".dll" is empty at this point and is refused like an empty name.
    if (text.empty())
        return {};
    return "lib" + text + ".so";
}

// The directory holding libqsbase.so, found through one of its own functions.
std::string OwnDirectory()
{
    Dl_info info{};
    // dladdr on an address inside this library yields the file it was loaded from; LoadLibraryA
    // serves as that address because it is defined in this file.
    if (dladdr(reinterpret_cast<const void *>(&LoadLibraryA), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    // A file name with no slash maps to the current directory.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

HMODULE Open(const std::string &path)
{
    // RTLD_NOW resolves every symbol at load time, so a module with unresolved references fails
    // here rather than on a later call; RTLD_LOCAL keeps its symbols out of the global lookup.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        SetLastError(ERROR_BAD_EXE_FORMAT);  // the file exists but is no loadable module
    return handle;
}

// Copies text with its terminator. On success it returns the length without the terminator.
DWORD CopyOut(const char *text, char *buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::size_t length = std::strlen(text);
    // Example: text "abc" (length 3) into size 3 copies "ab", writes the zero at buffer[2] and
    // returns 3.
    if (length + 1 > size) {
        // The platform truncates, terminates and reports the whole buffer as used.
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

}  // namespace

const char *QsMapModuleName(const char *name, char *buffer, DWORD size)
{
    if (name == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string mapped = MapName(name);
    if (mapped.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Unlike CopyOut there is no truncation: a short buffer receives nothing and null is returned.
    if (mapped.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    std::memcpy(buffer, mapped.c_str(), mapped.size() + 1);
    return buffer;
}

HMODULE LoadLibraryA(const char *name)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty or overlong name is reported as a module not found, not as an invalid parameter.
    std::string file = MapName(name);
    if (file.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A path is tried alone, with no search. If the file exists but dlopen fails, Open reports
    // 193.
    if (file.find('/') != std::string::npos)
        return access(file.c_str(), F_OK) == 0 ? Open(file) : (SetLastError(ERROR_MOD_NOT_FOUND), nullptr);
    std::string dirs;
    // Directories from QS_MODULE_PATH come first and the library's own directory is appended last,
    // so the variable takes priority.
    if (const char *path = std::getenv("QS_MODULE_PATH"))
        dirs = path;
    std::string own = OwnDirectory();
    if (!own.empty())
        dirs += (dirs.empty() ? "" : ":") + own;
    std::size_t start = 0;
    // The <= lets the segment after the last ':' be read. Trace "a::b": segments "a", ""
    // (skipped), "b"; an empty dirs runs once with an empty segment and ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        std::string candidate = dir + "/" + file;
        // The first existing file ends the search whether or not it loads.
        if (candidate.size() < kMaxModulePath && access(candidate.c_str(), F_OK) == 0)
            return Open(candidate);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

void *GetProcAddress(HMODULE module, const char *name)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A null module searches the main program and the global scope; that extra handle is closed
    // straight after the lookup.
    void *handle = module != nullptr ? module : dlopen(nullptr, RTLD_NOW);
    void *symbol = dlsym(handle, name);
    if (module == nullptr)
        dlclose(handle);
    // dlsym also searches the module's dependencies (the C library has htonl, socket ...); only the
    // module's own exports count, as on the platform.
    link_map *map = nullptr;
    Dl_info found{};
    // A symbol is kept only if dladdr places it in the same file as the module's link-map name; a
    // null module skips this filter.
    if (symbol != nullptr && module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
        dladdr(symbol, &found) != 0 && found.dli_fname != nullptr && map->l_name != nullptr &&
        std::strcmp(found.dli_fname, map->l_name) != 0)
        symbol = nullptr;
    if (symbol == nullptr)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}

BOOL FreeLibrary(HMODULE module)
{
    // A non-zero dlclose result is reported as an invalid handle.
    if (module == nullptr || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char *buffer, DWORD size)
{
    if (module == nullptr) {
        char path[kMaxModulePath];
        // readlink does not terminate its output, so one byte is held back for the zero written
        // below.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n < 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        path[n] = '\0';
        return CopyOut(path, buffer, size);
    }
    link_map *map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The main program's link map has an empty name, so its path is taken from /proc/self/exe
    // instead.
    if (map->l_name[0] == '\0')
        return GetModuleFileNameA(nullptr, buffer, size);
    return CopyOut(map->l_name, buffer, size);
}

HMODULE QsModuleFromAddress(const void *address)
{
    Dl_info info{};
    link_map *map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also returns the link map of the object containing address,
    // which gives its file name.
    if (dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The handle names a module that is already loaded; like the platform's module lookup it adds
    // no reference, so the extra one taken here is given back at once.
    const char *file = map->l_name[0] == '\0' ? nullptr : map->l_name;
    // RTLD_NOLOAD returns a handle only for a module that is already loaded and never loads one.
    void *handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle);
    return handle;
}

// The atomic exchange stores the new mode and returns the old one in one step, even across
// threads.
UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }
