/*
 * Runs a Jet-style database interface on top of SQLite. Jet SQL goes through translate, which
 * caches translations by text, then prepare, bindAll and step, and failing SQLite codes come back
 * from error as DaoError. Table definitions live in the SQLite schema itself: tableDdl writes
 * sizes, rules and key names into constraint and index names, loadCatalog reads them back, and
 * error uses the same names to pick its message. DatabaseImpl holds the connection, the statement
 * cache, the catalogue and the open savepoints, while Database wraps it and Workspace opens files
 * and runs nested transactions across the open ones. A new file stays in one exclusive transaction
 * until finishCreation, and closing before that deletes it.
 */
#include "platform/dao/Database.h"

#include "platform/dao/Internal.h"
#include "platform/dao/JetText.h"
#include "platform/dao/LogVfs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace dao {
namespace detail {

namespace {

// The low byte of an extended code is its primary code, so 2067 (SQLITE_CONSTRAINT_UNIQUE) masks
// to 19 and is named SQLITE_CONSTRAINT.
const char* primaryCodeName(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_ERROR:
        return "SQLITE_ERROR";
    case SQLITE_INTERNAL:
        return "SQLITE_INTERNAL";
    case SQLITE_PERM:
        return "SQLITE_PERM";
    case SQLITE_ABORT:
        return "SQLITE_ABORT";
    case SQLITE_BUSY:
        return "SQLITE_BUSY";
    case SQLITE_LOCKED:
        return "SQLITE_LOCKED";
    case SQLITE_NOMEM:
        return "SQLITE_NOMEM";
    case SQLITE_READONLY:
        return "SQLITE_READONLY";
    case SQLITE_INTERRUPT:
        return "SQLITE_INTERRUPT";
    case SQLITE_IOERR:
        return "SQLITE_IOERR";
    case SQLITE_CORRUPT:
        return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND:
        return "SQLITE_NOTFOUND";
    case SQLITE_FULL:
        return "SQLITE_FULL";
    case SQLITE_CANTOPEN:
        return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL:
        return "SQLITE_PROTOCOL";
    case SQLITE_SCHEMA:
        return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG:
        return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT:
        return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH:
        return "SQLITE_MISMATCH";
    case SQLITE_MISUSE:
        return "SQLITE_MISUSE";
    case SQLITE_RANGE:
        return "SQLITE_RANGE";
    case SQLITE_NOTADB:
        return "SQLITE_NOTADB";
    default:
        return "SQLITE_UNKNOWN";
    }
}

// substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// The caller must have checked that msg begins with prefix, since substr throws when the prefix is
// longer than the message. "no such table: main.Sites" gives "Sites".
std::string afterPrefix(const std::string& msg, std::string_view prefix)
{
    std::string name = msg.substr(prefix.size());
    if (startsWith(name, "main."))
        name = name.substr(5);
    return name;
}

// --- the SQL functions and the collation Jet text needs ---

int jetTextCollation(void*, int na, const void* a, int nb, const void* b)
{
    // SQLite hands over byte lengths and texts that need not end in a NUL, so both sides are
    // wrapped with their lengths.
    return jetTextCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                          std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// The view points into memory owned by the SQLite value: it lasts until that value is converted
// again or the SQL function returns. A null pointer becomes an empty view.
std::string_view textOf(sqlite3_value* v)
{
    // The text is asked for before the length, because sqlite3_value_text may convert the value
    // and the byte count must describe the converted form.
    const unsigned char* p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
             : std::string_view();
}

// Body of the SQL function jetlike(text, pattern). A Null on either side gives Null, so a WHERE
// clause treats the row as not matching.
void jetLikeFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Copy the first text before asking for the second: sqlite3_value_text may convert in place.
    std::string text(textOf(argv[0]));
    sqlite3_result_int(ctx, jetLike(text, textOf(argv[1])) ? 1 : 0);
}

// Accepts a text that is a number from end to end, with spaces allowed around it: " 12 " gives 12,
// while "", "  " and "12a" fail. "1e999" overflows to infinity and is refused by isfinite.
bool numericText(std::string_view s, double& out)
{
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    std::string t(s);
    const char* b = t.c_str();
    while (*b == ' ')
        ++b;
    if (!*b)
        return false;
    char* end = nullptr;
    out = std::strtod(b, &end);
    while (end && *end == ' ')
        ++end;
    return end && *end == '\0' && std::isfinite(out);
}

// Jet's +: Null propagates, two texts join, numbers add (a text that spells a number counts as one).
void jetPlusFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Both types are read before any text is fetched, since a conversion by sqlite3_value_text can
    // change what sqlite3_value_type reports.
    const int ta = sqlite3_value_type(argv[0]);
    const int tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Blobs count as text here, so a blob and a text are joined rather than added.
    const bool textA = ta == SQLITE_TEXT || ta == SQLITE_BLOB;
    const bool textB = tb == SQLITE_TEXT || tb == SQLITE_BLOB;
    if (textA && textB) {
        std::string joined(textOf(argv[0]));
        joined += textOf(argv[1]);
        // joined dies at the return, so SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_result_text(ctx, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
        return;
    }
    // Two integers stay an integer as long as the sum fits 64 bits. On overflow, such as
    // 9223372036854775807 + 1, control falls through and the sum is returned as a double.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        sqlite3_int64 r = 0;
        if (!__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r)) {
            sqlite3_result_int64(ctx, r);
            return;
        }
    }
    double a = 0, b = 0;
    // At most one side is text by now. The text '5' plus the integer 2 becomes 5.0 + 2.0 and
    // yields the double 7.0, while 'abc' plus 2 is a type mismatch.
    if (textA ? !numericText(textOf(argv[0]), a) : false) {
        sqlite3_result_error(ctx, "Type mismatch in expression.", -1);
        return;
    }
    if (textB ? !numericText(textOf(argv[1]), b) : false) {
        sqlite3_result_error(ctx, "Type mismatch in expression.", -1);
        return;
    }
    if (!textA)
        a = sqlite3_value_double(argv[0]);
    if (!textB)
        b = sqlite3_value_double(argv[1]);
    sqlite3_result_double(ctx, a + b);
}

// Returns 0 when the 100 bytes are in, a positive errno when the file cannot be opened, and -1
// when reading ends early. The caller relies on the sign to tell an unreadable path from a file
// that is no database.
int readHeader(const std::string& path, unsigned char (&header)[100])
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    size_t got = 0;
    // One read may deliver less than was asked for, and a signal may interrupt it, so the loop
    // goes on until the buffer is full, the file ends or a real error occurs.
    while (got < sizeof header) {
        const ssize_t r = ::read(fd, header + got, sizeof header - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    return got == sizeof header ? 0 : -1;
}

// The bytes are widened to unsigned before shifting, since moving a byte of 0x80 or more up by 24
// would overflow a signed int. The bytes 00 00 01 02 give 258.
std::int32_t bigEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

// Changes ASCII letters and leaves other bytes alone, so UTF-8 text stays intact, positions do not
// move, and the result does not depend on the locale.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

// The quoted names after each CONSTRAINT keyword of our own DDL, with whether a PRIMARY KEY follows.
void constraintNames(const std::string& sql, std::set<std::string>& checks, std::string& primaryName)
{
    const std::string key = "CONSTRAINT \"";
    size_t at = 0;
    while ((at = sql.find(key, at)) != std::string::npos) {
        // Reads a quoted identifier: a doubled quote stands for one quote inside the name, so
        // "a""b" yields a"b, and a single quote ends it.
        size_t i = at + key.size();
        std::string name;
        while (i < sql.size()) {
            if (sql[i] == '"') {
                if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    name += '"';
                    i += 2;
                    continue;
                }
                break;
            }
            name += sql[i++];
        }
        // The search goes on from the closing quote, so the characters of the name are not scanned
        // for the keyword. If the quote is missing, i equals the length of the text, which compare
        // accepts, and the next find ends the loop.
        at = i;
        // The 13 characters are the closing quote plus " PRIMARY KEY". This matches both the
        // column form that tableDdl writes for an auto-increment field and the table form it
        // writes for other keys.
        if (sql.compare(i, 13, "\" PRIMARY KEY") == 0)
            primaryName = name;
        else
            checks.insert(name);
    }
}

} // namespace

