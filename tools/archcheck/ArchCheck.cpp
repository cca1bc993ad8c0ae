/*
 * Checks that source files and build targets depend on each other only as a table in a Markdown
 * document allows. ReadRules comes first and turns the table into Rules; CheckIncludes then walks
 * the source tree, and CheckLinks goes through a list of link lines. Both checks ask UnitOf which
 * row owns a path and Reach what that row may use, directly or through other rows. Trouble in the
 * table itself is returned in Rules::problems, apart from the findings of the two checks.
 * Violations are collected rather than ending a check at the first one.
 */
#include "tools/archcheck/ArchCheck.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace archcheck {

namespace {

const std::string kBegin = "<!-- archcheck: begin -->";
const std::string kEnd = "<!-- archcheck: end -->";

// Returns the texts between pairs of backticks, in order: "`a`, `b`" gives a and b. An opening
// mark without a partner ends the search, and words outside the marks are ignored, so cells may
// hold remarks.
std::vector<std::string> backticked(std::string_view cell)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = cell.find('`', at)) != std::string_view::npos) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string_view::npos)
            break;
        out.emplace_back(cell.substr(at + 1, end - at - 1));
        // Steps past the closing mark, which would otherwise be taken as the start of the next
        // name.
        at = end + 1;
    }
    return out;
}

// Returns the texts between neighbouring bars, spaces included: "| x | y |" gives two cells. Text
// after the last bar is not a cell, so a row needs its closing bar. The views point into the
// caller's text and must not outlive it.
std::vector<std::string_view> cells(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = line.find('|');
    while (at != std::string_view::npos) {
        const std::size_t next = line.find('|', at + 1);
        if (next == std::string_view::npos)
            break;
        out.push_back(line.substr(at + 1, next - at - 1));
        // The bar that closes one cell also opens the next.
        at = next;
    }
    return out;
}

// Compares whole path parts: a/tests/b.cpp counts as a test, a/mytests/b.cpp does not.
bool inTests(const fs::path& relative)
{
    for (const fs::path& part : relative)
        if (part == "tests")
            return true;
    return false;
}

bool isCppFile(const fs::path& p)
{
    static const std::set<std::string> kExtensions = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx"};
    return kExtensions.count(p.extension().string()) > 0;
}

// Folders that hold no source of ours: build trees, editor and tool folders, test fixtures.
bool skippedFolder(const fs::path& relative)
{
    const std::string name = relative.filename().string();
    if (name.empty() || name[0] == '.')
        return true;
    // Below the top level only tests/data is skipped. The build and scratch names count only
    // directly under the root, so a nested folder called build is still checked.
    if (relative.has_parent_path()) {
        return name == "data" && relative.parent_path().filename() == "tests";
    }
    return name == "build" || name.rfind("build-", 0) == 0 || name == "scratch";
}

// Gives forward slashes on every platform, the form UnitOf compares with.
std::string generic(const fs::path& p)
{
    return p.generic_string();
}

// The Qt module that holds a bare <QName>, found once per name.
class QtModules
{
public:
    explicit QtModules(fs::path headers) : m_headers(std::move(headers)) {}

    // Looks for a folder whose name starts with Qt and which holds the header. The result is empty
    // if there is none or no header folder was given, and the caller then lets the include pass.
    std::string ModuleOf(const std::string& name)
    {
        auto known = m_found.find(name);
        if (known != m_found.end())
            return known->second;
        std::string module;
        std::error_code ec;
        if (!m_headers.empty() && fs::is_directory(m_headers, ec)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(m_headers, ec)) {
                const std::string folder = entry.path().filename().string();
                if (folder.rfind("Qt", 0) == 0 && fs::exists(entry.path() / name, ec)) {
                    module = folder;
                    break;
                }
            }
        }
        // Misses are stored too, so an unknown name does not cause a new search at each include.
        m_found.emplace(name, module);
        return module;
    }

private:
    fs::path m_headers;
    std::map<std::string, std::string> m_found;
};

} // namespace

std::string ToString(const Finding& finding)
{
    std::string out = finding.file;
    if (finding.line > 0)
        out += ":" + std::to_string(finding.line);
    return out + ": " + finding.text;
}

// Names of outside libraries, which may have rows but own no folder; UnitOf skips them. The
// pattern must match the whole name and needs at least one letter after Qt.
bool IsLibrary(std::string_view unit)
{
    static const std::regex kQt("Qt[A-Za-z]+");
    return unit == "sqlite3" || unit == "zlib" || unit == "libsodium" || unit == "gtest" ||
           std::regex_match(unit.begin(), unit.end(), kQt);
}

