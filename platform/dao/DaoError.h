#pragma once
// The one exception type of the database layer: every failing call of dao:: throws a DaoError.
//
// It carries the Jet error number the link-test messages show ("Error code: ") and a description
// ("Error message: "). Conditions the layer recognises get their Jet number (the constants below);
// any other SQLite failure is 3000 with a description that names the SQLite result code, for
// example "SQLite error SQLITE_IOERR_WRITE (778): disk I/O error".
//
//   try {
//       db.execute("delete from SiteTable where [Tested] = FALSE");
//   } catch (const dao::DaoError& e) {
//       show("Error code: " + std::to_string(e.number) + "\r\nError message: " + e.description);
//   }
#include <stdexcept>
#include <string>

namespace dao {

class DaoError : public std::runtime_error
{
public:
    DaoError(int number, std::string description)
        : std::runtime_error(description), number(number), description(std::move(description))
    {
    }

    int number;
    std::string description;
};

// The numbers the layer raises itself.
namespace err {
inline constexpr int SqliteOther = 3000;        // any SQLite failure without a Jet counterpart
inline constexpr int InvalidArgument = 3001;    // bad Seek comparison, bad key count, bad definition
inline constexpr int TableExists = 3010;        // "Table 'X' already exists."
inline constexpr int NoCurrentIndex = 3019;     // Seek without setIndex
inline constexpr int UpdateWithoutEdit = 3020;  // update/cancelUpdate without addNew/edit
inline constexpr int NoCurrentRecord = 3021;    // field access or edit at EOF/BOF or after NoMatch
inline constexpr int DuplicateKey = 3022;       // unique or primary index would hold a value twice
inline constexpr int FileNotFound = 3024;       // open of a missing file (never created by open)
inline constexpr int ReadOnly = 3027;           // write to a snapshot or a read-only database
inline constexpr int NoTransaction = 3034;      // commitTrans/rollback without beginTrans
inline constexpr int FileInUse = 3045;          // another process or connection holds the file
inline constexpr int CannotOpen = 3051;         // the file exists but cannot be opened (permissions)
inline constexpr int NullInKey = 3058;          // primary key field left Null
inline constexpr int TooFewParameters = 3061;   // '?' placeholders and parameters do not match
inline constexpr int SqlSyntax = 3075;          // the Jet SQL translator refuses the text
inline constexpr int NoSuchTable = 3078;        // a statement names a table that is not there
inline constexpr int InvalidBookmark = 3159;    // setBookmark with a row that is not a member
inline constexpr int FieldTooSmall = 3163;      // text longer than the field's size
inline constexpr int FieldNotUpdatable = 3164;  // assigning an auto-increment field
inline constexpr int RecordDeleted = 3167;      // the current row was deleted
inline constexpr int AlreadyExists = 3204;      // createDatabase over an existing file
inline constexpr int TableInUse = 3211;         // dropping a table an open recordset uses
inline constexpr int NotSupported = 3251;       // Seek/setIndex on a dynaset or snapshot
inline constexpr int ItemNotFound = 3265;       // unknown table, field or index name
inline constexpr int IndexExists = 3284;        // an index of that name is already on the table
inline constexpr int ZeroLength = 3315;         // empty text in a field that refuses it
inline constexpr int UnrecognizedFormat = 3343; // the file is not a test database of ours
inline constexpr int NumericOverflow = 3349;    // Long outside 32 bits
inline constexpr int ObjectInvalid = 3420;      // use of a closed database or recordset
inline constexpr int TypeMismatch = 3421;       // a value that cannot become the field's type
} // namespace err

} // namespace dao
