/*
 * Moves one options record between memory, the registry and the lines of a script, and turns the
 * font into one comma-separated text and back. The registry side names its values one by one in a
 * load and a save that have to agree on section, name and type. The script side is driven by a
 * single table of keys, which fixes the order for both writing and reading. Either load fills the
 * fields raw and then calls ApplyLoadRules, so empty texts and limits out of range are settled in
 * one place. The font goes only through the registry path, using the same text form for the stored
 * value and the built-in default.
 */
#include "searchtool/engine/records/SearchOptions.h"

#include "platform/files/TempNames.h"
#include "searchtool/engine/base/AsciiChars.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/engine/records/DateFields.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace searchtool {
namespace {

const char kFlags[] = "\\Flags";
const char kOptions[] = "\\Options";
const char kFontValue[] = "Context Font";
// The last fallback of LoadFont. It passes through ParseFontText like a stored value, so it must
// keep that field order: height -13, weight 400, three zero flags, 49, the face, then two more
// numbers.
const char kBuiltInFont[] = "-13,400,0,0,0,49,Courier,0,0";

using ascii::isDigit;
using ascii::isSpace;
using ascii::upperAscii;

// strtol's reading: white space, a sign, digits. `end` stays at `pos` when there are no digits. The value
// saturates at the 64-bit limits.
int64_t readDecimal(std::string_view t, size_t pos, size_t& end)
{
    size_t p = pos;
    end = pos;
    while (p < t.size() && isSpace(t[p]))
        ++p;
    bool negative = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-'))
        negative = t[p++] == '-';
    if (p >= t.size() || !isDigit(t[p]))
        return 0;
    uint64_t v = 0;
    bool overflow = false;
    while (p < t.size() && isDigit(t[p])) {
        const auto d = static_cast<uint64_t>(t[p] - '0');
        // The test comes before the multiplication, so v * 10 + d cannot pass INT64_MAX. With v at
        // 922337203685477580 a 7 still fits and an 8 does not. The flag stays set once raised, and
        // the remaining digits are still consumed, so `end` lands behind the whole number.
        if (v > (static_cast<uint64_t>(INT64_MAX) - d) / 10)
            overflow = true;
        else
            v = v * 10 + d;
        ++p;
    }
    end = p;
    if (overflow)
        return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Clamps instead of cutting off high bits: 3000000000 becomes 2147483647, not a negative number.
int32_t toInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// strtoul of a colour text; a value past 32 bits saturates.
uint32_t readColour(const std::string& text)
{
    size_t end = 0;
    int64_t v = readDecimal(text, 0, end);
    // A negative number is clamped as a signed 32-bit value and then reinterpreted, so "-1" gives
    // 0xFFFFFFFF. A text without digits gives 0.
    if (v < 0)
        return static_cast<uint32_t>(toInt32(v));
    return static_cast<uint32_t>(std::min<int64_t>(v, UINT32_MAX));
}

// Shifting fixes the byte order as lowest byte first, whatever the machine uses: 258 becomes 02 01
// and six zero bytes. The cast to unsigned keeps the shift well defined in meaning for negative
// values too.
std::string int64Bytes(int64_t v)
{
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xff);
    return b;
}

// The reverse of int64Bytes, from the highest byte down. It indexes b[7] without a check, so the
// caller must have made sure of 8 bytes. The cast to unsigned char matters: a negative char would
// be sign-extended and overwrite the higher bytes with ones.
int64_t bytesInt64(const std::string& b)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    return static_cast<int64_t>(v);
}

// Says how a script line's value is read and written. Viewer is written like Text but dropped on
// reading, and MaxDate differs from MinDate only in the end-of-day flag set while loading.
enum class Kind { Int, Colour, Text, Viewer, Size, MinDate, MaxDate };

// One script line: its key, the form of its value and the field it belongs to. `kind` decides
// which member pointer may be used; the others are null and must not be dereferenced.
struct ScriptKey
{
    const char* key;
    Kind kind;
    // Exactly one of these is set, by the table builder below.
    int32_t CSearchOptions::*intField;
    uint32_t CSearchOptions::*colourField;
    std::string CSearchOptions::*textField;
    int64_t CSearchOptions::*wideField;
};