std::string jetTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Boolean:
        return "Boolean";
    case FieldType::Long:
        return "Long";
    case FieldType::Single:
        return "Single";
    case FieldType::Double:
        return "Double";
    case FieldType::Text:
        return "Text";
    }
    return "?";
}

// closeNow does not throw and returns at once when the connection is already closed, so
// destruction after an explicit close does nothing more.
DatabaseImpl::~DatabaseImpl()
{
    closeNow();
}

void DatabaseImpl::requireOpen() const
{
    if (!db)
        throw DaoError(err::ObjectInvalid, "Object invalid or no longer set.");
}

// A value to compare with a later one to see whether this connection has changed data in between.
// SQLite's change count does not go down on a rollback, so the rollback count is needed to notice
// rows that were undone. A closed database gives -1 as its count.
Stamp DatabaseImpl::stamp() const
{
    return Stamp{db ? sqlite3_total_changes64(db) : -1, rollbacks};
}

// Turns an SQLite code into the Jet error a caller expects. rc should be the extended code,
// because the constraint cases compare it whole. The message is read from the connection, so this
// has to run before another SQLite call replaces it.
DaoError DatabaseImpl::error(int rc) const
{
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int primary = rc & 0xFF;
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return DaoError(
            err::DuplicateKey,
            "The changes you requested to the table were not successful because they would create "
            "duplicate values in the index, primary key, or relationship. Change the data in the field "
            "or fields that contain duplicate data, remove the index, or redefine the index to permit "
            "duplicate entries and try again.");
    case SQLITE_CONSTRAINT_NOTNULL:
        return DaoError(err::NullInKey, "Index or primary key cannot contain a Null value.");
    case SQLITE_CONSTRAINT_CHECK: {
        // tableDdl names its checks "<field>.<rule>", and SQLite puts that name in its message.
        // "CHECK constraint failed: Title.size" splits at the last dot into the field Title and
        // the rule size. A rule not listed here ends up in the general SQLite error at the bottom.
        const std::string prefix = "CHECK constraint failed: ";
        std::string name = startsWith(msg, prefix) ? msg.substr(prefix.size()) : msg;
        const size_t dot = name.rfind('.');
        const std::string field = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string kind = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (kind == "size")
            return DaoError(err::FieldTooSmall,
                            "The field is too small to accept the amount of data you attempted "
                            "to add. Try inserting or pasting less data.");
        if (kind == "notempty")
            return DaoError(err::ZeroLength, "Field '" + field + "' cannot be a zero-length string.");
        if (kind == "range")
            return DaoError(err::NumericOverflow, "Numeric field overflow.");
        if (kind == "boolean")
            return DaoError(err::TypeMismatch, "Data type conversion error.");
        break;
    }
    default:
        break;
    }
    // What was not settled by its extended code is tried by its primary code, so
    // SQLITE_BUSY_SNAPSHOT (517) is treated as SQLITE_BUSY (5).
    switch (primary) {
    case SQLITE_BUSY:
        return DaoError(err::FileInUse, "Could not use '" + path + "'; file already in use.");
    case SQLITE_LOCKED:
        return DaoError(err::TableInUse,
                        "The database engine could not lock the table because it is already in "
                        "use by another person or process.");
    case SQLITE_NOTADB:
        return DaoError(err::UnrecognizedFormat, "Unrecognized database format '" + path + "'.");
    case SQLITE_READONLY:
        return DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.");
    case SQLITE_ERROR:
        // SQLITE_ERROR covers many causes without a finer code, so the message text is the one
        // thing that tells a missing table from an existing one.
        if (startsWith(msg, "no such table: ")) {
            return DaoError(err::NoSuchTable,
                            "The database engine cannot find the input table or query '" +
                                afterPrefix(msg, "no such table: ") +
                                "'. Make sure it exists and that its name is spelled correctly.");
        }
        if (startsWith(msg, "table ") && msg.find(" already exists") != std::string::npos) {
            // 6 is the length of "table ". Both spellings of the name are taken: table "Sites"
            // already exists, and the same without quotes, give Sites.
            std::string name = msg.substr(6, msg.find(" already exists") - 6);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            return DaoError(err::TableExists, "Table '" + name + "' already exists.");
        }
        if (startsWith(msg, "index ") && msg.find(" already exists") != std::string::npos)
            return DaoError(err::IndexExists, "Index already exists.");
        break;
    default:
        break;
    }
    return DaoError(err::SqliteOther, std::string("SQLite error ") + primaryCodeName(rc) + " (" +
                                          std::to_string(rc) + "): " + msg);
}

// A statement with a home returns to that home's cache, and one without is finalised. Clearing
// both pointers afterwards makes a second reset harmless. The home is called here, so it must
// outlive the statements it handed out.
void Stmt::reset() noexcept
{
    if (m_s && m_home)
        m_home->giveBack(m_s, m_generation);
    else if (m_s)
        sqlite3_finalize(m_s);
    m_s = nullptr;
    m_home = nullptr;
}

// Hands out a compiled statement, reusing one from the cache when the text is identical. Only the
// first statement of the text is compiled; use exec for several.
Stmt DatabaseImpl::prepare(const std::string& sql) const
{
    requireOpen();
    if (auto it = m_statements.find(sql); it != m_statements.end()) {
        sqlite3_stmt* s = it->second;
        // The statement leaves the cache while it is in use. Two callers with the same SQL
        // therefore get separate statements and cannot move each other's cursor or bindings; the
        // second one is compiled afresh.
        m_statements.erase(it);
        return Stmt(s, this, m_statementGeneration);
    }
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built before finalising, which could replace the connection's message.
        DaoError e = error(rc);
        sqlite3_finalize(s);
        throw e;
    }
    return Stmt(s, this, m_statementGeneration);
}

