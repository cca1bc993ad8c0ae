#include "platform/dao/Recordset.h"

#include "platform/dao/Internal.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace dao {
namespace detail {

namespace {

DaoError noCurrentRecord()
{
    return DaoError(err::NoCurrentRecord, "No current record.");
}
DaoError recordDeleted()
{
    return DaoError(err::RecordDeleted, "Record is deleted.");
}

bool strictNumber(const std::string& s, double& out)
{
    const char* b = s.c_str();
    while (*b == ' ')
        ++b;
    if (!*b)
        return false;
    char* end = nullptr;
    out = std::strtod(b, &end);
    while (*end == ' ')
        ++end;
    return *end == '\0' && std::isfinite(out);
}

size_t characterCount(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

double numberFor(const Field& f, const Value& v)
{
    if (v.kind() == Value::Kind::Text) {
        double d = 0;
        if (!strictNumber(v.text(), d))
            throw DaoError(err::TypeMismatch, "Data type conversion error (field '" + f.name + "').");
        return d;
    }
    return v.toDouble();
}

// The value as the field stores it, or the Jet error that refuses it.
Value storedValue(const TableDef& def, const Field& f, const Value& v)
{
    switch (f.type) {
    case FieldType::Text: {
        if (v.isNull())
            return v;
        std::string s = v.toText();
        if (characterCount(s) > static_cast<size_t>(f.textSize()))
            throw DaoError(err::FieldTooSmall,
                           "The field is too small to accept the amount of data you attempted to "
                           "add. Try inserting or pasting less data.");
        if (s.empty() && !f.allowZeroLength)
            throw DaoError(err::ZeroLength,
                           "Field '" + def.name() + "." + f.name + "' cannot be a zero-length string.");
        return Value(std::move(s));
    }
    case FieldType::Long: {
        if (v.isNull())
            return v;
        if (v.kind() == Value::Kind::Long) {
            const std::int64_t n = v.toLong();
            if (n < INT32_MIN || n > INT32_MAX)
                throw DaoError(err::NumericOverflow, "Numeric field overflow.");
            return v;
        }
        const double d = std::nearbyint(numberFor(f, v));
        if (!(d >= INT32_MIN && d <= INT32_MAX))
            throw DaoError(err::NumericOverflow, "Numeric field overflow.");
        return Value(static_cast<long long>(d));
    }
    case FieldType::Single: {
        if (v.isNull())
            return v;
        const double d = numberFor(f, v);
        if (std::fabs(d) > FLT_MAX)
            throw DaoError(err::NumericOverflow, "Numeric field overflow.");
        return Value(static_cast<double>(static_cast<float>(d)));
    }
    case FieldType::Double:
        if (v.isNull())
            return v;
        return Value(numberFor(f, v));
    case FieldType::Boolean:
        if (v.kind() == Value::Kind::Text) {
            const std::string& s = v.text();
            if (sameName(s, "true") || sameName(s, "yes") || sameName(s, "on"))
                return Value(true);
            if (sameName(s, "false") || sameName(s, "no") || sameName(s, "off") || s.empty())
                return Value(false);
            double d = 0;
            if (!strictNumber(s, d))
                throw DaoError(err::TypeMismatch, "Data type conversion error (field '" + f.name + "').");
            return Value(d != 0);
        }
        return Value(v.toBool());
    }
    return v;
}

} // namespace

void RecordsetImpl::requireOpen() const
{
    if (!open || !db || !db->isOpen())
        throw DaoError(err::ObjectInvalid, "Object invalid or no longer set.");
}

sqlite3_stmt* RecordsetImpl::cached(const std::string& sql)
{
    auto it = statements.find(sql);
    if (it == statements.end())
        it = statements.emplace(sql, db->prepare(sql)).first;
    sqlite3_reset(it->second.get());
    sqlite3_clear_bindings(it->second.get());
    return it->second.get();
}

void RecordsetImpl::invalidate() noexcept
{
    open = false;
    statements.clear();
    rowStmt.reset();
    rows.clear();
    keys.clear();
    row.clear();
    buffer.clear();
    mode = EditMode::None;
}

namespace {

bool tableBacked(const RecordsetImpl& r)
{
    return r.type != RecordsetType::Snapshot;
}

bool readRow(RecordsetImpl& r, std::int64_t rowid)
{
    sqlite3_stmt* s = r.rowStmt.get();
    sqlite3_reset(s);
    r.db->bindAll(s, r.rowParams);
    sqlite3_bind_int64(s, r.rowidParam, rowid);
    const bool found = r.db->step(s) == SQLITE_ROW;
    if (found) {
        const int n = sqlite3_column_count(s);
        r.row.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            r.row[static_cast<size_t>(i)] = DatabaseImpl::column(s, i);
    }
    sqlite3_reset(s);
    r.rowValid = found;
    r.rowStamp = r.db->stamp();
    return found;
}

void dropEdit(RecordsetImpl& r)
{
    r.mode = EditMode::None;
    r.buffer.clear();
}

// Stands on keys[p] when that row still exists.
bool landOn(RecordsetImpl& r, size_t p)
{
    if (!readRow(r, r.keys[p]))
        return false;
    r.at = RecordsetImpl::At::Row;
    r.pos = p;
    r.cur = r.keys[p];
    r.between = false;
    r.rowDeleted = false;
    return true;
}

std::string orderClause(const RecordsetImpl& r)
{
    std::string order = " ORDER BY ";
    for (const std::string& f : r.indexFields)
        order += quoteIdentifier(f) + ", ";
    return order + "rowid";
}

// Table-type: the keyset in the current order, rebuilt whenever rows may have changed.
void ensureKeys(RecordsetImpl& r)
{
    if (r.type != RecordsetType::Table || (r.keysValid && r.keysStamp == r.db->stamp()))
        return;
    std::vector<std::int64_t> old = std::move(r.keys);
    const bool oldValid = r.keysValid;
    const size_t oldPos = r.pos;
    r.keys.clear();
    Stmt s = r.db->prepare("SELECT rowid FROM " + quoteIdentifier(r.table) + orderClause(r));
    while (r.db->step(s.get()) == SQLITE_ROW)
        r.keys.push_back(sqlite3_column_int64(s.get(), 0));
    r.keysValid = true;
    r.keysStamp = r.db->stamp();
    if (r.at != RecordsetImpl::At::Row)
        return;
    std::unordered_map<std::int64_t, size_t> where;
    where.reserve(r.keys.size());
    for (size_t i = 0; i < r.keys.size(); ++i)
        where.emplace(r.keys[i], i);
    if (!r.between) {
        if (auto it = where.find(r.cur); it != where.end()) {
            r.pos = it->second;
            return;
        }
    }
    // The current row is gone: stand just before the first later row that is still there.
    size_t start = old.size();
    if (oldValid && r.between) {
        start = oldPos;
    } else if (oldValid) {
        for (size_t i = 0; i < old.size(); ++i)
            if (old[i] == r.cur) {
                start = i + 1;
                break;
            }
    }
    r.between = true;
    r.pos = r.keys.size();
    for (size_t i = start; i < old.size(); ++i)
        if (auto it = where.find(old[i]); it != where.end()) {
            r.pos = it->second;
            break;
        }
}

void moveTo(RecordsetImpl& r, bool forward, bool fromEnd)
{
    r.requireOpen();
    dropEdit(r);
    r.noMatch = false;
    r.bofToo = false;
    if (!tableBacked(r)) {
        const size_t n = r.rows.size();
        if (fromEnd) {
            if (n == 0) {
                r.at = RecordsetImpl::At::Eof;
                r.bofToo = true;
                return;
            }
            r.at = RecordsetImpl::At::Row;
            r.pos = forward ? 0 : n - 1;
            return;
        }
        if (forward) {
            if (r.at == RecordsetImpl::At::Eof)
                throw noCurrentRecord();
            const size_t p = r.at == RecordsetImpl::At::Bof ? 0 : r.pos + 1;
            if (p >= n) {
                r.at = RecordsetImpl::At::Eof;
            } else {
                r.at = RecordsetImpl::At::Row;
                r.pos = p;
            }
        } else {
            if (r.at == RecordsetImpl::At::Bof)
                throw noCurrentRecord();
            if ((r.at == RecordsetImpl::At::Eof ? n : r.pos) == 0) {
                r.at = RecordsetImpl::At::Bof;
            } else {
                r.pos = (r.at == RecordsetImpl::At::Eof ? n : r.pos) - 1;
                r.at = RecordsetImpl::At::Row;
            }
        }
        return;
    }

    if (fromEnd && r.type == RecordsetType::Table) {
        // First or last row straight from the table: no keyset needed to stand on it.
        std::string order = " ORDER BY ";
        for (const std::string& f : r.indexFields)
            order += quoteIdentifier(f) + (forward ? ", " : " DESC, ");
        order += forward ? "rowid" : "rowid DESC";
        Stmt s = r.db->prepare("SELECT rowid FROM " + quoteIdentifier(r.table) + order + " LIMIT 1");
        if (r.db->step(s.get()) == SQLITE_ROW && readRow(r, sqlite3_column_int64(s.get(), 0))) {
            r.at = RecordsetImpl::At::Row;
            r.cur = sqlite3_column_int64(s.get(), 0);
            r.between = false;
            r.rowDeleted = false;
            r.keysValid = false;
            return;
        }
        r.at = RecordsetImpl::At::Eof;
        r.bofToo = true;
        return;
    }

    ensureKeys(r);
    const size_t n = r.keys.size();
    if (forward) {
        size_t p = 0;
        if (!fromEnd) {
            if (r.at == RecordsetImpl::At::Eof)
                throw noCurrentRecord();
            p = r.at == RecordsetImpl::At::Bof ? 0 : (r.between ? r.pos : r.pos + 1);
        }
        for (; p < n; ++p)
            if (landOn(r, p))
                return;
        r.at = RecordsetImpl::At::Eof;
        if (fromEnd)
            r.bofToo = true;
    } else {
        size_t p = n;
        if (!fromEnd) {
            if (r.at == RecordsetImpl::At::Bof)
                throw noCurrentRecord();
            p = r.at == RecordsetImpl::At::Eof ? n : r.pos;
        }
        while (p > 0) {
            --p;
            if (landOn(r, p))
                return;
        }
        r.at = fromEnd ? RecordsetImpl::At::Eof : RecordsetImpl::At::Bof;
        if (fromEnd)
            r.bofToo = true;
    }
}

// The current row's values, read again when anything may have changed them.
const std::vector<Value>& currentRow(RecordsetImpl& r)
{
    r.requireOpen();
    if (r.at != RecordsetImpl::At::Row)
        throw noCurrentRecord();
    if (!tableBacked(r))
        return r.rows[r.pos];
    if (r.rowDeleted || r.between)
        throw recordDeleted();
    if (!r.rowValid || !(r.rowStamp == r.db->stamp())) {
        if (!readRow(r, r.cur)) {
            r.rowDeleted = true;
            throw recordDeleted();
        }
    }
    return r.row;
}

int columnIndex(const RecordsetImpl& r, std::string_view name)
{
    for (size_t i = 0; i < r.names.size(); ++i)
        if (sameName(r.names[i], name))
            return static_cast<int>(i);
    throw DaoError(err::ItemNotFound, "Item not found in this collection.");
}

void requireUpdatable(const RecordsetImpl& r)
{
    r.requireOpen();
    if (r.type == RecordsetType::Snapshot || r.db->readOnly)
        throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.");
}

int autoFieldIndex(const TableDef& def)
{
    for (size_t i = 0; i < def.fields().size(); ++i)
        if (def.fields()[i].autoIncrement())
            return static_cast<int>(i);
    return -1;
}

bool inPrimary(const TableDef& def, const Field& f)
{
    const Index* p = def.primaryIndex();
    if (!p)
        return false;
    for (const std::string& n : p->fields)
        if (sameName(n, f.name))
            return true;
    return false;
}

} // namespace

} // namespace detail

using detail::RecordsetImpl;

detail::RecordsetImpl& Recordset::impl() const
{
    if (!m_impl)
        throw DaoError(err::ObjectInvalid, "Object invalid or no longer set.");
    m_impl->requireOpen();
    return *m_impl;
}

bool Recordset::isOpen() const
{
    return m_impl && m_impl->open && m_impl->db && m_impl->db->isOpen();
}
RecordsetType Recordset::type() const
{
    return impl().type;
}
std::string Recordset::tableName() const
{
    return impl().table;
}
bool Recordset::updatable() const
{
    const RecordsetImpl& r = impl();
    return r.type != RecordsetType::Snapshot && !r.db->readOnly;
}

void Recordset::setIndex(std::string_view indexName)
{
    RecordsetImpl& r = impl();
    if (r.type != RecordsetType::Table)
        throw DaoError(err::NotSupported, "Operation is not supported for this type of object.");
    if (indexName.empty()) {
        r.indexName.clear();
        r.indexFields.clear();
    } else {
        const Index* ix = r.def.findIndex(indexName);
        if (!ix)
            throw DaoError(err::ItemNotFound, "Item not found in this collection.");
        r.indexName = ix->name;
        r.indexFields.clear();
        for (const std::string& f : ix->fields)
            r.indexFields.push_back(r.def.findField(f)->name);
    }
    r.keysValid = false;
}

std::string Recordset::index() const
{
    return impl().indexName;
}

void Recordset::seek(std::string_view comparison, const std::vector<Value>& keys)
{
    RecordsetImpl& r = impl();
    if (r.type != RecordsetType::Table)
        throw DaoError(err::NotSupported, "Operation is not supported for this type of object.");
    if (r.indexFields.empty())
        throw DaoError(err::NoCurrentIndex, "Operation invalid without a current index.");
    if (keys.empty() || keys.size() > r.indexFields.size())
        throw DaoError(err::InvalidArgument, "Invalid argument.");
    const std::string op(comparison);
    if (op != "=" && op != ">=" && op != ">" && op != "<=" && op != "<")
        throw DaoError(err::InvalidArgument, "Invalid argument.");
    detail::dropEdit(r);
    std::string lhs, rhs;
    for (size_t i = 0; i < keys.size(); ++i) {
        lhs += (i ? ", " : "") + quoteIdentifier(r.indexFields[i]);
        rhs += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    const bool backwards = op[0] == '<';
    std::string where;
    if (op == "=") {
        for (size_t i = 0; i < keys.size(); ++i)
            where += (i ? " AND " : "") + quoteIdentifier(r.indexFields[i]) + " = ?" + std::to_string(i + 1);
    } else {
        where = "(" + lhs + ") " + op + " (" + rhs + ")";
    }
    std::string order = " ORDER BY ";
    for (const std::string& f : r.indexFields)
        order += quoteIdentifier(f) + (backwards ? " DESC, " : ", ");
    order += backwards ? "rowid DESC" : "rowid";
    sqlite3_stmt* s =
        r.cached("SELECT rowid FROM " + quoteIdentifier(r.table) + " WHERE " + where + order + " LIMIT 1");
    r.db->bindAll(s, keys);
    const bool hit = r.db->step(s) == SQLITE_ROW;
    const std::int64_t rowid = hit ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    const bool found = hit && detail::readRow(r, rowid);
    r.bofToo = false;
    if (found) {
        r.at = RecordsetImpl::At::Row;
        r.cur = rowid;
        r.between = false;
        r.rowDeleted = false;
        r.keysValid = false; // the position in the keyset is found again on the next move
        r.noMatch = false;
    } else {
        r.at = RecordsetImpl::At::Eof;
        r.noMatch = true;
    }
}

bool Recordset::noMatch() const
{
    return impl().noMatch;
}

void Recordset::moveFirst()
{
    detail::moveTo(impl(), true, true);
}
void Recordset::moveLast()
{
    detail::moveTo(impl(), false, true);
}
void Recordset::moveNext()
{
    detail::moveTo(impl(), true, false);
}
void Recordset::movePrevious()
{
    detail::moveTo(impl(), false, false);
}

bool Recordset::eof() const
{
    return impl().at == RecordsetImpl::At::Eof;
}
bool Recordset::bof() const
{
    const RecordsetImpl& r = impl();
    return r.at == RecordsetImpl::At::Bof || (r.at == RecordsetImpl::At::Eof && r.bofToo);
}

long Recordset::recordCount() const
{
    RecordsetImpl& r = impl();
    switch (r.type) {
    case RecordsetType::Table: {
        detail::Stmt s = r.db->prepare("SELECT count(*) FROM " + quoteIdentifier(r.table));
        r.db->step(s.get());
        return static_cast<long>(sqlite3_column_int64(s.get(), 0));
    }
    case RecordsetType::Dynaset:
        return static_cast<long>(r.keys.size()) - r.deletedCount;
    case RecordsetType::Snapshot:
        return static_cast<long>(r.rows.size());
    }
    return 0;
}

std::vector<std::string> Recordset::fieldNames() const
{
    return impl().names;
}

Value Recordset::field(std::string_view name) const
{
    RecordsetImpl& r = impl();
    return field(detail::columnIndex(r, name));
}

Value Recordset::field(int ordinal) const
{
    RecordsetImpl& r = impl();
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= r.names.size())
        throw DaoError(err::ItemNotFound, "Item not found in this collection.");
    const size_t col = static_cast<size_t>(ordinal);
    if (r.mode != EditMode::None && r.columnField[col] >= 0) {
        const size_t f = static_cast<size_t>(r.columnField[col]);
        if (r.buffer[f])
            return *r.buffer[f];
        if (r.mode == EditMode::AddNew)
            return r.def.fields()[f].type == FieldType::Boolean ? Value(false) : Value();
    }
    return detail::currentRow(r)[col];
}

void Recordset::addNew()
{
    RecordsetImpl& r = impl();
    detail::requireUpdatable(r);
    r.mode = EditMode::AddNew;
    r.buffer.assign(r.def.fields().size(), std::nullopt);
}

void Recordset::edit()
{
    RecordsetImpl& r = impl();
    detail::requireUpdatable(r);
    detail::dropEdit(r);
    detail::currentRow(r);
    r.mode = EditMode::Edit;
    r.buffer.assign(r.def.fields().size(), std::nullopt);
}

void Recordset::setField(std::string_view name, const Value& value)
{
    RecordsetImpl& r = impl();
    const int col = detail::columnIndex(r, name);
    if (r.mode == EditMode::None)
        throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
    const int f = r.columnField[static_cast<size_t>(col)];
    if (f < 0 || r.def.fields()[static_cast<size_t>(f)].autoIncrement())
        throw DaoError(err::FieldNotUpdatable, "Field cannot be updated.");
    r.buffer[static_cast<size_t>(f)] = value;
}

void Recordset::update()
{
    RecordsetImpl& r = impl();
    if (r.mode == EditMode::None)
        throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
    const auto& fields = r.def.fields();
    // Check the whole row first: nothing is written when any field would be refused.
    std::vector<std::pair<size_t, Value>> values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        const bool set = r.buffer[i].has_value();
        if (set)
            values.emplace_back(i, detail::storedValue(r.def, f, *r.buffer[i]));
        if (!f.autoIncrement() && detail::inPrimary(r.def, f)) {
            const bool isNull = set ? values.back().second.isNull() : r.mode == EditMode::AddNew;
            if (isNull)
                throw DaoError(err::NullInKey, "Index or primary key cannot contain a Null value.");
        }
    }
    const std::string table = quoteIdentifier(r.table);
    if (r.mode == EditMode::AddNew) {
        std::string cols, marks;
        for (size_t k = 0; k < values.size(); ++k) {
            cols += (k ? ", " : "") + quoteIdentifier(fields[values[k].first].name);
            marks += (k ? ", ?" : "?") + std::to_string(k + 1);
        }
        const std::string sql = values.empty()
                                    ? "INSERT INTO " + table + " DEFAULT VALUES"
                                    : "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
        sqlite3_stmt* s = r.cached(sql);
        for (size_t k = 0; k < values.size(); ++k)
            detail::DatabaseImpl::bind(s, static_cast<int>(k + 1), values[k].second);
        r.db->step(s);
        sqlite3_reset(s);
        r.lastModified = sqlite3_last_insert_rowid(r.db->db);
        r.lastAuto =
            detail::autoFieldIndex(r.def) >= 0 ? Value(static_cast<long long>(r.lastModified)) : Value();
    } else {
        // Fields set to the value they hold are left out, so their indexes need no work; one stays
        // when all are the same, as the UPDATE is what notices a row deleted meanwhile.
        if (values.size() > 1 && r.rowValid && r.rowStamp == r.db->stamp()) {
            std::vector<int> columnOf(fields.size(), -1);
            for (size_t c = 0; c < r.columnField.size() && c < r.row.size(); ++c)
                if (r.columnField[c] >= 0)
                    columnOf[static_cast<size_t>(r.columnField[c])] = static_cast<int>(c);
            std::vector<std::pair<size_t, Value>> changed;
            for (auto& [i, v] : values) {
                const int c = columnOf[i];
                if (c < 0 || !(r.row[static_cast<size_t>(c)] == v) ||
                    r.row[static_cast<size_t>(c)].kind() != v.kind())
                    changed.emplace_back(i, std::move(v));
            }
            if (changed.empty())
                changed.push_back(std::move(values.front()));
            values = std::move(changed);
        }
        if (!values.empty()) {
            std::string set;
            for (size_t k = 0; k < values.size(); ++k)
                set += (k ? ", " : "") + quoteIdentifier(fields[values[k].first].name) + " = ?" +
                       std::to_string(k + 1);
            sqlite3_stmt* s = r.cached("UPDATE " + table + " SET " + set + " WHERE rowid = ?" +
                                       std::to_string(values.size() + 1));
            for (size_t k = 0; k < values.size(); ++k)
                detail::DatabaseImpl::bind(s, static_cast<int>(k + 1), values[k].second);
            sqlite3_bind_int64(s, static_cast<int>(values.size() + 1), r.cur);
            r.db->step(s);
            sqlite3_reset(s);
            if (sqlite3_changes(r.db->db) == 0) {
                detail::dropEdit(r);
                r.rowDeleted = true;
                throw detail::recordDeleted();
            }
        }
        // A single Long primary key is SQLite's rowid itself: a new key value moves the row.
        const Index* pk = r.def.primaryIndex();
        if (pk && pk->fields.size() == 1) {
            for (const auto& [i, v] : values)
                if (sameName(fields[i].name, pk->fields[0]) && fields[i].type == FieldType::Long) {
                    if (r.type == RecordsetType::Dynaset && r.pos < r.keys.size() && r.keys[r.pos] == r.cur)
                        r.keys[r.pos] = v.toLong();
                    r.cur = v.toLong();
                }
        }
        r.lastModified = r.cur;
    }
    detail::dropEdit(r);
    r.rowValid = false;
}

