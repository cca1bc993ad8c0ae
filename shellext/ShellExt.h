#pragma once
// CShellExt: the context-menu handler. It takes the file manager's selection, adds one command
// ("&Search or Replace...", or the Find-menu key's text) to the menu, and when the command is chosen starts
// QV32 with switches built from the selection and the program's saved search flags.
//
// A single file, or a single folder as folder + "/*.*", goes on the command line as /p"<path>"; any other
// selection (several items, none, or one whose path holds a quote, a backslash or a control character)
// goes into the path script EXPLORER.QVS in the program's work folder, named with /c"<script>". Before
// the path come /d (a folder is selected), /i (saved "Case_sensitive" is 0), /w, /x and /h (saved
// "Whole Word", "Regular Expression", "Ignore Whitespace" set). Chosen from the Find menu, whose
// selection is the Start Menu folder, the program starts with an empty command line.
//
// Each handler keeps its own selection, and the script is written only when the command is chosen.
#include "platform/com/ShellInterfaces.h"

#include <atomic>
#include <string>
#include <vector>

namespace shellext {

class CShellExt final : public com::IContextMenu, public com::IShellExtInit
{
public:
    CShellExt();

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    com::HRESULT QueryContextMenu(com::HMENU menu, com::UINT indexMenu, com::UINT idCmdFirst,
                                  com::UINT idCmdLast, com::UINT flags) override;
    com::HRESULT InvokeCommand(com::CMINVOKECOMMANDINFO* info) override;
    com::HRESULT GetCommandString(com::UINT_PTR idCmd, com::UINT type, com::UINT* reserved, char* name,
                                  com::UINT size) override;
    // The slot of the extended menu interface's message handler. The handler does not answer to that
    // interface, so nothing calls it.
    virtual com::HRESULT HandleMenuMsg(com::UINT message, uintptr_t wParam, intptr_t lParam);

    com::HRESULT Initialize(const void* folder, com::IDataObject* data, void* progIdKey) override;

private:
    ~CShellExt();

    std::atomic<com::ULONG> m_cRef{0};
    com::IDataObject* m_pDataObj = nullptr;

    // The selection of this handler.
    std::string m_selectionPath;      // one file, or one folder + "/*.*"; empty for the script
    bool m_bFolder = false;           // a selected item is a folder
    bool m_bSeveral = false;          // the selection goes through the script
    std::vector<std::string> m_items; // what the script lists
};

} // namespace shellext
