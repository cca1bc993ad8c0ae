// Recordsets and statements against a real file: Seek and SQL comparing text as Jet does, the
// write checks, keyset dynasets, snapshots, transactions and the Jet statements the program runs.
#include "Fixtures.h"

#include "platform/dao/Database.h"

#include <gtest/gtest.h>

#include <cmath>

using daotest::errorOf;

namespace {

dao::Workspace& ws()
{
    return dao::Workspace::defaultWorkspace();
}

class RecordsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = daotest::createFixture(
            daotest::scratchPath(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override
    {
        while (ws().transactionLevel() > 0)
            ws().rollback();
        if (db.isOpen())
            db.close();
    }

    void addHost(const std::string& name, const std::string& port, bool noResponse = false)
    {
        dao::Recordset h = db.openRecordset("Hosts", dao::RecordsetType::Table);
        h.addNew();
        h.setField("HostName", name);
        h.setField("HostPort", port);
        h.setField("WinSockStat", "0");
        h.setField("NoResponse", noResponse);
        h.update();
    }

    long addUrl(const std::string& text)
    {
        dao::Recordset u = db.openRecordset("Urls", dao::RecordsetType::Table);
        u.addNew();
        u.setField("URLPart1", text);
        u.update();
        return static_cast<long>(u.lastAutoNumber().toLong());
    }

    long count(const std::string& sql, const std::vector<dao::Value>& params = {})
    {
        return db.openRecordset(sql, dao::RecordsetType::Snapshot, params).recordCount();
    }

    dao::Database db;
};

TEST_F(RecordsetTest, SeekAndSqlCompareTextAsJetDoes)
{
    addHost("www.example.com", "80");
    addHost("", "-"); // a host reached by address: empty name
    addHost("www.example.com", "8080");

    dao::Recordset h = db.openRecordset("Hosts", dao::RecordsetType::Table);
    h.setIndex("HostNameIndex");
    struct Case
    {
        std::string name, port;
        bool found;
        std::string wantPort;
    };
    const Case cases[] = {
        {"WWW.Example.COM", "80", true, "80"},
        {"www.example.com  ", "8080 ", true, "8080"},
        {"   ", "-", true, "-"}, // blanks equal the empty text
        {"www.example.com", "81", false, ""},
        {"example.com", "80", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ":" + c.port);
        h.seek("=", {c.name, c.port});
        EXPECT_EQ(h.noMatch(), !c.found);
        if (c.found)
            EXPECT_EQ(h.field("HostPort").toText(), c.wantPort);
        else
            EXPECT_EQ(errorOf([&] { h.field("HostName"); }), dao::err::NoCurrentRecord);
    }
    h.seek("=", {"WWW.EXAMPLE.COM"}); // fewer keys than the index has: first in index order
    EXPECT_EQ(h.field("HostPort").toText(), "80");
    h.moveNext();
    EXPECT_EQ(h.field("HostPort").toText(), "8080");
    h.seek(">", {"www.example.com", "80"});
    EXPECT_EQ(h.field("HostPort").toText(), "8080");

    // The same rules in SQL, with the values bound.
    EXPECT_EQ(count("select * from Hosts where [HostName] = ?", {"WWW.EXAMPLE.com   "}), 2);
    EXPECT_EQ(count("select * from Hosts where [HostName] = \"\""), 1);
    EXPECT_EQ(count("select * from Hosts where [HostName] like ?", {"WWW.*.COM"}), 2);
    EXPECT_EQ(count("select * from Hosts where [HostName] like \"www.example.co?\" and [HostPort] in "
                    "(\"80\", \"81\")"),
              1);
    // A value never becomes a column: "HostPort" is text here, though a column of that name exists.
    addHost("HostPort", "9");
    addHost("80", "80"); // would match a comparison of the two columns
    for (auto q : {db.openRecordset("select * from Hosts where [HostName] = \"HostPort\""),
                   db.openRecordset("select * from Hosts where [HostName] = ?", dao::RecordsetType::Dynaset,
                                    {"HostPort"})}) {
        EXPECT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.field("HostPort").toText(), "9");
    }
    EXPECT_EQ(count("select * from Hosts where [HostName] = \"[HostPort]\""), 0);

    addHost("Zeta.org", "1");
    dao::Recordset sorted = db.openRecordset(
        "select [HostPort] from Hosts where [HostName] like \"*o*\" order by [HostName] + [HostPort]",
        dao::RecordsetType::Dynaset);
    std::vector<std::string> ports;
    for (; !sorted.eof(); sorted.moveNext())
        ports.push_back(sorted.field("HostPort").toText());
    EXPECT_EQ(ports, (std::vector<std::string>{"9", "80", "8080", "1"})); // "Zeta" after "www": case ignored
}

TEST_F(RecordsetTest, AddEditDeleteThroughTheEditBuffer)
{
    EXPECT_EQ(addUrl("http://a/"), 1);
    EXPECT_EQ(addUrl("http://b/"), 2);
    dao::Recordset u = db.openRecordset("Urls", dao::RecordsetType::Table);
    u.setIndex("LongNumberIndex");
    u.moveFirst();
    EXPECT_EQ(u.field("LongNumber").toLong(), 1);
    EXPECT_EQ(u.field("URLUsed").kind(), dao::Value::Kind::Boolean);
    EXPECT_FALSE(u.field("URLUsed").toBool());

    u.addNew();
    EXPECT_TRUE(u.field("URLPart1").isNull());
    u.setField("URLPart1", "http://c/");
    u.setField("URLUsed", true);
    u.update();
    EXPECT_EQ(u.lastAutoNumber().toLong(), 3);
    EXPECT_EQ(u.field("LongNumber").toLong(), 1); // the current row stays where it was

    u.setBookmark(u.lastModified());
    EXPECT_EQ(u.field("URLPart1").toText(), "http://c/");
    EXPECT_TRUE(u.field("URLUsed").toBool());

    u.seek("=", {2});
    u.edit();
    u.setField("URLPart1", "http://b2/");
    EXPECT_EQ(u.field("URLPart1").toText(), "http://b2/"); // the buffer reads back
    u.cancelUpdate();
    EXPECT_EQ(u.field("URLPart1").toText(), "http://b/");
    u.edit();
    u.setField("URLPart1", "http://b2/");
    u.update();
    EXPECT_EQ(u.field("URLPart1").toText(), "http://b2/");

    u.deleteRow();
    EXPECT_EQ(errorOf([&] { u.field("URLPart1"); }), dao::err::RecordDeleted);
    u.moveNext();
    EXPECT_EQ(u.field("LongNumber").toLong(), 3);
    u.movePrevious();
    EXPECT_EQ(u.field("LongNumber").toLong(), 1);
    u.movePrevious();
    EXPECT_TRUE(u.bof());

    // Deleted under a table-type cursor, with more changes after: moving on still finds its neighbours.
    addUrl("http://x/");
    addUrl("http://y/");
    u.seek("=", {3});
    u.moveNext(); // 4, the "x" row
    u.deleteRow();
    db.execute("update Urls set [URLUsed] = True");
    addUrl("http://z/");
    u.moveNext();
    EXPECT_EQ(u.field("URLPart1").toText(), "http://y/");
    db.execute("delete from Urls where [LongNumber] > 3");

    u.moveLast();
    u.deleteRow();
    EXPECT_EQ(addUrl("http://d/"), 7); // auto numbers are never used twice
    EXPECT_EQ(u.recordCount(), 2);

    // Values as the fields store them.
    dao::Recordset r = db.openRecordset("Results", dao::RecordsetType::Table);
    r.addNew();
    r.setField("URLLink", 7.5); // Long rounds half to even, as Jet does
    r.setField("ResultType", 0.1);
    r.setField("DocumentSize", "1234.5");
    r.setField("ResultCode", 200); // a number into text
    r.update();
    r.moveFirst();
    EXPECT_EQ(r.field("URLLink").toLong(), 8);
    EXPECT_EQ(r.field("ResultType").toDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(r.field("DocumentSize").toDouble(), 1234.5);
    EXPECT_EQ(r.field("ResultCode").toText(), "200");

    // A new value for a Long primary key keeps the row current.
    r.edit();
    r.setField("URLLink", 9);
    r.update();
    EXPECT_EQ(r.field("URLLink").toLong(), 9);
    EXPECT_EQ(r.field("ResultCode").toText(), "200");
}

TEST_F(RecordsetTest, UpdateChecksTheWholeRowBeforeWriting)
{
    struct Case
    {
        std::string key;
        std::string value;
        int error;
    };
    const std::string e40(40, 'k');
    std::string umlauts; // 40 characters in 80 bytes: sizes count characters
    for (int i = 0; i < 40; ++i)
        umlauts += "\xC3\xA4";
    const Case cases[] = {
        {e40, std::string(255, 'v'), 0},
        {umlauts, "", 0},
        {e40 + "k", "v", dao::err::FieldTooSmall},
        {umlauts + "a", "v", dao::err::FieldTooSmall},
        {"ok", std::string(256, 'v'), dao::err::FieldTooSmall},
        {"", "v", dao::err::ZeroLength},
    };
    long rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.size());
        dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
        s.addNew();
        s.setField("ItemKey", c.key);
        s.setField("ItemValue", c.value);
        EXPECT_EQ(errorOf([&] { s.update(); }), c.error);
        if (c.error == 0)
            ++rows;
        else
            EXPECT_EQ(s.editMode(), dao::EditMode::AddNew); // the buffer survives a refusal
        EXPECT_EQ(s.recordCount(), rows);
    }
    // An edit that fails writes none of its fields.
    dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
    s.edit();
    s.setField("ItemValue", "changed");
    s.setField("ItemKey", "");
    EXPECT_EQ(errorOf([&] { s.update(); }), dao::err::ZeroLength);
    EXPECT_EQ(count("select * from Settings where [ItemValue] = \"changed\""), 0);
}