void Recordset::cancelUpdate()
{
    RecordsetImpl& r = impl();
    if (r.mode == EditMode::None)
        throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
    detail::dropEdit(r);
}

void Recordset::deleteRow()
{
    RecordsetImpl& r = impl();
    detail::requireUpdatable(r);
    detail::dropEdit(r);
    detail::currentRow(r);
    detail::ensureKeys(r); // know where the row stood, to move on from it afterwards
    sqlite3_stmt* s = r.cached("DELETE FROM " + quoteIdentifier(r.table) + " WHERE rowid = ?1");
    sqlite3_bind_int64(s, 1, r.cur);
    r.db->step(s);
    sqlite3_reset(s);
    r.rowDeleted = true;
    r.rowValid = false;
    if (r.type == RecordsetType::Dynaset)
        ++r.deletedCount;
}

EditMode Recordset::editMode() const
{
    return impl().mode;
}

Bookmark Recordset::bookmark() const
{
    RecordsetImpl& r = impl();
    if (r.at != RecordsetImpl::At::Row)
        throw detail::noCurrentRecord();
    if (r.type == RecordsetType::Snapshot)
        return static_cast<Bookmark>(r.pos + 1);
    if (r.rowDeleted || r.between)
        throw detail::recordDeleted();
    return r.cur;
}

