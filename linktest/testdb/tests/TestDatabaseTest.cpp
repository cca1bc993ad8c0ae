// The test database: its tables as a new file holds them, the refusals its fields make, and the
// create/open/close routines with their messages.
#include "TestDbFixture.h"
#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

namespace linktest::testing {
namespace {

using dao::FieldType;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// One column as the catalog must report it. The size and the empty-text flag are compared for Text
// columns only, so the 0 and false given for other types in the table below assert nothing.
struct ExpectedField
{
    std::string name;
    FieldType type;
    int size; // Text only
    bool zeroLength;
};

// The order of the field names counts, because the vectors are compared element by element. There
// is no separate unique flag: expectCatalog wants an index to be unique exactly when it is
// primary.
struct ExpectedIndex
{
    std::string name;
    std::vector<std::string> fields;
    bool primary;
};

// Fields and indexes stand in the order in which the table reports them, since expectCatalog pairs
// them by position and not by name.
struct ExpectedTable
{
    std::vector<ExpectedField> fields;
    std::vector<ExpectedIndex> indexes;
};

constexpr FieldType T = FieldType::Text;
constexpr FieldType L = FieldType::Long;
constexpr FieldType S = FieldType::Single;
constexpr FieldType D = FieldType::Double;
constexpr FieldType B = FieldType::Boolean;

// The seven tables as a test database must hold them.
const std::map<std::string, ExpectedTable>& expectedTables()
{
    // Built on the first call and handed out by reference, so the iterator from find and the end()
    // it is compared with in expectCatalog belong to the same map.
    static const std::map<std::string, ExpectedTable> tables = {
        {"INITable",
         {{{"ItemKey", T, 40, false}, {"ItemValue", T, 255, true}}, {{"ItemKeyIndex", {"ItemKey"}, true}}}},
        {"HostIPTable",
         {{{"HostName", T, 255, true},
           {"HostIP", T, 15, true},
           {"HostPort", T, 6, true},
           {"HostSpecial", T, 10, true},
           {"WinSockStat", T, 6, false},
           {"WinSockMsg", T, 80, true},
           {"NoResponse", B, 0, false}},
          {{"HostNameIndex", {"HostName", "HostPort"}, false},
           {"HostIPIndex", {"HostIP", "HostPort"}, false}}}},
        {"ExclusionTable",
         {{{"ServiceHost", T, 255, false}, {"ExclusionLink", L, 0, false}, {"FromRobot", B, 0, false}},
          {{"ServiceHostIndex", {"ServiceHost"}, false}}}},
        {"UniqueURL",
         {{{"URLLink", L, 0, false},        {"ParsedService", T, 15, false}, {"ParsedHost", T, 255, true},
           {"ParsedIP", T, 15, true},       {"ParsedPort", T, 80, true},     {"ParsedPath1", T, 255, true},
           {"ParsedPath2", T, 255, true},   {"ParsedPath3", T, 255, true},   {"ParsedPath4", T, 255, true},
           {"ParsedPath5", T, 255, true},   {"ParsedFile", T, 255, true},    {"ParsedName", T, 255, true},
           {"DocumentType", T, 80, true},   {"DocumentSize", D, 0, false},   {"HomeSite", B, 0, false},
           {"NameAnchors", B, 0, false},    {"UserID", T, 80, true},         {"Password", T, 255, true},
           {"LastModDate", T, 80, true},    {"ResultCode", T, 5, true},      {"ResultType", S, 0, false},
           {"ResultMessage", T, 255, true}, {"SaveDate", T, 80, true},       {"SaveCode", T, 5, true},
           {"SaveType", S, 0, false},       {"SaveMessage", T, 255, true},   {"Retest", B, 0, false}},
          {{"UniqueURLIndex", {"URLLink"}, true}}}},
        {"LongURL",
         {{{"LongNumber", L, 0, false},
           {"URLPart1", T, 255, true},
           {"URLPart2", T, 255, true},
           {"URLPart3", T, 255, true},
           {"URLPart4", T, 255, true},
           {"URLPart5", T, 255, true},
           {"URLName", T, 255, true},
           {"URLUsed", B, 0, false}},
          {{"LongNumberIndex", {"LongNumber"}, true}}}},
        {"MiscErrors",
         {{{"PageURLLink", L, 0, false},
           {"PageTitle", T, 255, true},
           {"ReferenceType", T, 40, true},
           {"ReferenceURL", T, 255, true},
           {"RefCount", S, 0, false},
           {"ResultCode", T, 5, false},
           {"ResultType", S, 0, false},
           {"ResultMessage", T, 255, false},
           {"Tested", B, 0, false}},
          {{"ErrorURLIndex", {"PageURLLink"}, false}}}},
        {"SiteTable",
         {{{"RecNumber", L, 0, false},
           {"PageURLLink", L, 0, false},
           {"PageTitle", T, 255, true},
           {"ReferenceType", T, 40, true},
           {"ReferenceURL", T, 255, true},
           {"FullRefURLLink", L, 0, false},
           {"FromBase", B, 0, false},
           {"RefCount", S, 0, false},
           {"Tested", B, 0, false},
           {"DoTest", B, 0, false}},
          {{"RecNumberIndex", {"RecNumber"}, true},
           {"PageURLIndex", {"PageURLLink"}, false},
           {"ReferenceURLIndex", {"ReferenceURL"}, false},
           {"FullRefURLIndex", {"FullRefURLLink"}, false}}}},
    };
    return tables;
}

// Keys are written as table, dot, field. A column missing from this set must report that it is not
// auto-numbered; UniqueURL.URLLink is such a case, a primary key whose value the caller has to
// supply.
const std::set<std::string> kAutoIncrement = {"LongURL.LongNumber", "SiteTable.RecNumber"};

// Compares the open database with expectedTables: first the set of names, then each table's fields
// and indexes by position. A failed ASSERT in here leaves only this function, so the calling test
// still goes on.
void expectCatalog(const dao::Database& db)
{
    std::vector<dao::TableDef> defs = db.tableDefs();
    std::set<std::string> names;
    for (const auto& d : defs)
        names.insert(d.name());
    EXPECT_EQ(names, (std::set<std::string>{"INITable", "HostIPTable", "ExclusionTable", "UniqueURL",
                                            "LongURL", "MiscErrors", "SiteTable"}));
    // The set above folds equal names together; the count catches a table that is listed twice.
    EXPECT_EQ(defs.size(), 7u);

    for (const auto& def : defs) {
        // An unknown table has already failed the name check, so it is skipped here; going on
        // would dereference the end iterator.
        auto it = expectedTables().find(def.name());
        if (it == expectedTables().end())
            continue;
        SCOPED_TRACE(def.name());
        const ExpectedTable& want = it->second;
        // This must stop the function, because the loop indexes the reported fields by the
        // expected count and would read past the end of a shorter list.
        ASSERT_EQ(def.fields().size(), want.fields.size());
        for (size_t i = 0; i < want.fields.size(); ++i) {
            const dao::Field& got = def.fields()[i];
            const ExpectedField& w = want.fields[i];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(got.name, w.name);
            EXPECT_EQ(got.type, w.type);
            // A set holds a key once or not at all, so the count is 1 for LongURL.LongNumber and 0
            // for LongURL.URLName, and the comparison turns that into the expected flag.
            EXPECT_EQ(got.autoIncrement(), kAutoIncrement.count(def.name() + "." + w.name) == 1);
            if (w.type == FieldType::Text) {
                EXPECT_EQ(got.textSize(), w.size);
                EXPECT_EQ(got.allowZeroLength, w.zeroLength);
            }
        }
        // Stops for the same reason as the field count: the next loop indexes the reported list by
        // the expected size.
        ASSERT_EQ(def.indexes().size(), want.indexes.size());
        for (size_t i = 0; i < want.indexes.size(); ++i) {
            const dao::Index& got = def.indexes()[i];
            const ExpectedIndex& w = want.indexes[i];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(got.name, w.name);
            EXPECT_EQ(got.fields, w.fields);
            EXPECT_EQ(got.primary, w.primary);
            EXPECT_EQ(got.unique, w.primary);
        }
    }
}

using TestDatabaseTest = TestDbFixture;

// CreateDataBase leaves the database open, so the first catalog check sees the tables through the
// connection that made them. The second one sees what really reached the file.
TEST_F(TestDatabaseTest, CreatedDatabaseHoldsExactlyTheSevenTablesAndStaysOpen)
{
    ASSERT_TRUE(CreateDataBase());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_TRUE(program().databaseOpen);
    ASSERT_TRUE(database().isOpen());
    expectCatalog(database());

    // As read back from the file by a later open.
    ASSERT_TRUE(CloseDataBase());
    EXPECT_FALSE(program().databaseOpen);
    // Without the close before it, OpenDataBase would keep the connection it already has for this
    // path, and the second check would only repeat the first.
    ASSERT_TRUE(OpenDataBase());
    expectCatalog(database());
}

// Each case tries to add one row through the program's own recordsets and compares the error
// number caught, or 0 when the row was stored. Rows pile up in the tables from case to case, so
// their keys have to differ.
TEST_F(TestDatabaseTest, FieldsRefuseEmptyTextAndTextOverTheirSize)
{
    ASSERT_TRUE(CreateDataBase());
    ASSERT_TRUE(OpenAllTables());

    struct Case
    {
        const char* table;
        const char* field;
        std::string value;
        int error; // 0: stored
    };
    const Case cases[] = {
        // Empty text where the field allows it ...
        {"INITable", "ItemValue", "", 0},
        {"HostIPTable", "HostName", "", 0},
        {"HostIPTable", "HostIP", "", 0},
        {"HostIPTable", "WinSockMsg", "", 0},
        {"UniqueURL", "ParsedHost", "", 0},
        {"UniqueURL", "ResultCode", "", 0},
        {"UniqueURL", "Password", "", 0},
        {"LongURL", "URLPart1", "", 0},
        {"LongURL", "URLName", "", 0},
        {"MiscErrors", "PageTitle", "", 0},
        {"SiteTable", "ReferenceURL", "", 0},
        // ... and where it does not.
        {"MiscErrors", "ResultCode", "", dao::err::ZeroLength},
        {"MiscErrors", "ResultMessage", "", dao::err::ZeroLength},
        {"UniqueURL", "ParsedService", "", dao::err::ZeroLength},
        {"HostIPTable", "WinSockStat", "", dao::err::ZeroLength},
        {"ExclusionTable", "ServiceHost", "", dao::err::ZeroLength},
        {"INITable", "ItemKey", "", dao::err::ZeroLength},
        // Sizes count characters.
        {"INITable", "ItemValue", std::string(255, 'v'), 0},
        {"INITable", "ItemValue", std::string(256, 'v'), dao::err::FieldTooSmall},
        {"INITable", "ItemKey", std::string(40, 'k'), 0},
        {"INITable", "ItemKey", std::string(41, 'k'), dao::err::FieldTooSmall},
        {"INITable", "ItemValue", std::string(255, 'v').replace(0, 2, "\xC3\xA9"), 0},
        {"HostIPTable", "HostIP", "255.255.255.255", 0},
        {"HostIPTable", "HostIP", "255.255.255.2555", dao::err::FieldTooSmall},
        {"UniqueURL", "ResultCode", "  404", 0},
        {"UniqueURL", "ResultCode", "404404", dao::err::FieldTooSmall},
        {"UniqueURL", "Password", "~1" + std::string(253, 'A'), 0},
        {"MiscErrors", "ResultMessage", std::string(256, 'm'), dao::err::FieldTooSmall},
    };
    // The pointers lead to the program-wide recordsets that OpenAllTables has just opened. A table
    // name in a case that is not in this map makes at() throw instead of passing unnoticed.
    std::map<std::string, dao::Recordset*> tables = {
        {"INITable", &runTables().INITable},
        {"HostIPTable", &runTables().HostIPTable},
        {"ExclusionTable", &runTables().ExclusionTable},
        {"UniqueURL", &runTables().UniqueURL},
        {"LongURL", &runTables().LongURL},
        {"MiscErrors", &runTables().MiscErrors},
        {"SiteTable", &runTables().SiteTable},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field + " = \"" + c.value + "\"");
        dao::Recordset& rs = *tables.at(c.table);
        // Counts refused cases too, so the keys made from it (key1, key2 and so on, and the
        // URLLink numbers) never repeat within the run.
        ++row;
        int error = 0;
        try {
            // The refusal may come from setField or from update. Both stand inside the try block,
            // so the test fixes the error number but not the step that raises it.
            rs.addNew();
            // Primary keys that are not auto-numbers need a value of their own in every row.
            if (std::string(c.table) == "INITable" && std::string(c.field) != "ItemKey")
                rs.setField("ItemKey", "key" + std::to_string(row));
            if (std::string(c.table) == "UniqueURL")
                rs.setField("URLLink", row);
            rs.setField(c.field, c.value);
            rs.update();
        } catch (const dao::DaoError& e) {
            error = e.number;
            // A refused case leaves the row begun by addNew pending. Dropping it lets the next
            // case on the same recordset start without a half-filled row.
            rs.cancelUpdate();
        }
        EXPECT_EQ(error, c.error);
    }
    // Recordsets report a refusal by exception alone; showing a message is left to the routines
    // that call them.
    EXPECT_TRUE(prompter.boxes.empty());
}

// A child process holds the file open while this one tries to open it. The ready pipe carries one
// byte with the child's result, and the release pipe keeps the child waiting until the parent
// closes its writing end.
TEST_F(TestDatabaseTest, SecondProcessOpeningTheFileGetsOpenDataBasesMessage)
{
    makeDatabase(path("held.mdb"));
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // If the child kept its own copy of this writing end, its read on the pipe would never see
        // the end of file, and the parent would wait for it without end.
        close(release[1]);
        char c = 'f';
        try {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path("held.mdb"));
            // Set only after the open has returned, so an r tells the parent that the file is
            // held, and the initial f that the open threw.
            c = 'r';
            (void)!write(ready[1], &c, 1);
            // Nothing is ever written to this pipe. The read blocks with the database open and
            // returns 0 once the parent has closed its end.
            while (read(release[0], &c, 1) > 0) {
            }
            db.close();
        } catch (...) {
            (void)!write(ready[1], &c, 1);
        }
        // Leaves at once. Returning would run the parent's checks and the remaining tests a second
        // time in the child, and a normal exit would flush output buffers copied from the parent.
        _exit(0);
    }
    // With the parent's own writing end closed, the read below returns 0 if the child dies before
    // it reports, instead of blocking.
    close(ready[1]);
    close(release[0]);
    char c = 0;
    // Also sets the order: the read returns only after the child's attempt to open the file, so
    // the parent cannot get there first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r') << "the other process could not open the file";

    program().databasePath = path("held.mdb");
    EXPECT_FALSE(OpenDataBase());
    EXPECT_FALSE(program().databaseOpen);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
    EXPECT_EQ(prompter.boxes[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompter.boxes[0].title, "");
    // The routine name, the path and the error number are fixed exactly; of the last line only its
    // start is, which leaves the wording of the error itself open.
    EXPECT_THAT(prompter.lines(0), ElementsAre("OpenDataBase: An error occurred while opening the database",
                                               "Database: " + path("held.mdb"), "Error code: 3045",
                                               StartsWith("Error message: ")));

    // Ends the child's waiting read, so that it closes the database and exits.
    close(release[1]);
    int status = 0;
    // The open below must come after the child has gone, otherwise the file could still be held.
    waitpid(child, &status, 0);
    close(ready[0]);
    // Once the other program lets go, the file opens.
    EXPECT_TRUE(OpenDataBase());
}

