#pragma once
// The architecture check: every #include of the tree and every link line of the build, held against the
// table in docs/architecture.md.
//
// The table is the part of the document between the lines "<!-- archcheck: begin -->" and
// "<!-- archcheck: end -->". Each row "| `unit` | `target` | what it holds | `a`, `b` |" names a unit (a
// folder, rooted at the source root, or an outside library: QtCore and the other Qt modules, sqlite3,
// zlib, libsodium), the CMake target it is, and the units it may include and link. What a unit may use
// is what its row names and, through them, everything those may use. A file belongs to the unit of the
// longest folder that holds it; its tests/ belong to it too and may also use GoogleTest. Standard,
// POSIX and system headers are always allowed.
//
// A header is told apart by its path: "a/b/X.h" (or a path relative to the including file) is the
// project's, <QtGui/QImage> is QtGui's, <QImage> is looked up in the Qt header folder, <sqlite3.h>,
// <zlib.h>, <sodium.h> and <gtest/...> name their libraries.
//
//   archcheck::Rules rules = archcheck::ReadRules(markdown);
//   for (const archcheck::Finding& f : archcheck::CheckIncludes(root, rules, qtHeaders))
//       std::cout << archcheck::ToString(f) << "\n";   // "searchtool/engine/base/Folders.cpp:6: ..."
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace archcheck {

struct Finding
{
    std::string file; // relative to the source root (or the table's or the link table's name)
    int line = 0;     // 1-based; 0 when the finding is about the whole file
    std::string text;
};

// "file:line: text" (or "file: text" without a line).
std::string ToString(const Finding& finding);

struct Rules
{
    // unit -> the units its row names
    std::map<std::string, std::vector<std::string>> rows;
    // CMake target -> unit
    std::map<std::string, std::string> targets;
    // Faults of the table itself: a name with no row of its own, a unit that reaches itself, no table.
    std::vector<Finding> problems;

    // The unit itself and every unit it may use, directly or through others.
    std::set<std::string> Reach(const std::string& unit) const;
    // The unit of the longest folder that holds `path` (relative to the root), or "" when none does.
    std::string UnitOf(std::string_view path) const;
};

// True for the names of outside libraries (QtCore, QtWidgets..., sqlite3, zlib, libsodium, gtest).
bool IsLibrary(std::string_view unit);

// Reads the table out of the document's text; `source` names the document in findings.
Rules ReadRules(std::string_view markdown, const std::string& source = "docs/architecture.md");

// Every include of every C++ file under `root` (build folders, dot-folders and tests/data skipped).
// `qtHeaders` is the folder that holds QtCore/, QtGui/... (empty: a bare <QName> is not looked up).
std::vector<Finding> CheckIncludes(const std::filesystem::path& root, const Rules& rules,
                                   const std::filesystem::path& qtHeaders);

// The link table the build writes (cmake/ProjectHeaders.cmake): one target a line,
// "<target>\t<first source, relative to the root>\t<linked targets separated by ';'>". A target the table
// names belongs to its row; any other to the folder of its first source. Tests may link GoogleTest, and
// every target the thread library.
std::vector<Finding> CheckLinks(std::string_view linkTable, const Rules& rules,
                                const std::string& source = "links.txt");

} // namespace archcheck
