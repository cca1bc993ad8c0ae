#pragma once
// The small part of the component object model that the file-manager extension and its host speak.
//
// An in-process server is a shared library whose objects are reached only through interfaces: tables of
// virtual operations in a fixed slot order, each interface beginning with QueryInterface, AddRef and
// Release. Interfaces are named by 16-byte GUIDs, results are 32-bit status codes (negative means failure)
// and an object frees itself when its last reference is released. These definitions are our own, written
// from what the extension and its host use; the interface ids are the well-known values, so that a GUID
// written in a registration entry means what it says.
//
//   com::IUnknown* unk = ...;
//   com::IClassFactory* factory = nullptr;
//   if (com::SUCCEEDED(unk->QueryInterface(com::IID_IClassFactory, reinterpret_cast<void**>(&factory))))
//       factory->Release();
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using UINT_PTR = uintptr_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// All 16 bytes compared.
constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

namespace detail {
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
constexpr bool hexRun(std::string_view s, size_t at, size_t digits, uint64_t& out)
{
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = hexDigit(s[at + i]);
        if (d < 0)
            return false;
        out = out * 16 + static_cast<uint64_t>(d);
    }
    return true;
}
} // namespace detail

// Reads the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case). Nothing for any other
// text. Usable at compile time, so a class id can be written once as text.
constexpr std::optional<GUID> parseGuid(std::string_view s)
{
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        return std::nullopt;
    GUID g{};
    uint64_t v = 0;
    if (!detail::hexRun(s, 1, 8, v))
        return std::nullopt;
    g.Data1 = static_cast<uint32_t>(v);
    if (!detail::hexRun(s, 10, 4, v))
        return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!detail::hexRun(s, 15, 4, v))
        return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    const size_t byteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!detail::hexRun(s, byteAt[i], 2, v))
            return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

// The registry form, upper-case, with braces.
std::string guidToString(const GUID& g);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Every interface begins with these three. Objects are freed by their last Release, never deleted from
// outside, so the destructor is not part of the interface.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown
{
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The two exports of an in-process server, as the host looks them up by name.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();

// The debugger output: the text goes to standard error, exactly as given, when QVEXT_TRACE is set in the
// environment, and nowhere otherwise.
void OutputDebugStringA(const char* text);

} // namespace com
