#pragma once
// CCommandLine: the switches the search tool is started with, parsed into plain fields.
//
// The text is the single command-line string of the switch syntax: /S search, /R replace, /P path and
// mask, /C script, /O output file, /B backup folder, /T touch time, and runs of the flag letters
// "idwxhtrqn" (either case). A value runs to the next blank, or, when it begins with a double quote, to the
// next quote not after a backslash; inside it \" is a plain quote. The parser never fails: text outside
// switches is ignored and a missing closing quote runs the value to the end.
//
// On Linux the program gets an argument vector. CommandTextFromArguments() builds the text from it so that
// a terminal command means what the same switches mean in the single-string form: an argument that names an
// existing file or folder is a path (as /P would give it; a folder searches all its files), never a switch,
// and a value switch whose value holds a blank or a quote is re-quoted.
//
//   searchtool::CCommandLine cl(searchtool::CommandTextFromArguments({"/d", "/i", "/P/data/*.txt"}));
//   cl.Apply(item, path, mask, script, options);      // path "/data/", mask "*.txt", subfolders, no case
#include "searchtool/engine/records/SearchItem.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace searchtool {

class CCommandLine
{
public:
    int32_t m_bFlagI = 0;       // i: not case-sensitive
    int32_t m_bFlagD = 0;       // d: search subfolders
    int32_t m_bFlagW = 0;       // w: whole word
    int32_t m_bFlagX = 0;       // x: regular expression
    int32_t m_bFlagH = 0;       // h: ignore whitespace
    int32_t m_bFlagT = 0;       // t or /T: start Touch
    int32_t m_bFlagR = 0;       // r or /R: start Replace
    int32_t m_bFlagQ = 0;       // q: close the window after the command, quietly
    int32_t m_bFlagN = 0;       // n: no replace prompts (for that one run)
    int32_t m_bSearchGiven = 0; // /S
    std::string m_strSearch;
    std::string m_strReplace;
    std::string m_strPathMask;
    std::string m_strOutputFile;
    std::string m_strScriptFile;
    std::string m_strTouchTime;
    std::string m_strBackupFolder;
    bool m_bOutputGiven = false; // /O seen; with an empty value the output file is cleared
    bool m_bBackupGiven = false; // /B seen; likewise for the backup folder

    CCommandLine() = default;
    explicit CCommandLine(std::string_view text);

    // Copies the parsed values into the item, the path and mask texts, the script name and the options.
    void Apply(CSearchItem& item, std::string& path, std::string& mask, std::string& script,
               CSearchOptions& options) const;

private:
    // Both take the remaining text and cut what they consumed off its front.
    void ParseSwitch(std::string& rest);
    static void TakeValue(std::string& rest, std::string& value);
};

// The single command-line text for the arguments after the program name.
std::string CommandTextFromArguments(const std::vector<std::string>& args);

} // namespace searchtool