// Turns Jet SQL into SQLite SQL and keeps the result by its Jet text. On a later call with the
// same text just the parameter values are replaced, so the text is not parsed again.
JetStatement DatabaseImpl::translate(std::string_view jetSql, const std::vector<Value>& params) const
{
    std::string key(jetSql);
    if (auto it = m_translations.find(key); it != m_translations.end()) {
        const JetStatement& known = it->second;
        // paramSources tells, for each SQLite parameter, which caller value feeds it; a negative
        // entry marks a value that belongs to the statement itself. With sources {0, -1, 1} two
        // values are expected: they go to the first and third places, and the second keeps the
        // value stored with the translation.
        const auto given = std::count_if(known.paramSources.begin(), known.paramSources.end(),
                                         [](int source) { return source >= 0; });
        if (static_cast<size_t>(given) == params.size()) {
            JetStatement st = known;
            for (size_t i = 0; i < st.params.size(); ++i)
                if (st.paramSources[i] >= 0)
                    st.params[i] = params[static_cast<size_t>(st.paramSources[i])];
            return st;
        }
        // Another count of values: the translator says what is wrong.
    }
    JetStatement st = translateJetSql(jetSql, params);
    // The bound keeps texts with inline values from growing the cache without end. The entry
    // dropped is the one the container lists first, not the oldest.
    if (m_translations.size() >= kCachedTranslations)
        m_translations.erase(m_translations.begin());
    // The text can already be present when the earlier hit had another count of values, so the
    // entry is replaced rather than just inserted.
    m_translations.insert_or_assign(std::move(key), st);
    return st;
}

// Takes back a statement from Stmt::reset and becomes its owner: it is either cached for the next
// prepare or finalised. It runs during destruction, so no exception may leave it.
void DatabaseImpl::giveBack(sqlite3_stmt* s, std::uint64_t generation) const noexcept
{
    if (!s)
        return;
    // The generation moves on when the cache is dropped. A statement handed out at generation 3
    // and returned at generation 4 is finalised, so nothing compiled before the drop gets back
    // into the cache.
    if (generation != m_statementGeneration || !db) {
        sqlite3_finalize(s);
        return;
    }
    // The reset ends a read that stopped half way, which would otherwise keep its lock on the
    // database. Clearing the bindings frees the old values and lets the next user start with
    // Nulls.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const char* text = sqlite3_sql(s);
    try {
        std::string key(text ? text : "");
        // When two statements with the same text were out at once, the first to return is kept and
        // the second is finalised here.
        if (key.empty() || m_statements.count(key)) {
            sqlite3_finalize(s);
            return;
        }
        if (m_statements.size() >= kCachedStatements) {
            // Texts that differ by an inline number can fill it; the oldest are not worth tracking.
            auto victim = m_statements.begin();
            sqlite3_finalize(victim->second);
            m_statements.erase(victim);
        }
        m_statements.emplace(std::move(key), s);
    } catch (...) {
        // Building the key or growing the map can run out of memory. The statement is then not in
        // the map, so it is finalised here instead of leaking.
        sqlite3_finalize(s);
    }
}

// Empties the cache and starts a new generation, which also covers statements that are still in
// use: they are finalised when they come back to giveBack.
void DatabaseImpl::dropCachedStatements() const noexcept
{
    for (auto& [sql, s] : m_statements)
        sqlite3_finalize(s);
    m_statements.clear();
    ++m_statementGeneration;
}

// Runs one or more statements separated by semicolons and stops at the first that fails. Rows they
// produce are thrown away, so use prepare and step where the result matters.
void DatabaseImpl::exec(const std::string& sql) const
{
    requireOpen();
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(sqlite3_extended_errcode(db));
}

// index counts from 1, as SQLite's parameters do.
void DatabaseImpl::bind(sqlite3_stmt* s, int index, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        sqlite3_bind_null(s, index);
        break;
    case Value::Kind::Long:
        sqlite3_bind_int64(s, index, v.toLong());
        break;
    case Value::Kind::Double:
        sqlite3_bind_double(s, index, v.toDouble());
        break;
    case Value::Kind::Boolean:
        sqlite3_bind_int(s, index, v.toBool() ? 1 : 0);
        break;
    case Value::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite copy the text, so v may go away before the statement is
        // stepped.
        sqlite3_bind_text(s, index, v.text().data(), static_cast<int>(v.text().size()), SQLITE_TRANSIENT);
        break;
    }
}

// Binds as many values as both sides have: params[0] goes to ?1, params[1] to ?2 and so on.
// Surplus values are ignored, and a parameter without a value keeps what it had, which is Null for
// a new or recycled statement.
void DatabaseImpl::bindAll(sqlite3_stmt* s, const std::vector<Value>& params) const
{
    const int n = sqlite3_bind_parameter_count(s);
    for (int i = 0; i < n && i < static_cast<int>(params.size()); ++i)
        bind(s, i + 1, params[static_cast<size_t>(i)]);
}