void Recordset::setBookmark(Bookmark bookmark)
{
    RecordsetImpl& r = impl();
    detail::dropEdit(r);
    r.bofToo = false;
    if (r.type == RecordsetType::Snapshot) {
        if (bookmark < 1 || static_cast<size_t>(bookmark) > r.rows.size())
            throw DaoError(err::InvalidBookmark, "Not a valid bookmark.");
        r.at = RecordsetImpl::At::Row;
        r.pos = static_cast<size_t>(bookmark - 1);
        return;
    }
    if (r.type == RecordsetType::Dynaset) {
        for (size_t p = 0; p < r.keys.size(); ++p)
            if (r.keys[p] == bookmark) {
                if (!detail::landOn(r, p))
                    throw detail::recordDeleted();
                return;
            }
        throw DaoError(err::InvalidBookmark, "Not a valid bookmark.");
    }
    if (!detail::readRow(r, bookmark))
        throw detail::recordDeleted();
    r.at = RecordsetImpl::At::Row;
    r.cur = bookmark;
    r.between = false;
    r.rowDeleted = false;
    r.keysValid = false;
}

Bookmark Recordset::lastModified() const
{
    return impl().lastModified;
}
Value Recordset::lastAutoNumber() const
{
    return impl().lastAuto;
}

void Recordset::close()
{
    if (m_impl)
        m_impl->invalidate();
}

