#include "linktest/testdb/TestDatabase.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/LookupIndexes.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestSettings.h"
#include "platform/files/ProgramFolders.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace linktest {
namespace {

using dao::FieldType;

// Field attributes as a new table records them.
constexpr long kVariable = dao::dbVariableField;
constexpr long kAutoIncrement = dao::dbAutoIncrField;
constexpr long kUpdatable = dao::dbUpdatableField;
constexpr long kVariableUpdatable = dao::dbVariableField | dao::dbUpdatableField;

constexpr bool kZeroLength = true;
constexpr bool kNoZeroLength = false;

struct IndexRow
{
    const char* name;
    std::vector<std::string> fields;
    bool primary;
};

struct TableRows
{
    const char* name;
    std::vector<dao::Field> fields;
    std::vector<IndexRow> indexes;
};

dao::Field text(const char* name, int size, long attributes, bool allowZeroLength)
{
    return dao::Field(name, FieldType::Text, size, attributes, allowZeroLength);
}

dao::Field other(const char* name, FieldType type, long attributes)
{
    return dao::Field(name, type, 0, attributes, false);
}

const TableRows& iniTable()
{
    static const TableRows t{"INITable",
                             {
                                 text("ItemKey", 40, kVariable, kNoZeroLength),
                                 text("ItemValue", 255, kVariableUpdatable, kZeroLength),
                             },
                             {{"ItemKeyIndex", {"ItemKey"}, true}}};
    return t;
}

const TableRows& hostIPTable()
{
    static const TableRows t{
        "HostIPTable",
        {
            text("HostName", 255, kVariable, kZeroLength),
            text("HostIP", 15, kVariable, kZeroLength),
            text("HostPort", 6, kVariable, kZeroLength),
            text("HostSpecial", 10, kUpdatable, kZeroLength),
            text("WinSockStat", 6, kVariableUpdatable, kNoZeroLength),
            text("WinSockMsg", 80, kVariableUpdatable, kZeroLength),
            other("NoResponse", FieldType::Boolean, kUpdatable),
        },
        {{"HostNameIndex", {"HostName", "HostPort"}, false}, {"HostIPIndex", {"HostIP", "HostPort"}, false}}};
    return t;
}

const TableRows& exclusionTable()
{
    static const TableRows t{"ExclusionTable",
                             {
                                 text("ServiceHost", 255, kVariable, kNoZeroLength),
                                 other("ExclusionLink", FieldType::Long, 0),
                                 other("FromRobot", FieldType::Boolean, kVariable),
                             },
                             {{"ServiceHostIndex", {"ServiceHost"}, false}}};
    return t;
}

const TableRows& uniqueURLTable()
{
    static const TableRows t{"UniqueURL",
                             {
                                 other("URLLink", FieldType::Long, 0),
                                 text("ParsedService", 15, kVariable, kNoZeroLength),
                                 text("ParsedHost", 255, kVariable, kZeroLength),
                                 text("ParsedIP", 15, kVariable, kZeroLength),
                                 text("ParsedPort", 80, kVariable, kZeroLength),
                                 text("ParsedPath1", 255, kVariable, kZeroLength),
                                 text("ParsedPath2", 255, kVariable, kZeroLength),
                                 text("ParsedPath3", 255, kVariable, kZeroLength),
                                 text("ParsedPath4", 255, kVariable, kZeroLength),
                                 text("ParsedPath5", 255, kVariable, kZeroLength),
                                 text("ParsedFile", 255, kVariable, kZeroLength),
                                 text("ParsedName", 255, kVariable, kZeroLength),
                                 text("DocumentType", 80, kVariable, kZeroLength),
                                 other("DocumentSize", FieldType::Double, kUpdatable),
                                 other("HomeSite", FieldType::Boolean, kUpdatable),
                                 other("NameAnchors", FieldType::Boolean, kUpdatable),
                                 text("UserID", 80, kVariableUpdatable, kZeroLength),
                                 // Wide enough for the sealed form of a stored password.
                                 text("Password", 255, kVariableUpdatable, kZeroLength),
                                 text("LastModDate", 80, kVariableUpdatable, kZeroLength),
                                 text("ResultCode", 5, kVariableUpdatable, kZeroLength),
                                 other("ResultType", FieldType::Single, kUpdatable),
                                 text("ResultMessage", 255, kVariableUpdatable, kZeroLength),
                                 text("SaveDate", 80, kVariableUpdatable, kZeroLength),
                                 text("SaveCode", 5, kVariableUpdatable, kZeroLength),
                                 other("SaveType", FieldType::Single, kUpdatable),
                                 text("SaveMessage", 255, kVariableUpdatable, kZeroLength),
                                 other("Retest", FieldType::Boolean, kUpdatable),
                             },
                             {{"UniqueURLIndex", {"URLLink"}, true}}};
    return t;
}

const TableRows& longURLTable()
{
    static const TableRows t{"LongURL",
                             {
                                 other("LongNumber", FieldType::Long, kAutoIncrement),
                                 text("URLPart1", 255, kVariable, kZeroLength),
                                 text("URLPart2", 255, kVariable, kZeroLength),
                                 text("URLPart3", 255, kVariable, kZeroLength),
                                 text("URLPart4", 255, kVariable, kZeroLength),
                                 text("URLPart5", 255, kVariable, kZeroLength),
                                 text("URLName", 255, kVariable, kZeroLength),
                                 other("URLUsed", FieldType::Boolean, 0),
                             },
                             {{"LongNumberIndex", {"LongNumber"}, true}}};
    return t;
}

const TableRows& miscErrorsTable()
{
    static const TableRows t{"MiscErrors",
                             {
                                 other("PageURLLink", FieldType::Long, 0),
                                 text("PageTitle", 255, kVariable, kZeroLength),
                                 text("ReferenceType", 40, kVariable, kZeroLength),
                                 text("ReferenceURL", 255, kVariable, kZeroLength),
                                 other("RefCount", FieldType::Single, kUpdatable),
                                 text("ResultCode", 5, kVariable, kNoZeroLength),
                                 other("ResultType", FieldType::Single, kVariable),
                                 text("ResultMessage", 255, kVariable, kNoZeroLength),
                                 other("Tested", FieldType::Boolean, kUpdatable),
                             },
                             {{"ErrorURLIndex", {"PageURLLink"}, false}}};
    return t;
}

const TableRows& siteTable()
{
    static const TableRows t{"SiteTable",
                             {
                                 other("RecNumber", FieldType::Long, kAutoIncrement),
                                 other("PageURLLink", FieldType::Long, 0),
                                 text("PageTitle", 255, kVariable, kZeroLength),
                                 text("ReferenceType", 40, kVariable, kZeroLength),
                                 text("ReferenceURL", 255, kVariable, kZeroLength),
                                 other("FullRefURLLink", FieldType::Long, 0),
                                 other("FromBase", FieldType::Boolean, kUpdatable),
                                 other("RefCount", FieldType::Single, kUpdatable),
                                 other("Tested", FieldType::Boolean, kUpdatable),
                                 other("DoTest", FieldType::Boolean, kUpdatable),
                             },
                             {{"RecNumberIndex", {"RecNumber"}, true},
                              {"PageURLIndex", {"PageURLLink"}, false},
                              {"ReferenceURLIndex", {"ReferenceURL"}, false},
                              {"FullRefURLIndex", {"FullRefURLLink"}, false}}};
    return t;
}

struct Connection
{
    // The caches are made first so that they outlive the connection: its close at program exit
    // still clears them.
    Connection()
    {
        longURLCache();
        queueCursor();
    }