// Combines the declared type of the column with the type of the stored value. The declaration
// exists just for plain table columns; for an expression decl is null and the stored type decides.
// The comparison is case-sensitive and matches the spelling tableDdl writes.
Value DatabaseImpl::column(sqlite3_stmt* s, int col)
{
    // The stored type is read first, because fetching the value as text may convert it.
    const int t = sqlite3_column_type(s, col);
    if (t == SQLITE_NULL)
        return Value();
    const char* decl = sqlite3_column_decltype(s, col);
    if (decl && std::strcmp(decl, "BOOLEAN") == 0)
        return Value(sqlite3_column_int64(s, col) != 0);
    switch (t) {
    case SQLITE_INTEGER:
        // A whole number in a FLOAT or DOUBLE column is still handed out as a double, so the kind
        // of Value does not vary from row to row with the data.
        if (decl && (std::strcmp(decl, "FLOAT") == 0 || std::strcmp(decl, "DOUBLE") == 0))
            return Value(static_cast<double>(sqlite3_column_int64(s, col)));
        return Value(static_cast<long long>(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(s, col));
    default: {
        const unsigned char* p = sqlite3_column_text(s, col);
        const int n = sqlite3_column_bytes(s, col);
        return Value(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
    }
    }
}

// Returns SQLITE_ROW or SQLITE_DONE; other results are thrown, so callers can loop while it equals
// SQLITE_ROW.
int DatabaseImpl::step(sqlite3_stmt* s) const
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return rc;
    // The error is taken before the reset so that it describes the failed step. The reset then
    // leaves the statement free of its locks while the exception travels up.
    DaoError e = error(sqlite3_extended_errcode(db));
    sqlite3_reset(s);
    throw e;
}

// Loads the definitions on first use and after they were marked out of date. The reference points
// at m_catalog itself, so its contents change at the next load and are cleared by closeNow.
const std::vector<TableDef>& DatabaseImpl::catalog()
{
    requireOpen();
    if (!m_catalogValid)
        loadCatalog();
    return m_catalog;
}

// The pointer refers into the catalogue and must not be kept across a reload or a close; copy the
// TableDef to keep it longer. Returns null when no name matches under sameName.
const TableDef* DatabaseImpl::findTable(std::string_view name)
{
    for (const TableDef& t : catalog())
        if (sameName(t.name(), name))
            return &t;
    return nullptr;
}

// Rebuilds the table definitions from the SQLite schema, the reverse of tableDdl. The work goes
// into a local vector that replaces m_catalog at the end, so an exception on the way leaves the
// previous catalogue in place.
void DatabaseImpl::loadCatalog()
{
    std::vector<TableDef> tables;
    // An underscore in LIKE matches any character, so it is escaped: sqlite_sequence is left out,
    // but a user table called sqliteData is not.
    Stmt list =
        prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
                "ESCAPE '!' ORDER BY rowid");
    Stmt cols = prepare("SELECT name, type, pk FROM pragma_table_xinfo(?1) ORDER BY cid");
    // Indexes that SQLite makes by itself for a key have no SQL text. Leaving them out keeps the
    // primary key from showing up twice, since it is built from the constraint name below.
    Stmt idx =
        prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT "
                "NULL ORDER BY rowid");
    Stmt idxCols = prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    while (step(list.get()) == SQLITE_ROW) {
        const std::string tname = column(list.get(), 0).toText();
        const std::string sql = column(list.get(), 1).toText();
        const bool autoInc = upper(sql).find("AUTOINCREMENT") != std::string::npos;
        std::set<std::string> checks;
        std::string primaryName;
        constraintNames(sql, checks, primaryName);

        TableDef def(tname);
        std::vector<std::pair<int, std::string>> pk;
        // A statement that has been stepped refuses new bindings until it is reset, so the inner
        // statements are reset before each bind.
        sqlite3_reset(cols.get());
        bind(cols.get(), 1, Value(tname));
        while (step(cols.get()) == SQLITE_ROW) {
            Field f;
            f.name = column(cols.get(), 0).toText();
            const std::string type = upper(column(cols.get(), 1).toText());
            const int pkPos = static_cast<int>(column(cols.get(), 2).toLong());
            // pk is 0 for a column outside the key and otherwise its place in the key, counting
            // from 1. That order can differ from the column order.
            if (pkPos > 0)
                pk.emplace_back(pkPos, f.name);
            if (startsWith(type, "TEXT")) {
                f.type = FieldType::Text;
                const size_t open = type.find('(');
                // atoi stops at the closing parenthesis, so "TEXT(50)" gives 50. A missing,
                // non-positive or too large size becomes kMaxTextSize.
                f.size = open == std::string::npos ? kMaxTextSize : std::atoi(type.c_str() + open + 1);
                if (f.size <= 0 || f.size > kMaxTextSize)
                    f.size = kMaxTextSize;
            } else if (type == "INTEGER") {
                f.type = FieldType::Long;
            } else if (type == "FLOAT") {
                f.type = FieldType::Single;
            } else if (type == "DOUBLE") {
                f.type = FieldType::Double;
            } else if (type == "BOOLEAN") {
                f.type = FieldType::Boolean;
            } else if (type.find("INT") != std::string::npos) {
                f.type = FieldType::Long; // a table we did not make: by SQLite's affinity rules
            } else if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
                       type.find("DOUB") != std::string::npos) {
                f.type = FieldType::Double;
            } else {
                f.type = FieldType::Text;
                f.size = kMaxTextSize;
            }
            // The rule against empty text is stored nowhere but in the presence of the
            // "<field>.notempty" check, so renaming that constraint in tableDdl would lose it
            // here.
            f.allowZeroLength = f.type == FieldType::Text && !checks.count(f.name + ".notempty");
            f.attributes =
                f.type == FieldType::Text ? (dbVariableField | dbUpdatableField) : dbUpdatableField;
            def.appendField(std::move(f));
        }
        // Puts the key columns in key order: for PRIMARY KEY (b, a) the pairs (2, a) and (1, b)
        // become b, a.
        std::sort(pk.begin(), pk.end());
        // SQLite allows AUTOINCREMENT on a single-column key alone, so the word in the DDL
        // together with a key of one column identifies the field.
        if (pk.size() == 1 && autoInc) {
            for (const Field& f : def.fields())
                if (sameName(f.name, pk[0].second))
                    const_cast<Field&>(f).attributes = dbAutoIncrField | dbUpdatableField;
        }
        // A key without a constraint name is not reported as an index. tableDdl leaves the name
        // out when an auto-increment field was defined without a primary index, so such a table
        // reads back as it was defined.
        if (!pk.empty() && !primaryName.empty()) {
            std::vector<std::string> fields;
            for (auto& p : pk)
                fields.push_back(p.second);
            def.appendIndex(Index(primaryName, fields, true));
        }
        sqlite3_reset(idx.get());
        bind(idx.get(), 1, Value(tname));
        while (step(idx.get()) == SQLITE_ROW) {
            const std::string iname = column(idx.get(), 0).toText();
            const std::string isql = upper(column(idx.get(), 1).toText());
            // Index names are unique across a whole SQLite database but per table in Jet, so they
            // are stored as "<table>__<index>". "Sites__ByUrl" is reported as ByUrl for the table
            // Sites, and an index named otherwise keeps its full name.
            const std::string prefix = tname + "__";
            // Lookup indexes are the layer's own, not part of the definition.
            if (startsWith(iname, prefix) && isLookupIndexName(std::string_view(iname).substr(prefix.size())))
                continue;
            Index ix;
            ix.name = startsWith(iname, prefix) ? iname.substr(prefix.size()) : iname;
            ix.unique = startsWith(isql, "CREATE UNIQUE");
            sqlite3_reset(idxCols.get());
            bind(idxCols.get(), 1, Value(iname));
            while (step(idxCols.get()) == SQLITE_ROW)
                ix.fields.push_back(column(idxCols.get(), 0).toText());
            // The first index with a given name wins, the primary one included, since it was
            // appended before this loop.
            if (!def.findIndex(ix.name))
                def.appendIndex(std::move(ix));
        }
        tables.push_back(std::move(def));
    }
    m_catalog = std::move(tables);
    m_catalogValid = true;
}

