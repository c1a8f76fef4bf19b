/*
 * Serves a module's classes: GetClassObject finds the requested CLSID in the served-class table
 * and returns a class factory bound to that class's create function, while Register and Unregister
 * walk the same table. Each factory holds a ModuleLock for its lifetime and forwards LockServer to
 * the server's count, so CanUnloadNow answers S_FALSE while a factory lives or a LockServer(TRUE)
 * is unmatched.
 */
#include "platform/automation/server.h"

#include "platform/base/module.h"

namespace qs::automation {
namespace {

// Size of the path buffer in Register; a path that fills it is treated as cut short.
constexpr DWORD kMaxModulePath = 4096;

class ClassFactory final : public Object<ClassFactory, IClassFactory> {
  public:
    using Interfaces = InterfaceList<IClassFactory>;
    ClassFactory(ModuleServer &server, HRESULT (*create)(REFIID, void **))
        : lock_(server), server_(server), create_(create)
    {}

    HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Aggregation is not supported, so any outer object is refused before the create function
        // runs.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            server_.Lock();
        else
            server_.Unlock();
        return S_OK;
    }

  private:
    ModuleLock lock_;  // the factory's code is here, but its create function is the module's
    ModuleServer &server_;
    HRESULT (*create_)(REFIID, void **);
};

}  // namespace

HRESULT ModuleServer::GetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const ServedClass &c : classes_) {
        // The first table entry with the CLSID wins; a later duplicate is never served.
        if (c.info->clsid == clsid)
            return CreateObject<ClassFactory>(iid, out, *this, c.create);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleServer::Register()
{
    char path[kMaxModulePath];
    DWORD n = GetModuleFileNameA(QsModuleFromAddress(this), path, sizeof path);
    // GetModuleFileNameA returns 0 on failure and the full buffer size when it truncates, so both
    // mean no usable path.
    if (n == 0 || n >= sizeof path)
        return E_FAIL;
    for (const ServedClass &c : classes_) {
        // Stops at the first failure; classes registered before it stay registered.
        HRESULT hr = RegisterClassInfo(*c.info, path);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ModuleServer::Unregister()
{
    HRESULT result = S_OK;
    for (const ServedClass &c : classes_) {
        HRESULT hr = UnregisterClassInfo(*c.info);
        // Keeps going past failures so every class is attempted; the last failing HRESULT is
        // returned.
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

}  // namespace qs::automation
