// The probe tool reads a test database from outside: its catalog and the rows of one table.
#include "TestDbFixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <unistd.h>

namespace linktest::testing {
namespace {

using ::testing::HasSubstr;

// The probe is built beside the test programs.
std::string probePath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "testdb_probe").string();
}

std::string run(const std::string& args, int& status)
{
    std::string out;
    FILE* p = popen((probePath() + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    status = pclose(p);
    return out;
}

using ProbeTest = TestDbFixture;

TEST_F(ProbeTest, PrintsTheCatalogAndTheRowsOfATable)
{
    ASSERT_TRUE(CreateDataBase());
    ASSERT_TRUE(OpenAllTables());
    dao::Recordset& ini = runTables().INITable;
    ini.addNew();
    ini.setField("ItemKey", "TestName");
    ini.setField("ItemValue", "Probe site");
    ini.update();
    ASSERT_TRUE(CloseDataBase());

    int status = -1;
    // The file name is made of letters, digits, '/', '.' and '_' only: safe on this command line.
    std::string out = run(path("test.mdb") + " INITable", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_THAT(out, HasSubstr("Table INITable\n"
                               "  Field ItemKey Text(40) zero-length: no\n"
                               "  Field ItemValue Text(255) zero-length: yes\n"
                               "  Index ItemKeyIndex (ItemKey) primary\n"));
    EXPECT_THAT(out, HasSubstr("  Field LongNumber Long auto-increment\n"));
    EXPECT_THAT(out, HasSubstr("  Index HostNameIndex (HostName, HostPort) plain\n"));
    EXPECT_THAT(out,
                HasSubstr("Rows of INITable:\tItemKey\tItemValue\n\"TestName\"\t\"Probe site\"\n1 row(s)\n"));

    // A database a test holds cannot be read.
    ASSERT_TRUE(OpenDataBase());
    out = run(path("test.mdb"), status);
    EXPECT_NE(status, 0);
    EXPECT_THAT(out, HasSubstr("Error code: 3045"));
}

} // namespace
} // namespace linktest::testing