ScriptKey intKey(const char* k, int32_t CSearchOptions::*f)
{
    return {k, Kind::Int, f, nullptr, nullptr, nullptr};
}
ScriptKey colourKey(const char* k, uint32_t CSearchOptions::*f)
{
    return {k, Kind::Colour, nullptr, f, nullptr, nullptr};
}
// `kind` may only be Text or Viewer here, the two kinds whose code uses textField.
ScriptKey textKey(const char* k, std::string CSearchOptions::*f, Kind kind = Kind::Text)
{
    return {k, kind, nullptr, nullptr, f, nullptr};
}
ScriptKey wideKey(const char* k, int64_t CSearchOptions::*f, Kind kind)
{
    return {k, kind, nullptr, nullptr, nullptr, f};
}

// The one order of the script lines.
const std::vector<ScriptKey>& scriptKeys()
{
    using O = CSearchOptions;
    // The order is part of the script format, because Load goes through this table once and does
    // not turn back. Keys are matched as prefixes, so a new key must not be the beginning of a
    // later one, or it would take that one's line.
    static const std::vector<ScriptKey> keys = {
        intKey("Search_subdir", &O::m_bSearchSubdir),
        intKey("Prompt_flag", &O::m_nPromptFlag),
        intKey("Max Display Chars", &O::m_nMaxDisplayChars),
        textKey("Output_File", &O::m_strOutputFile),
        colourKey("String Color", &O::m_nStringColor),
        intKey("Show_Files", &O::m_bShowFiles),
        intKey("Max Items Saved", &O::m_nMaxItemsSaved),
        colourKey("File Color", &O::m_nFileColor),
        textKey("Backup Path", &O::m_strBackupPath),
        intKey("Num Detail Entries", &O::m_nNumDetailEntries),
        textKey("Default Viewer", &O::m_strDefaultViewer, Kind::Viewer),
        textKey("Before Hit", &O::m_strBeforeHit),
        textKey("After Hit", &O::m_strAfterHit),
        intKey("Max Reg Expr", &O::m_nMaxRegExpr),
        intKey("Write to Backup Dir", &O::m_bWriteToBackupDir),
        textKey("Unzip Dir", &O::m_strUnzipDir),
        intKey("Show Files Without Hits", &O::m_bShowFilesWithoutHits),
        intKey("Display Replace String", &O::m_bDisplayReplaceString),
        intKey("Display File Stats", &O::m_bDisplayFileStats),
        wideKey("Min Size Filter", &O::m_nMinSizeFilter, Kind::Size),
        wideKey("Max Size Filter", &O::m_nMaxSizeFilter, Kind::Size),
        wideKey("Min Date Filter", &O::m_nMinDateFilter, Kind::MinDate),
        wideKey("Max Date Filter", &O::m_nMaxDateFilter, Kind::MaxDate),
        intKey("Skip Files Mask", &O::m_nSkipFilesMask),
        intKey("Keep file time stamp", &O::m_bKeepFileTimeStamp),
        intKey("One hit", &O::m_bOneHit),
        intKey("Cache File List", &O::m_bCacheFileList),
        intKey("Script Loop", &O::m_nScriptLoop),
        intKey("Append to output file", &O::m_bAppendToOutputFile),
    };
    return keys;
}

// A prefix test that ignores case. It does not look at the character after the key; Load steps
// over that one. `cursor` must not be past the end of `text`, or the unsigned subtraction would
// wrap around.
bool lineHasKey(std::string_view text, size_t cursor, const char* key)
{
    const std::string_view k(key);
    if (text.size() - cursor < k.size())
        return false;
    for (size_t i = 0; i < k.size(); ++i)
        if (upperAscii(text[cursor + i]) != upperAscii(k[i]))
            return false;
    return true;
}

// A text value: to the first CR, or to the first LF when the rest has no CR. Nothing when neither exists
// (the cursor stays).
bool readTextValue(std::string_view text, size_t& cursor, std::string& value)
{
    size_t end = text.find('\r', cursor);
    if (end == std::string_view::npos)
        end = text.find('\n', cursor);
    if (end == std::string_view::npos)
        return false;
    value.assign(text.substr(cursor, end - cursor));
    // Steps over the line end found and then over an LF that follows it. For "ab\r\ncd" from 0,
    // `end` is 2, the cursor goes to 3, sees the LF and stops at 4, the start of the next line.
    cursor = end + 1;
    if (cursor < text.size() && text[cursor] == '\n')
        ++cursor;
    return true;
}

} // namespace

