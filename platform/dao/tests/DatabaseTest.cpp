// Creating, opening, locking and closing test databases, the catalog they carry, and the Jet
// error number of every failure the layer recognises, all against real files.
#include "Fixtures.h"

#include "platform/dao/Database.h"
#include "platform/dao/Internal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using daotest::errorOf;
using daotest::scratchPath;

namespace {

dao::Workspace& ws()
{
    return dao::Workspace::defaultWorkspace();
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// The helper process of the lock test: another program opening the same file. It only acts when
// the parent starts it with DAO_TEST_OPEN set, and exits with 0 (opened) or the error number - 3000.
TEST(HelperProcess, OpenAndReport)
{
    const char* path = std::getenv("DAO_TEST_OPEN");
    if (!path)
        GTEST_SKIP() << "runs only as the helper of the lock test";
    const int number = errorOf([&] { ws().openDatabase(path).close(); });
    std::_Exit(number == 0 ? 0 : number - 3000);
}

// The helper of the crash test: writes one row, then dies without closing anything.
TEST(HelperProcess, WriteAndDie)
{
    const char* path = std::getenv("DAO_TEST_WRITE");
    if (!path)
        GTEST_SKIP() << "runs only as the helper of the crash test";
    dao::Database db = ws().openDatabase(path);
    dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
    s.addNew();
    s.setField("ItemKey", "survivor");
    s.update();
    kill(getpid(), SIGKILL);
}

// Starts this test program again as one of the helpers and gives its exit code (-1 when killed).
int runHelper(const char* variable, const char* test, const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(variable, path.c_str(), 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        const std::string filter = std::string("--gtest_filter=HelperProcess.") + test;
        execl("/proc/self/exe", "helper", filter.c_str(), nullptr);
        std::_Exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int openInAnotherProcess(const std::string& path)
{
    return runHelper("DAO_TEST_OPEN", "OpenAndReport", path);
}

void expectSameCatalog(const dao::TableDef& want, const dao::TableDef& got)
{
    SCOPED_TRACE(want.name());
    EXPECT_EQ(got.name(), want.name());
    ASSERT_EQ(got.fields().size(), want.fields().size());
    for (size_t i = 0; i < want.fields().size(); ++i) {
        const dao::Field &w = want.fields()[i], &g = got.fields()[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.type, w.type);
        if (w.type == dao::FieldType::Text) {
            EXPECT_EQ(g.size, w.size);
            EXPECT_EQ(g.allowZeroLength, w.allowZeroLength);
            EXPECT_EQ(g.attributes, 34);
        } else {
            EXPECT_EQ(g.autoIncrement(), w.autoIncrement());
            EXPECT_EQ(g.attributes, w.autoIncrement() ? 48 : 32);
        }
    }
    ASSERT_EQ(got.indexes().size(), want.indexes().size());
    for (size_t i = 0; i < want.indexes().size(); ++i) {
        const dao::Index &w = want.indexes()[i], &g = got.indexes()[i];
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.fields, w.fields);
        EXPECT_EQ(g.primary, w.primary);
        EXPECT_EQ(g.unique, w.unique);
    }
}

TEST(Database, CreatedCatalogReadsBackAfterReopen)
{
    const std::string path = scratchPath("catalog");
    dao::Database db = daotest::createFixture(path);
    EXPECT_TRUE(db.isOpen());
    EXPECT_FALSE(db.creationPending());
    db.close();
    EXPECT_FALSE(db.isOpen());

    dao::Database again = ws().openDatabase(path);
    const std::vector<dao::TableDef> tables = again.tableDefs();
    const std::vector<dao::TableDef> want = {daotest::settingsTable(), daotest::hostsTable(),
                                             daotest::urlsTable(), daotest::resultsTable()};
    ASSERT_EQ(tables.size(), want.size()); // no table of the layer's own beside them
    for (size_t i = 0; i < want.size(); ++i)
        expectSameCatalog(want[i], tables[i]);
    again.close();

    // The file says whose it is.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[72] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    EXPECT_EQ((h[68] << 24) | (h[69] << 16) | (h[70] << 8) | h[71], dao::kApplicationId);
}

// Lookup indexes speed queries up without entering the catalog: built with the table or added to an
// older file once, kept across a reopen, used by the planner, never unique.
TEST(Database, LookupIndexesStayOutOfTheCatalog)
{
    const std::string path = scratchPath("lookup");
    dao::Database db = daotest::createFixture(path);
    dao::TableDef withLookup("Links");
    withLookup.appendField(dao::Field("Page", dao::FieldType::Long));
    withLookup.appendField(dao::Field("Target", dao::FieldType::Long));
    withLookup.appendIndex(dao::Index("PageIndex", {"Page"}));
    withLookup.appendIndex(dao::Index("~ByPageTarget", {"Page", "Target"}));
    db.appendTableDef(withLookup);
    dao::TableDef uniqueLookup("Bad");
    uniqueLookup.appendField(dao::Field("Page", dao::FieldType::Long));
    uniqueLookup.appendIndex(dao::Index("~Unique", {"Page"}, false, true));
    EXPECT_EQ(errorOf([&] { db.appendTableDef(uniqueLookup); }), dao::err::InvalidArgument);

    EXPECT_EQ(db.lookupIndexes("links"), std::vector<std::string>{"~ByPageTarget"});
    EXPECT_TRUE(db.lookupIndexes("Urls").empty());
    EXPECT_TRUE(db.ensureLookupIndex("Urls", dao::Index("~ByPart1", {"urlpart1"})));
    EXPECT_FALSE(db.ensureLookupIndex("Urls", dao::Index("~BYPART1", {"URLPart1"})));
    EXPECT_EQ(errorOf([&] { db.ensureLookupIndex("Urls", dao::Index("ByPart1", {"URLPart1"})); }),
              dao::err::InvalidArgument);
    EXPECT_EQ(errorOf([&] { db.ensureLookupIndex("Urls", dao::Index("~X", {"Nope"})); }),
              dao::err::ItemNotFound);
    EXPECT_EQ(errorOf([&] { db.ensureLookupIndex("Nope", dao::Index("~X", {"Page"})); }),
              dao::err::ItemNotFound);
    db.close();

    dao::Database again = ws().openDatabase(path);
    ASSERT_EQ(again.tableDef("Links").indexes().size(), 1u);
    EXPECT_EQ(again.tableDef("Links").indexes()[0].name, "PageIndex");
    expectSameCatalog(daotest::urlsTable(), again.tableDef("Urls"));
    EXPECT_EQ(again.lookupIndexes("Urls"), std::vector<std::string>{"~ByPart1"});
    std::string plan;
    for (const std::string& line : again.queryPlan("select * from Links where [Page] = ? and [Target] = ?",
                                                   {dao::Value(1), dao::Value(2)}))
        plan += line + "\n";
    EXPECT_NE(plan.find("Links__~ByPageTarget"), std::string::npos) << plan;
    again.close();
}

// The SQLite schema the layer makes from a catalog, as reviewed.
TEST(Database, SchemaIsBuiltFromTheCatalog)
{
    const std::vector<std::pair<dao::TableDef, std::vector<std::string>>> cases = {
        {daotest::settingsTable(),
         {"CREATE TABLE \"Settings\" (\n"
          "  \"ItemKey\" TEXT(40) COLLATE JETTEXT NOT NULL CONSTRAINT \"ItemKey.size\" CHECK "
          "(length(\"ItemKey\") <= 40) "
          "CONSTRAINT \"ItemKey.notempty\" CHECK (length(\"ItemKey\") > 0),\n"
          "  \"ItemValue\" TEXT(255) COLLATE JETTEXT CONSTRAINT \"ItemValue.size\" CHECK "
          "(length(\"ItemValue\") <= 255),\n"
          "  CONSTRAINT \"ItemKeyIndex\" PRIMARY KEY (\"ItemKey\")\n)"}},
        {daotest::hostsTable(),
         {"CREATE TABLE \"Hosts\" (\n"
          "  \"HostName\" TEXT(255) COLLATE JETTEXT CONSTRAINT \"HostName.size\" CHECK (length(\"HostName\") "
          "<= 255),\n"
          "  \"HostPort\" TEXT(6) COLLATE JETTEXT CONSTRAINT \"HostPort.size\" CHECK (length(\"HostPort\") "
          "<= 6),\n"
          "  \"WinSockStat\" TEXT(6) COLLATE JETTEXT CONSTRAINT \"WinSockStat.size\" CHECK "
          "(length(\"WinSockStat\") <= 6) "
          "CONSTRAINT \"WinSockStat.notempty\" CHECK (length(\"WinSockStat\") > 0),\n"
          "  \"NoResponse\" BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT \"NoResponse.boolean\" CHECK "
          "(\"NoResponse\" IN (0, 1))\n)",
          "CREATE INDEX \"Hosts__HostNameIndex\" ON \"Hosts\" (\"HostName\", \"HostPort\")"}},
        {daotest::urlsTable(),
         {"CREATE TABLE \"Urls\" (\n"
          "  \"LongNumber\" INTEGER CONSTRAINT \"LongNumberIndex\" PRIMARY KEY AUTOINCREMENT,\n"
          "  \"URLPart1\" TEXT(255) COLLATE JETTEXT CONSTRAINT \"URLPart1.size\" CHECK (length(\"URLPart1\") "
          "<= 255),\n"
          "  \"URLUsed\" BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT \"URLUsed.boolean\" CHECK (\"URLUsed\" IN (0, "
          "1))\n)"}},
        {daotest::resultsTable(),
         {"CREATE TABLE \"Results\" (\n"
          "  \"URLLink\" INTEGER NOT NULL CONSTRAINT \"URLLink.range\" CHECK (\"URLLink\" BETWEEN "
          "-2147483648 AND "
          "2147483647),\n"
          "  \"ResultCode\" TEXT(5) COLLATE JETTEXT CONSTRAINT \"ResultCode.size\" CHECK "
          "(length(\"ResultCode\") <= 5),\n"
          "  \"ResultType\" FLOAT,\n  \"DocumentSize\" DOUBLE,\n"
          "  CONSTRAINT \"UniqueURLIndex\" PRIMARY KEY (\"URLLink\")\n)"}},
    };
    for (const auto& [def, ddl] : cases)
        EXPECT_EQ(dao::detail::tableDdl(def), ddl) << def.name();
}

TEST(Database, FailedCreationLeavesNoFile)
{
    const std::string path = scratchPath("failed");
    {
        dao::Database db = ws().createDatabase(path);
        db.appendTableDef(daotest::settingsTable());
        dao::TableDef broken("Broken");
        broken.appendField(dao::Field("A", dao::FieldType::Text, 300));
        EXPECT_EQ(errorOf([&] { db.appendTableDef(broken); }), dao::err::InvalidArgument);
        EXPECT_EQ(errorOf([&] { db.appendTableDef(daotest::settingsTable()); }), dao::err::TableExists);
        db.close(); // what a failing table routine does
    }
    EXPECT_FALSE(exists(path));
    {
        dao::Database db = ws().createDatabase(path);
        db.appendTableDef(daotest::settingsTable());
        // dropped without finishCreation (the program ends): still nothing left
    }
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + "-wal"));

    // A failed append of a finished database leaves no half table either.
    dao::Database db = daotest::createFixture(path);
    dao::TableDef t("Half");
    t.appendField(dao::Field("A", dao::FieldType::Text, 10));
    t.appendIndex(dao::Index("ByB", {"B"}));
    EXPECT_EQ(errorOf([&] { db.appendTableDef(t); }), dao::err::InvalidArgument);
    EXPECT_FALSE(db.hasTable("Half"));
}

TEST(Database, ExclusiveOpenHoldsAgainstAnotherProcessAndConnection)
{
    const std::string path = scratchPath("locked");
    daotest::createFixture(path).close();

    dao::Database db = ws().openDatabase(path);
    EXPECT_EQ(openInAnotherProcess(path), dao::err::FileInUse - 3000);
    EXPECT_EQ(errorOf([&] { ws().openDatabase(path); }), dao::err::FileInUse);
    EXPECT_EQ(errorOf([&] { ws().openDatabase(path, false, true); }), dao::err::FileInUse);
    db.close();
    EXPECT_EQ(openInAnotherProcess(path), 0);

    // A database being created is held just the same.
    const std::string fresh = scratchPath("creating");
    dao::Database creating = ws().createDatabase(fresh);
    EXPECT_NE(openInAnotherProcess(fresh), 0);
    creating.finishCreation();
    EXPECT_EQ(openInAnotherProcess(fresh), dao::err::FileInUse - 3000);
}

TEST(Database, AFileThisUserCannotWriteIsRefusedAtItsOpenWithTheReason)
{
    const std::string path = scratchPath("readonly");
    daotest::createFixture(path).close();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Root writes any file: the open runs in a child that is somebody else.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            std::_Exit(98);
        std::string said = "opened";
        try {
            ws().openDatabase(path).close();
        } catch (const dao::DaoError& e) {
            said = std::to_string(e.number) + " " + e.description;
        }
        const ssize_t n = ::write(out[1], said.data(), said.size());
        std::_Exit(n == static_cast<ssize_t>(said.size()) ? 0 : 97);
    }
    ::close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, std::to_string(dao::err::CannotOpen) + " The file '" + path +
                        "' cannot be written: Permission denied.");
    // Opened only for reading, it is read as ever.
    EXPECT_EQ(errorOf([&] { ws().openDatabase(path, false, true).close(); }), 0);
}

