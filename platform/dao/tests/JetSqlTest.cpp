// The translator's table: every Jet statement form the link-test program uses, beside the SQLite
// text it becomes (reviewed by hand), and the forms it must refuse.
#include "platform/dao/JetSql.h"
#include "platform/dao/DaoError.h"

#include <gtest/gtest.h>

using dao::JetStatement;
using dao::Value;

namespace {

struct Expected
{
    std::string sqlite;
    std::vector<Value> params; // the bound values, in ?1..?n order
};

struct Case
{
    std::string jet;
    Expected out;
};

// The long URL expression of the report queries, and its translation.
const std::string kUrlOf = "(select [LongURL].[URLPart1] + [LongURL].[URLPart2] + [LongURL].[URLPart3] + "
                           "[LongURL].[URLPart4] + [LongURL].[URLPart5] + [LongURL].[URLName] from [LongURL] "
                           "where [LongURL].[LongNumber] = ";
const std::string kUrlOfSql =
    "(SELECT jetplus(jetplus(jetplus(jetplus(jetplus(\"LongURL\".\"URLPart1\", \"LongURL\".\"URLPart2\"), "
    "\"LongURL\".\"URLPart3\"), \"LongURL\".\"URLPart4\"), \"LongURL\".\"URLPart5\"), "
    "\"LongURL\".\"URLName\") "
    "FROM \"LongURL\" WHERE \"LongURL\".\"LongNumber\" = ";

TEST(JetSql, TranslatesEveryStatementFormInUse)
{
    const std::string linkSelect =
        "select " + kUrlOf + "[SiteTable].[PageURLLink]) as [PageURL], [SiteTable].[PageTitle], " + kUrlOf +
        "[SiteTable].[FullRefURLLink]) as [FullRefURL], [UniqueURL].[ResultCode] as [Result Code], "
        "[UniqueURL].[ResultMessage] as [Message]from [UniqueURL] inner join [SiteTable] on "
        "[UniqueURL].[URLLink] = [SiteTable].[FullRefURLLink]";
    const std::string linkSelectSql =
        "SELECT " + kUrlOfSql +
        "\"SiteTable\".\"PageURLLink\") AS \"PageURL\", \"SiteTable\".\"PageTitle\", " + kUrlOfSql +
        "\"SiteTable\".\"FullRefURLLink\") AS \"FullRefURL\", \"UniqueURL\".\"ResultCode\" AS \"Result "
        "Code\", "
        "\"UniqueURL\".\"ResultMessage\" AS \"Message\" FROM \"UniqueURL\" INNER JOIN \"SiteTable\" ON "
        "\"UniqueURL\".\"URLLink\" = \"SiteTable\".\"FullRefURLLink\"";
    const std::string problemSelect =
        "select " + kUrlOf +
        "[MiscErrors].[PageURLLink]) as [PageURL], [MiscErrors].[PageTitle], \"\" as "
        "FullRefURL, \"FALSE\" as FromBase from [MiscErrors]";
    const std::string problemSelectSql =
        "SELECT " + kUrlOfSql +
        "\"MiscErrors\".\"PageURLLink\") AS \"PageURL\", "
        "\"MiscErrors\".\"PageTitle\", ?1 AS \"FullRefURL\", ?2 AS \"FromBase\" "
        "FROM \"MiscErrors\"";
    const std::string where = " where  ResultCode not in (\" 1004\",\" 2005\") and Tested = TRUE";
    const std::string whereSql = " WHERE \"ResultCode\" NOT IN (?3, ?4) AND \"Tested\" = 1";
    const std::string whereSql2 = " WHERE \"ResultCode\" NOT IN (?5, ?6) AND \"Tested\" = 1";

    const std::vector<Case> cases = {
        // Fixed statements of the set-up and clean-up.
        {"update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = [ResultCode], [ResultType] = \"1\", "
         "[Retest] = TRUE, [NameAnchors] = FALSE",
         {"UPDATE \"UniqueURL\" SET \"SaveDate\" = \"LastModDate\", \"SaveCode\" = \"ResultCode\", "
          "\"ResultType\" = ?1, \"Retest\" = 1, \"NameAnchors\" = 0",
          {"1"}}},
        {"update LongURL set [URLUsed] = FALSE", {"UPDATE \"LongURL\" SET \"URLUsed\" = 0", {}}},
        {"delete from SiteTable where [Tested] = FALSE and [DoTest] = FALSE",
         {"DELETE FROM \"SiteTable\" WHERE \"Tested\" = 0 AND \"DoTest\" = 0", {}}},
        {"delete from UniqueURL where [ResultType] = 1",
         {"DELETE FROM \"UniqueURL\" WHERE \"ResultType\" = 1", {}}},
        {"select * from UniqueURL where [UserID] <> \"\"",
         {"SELECT * FROM \"UniqueURL\" WHERE \"UserID\" <> ?1", {""}}},
        {"select * from ExclusionTable", {"SELECT * FROM \"ExclusionTable\"", {}}},
        // Conditions with values from outside: placeholders, like with a bound pattern.
        {"select * from SiteTable where [PageURLLink] = ? and [ReferenceURL] like ? and [ReferenceType] = ?",
         {"SELECT * FROM \"SiteTable\" WHERE \"PageURLLink\" = ?1 AND jetlike(\"ReferenceURL\", ?2) AND "
          "\"ReferenceType\" = ?3",
          {12, "a?b.htm", "<A HREF"}}},
        {"select * from UniqueURL where [ParsedHost] = ? and ([Retest] = True or [ResultCode] = \"\")",
         {"SELECT * FROM \"UniqueURL\" WHERE \"ParsedHost\" = ?1 AND (\"Retest\" = 1 OR \"ResultCode\" = ?2)",
          {"ParsedIP", ""}}},
        // Counters.
        {"select sum(RefCount) as MyCount from SiteTable where [DoTest] = TRUE",
         {"SELECT sum(\"RefCount\") AS \"MyCount\" FROM \"SiteTable\" WHERE \"DoTest\" = 1", {}}},
        {"select count(*) as MyCount from [UniqueURL] where [Retest] = false",
         {"SELECT count(*) AS \"MyCount\" FROM \"UniqueURL\" WHERE \"Retest\" = 0", {}}},
        {"select sum(RefCount) as MyCount from [UniqueURL] inner join [SiteTable] on [UniqueURL].[URLLink] = "
         "[SiteTable].[FullRefURLLink] where [UniqueURL].[ResultType] IN (2,6) and [SiteTable].[Tested] = "
         "TRUE",
         {"SELECT sum(\"RefCount\") AS \"MyCount\" FROM \"UniqueURL\" INNER JOIN \"SiteTable\" ON "
          "\"UniqueURL\".\"URLLink\" = \"SiteTable\".\"FullRefURLLink\" WHERE \"UniqueURL\".\"ResultType\" "
          "IN "
          "(2, 6) AND \"SiteTable\".\"Tested\" = 1",
          {}}},
        // Reports: union of the two halves with the filter, sorted.
        {problemSelect + where + " union " + linkSelect + where + " order by PageURL, FullRefURL",
         {problemSelectSql + whereSql + " UNION " + linkSelectSql + whereSql2 +
              " ORDER BY \"PageURL\" COLLATE JETTEXT, \"FullRefURL\" COLLATE JETTEXT",
          {"", "FALSE", " 1004", " 2005", " 1004", " 2005"}}},
        {"select distinct [ResultCode], [ResultType], [ResultMessage] from [UniqueURL] union select distinct "
         "[ResultCode], [ResultType], [ResultMessage] from [MiscErrors] order by [ResultCode]",
         {"SELECT DISTINCT \"ResultCode\", \"ResultType\", \"ResultMessage\" FROM \"UniqueURL\" UNION SELECT "
          "DISTINCT \"ResultCode\", \"ResultType\", \"ResultMessage\" FROM \"MiscErrors\" ORDER BY "
          "\"ResultCode\" COLLATE JETTEXT",
          {}}},
        {"select [ParsedHost] + [ParsedIP] as [Root], [URLLink]  from [UniqueURL] where [HomeSite] = true  "
         "and "
         "[ParsedName]= \"\" and [DocumentType] like \"image/*\" order by [ParsedHost] + [ParsedIP], "
         "[ParsedFile]",
         {"SELECT jetplus(\"ParsedHost\", \"ParsedIP\") AS \"Root\", \"URLLink\" FROM \"UniqueURL\" WHERE "
          "\"HomeSite\" = 1 AND \"ParsedName\" = ?1 AND jetlike(\"DocumentType\", ?2) ORDER BY "
          "jetplus(\"ParsedHost\", \"ParsedIP\") COLLATE JETTEXT, \"ParsedFile\" COLLATE JETTEXT",
          {"", "image/*"}}},
        {"select distinctrow [SiteTable].[PageTitle] from [SiteTable] where [SiteTable].[PageURLLink] = 42",
         {"SELECT \"SiteTable\".\"PageTitle\" FROM \"SiteTable\" WHERE \"SiteTable\".\"PageURLLink\" = 42",
          {}}},
        // The temporary table of the analysis reports.
        {"drop table TempTable", {"DROP TABLE \"TempTable\"", {}}},
        {"select * into TempTable from UniqueURL", {"SELECT * FROM \"UniqueURL\"", {}}},
        {"update TempTable set ParsedPort = ':' + ParsedPort where ParsedPort<> ''",
         {"UPDATE \"TempTable\" SET \"ParsedPort\" = jetplus(?1, \"ParsedPort\") WHERE \"ParsedPort\" <> ?2",
          {":", ""}}},
        {"create unique index UniqueURLIndex on TempTable([URLLink])",
         {"CREATE UNIQUE INDEX \"TempTable__UniqueURLIndex\" ON \"TempTable\" (\"URLLink\")", {}}},
        // Quote escapes, a left side that is an expression, is null, negative numbers.
        {"select * from T where [A] = \"say \"\"hi\"\"\" and 'it''s' = [B] and [C] is not null and [D] > "
         "-1.5",
         {"SELECT * FROM \"T\" WHERE \"A\" = ?1 AND ?2 COLLATE JETTEXT = \"B\" AND \"C\" IS NOT NULL AND "
          "\"D\" > -1.5",
          {"say \"hi\"", "it's"}}},
    };
    for (const Case& c : cases) {
        const std::string& jet = c.jet;
        SCOPED_TRACE(jet);
        std::vector<Value> in;
        size_t marks = 0;
        for (char ch : jet)
            marks += ch == '?';
        // Placeholders take the leading values of the expected list; the rest come from literals.
        for (size_t i = 0; i < marks && i < c.out.params.size(); ++i)
            in.push_back(c.out.params[i]);
        const JetStatement st = dao::translateJetSql(jet, in);
        EXPECT_EQ(st.sql, c.out.sqlite);
        ASSERT_EQ(st.params.size(), c.out.params.size());
        for (size_t i = 0; i < c.out.params.size(); ++i)
            EXPECT_EQ(st.params[i], c.out.params[i]) << "parameter " << i + 1;
    }
}

TEST(JetSql, DescribesWhatTheLayerNeeds)
{
    JetStatement s =
        dao::translateJetSql("select [A], [B] + [C] as X from [T] where [A] = ? order by [B]", {5});
    EXPECT_EQ(s.kind, JetStatement::Kind::Select);
    EXPECT_TRUE(s.singleTable);
    EXPECT_EQ(s.table, "T");
    EXPECT_EQ(s.keysetSql, "SELECT \"T\".rowid FROM \"T\" WHERE \"A\" = ?1 ORDER BY \"B\" COLLATE JETTEXT");
    EXPECT_EQ(s.rowSql, "SELECT \"A\", jetplus(\"B\", \"C\") AS \"X\" FROM \"T\" WHERE \"T\".rowid = ?2");
    EXPECT_EQ(s.itemFields, (std::vector<std::string>{"A", ""}));

    for (const char* notSingle :
         {"select count(*) from T", "select distinct A from T", "select A from T inner join U on T.A = U.A",
          "select A from T union select A from U", "select A from T group by A"})
        EXPECT_FALSE(dao::translateJetSql(notSingle).singleTable) << notSingle;

    s = dao::translateJetSql("select * into [New] from [Old] where [X] = 1");
    EXPECT_EQ(s.kind, JetStatement::Kind::SelectInto);
    EXPECT_EQ(s.table, "New");
    EXPECT_EQ(s.sourceTable, "Old");
    EXPECT_EQ(s.sql, "SELECT * FROM \"Old\" WHERE \"X\" = 1");

    s = dao::translateJetSql("create index ByName on Hosts ([HostName], HostPort)");
    EXPECT_EQ(s.indexName, "ByName");
    EXPECT_EQ(s.indexFields, (std::vector<std::string>{"HostName", "HostPort"}));
    EXPECT_FALSE(s.uniqueIndex);
}

TEST(JetSql, RefusesEverythingElse)
{
    const char* refused[] = {
        "",
        "insert into T values (1)",
        "select * from T where A = Len(B)", // functions beyond the aggregates
        "select * from T where A = 1 & 2",  // characters the forms never use
        "select * from T where A = \"open", // unterminated literal
        "select * from T where [A = 1",     // unterminated bracket
        "select * from T; drop table T",    // one statement only
        "select * from T where A = 1 --",   // no comments
        "select distinctrow A from T inner join U on T.A = U.A",
        "select A into X from T", // select into copies whole rows only
        "select * into X from T union select * from U",
        "select * from T as Q",
        "select * from (select * from T)",
        "create index I on T (A desc)",
        "delete T",
        "select from T",
        "select * from T where A in ()",
        "update T set A = 1 where",
        "select * from T where A = 12abc",
        "select * from T where select = 1",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        try {
            dao::translateJetSql(text);
            ADD_FAILURE() << "accepted";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number, dao::err::SqlSyntax) << e.description;
        }
    }
    std::string deep = "select * from T where ";
    for (int i = 0; i < 200; ++i)
        deep += "(";
    deep += "1";
    for (int i = 0; i < 200; ++i)
        deep += ")";
    EXPECT_THROW(dao::translateJetSql(deep), dao::DaoError);
}

TEST(JetSql, PlaceholdersMustMatchTheValues)
{
    for (auto [text, count] : std::vector<std::pair<const char*, size_t>>{{"select * from T where A = ?", 0},
                                                                          {"select * from T where A = ?", 2},
                                                                          {"select * from T", 1}}) {
        SCOPED_TRACE(text);
        std::vector<Value> values(count, Value(1));
        try {
            dao::translateJetSql(text, values);
            ADD_FAILURE() << "accepted";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number, dao::err::TooFewParameters);
        }
    }
}

} // namespace