CSearchOptions::CSearchOptions(const CSearchOptions* source)
{
    if (source)
        Copy(*source);
}

void CSearchOptions::Copy(const CSearchOptions& source)
{
    // The assignment below replaces the font along with everything else, so the present one has to
    // be saved first to be put back when the source has no face name.
    const LogFont keep = m_font;
    *this = source;
    if (source.m_font.lfFaceName.empty())
        m_font = keep;
}

// Works on whatever the fields hold, so it has to run after the values are read. An empty viewer
// or unzip folder counts as not set, even if an empty text was read for it.
void CSearchOptions::ApplyLoadRules()
{
    if (m_strDefaultViewer.empty())
        m_strDefaultViewer = engineText(2131, "NOTEPAD.EXE");
    if (m_strUnzipDir.empty())
        m_strUnzipDir = files::tempFolder();
    // A value outside a range moves to the nearer bound: 0 saved items become 5, and 10000 display
    // characters become 4096.
    m_nMaxItemsSaved = std::clamp(m_nMaxItemsSaved, 5, 50);
    m_nNumDetailEntries = std::clamp(m_nNumDetailEntries, 5, 50);
    m_nMaxRegExpr = std::clamp(m_nMaxRegExpr, 50, 32767);
    m_nMaxDisplayChars = std::clamp(m_nMaxDisplayChars, 128, 4096);
}

// Fields that are missing from the registry mostly keep what the record already holds, so loading
// into a used record mixes old and stored values. The hit markers, "Max Reg Expr", "Unzip Dir" and
// "UNIX RegExp" have fixed fallbacks instead. The script loop count is not a registry value and
// stays untouched.
bool CSearchOptions::Load(registry::Store& store, int repetitionLimit, const std::string& programKey)
{
    const std::string flags = programKey + kFlags;
    const std::string options = programKey + kOptions;
    auto readInt = [&](const std::string& section, const char* name, int32_t& field, int32_t def) {
        auto v = store.dword(section, name);
        // The DWORD is reinterpreted as signed, which brings back negative numbers that Save
        // stored: 0xFFFFFFFF reads as -1.
        field = v ? static_cast<int32_t>(*v) : def;
    };
    auto readIntKeep = [&](const std::string& section, const char* name, int32_t& field) {
        // The field is both target and default; the default is passed by value, so it is taken
        // before the field is written.
        readInt(section, name, field, field);
    };
    auto readText = [&](const char* name, std::string& field, const std::string& def) {
        // `def` may refer to `field` itself. That works because value_or makes its own copy before
        // the assignment.
        field = store.string(options, name).value_or(def);
    };
    auto readColourValue = [&](const char* name, uint32_t& field) {
        std::string t = store.string(options, name).value_or("");
        // A missing colour and an empty one are treated alike. Without this test an empty text
        // would be read as 0 and turn the colour black.
        if (!t.empty())
            field = readColour(t);
    };
    auto readFilter = [&](const char* name, int64_t& field) {
        auto b = store.binary(options, name);
        // Also guards bytesInt64, which reads 8 bytes without checking. A value of another length
        // leaves the filter as it was.
        if (b && b->size() == 8)
            field = bytesInt64(*b);
    };

    readIntKeep(flags, "Search_subdir", m_bSearchSubdir);
    readIntKeep(flags, "Prompt_flag", m_nPromptFlag);
    readIntKeep(flags, "Max Display Chars", m_nMaxDisplayChars);
    readText("Output_File", m_strOutputFile, m_strOutputFile);
    readColourValue("String Color", m_nStringColor);
    readIntKeep(options, "Show_Files", m_bShowFiles);
    readIntKeep(options, "Max Items Saved", m_nMaxItemsSaved);
    readColourValue("File Color", m_nFileColor);
    readText("Backup Path", m_strBackupPath, m_strBackupPath);
    readIntKeep(options, "Num Detail Entries", m_nNumDetailEntries);
    readText("Default Viewer", m_strDefaultViewer, m_strDefaultViewer);
    // Unlike the other texts, the markers fall back to fixed characters, not to the field's
    // present value.
    readText("Before Hit", m_strBeforeHit, "<");
    readText("After Hit", m_strAfterHit, ">");
    // The default comes from the caller and is still clamped to 50-32767 by ApplyLoadRules.
    readInt(options, "Max Reg Expr", m_nMaxRegExpr, repetitionLimit);
    readIntKeep(options, "Write to Backup Dir", m_bWriteToBackupDir);
    // The empty default is only a placeholder: ApplyLoadRules turns it into the temporary folder,
    // so this line must stay ahead of that call.
    readText("Unzip Dir", m_strUnzipDir, "");
    readIntKeep(options, "Show Files Without Hits", m_bShowFilesWithoutHits);
    readIntKeep(options, "Display Replace String", m_bDisplayReplaceString);
    readIntKeep(options, "Display File Stats", m_bDisplayFileStats);
    readFilter("Min Size Filter", m_nMinSizeFilter);
    readFilter("Max Size Filter", m_nMaxSizeFilter);
    readFilter("Min Date Filter", m_nMinDateFilter);
    readFilter("Max Date Filter", m_nMaxDateFilter);
    readIntKeep(options, "Skip Files Mask", m_nSkipFilesMask);
    readIntKeep(options, "Keep file time stamp", m_bKeepFileTimeStamp);
    readIntKeep(options, "One hit", m_bOneHit);
    readIntKeep(options, "Cache File List", m_bCacheFileList);
    readIntKeep(options, "Append to output file", m_bAppendToOutputFile);
    readInt(flags, "UNIX RegExp", m_bUnixRegExp, 0);
    ApplyLoadRules();
    LoadFont(store, kFontValue, m_font, programKey);
    return false;
}

