/*
 * Runs the architecture checker against a tiny made-up architecture, kDoc, whose table is small
 * enough to follow by hand. Reading the table and checking link lines work on plain strings, while
 * the include check needs real files, so ScratchTree writes a small source tree into a temporary
 * folder first. Findings are turned into text and compared whole, so file, line number and wording
 * are all pinned. The forbidden cases each add one fault to input that otherwise passes, and
 * expect that one finding and nothing else.
 */
#include "tools/archcheck/ArchCheck.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using archcheck::Finding;

namespace {

// A small architecture: two layers of a library, an engine without widgets, a program on top, and the Qt
// modules with their own arrows.
const char* kDoc = R"(# Architecture
Some text with a table that is not the one: | `x` | `y` |
<!-- archcheck: begin -->
| unit | target | holds | may include and link |
|---|---|---|---|
| `lib/low` | `lib_low` | the bottom layer | std |
| `lib/high` | `lib_high` | the layer above | `lib/low` |
| `engine` | `engine` | no widgets | `lib/high`, `QtCore`, `sqlite3` |
| `app` | `app_ui` | the windows | `engine`, `QtWidgets` |
| `QtCore` | `Qt6::Core` | | |
| `QtGui` | `Qt6::Gui` | | `QtCore` |
| `QtWidgets` | `Qt6::Widgets` | | `QtGui` |
| `sqlite3` | `SQLite::SQLite3` | | |
<!-- archcheck: end -->
)";

// Comparing strings rather than Finding objects lets a failed EXPECT_EQ print the findings in
// readable form.
std::vector<std::string> texts(const std::vector<Finding>& findings)
{
    std::vector<std::string> out;
    for (const Finding& f : findings)
        out.push_back(archcheck::ToString(f));
    return out;
}

class ScratchTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // The process id keeps test processes running side by side out of each other's trees.
        m_root = fs::path(tmp ? tmp : "/tmp") / ("archcheck-" + std::to_string(::getpid()));
        // Needed because write() appends: files left from an earlier SetUp() would grow, and the
        // line numbers the tests expect would shift.
        fs::remove_all(m_root);
        // Every arrow the table allows, once.
        write("lib/low/Low.h", "#pragma once\n#include <string>\n");
        write("lib/low/Low.cpp", "#include \"lib/low/Low.h\"\n");
        write("lib/low/tests/LowTest.cpp", "#include \"lib/low/Low.h\"\n#include <gtest/gtest.h>\n");
        write("lib/high/High.h", "#pragma once\n#include \"lib/low/Low.h\"\n");
        // Both paths are relative to lib/high, so "../low/Low.h" has to resolve to lib/low before
        // it is judged.
        write("lib/high/High.cpp", "#include \"High.h\"\n#include \"../low/Low.h\"\n");
        write("engine/Engine.cpp", "#include \"lib/high/High.h\"\n#include \"lib/low/Low.h\"\n"
                                   "#include <QString>\n#include <QtCore/QObject>\n#include <sqlite3.h>\n");
        // QImage belongs to QtGui, which app reaches only through QtWidgets. The moc include has
        // no folder in its path and no file behind it, and must give no finding.
        write("app/Window.cpp", "#include \"engine/Engine.h\"\n#include <QWidget>\n#include <QImage>\n"
                                "#include <QtWidgets>\n#include \"moc_Window.cpp\"\n");
        // Reading either of the next two files would break the clean tree: build/ has no row, and
        // lib/low may not use QtWidgets.
        write("build/Generated.cpp", "#include \"app/Window.h\"\n");    // build trees are not read
        write("lib/low/tests/data/Sample.cpp", "#include <QWidget>\n"); // nor fixtures
        // A stand-in for the Qt header folder.
        write("qt/QtCore/QString", "");
        write("qt/QtCore/QObject", "");
        write("qt/QtGui/QImage", "");
        write("qt/QtWidgets/QWidget", "");
        write("qt/QtWidgets/QtWidgets", "");
        m_rules = archcheck::ReadRules(kDoc);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write(const std::string& relative, const std::string& text)
    {
        const fs::path p = m_root / "src" / relative;
        fs::create_directories(p.parent_path());
        // Append mode lets a test add a line to a file SetUp() wrote, and an empty text still
        // creates the file. The temporary stream closes at the end of the statement, so the text
        // is on disk before check() reads it.
        std::ofstream(p, std::ios::app) << text;
    }
    std::vector<std::string> check()
    {
        return texts(archcheck::CheckIncludes(m_root / "src", m_rules, m_root / "src/qt"));
    }

    fs::path m_root;
    archcheck::Rules m_rules;
};

} // namespace

