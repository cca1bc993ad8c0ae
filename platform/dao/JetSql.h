#pragma once
// The Jet SQL translator: turns the Jet statements the link-test program uses into SQLite
// statements, and refuses everything else with DaoError 3075.
//
// It is a small tokenizer and parser for exactly these forms:
//   select [distinct | distinctrow] list from T [inner join U on cond] [where cond]
//          [group by ...] [union [all] select ...] [order by ...]
//   select * into T from S [where cond]
//   update T set F = expr, ... [where cond]
//   delete from T [where cond]
//   create [unique] index I on T (F, ...)
//   drop table T
// Expressions: [bracketed] and plain names, T.F; numbers; True/False (1/0); Null; "text" and
// 'text' literals (doubled quotes escape) and ? placeholders, all of them bound parameters;
// = <> < > <= >=, and, or, not, like, in (...), not in (...), is [not] null, + - * /;
// count(*), sum, min, max, avg; sub-selects in parentheses.
//
// What it changes on the way:
//   - Jet's + becomes jetplus(a, b) (numbers add, texts join, Null propagates); like becomes
//     jetlike(text, pattern) with Jet's *, ?, #, [..], [!..]; both are registered functions.
//   - Every ORDER BY term gets COLLATE JETTEXT, and so does the left side of a comparison that
//     is not a plain column, so text sorts and compares as Jet does everywhere.
//   - distinctrow over one table is a plain select.
//   - Index names become "<Table>__<Index>" (SQLite index names are database-wide).
//   - Identifiers come out double-quoted, keywords upper case, one blank between tokens.
// Double-quoted text is never an identifier here (and the connection has SQLite's DQS off), so a
// value from outside can never become a column reference.
//
//   dao::JetStatement s = dao::translateJetSql("delete from UniqueURL where [ResultType] = 1");
//   // s.sql == "DELETE FROM \"UniqueURL\" WHERE \"ResultType\" = 1"
#include "platform/dao/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace dao {

struct JetStatement
{
    enum class Kind { Select, SelectInto, Update, Delete, CreateIndex, DropTable };
    Kind kind = Kind::Select;

    // The SQLite text; parameters are numbered ?1 .. ?n in the order of params.
    std::string sql;
    std::vector<Value> params;
    // Per entry of params: the index of the given value it is, or -1 for a literal of the text.
    // The SQL depends on the text alone, so a translation can be reused with other values.
    std::vector<int> paramSources;

    // Update, Delete, DropTable, CreateIndex: the table. SelectInto: the new table.
    std::string table;
    // SelectInto: the table copied from; sql is then the SELECT of the rows to copy.
    std::string sourceTable;

    // CreateIndex.
    std::string indexName; // the Jet name (sql uses <table>__<name>)
    std::vector<std::string> indexFields;
    bool uniqueIndex = false;

    // Select over exactly one table with no join, union, DISTINCT, GROUP BY or aggregate: what a
    // keyset dynaset needs. keysetSql selects the rowids in the query's order; rowSql reads the
    // select list of one row, its rowid bound as parameter params.size() + 1.
    bool singleTable = false;
    std::string keysetSql;
    std::string rowSql;
    // Per select-list item: the table field it reads ("" for an expression); "*" for a star.
    std::vector<std::string> itemFields;
};

// params are the values of the '?' placeholders, in order (3061 when the counts differ).
JetStatement translateJetSql(std::string_view jetSql, const std::vector<Value>& params = {});

// Quotes an identifier for SQLite: "name" with inner quotes doubled.
std::string quoteIdentifier(std::string_view name);

} // namespace dao