// Checks a definition and returns the SQL that creates it: the CREATE TABLE first, then one CREATE
// INDEX for each non-primary index. Run them in that order. The names written here are read back
// by loadCatalog and DatabaseImpl::error, so the three must change together.
std::vector<std::string> tableDdl(const TableDef& def)
{
    auto bad = [&](const std::string& why) {
        return DaoError(err::InvalidArgument, "Cannot create table '" + def.name() + "': " + why + ".");
    };
    if (def.name().empty())
        throw bad("the table needs a name");
    if (def.fields().empty())
        throw bad("the table has no fields");
    // "__" separates table from index in stored index names. With it allowed in a table name,
    // "A__B__C" could be an index of A or of A__B.
    if (def.name().find('.') != std::string::npos || def.name().find("__") != std::string::npos)
        throw bad("the name may hold neither '.' nor '__'");
    const Index* primary = nullptr;
    const Field* autoField = nullptr;
    for (const Field& f : def.fields()) {
        // The dot separates field from rule in the check names, which error splits again to name
        // the field.
        if (f.name.find('.') != std::string::npos)
            throw bad("field name '" + f.name + "' holds a '.'");
        // A size of 0 passes; the number written to the DDL comes from textSize().
        if (f.type == FieldType::Text && (f.size < 0 || f.size > kMaxTextSize))
            throw bad("field '" + f.name + "' has an invalid size");
        if ((f.attributes & dbAutoIncrField) && f.type != FieldType::Long)
            throw bad("only a Long field can be auto-increment");
        if (f.autoIncrement()) {
            if (autoField)
                throw bad("more than one auto-increment field");
            autoField = &f;
        }
    }
    for (const Index& ix : def.indexes()) {
        if (ix.fields.empty())
            throw bad("index '" + ix.name + "' has no fields");
        for (const std::string& fn : ix.fields)
            if (!def.findField(fn))
                throw bad("index '" + ix.name + "' names the unknown field '" + fn + "'");
        if (isLookupIndexName(ix.name) && (ix.primary || ix.unique))
            throw bad("lookup index '" + ix.name + "' cannot be unique");
        if (ix.primary) {
            if (primary)
                throw bad("more than one primary index");
            primary = &ix;
        }
    }
    // SQLite accepts AUTOINCREMENT solely on a column that is itself the INTEGER PRIMARY KEY,
    // which leaves no room for a second key column or another key.
    if (autoField && primary &&
        !(primary->fields.size() == 1 && sameName(primary->fields[0], autoField->name)))
        throw bad("an auto-increment field must be the whole primary key when there is one");

    // SQLite lets Nulls into most primary key columns, unlike Jet, so key columns get an explicit
    // NOT NULL. error turns its violation into NullInKey.
    auto inPrimary = [&](const Field& f) {
        if (!primary)
            return false;
        for (const std::string& fn : primary->fields)
            if (sameName(fn, f.name))
                return true;
        return false;
    };
    std::string sql = "CREATE TABLE " + quoteIdentifier(def.name()) + " (";
    bool first = true;
    for (const Field& f : def.fields()) {
        const std::string q = quoteIdentifier(f.name);
        sql += first ? "\n  " : ",\n  ";
        first = false;
        sql += q + " ";
        switch (f.type) {
        case FieldType::Text: {
            const std::string n = std::to_string(f.textSize());
            // SQLite does not enforce the length in TEXT(n). It is there for loadCatalog to read,
            // while the ".size" check does the enforcing. A Null passes both checks, since a CHECK
            // fails on false and not on Null.
            sql += "TEXT(" + n + ") COLLATE JETTEXT";
            if (inPrimary(f))
                sql += " NOT NULL";
            sql += " CONSTRAINT " + quoteIdentifier(f.name + ".size") + " CHECK (length(" + q + ") <= " + n +
                   ")";
            if (!f.allowZeroLength)
                sql +=
                    " CONSTRAINT " + quoteIdentifier(f.name + ".notempty") + " CHECK (length(" + q + ") > 0)";
            break;
        }
        case FieldType::Long:
            if (f.autoIncrement()) {
                sql += "INTEGER";
                // With a primary index its name is attached to the column's key. Without one the
                // key stays unnamed, and loadCatalog then reports no primary index.
                if (primary)
                    sql += " CONSTRAINT " + quoteIdentifier(primary->name);
                sql += " PRIMARY KEY AUTOINCREMENT";
            } else {
                sql += "INTEGER";
                if (inPrimary(f))
                    sql += " NOT NULL";
                // SQLite integers hold 64 bits, so the range of a Long has to be checked:
                // 2147483648 is refused and reported as a numeric overflow.
                sql += " CONSTRAINT " + quoteIdentifier(f.name + ".range") + " CHECK (" + q +
                       " BETWEEN -2147483648 AND 2147483647)";
            }
            break;
        case FieldType::Single:
            sql += inPrimary(f) ? "FLOAT NOT NULL" : "FLOAT";
            break;
        case FieldType::Double:
            sql += inPrimary(f) ? "DOUBLE NOT NULL" : "DOUBLE";
            break;
        case FieldType::Boolean:
            // A Boolean has no Null: a row inserted without the field gets 0, and values other
            // than 0 and 1 fail the check.
            sql += "BOOLEAN NOT NULL DEFAULT 0 CONSTRAINT " + quoteIdentifier(f.name + ".boolean") +
                   " CHECK (" + q + " IN (0, 1))";
            break;
        }
    }
    // With an auto-increment field the key was already written on its column, and a second PRIMARY
    // KEY clause would be an error.
    if (primary && !autoField) {
        sql += ",\n  CONSTRAINT " + quoteIdentifier(primary->name) + " PRIMARY KEY (";
        // The name is taken from the field and not from the index, so the DDL carries the field's
        // own spelling. findField cannot return null here, as the index fields were checked above.
        for (size_t i = 0; i < primary->fields.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(def.findField(primary->fields[i])->name);
        sql += ")";
    }
    sql += "\n)";
    std::vector<std::string> out{sql};
    for (const Index& ix : def.indexes()) {
        if (ix.primary)
            continue;
        std::string s = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                        quoteIdentifier(def.name() + "__" + ix.name) + " ON " + quoteIdentifier(def.name()) +
                        " (";
        for (size_t i = 0; i < ix.fields.size(); ++i)
            s += (i ? ", " : "") + quoteIdentifier(def.findField(ix.fields[i])->name);
        out.push_back(s + ")");
    }
    return out;
}

// The definition is checked and turned into SQL before the transaction starts. Table and indexes
// are then made together, so an index that fails does not leave a table without it.
void DatabaseImpl::createTable(const TableDef& def)
{
    if (findTable(def.name()))
        throw DaoError(err::TableExists, "Table '" + def.name() + "' already exists.");
    const std::vector<std::string> ddl = tableDdl(def);
    atomically([&] {
        for (const std::string& s : ddl)
            exec(s);
    });
    // The catalogue searched above was loaded without the new table, so it has to be marked as
    // changed.
    catalogChanged();
}

// Tells whether an open recordset other than a snapshot still works on the table, which blocks
// dropping it. Expired and closed recordsets do not count.
bool DatabaseImpl::tableInUse(std::string_view table)
{
    for (auto& w : recordsets) {
        auto rs = w.lock();
        if (rs && rs->open && rs->type != RecordsetType::Snapshot && sameName(rs->table, table))
            return true;
    }
    return false;
}

// Closes the connection in a fixed order: recordsets are invalidated, cached statements finalised,
// the open transaction rolled back, the connection closed, an unfinished file deleted, and the
// hooks run last. Work that was not committed is lost. A second call returns at once.
void DatabaseImpl::closeNow() noexcept
{
    if (!db)
        return;
    for (auto& w : recordsets)
        if (auto rs = w.lock())
            rs->invalidate();
    recordsets.clear();
    dropCachedStatements();
    // Autocommit is off while a transaction or savepoint is open, including the one createDatabase
    // keeps until finishCreation.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The v2 form also accepts a connection whose statements are not yet finalised and frees it
    // with the last of them. Those still held by a Stmt are finalised by giveBack, which sees db
    // as null.
    sqlite3_close_v2(db);
    db = nullptr;
    savepoints.clear();
    m_catalog.clear();
    m_catalogValid = false;
    if (pending) {
        // Nothing of a creation that did not finish stays behind; we made the file and held it locked.
        ::unlink(path.c_str());
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
        ::unlink((path + "-journal").c_str());
        pending = false;
    }
    // The hooks are moved out first, so one that closes the database again or drops its last
    // reference finds an empty list. They run on a closed database, and their exceptions are
    // swallowed because this method must not throw.
    auto hooks = std::move(closeHooks);
    closeHooks.clear();
    for (auto& h : hooks) {
        try {
            h();
        } catch (...) {
        }
    }
}

// Must run outside a transaction, since SQLite cannot switch to WAL inside one. finishCreation
// therefore commits first.
void useWal(DatabaseImpl& d)
{
    Stmt s = d.prepare("PRAGMA journal_mode = WAL");
    d.step(s.get());
    d.exec("PRAGMA synchronous = NORMAL");
    // One page of a site dirties more than SQLite's default 1,000 pages of indexes, so every commit
    // would be copied back into the file at once: 64 MB of log first copies each page once for
    // many commits. A crash loses nothing committed either way.
    d.exec("PRAGMA wal_autocheckpoint = 16384");
}

// Prepares a fresh connection before its first real statement. The order matters: error needs the
// extended codes, tables declared with COLLATE JETTEXT need the collation, and the locking mode is
// set before WAL is entered.
void configureConnection(DatabaseImpl& d, bool exclusive, bool wal)
{
    sqlite3* db = d.db;
    // Without extended codes a duplicate key and a failed check would both arrive as plain
    // SQLITE_CONSTRAINT, and error could not tell them apart.
    sqlite3_extended_result_codes(db, 1);
    // SQLite would otherwise read an unknown name in double quotes as a string. With both settings
    // off, a misspelt column is an error instead of a constant.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The schema comes from a file that may hold more than tableDdl writes, so it may call just
    // the functions marked innocuous, and its triggers and views do not run.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // No waiting for a lock: a file held by another program fails at once, and error reports it as
    // in use.
    sqlite3_busy_timeout(db, 0);
    // Deterministic lets SQLite evaluate a call with constant arguments once. Innocuous keeps the
    // functions usable inside the schema although the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    d.check(sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, jetTextCollation));
    d.check(sqlite3_create_function(db, "jetlike", 2, flags, nullptr, jetLikeFunction, nullptr, nullptr));
    d.check(sqlite3_create_function(db, "jetplus", 2, flags, nullptr, jetPlusFunction, nullptr, nullptr));
    // Set before the first use of WAL, exclusive locking lets SQLite do without the shared memory
    // file.
    if (exclusive)
        d.exec("PRAGMA locking_mode = EXCLUSIVE");
    if (wal && !d.readOnly)
        useWal(d);
    d.exec("PRAGMA foreign_keys = OFF");
    // A test's indexes outgrow SQLite's default 2 MB page cache within a few hundred pages of a
    // site; re-reading their pages then costs more than the parsing. 32 MB holds them well.
    d.exec("PRAGMA cache_size = -32768");
}

} // namespace detail

