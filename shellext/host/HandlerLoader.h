#pragma once
// How the host finds, loads and drives the context-menu handler, as a file manager does.
//
// The handler is found through the registration entries that installation writes into the machine hive:
// the class id registered under Software\Classes\*\shellex\ContextMenuHandlers\QvExt, and the library
// registered for that class id under Software\Classes\CLSID\<id>\InProcServer32. When they are missing,
// or name a library that another user could replace, QVEXT.so beside the host serves with its own class
// id.
//
//   qvexthost::Handler handler;
//   std::string error;
//   if (handler.load(qvexthost::findHandler(registry::localMachine(), hostFolder), error))
//       handler.run({"/home/me/notes.txt"}, true, nullptr);
#include "platform/com/ShellInterfaces.h"
#include "platform/registry/Store.h"

#include <string>
#include <vector>

namespace qvexthost {

inline constexpr const char* kHandlerKey = "Software\\Classes\\*\\shellex\\ContextMenuHandlers\\QvExt";
inline constexpr const char* kFolderHandlerKey =
    "Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\QvExt";

// The class id the library serves, as the build gives it to both (the install step registers the same).
inline constexpr com::CLSID kHandlerClassId = *com::parseGuid(QVEXT_CLASS_ID);

struct HandlerLocation
{
    std::string library;
    com::CLSID clsid;
};

// `hostFolder` ends with "/".
HandlerLocation findHandler(registry::Store& machine, const std::string& hostFolder);

class Handler
{
public:
    Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
    // Unloads the library when it says it may be.
    ~Handler();

    bool load(const HandlerLocation& where, std::string& error);
    bool loaded() const { return m_library != nullptr; }
    const com::CLSID& clsid() const { return m_clsid; }

    com::HRESULT getClassObject(com::REFCLSID clsid, com::REFIID riid, void** ppv) const;
    com::HRESULT canUnloadNow() const;

    // One use of the context menu: the handler is made, handed the selection, asked for its menu items
    // (the command's text into `menuText` when given) and, with `invoke`, its command is chosen. The first
    // failing step's code, else the result of the command (S_OK when not invoked).
    com::HRESULT run(const std::vector<std::string>& selection, bool invoke, std::string* menuText) const;

private:
    void* m_library = nullptr;
    com::CLSID m_clsid{};
    com::DllGetClassObjectFn m_getClassObject = nullptr;
    com::DllCanUnloadNowFn m_canUnloadNow = nullptr;
};

// The command's text as a menu shows it: "&" marks the access key and "&&" stands for "&".
std::string withoutAccessKey(const std::string& text);

} // namespace qvexthost