TEST(Database, WritesSurviveTheProgramBeingKilled)
{
    const std::string path = scratchPath("killed");
    daotest::createFixture(path).close();
    EXPECT_EQ(runHelper("DAO_TEST_WRITE", "WriteAndDie", path), -1);
    dao::Database db = ws().openDatabase(path);
    dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
    s.setIndex("ItemKeyIndex");
    s.seek("=", {"SURVIVOR"});
    EXPECT_FALSE(s.noMatch());
}

TEST(Database, CloseRollsBackInvalidatesAndRunsHooks)
{
    const std::string path = scratchPath("close");
    dao::Database db = daotest::createFixture(path);
    int hooks = 0;
    db.onClose([&] { ++hooks; });
    dao::Recordset rs = db.openRecordset("Settings", dao::RecordsetType::Table);
    ws().beginTrans();
    db.execute("update Hosts set [HostName] = \"x\"");
    rs.addNew();
    rs.setField("ItemKey", "kept?");
    rs.update();
    db.close();
    EXPECT_EQ(hooks, 1);
    EXPECT_FALSE(rs.isOpen());
    EXPECT_EQ(errorOf([&] { rs.moveFirst(); }), dao::err::ObjectInvalid);
    EXPECT_EQ(errorOf([&] { db.execute("delete from Hosts"); }), dao::err::ObjectInvalid);
    EXPECT_EQ(ws().transactionLevel(), 1);
    ws().commitTrans(); // the workspace level ends; the closed database is not part of it

    dao::Database again = ws().openDatabase(path);
    dao::Recordset check = again.openRecordset("Settings", dao::RecordsetType::Table);
    EXPECT_EQ(check.recordCount(), 0);
}