using detail::DatabaseImpl;

// --- Database ---

detail::DatabaseImpl& Database::impl() const
{
    // The gate for the methods that need a live connection: a Database that was never opened and
    // one already closed fail alike. isOpen, name and creationPending do not pass through it and
    // can be called on either.
    if (!m_impl || !m_impl->isOpen())
        throw DaoError(err::ObjectInvalid, "Object invalid or no longer set.");
    return *m_impl;
}

bool Database::isOpen() const
{
    return m_impl && m_impl->isOpen();
}
// Still gives the path after a close, because closeNow leaves it in place.
std::string Database::name() const
{
    return m_impl ? m_impl->path : std::string();
}
bool Database::readOnly() const
{
    return impl().readOnly;
}
bool Database::creationPending() const
{
    return isOpen() && m_impl->pending;
}

// Ends the creation begun by createDatabase. Until this succeeds, closing the database deletes its
// file. Calling it again does nothing.
void Database::finishCreation()
{
    DatabaseImpl& d = impl();
    if (!d.pending)
        return;
    // Workspace transactions are savepoints inside the creation transaction. A COMMIT would end
    // them too, while the workspace still counted them as open.
    if (!d.savepoints.empty())
        throw DaoError(err::InvalidArgument, "A transaction is still open; commit or roll it back first.");
    // pending is cleared after the COMMIT has succeeded, so a failed commit still leaves the file
    // marked for removal.
    d.exec("COMMIT");
    d.pending = false;
    detail::useWal(d);
}

std::vector<TableDef> Database::tableDefs() const
{
    return impl().catalog();
}

// Returns a copy, which stays valid when the catalogue is reloaded.
TableDef Database::tableDef(std::string_view name) const
{
    const TableDef* t = impl().findTable(name);
    if (!t)
        throw DaoError(err::ItemNotFound, "Item not found in this collection.");
    return *t;
}

bool Database::hasTable(std::string_view name) const
{
    return impl().findTable(name) != nullptr;
}

void Database::appendTableDef(const TableDef& def)
{
    impl().createTable(def);
}

std::vector<std::string> Database::queryPlan(std::string_view jetSelect,
                                             const std::vector<Value>& params) const
{
    DatabaseImpl& d = impl();
    const JetStatement st = d.translate(jetSelect, params);
    if (st.kind != JetStatement::Kind::Select)
        throw DaoError(err::InvalidArgument, "Invalid operation: only a select query has a plan here.");
    // For a select on one existing table the plan shown is that of keysetSql; otherwise it is that
    // of the full statement.
    const bool keyset = st.singleTable && d.findTable(st.table);
    detail::Stmt s = d.prepare("EXPLAIN QUERY PLAN " + (keyset ? st.keysetSql : st.sql));
    d.bindAll(s.get(), st.params);
    std::vector<std::string> out;
    while (d.step(s.get()) == SQLITE_ROW)
        out.push_back(DatabaseImpl::column(s.get(), 3).toText());
    return out;
}

// Asks the schema directly, because loadCatalog leaves lookup indexes out of the table
// definitions.
std::vector<std::string> Database::lookupIndexes(std::string_view table) const
{
    DatabaseImpl& d = impl();
    const TableDef* t = d.findTable(table);
    if (!t)
        throw DaoError(err::ItemNotFound, "Item not found in this collection.");
    const std::string prefix = t->name() + "__~";
    detail::Stmt s = d.prepare("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 AND "
                               "sql IS NOT NULL ORDER BY rowid");
    d.bind(s.get(), 1, Value(t->name()));
    std::vector<std::string> out;
    while (d.step(s.get()) == SQLITE_ROW) {
        const std::string name = DatabaseImpl::column(s.get(), 0).toText();
        // The tilde is part of the index name and is kept: for the table Sites the prefix
        // "Sites__~" has 8 characters, so "Sites__~Url" is cut at 7 and gives "~Url".
        if (detail::startsWith(name, prefix))
            out.push_back(name.substr(prefix.size() - 1));
    }
    return out;
}

// Returns true when it created the index and false when one of that name exists. The comparison is
// by name alone, so a changed field list needs a new name.
bool Database::ensureLookupIndex(std::string_view table, const Index& index)
{
    DatabaseImpl& d = impl();
    const TableDef* t = d.findTable(table);
    if (!t)
        throw DaoError(err::ItemNotFound, "Item not found in this collection.");
    if (!isLookupIndexName(index.name) || index.primary || index.unique || index.fields.empty())
        throw DaoError(err::InvalidArgument, "Invalid argument: '" + index.name + "' is not a lookup index.");
    for (const std::string& have : lookupIndexes(t->name()))
        if (sameName(have, index.name))
            return false;
    std::string sql = "CREATE INDEX " + quoteIdentifier(t->name() + "__" + index.name) + " ON " +
                      quoteIdentifier(t->name()) + " (";
    for (size_t i = 0; i < index.fields.size(); ++i) {
        const Field* f = t->findField(index.fields[i]);
        if (!f)
            throw DaoError(err::ItemNotFound, "Item not found in this collection.");
        sql += (i ? ", " : "") + quoteIdentifier(f->name);
    }
    d.exec(sql + ")");
    // t points into the catalogue, so its last use has to come before this call.
    d.catalogChanged();
    return true;
}

