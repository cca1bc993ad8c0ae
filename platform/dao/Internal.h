#pragma once
// Inside the database layer only: the connection and recordset implementations the public
// handles (Database, Recordset) share. Not for use outside platform/dao.
#include "platform/dao/Database.h"
#include "platform/dao/JetSql.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dao::detail {

class DatabaseImpl;

// A prepared statement. One prepared by DatabaseImpl::prepare goes back to the connection's
// statement cache when it goes (reset, bindings cleared), unless the cache was emptied since
// (DDL, close): then it is finalised, as a statement made any other way is.
class Stmt
{
public:
    Stmt() = default;
    explicit Stmt(sqlite3_stmt* s) : m_s(s) {}
    Stmt(sqlite3_stmt* s, const DatabaseImpl* home, std::uint64_t generation)
        : m_s(s), m_home(home), m_generation(generation)
    {
    }
    Stmt(Stmt&& o) noexcept : m_s(o.m_s), m_home(o.m_home), m_generation(o.m_generation) { o.m_s = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_s = o.m_s;
            m_home = o.m_home;
            m_generation = o.m_generation;
            o.m_s = nullptr;
        }
        return *this;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { reset(); }

    void reset() noexcept;
    sqlite3_stmt* get() const { return m_s; }
    explicit operator bool() const { return m_s != nullptr; }

private:
    sqlite3_stmt* m_s = nullptr;
    const DatabaseImpl* m_home = nullptr; // the connection whose cache it goes back to
    std::uint64_t m_generation = 0;       // of that cache when it was lent
};

// What makes a cached row stale: any change through the connection, or a rollback.
struct Stamp
{
    std::int64_t changes = -1;
    std::uint64_t rollbacks = 0;
    bool operator==(const Stamp&) const = default;
};

class RecordsetImpl;

class DatabaseImpl : public std::enable_shared_from_this<DatabaseImpl>
{
public:
    ~DatabaseImpl();

    sqlite3* db = nullptr;
    std::string path;
    bool readOnly = false;
    bool pending = false;        // creation not finished
    std::vector<int> savepoints; // workspace levels this connection takes part in
    long recordsAffected = 0;
    std::uint64_t rollbacks = 0;
    std::vector<std::weak_ptr<RecordsetImpl>> recordsets;
    std::vector<std::function<void()>> closeHooks;

    bool isOpen() const { return db != nullptr; }
    void requireOpen() const;
    Stamp stamp() const;

    // Errors: the DaoError for the connection's last SQLite failure.
    DaoError error(int rc) const;
    [[noreturn]] void fail(int rc) const { throw error(rc); }
    void check(int rc) const
    {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(rc);
    }

    // A statement for sql, from the connection's cache when one is there (the SQL the layer makes
    // is the same text for the same statement; values are always bound). The caller has it alone
    // until it goes; two users of the same text at once each get their own.
    Stmt prepare(const std::string& sql) const;
    // Takes back a lent statement (Stmt does this); finalises it when the cache was emptied since.
    void giveBack(sqlite3_stmt* s, std::uint64_t generation) const noexcept;
    // Finalises every cached statement: before and after DDL, at close. Lent ones finalise on return.
    void dropCachedStatements() const noexcept;
    void exec(const std::string& sql) const;
    static void bind(sqlite3_stmt* s, int index, const Value& v);
    void bindAll(sqlite3_stmt* s, const std::vector<Value>& params) const;
    // A result column as a Value; the declared type says Boolean or text apart from numbers.
    static Value column(sqlite3_stmt* s, int col);
    int step(sqlite3_stmt* s) const; // SQLITE_ROW or SQLITE_DONE, else throws

    // translateJetSql through a per-connection cache of translations by Jet text (the SQL depends
    // on the text alone; the values are put in afresh).
    JetStatement translate(std::string_view jetSql, const std::vector<Value>& params) const;

    // Catalog.
    const std::vector<TableDef>& catalog();
    const TableDef* findTable(std::string_view name);
    void catalogChanged()
    {
        m_catalogValid = false;
        dropCachedStatements();
    }

    // Runs fn inside a savepoint of its own: all of it or nothing.
    template <class Fn> void atomically(Fn&& fn)
    {
        exec("SAVEPOINT dao_step");
        try {
            fn();
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK TO dao_step; RELEASE dao_step", nullptr, nullptr, nullptr);
            catalogChanged();
            throw;
        }
        exec("RELEASE dao_step");
    }

    void createTable(const TableDef& def); // DDL from the catalog object
    bool tableInUse(std::string_view table);
    void closeNow() noexcept;

private:
    void loadCatalog();
    // Prepared statements by SQL text; mutable as prepare() is a const read of the connection.
    static constexpr std::size_t kCachedStatements = 128;
    mutable std::unordered_map<std::string, sqlite3_stmt*> m_statements;
    mutable std::uint64_t m_statementGeneration = 1;
    static constexpr std::size_t kCachedTranslations = 128;
    mutable std::unordered_map<std::string, JetStatement> m_translations;
    std::vector<TableDef> m_catalog;
    bool m_catalogValid = false;
};

// Sets up a fresh connection: configuration, functions, collation, locking and journal.
void configureConnection(DatabaseImpl& d, bool exclusive, bool wal);
void useWal(DatabaseImpl& d);

// The CREATE TABLE and CREATE INDEX statements for a definition (validated; 3001 when unbuildable).
std::vector<std::string> tableDdl(const TableDef& def);

class RecordsetImpl
{
public:
    RecordsetImpl(std::shared_ptr<DatabaseImpl> db, RecordsetType type) : db(std::move(db)), type(type) {}

    std::shared_ptr<DatabaseImpl> db;
    RecordsetType type;
    bool open = true;

    // Table-backed (Table, Dynaset).
    std::string table;
    TableDef def;
    std::vector<std::string> names; // result column names
    std::vector<int> columnField;   // per result column: index into def.fields() or -1
    Stmt rowStmt;                   // reads one row by rowid
    std::vector<Value> rowParams;   // parameters of rowStmt before the rowid
    int rowidParam = 1;
    std::string indexName;
    std::vector<std::string> indexFields;
    bool noMatch = false;

    // Position. keys hold the rowids (Table, Dynaset) in order; for a snapshot rows hold the data.
    enum class At { Bof, Row, Eof };
    At at = At::Bof;
    bool bofToo = false; // an empty set is at EOF and BOF at once
    std::vector<std::int64_t> keys;
    bool keysValid = false; // Table: rebuilt when the stamp moved or the index changed
    Stamp keysStamp;
    std::size_t pos = 0;  // index into keys (or rows) while at == Row, or the "before" slot
    bool between = false; // the current row is gone; pos is the row after it
    std::int64_t cur = 0; // rowid of the current row (Table, Dynaset)
    long deletedCount = 0;

    std::vector<std::vector<Value>> rows; // Snapshot

    // Current row cache.
    std::vector<Value> row;
    bool rowValid = false;
    bool rowDeleted = false;
    Stamp rowStamp;

    // Edit buffer, per def field.
    EditMode mode = EditMode::None;
    std::vector<std::optional<Value>> buffer;
    std::int64_t lastModified = 0;
    Value lastAuto;

    // Statements this recordset runs again and again (seek, insert, update), prepared once.
    std::unordered_map<std::string, Stmt> statements;
    sqlite3_stmt* cached(const std::string& sql);

    void requireOpen() const;
    void invalidate() noexcept;
};

std::string jetTypeName(FieldType t);

} // namespace dao::detail