    dao::Database db;
    dao::Workspace* workspace = nullptr;
    RunRecordsets tables;
    std::function<void()> restorePointer;
    std::function<void(const std::string&)> beforeAppendTable;
};

Connection& conn()
{
    static Connection c;
    return c;
}

// What was being done when a table routine failed; CreateHostIPTable names it in its message.
enum class Stage {
    CreatingTable,
    CreatingFields,
    AppendingFields,
    CreatingIndexes,
    AppendingIndexFields,
    AppendingIndexes
};

const char* stageText(Stage s)
{
    switch (s) {
    case Stage::CreatingTable:
        return "Creating table ";
    case Stage::CreatingFields:
        return "Creating fields ";
    case Stage::AppendingFields:
        return "Appending fields ";
    case Stage::CreatingIndexes:
        return "Creating indexes ";
    case Stage::AppendingIndexFields:
        return "Appending index fields ";
    case Stage::AppendingIndexes:
        break;
    }
    return "Appending indexes ";
}

// Builds one table in the open database. On failure `stage` tells how far it got.
void buildTable(const TableRows& rows, Stage& stage)
{
    stage = Stage::CreatingTable;
    if (!conn().db.isOpen())
        throw dao::DaoError(dao::err::ObjectInvalid, "Object invalid or no longer set.");
    dao::TableDef def = conn().db.createTableDef(rows.name);

    stage = Stage::CreatingFields;
    std::vector<dao::Field> fields = rows.fields;
    stage = Stage::AppendingFields;
    for (auto& f : fields)
        def.appendField(std::move(f));

    stage = Stage::CreatingIndexes;
    std::vector<dao::Index> indexes;
    for (const IndexRow& ix : rows.indexes) {
        stage = Stage::AppendingIndexFields;
        indexes.emplace_back(ix.name, ix.fields, ix.primary);
    }
    stage = Stage::AppendingIndexes;
    for (auto& ix : indexes)
        def.appendIndex(std::move(ix));
    // The store's own lookups need more; the catalog does not show these.
    for (dao::Index& ix : LookupIndexesFor(rows.name))
        def.appendIndex(std::move(ix));

    if (conn().beforeAppendTable)
        conn().beforeAppendTable(rows.name);
    conn().db.appendTableDef(def);
}

bool createTable(const char* routine, const char* activity, const TableRows& rows,
                 std::vector<std::string> (*context)(const TableRows&, Stage))
{
    Stage stage = Stage::CreatingTable;
    try {
        buildTable(rows, stage);
        return true;
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure(routine, activity, context(rows, stage), e);
    }
}

std::vector<std::string> noContext(const TableRows&, Stage)
{
    return {};
}

std::vector<std::string> stageContext(const TableRows&, Stage stage)
{
    return {std::string("Operation: ") + stageText(stage)};
}

std::vector<std::string> tableContext(const TableRows& rows, Stage)
{
    return {std::string("Operation: Creating table ") + rows.name};
}

void closeConnectionState()
{
    conn().tables.closeAll();
    clearConnectionCaches();
}

} // namespace