TEST(ArchRules, ReadsTheMarkedTableAndFollowsItsArrows)
{
    const archcheck::Rules rules = archcheck::ReadRules(kDoc);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(rules.problems.empty()) << texts(rules.problems).front();
    EXPECT_EQ(rules.rows.count("x"), 0u); // the row outside the markers is not read
    // The row for app names just engine and QtWidgets; the other units come through them, for
    // example QtWidgets to QtGui to QtCore.
    const std::set<std::string> app = rules.Reach("app");
    for (const char* unit :
         {"app", "engine", "lib/high", "lib/low", "QtWidgets", "QtGui", "QtCore", "sqlite3"})
        EXPECT_EQ(app.count(unit), 1u) << unit;
    EXPECT_EQ(rules.Reach("lib/high"), (std::set<std::string>{"lib/high", "lib/low"}));
    EXPECT_EQ(rules.UnitOf("lib/high/tests/HighTest.cpp"), "lib/high");
    // A folder matches by whole path parts: "lib/high" is a prefix of the text "lib/highway" but
    // does not hold it, and lib alone has no row.
    EXPECT_EQ(rules.UnitOf("lib/highway/X.h"), "");
    EXPECT_EQ(rules.targets.at("Qt6::Widgets"), "QtWidgets");
}

TEST(ArchRules, TableFaultsAreFound)
{
    const struct
    {
        const char* rows;
        const char* finding;
    } cases[] = {
        {"| `a` | `a` | | `b` |\n", "docs/architecture.md:4: a names b, which has no row"},
        {"| `a` | `a` | | `b` |\n| `b` | `b` | | `a` |\n",
         "docs/architecture.md:4: a and b reach each other: the arrows go in a circle"},
        {"| `a` | `a` | | |\n| `a` | `a2` | | |\n", "docs/architecture.md:5: a second row for a"},
    };
    for (const auto& c : cases) {
        const std::string doc =
            std::string("x\n<!-- archcheck: begin -->\n|---|\n") + c.rows + "<!-- archcheck: end -->\n";
        const std::vector<std::string> found = texts(archcheck::ReadRules(doc).problems);
        // front() below needs at least one element, so an empty result must end the test here.
        ASSERT_FALSE(found.empty()) << c.rows;
        EXPECT_EQ(found.front(), c.finding);
    }
    EXPECT_EQ(texts(archcheck::ReadRules("no table here").problems).size(), 1u);
}

TEST_F(ScratchTree, AllowedArrowsPass)
{
    EXPECT_EQ(check(), std::vector<std::string>{});
}

