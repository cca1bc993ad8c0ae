#pragma once
// CShellExtClassFactory: makes the context-menu handler CShellExt for the host, and the library's two
// exports, DllGetClassObject and DllCanUnloadNow (C linkage; nothing else is exported).
//
// DllGetClassObject answers only for CLSID_ShellExtension, with a new factory asked for the interface;
// DllCanUnloadNow says S_OK once no factory and no handler is alive. LockServer does not keep the library
// loaded.
#include "platform/com/Com.h"

#include <atomic>

namespace shellext {

class CShellExtClassFactory final : public com::IClassFactory
{
public:
    CShellExtClassFactory();

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;
    com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** ppv) override;
    com::HRESULT LockServer(com::BOOL lock) override;

private:
    ~CShellExtClassFactory();
    std::atomic<com::ULONG> m_cRef{0};
};

} // namespace shellext

extern "C" {
__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID riid,
                                                                      void** ppv);
__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow();
}