void RunRecordsets::closeAll()
{
    for (dao::Recordset* rs :
         {&SiteTable, &HostIPTable, &ExclusionTable, &UniqueURL, &LongURL, &MiscErrors, &INITable})
        rs->close();
}

RunRecordsets& runTables()
{
    return conn().tables;
}

dao::Database& database()
{
    return conn().db;
}

dao::Workspace& workspace()
{
    // Taken by FinishSetUp; routines used before it (tools, tests) get the same default workspace.
    if (!conn().workspace)
        conn().workspace = &dao::Workspace::defaultWorkspace();
    return *conn().workspace;
}

void setDefaultPointerRestorer(std::function<void()> restore)
{
    conn().restorePointer = std::move(restore);
}

void restoreDefaultPointer()
{
    if (conn().restorePointer)
        conn().restorePointer();
}

void testing::setBeforeAppendTableHook(std::function<void(const std::string&)> hook)
{
    conn().beforeAppendTable = std::move(hook);
}

std::string databaseFailureText(const std::string& routine, const std::string& activity,
                                const std::vector<std::string>& context, int number,
                                const std::string& description)
{
    std::string text = routine + ": An error occurred while " + activity;
    for (const auto& line : context)
        text += "\r\n" + line;
    text += "\r\nError code: " + std::to_string(number);
    text += "\r\nError message: " + description;
    return text;
}