void Database::deleteTable(std::string_view name)
{
    DatabaseImpl& d = impl();
    const TableDef* t = d.findTable(name);
    if (!t)
        throw DaoError(err::ItemNotFound, "Item not found in this collection.");
    // Checked before anything is touched, so a refusal leaves the table and the cached statements
    // as they were.
    if (d.tableInUse(name))
        throw DaoError(err::TableInUse, "The database engine could not lock table '" + t->name() +
                                            "' because it is already in use by another person or process.");
    // Statements compiled against the table are dropped along with it, and those still in use are
    // kept from returning to the cache.
    d.dropCachedStatements();
    d.exec("DROP TABLE " + quoteIdentifier(t->name()));
    d.catalogChanged();
}

std::uint64_t Database::rollbackCount() const
{
    return impl().rollbacks;
}

long Database::recordsAffected() const
{
    return impl().recordsAffected;
}

// Hooks run in the order they were added, after the connection is closed, so they cannot query
// this database any more.
void Database::onClose(std::function<void()> hook)
{
    impl().closeHooks.push_back(std::move(hook));
}

// Throws when the database is already closed, because impl() does; check isOpen first where that
// can happen.
void Database::close()
{
    impl().closeNow();
}

void Database::execute(std::string_view jetSql, const std::vector<Value>& params)
{
    DatabaseImpl& d = impl();
    JetStatement st = d.translate(jetSql, params);
    // Reset after the translation, so a text that fails to translate leaves the previous count.
    // Statements that change no rows, such as DROP TABLE, leave it at 0.
    d.recordsAffected = 0;
    // Gives the Jet message for a missing table before SQLite is asked. The reference points into
    // the catalogue and is good until that is reloaded.
    auto requireTable = [&](const std::string& name) -> const TableDef& {
        const TableDef* t = d.findTable(name);
        if (!t)
            throw DaoError(err::NoSuchTable,
                           "The database engine cannot find the input table or query '" + name +
                               "'. Make sure it exists and that its name is spelled correctly.");
        return *t;
    };
    switch (st.kind) {
    case JetStatement::Kind::Select:
        throw DaoError(err::InvalidArgument, "Cannot execute a select query.");
    case JetStatement::Kind::Update:
    case JetStatement::Kind::Delete: {
        requireTable(st.table);
        detail::Stmt s = d.prepare(st.sql);
        d.bindAll(s.get(), st.params);
        d.step(s.get());
        // sqlite3_changes reports the last completed insert, update or delete, so it is read right
        // after the step and before other SQL can run.
        d.recordsAffected = sqlite3_changes(d.db);
        break;
    }
    case JetStatement::Kind::DropTable: {
        const TableDef& t = requireTable(st.table);
        if (d.tableInUse(st.table))
            throw DaoError(err::TableInUse,
                           "The database engine could not lock table '" + t.name() +
                               "' because it is already in use by another person or process.");
        d.dropCachedStatements();
        d.exec(st.sql);
        d.catalogChanged();
        break;
    }
    case JetStatement::Kind::CreateIndex: {
        const TableDef& t = requireTable(st.table);
        for (const std::string& f : st.indexFields)
            if (!t.findField(f))
                throw DaoError(err::ItemNotFound, "Item not found in this collection.");
        if (t.findIndex(st.indexName))
            throw DaoError(err::IndexExists, "Index '" + st.indexName + "' already exists.");
        d.exec(st.sql);
        d.catalogChanged();
        break;
    }
    case JetStatement::Kind::SelectInto: {
        // Copied rather than referenced, since the statements below change the schema while the
        // fields are still wanted.
        TableDef source = requireTable(st.sourceTable);
        if (d.findTable(st.table))
            throw DaoError(err::TableExists, "Table '" + st.table + "' already exists.");
        // A make-table query copies the fields (types, sizes, zero-length rules), not the keys.
        TableDef target(st.table);
        for (Field f : source.fields()) {
            // Left in place, the flag would make tableDdl give the copy a primary key of its own.
            f.attributes &= ~dbAutoIncrField;
            target.appendField(std::move(f));
        }
        const std::vector<std::string> ddl = detail::tableDdl(target);
        // Creating and filling the table form one unit, so a failing insert leaves no empty table
        // behind.
        d.atomically([&] {
            for (const std::string& s : ddl)
                d.exec(s);
            // SQLite can compile the INSERT just once its target exists, so it is prepared inside
            // the transaction, after the DDL.
            detail::Stmt s = d.prepare("INSERT INTO " + quoteIdentifier(st.table) + " " + st.sql);
            d.bindAll(s.get(), st.params);
            d.step(s.get());
            d.recordsAffected = sqlite3_changes(d.db);
        });
        d.catalogChanged();
        break;
    }
    }
}

// --- Workspace ---

struct Workspace::State
{
    // Weak references: the workspace does not keep a database alive, which closes when its last
    // owner lets go.
    std::vector<std::weak_ptr<DatabaseImpl>> databases;
    // Nesting depth shared by the databases of this workspace; 0 means no transaction is open.
    int level = 0;

    // Returns owning pointers, so the databases stay alive while the caller loops over them, and
    // forgets the entries that are closed or gone.
    std::vector<std::shared_ptr<DatabaseImpl>> open()
    {
        std::vector<std::shared_ptr<DatabaseImpl>> out;
        std::vector<std::weak_ptr<DatabaseImpl>> keep;
        for (auto& w : databases)
            if (auto d = w.lock(); d && d->isOpen()) {
                out.push_back(d);
                keep.push_back(w);
            }
        databases = std::move(keep);
        return out;
    }
};

// Created on first use and shared by its callers, so they also share one transaction level.
Workspace& Workspace::defaultWorkspace()
{
    static Workspace ws;
    return ws;
}

Workspace::Workspace() : m_state(std::make_unique<State>()) {}
// Defaulted here and not in the class, because unique_ptr needs the complete State to delete it.
Workspace::~Workspace() = default;

namespace {

// Opens the file through the VFS named by logVfsName and wraps the handle. No setting is made
// here; the callers follow with configureConnection.
std::shared_ptr<DatabaseImpl> openConnection(const std::string& path, int flags, bool readOnly)
{
    auto d = std::make_shared<DatabaseImpl>();
    d->path = path;
    d->readOnly = readOnly;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, detail::logVfsName());
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and the message is stored in
        // it. It is lent to d so that error can read it, then closed and taken away again so the
        // destructor does not close it twice.
        d->db = db;
        DaoError e = d->error(db ? sqlite3_extended_errcode(db) : rc);
        if (rc == SQLITE_CANTOPEN)
            e = DaoError(err::CannotOpen, "Could not open '" + path + "': " + std::strerror(errno) + ".");
        sqlite3_close_v2(db);
        d->db = nullptr;
        throw e;
    }
    d->db = db;
    return d;
}

} // namespace

