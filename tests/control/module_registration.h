// A control module loaded by file, its registration entry points, what they wrote to the registry store
// (a file of the test's own) and the text reference of a type library.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/automation/classes.h"
#include "platform/automation/server.h"
#include "platform/automation/typeinfo.h"
#include "platform/base/module.h"
#include "platform/base/registry.h"
#include "tests/control/temporary_directory.h"

namespace qs::test {

// A registry store file in a temporary directory, made the process's store (QS_REGISTRY).
class TemporaryRegistry {
  public:
    explicit TemporaryRegistry(const std::string &prefix) : directory_(prefix)
    {
        if (!directory_.path().empty())
            setenv("QS_REGISTRY", (directory_.path() + "/registry").c_str(), 1);
    }
    bool ok() const { return !directory_.path().empty(); }

  private:
    TemporaryDirectory directory_;
};

// The text value `name` of `key` below HKEY_CLASSES_ROOT, "<missing>" when there is none.
inline std::string RegistryText(const std::string &key, const char *name = "")
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "<missing>";
    char buffer[4096];
    DWORD size = sizeof buffer, type = 0;
    const LONG rc = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return "<missing>";
    return std::string(buffer, size - 1);
}

inline bool RegistryKeyExists(const std::string &key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

struct RegistryEntry {
    std::string key;
    const char *name;  // "" for the key's default value
    std::string value;
};

inline void ExpectRegistryEntries(std::initializer_list<RegistryEntry> entries)
{
    for (const RegistryEntry &e : entries)
        EXPECT_EQ(RegistryText(e.key, e.name), e.value) << e.key << " " << e.name;
}

// What a control module registers for its class.
struct ControlClass {
    const char *coclass;  // "TimeClient": the ProgIDs are Quillstream.TimeClient(.6)
    const char *title;
    CLSID clsid;
    GUID libId;
    IID dispatch;
    IID events;
};

// The rows and flags every control module writes for its class, `path` being the module's file.
inline void ExpectClassRegistered(const ControlClass &c, const std::string &path)
{
    const std::string progId = std::string("Quillstream.") + c.coclass + ".6";
    const std::string independent = std::string("Quillstream.") + c.coclass;
    const std::string clsid = "CLSID\\" + automation::FormatGuid(c.clsid);
    const std::string libid = automation::FormatGuid(c.libId);
    ExpectRegistryEntries({
        {progId, "", c.title},
        {progId + "\\CLSID", "", automation::FormatGuid(c.clsid)},
        {independent + "\\CurVer", "", progId},
        {clsid + "\\ProgID", "", progId},
        {clsid + "\\VersionIndependentProgID", "", independent},
        {clsid + "\\InprocServer32", "", path},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\ToolboxBitmap32", "", path + ", 202"},
        {clsid + "\\MiscStatus\\1", "", "132497"},
        {clsid + "\\TypeLib", "", libid},
        {clsid + "\\Version", "", "1.0"},
        {"TypeLib\\" + libid + "\\1.0", "", c.title},
        {"Interface\\" + automation::FormatGuid(c.dispatch), "", std::string("I") + c.coclass},
        {"Interface\\" + automation::FormatGuid(c.events), "", std::string("_I") + c.coclass + "Events"},
    });
    for (const char *flag : {"Programmable", "Control", "Insertable"})
        EXPECT_TRUE(RegistryKeyExists(clsid + "\\" + flag)) << flag;
}

// After unregistration neither ProgID, the class nor the type library is left.
inline void ExpectClassUnregistered(const ControlClass &c)
{
    for (const std::string &key :
         {std::string("Quillstream.") + c.coclass + ".6", std::string("Quillstream.") + c.coclass,
          "CLSID\\" + automation::FormatGuid(c.clsid), "TypeLib\\" + automation::FormatGuid(c.libId)})
        EXPECT_FALSE(RegistryKeyExists(key)) << key;
}

// A module loaded by file; it stays loaded until the test frees handle().
class ControlModule {
  public:
    explicit ControlModule(const char *file) : handle_(LoadLibraryA(file))
    {
        char path[4096];
        const DWORD n = handle_ != nullptr ? GetModuleFileNameA(handle_, path, sizeof path) : 0;
        path_.assign(path, n);
    }

    // Null when the module did not load.
    HMODULE handle() const { return handle_; }
    // The loaded file's path; empty when the module did not load.
    const std::string &path() const { return path_; }
    // Runs the entry point `name` (DllRegisterServer, DllUnregisterServer, DllCanUnloadNow); E_FAIL when the
    // module has none.
    HRESULT Entry(const char *name) const
    {
        auto entry = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(handle_, name));
        return entry != nullptr ? entry() : E_FAIL;
    }

  private:
    HMODULE handle_ = nullptr;
    std::string path_;
};

// Each line must stand in the type library's text reference.
inline void ExpectReferenceLines(const automation::TypeLibInfo &info, const std::vector<const char *> &lines)
{
    automation::ComPtr<ITypeLib> lib;
    ASSERT_EQ(automation::CreateTypeLib(info, lib.Out()), S_OK);
    std::string reference;
    ASSERT_EQ(automation::WriteReference(lib.get(), automation::ReferenceFormat::Text, &reference), S_OK);
    for (const char *line : lines)
        EXPECT_NE(reference.find(line), std::string::npos) << line << "\n" << reference;
}

}  // namespace qs::test
