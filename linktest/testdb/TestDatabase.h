#pragma once
// The test database connection of the link-test program: one test database file at a time, opened
// exclusively, with its seven tables (INITable, HostIPTable, ExclusionTable, UniqueURL, LongURL,
// MiscErrors, SiteTable) and the table recordsets a run keeps open on them.
//
// Every routine here works on the program-wide values (program().databasePath, databaseOpen) and
// reports its own failures: it shows the critical box of the database routines through
// linktest::prompter(), closes the database where that is its convention, and returns false. The
// caller only abandons what it was doing.
//
// Guarantees:
//   - CreateDataBase never overwrites a file, and a creation that fails leaves no file behind: the
//     seven tables are built in one transaction and the file exists only once all are there.
//   - OpenDataBase never creates a file, and holds the file exclusively until CloseDataBase; a
//     second program opening it gets OpenDataBase's message. With a database already open it
//     returns at once when that is the file at databasePath, and otherwise closes it before it
//     opens the other one, so no routine ever writes into the previous test's file.
//   - Opening and closing clear the state bound to a connection (ConnectionCaches.h) and the run
//     recordsets; after any close, OpenAllTables must run again before the record routines.
//
//   linktest::FinishSetUp();                       // once, at start-up
//   linktest::program().databasePath = "/home/me/site.mdb";
//   if (!linktest::CreateDataBase()) return;       // the box has been shown
//   if (!linktest::OpenAllTables()) return;
//   dao::Recordset& ini = linktest::runTables().INITable;
//   ...
//   linktest::CloseDataBase();
#include "platform/dao/Database.h"

#include <functional>
#include <string>
#include <vector>

namespace linktest {

// Program-wide set-up, once from the main window's start-up, after the program folders are in
// program(): help file, parse file path, default settings (SetConfigDefaults), the database
// workspace, the database folder (created when missing), one pass of pending events. On failure it
// shows "FinishSetUp: An error occurred during program initialization" and returns false: the
// caller then ends the program.
bool FinishSetUp();

bool OpenDataBase();
// Closes the connection and every recordset on it. Called with no database open it fails and shows
// its message (callers test program().databaseOpen first).
bool CloseDataBase();
// Opens the database when it is closed, then one table-type recordset on each table (no current
// index), replacing the previous ones.
bool OpenAllTables();
// Creates a new test database at program().databasePath with its seven tables; it stays open.
bool CreateDataBase();

// Each builds one table with its fields and indexes in the open database. CreateDataBase uses them;
// the set-up of a new test deletes a table and builds it again with them.
bool CreateINITable();
bool CreateHostIPTable();
bool CreateExclusionTable();
bool CreateUniqueURLTable();
bool CreateLongURLTable(); // also clears longURLCache() and queueCursor(): what they held is gone
bool CreateMiscErrTable();
bool CreateSiteMapTable();

// The open connection (not open while program().databaseOpen is false).
dao::Database& database();
// The database engine's workspace that every create and open goes through.
dao::Workspace& workspace();

// The table recordsets of a run, one per table, opened by OpenAllTables and valid until the
// database closes. The record routines set the current index before each seek.
struct RunRecordsets
{
    dao::Recordset SiteTable;
    dao::Recordset HostIPTable;
    dao::Recordset ExclusionTable;
    dao::Recordset UniqueURL;
    dao::Recordset LongURL;
    dao::Recordset MiscErrors;
    dao::Recordset INITable;

    void closeAll();
};
RunRecordsets& runTables();

// --- The failure report of the database routines ---------------------------------------------
//
// One critical box, titled with the program title:
//     <routine>: An error occurred while <activity>
//     <context lines, each "Label: value" ...>
//     Error code: <number>
//     Error message: <description>
// then, with CloseAfter::Database, the given recordset is closed and CloseDataBase runs (only when
// a database is open: with none there is nothing to close and no second box). Returns false, so a
// routine can end with `return reportDatabaseFailure(...)`.
//
//   } catch (const dao::DaoError& e) {
//       return linktest::reportDatabaseFailure("UpdateINI", "updating the test Parameter Table",
//                                              {"Item Key: " + key}, e, &rs);
//   }
enum class CloseAfter { Database, Nothing };

bool reportDatabaseFailure(const std::string& routine, const std::string& activity,
                           const std::vector<std::string>& context, int number,
                           const std::string& description, dao::Recordset* recordset = nullptr,
                           CloseAfter after = CloseAfter::Database);
bool reportDatabaseFailure(const std::string& routine, const std::string& activity,
                           const std::vector<std::string>& context, const dao::DaoError& error,
                           dao::Recordset* recordset = nullptr, CloseAfter after = CloseAfter::Database);

// The text of that box, for routines that need it without showing it.
std::string databaseFailureText(const std::string& routine, const std::string& activity,
                                const std::vector<std::string>& context, int number,
                                const std::string& description);

// The window code installs what "restore the default mouse pointer" means (this library links no
// widgets); until then it does nothing.
void setDefaultPointerRestorer(std::function<void()> restore);
void restoreDefaultPointer();

namespace testing {
// Runs just before a table definition is appended to the database; a test throws a dao::DaoError
// from it to make that table's creation fail. Empty function: none.
void setBeforeAppendTableHook(std::function<void(const std::string& table)> hook);
} // namespace testing

} // namespace linktest