bool CSearchOptions::Save(registry::Store& store, const std::string& programKey) const
{
    // The lambda's argument is a hive, which selects the overload below; the result is that of the
    // store's update.
    return store.update([&](registry::Hive& h) { Save(h, programKey); });
}

// Each name must go into the section from which Load reads it; in the other one it would count as
// missing at the next load. Nothing is validated or clamped here, as Load does that.
void CSearchOptions::Save(registry::Hive& h, const std::string& programKey) const
{
    const std::string flags = programKey + kFlags;
    const std::string options = programKey + kOptions;
    {
        auto putInt = [&](const std::string& section, const char* name, int32_t v) {
            h.set(section, name, registry::Value::dword(static_cast<uint32_t>(v)));
        };
        auto putText = [&](const char* name, const std::string& v) {
            h.set(options, name, registry::Value::string(v));
        };
        auto putFilter = [&](const char* name, int64_t v) {
            h.set(options, name, registry::Value::binary(int64Bytes(v)));
        };
        putInt(flags, "Search_subdir", m_bSearchSubdir);
        putInt(flags, "Prompt_flag", m_nPromptFlag);
        putInt(flags, "Max Display Chars", m_nMaxDisplayChars);
        putText("Output_File", m_strOutputFile);
        // Colours are stored as decimal text, not as DWORDs, since Load reads them with
        // readColour. The default file colour 0xFF0000 is written as "16711680".
        putText("String Color", std::to_string(m_nStringColor));
        putInt(options, "Show_Files", m_bShowFiles);
        putInt(options, "Max Items Saved", m_nMaxItemsSaved);
        putText("File Color", std::to_string(m_nFileColor));
        putText("Backup Path", m_strBackupPath);
        putInt(options, "Num Detail Entries", m_nNumDetailEntries);
        putText("Default Viewer", m_strDefaultViewer);
        putText("Before Hit", m_strBeforeHit);
        putText("After Hit", m_strAfterHit);
        putInt(options, "Max Reg Expr", m_nMaxRegExpr);
        putInt(options, "Write to Backup Dir", m_bWriteToBackupDir);
        putText("Unzip Dir", m_strUnzipDir);
        putInt(options, "Show Files Without Hits", m_bShowFilesWithoutHits);
        putInt(options, "Display Replace String", m_bDisplayReplaceString);
        putInt(options, "Display File Stats", m_bDisplayFileStats);
        putFilter("Min Size Filter", m_nMinSizeFilter);
        putFilter("Max Size Filter", m_nMaxSizeFilter);
        putFilter("Min Date Filter", m_nMinDateFilter);
        putFilter("Max Date Filter", m_nMaxDateFilter);
        putInt(options, "Skip Files Mask", m_nSkipFilesMask);
        putInt(options, "Keep file time stamp", m_bKeepFileTimeStamp);
        putInt(options, "One hit", m_bOneHit);
        putInt(options, "Cache File List", m_bCacheFileList);
        putInt(options, "Append to output file", m_bAppendToOutputFile);
        putInt(flags, "UNIX RegExp", m_bUnixRegExp);
        SaveFont(h, kFontValue, m_font, programKey);
    }
}

