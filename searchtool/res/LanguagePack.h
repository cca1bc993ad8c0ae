#pragma once
// The language pack: a data file beside the program (QVLANG.lng) that lays translated texts over the
// string table. It is only ever read as data; nothing in it runs.
//
// Form: the string table's text form (StringTable.h) plus one header line "version a.b.c.d", the program
// version the pack was made for. A pack without a version line carries no version: it is used without the
// version check, as a library without a version resource would be. A pack larger than 16 MB, or one that
// cannot be read, counts as absent.
//
//   searchtool::LanguagePack pack;
//   if (searchtool::readLanguagePack(dir + "/QVLANG.lng", pack) && pack.version == "2.1.12.0")
//       searchtool::strings().setOverlay(pack.strings);
#include "searchtool/res/StringTable.h"

#include <optional>
#include <string>

namespace searchtool {

inline constexpr const char* kLanguagePackName = "QVLANG.lng";

struct LanguagePack
{
    std::optional<std::string> version; // "a.b.c.d" as written; nothing without a version line
    StringMap strings;
};

// From `size` bytes at `data`.
LanguagePack parseLanguagePack(const char* data, size_t size);
// False when the file is missing, unreadable, not a regular file or too large; `out` is then untouched.
bool readLanguagePack(const std::string& path, LanguagePack& out);

} // namespace searchtool
