/*
 * Turns the file manager's selection into one menu command and, when that is chosen, into a
 * command line for the program. Initialize reads the selection and settles its route: a single
 * path in m_selectionPath, or a list in m_items with m_bSeveral set. QueryContextMenu adds the
 * item, GetCommandString describes it, and InvokeCommand builds the switches from what Initialize
 * stored. These last three agree that the command is offset 0 from the host's first id.
 */
#include "shellext/ShellExt.h"

#include "shellext/Module.h"
#include "shellext/ShellExtSupport.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace shellext {

using namespace com;

namespace {

constexpr const char* kMenuText = "&Search or Replace...";
constexpr const char* kHelpText = "Search or Replace";
// What a verb request gets: the command has no verb of its own to offer.
constexpr const char* kVerb = "SearchOrReplace";

// The status-bar form of the command's text: the first "&" dropped, cut at the first ".".
std::string helpText()
{
    std::string text = ReadFindMenuText();
    if (text.empty())
        text = kHelpText;
    if (auto amp = text.find('&'); amp != std::string::npos)
        text.erase(amp, 1);
    if (auto dot = text.find('.'); dot != std::string::npos)
        text.resize(dot);
    return text;
}

// Copies with a terminator, cut to the buffer, never inside a multi-byte character.
void copyCut(const std::string& text, char* out, UINT size)
{
    // size must be at least 1, or size - 1 would wrap; GetCommandString turns a zero size away
    // first. With "é" (bytes C3 A9) and size 2, n starts at 1, text[1] is a continuation byte, and
    // n drops to 0.
    size_t n = std::min<size_t>(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void copyCut(const std::u16string& text, char16_t* out, UINT size)
{
    size_t n = std::min<size_t>(text.size(), size - 1);
    if (n > 0 && n < text.size() && text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n; // not half a surrogate pair
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
}

} // namespace

CShellExt::CShellExt()
{
    OutputDebugStringA("CShellExt::CShellExt()\r\n");
    ModuleObjectCreated();
}

CShellExt::~CShellExt()
{
    if (m_pDataObj)
        m_pDataObj->Release();
    ModuleObjectDestroyed();
}

HRESULT CShellExt::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Both base interfaces carry their own IUnknown, so the cast has to name one of them. A
    // request for IUnknown must give the same pointer each time, as COM compares objects by it.
    if (riid == IID_IShellExtInit || riid == IID_IUnknown) {
        OutputDebugStringA("CShellExt::QueryInterface()==>IID_IShellExtInit\r\n");
        *ppv = static_cast<IShellExtInit*>(this);
    } else if (riid == IID_IContextMenu) {
        OutputDebugStringA("CShellExt::QueryInterface()==>IID_IContextMenu\r\n");
        *ppv = static_cast<IContextMenu*>(this);
    } else {
        OutputDebugStringA("CShellExt::QueryInterface()==>Unknown Interface!\r\n");
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CShellExt::AddRef()
{
    OutputDebugStringA("CShellExt::AddRef()\r\n");
    return m_cRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CShellExt::Release()
{
    OutputDebugStringA("CShellExt::Release()\r\n");
    const ULONG n = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CShellExt::Initialize(const void*, IDataObject* data, void*)
{
    // Without a data object there is no selection to take; what this handler holds stays.
    if (!data)
        return E_INVALIDARG;
    if (m_pDataObj)
        m_pDataObj->Release();
    m_pDataObj = data;
    m_pDataObj->AddRef();

    FORMATETC fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // The selection members are reset only after GetData succeeds, so a failed call keeps the
    // earlier selection, although the data object held is already the new one.
    if (FAILED(m_pDataObj->GetData(&fmt, &medium)))
        return E_FAIL;
    const auto drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);

    m_bFolder = false;
    m_bSeveral = true;
    m_selectionPath.clear();
    m_items.clear();
    for (UINT i = 0; i < count; ++i)
        m_items.push_back(DragQueryPath(drop, i));
    if (count == 1 && FitsCommandLine(m_items[0])) {
        m_selectionPath = m_items[0];
        struct stat st
        {
        };
        if (::stat(m_selectionPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The root keeps its single "/".
            if (m_selectionPath.back() != '/')
                m_selectionPath += '/';
            m_selectionPath += "*.*";
            m_bFolder = true;
        }
        m_bSeveral = false;
        m_items.clear();
    }
    // The drop handle belongs to the medium, so the release must come after the last
    // DragQueryPath.
    ReleaseStgMedium(&medium);
    return S_OK;
}

HRESULT CShellExt::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT, UINT flags)
{
    std::string text = ReadFindMenuText();
    if (text.empty())
        text = kMenuText;
    // Zero in the low four bits is an ordinary menu and gets the command. Otherwise the verbs-only
    // or explore bit must be set: with flags 0x0001 (default item only) neither is, and nothing is
    // added.
    const UINT low = flags & 0x000F;
    if (low != 0 && !(flags & (CMF_VERBSONLY | CMF_EXPLORE)))
        return MenuItemsAdded(0);
    InsertMenuA(menu, indexMenu, MF_SEPARATOR | MF_BYPOSITION, 0, nullptr);
    InsertMenuA(menu, indexMenu + 1, MF_STRING | MF_BYPOSITION, idCmdFirst, text.c_str());
    // Only one id is used up: the separator has id 0, and the command takes idCmdFirst itself,
    // which comes back later as offset 0.
    return MenuItemsAdded(1);
}

HRESULT CShellExt::GetCommandString(UINT_PTR idCmd, UINT type, UINT*, char* name, UINT size)
{
    if (idCmd != 0)
        return E_INVALIDARG;
    switch (type) {
    case GCS_VALIDATEA:
    case GCS_VALIDATEW:
        return S_OK;
    case GCS_HELPTEXTA:
    case GCS_VERBA:
        if (!name || size == 0)
            return E_INVALIDARG;
        copyCut(type == GCS_VERBA ? std::string(kVerb) : helpText(), name, size);
        return S_OK;
    case GCS_HELPTEXTW:
    case GCS_VERBW:
        if (!name || size == 0)
            return E_INVALIDARG;
        // For the wide forms the host's UTF-16 buffer arrives through the char pointer, and size
        // counts char16_t units, not bytes.
        copyCut(MultiByteToUtf16(type == GCS_VERBW ? std::string(kVerb) : helpText()),
                reinterpret_cast<char16_t*>(name), size);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT CShellExt::InvokeCommand(CMINVOKECOMMANDINFO* info)
{
    // lpVerb holds either a pointer to text or a small number, so text is ruled out before the
    // offset is taken.
    if (!info || IsVerbText(info->lpVerb) || VerbOffset(info->lpVerb) != 0)
        return E_INVALIDARG;

    std::string startMenu;
    const bool fromFindMenu = GetSpecialFolderPath(nullptr, CSIDL_STARTMENU, startMenu) &&
                              !m_selectionPath.empty() && m_selectionPath == startMenu + "/*.*";
    std::string parameters;
    if (!fromFindMenu) {
        std::string script;
        if (m_bSeveral) {
            const std::string work = GetShellWorkFolder(kSettingsKey);
            if (work.empty()) {
                // Nowhere to put the selection: starting on some other script would be worse than not at all.
                OutputDebugStringA("InvokeCommand: no work folder for the script\r\n");
                return S_OK;
            }
            script = work + kScriptName;
            bool sawFolder = false;
            // The script must be written before the switches are put together: for a listed
            // selection only this pass finds out whether an item is a folder, which decides /d.
            WritePathScript(script, m_items, sawFolder);
            m_bFolder = m_bFolder || sawFolder;
        }
        if (m_bFolder)
            parameters += "/d ";
        if (auto v = ReadFlagValue("Case_sensitive"); v && *v == 0)
            parameters += "/i ";
        if (auto v = ReadFlagValue("Whole Word"); v && *v != 0)
            parameters += "/w ";
        if (auto v = ReadFlagValue("Regular Expression"); v && *v != 0)
            parameters += "/x ";
        if (auto v = ReadFlagValue("Ignore Whitespace"); v && *v != 0)
            parameters += "/h ";
        if (!m_selectionPath.empty())
            parameters += " /p\"" + m_selectionPath + "\"";
        else if (m_bSeveral)
            parameters += " /c\"" + script + "\"";
    }
    LaunchMainProgram(parameters);
    return S_OK;
}

HRESULT CShellExt::HandleMenuMsg(UINT, uintptr_t, intptr_t)
{
    return S_OK;
}

} // namespace shellext