TEST_F(RecordsetTest, DynasetIsAKeysetReadAgainOnEveryMove)
{
    for (const char* u : {"one", "two", "three", "four", "five"})
        addUrl(u);
    dao::Recordset d = db.openRecordset("select * from Urls where [URLUsed] = False order by [LongNumber]",
                                        dao::RecordsetType::Dynaset);
    EXPECT_EQ(d.type(), dao::RecordsetType::Dynaset);
    EXPECT_EQ(d.recordCount(), 5);
    EXPECT_EQ(d.field("URLPart1").toText(), "one");

    db.execute("delete from Urls where [URLPart1] in (\"two\", \"three\")");
    db.execute("update Urls set [URLPart1] = \"FOUR\", [URLUsed] = True where [URLPart1] = \"four\"");
    addUrl("six"); // queued later: met by the next selection, not this one

    std::vector<std::string> seen;
    for (d.moveNext(); !d.eof(); d.moveNext())
        seen.push_back(d.field("URLPart1").toText());
    // Deleted members are skipped; an edited member shows its new values though it no longer matches.
    EXPECT_EQ(seen, (std::vector<std::string>{"FOUR", "five"}));

    // The current row deleted under the cursor: reading it is 3167, moving on is fine.
    d.moveFirst();
    db.execute("delete from Urls where [URLPart1] = \"one\"");
    EXPECT_EQ(errorOf([&] { d.field("URLPart1"); }), dao::err::RecordDeleted);
    d.moveNext();
    EXPECT_EQ(d.field("URLPart1").toText(), "FOUR");

    // Editing through the dynaset writes the table.
    d.edit();
    d.setField("URLUsed", false);
    d.update();
    EXPECT_EQ(count("select * from Urls where [URLUsed] = False"), 3);

    dao::Recordset next =
        db.openRecordset("select * from Urls where [URLUsed] = False", dao::RecordsetType::Dynaset);
    EXPECT_EQ(next.recordCount(), 3); // FOUR, five, six

    // A snapshot keeps what it read; queries over more than one plain table open as snapshots.
    dao::Recordset snap = db.openRecordset("select * from Urls", dao::RecordsetType::Snapshot);
    db.execute("delete from Urls");
    EXPECT_EQ(snap.recordCount(), 3);
    EXPECT_EQ(snap.field("URLPart1").toText(), "FOUR");
    EXPECT_EQ(db.openRecordset("select count(*) as N from Urls").type(), dao::RecordsetType::Snapshot);
}