// Each forbidden arrow, added to the clean tree, is named with its file and line.
TEST_F(ScratchTree, EachForbiddenArrowIsNamed)
{
    const struct
    {
        const char* file;
        const char* text;
        const char* finding;
    } cases[] = {
        {"lib/low/Low.cpp", "#include \"lib/high/High.h\"\n",
         "lib/low/Low.cpp:2: lib/low may not include lib/high (lib/high/High.h)"},
        {"lib/low/Low.cpp", "#  include \"../high/High.h\"\n",
         "lib/low/Low.cpp:2: lib/low may not include lib/high (../high/High.h)"},
        {"engine/Engine.cpp", "#include <app/Window.h>\n",
         "engine/Engine.cpp:6: engine may not include app (app/Window.h)"},
        {"engine/Engine.cpp", "#include <QWidget>\n",
         "engine/Engine.cpp:6: engine may not include QtWidgets (QWidget)"},
        {"engine/Engine.cpp", "#include <QtGui/QImage>\n",
         "engine/Engine.cpp:6: engine may not include QtGui (QtGui/QImage)"},
        {"lib/high/High.h", "#include <QString>\n",
         "lib/high/High.h:3: lib/high may not include QtCore (QString)"},
        {"lib/low/Low.cpp", "#include <sqlite3.h>\n",
         "lib/low/Low.cpp:2: lib/low may not include sqlite3 (sqlite3.h)"},
        {"lib/low/Low.cpp", "#include <gtest/gtest.h>\n",
         "lib/low/Low.cpp:2: lib/low may not include gtest (gtest/gtest.h)"},
        {"lib/low/tests/LowTest.cpp", "#include \"engine/Engine.h\"\n",
         "lib/low/tests/LowTest.cpp:3: lib/low may not include engine (engine/Engine.h)"},
        {"lib/low/Low.cpp", "#include \"docs/Notes.h\"\n",
         "lib/low/Low.cpp:2: includes docs/Notes.h, which lies in no folder of the table"},
        {"tools/Tool.cpp", "#include <string>\n",
         "tools/Tool.cpp: lies in no folder of the table: give its folder a row"},
    };
    for (const auto& c : cases) {
        // The fixture has already run this once; running it again wipes the line the previous case
        // added, which would otherwise show up as a second finding.
        SetUp();
        // Gives the tree a docs folder that no row covers, for the case that includes
        // docs/Notes.h.
        write("docs/readme.md", "");
        write(c.file, c.text);
        EXPECT_EQ(check(), std::vector<std::string>{c.finding}) << c.file << " + " << c.text;
    }
}

TEST(ArchLinks, LinkLinesAreHeldToTheTable)
{
    const archcheck::Rules rules = archcheck::ReadRules(kDoc);
    // app_ui may link lib_low though its row does not name it, since engine leads to lib/high and
    // that to lib/low. lib_low_LowTest is no target of the table, so its unit comes from its
    // source path.
    const std::string allowed =
        "engine\tengine/Engine.cpp\tlib_high;Qt6::Core;SQLite::SQLite3;Threads::Threads\n"
        "app_ui\tapp/Window.cpp\tengine;lib_low;Qt6::Widgets\n"
        "lib_low_LowTest\tlib/low/tests/LowTest.cpp\tlib_low;GTest::gtest;GTest::gtest_main\n";
    EXPECT_EQ(texts(archcheck::CheckLinks(allowed, rules)), std::vector<std::string>{});

    const struct
    {
        const char* line;
        const char* finding;
    } cases[] = {
        {"engine\tengine/Engine.cpp\tlib_high;Qt6::Widgets\n",
         "links.txt:1: engine (engine) may not link QtWidgets (Qt6::Widgets)"},
        {"lib_high\tlib/high/High.cpp\tengine\n",
         "links.txt:1: lib_high (lib/high) may not link engine (engine)"},
        {"lib_low\tlib/low/Low.cpp\tGTest::gtest\n",
         "links.txt:1: lib_low (lib/low) links GTest::gtest, which only tests may link"},
        {"engine\tengine/Engine.cpp\tZLIB::ZLIB\n",
         "links.txt:1: engine (engine) links ZLIB::ZLIB, which no row of the table is"},
        {"tool\ttools/Tool.cpp\t\n",
         "links.txt:1: tool is built from tools/Tool.cpp, which lies in no folder of the table"},
    };
    // Each case is a link table of its own with a single line, hence the 1 in each finding. The
    // last one links nothing and is still reported, because its source has no unit.
    for (const auto& c : cases)
        EXPECT_EQ(texts(archcheck::CheckLinks(c.line, rules)), std::vector<std::string>{c.finding}) << c.line;
}
