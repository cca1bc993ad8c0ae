/*
 * Turns a command text into switch fields and merges these into the search settings. The
 * constructor goes from slash to slash; ParseSwitch() reads one value switch or one run of flags,
 * and it and TakeValue() advance by cutting the front off the same remaining text. Apply() is a
 * separate, later step that works on what the caller already has. With an argument vector,
 * CommandTextFromArguments() runs first and writes the \" escape that TakeValue() reads.
 */
#include "searchtool/ui/CommandLine.h"

#include "searchtool/engine/base/Folders.h"

#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace searchtool {

namespace {
constexpr std::string_view kFlagLetters = "idwxhtrqnIDWXHTRQN";

bool isValueLetter(char c)
{
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'B':
    case 'C':
    case 'O':
    case 'P':
    case 'R':
    case 'S':
    case 'T':
        return true;
    default:
        return false;
    }
}
} // namespace

CCommandLine::CCommandLine(std::string_view text)
{
    std::string rest(text);
    for (;;) {
        size_t slash = rest.find('/');
        if (slash == std::string::npos)
            break;
        rest.erase(0, slash);
        // At least the slash is cut off on each call, so the loop ends. Slashes inside a value are
        // consumed with it and start no switch.
        ParseSwitch(rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
    }
}

void CCommandLine::ParseSwitch(std::string& rest)
{
    // rest[0] is the "/".
    if (rest.size() < 2) {
        rest.clear();
        return;
    }
    char letter = rest[1];
    // R and T are also flag letters, but right after the slash they take a value: "/dr" sets two
    // flags, while "/rd" sets the replacement text to "d".
    if (isValueLetter(letter)) {
        rest.erase(0, 2);
        // Noted before TakeValue() shortens the text. A bare "/O" at the very end counts as not
        // given, while "/O" followed by a blank gives an empty value.
        const bool atEnd = rest.empty();
        switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'S':
            TakeValue(rest, m_strSearch);
            m_bSearchGiven = 1;
            break;
        case 'R':
            TakeValue(rest, m_strReplace);
            m_bFlagR = 1;
            break;
        case 'P':
            TakeValue(rest, m_strPathMask);
            break;
        case 'C':
            TakeValue(rest, m_strScriptFile);
            break;
        case 'O':
            if (!atEnd) {
                TakeValue(rest, m_strOutputFile);
                m_bOutputGiven = true;
            }
            break;
        case 'B':
            if (!atEnd) {
                TakeValue(rest, m_strBackupFolder);
                m_bBackupGiven = true;
            }
            break;
        case 'T':
            TakeValue(rest, m_strTouchTime);
            m_bFlagT = 1;
            // "/T" without a time still means Touch, with "Now" as the time.
            if (m_strTouchTime.empty())
                m_strTouchTime = "Now";
            break;
        }
        return;
    }
    // A letter outside the set ends the run; the constructor then skips to the next slash.
    size_t i = 1;
    for (; i < rest.size() && kFlagLetters.find(rest[i]) != std::string_view::npos; ++i) {
        switch (std::tolower(static_cast<unsigned char>(rest[i]))) {
        case 'i':
            m_bFlagI = 1;
            break;
        case 'd':
            m_bFlagD = 1;
            break;
        case 'w':
            m_bFlagW = 1;
            break;
        case 'x':
            m_bFlagX = 1;
            break;
        case 'h':
            m_bFlagH = 1;
            break;
        case 't':
            m_bFlagT = 1;
            break;
        case 'r':
            m_bFlagR = 1;
            break;
        case 'q':
            m_bFlagQ = 1;
            break;
        case 'n':
            m_bFlagN = 1;
            break;
        }
    }
    rest.erase(0, i);
}