// --- opening ---

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' || s.back() == ';'))
        s.remove_suffix(1);
    return s;
}

void materialise(detail::DatabaseImpl& d, RecordsetImpl& r, const std::string& sql,
                 const std::vector<Value>& params)
{
    detail::Stmt s = d.prepare(sql);
    d.bindAll(s.get(), params);
    const int n = sqlite3_column_count(s.get());
    for (int i = 0; i < n; ++i)
        r.names.emplace_back(sqlite3_column_name(s.get(), i));
    r.columnField.assign(static_cast<size_t>(n), -1);
    while (d.step(s.get()) == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row.push_back(detail::DatabaseImpl::column(s.get(), i));
        r.rows.push_back(std::move(row));
    }
}

} // namespace

Recordset Database::openRecordset(std::string_view source, RecordsetType type,
                                  const std::vector<Value>& params)
{
    detail::DatabaseImpl& d = impl();
    auto r = std::make_shared<RecordsetImpl>(m_impl, type);
    // A table name, bare or in brackets, opens the table; anything else is Jet SQL.
    std::string_view name = trimmed(source);
    bool looksLikeName = false;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']' && name.find(']') == name.size() - 1) {
        name = name.substr(1, name.size() - 2);
        looksLikeName = true;
    } else {
        looksLikeName = !name.empty();
        for (char c : name)
            looksLikeName = looksLikeName && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    }
    const TableDef* table = looksLikeName ? d.findTable(name) : nullptr;

    if (table) {
        r->table = table->name();
        r->def = *table;
        if (type == RecordsetType::Snapshot) {
            materialise(d, *r, "SELECT * FROM " + quoteIdentifier(r->table), {});
        } else {
            std::string list;
            for (size_t i = 0; i < table->fields().size(); ++i) {
                list += (i ? ", " : "") + quoteIdentifier(table->fields()[i].name);
                r->names.push_back(table->fields()[i].name);
                r->columnField.push_back(static_cast<int>(i));
            }
            r->rowStmt =
                d.prepare("SELECT " + list + " FROM " + quoteIdentifier(r->table) + " WHERE rowid = ?1");
            r->rowidParam = 1;
            if (type == RecordsetType::Dynaset) {
                detail::Stmt s =
                    d.prepare("SELECT rowid FROM " + quoteIdentifier(r->table) + " ORDER BY rowid");
                while (d.step(s.get()) == SQLITE_ROW)
                    r->keys.push_back(sqlite3_column_int64(s.get(), 0));
                r->keysValid = true;
            }
            detail::moveTo(*r, true, true);
        }
    } else {
        if (type == RecordsetType::Table) {
            if (looksLikeName)
                throw DaoError(err::NoSuchTable,
                               "The database engine cannot find the input table or query '" +
                                   std::string(name) +
                                   "'. Make sure it exists and that its name is spelled correctly.");
            throw DaoError(err::InvalidArgument,
                           "Invalid argument: a table-type recordset needs a table name.");
        }
        if (looksLikeName)
            throw DaoError(err::NoSuchTable,
                           "The database engine cannot find the input table or query '" + std::string(name) +
                               "'. Make sure it exists and that its name is spelled correctly.");
        JetStatement st = d.translate(source, params);
        if (st.kind != JetStatement::Kind::Select)
            throw DaoError(err::InvalidArgument, "Invalid operation: only a select query opens a recordset.");
        const TableDef* base = st.singleTable ? d.findTable(st.table) : nullptr;
        if (type == RecordsetType::Dynaset && base) {
            r->table = base->name();
            r->def = *base;
            r->rowStmt = d.prepare(st.rowSql);
            r->rowParams = st.params;
            r->rowidParam = static_cast<int>(st.params.size()) + 1;
            const int n = sqlite3_column_count(r->rowStmt.get());
            for (int i = 0; i < n; ++i)
                r->names.emplace_back(sqlite3_column_name(r->rowStmt.get(), i));
            std::vector<int> fieldOf;
            for (const std::string& item : st.itemFields) {
                if (item == "*") {
                    for (size_t i = 0; i < base->fields().size(); ++i)
                        fieldOf.push_back(static_cast<int>(i));
                    continue;
                }
                int f = -1;
                for (size_t i = 0; i < base->fields().size(); ++i)
                    if (!item.empty() && sameName(base->fields()[i].name, item))
                        f = static_cast<int>(i);
                fieldOf.push_back(f);
            }
            if (fieldOf.size() != static_cast<size_t>(n))
                fieldOf.assign(static_cast<size_t>(n), -1);
            r->columnField = std::move(fieldOf);
            detail::Stmt s = d.prepare(st.keysetSql);
            d.bindAll(s.get(), st.params);
            while (d.step(s.get()) == SQLITE_ROW)
                r->keys.push_back(sqlite3_column_int64(s.get(), 0));
            r->keysValid = true;
            detail::moveTo(*r, true, true);
        } else {
            r->type = RecordsetType::Snapshot;
            r->table = st.singleTable ? st.table : std::string();
            materialise(d, *r, st.sql, st.params);
        }
    }
    if (r->type == RecordsetType::Snapshot)
        detail::moveTo(*r, true, true);

    auto& list = d.recordsets;
    std::erase_if(list, [](const std::weak_ptr<RecordsetImpl>& w) {
        auto p = w.lock();
        return !p || !p->open;
    });
    list.push_back(r);
    return Recordset(r);
}

} // namespace dao