bool reportDatabaseFailure(const std::string& routine, const std::string& activity,
                           const std::vector<std::string>& context, int number,
                           const std::string& description, dao::Recordset* recordset, CloseAfter after)
{
    prompter().message(databaseFailureText(routine, activity, context, number, description),
                       MsgIcon::Critical);
    if (after == CloseAfter::Database) {
        // Nothing that goes wrong from here on is reported again.
        try {
            if (recordset)
                recordset->close();
        } catch (const std::exception&) {
        }
        if (conn().db.isOpen())
            CloseDataBase();
    }
    return false;
}

bool reportDatabaseFailure(const std::string& routine, const std::string& activity,
                           const std::vector<std::string>& context, const dao::DaoError& error,
                           dao::Recordset* recordset, CloseAfter after)
{
    return reportDatabaseFailure(routine, activity, context, error.number, error.description, recordset,
                                 after);
}

bool FinishSetUp()
{
    ProgramValues& pv = program();
    std::string step;
    try {
        if (pv.programFolder.empty())
            pv.programFolder = files::programFolder();
        pv.helpFile = pv.programFolder + "/tesshelp21.html";

        step = "Setting global directory and file references";
        if (pv.writableFolder.empty())
            pv.writableFolder = files::writableProgramFolder(pv.appName);
        if (pv.dataFolder.empty())
            pv.dataFolder = files::userDataFolder(pv.appName);
        if (pv.dataFolder.empty() || pv.writableFolder.empty()) {
            int err = errno ? errno : EACCES;
            throw dao::DaoError(err, std::strerror(err));
        }
        // The parse file holds what servers send: it stays in the user's private data folder even
        // when the program folder itself is writable.
        pv.parseFilePath = pv.dataFolder + "/parse.tmp";

        step = "Setting configuration defaults";
        SetConfigDefaults();
        LoadProgramSettings();
        pv.databaseOpen = false;

        step = "Setting Database Engine Workspace";
        conn().workspace = &dao::Workspace::defaultWorkspace();
    } catch (const std::exception& e) {
        int number = 0;
        std::string description = e.what();
        if (auto* d = dynamic_cast<const dao::DaoError*>(&e)) {
            number = d->number;
            description = d->description;
        }
        prompter().message(joinLines({"FinishSetUp: An error occurred during program initialization",
                                      "Initialization step: " + step,
                                      "Error: " + std::to_string(number) + " " + description}),
                           MsgIcon::Critical);
        return false;
    }

    // An existing folder (the usual case) is no error, and neither is one that cannot be made:
    // the database file dialogs then simply start elsewhere.
    files::makeFolders(pv.databaseFolder);

    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return true;
}

bool OpenDataBase()
{
    ProgramValues& pv = program();
    if (pv.databaseOpen) {
        if (conn().db.isOpen() && conn().db.name() == pv.databasePath)
            return true;
        // Another test's file is open: close it first, so that nothing meant for the new test is
        // ever written into the old one.
        if (conn().db.isOpen()) {
            if (!CloseDataBase())
                return false;
        } else {
            pv.databaseOpen = false;
        }
    }

    closeConnectionState();
    try {
        conn().db = workspace().openDatabase(pv.databasePath, /*exclusive=*/true, /*readOnly=*/false);
        conn().db.onClose(clearConnectionCaches);
    } catch (const dao::DaoError& e) {
        restoreDefaultPointer();
        return reportDatabaseFailure("OpenDataBase", "opening the database", {"Database: " + pv.databasePath},
                                     e, nullptr, CloseAfter::Nothing);
    }
    pv.databaseOpen = true;
    return true;
}

bool CloseDataBase()
{
    ProgramValues& pv = program();
    try {
        closeConnectionState();
        conn().db.close();
    } catch (const dao::DaoError& e) {
        restoreDefaultPointer();
        return reportDatabaseFailure("CloseDataBase", "closing the database",
                                     {"Database: " + pv.databasePath}, e, nullptr, CloseAfter::Nothing);
    }
    closeConnectionState();
    pv.databaseOpen = false;
    restoreDefaultPointer();
    return true;
}

