/*
 * Hands the host a reference-counted factory that makes context-menu handlers, and tells it
 * whether the library may be unloaded. The host enters through DllGetClassObject, gets the factory
 * as the interface it asked for, and calls CreateInstance on it for a handler. Factories and
 * handlers both start with a count of zero, so each of the two makers holds a reference of its own
 * across QueryInterface and then drops it.
 */
#include "shellext/ClassFactory.h"

#include "shellext/ClassId.h"
#include "shellext/Module.h"
#include "shellext/ShellExt.h"

#include <new>

namespace shellext {

using namespace com;

CShellExtClassFactory::CShellExtClassFactory()
{
    OutputDebugStringA("CShellExtClassFactory::CShellExtClassFactory()\r\n");
    ModuleObjectCreated();
}

CShellExtClassFactory::~CShellExtClassFactory()
{
    ModuleObjectDestroyed();
}

HRESULT CShellExtClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    OutputDebugStringA("CShellExtClassFactory::QueryInterface()\r\n");
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CShellExtClassFactory::AddRef()
{
    return m_cRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CShellExtClassFactory::Release()
{
    // The thread that reaches zero sees the other threads' earlier writes before it deletes. The
    // result is kept in n because the member is gone after the delete.
    const ULONG n = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CShellExtClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    OutputDebugStringA("CShellExtClassFactory::CreateInstance()\r\n");
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* ext = new (std::nothrow) CShellExt();
    if (!ext)
        return E_OUTOFMEMORY;
    // A handler asked for an interface it lacks would otherwise live on with no reference.
    ext->AddRef();
    const HRESULT hr = ext->QueryInterface(riid, ppv);
    ext->Release();
    return hr;
}

HRESULT CShellExtClassFactory::LockServer(BOOL)
{
    return S_OK;
}

} // namespace shellext

extern "C" com::HRESULT DllCanUnloadNow()
{
    com::OutputDebugStringA("In DLLCanUnloadNow\r\n");
    return shellext::ModuleObjectCount() == 0 ? com::S_OK : com::S_FALSE;
}

extern "C" com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv)
{
    com::OutputDebugStringA("In DllGetClassObject\r\n");
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    if (!(clsid == shellext::CLSID_ShellExtension))
        return com::CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) shellext::CShellExtClassFactory();
    if (!factory)
        return com::E_OUTOFMEMORY;
    // On success the count goes 0, 1, 2 and back to 1, which belongs to the caller. For an
    // unsupported interface it goes 0, 1, 0, and Release deletes the factory.
    factory->AddRef();
    const com::HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}