TEST_F(RecordsetTest, TransactionsAreASavepointStack)
{
    addUrl("base");
    dao::Recordset u = db.openRecordset("Urls", dao::RecordsetType::Table);
    ws().beginTrans();
    addUrl("outer");
    ws().beginTrans();
    u.edit();
    u.setField("URLPart1", "inner edit");
    u.update();
    ws().commitTrans(); // inner: kept for now, still inside the outer
    EXPECT_EQ(u.field("URLPart1").toText(), "inner edit");
    ws().rollback(); // outer: both undone
    EXPECT_EQ(ws().transactionLevel(), 0);
    EXPECT_EQ(u.field("URLPart1").toText(), "base"); // the recordset reads the restored row
    EXPECT_EQ(u.recordCount(), 1);

    ws().beginTrans();
    addUrl("kept");
    ws().commitTrans();
    EXPECT_EQ(count("select * from Urls"), 2);

    // A table dropped and made again inside a transaction comes back on rollback, catalog too.
    ws().beginTrans();
    db.execute("drop table Results");
    EXPECT_FALSE(db.hasTable("Results"));
    ws().rollback();
    EXPECT_TRUE(db.hasTable("Results"));
}

TEST_F(RecordsetTest, TableTypeRunsInIndexOrder)
{
    dao::Recordset s = db.openRecordset("Settings", dao::RecordsetType::Table);
    EXPECT_TRUE(s.eof());
    EXPECT_TRUE(s.bof());
    for (const char* k : {"b", "C", "a"}) {
        s.addNew();
        s.setField("ItemKey", k);
        s.update();
    }
    auto walk = [&] {
        std::string keys;
        for (s.moveFirst(); !s.eof(); s.moveNext())
            keys += s.field("ItemKey").toText();
        return keys;
    };
    EXPECT_EQ(walk(), "bCa"); // no index: the order rows were added
    s.setIndex("ItemKeyIndex");
    EXPECT_EQ(walk(), "abC");
    std::string back;
    for (s.moveLast(); !s.bof(); s.movePrevious())
        back += s.field("ItemKey").toText();
    EXPECT_EQ(back, "Cba");
    EXPECT_EQ(errorOf([&] { s.movePrevious(); }), dao::err::NoCurrentRecord);
}