// Adds to `out` without clearing it, so the caller can put the section heading or other text there
// first.
void CSearchOptions::Save(std::string& out) const
{
    for (const auto& k : scriptKeys()) {
        // The loop count is left out of the written lines although Load accepts it. A record that
        // loads these lines therefore keeps the loop count it had.
        if (k.kind == Kind::Int && k.intField == &CSearchOptions::m_nScriptLoop)
            continue;
        out += k.key;
        out += '=';
        switch (k.kind) {
        case Kind::Int:
            out += std::to_string(this->*k.intField);
            break;
        case Kind::Colour:
            out += std::to_string(this->*k.colourField);
            break;
        case Kind::Text:
        case Kind::Viewer:
            out += this->*k.textField;
            break;
        case Kind::Size:
            out += std::to_string(this->*k.wideField);
            break;
        case Kind::MinDate:
        case Kind::MaxDate:
            // A zero date is written as nothing after the '='. Load takes an empty value as no
            // date and leaves the field alone.
            if (this->*k.wideField != 0)
                out += FileTimeToDateText(this->*k.wideField);
            break;
        }
        out += "\r\n";
    }
}

// Makes one pass over the key table with the cursor standing at the start of a line. A key that
// does not match is skipped, so lines may be missing, but a line that comes too late in the order
// is not taken: with "Prompt_flag=1" before "Search_subdir=1", the cursor stops at the second
// line.
bool CSearchOptions::Load(std::string_view text, size_t& cursor)
{
    const size_t start = cursor;
    for (const auto& k : scriptKeys()) {
        if (cursor >= text.size() || !lineHasKey(text, cursor, k.key))
            continue;
        // The extra 1 steps over the '=' without checking it. The limit keeps the cursor inside
        // the text when it ends right after the key, which the later substr and lineHasKey calls
        // rely on.
        cursor = std::min(text.size(), cursor + std::string_view(k.key).size() + 1);
        switch (k.kind) {
        case Kind::Int: {
            size_t end = 0;
            this->*k.intField = toInt32(readDecimal(text, cursor, end));
            // `end` stands on the CR, so one step passes it and the next test passes the LF.
            // Without digits `end` equals the cursor, the field becomes 0, and an empty value's
            // line end is passed in the same way.
            cursor = std::min(text.size(), end + 1);
            if (cursor < text.size() && text[cursor] == '\n')
                ++cursor;
            break;
        }
        case Kind::Colour:
        case Kind::Text:
        case Kind::Viewer: {
            std::string value;
            // Without a line end the field keeps its value and the cursor stays right behind the
            // '='. Having passed the key, it still makes the function return true.
            if (!readTextValue(text, cursor, value))
                break;
            // Viewer matches neither branch: its value has been read only to move the cursor to
            // the next line. An empty colour also leaves its field unchanged.
            if (k.kind == Kind::Text)
                this->*k.textField = value;
            else if (k.kind == Kind::Colour && !value.empty())
                this->*k.colourField = readColour(value);
            break;
        }
        case Kind::Size: {
            size_t end = 0;
            this->*k.wideField = readDecimal(text, cursor, end);
            // Here the cursor walks over digits and signs itself instead of using `end`. For
            // "1024\r\n" it stops at the CR, and the two steps below pass CR and LF.
            while (cursor < text.size() &&
                   std::string_view("01234567890-+").find(text[cursor]) != std::string_view::npos)
                ++cursor;
            cursor = std::min(text.size(), cursor + 1);
            if (cursor < text.size() && text[cursor] == '\n')
                ++cursor;
            break;
        }
        case Kind::MinDate:
        case Kind::MaxDate: {
            // The line end is found before the date is parsed, so a date that is refused still has
            // its line passed and the keys after it can be read.
            size_t end = text.find_first_of("\r\n", cursor);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view value = text.substr(cursor, end - cursor);
            if (!value.empty() && value != "0") {
                CDateFields d;
                if (d.ParseAndValidateDate(value)) {
                    // Has to be set before the conversion in the next statement to have an effect
                    // on the time. A result of 0 means failure there and leaves the filter
                    // unchanged.
                    d.m_bEndOfDay = k.kind == Kind::MaxDate;
                    if (files::FileTime t = d.SystemTimeToFileTimeChecked())
                        this->*k.wideField = t;
                }
            }
            cursor = end;
            // CR and LF are each optional, so lines ending in LF alone and a last line without an
            // ending work too.
            if (cursor < text.size() && text[cursor] == '\r')
                ++cursor;
            if (cursor < text.size() && text[cursor] == '\n')
                ++cursor;
            break;
        }
        }
    }
    // Runs even when no line was taken, so the limits are in range after any call.
    ApplyLoadRules();
    return cursor != start;
}