// Makes a new file and returns it with an exclusive transaction open. Tables created from here on
// belong to that transaction until finishCreation commits it.
Database Workspace::createDatabase(const std::string& path, std::string_view)
{
    if (path.empty())
        throw DaoError(err::FileNotFound, "Could not find file ''.");
    // O_EXCL: the test and the claim are one step, so an existing file is never taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            throw DaoError(err::AlreadyExists, "Database already exists.");
        throw DaoError(err::CannotOpen, "Could not create '" + path + "': " + std::strerror(errno) + ".");
    }
    ::close(fd);
    std::shared_ptr<DatabaseImpl> d;
    try {
        // The file exists by now, so SQLite opens it without permission to create one.
        d = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, false);
        d->pending = true; // from here on, closing removes the file
        // A rollback journal while the file is made, so its header (our application id) is in the
        // file itself once creation commits, where openDatabase looks for it before SQLite does.
        detail::configureConnection(*d, true, false);
        d->exec("BEGIN EXCLUSIVE");
        // These two values land in the file header, where openDatabase reads them at offsets 68
        // and 60.
        d->exec("PRAGMA application_id = " + std::to_string(kApplicationId));
        d->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    } catch (...) {
        // Once a connection exists, closeNow rolls back and deletes the file, because pending is
        // set. If opening failed there is no such object, and the empty file is removed directly.
        if (d)
            d->closeNow();
        else
            ::unlink(path.c_str());
        throw;
    }
    m_state->databases.push_back(d);
    return Database(d);
}

// Examines the path and header before SQLite sees the file, so the caller learns whether it is
// missing, of another format or not writable. Then it connects, takes the lock and loads the
// catalogue; a failure in any of these closes the connection again.
Database Workspace::openDatabase(const std::string& path, bool exclusive, bool readOnly)
{
    struct stat st
    {
    };
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // The empty path is tested first, since stat was not called for it and errno would be left
        // over from something else.
        if (path.empty() || errno == ENOENT || errno == ENOTDIR)
            throw DaoError(err::FileNotFound, "Could not find file '" + path + "'.");
        throw DaoError(err::CannotOpen, "Could not open '" + path + "': " + std::strerror(errno) + ".");
    }
    // Directories, devices and pipes are refused here; opening a pipe for reading could block.
    if (!S_ISREG(st.st_mode))
        throw DaoError(err::UnrecognizedFormat, "Unrecognized database format '" + path + "'.");
    unsigned char header[100];
    const int hr = detail::readHeader(path, header);
    if (hr > 0)
        throw DaoError(err::CannotOpen, "Could not open '" + path + "': " + std::strerror(hr) + ".");
    // The 16 bytes are the 15 visible characters and the closing NUL. An equal or lower user
    // version is accepted, and a higher one is refused as a format this code does not know.
    if (hr < 0 || std::memcmp(header, "SQLite format 3", 16) != 0 ||
        detail::bigEndian32(header + 68) != kApplicationId ||
        detail::bigEndian32(header + 60) > kSchemaVersion)
        throw DaoError(err::UnrecognizedFormat, "Unrecognized database format '" + path + "'.");

    // SQLite opens a file it may not write for reading without a word, and then fails at its first
    // write with "disk I/O error": say what is wrong before that. The log file goes beside it.
    if (!readOnly) {
        // "/data/a.db" gives the folder "/data/". For plain "a.db" find_last_of returns npos, npos
        // + 1 wraps to 0, and the empty result becomes ".".
        const std::string slash = path.substr(0, path.find_last_of('/') + 1);
        const std::string folder = slash.empty() ? std::string(".") : slash;
        if (::access(path.c_str(), W_OK) != 0)
            throw DaoError(err::CannotOpen,
                           "The file '" + path + "' cannot be written: " + std::strerror(errno) + ".");
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            throw DaoError(err::CannotOpen, "The file '" + path +
                                                "' cannot be written: its folder cannot be (" +
                                                std::strerror(errno) + ").");
    }
    auto d = openConnection(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, readOnly);
    // SQLite may still have fallen back to reading, so the connection itself is asked as well.
    if (!readOnly && sqlite3_db_readonly(d->db, "main") == 1) {
        d->closeNow();
        throw DaoError(err::CannotOpen, "The file '" + path + "' cannot be written.");
    }
    try {
        // Comes before the lock: in exclusive locking mode SQLite keeps the lock past the COMMIT.
        // In the shared case a plain BEGIN touches nothing until a statement reads, so the
        // count(*) is what makes a locked or damaged file show up now.
        detail::configureConnection(*d, exclusive, true);
        // Take the lock now, so a second program is refused at its open rather than mid-run.
        if (exclusive && !readOnly)
            d->exec("BEGIN EXCLUSIVE; COMMIT");
        else
            d->exec("BEGIN; SELECT count(*) FROM sqlite_schema; COMMIT");
        // Asked again through SQLite, which also sees a header page that is still in the log and
        // not yet in the file.
        detail::Stmt s = d->prepare("PRAGMA application_id");
        if (d->step(s.get()) != SQLITE_ROW || sqlite3_column_int(s.get(), 0) != kApplicationId)
            throw DaoError(err::UnrecognizedFormat, "Unrecognized database format '" + path + "'.");
        // Loaded now so that a schema that cannot be read fails the open instead of a later call.
        d->catalog();
    } catch (...) {
        d->closeNow();
        throw;
    }
    m_state->databases.push_back(d);
    return Database(d);
}

// Sets a savepoint named after the new level in the databases open now. One opened later takes no
// part in the levels already running, which is why each database keeps its own list: opened at
// level 1, it holds just {2} after the next beginTrans.
void Workspace::beginTrans()
{
    const int level = m_state->level + 1;
    for (auto& d : m_state->open()) {
        d->exec("SAVEPOINT dao_trans_" + std::to_string(level));
        d->savepoints.push_back(level);
    }
    m_state->level = level;
}

void Workspace::commitTrans()
{
    if (m_state->level == 0)
        throw DaoError(
            err::NoTransaction,
            "You tried to commit or rollback a transaction without first beginning a transaction.");
    const int level = m_state->level;
    for (auto& d : m_state->open()) {
        // A database opened after this level began has no savepoint for it and is passed over.
        if (!d->savepoints.empty() && d->savepoints.back() == level) {
            // Releasing an inner savepoint hands its changes to the one around it. Releasing the
            // outermost one commits, unless the database is still in its creation transaction.
            d->exec("RELEASE dao_trans_" + std::to_string(level));
            d->savepoints.pop_back();
        }
    }
    m_state->level = level - 1;
}

void Workspace::rollback()
{
    if (m_state->level == 0)
        throw DaoError(
            err::NoTransaction,
            "You tried to commit or rollback a transaction without first beginning a transaction.");
    const int level = m_state->level;
    // The level, the savepoint list and the counters are settled before the SQL runs, so they hold
    // even when exec throws.
    m_state->level = level - 1;
    for (auto& d : m_state->open()) {
        if (!d->savepoints.empty() && d->savepoints.back() == level) {
            d->savepoints.pop_back();
            const std::string n = "dao_trans_" + std::to_string(level);
            // Makes stamp() differ from values taken earlier, since SQLite's own change count does
            // not go back with the rows.
            ++d->rollbacks;
            // Tables and indexes created or dropped inside the transaction are undone too, so the
            // loaded definitions may no longer fit.
            d->catalogChanged();
            // ROLLBACK TO undoes the changes but leaves the savepoint standing; the RELEASE
            // removes it.
            d->exec("ROLLBACK TO " + n + "; RELEASE " + n);
        }
    }
}

int Workspace::transactionLevel() const
{
    return m_state->level;
}

} // namespace dao