TEST_F(RecordsetTest, JetStatementsOfTheProgramRun)
{
    addUrl("http://h/");
    addUrl("http://h/a.htm");
    for (long link : {1L, 2L}) {
        dao::Recordset r = db.openRecordset("Results", dao::RecordsetType::Table);
        r.addNew();
        r.setField("URLLink", link);
        r.setField("ResultCode", link == 1 ? "  200" : "     ");
        r.setField("ResultType", link == 1 ? 2 : 1);
        r.update();
    }

    db.execute("update Results set [ResultType] = \"1\", [DocumentSize] = [ResultType] + 10");
    EXPECT_EQ(db.recordsAffected(), 2);
    EXPECT_EQ(count("select * from Results where [DocumentSize] = 12"), 1);
    EXPECT_EQ(count("select * from Results where [ResultCode] = \"\""), 1); // five blanks equal ""

    // The analysis reports' temporary table.
    EXPECT_EQ(errorOf([&] { db.execute("drop table TempTable"); }), dao::err::NoSuchTable);
    db.execute("select * into TempTable from Results");
    EXPECT_EQ(db.recordsAffected(), 2);
    const dao::TableDef temp = db.tableDef("TempTable");
    ASSERT_EQ(temp.fields().size(), 4u);
    EXPECT_EQ(temp.fields()[1].size, 5);
    EXPECT_TRUE(temp.indexes().empty()); // fields and checks are copied, keys are not
    // The size checks hold for SQL too: "#  200" needs 6 of the 5 characters, so nothing changes.
    EXPECT_EQ(errorOf([&] {
                  db.execute("update TempTable set ResultCode = '#' + ResultCode where ResultCode<> ''");
              }),
              dao::err::FieldTooSmall);
    EXPECT_EQ(count("select * from TempTable where [ResultCode] = \"  200\""), 1);
    db.execute("create unique index UniqueURLIndex on TempTable([URLLink])");
    EXPECT_EQ(db.tableDef("TempTable").indexes().size(), 1u);
    EXPECT_EQ(errorOf([&] { db.execute("update TempTable set URLLink = 1"); }), dao::err::DuplicateKey);
    db.execute("drop table TempTable");
    EXPECT_FALSE(db.hasTable("TempTable"));

    // A report-style union with a sub-select per URL and Jet's +.
    const std::string urlOf =
        "(select [Urls].[URLPart1] + \"\" from [Urls] where [Urls].[LongNumber] = [Results].[URLLink])";
    dao::Recordset rep =
        db.openRecordset("select " + urlOf +
                             " as [PageURL], [ResultCode] from [Results] where "
                             "ResultCode not in (\" 1004\") union select " +
                             urlOf + " as [PageURL], [ResultCode] from [Results] order by PageURL desc",
                         dao::RecordsetType::Dynaset);
    EXPECT_EQ(rep.type(), dao::RecordsetType::Snapshot);
    ASSERT_EQ(rep.recordCount(), 2);
    EXPECT_EQ(rep.field("PageURL").toText(), "http://h/a.htm");

    // Jet's +: Null propagates, texts join, numbers add.
    dao::Recordset plus = db.openRecordset("select [URLPart1] + Null as A, 1 + 2 as B, \"1\" + 2 as C, \"a\" "
                                           "+ \"b\" as D from Urls where [LongNumber] = 1");
    EXPECT_TRUE(plus.field("A").isNull());
    EXPECT_EQ(plus.field("B").toLong(), 3);
    EXPECT_EQ(plus.field("C").toLong(), 3);
    EXPECT_EQ(plus.field("D").toText(), "ab");
}

} // namespace