void CSearchOptions::LoadFont(registry::Store& store, const std::string& valueName, LogFont& font,
                              const std::string& programKey)
{
    // A missing value and an empty one both lead to the default, first from the engine's texts and
    // then from the built-in constant.
    std::string text = store.string(programKey + kOptions, valueName).value_or("");
    if (text.empty())
        text = lookupEngineText(2066).value_or(kBuiltInFont);
    ParseFontText(text, font);
}

void CSearchOptions::SaveFont(registry::Hive& hive, const std::string& valueName, const LogFont& font,
                              const std::string& programKey)
{
    hive.set(programKey + kOptions, valueName, registry::Value::string(FontText(font)));
}

void CSearchOptions::ParseFontText(std::string_view text, LogFont& font)
{
    // Starts from an empty font, so parts that a short text leaves out end up as 0 and not as
    // leftovers of the previous font.
    font = LogFont{};
    // Takes the number at the front and cuts the text behind its comma. Without a comma nothing is
    // changed, so the remaining calls do nothing either and the rest becomes the face name:
    // "Arial" alone gives height 0 and the face "Arial".
    auto numberBeforeComma = [&](auto& field) {
        size_t comma = text.find(',');
        if (comma == std::string_view::npos)
            return;
        size_t end = 0;
        // The clamp is to 32 bits only; the byte-sized fields then keep the low 8 bits, so 300 is
        // stored as 44.
        field = static_cast<std::remove_reference_t<decltype(field)>>(toInt32(readDecimal(text, 0, end)));
        text.remove_prefix(comma + 1);
    };
    numberBeforeComma(font.lfHeight);
    numberBeforeComma(font.lfWeight);
    numberBeforeComma(font.lfItalic);
    numberBeforeComma(font.lfUnderline);
    numberBeforeComma(font.lfStrikeOut);
    numberBeforeComma(font.lfPitchAndFamily);
    // Zero and negative heights down to -500 are kept. A positive height such as 12 is replaced by
    // -13.
    if (font.lfHeight < -500 || font.lfHeight > 0)
        font.lfHeight = -13;
    const size_t comma = text.find(',');
    // Without a comma npos loses to 31 in the min, so one expression covers both cases. The cut
    // does not move the comma, and the numbers behind a longer name are still read correctly.
    font.lfFaceName = std::string(text.substr(0, std::min<size_t>(comma, 31)));
    if (comma == std::string_view::npos)
        return;
    text.remove_prefix(comma + 1);
    numberBeforeComma(font.lfCharSet);
    size_t end = 0;
    // The last number has no comma behind it, so numberBeforeComma would skip it; it is read
    // directly.
    font.lfQuality = static_cast<uint8_t>(toInt32(readDecimal(text, 0, end)));
}

std::string CSearchOptions::FontText(const LogFont& f)
{
    // The longest result is 79 characters: two numbers of up to 11, six bytes of up to 3 digits, a
    // face of 31 and 8 commas. The face must stay limited for this size to hold.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%s,%d,%d", f.lfHeight, f.lfWeight, f.lfItalic,
                  f.lfUnderline, f.lfStrikeOut, f.lfPitchAndFamily, f.lfFaceName.substr(0, 31).c_str(),
                  f.lfCharSet, f.lfQuality);
    return buf;
}

} // namespace searchtool