TEST(Database, EveryRecognisedFailureHasItsJetNumber)
{
    const std::string path = scratchPath("errors");
    dao::Database db = daotest::createFixture(path);
    {
        dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
        s.addNew();
        s.setField("ItemKey", "Key");
        s.update();
        dao::Recordset h = db.openRecordset("Hosts", dao::RecordsetType::Table);
        h.addNew();
        h.setField("WinSockStat", "0");
        h.update();
        dao::Recordset r = db.openRecordset("Results", dao::RecordsetType::Table);
        r.addNew();
        r.setField("URLLink", 1);
        r.update();
    }
    const std::string foreign = scratchPath("foreign");
    {
        sqlite3* raw = nullptr;
        sqlite3_open(foreign.c_str(), &raw);
        sqlite3_exec(raw, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    const std::string empty = scratchPath("empty");
    std::ofstream(empty).close();
    const std::string other = scratchPath("other");
    std::ofstream(other) << std::string(4096, '\x01');
    const std::string missing = scratchPath("missing");

    auto table = [&](const char* name) { return db.openRecordset(name, dao::RecordsetType::Table); };
    auto addSetting = [&](const dao::Value& key, const dao::Value& value) {
        dao::Recordset s = table("Settings");
        s.addNew();
        s.setField("ItemKey", key);
        s.setField("ItemValue", value);
        s.update();
    };

    const std::vector<std::pair<int, std::function<void()>>> cases = {
        {dao::err::InvalidArgument,
         [&] {
             dao::Recordset s = table("Settings");
             s.setIndex("ItemKeyIndex");
             s.seek("~", {"Key"});
         }},
        {dao::err::InvalidArgument, [&] { db.execute("select * from Settings"); }},
        {dao::err::TableExists, [&] { db.execute("select * into Hosts from Settings"); }},
        {dao::err::NoCurrentIndex, [&] { table("Settings").seek("=", {"Key"}); }},
        {dao::err::UpdateWithoutEdit, [&] { table("Settings").update(); }},
        {dao::err::UpdateWithoutEdit, [&] { table("Settings").setField("ItemValue", "v"); }},
        {dao::err::NoCurrentRecord, [&] { table("Urls").field("URLPart1"); }},
        {dao::err::NoCurrentRecord,
         [&] {
             dao::Recordset s = table("Settings");
             s.moveNext();
             s.moveNext();
         }},
        {dao::err::DuplicateKey, [&] { addSetting("KEY  ", "case and trailing blanks make no new key"); }},
        {dao::err::FileNotFound, [&] { ws().openDatabase(missing); }},
        {dao::err::ReadOnly,
         [&] { db.openRecordset("select * from Settings", dao::RecordsetType::Snapshot).addNew(); }},
        {dao::err::NoTransaction, [&] { ws().commitTrans(); }},
        {dao::err::NoTransaction, [&] { ws().rollback(); }},
        {dao::err::FileInUse, [&] { ws().openDatabase(path); }},
        {dao::err::NullInKey, [&] { addSetting(dao::Value(), "no key"); }},
        {dao::err::TooFewParameters, [&] { db.execute("delete from Hosts where [HostName] = ?"); }},
        {dao::err::SqlSyntax, [&] { db.execute("delete from Hosts where HostName = Chr(34)"); }},
        {dao::err::NoSuchTable, [&] { db.execute("delete from Nowhere"); }},
        {dao::err::NoSuchTable,
         [&] { db.openRecordset("select * from Nowhere", dao::RecordsetType::Snapshot); }},
        {dao::err::NoSuchTable, [&] { db.openRecordset("Nowhere", dao::RecordsetType::Table); }},
        {dao::err::FieldTooSmall, [&] { addSetting(std::string(41, 'k'), "v"); }},
        {dao::err::FieldTooSmall, [&] { addSetting("k", std::string(256, 'v')); }},
        {dao::err::FieldTooSmall,
         [&] { db.execute("update Settings set [ItemKey] = [ItemKey] + ?", {std::string(40, 'x')}); }},
        {dao::err::FieldNotUpdatable,
         [&] {
             dao::Recordset u = table("Urls");
             u.addNew();
             u.setField("LongNumber", 5);
         }},
        {dao::err::FieldNotUpdatable,
         [&] {
             dao::Recordset q = db.openRecordset("select [ItemKey] + [ItemValue] as Both from Settings");
             q.edit();
             q.setField("Both", "x");
         }},
        {dao::err::RecordDeleted,
         [&] {
             dao::Recordset s = table("Settings");
             db.execute("delete from Settings");
             s.field("ItemKey");
         }},
        {dao::err::AlreadyExists, [&] { ws().createDatabase(path); }},
        {dao::err::TableInUse,
         [&] {
             dao::Recordset s = table("Hosts");
             db.execute("drop table Hosts");
         }},
        {dao::err::TableInUse,
         [&] {
             dao::Recordset s = db.openRecordset("select * from Hosts", dao::RecordsetType::Dynaset);
             db.deleteTable("Hosts");
         }},
        {dao::err::NotSupported,
         [&] { db.openRecordset("Settings", dao::RecordsetType::Dynaset).setIndex("ItemKeyIndex"); }},
        {dao::err::ItemNotFound, [&] { table("Settings").field("NoSuchField"); }},
        {dao::err::ItemNotFound, [&] { table("Settings").setIndex("NoSuchIndex"); }},
        {dao::err::ItemNotFound, [&] { db.deleteTable("Nowhere"); }},
        {dao::err::ItemNotFound, [&] { db.tableDef("Nowhere"); }},
        {dao::err::IndexExists, [&] { db.execute("create index HostNameIndex on Hosts ([HostPort])"); }},
        {dao::err::ZeroLength, [&] { addSetting("", "v"); }},
        {dao::err::ZeroLength, [&] { db.execute("update Hosts set [WinSockStat] = \"\""); }},
        {dao::err::UnrecognizedFormat, [&] { ws().openDatabase(foreign); }},
        {dao::err::UnrecognizedFormat, [&] { ws().openDatabase(empty); }},
        {dao::err::UnrecognizedFormat, [&] { ws().openDatabase(other); }},
        {dao::err::UnrecognizedFormat, [&] { ws().openDatabase(std::filesystem::current_path().string()); }},
        {dao::err::NumericOverflow,
         [&] {
             dao::Recordset r = table("Results");
             r.addNew();
             r.setField("URLLink", 2147483648LL);
             r.update();
         }},
        {dao::err::NumericOverflow, [&] { db.execute("update Results set [URLLink] = 2147483648"); }},
        {dao::err::TypeMismatch,
         [&] {
             dao::Recordset r = table("Results");
             r.addNew();
             r.setField("URLLink", "twelve");
             r.update();
         }},
        {dao::err::InvalidBookmark, [&] { db.openRecordset("select * from Settings").setBookmark(999); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ", expecting " + std::to_string(cases[i].first));
        EXPECT_EQ(errorOf(cases[i].second), cases[i].first);
    }
    EXPECT_FALSE(exists(missing));                       // opening never creates
    EXPECT_EQ(std::filesystem::file_size(other), 4096u); // nor touches what is not ours
    EXPECT_EQ(db.openRecordset("Settings", dao::RecordsetType::Table).recordCount(),
              0); // deleted by case above
}

} // namespace
