// The JETTEXT extension in the stock sqlite3 shell: without it the shell cannot check a test database
// or use its text indexes; with it, both work, and text compares as the program compares it.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

using daotest::scratchPath;

namespace {

const char* kShell = "/usr/bin/sqlite3";

std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What the shell prints (standard output and error) for `sql` on `path`, after `.load` when asked.
std::string shell(const std::string& path, const std::string& sql, bool load)
{
    std::string command = std::string(kShell) + " " + quoted(path);
    if (load)
        command += " -cmd " + quoted(std::string(".load ") + PROJECT_BIN_DIR "/jettext");
    command += " " + quoted(sql) + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;)
            out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

TEST(JetTextExtension, TheStockShellChecksAndQueriesATestDatabaseWithIt)
{
    if (::access(kShell, X_OK) != 0)
        GTEST_SKIP() << kShell << " is not installed (scripts/install-deps.sh installs it)";
    const std::string path = scratchPath("shell");
    {
        dao::Database db = daotest::createFixture(path);
        dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
        for (const char* key : {"RunStarted", "Minutes", "Hours"}) {
            s.addNew();
            s.setField("ItemKey", key);
            s.setField("ItemValue", std::string("value of ") + key);
            s.update();
        }
        db.close();
    }
    EXPECT_NE(shell(path, "pragma integrity_check", false).find("no such collation sequence: JETTEXT"),
              std::string::npos);

    EXPECT_EQ(shell(path, "pragma integrity_check", true), "ok\n");
    // The index on ItemKey finds a key whatever its letter case and trailing blanks, as the program does.
    EXPECT_EQ(shell(path, "select ItemValue from Settings where ItemKey = 'runstarted   '", true),
              "value of RunStarted\n");
    EXPECT_EQ(shell(path, "select ItemKey from Settings order by ItemKey", true),
              "Hours\nMinutes\nRunStarted\n");
}

} // namespace
