#pragma once
// CSearchOptions: the options record of the search-and-replace program (hit markers, output file, viewer,
// colours, prompt mode, what the results show, the date/size/attribute filters of the walk, backup and
// unzip folders, the View Context font and lines, a few limits).
//
// Two stores, the same value names in the same order:
// - the registry, under the program's key: section "Flags" holds "Search_subdir", "Prompt_flag",
//   "Max Display Chars" and "UNIX RegExp", section "Options" the rest. Numbers and flags are DWORD values,
//   the colours string values of their decimal number, the texts string values, the four filters binary
//   values of exactly 8 bytes (little-endian), the font a string value "Context Font". A value of another
//   type counts as missing, so the field keeps its default.
// - a script's [Options] lines, "key=value" ended by CR LF, in one fixed order (see Load(text)). They do
//   not carry "UNIX RegExp", a setting of the program, not of a script.
// Every load clamps the limits to the options sheet's ranges (history 5-50, context lines 5-50,
// repetitions 50-32767, display characters 128-4096). A script never sets "Default Viewer" (its line is
// read and dropped: a script must not choose the program that opens files). A script's "Max Date Filter"
// means 23:59:59 of its day, like the Filter page's upper limit.
//
//   searchtool::CSearchOptions opt;
//   opt.Load(registry::currentUser());                 // at start-up
//   std::string lines; opt.Save(lines);                // a script's [Options] section
//   size_t cursor = 0; scriptOpt.Load(lines, cursor);
#include "platform/registry/Store.h"
#include "searchtool/engine/base/ProgramKey.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace searchtool {

// The stored parts of a logical font description; the other parts are never kept and stay 0.
struct LogFont
{
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName; // at most 31 characters
    bool operator==(const LogFont&) const = default;
};

// Bits of "Skip Files Mask".
enum : int32_t {
    SkipReadOnly = 0x01,
    SkipHidden = 0x02,
    SkipSystem = 0x04,
    SkipDirectory = 0x10,
    SkipArchive = 0x20,
};

class CSearchOptions
{
public:
    // Fields in declaration order; the comment is the registry value name and script key.
    std::string m_strBeforeHit;          // "Before Hit"
    std::string m_strAfterHit;           // "After Hit"
    std::string m_strOutputFile;         // "Output_File"
    std::string m_strDefaultViewer;      // "Default Viewer"
    uint32_t m_nStringColor = 255;       // "String Color" (red)
    uint32_t m_nFileColor = 0xFF0000;    // "File Color" (blue)
    int32_t m_nPromptFlag = 0;           // "Prompt_flag": 0 every hit, 1 each file, 2 never
    int32_t m_bDisplayFileStats = 1;     // "Display File Stats"
    int32_t m_bShowFilesWithoutHits = 0; // "Show Files Without Hits"
    int32_t m_bShowFiles = 1;            // "Show_Files"
    int32_t m_bDisplayReplaceString = 0; // "Display Replace String"
    int32_t m_bOneHit = 0;               // "One hit"
    int64_t m_nMinDateFilter = 0;        // "Min Date Filter": local file time, 0 = none
    int64_t m_nMaxDateFilter = 0;        // "Max Date Filter"
    int64_t m_nMinSizeFilter = 0;        // "Min Size Filter": bytes, 0 = none
    int64_t m_nMaxSizeFilter = 0;        // "Max Size Filter"
    int32_t m_nSkipFilesMask = 0;        // "Skip Files Mask"
    int32_t m_nMaxItemsSaved = 5;        // "Max Items Saved"
    int32_t m_bWriteToBackupDir = 0;     // "Write to Backup Dir"
    int32_t m_bKeepFileTimeStamp = 0;    // "Keep file time stamp"
    LogFont m_font;                      // "Context Font" (registry only)
    int32_t m_nNumDetailEntries = 5;     // "Num Detail Entries"
    int32_t m_nMaxRegExpr = 300;         // "Max Reg Expr"
    int32_t m_nMaxDisplayChars = 512;    // "Max Display Chars"
    std::string m_strUnzipDir;           // "Unzip Dir"
    int32_t m_bSearchSubdir = 0;         // "Search_subdir"
    int32_t m_bCacheFileList = 1;        // "Cache File List"
    int32_t m_nScriptLoop = 1;           // "Script Loop": -1 = no limit
    std::string m_strBackupPath;         // "Backup Path"
    int32_t m_bAppendToOutputFile = 0;   // "Append to output file"
    int32_t m_bUnixRegExp = 0;           // "UNIX RegExp" (Flags; registry only): patterns in Unix syntax

    CSearchOptions() = default;
    // The values of a new record, then a Copy of `source` when one is given.
    explicit CSearchOptions(const CSearchOptions* source);
    CSearchOptions(const CSearchOptions&) = default;
    CSearchOptions& operator=(const CSearchOptions&) = default;

    // Copies every field; the font only when the source's face name is not empty.
    void Copy(const CSearchOptions& source);

    // From the registry. `repetitionLimit` is the pattern engine's current limit, the default of
    // "Max Reg Expr" (32767 until the program publishes the loaded value). Always false (no script line).
    bool Load(registry::Store& store, int repetitionLimit = 32767,
              const std::string& programKey = kProgramRegistryKey);
    // From a script's option lines starting at text[cursor] (the line after "[Options]"); the cursor ends
    // at the first line not taken. True when it moved. Invalid dates show their message and are skipped.
    bool Load(std::string_view text, size_t& cursor);

    // To the registry, in one atomic rewrite. False when the store cannot be written.
    bool Save(registry::Store& store, const std::string& programKey = kProgramRegistryKey) const;
    // The same values into a hive, for callers that save more in the same rewrite.
    void Save(registry::Hive& hive, const std::string& programKey = kProgramRegistryKey) const;
    // Appends the script's option lines.
    void Save(std::string& out) const;

    // The font under `valueName` of the "Options" section, in its text form.
    static void LoadFont(registry::Store& store, const std::string& valueName, LogFont& font,
                         const std::string& programKey = kProgramRegistryKey);
    static void SaveFont(registry::Hive& hive, const std::string& valueName, const LogFont& font,
                         const std::string& programKey = kProgramRegistryKey);
    // "height,weight,italic,underline,strike-out,pitch and family,face,character set,quality".
    static void ParseFontText(std::string_view text, LogFont& font);
    static std::string FontText(const LogFont& font);

    // Applied after every load: the empty-value rules and the limits' ranges.
    void ApplyLoadRules();
};

} // namespace searchtool