TEST_F(TestDatabaseTest, CreateOverAnExistingFileFailsAndLeavesTheFile)
{
    const std::string p = path("existing.mdb");
    {
        // The inner block closes the stream, so the text is on disk before CreateDataBase meets
        // the file.
        std::ofstream out(p, std::ios::binary);
        out << "somebody's file";
    }
    program().databasePath = p;
    EXPECT_FALSE(CreateDataBase());
    EXPECT_FALSE(program().databaseOpen);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].icon, MsgIcon::Critical);
    EXPECT_THAT(
        prompter.lines(0),
        ElementsAre("CreateDataBase: An error occurred while attempting to create the database for the test",
                    "Operation: Creating database", "Error code: 3204", StartsWith("Error message: ")));
    // A create that emptied the file first and then failed would pass the checks above; only the
    // contents show that it was left alone.
    EXPECT_EQ(readFile(p), "somebody's file");
}

// The hook is called with the name of a table about to be added and throws for one chosen table,
// so creation is broken off at each of the seven in turn. Whatever was already made, the file must
// be gone afterwards.
TEST_F(TestDatabaseTest, FailedCreationLeavesNoFile)
{
    struct Case
    {
        const char* failingTable;
        // These differ from routine to routine: some name an operation and some do not. The two
        // lines that follow them are the same for all and are added in the loop.
        std::vector<std::string> headLines; // before "Error code: "
    };
    const Case cases[] = {
        {"INITable", {"CreateINITable: An error occurred while attempting to create the INI table"}},
        {"HostIPTable",
         {"CreateHostIPTable: An error occurred while attempting to create the Table ",
          "Operation: Appending indexes "}},
        {"ExclusionTable",
         {"CreateExclusionTable: An error occurred while attempting to create the Exclusion table"}},
        {"UniqueURL",
         {"CreateUniqueURLTable: An error occurred while attempting to create the table",
          "Operation: Creating table UniqueURL"}},
        {"LongURL",
         {"CreateLongURLTable: An error occurred while attempting to create the table",
          "Operation: Creating table LongURL"}},
        {"MiscErrors",
         {"CreateMiscErrTable: An error occurred while attempting to create the table",
          "Operation: Creating table MiscErrors"}},
        {"SiteTable",
         {"CreateSiteMapTable: An error occurred while attempting to create the table",
          "Operation: Creating table SiteTable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingTable);
        prompter.boxes.clear();
        // Every case has a file name of its own, such as fail-INITable.mdb, so a file left by one
        // case could not make the next one fail for the wrong reason.
        const std::string p = path(std::string("fail-") + c.failingTable + ".mdb");
        program().databasePath = p;
        const std::string failing = c.failingTable;
        // The hook is stored outside this loop pass, so it carries its own copy of the name and no
        // reference to a local variable.
        setBeforeAppendTableHook([failing](const std::string& table) {
            if (table == failing)
                throw dao::DaoError(dao::err::SqliteOther, "disk is full");
        });
        EXPECT_FALSE(CreateDataBase());
        EXPECT_FALSE(program().databaseOpen);
        EXPECT_FALSE(database().isOpen());
        EXPECT_FALSE(exists(p));
        // The routine of the failing table has already told the user; CreateDataBase must not add
        // a second box for the same failure.
        ASSERT_EQ(prompter.boxes.size(), 1u);
        std::vector<std::string> want = c.headLines;
        // The number and text thrown by the hook have to reach the message unchanged, with
        // SqliteOther showing as 3000.
        want.push_back("Error code: 3000");
        want.push_back("Error message: disk is full");
        EXPECT_EQ(prompter.lines(0), want);
    }
    // The last hook would still refuse SiteTable. Taking it away leaves the missing folder as the
    // only cause of the next failure.
    setBeforeAppendTableHook({});

    // A folder that is not there: nothing is made.
    prompter.boxes.clear();
    program().databasePath = path("missing/folder/test.mdb");
    EXPECT_FALSE(CreateDataBase());
    EXPECT_FALSE(exists(path("missing")));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    // The second line names the step that failed, here making the file itself and not one of its
    // tables. With fewer lines at() throws instead of reading past the end.
    EXPECT_EQ(prompter.lines(0).at(1), "Operation: Creating database");

    // Only the scratch files of earlier cases' names could be left: none is.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(TestDatabaseTest, OpenAllTablesOpensAClosedDatabaseFirst)
{
    makeDatabase(path("test.mdb"));
    // Makes sure that makeDatabase really left the database closed; otherwise the test would prove
    // nothing about opening it on demand.
    ASSERT_FALSE(program().databaseOpen);
    ASSERT_TRUE(OpenAllTables());
    EXPECT_TRUE(program().databaseOpen);
    EXPECT_TRUE(prompter.boxes.empty());
    // Pointers to the program-wide recordsets, used again after the close, so both rounds of
    // checks look at the same objects.
    const std::pair<const char*, dao::Recordset*> tables[] = {
        {"SiteTable", &runTables().SiteTable},
        {"HostIPTable", &runTables().HostIPTable},
        {"ExclusionTable", &runTables().ExclusionTable},
        {"UniqueURL", &runTables().UniqueURL},
        {"LongURL", &runTables().LongURL},
        {"MiscErrors", &runTables().MiscErrors},
        {"INITable", &runTables().INITable},
    };
    for (const auto& [name, rs] : tables) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rs->isOpen());
        EXPECT_EQ(rs->type(), dao::RecordsetType::Table);
        EXPECT_EQ(rs->tableName(), name);
        // No index is chosen by the opening. In DAO a table recordset needs one set before a
        // caller can seek in it.
        EXPECT_EQ(rs->index(), "");
    }
    // Closing the database must also close the recordsets that were opened on it, which the loop
    // below checks for all seven.
    ASSERT_TRUE(CloseDataBase());
    for (const auto& [name, rs] : tables)
        EXPECT_FALSE(rs->isOpen()) << name;

    // When that open fails, its message is the only one.
    program().databasePath = path("nothere.mdb");
    EXPECT_FALSE(OpenAllTables());
    // A failed open must not leave a new, empty database behind under a wrong path.
    EXPECT_FALSE(exists(path("nothere.mdb")));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_THAT(prompter.lines(0), ElementsAre("OpenDataBase: An error occurred while opening the database",
                                               "Database: " + path("nothere.mdb"), "Error code: 3024",
                                               StartsWith("Error message: ")));
}

// OpenDataBase acts on databasePath: the path that is already open is left as it is, and a
// different one replaces it. The state of SiteTable shows which of the two happened.
TEST_F(TestDatabaseTest, OpenDataBaseKeepsTheSameFileAndSwitchesToAnother)
{
    makeDatabase(path("a.mdb"));
    makeDatabase(path("b.mdb"));

    program().databasePath = path("a.mdb");
    ASSERT_TRUE(OpenAllTables());
    // The same file again: nothing is reopened, the run recordsets stay.
    ASSERT_TRUE(OpenDataBase());
    EXPECT_TRUE(runTables().SiteTable.isOpen());

    // Another file: the first is closed before the second opens, so it is free for others.
    program().databasePath = path("b.mdb");
    ASSERT_TRUE(OpenDataBase());
    EXPECT_TRUE(program().databaseOpen);
    EXPECT_EQ(database().name(), path("b.mdb"));
    // The switch closes the recordsets of the first file and opens none on the second; that takes
    // another call of OpenAllTables.
    EXPECT_FALSE(runTables().SiteTable.isOpen());
    // Goes straight to the workspace, so the program's own database stays on b.mdb while a.mdb is
    // tried. A refusal would throw and fail the test.
    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(path("a.mdb"));
    other.close();
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(TestDatabaseTest, CloseDataBaseWithNoneOpenFailsWithItsMessage)
{
    // The message takes its path from databasePath, even though nothing was opened there.
    program().databasePath = path("none.mdb");
    program().databaseOpen = false;
    EXPECT_FALSE(CloseDataBase());
    EXPECT_FALSE(program().databaseOpen);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_THAT(prompter.lines(0), ElementsAre("CloseDataBase: An error occurred while closing the database",
                                               "Database: " + path("none.mdb"), "Error code: 3420",
                                               StartsWith("Error message: ")));
}

// The cached address with its number and the queue cursor refer to rows of one particular
// database. Kept beyond a change of file or table, the number 7 could be taken for an unrelated
// row.
TEST_F(TestDatabaseTest, ConnectionBoundStateIsClearedOnOpenCloseAndNewLongURL)
{
    // Called again before each of the three steps. Values cleared by an earlier step would
    // otherwise hide a later step that clears nothing.
    auto dirty = [] {
        longURLCache().text = "http://example.test/";
        longURLCache().number = 7;
        queueCursor().open = true;
    };
    auto expectClear = [] {
        EXPECT_EQ(longURLCache().text, "");
        EXPECT_EQ(longURLCache().number, 0);
        EXPECT_FALSE(queueCursor().open);
    };
    makeDatabase(path("test.mdb"));

    dirty();
    ASSERT_TRUE(OpenDataBase());
    expectClear();

    dirty();
    // The table has to go first so that the routine can make it anew. Numbers handed out by the
    // old table mean nothing in the new one, although the connection is the same.
    database().deleteTable("LongURL");
    ASSERT_TRUE(CreateLongURLTable());
    expectClear();
    EXPECT_TRUE(database().hasTable("LongURL"));

    dirty();
    ASSERT_TRUE(CloseDataBase());
    expectClear();
    EXPECT_TRUE(prompter.boxes.empty());
}

// What one test leaves must not reach the next: the reset closes the test's file, so that another
// program can open it, and brings every program-wide value back to a fresh start's.
TEST_F(TestDatabaseTest, ResetProgramStateClosesTheDatabaseAndClearsEveryProgramValue)
{
    makeDatabase(path("test.mdb"));
    ASSERT_TRUE(OpenAllTables());
    // From here on, values in the program-wide holders are moved away from their fresh state, so
    // that a holder the reset passes over shows up in the checks below.
    queueCursor().open = true;
    longURLCache().text = "http://example.test/";
    program().appState = 3;
    program().timerMode = TimerMode::EngineStep;
    programSettings().AnswerDeadline = 5;
    testSettings().TestName = "left over";
    runLists().StartURLs = {"http://example.test/"};
    runCounters().BrokenCount = 4;
    elapsedTime().minutes = 9;

    ResetProgramState();

    EXPECT_FALSE(database().isOpen());
    EXPECT_FALSE(program().databaseOpen);
    EXPECT_FALSE(runTables().SiteTable.isOpen());
    // The temporary database is closed in the same expression, so this trial leaves the file free
    // again.
    EXPECT_NO_THROW(dao::Workspace::defaultWorkspace().openDatabase(path("test.mdb")).close());
    EXPECT_FALSE(queueCursor().open);
    EXPECT_EQ(longURLCache().text, "");
    EXPECT_EQ(program().appState, 0);
    EXPECT_EQ(program().timerMode, TimerMode::Nothing);
    // Since the reset empties the path as well, the fixture's SetUp has to call it before it
    // points the program at the scratch folder.
    EXPECT_EQ(program().databasePath, "");
    // Compared with a newly built object and not with a literal, so the check stays right when a
    // default changes.
    EXPECT_EQ(programSettings().AnswerDeadline, ProgramSettings{}.AnswerDeadline);
    EXPECT_EQ(testSettings().TestName, TestSettings{}.TestName);
    EXPECT_TRUE(runLists().StartURLs.empty());
    EXPECT_EQ(runCounters().BrokenCount, 0u);
    EXPECT_EQ(elapsedTime().minutes, 0u);
    EXPECT_TRUE(prompter.boxes.empty());
}

// Unlike OpenAllTables, a table routine does not open the database on demand. It fails with 3420,
// the number CloseDataBase also reports when nothing is open.
TEST_F(TestDatabaseTest, TableRoutineOnClosedDatabaseReportsAndLeavesItClosed)
{
    EXPECT_FALSE(CreateINITable());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_THAT(prompter.lines(0),
                ElementsAre("CreateINITable: An error occurred while attempting to create the INI table",
                            "Error code: 3420", StartsWith("Error message: ")));
}

} // namespace
} // namespace linktest::testing
