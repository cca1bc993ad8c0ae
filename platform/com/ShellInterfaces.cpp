#include "platform/com/ShellInterfaces.h"

#include <algorithm>
#include <cstring>

namespace com {

// ---- the file list ----

struct DropFiles
{
    std::vector<std::string> paths;
};

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size)
{
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const std::string& p = drop->paths[index];
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(p.size(), size - 1);
        std::memcpy(buffer, p.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<UINT>(p.size());
}

std::string DragQueryPath(HDROP drop, UINT index)
{
    if (!drop || index >= drop->paths.size())
        return {};
    return drop->paths[index];
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->tymed == TYMED_HGLOBAL) {
        delete static_cast<DropFiles*>(medium->hGlobal);
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

FileListDataObject::FileListDataObject(std::vector<std::string> paths, bool hasFileList)
    : m_paths(std::move(paths)), m_hasFileList(hasFileList)
{
}

HRESULT FileListDataObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
        *ppv = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG FileListDataObject::AddRef()
{
    return ++m_cRef;
}

ULONG FileListDataObject::Release()
{
    const ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

HRESULT FileListDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    if (!m_hasFileList || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
        return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = new DropFiles{m_paths};
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

// ---- menus ----

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text)
{
    if (!menu)
        return 0;
    Menu::Item item;
    item.id = static_cast<UINT>(id);
    item.separator = (flags & MF_SEPARATOR) != 0;
    if (!item.separator && text)
        item.text = text;
    const size_t at = std::min<size_t>(position, menu->items.size());
    menu->items.insert(menu->items.begin() + static_cast<long>(at), std::move(item));
    return 1;
}

// ---- text ----

std::u16string MultiByteToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                cp = 0xFFFD;
                len = 1;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) {
                cp = 0xFFFD;
                len = 1;
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

} // namespace com
