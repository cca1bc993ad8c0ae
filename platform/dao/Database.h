#pragma once
// The test database connection: one SQLite 3 file per database, reached the way the link-test
// routines reach a Jet database through DAO (workspace, database, table definitions, recordsets,
// Execute, transactions, Jet error numbers). Only this layer knows SQLite.
//
// What it guarantees:
//   - createDatabase never overwrites: an existing file is 3204 (the name is claimed with O_EXCL,
//     so there is no window between the test and the claim). Until finishCreation() the tables
//     appended are built in one transaction with the file's application id and schema version;
//     close() before it removes the file again. A program killed meanwhile leaves at most a file
//     without our application id, which openDatabase refuses (3343): never a half-built database.
//   - openDatabase never creates a file: a missing one is 3024. A file that is not a test database
//     of ours (another program's file, an SQLite file without our application id) is 3343.
//   - Exclusive open takes the lock at once and keeps it until close(): a second program or a
//     second connection gets 3045. The journal is WAL with synchronous=NORMAL: each write commits
//     at once and survives the program being killed.
//   - Text compares as Jet compares it (collation JETTEXT: case-insensitive, trailing blanks
//     ignored) in Seek, in every text column and in the SQL the translator makes.
//   - execute() and openRecordset() take Jet SQL (see JetSql.h). Values from outside go in as
//     '?' placeholders with params; double-quoted literals become bound parameters too. The text
//     of a statement is never built from outside values.
//   - close() rolls back an open transaction, finalises every statement, makes every recordset
//     of the connection invalid (3420) and runs the onClose hooks (caches bound to the connection).
//
// Not thread-safe: one connection is used by one thread.
//
//   dao::Workspace& ws = dao::Workspace::defaultWorkspace();
//   dao::Database db = ws.createDatabase("/home/me/site.mdb", dao::dbLangGeneral);
//   db.appendTableDef(iniTable);            // ... and the other tables
//   db.finishCreation();                    // now the file exists for good; db stays open
//   db.execute("update LongURL set [URLUsed] = FALSE");
//   dao::Recordset rs = db.openRecordset("select * from [UniqueURL] where [ParsedHost] = ?",
//                                        dao::RecordsetType::Dynaset, {host});
//   db.close();
//
//   dao::Database again = ws.openDatabase("/home/me/site.mdb");   // exclusive, read-write
//   for (const dao::TableDef& t : again.tableDefs()) ...
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

// Jet's general (Western European) locale string. The collation is JETTEXT whatever the locale.
inline constexpr std::string_view dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

// PRAGMA application_id and user_version of a test database file.
inline constexpr std::int32_t kApplicationId = 0x544C5444;
inline constexpr std::int32_t kSchemaVersion = 1;

namespace detail {
class DatabaseImpl;
}

class Database
{
public:
    Database() = default; // not open

    bool isOpen() const;
    // The file's path as given to create/open.
    std::string name() const;
    bool readOnly() const;

    // True between createDatabase and finishCreation.
    bool creationPending() const;
    // Commits the creation transaction; from here on the file is a test database.
    void finishCreation();

    // The catalog, read from the file's schema (kept current by the layer's own DDL).
    std::vector<TableDef> tableDefs() const;
    TableDef tableDef(std::string_view name) const; // 3265 when there is none
    bool hasTable(std::string_view name) const;
    TableDef createTableDef(std::string name) const { return TableDef(std::move(name)); }
    // Builds the table and its indexes in one step: either all of it exists afterwards or none.
    // 3010 when a table of that name exists; 3001 for a definition the layer cannot build
    // (no fields, bad size, index on an unknown field, two auto-increment fields ...).
    void appendTableDef(const TableDef& def);
    // Lookup indexes (see TableDef.h): the names (with their '~') of the table's lookup indexes,
    // and one added when the file has none of that name (true when it was made now). 3265 for an
    // unknown table, 3001 for a name without '~' or an unknown field. Built by CREATE INDEX inside
    // whatever transaction is open.
    std::vector<std::string> lookupIndexes(std::string_view table) const;
    bool ensureLookupIndex(std::string_view table, const Index& index);
    // Drops the table with its indexes: 3265 when there is none, 3211 while a table-type recordset
    // or dynaset of this connection reads it.
    void deleteTable(std::string_view name);

    // source: a table name (Table, Dynaset or Snapshot) or a Jet SELECT (Dynaset or Snapshot).
    Recordset openRecordset(std::string_view source, RecordsetType type = RecordsetType::Dynaset,
                            const std::vector<Value>& params = {});
    // Runs one Jet statement (update, delete, select ... into, create index, drop table).
    void execute(std::string_view jetSql, const std::vector<Value>& params = {});
    // SQLite's EXPLAIN QUERY PLAN lines for a Jet SELECT, as openRecordset would run it (the
    // rowid selection of a dynaset over one table, else the query itself): for tests that a
    // lookup uses its index ("SEARCH SiteTable USING INDEX ...").
    std::vector<std::string> queryPlan(std::string_view jetSelect,
                                       const std::vector<Value>& params = {}) const;
    // Rows changed by the last execute().
    long recordsAffected() const;
    // Rollbacks this connection has taken part in: anything its caller keeps of rows it read or
    // wrote is stale once this moves, as those rows may be gone.
    std::uint64_t rollbackCount() const;

    // Runs when the connection closes (before close() returns), in the order added.
    void onClose(std::function<void()> hook);

    void close(); // 3420 when not open

private:
    friend class Workspace;
    explicit Database(std::shared_ptr<detail::DatabaseImpl> impl) : m_impl(std::move(impl)) {}
    detail::DatabaseImpl& impl() const;

    std::shared_ptr<detail::DatabaseImpl> m_impl;
};

// The default workspace: creates and opens databases and holds the transactions, a savepoint
// stack over every database it opened that is still open (a database opened inside a transaction
// takes part from the next beginTrans on).
//
//   ws.beginTrans();
//   try { ...; ws.commitTrans(); } catch (const dao::DaoError&) { ws.rollback(); throw; }
class Workspace
{
public:
    static Workspace& defaultWorkspace();

    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // 3204 when the file exists. The locale is accepted for the API's sake (see dbLangGeneral).
    Database createDatabase(const std::string& path, std::string_view locale = dbLangGeneral);
    // exclusive: no other program or connection may open it until close (3045 for them).
    Database openDatabase(const std::string& path, bool exclusive = true, bool readOnly = false);

    void beginTrans();
    void commitTrans(); // 3034 without beginTrans
    void rollback();    // 3034 without beginTrans; recordsets read the restored rows
    int transactionLevel() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace dao
