#pragma once
// A recordset: rows of one table or of a Jet SQL query, a current row, and an edit buffer.
//
// Three types, as DAO has them (Database::openRecordset makes them):
//   Table     the whole table. setIndex() names one of its indexes; the rows then run in that
//             index's order and seek("=", keys...) positions on the first row whose key equals
//             the keys (text compared as Jet does: case and trailing blanks ignored) and sets
//             noMatch(). Without an index the rows run in insertion order.
//   Dynaset   a keyset: the row ids a single-table query selects are taken when it opens, and
//             each row is read again by its id on every move, so edits made meanwhile are seen
//             and a row deleted meanwhile is skipped (never an error). Rows added later are not
//             members; open a new dynaset to meet them. Queries that are not one plain table
//             (joins, unions, aggregates, DISTINCT) open as snapshots instead.
//   Snapshot  the rows materialised when it opens; read-only (writes give 3027).
// A new recordset stands on its first row (eof() and bof() both true when there is none).
//
// Writing: addNew() or edit(), setField() for each field, then update(); cancelUpdate() drops
// the buffer, and moving elsewhere drops it too. update() checks the whole row against the
// catalog before it writes: Text sizes (3163), zero length (3315), Long range (3349), primary key
// fields not Null (3058); SQLite then refuses duplicate keys (3022). Assigning an auto-increment
// field is 3164. After addNew()+update() the current row is the one that was current before, and
// lastAutoNumber() / lastModified() give the new row. deleteRow() removes the current row, which
// then reads as deleted (3167) until the next move.
//
// Field access without a current row is 3021; an unknown field name 3265; any use after close()
// or after the database closed is 3420.
//
//   dao::Recordset rs = db.openRecordset("INITable", dao::RecordsetType::Table);
//   rs.setIndex("ItemKeyIndex");
//   rs.seek("=", {"StartURLCount"});
//   std::string value = rs.noMatch() ? "" : rs.field("ItemValue").toText();
//
//   dao::Recordset q = db.openRecordset("select * from SiteTable where [DoTest] = TRUE",
//                                       dao::RecordsetType::Dynaset);
//   for (; !q.eof(); q.moveNext()) { long n = q.field("RecNumber").toLong(); ... }
#include "platform/dao/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

// DAO's numbers.
enum class RecordsetType { Table = 1, Dynaset = 2, Snapshot = 4 };
enum class EditMode { None = 0, Edit = 1, AddNew = 2 };

// Identifies a row of the recordset's table (its SQLite rowid); 0 for none.
using Bookmark = std::int64_t;

namespace detail {
class RecordsetImpl;
}

class Recordset
{
public:
    Recordset() = default; // not open

    bool isOpen() const;
    RecordsetType type() const;
    // The table a Table or Dynaset recordset reads (empty for a snapshot of a join or union).
    std::string tableName() const;
    // False for snapshots and for read-only databases.
    bool updatable() const;

    // Table-type only (3251 otherwise). An empty name clears the index; an unknown one is 3265.
    void setIndex(std::string_view indexName);
    std::string index() const;
    // comparison is one of "=", ">=", ">", "<=", "<"; keys may be fewer than the index fields.
    // Without a current index: 3019. Sets noMatch(); without a match there is no current row.
    void seek(std::string_view comparison, const std::vector<Value>& keys);
    bool noMatch() const;

    void moveFirst();
    void moveLast();
    void moveNext();     // at the last row it goes to EOF; at EOF it is 3021
    void movePrevious(); // at the first row it goes to BOF; at BOF it is 3021
    bool eof() const;
    bool bof() const;
    // Table: rows in the table now. Dynaset: keyset members not deleted through it. Snapshot: rows.
    long recordCount() const;

    // Names of the fields in order (catalog order for a table, select-list order for a query).
    std::vector<std::string> fieldNames() const;
    // The current row's value (or the edit buffer's value while editing). Boolean fields read as
    // Kind::Boolean, Single fields as Kind::Double.
    Value field(std::string_view name) const;
    Value field(int ordinal) const;

    void addNew();
    void edit();
    void setField(std::string_view name, const Value& value);
    void update();
    void cancelUpdate();
    void deleteRow();
    EditMode editMode() const;

    Bookmark bookmark() const;           // of the current row; 3021 without one
    void setBookmark(Bookmark bookmark); // 3167 when that row is gone
    Bookmark lastModified() const;       // the row the last update() wrote; 0 before any
    // The auto-increment value of the row the last addNew()+update() made; Null when the table
    // has no auto-increment field or nothing was added yet.
    Value lastAutoNumber() const;

    void close(); // idempotent

private:
    friend class Database;
    explicit Recordset(std::shared_ptr<detail::RecordsetImpl> impl) : m_impl(std::move(impl)) {}
    detail::RecordsetImpl& impl() const;

    std::shared_ptr<detail::RecordsetImpl> m_impl;
};

} // namespace dao