// Statements and translations are reused per connection: new values must reach each use, two
// recordsets of one text must not share a cursor, DDL must not meet a stale statement, and an edit
// that changes some fields (or none) still writes what changed and still notices a deleted row.
TEST_F(RecordsetTest, ReusedStatementsSeeNewValuesAndNewTables)
{
    addUrl("http://a/");
    addUrl("http://b/");
    addUrl("http://lit/");
    const std::string sql = "select * from Urls where [URLPart1] = ? or [URLPart1] = \"http://lit/\"";
    for (const char* text : {"http://a/", "http://b/", "http://none/"}) {
        SCOPED_TRACE(text);
        dao::Recordset rs = db.openRecordset(sql, dao::RecordsetType::Dynaset, {dao::Value(text)});
        std::vector<std::string> got;
        for (; !rs.eof(); rs.moveNext())
            got.push_back(rs.field("URLPart1").toText());
        std::vector<std::string> want{"http://lit/"};
        if (std::string(text) != "http://none/")
            want.insert(want.begin(), text);
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(errorOf([&] { db.openRecordset(sql, dao::RecordsetType::Dynaset, {}); }),
              dao::err::TooFewParameters);

    // Two at once over the same text each keep their own position.
    const std::string all = "select * from Urls where [LongNumber] > ? order by [LongNumber]";
    dao::Recordset one = db.openRecordset(all, dao::RecordsetType::Dynaset, {dao::Value(0)});
    dao::Recordset two = db.openRecordset(all, dao::RecordsetType::Dynaset, {dao::Value(1)});
    one.moveNext();
    EXPECT_EQ(one.field("LongNumber").toLong(), 2);
    EXPECT_EQ(two.field("LongNumber").toLong(), 2);
    two.moveNext();
    EXPECT_EQ(two.field("LongNumber").toLong(), 3);
    EXPECT_EQ(one.field("LongNumber").toLong(), 2);
    one.close();
    two.close();

    // Edits of some fields, of none, and of a row deleted meanwhile.
    dao::Recordset u = db.openRecordset("Urls", dao::RecordsetType::Table);
    u.setIndex("LongNumberIndex");
    u.seek("=", {1});
    u.edit();
    u.setField("URLPart1", "http://a/");
    u.setField("URLUsed", true);
    u.update();
    EXPECT_EQ(count("select * from Urls where [URLUsed] = True and [URLPart1] = \"http://a/\""), 1);
    u.edit();
    u.setField("URLPart1", "http://A/"); // a change of case is a change
    u.setField("URLUsed", true);
    u.update();
    EXPECT_EQ(db.openRecordset("select * from Urls where [LongNumber] = 1").field("URLPart1").toText(),
              "http://A/");
    u.edit();
    u.setField("URLPart1", "http://A/");
    u.setField("URLUsed", true);
    u.update();
    u.edit();
    u.setField("URLPart1", "http://A/");
    u.setField("URLUsed", true);
    db.execute("delete from Urls where [LongNumber] = 1");
    EXPECT_EQ(errorOf([&] { u.update(); }), dao::err::RecordDeleted);
    u.close();

    // The same text after the table was dropped and made again with other fields.
    const std::string byPart = "select * from Urls where [LongNumber] >= ?";
    EXPECT_EQ(count(byPart, {dao::Value(0)}), 2);
    db.deleteTable("Urls");
    dao::TableDef other("Urls");
    other.appendField(dao::Field("LongNumber", dao::FieldType::Long));
    other.appendField(dao::Field("Note", dao::FieldType::Text, 20, dao::dbVariableField, true));
    db.appendTableDef(other);
    db.execute("create index NoteIndex on Urls ([Note])");
    dao::Recordset t = db.openRecordset("Urls", dao::RecordsetType::Table);
    t.addNew();
    t.setField("LongNumber", 5);
    t.setField("Note", "n");
    t.update();
    t.close();
    dao::Recordset again = db.openRecordset(byPart, dao::RecordsetType::Dynaset, {dao::Value(0)});
    ASSERT_FALSE(again.eof());
    EXPECT_EQ(again.field("Note").toText(), "n");
    again.close();
    db.deleteTable("Urls"); // no cached statement holds the table
}