// Collects the unit itself and everything its row leads to, over any number of steps. If a uses b
// and b uses c, a reaches a, b and c. A name without a row is included but leads no further.
std::set<std::string> Rules::Reach(const std::string& unit) const
{
    std::set<std::string> seen{unit};
    std::vector<std::string> todo{unit};
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        auto row = rows.find(next);
        if (row == rows.end())
            continue;
        for (const std::string& used : row->second)
            if (seen.insert(used).second)
                todo.push_back(used);
    }
    return seen;
}

std::string Rules::UnitOf(std::string_view path) const
{
    std::string best;
    for (const auto& [unit, used] : rows) {
        if (IsLibrary(unit) || unit.size() <= best.size())
            continue;
        if (path == unit ||
            (path.size() > unit.size() && path.substr(0, unit.size()) == unit && path[unit.size()] == '/'))
            best = unit;
    }
    return best;
}

// Reads the rows between the two marker lines. The first cell names the unit and the last one the
// units it may use; with three or more cells, the second lists its build targets. Mistakes are
// added to problems, and reading goes on.
Rules ReadRules(std::string_view markdown, const std::string& source)
{
    Rules rules;
    // Remembers where each row stands, to spot a second row and to give line numbers to the
    // problems found after the loop.
    std::map<std::string, int> rowLine;
    bool inTable = false;
    bool sawTable = false;
    int lineNo = 0;
    std::size_t at = 0;
    // With <= a last line without a line break is read too; at then becomes size + 1 and the loop
    // ends.
    while (at <= markdown.size()) {
        std::size_t end = markdown.find('\n', at);
        if (end == std::string_view::npos)
            end = markdown.size();
        const std::string_view line = markdown.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (line.find(kBegin) != std::string_view::npos) {
            // sawTable stays set after the end marker, so an empty table can be told from a
            // missing one.
            inTable = sawTable = true;
            continue;
        }
        if (line.find(kEnd) != std::string_view::npos) {
            inTable = false;
            continue;
        }
        if (!inTable)
            continue;
        const std::vector<std::string_view> row = cells(line);
        if (row.size() < 2)
            continue;
        const std::vector<std::string> units = backticked(row.front());
        if (units.empty())
            continue; // the header and the line under it
        const std::string& unit = units.front();
        // The first row stays in force; the second is reported and its contents are dropped.
        if (rowLine.count(unit)) {
            rules.problems.push_back({source, lineNo, "a second row for " + unit});
            continue;
        }
        rowLine[unit] = lineNo;
        rules.rows[unit] = backticked(row.back());
        if (row.size() >= 3)
            for (const std::string& target : backticked(row[1]))
                rules.targets[target] = unit;
    }
    if (!sawTable) {
        rules.problems.push_back({source, 0, "no table between \"" + kBegin + "\" and \"" + kEnd + "\""});
        return rules;
    }
    // Done after all rows are read, because a row may name a unit that comes further down.
    for (const auto& [unit, used] : rules.rows) {
        for (const std::string& name : used)
            if (!rules.rows.count(name))
                rules.problems.push_back(
                    {source, rowLine[unit], unit + " names " + name + ", which has no row"});
        for (const std::string& name : used)
            if (name != unit && rules.Reach(name).count(unit)) {
                rules.problems.push_back(
                    {source, rowLine[unit],
                     unit + " and " + name + " reach each other: the arrows go in a circle"});
                break;
            }
    }
    return rules;
}