bool OpenAllTables()
{
    if (!program().databaseOpen && !OpenDataBase())
        return false;

    RunRecordsets& t = conn().tables;
    dao::Recordset* current = nullptr;
    try {
        const std::pair<const char*, dao::Recordset*> order[] = {
            {"SiteTable", &t.SiteTable},
            {"HostIPTable", &t.HostIPTable},
            {"ExclusionTable", &t.ExclusionTable},
            {"UniqueURL", &t.UniqueURL},
            {"LongURL", &t.LongURL},
            {"MiscErrors", &t.MiscErrors},
            {"INITable", &t.INITable},
        };
        for (const auto& [name, rs] : order) {
            current = rs;
            rs->close();
            *rs = conn().db.openRecordset(name, dao::RecordsetType::Table);
        }
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("OpenAllTables", "opening all of the tables need for a test", {}, e,
                                     current);
    }
    return true;
}

bool CreateDataBase()
{
    ProgramValues& pv = program();
    std::string operation = "Creating database";
    try {
        // A database still open belongs to another test; the new one replaces it.
        if (pv.databaseOpen && conn().db.isOpen() && !CloseDataBase())
            return false;
        closeConnectionState();
        conn().db = workspace().createDatabase(pv.databasePath, dao::dbLangGeneral);
        // However the connection ends, what was bound to it goes with it.
        conn().db.onClose(clearConnectionCaches);
        pv.databaseOpen = true;

        // The tables are built in the creation transaction: until finishCreation() the file is not
        // a test database, and a failing table routine's close removes it again.
        struct Step
        {
            bool (*routine)();
            const char* operation;
        };
        const Step steps[] = {
            {CreateINITable, "Creating database (CreateINITable)"},
            {CreateHostIPTable, "Creating database (CreateHostIPTable)"},
            {CreateExclusionTable, "Creating database (CreateExclusionTable)"},
            {CreateUniqueURLTable, "Creating database (CreateUniqueURLTable)"},
            {CreateLongURLTable, "Createing database(CreateLongURLTable)"},
            {CreateMiscErrTable, "Creating database (CreateMiscErrTable)"},
            {CreateSiteMapTable, "Creating database (CreateSiteMapTable)"},
        };
        for (const Step& s : steps) {
            operation = s.operation;
            if (!s.routine()) {
                // The routine has shown its message and closed the database; should that close
                // itself have failed, the unfinished file must still not stay open as a test.
                if (conn().db.isOpen()) {
                    try {
                        conn().db.close();
                    } catch (const dao::DaoError&) {
                    }
                    pv.databaseOpen = false;
                }
                return false;
            }
        }
        operation = "Creating database";
        conn().db.finishCreation();
    } catch (const dao::DaoError& e) {
        return reportDatabaseFailure("CreateDataBase", "attempting to create the database for the test",
                                     {"Operation: " + operation}, e);
    }
    return true;
}

bool CreateINITable()
{
    return createTable("CreateINITable", "attempting to create the INI table", iniTable(), noContext);
}

bool CreateHostIPTable()
{
    return createTable("CreateHostIPTable", "attempting to create the Table ", hostIPTable(), stageContext);
}

bool CreateExclusionTable()
{
    return createTable("CreateExclusionTable", "attempting to create the Exclusion table", exclusionTable(),
                       noContext);
}

bool CreateUniqueURLTable()
{
    return createTable("CreateUniqueURLTable", "attempting to create the table", uniqueURLTable(),
                       tableContext);
}

bool CreateLongURLTable()
{
    // Every number the cache could hold, and every row the queue selection was walking, belongs to
    // the test being replaced.
    clearConnectionCaches();
    return createTable("CreateLongURLTable", "attempting to create the table", longURLTable(), tableContext);
}

bool CreateMiscErrTable()
{
    return createTable("CreateMiscErrTable", "attempting to create the table", miscErrorsTable(),
                       tableContext);
}

bool CreateSiteMapTable()
{
    return createTable("CreateSiteMapTable", "attempting to create the table", siteTable(), tableContext);
}

} // namespace linktest
