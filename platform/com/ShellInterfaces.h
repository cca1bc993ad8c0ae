#pragma once
// The file manager's side of a context-menu extension: the data object that carries the selected files,
// the menu the handler adds its command to, and the two interfaces a handler answers to.
//
// A file manager creates the handler, hands it the selection through IShellExtInit::Initialize, lets it
// add its items with IContextMenu::QueryContextMenu, asks GetCommandString for the status-bar text and,
// when the user chooses the item, calls InvokeCommand with the item's offset from the first command id.
//
// The selection arrives as a data object whose CF_HDROP data is a file list: DragQueryFileA reads its
// count and its paths. Paths are native and of any length.
//
//   com::FileListDataObject* data = new com::FileListDataObject({"/home/me/notes.txt"});
//   init->Initialize(nullptr, data, nullptr);
//   data->Release();
#include "platform/com/Com.h"

#include <atomic>
#include <string>
#include <vector>

namespace com {

inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- data objects and the file list ----

inline constexpr uint16_t CF_HDROP = 15;
inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t TYMED_NULL = 0;
inline constexpr uint32_t TYMED_HGLOBAL = 1;

struct FORMATETC
{
    uint16_t cfFormat;
    void* ptd;
    uint32_t dwAspect;
    int32_t lindex;
    uint32_t tymed;
};

struct STGMEDIUM
{
    uint32_t tymed;
    void* hGlobal;
    IUnknown* pUnkForRelease;
};

class IDataObject : public IUnknown
{
public:
    // Fills the medium with the data in the asked format; the caller frees it with ReleaseStgMedium.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;

protected:
    ~IDataObject() = default;
};

struct DropFiles; // a file list, as a CF_HDROP medium holds it
using HDROP = DropFiles*;

// With index 0xFFFFFFFF: the number of paths. Otherwise the length of path `index` (0 when there is none),
// copied with a terminator into `buffer` when one is given, cut to `size` - 1 bytes.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
// The whole path `index`, however long.
std::string DragQueryPath(HDROP drop, UINT index);

void ReleaseStgMedium(STGMEDIUM* medium);

// A data object holding a list of paths, as a file manager builds one for its selection. It starts with
// one reference. Without a file list it answers every GetData with DV_E_FORMATETC.
class FileListDataObject final : public IDataObject
{
public:
    explicit FileListDataObject(std::vector<std::string> paths, bool hasFileList = true);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;

private:
    ~FileListDataObject() = default;
    std::atomic<ULONG> m_cRef{1};
    std::vector<std::string> m_paths;
    bool m_hasFileList;
};

// ---- menus ----

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

struct Menu
{
    struct Item
    {
        UINT id = 0;
        bool separator = false;
        std::string text;
    };
    std::vector<Item> items;
};
using HMENU = Menu*;

// Inserts an item before `position` (by position; at the end when past it). False for a null menu.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text);

// ---- the context-menu interfaces ----

inline constexpr UINT CMF_NORMAL = 0x0000;
inline constexpr UINT CMF_DEFAULTONLY = 0x0001;
inline constexpr UINT CMF_VERBSONLY = 0x0002;
inline constexpr UINT CMF_EXPLORE = 0x0004;
inline constexpr UINT CMF_NOVERBS = 0x0008;

inline constexpr UINT GCS_VERBA = 0x0000;
inline constexpr UINT GCS_HELPTEXTA = 0x0001;
inline constexpr UINT GCS_VALIDATEA = 0x0002;
inline constexpr UINT GCS_UNICODE = 0x0004;
inline constexpr UINT GCS_VERBW = GCS_VERBA | GCS_UNICODE;
inline constexpr UINT GCS_HELPTEXTW = GCS_HELPTEXTA | GCS_UNICODE;
inline constexpr UINT GCS_VALIDATEW = GCS_VALIDATEA | GCS_UNICODE;

inline constexpr int SW_SHOWNORMAL = 1;

struct CMINVOKECOMMANDINFO
{
    uint32_t cbSize;
    uint32_t fMask;
    void* hwnd;
    const char* lpVerb; // a command offset in its low word when the high part is 0, else a verb text
    const char* lpParameters;
    const char* lpDirectory;
    int nShow;
    uint32_t dwHotKey;
    void* hIcon;
};

// A command offset carried in a verb pointer, and the test for it.
inline const char* MAKEINTRESOURCEA(UINT offset)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(offset & 0xFFFF));
}
inline bool IsVerbText(const char* verb)
{
    return (reinterpret_cast<uintptr_t>(verb) >> 16) != 0;
}
inline UINT VerbOffset(const char* verb)
{
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(verb) & 0xFFFF);
}

// Menu-item result of QueryContextMenu: a success code whose low word is the number of ids used.
constexpr HRESULT MenuItemsAdded(UINT count)
{
    return static_cast<HRESULT>(count & 0xFFFF);
}

class IShellExtInit : public IUnknown
{
public:
    // `folder` (the folder's item list) and `progIdKey` are passed along unused by this system.
    virtual HRESULT Initialize(const void* folder, IDataObject* data, void* progIdKey) = 0;

protected:
    ~IShellExtInit() = default;
};

class IContextMenu : public IUnknown
{
public:
    virtual HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                     UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    // For a GCS_...W type, `name` is a buffer of `size` UTF-16 units (char16_t); otherwise of `size` bytes.
    virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT type, UINT* reserved, char* name, UINT size) = 0;

protected:
    ~IContextMenu() = default;
};

// The ANSI code page (the locale's, UTF-8 here) to UTF-16; a byte that starts no valid sequence becomes
// U+FFFD.
std::u16string MultiByteToUtf16(std::string_view text);

} // namespace com