// Lists the source files first, then reads each line by line and works out which unit an include
// belongs to. That unit must be within reach of the file's own. qtHeaders is needed only for Qt
// headers named without their module.
std::vector<Finding> CheckIncludes(const fs::path& root, const Rules& rules, const fs::path& qtHeaders)
{
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    static const std::regex kQtModule(R"(^(Qt[A-Za-z]+)/.*$)");
    static const std::regex kQtHeader(R"(^Q[A-Za-z0-9]+$)");
    QtModules qt(qtHeaders);
    std::vector<Finding> findings;
    std::error_code ec;

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        const fs::path relative = it->path().lexically_relative(root);
        if (it->is_directory(ec)) {
            if (skippedFolder(relative))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec) && isCppFile(relative))
            files.push_back(relative);
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());

    for (const fs::path& relative : files) {
        const std::string file = generic(relative);
        const std::string unit = rules.UnitOf(file);
        // Without a unit there are no rules to apply, so the file gets one finding and its
        // includes are not read.
        if (unit.empty()) {
            findings.push_back({file, 0, "lies in no folder of the table: give its folder a row"});
            continue;
        }
        std::set<std::string> allowed = rules.Reach(unit);
        if (inTests(relative))
            allowed.insert("gtest");

        std::ifstream in(root / relative);
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            std::smatch m;
            if (!std::regex_search(line, m, kInclude))
                continue;
            const bool quoted = m[1] == "\"";
            // Copied out here because m is filled again by the Qt module match below.
            const std::string name = m[2];

            // The unit the included file belongs to; "" for the standard and system headers.
            std::string used;
            // An include can be meant from the file's own folder or from the root. In a/f.cpp,
            // "../b/g.h" becomes b/g.h by the first reading. That reading is tried first, for
            // quoted names that exist there.
            const fs::path local = (relative.parent_path() / name).lexically_normal();
            const fs::path rooted = fs::path(name).lexically_normal();
            if (quoted && fs::exists(root / local, ec)) {
                if (*local.begin() == "..")
                    continue; // outside the tree
                used = rules.UnitOf(generic(local));
                // The question mark marks a path inside the tree that no row covers. It cannot be
                // in the allowed set and gets its own wording below.
                if (used.empty())
                    used = "?" + generic(local);
            } else if (!rules.UnitOf(generic(rooted)).empty()) {
                used = rules.UnitOf(generic(rooted));
            } else if (quoted && name.find('/') == std::string::npos) {
                continue; // a file of the same folder made by the build
            } else if (quoted && fs::is_directory(root / *rooted.begin(), ec)) {
                // The first folder of the name exists under the root, so the header counts as part
                // of the tree although no row covers it.
                used = "?" + generic(rooted);
            } else if (std::regex_match(name, m, kQtModule)) {
                used = m[1];
            } else if (std::regex_match(name, kQtHeader)) {
                used = qt.ModuleOf(name);
            } else if (name == "sqlite3.h") {
                used = "sqlite3";
            } else if (name == "zlib.h") {
                used = "zlib";
            } else if (name == "sodium.h" || name.rfind("sodium/", 0) == 0) {
                used = "libsodium";
            } else if (name.rfind("gtest/", 0) == 0 || name.rfind("gmock/", 0) == 0) {
                used = "gtest";
            }
            // An empty name is a header that none of the cases recognised, such as a standard one,
            // and passes.
            if (used.empty() || allowed.count(used))
                continue;
            if (used[0] == '?')
                findings.push_back(
                    {file, lineNo, "includes " + name + ", which lies in no folder of the table"});
            else
                findings.push_back({file, lineNo, unit + " may not include " + used + " (" + name + ")"});
        }
    }
    return findings;
}

// Each line holds a target, its first source file and its linked libraries: the fields are split
// by tabs, the libraries by semicolons. A malformed line is reported and the rest are still
// checked.
std::vector<Finding> CheckLinks(std::string_view linkTable, const Rules& rules, const std::string& source)
{
    std::vector<Finding> findings;
    std::istringstream in{std::string(linkTable)};
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::size_t at = 0;
        // Cuts off the first two fields and leaves at on the start of the third. That one may be
        // empty, but the tab before it is required.
        for (int i = 0; i < 2; ++i) {
            const std::size_t tab = line.find('\t', at);
            if (tab == std::string::npos)
                break;
            fields.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
        if (fields.size() != 2) {
            findings.push_back({source, lineNo, "not a line of the link table: " + line});
            continue;
        }
        const std::string& target = fields[0];
        const fs::path firstSource = fields[1];
        // A target the table names is its row's; any other (a program, a test, a tool) is its folder's.
        const auto named = rules.targets.find(target);
        const std::string unit =
            named != rules.targets.end() ? named->second : rules.UnitOf(generic(firstSource));
        if (unit.empty()) {
            findings.push_back(
                {source, lineNo,
                 target + " is built from " + fields[1] + ", which lies in no folder of the table"});
            continue;
        }
        const std::set<std::string> allowed = rules.Reach(unit);
        // Judged by the folder of the first source alone, so a test target must list a file under
        // tests first.
        const bool test = inTests(firstSource);
        std::string links = line.substr(at);
        std::size_t from = 0;
        // As in ReadRules, <= lets the last entry through without a closing semicolon; empty
        // entries are skipped.
        while (from <= links.size()) {
            std::size_t semi = links.find(';', from);
            if (semi == std::string::npos)
                semi = links.size();
            const std::string linked = links.substr(from, semi - from);
            from = semi + 1;
            if (linked.empty() || linked == "Threads::Threads")
                continue;
            if (linked.rfind("GTest::", 0) == 0) {
                if (!test)
                    findings.push_back(
                        {source, lineNo,
                         target + " (" + unit + ") links " + linked + ", which only tests may link"});
                continue;
            }
            auto known = rules.targets.find(linked);
            // Stricter than the include check: a linked name the table does not know is reported,
            // not passed over.
            if (known == rules.targets.end()) {
                findings.push_back(
                    {source, lineNo,
                     target + " (" + unit + ") links " + linked + ", which no row of the table is"});
                continue;
            }
            if (!allowed.count(known->second))
                findings.push_back(
                    {source, lineNo,
                     target + " (" + unit + ") may not link " + known->second + " (" + linked + ")"});
        }
    }
    return findings;
}

} // namespace archcheck
