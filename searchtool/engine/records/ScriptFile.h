#pragma once
// ScriptFile: a search-and-replace script (".qvs") in memory, with its reader and writer.
//
// A script holds an ordered list of search/replace items, a list of folder + mask pairs, and optionally a
// description, a file-selection expression, its own options record and the names of further scripts to
// run after it. The script editor, the main dialog (script in use, favourites) and the run all work on
// one such object.
//
// Three forms are read:
// - the text form, which is also the form written:
//       [Script for Tolvane]
//       description (any number of lines)
//       [Expression]            E1 AND E2
//       [Options]               option lines of CSearchOptions
//       [Search /ixwht]comment  search text (or the binary block with "b")
//       [Replace /b]comment     replace text
//       [Path]                  folder + mask
//       [End of Tolvane Script]
//       chained script names, one a line
//   A section header counts only at the start of a line, so a text can hold "[Path]" anywhere else; at a
//   line start it is protected by a "\" before the "[" (the "\" stays in the text). The file is read
//   whole, so items of any length read back.
// - a binary form (read only) that begins with the 32-bit number 2600: items and paths as counted
//   strings. Any count or length that runs past the file, or a length above 32,767, makes it corrupt.
// - failing both, plain lines: lines 1, 3, 5 ... are search texts and 2, 4, 6 ... their replacements.
//
// What is written reads back the same: items, flags, comments, texts (line breaks included), paths,
// expression, chained scripts (when they exist), the description when it has two characters or more, and
// the options as far as the option lines carry them.
//
// Messages (unreadable file, empty script on save, bad expression) go through showEngineMessage().
//
//   searchtool::CSearchOptions programOptions;
//   searchtool::ScriptFile script(&programOptions);
//   script.LoadScript(nullptr, "/home/me/fix.qvs");
//   for (const searchtool::CSearchItem& item : script.m_items) ...
//   script.m_items.push_back(newItem);
//   script.SaveScript("/home/me/fix2.qvs");
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

enum ScriptMessageId {
    IDS_CANNOT_READ_SCRIPT = 2159, // "Cannot read script file" and a line break, then the file name
    IDS_CANNOT_SAVE_EMPTY_SCRIPT = 2160,
};

// The first line of the text form, its end line, and the 32-bit number that opens the binary form.
inline constexpr std::string_view kScriptHeader = "[Script for Tolvane]";
inline constexpr std::string_view kScriptEndLine = "[End of Tolvane Script]";
inline constexpr int32_t kBinaryScriptMagic = 2600;
// The name of the path script that the shell extension and the drop handler write into the work folder.
inline constexpr const char* kExplorerScriptName = "EXPLORER.QVS";

// The script's own settings: description, expression and the choice between the program's options and
// an options record of its own.
class CScriptSettings
{
public:
    std::string m_strDescription;
    std::string m_strExpression;
    int32_t m_bUseProgramOptions = 1; // 1: the script has no options of its own
    int32_t m_nSearchSubdirs = 2;     // 0 off, 1 on, 2 as the options record says
    // Written "[Options]" holds the subfolder line alone (set by Add to Favorites).
    bool m_bSubfolderOnly = false;
    const CSearchOptions* m_pProgramOptions = nullptr;  // not owned; the copy source of an own record
    std::unique_ptr<CSearchOptions> m_pOwnOptions;      // only while m_bUseProgramOptions is 0
    const std::vector<CSearchItem>* m_pItems = nullptr; // the script's items, for their count

    CScriptSettings() = default;
    CScriptSettings(const CScriptSettings& other);
    CScriptSettings& operator=(const CScriptSettings& other);

    // The own record: made as a copy of the program's record when there is none and "Use Program
    // Options" is off; a subfolder state other than 2 is applied to it. nullptr when the script uses the
    // program's options.
    CSearchOptions* GetOptions();
    // Drops the own record: "Use Program Options" on, subfolder state 2.
    void UseProgramOptions();
    long ItemCount() const { return m_pItems ? long(m_pItems->size()) : 0; }
};

class ScriptFile
{
public:
    std::string m_strFileName; // empty for a new script
    std::vector<CSearchItem> m_items;
    std::vector<std::string> m_paths; // pairs: folder, then mask
    std::vector<std::string> m_chainedScripts;
    CScriptSettings m_settings;
    // Called wherever the editor's caption would change (after a load or a save); see CaptionFor().
    std::function<void(const ScriptFile&)> m_onCaptionChange;

    explicit ScriptFile(const CSearchOptions* programOptions = nullptr);
    ScriptFile(const ScriptFile& other);
    ScriptFile& operator=(const ScriptFile& other);

    // Replaces the script by the file's content. `defaultItem` gives its flags to items read as plain
    // lines (may be nullptr). An empty name only drops the own options and the description. False when
    // the file cannot be read or is a corrupt binary script (the message is shown, the script is empty
    // and has no name).
    bool LoadScript(const CSearchItem* defaultItem, const std::string& fileName);
    // Writes the text form and makes the name the script's file name. False (with a message) for a
    // script without items and paths, or when the file cannot be written.
    bool SaveScript(const std::string& fileName);
    // Empties the file name, the items and the paths (nothing else).
    void ClearScript();

    // The text form of the script, as SaveScript writes it.
    std::string FormatScript();
    // The text-form reader over `text`, which starts after the file's first four bytes. The items, paths
    // and chained scripts read are appended; the settings are replaced.
    void ReadScript(std::string_view text);
    // The plain-lines reader over a whole file's bytes.
    void ReadPlainLines(std::string_view bytes, const CSearchItem* defaultItem);
    // The binary form, from its first byte (the number 2600). False when it is corrupt.
    bool ReadBinary(std::string_view bytes);

    // True when the description begins with "Character conversion" (any case) and there is an item.
    bool IsCharacterConversion() const;
    // Translates the input file's bytes through the table the items make and hands each block to
    // `write` (false from it is a write error). The items' texts are replaced by their decoded forms.
    // False, with a message, on a file error.
    bool ConvertFileCharacters(const std::string& inputFile,
                               const std::function<bool(const char* data, size_t len)>& write);
    // The 256-entry table ConvertFileCharacters uses (decodes the items' texts as it does).
    void BuildConversionTable(unsigned char table[256]);

    // The editor's caption for the file name: with a "/" in the name, the caption is cut before its
    // first " - " and " - " + the name is appended.
    static std::string CaptionFor(const std::string& caption, const std::string& fileName);

private:
    void UpdateCaption();
    void BindSettings();
};

// Writes the path script EXPLORER.QVS into `workFolder` (ends with "/") for the files and folders named:
// one "[Path]" per item that exists (a folder as folder + "/*.*", a file by its full path); names holding
// a line break are left out. Written under a temporary name and renamed into place. Returns the script's
// path, "" when it cannot be written (then `error` says why).
std::string WritePathScript(const std::string& workFolder, const std::vector<std::string>& items,
                            std::string* error = nullptr);

} // namespace searchtool