void CCommandLine::TakeValue(std::string& rest, std::string& value)
{
    // A switch at the very end leaves its string as it was.
    if (rest.empty())
        return;
    size_t end;
    size_t consumed;
    size_t start;
    if (rest[0] == '"') {
        start = 1;
        end = start;
        // The look back at end - 1 is within the text, since end starts at 1, just after the
        // opening quote.
        while (end < rest.size() && !(rest[end] == '"' && rest[end - 1] != '\\'))
            ++end;
        consumed = end < rest.size() ? end + 1 : end;
    } else {
        start = 0;
        end = rest.find(' ');
        if (end == std::string::npos)
            end = rest.size();
        // The blank that ends the value is consumed too, so "/Sabc /d" leaves "/d".
        consumed = end < rest.size() ? end + 1 : end;
    }
    std::string v = rest.substr(start, end - start);
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Only a backslash before a quote is dropped; others stay, so \n reaches the value as two
        // characters.
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            out += v[i];
        }
    }
    value = std::move(out);
    rest.erase(0, consumed);
}

void CCommandLine::Apply(CSearchItem& item, std::string& path, std::string& mask, std::string& script,
                         CSearchOptions& options) const
{
    // An empty search text keeps the item's own, but the replacement follows its flag, so "/R" can
    // set it to empty.
    if (!m_strSearch.empty())
        item.m_strSearch = m_strSearch;
    if (m_bFlagR)
        item.m_strReplace = m_strReplace;
    // These five are written whether or not their letter was given: without "/i" the search
    // becomes case-sensitive. Touch, q and n are not handled here.
    item.m_bCaseSensitive = m_bFlagI ? 0 : 1;
    options.m_bSearchSubdir = m_bFlagD;
    item.m_bWholeWord = m_bFlagW;
    item.m_bRegExpr = m_bFlagX;
    item.m_bIgnoreWhitespace = m_bFlagH;
    if (!m_strPathMask.empty()) {
        struct stat st
        {
        };
        const size_t slash = m_strPathMask.rfind('/');
        if (::stat(m_strPathMask.c_str(), &st) == 0 && S_ISREG(st.st_mode) && slash != std::string::npos &&
            slash + 1 < m_strPathMask.size()) {
            // An existing file is that file, also when its folder's name holds a "." and its own does not.
            path = m_strPathMask.substr(0, slash + 1);
            mask = m_strPathMask.substr(slash + 1);
        } else {
            std::string folder = m_strPathMask;
            // The split starts from the caller's present mask, and an empty folder afterwards
            // keeps the caller's path.
            std::string m = mask;
            SplitPathMask(folder, m);
            mask = m;
            if (!folder.empty())
                path = folder;
        }
    }
    if (m_bOutputGiven)
        options.m_strOutputFile = m_strOutputFile;
    if (!m_strScriptFile.empty())
        script = m_strScriptFile;
    if (m_bBackupGiven)
        options.m_strBackupPath = m_strBackupFolder;
}

namespace {
std::string quotedValue(const std::string& v)
{
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    out += '"';
    return out;
}
} // namespace

std::string CommandTextFromArguments(const std::vector<std::string>& args)
{
    std::string text;
    auto append = [&text](const std::string& piece) {
        if (!text.empty())
            text += ' ';
        text += piece;
    };
    for (const auto& a : args) {
        struct stat st
        {
        };
        if (!a.empty() && ::stat(a.c_str(), &st) == 0) {
            std::string p = a;
            if (S_ISDIR(st.st_mode)) {
                if (p.back() != '/')
                    p += '/';
                p += "*.*";
            }
            append("/P" + quotedValue(p));
            continue;
        }
        // What is neither an existing path nor a switch is dropped.
        if (a.empty() || a[0] != '/')
            continue;
        // The shell has already removed the user's quotes, so the argument /Sa b must become /S"a
        // b", or the value would end at the blank.
        if (a.size() > 2 && isValueLetter(a[1]) && a.find_first_of(" \t\"", 2) != std::string::npos) {
            append(a.substr(0, 2) + quotedValue(a.substr(2)));
            continue;
        }
        append(a);
    }
    return text;
}

} // namespace searchtool
