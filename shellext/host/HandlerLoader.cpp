/*
 * Chooses which handler library to use, loads it and plays the file manager's part towards it.
 * findHandler pairs a library path with a class id, Handler::load opens that library and keeps its
 * two entry points, and Handler::run goes from class factory to object to menu to command. A run
 * needs a successful load first, since without the entry point it ends with E_FAIL.
 */
#include "shellext/host/HandlerLoader.h"

#include "platform/files/ProgramFolders.h"

#include <dlfcn.h>

namespace qvexthost {

using namespace com;

namespace {

// Releases an interface pointer on every way out.
template <class T> struct Ref
{
    T* p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    // Overwrites the pointer without releasing it, so pass it only from a Ref that is still empty.
    void** out() { return reinterpret_cast<void**>(&p); }
};

} // namespace

HandlerLocation findHandler(registry::Store& machine, const std::string& hostFolder)
{
    HandlerLocation own{hostFolder + "QVEXT.so", kHandlerClassId};
    auto id = machine.string(kHandlerKey, "");
    if (!id)
        id = machine.string(kFolderHandlerKey, "");
    const auto clsid = id ? parseGuid(*id) : std::nullopt;
    // Path and class id are replaced together, so a registered id is never paired with the library
    // beside the host.
    if (!clsid)
        return own;
    const auto library =
        machine.string("Software\\Classes\\CLSID\\" + guidToString(*clsid) + "\\InProcServer32", "");
    if (!library || !files::isProtectedFile(*library))
        return own;
    return {*library, *clsid};
}

Handler::~Handler()
{
    // Any answer but S_OK leaves the library mapped, since its code may still be in use.
    if (m_library && m_canUnloadNow && m_canUnloadNow() == S_OK)
        ::dlclose(m_library);
}

bool Handler::load(const HandlerLocation& where, std::string& error)
{
    // findHandler returns its fallback unchecked, so this test is the one that covers it.
    if (!files::isProtectedFile(where.library)) {
        error = where.library + ": no handler library that only its owner can change";
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    m_library = ::dlopen(where.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* why = ::dlerror();
        error = why ? why : where.library + ": cannot be loaded";
        return false;
    }
    m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(m_library, "DllGetClassObject"));
    m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(m_library, "DllCanUnloadNow"));
    if (!m_getClassObject || !m_canUnloadNow) {
        error = where.library + ": not a handler library";
        ::dlclose(m_library);
        m_library = nullptr;
        return false;
    }
    m_clsid = where.clsid;
    return true;
}

HRESULT Handler::getClassObject(REFCLSID clsid, REFIID riid, void** ppv) const
{
    return m_getClassObject ? m_getClassObject(clsid, riid, ppv) : E_FAIL;
}

HRESULT Handler::canUnloadNow() const
{
    return m_canUnloadNow ? m_canUnloadNow() : S_OK;
}

HRESULT Handler::run(const std::vector<std::string>& selection, bool invoke, std::string* menuText) const
{
    Ref<IClassFactory> factory;
    HRESULT hr = getClassObject(m_clsid, IID_IClassFactory, factory.out());
    if (FAILED(hr))
        return hr;
    Ref<IShellExtInit> init;
    if (FAILED(hr = factory.p->CreateInstance(nullptr, IID_IShellExtInit, init.out())))
        return hr;
    Ref<FileListDataObject> data;
    data.p = new FileListDataObject(selection);
    if (FAILED(hr = init.p->Initialize(nullptr, data.p, nullptr)))
        return hr;
    Ref<IContextMenu> menu;
    if (FAILED(hr = init.p->QueryInterface(IID_IContextMenu, menu.out())))
        return hr;
    constexpr UINT kFirstId = 1;
    Menu popup;
    hr = menu.p->QueryContextMenu(&popup, 0, kFirstId, 0x7FFF, CMF_NORMAL);
    if (FAILED(hr))
        return hr;
    // On success the low 16 bits hold the highest command offset plus one, so a single command
    // gives 1.
    if ((hr & 0xFFFF) == 0)
        return E_FAIL; // it offered nothing
    if (menuText) {
        menuText->clear();
        for (const auto& item : popup.items)
            if (item.id == kFirstId && !item.separator)
                *menuText = item.text;
    }
    if (!invoke)
        return S_OK;
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // The verb is an offset from kFirstId, not an id: item 1 is offset 0.
    info.lpVerb = MAKEINTRESOURCEA(0);
    info.nShow = SW_SHOWNORMAL;
    return menu.p->InvokeCommand(&info);
}

std::string withoutAccessKey(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            // Skipping the second "&" keeps it from marking a key: "A && &B" becomes "A & B".
            out += '&';
            ++i;
        }
    }
    return out;
}

} // namespace qvexthost
