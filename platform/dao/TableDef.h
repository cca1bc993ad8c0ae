#pragma once
// Catalog objects: the definition of one table (its fields in order and its indexes), as built
// before Database::appendTableDef and as read back from an existing database file.
//
// The catalog is the single source for everything the layer does with a table: the SQLite DDL,
// the checks made before a row is written (sizes, zero length, ranges, keys), Seek and the field
// lists of recordsets. It is stored in the SQLite schema itself, so Database::tableDefs() of a
// reopened file gives back the same types, sizes, zero-length rules and indexes:
//
//   Jet             SQLite column                                  read back from
//   Text(n)         TEXT(n) COLLATE JETTEXT + CHECK "F.size"        declared type
//     no zero len   + CHECK "F.notempty" (length > 0; Null allowed) constraint name
//   Long            INTEGER + CHECK "F.range" (32 bits)             declared type
//   Long, auto      INTEGER PRIMARY KEY AUTOINCREMENT               AUTOINCREMENT
//   Single          FLOAT (REAL affinity; rounded to float on write) declared type
//   Double          DOUBLE (REAL affinity)                          declared type
//   Boolean         BOOLEAN NOT NULL DEFAULT 0 + CHECK "F.boolean"  declared type
//   primary index   CONSTRAINT "<Index>" PRIMARY KEY (...), fields NOT NULL
//   other index     CREATE [UNIQUE] INDEX "<Table>__<Index>"       (index names are per table in Jet)
//   lookup index    CREATE INDEX "<Table>__~<Name>"                 not read back (see below)
//
// A lookup index (its name begins with '~', never unique or primary) only makes queries faster:
// it is built with the table, but tableDefs() does not list it, so the definition users see is the
// one the table was made with. Database::lookupIndexes names them; Database::ensureLookupIndex adds
// one to a file made before it existed.
//
// Field attributes are kept as given on a definition; read back they are what Jet reports for a
// stored field: 34 (variable, updatable) for Text, 48 (auto-increment, updatable) for an
// auto-increment Long, 32 for the rest. Only dbAutoIncrField changes behaviour.
//
//   dao::TableDef t("INITable");
//   t.appendField(dao::Field("ItemKey", dao::FieldType::Text, 40, dao::dbVariableField));
//   t.appendField(dao::Field("ItemValue", dao::FieldType::Text, 255, 34, /*allowZeroLength=*/true));
//   t.appendIndex(dao::Index("ItemKeyIndex", {"ItemKey"}, /*primary=*/true));
//   t.appendIndex(dao::Index("~ValueLookup", {"ItemValue"}));   // speed only, not in the catalog
//   db.appendTableDef(t);
#include <string>
#include <string_view>
#include <vector>

namespace dao {

// Values as DAO numbers them.
enum class FieldType { Boolean = 1, Long = 4, Single = 6, Double = 7, Text = 10 };

// DAO field attribute bits.
inline constexpr long dbFixedField = 1;
inline constexpr long dbVariableField = 2;
inline constexpr long dbAutoIncrField = 16;
inline constexpr long dbUpdatableField = 32;

// Jet's default and largest Text size.
inline constexpr int kDefaultTextSize = 50;
inline constexpr int kMaxTextSize = 255;

struct Field
{
    Field() = default;
    Field(std::string name, FieldType type, int size = 0, long attributes = 0, bool allowZeroLength = false)
        : name(std::move(name)), type(type), size(size), attributes(attributes),
          allowZeroLength(allowZeroLength)
    {
    }

    std::string name;
    FieldType type = FieldType::Text;
    int size = 0; // characters, Text only; 0 means kDefaultTextSize
    long attributes = 0;
    bool allowZeroLength = false; // Text only; Null is always allowed (no field is required)

    bool autoIncrement() const { return type == FieldType::Long && (attributes & dbAutoIncrField); }
    int textSize() const { return size > 0 ? size : kDefaultTextSize; }
};

struct Index
{
    Index() = default;
    Index(std::string name, std::vector<std::string> fields, bool primary = false, bool unique = false)
        : name(std::move(name)), fields(std::move(fields)), primary(primary), unique(unique || primary)
    {
    }

    std::string name;
    std::vector<std::string> fields; // ascending, in key order
    bool primary = false;            // implies unique and non-Null key fields
    bool unique = false;
};

class TableDef
{
public:
    TableDef() = default;
    explicit TableDef(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }

    // Appending checks names only (empty or a duplicate: DaoError 3001); types, sizes and index
    // fields are checked by Database::appendTableDef.
    void appendField(Field field);
    void appendIndex(Index index);

    const std::vector<Field>& fields() const { return m_fields; }
    const std::vector<Index>& indexes() const { return m_indexes; }

    // Case-insensitive look-ups, as Jet names are; nullptr when absent.
    const Field* findField(std::string_view name) const;
    const Index* findIndex(std::string_view name) const;
    const Index* primaryIndex() const;

private:
    std::string m_name;
    std::vector<Field> m_fields;
    std::vector<Index> m_indexes;
};

// True for the name of a lookup index ('~' first).
inline bool isLookupIndexName(std::string_view name)
{
    return !name.empty() && name.front() == '~';
}

// ASCII case-insensitive equality of two names.
bool sameName(std::string_view a, std::string_view b);

} // namespace dao
