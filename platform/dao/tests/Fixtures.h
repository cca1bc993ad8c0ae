#pragma once
// Small tables shaped like the test database's (Text with and without zero length, Long keys,
// auto-increment, Single, Double, Boolean, one- and two-field indexes) and a scratch file path.
#include "platform/dao/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace daotest {

// A fresh path in the test's own scratch folder; nothing is left there from an earlier run.
inline std::string scratchPath(const std::string& name)
{
    const std::filesystem::path p = std::filesystem::current_path() / (name + ".mdb");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(p.string() + suffix);
    return p.string();
}

inline dao::TableDef settingsTable()
{
    dao::TableDef t("Settings");
    t.appendField(dao::Field("ItemKey", dao::FieldType::Text, 40, dao::dbVariableField));
    t.appendField(dao::Field("ItemValue", dao::FieldType::Text, 255, 34, true));
    t.appendIndex(dao::Index("ItemKeyIndex", {"ItemKey"}, true));
    return t;
}

inline dao::TableDef hostsTable()
{
    dao::TableDef t("Hosts");
    t.appendField(dao::Field("HostName", dao::FieldType::Text, 255, dao::dbVariableField, true));
    t.appendField(dao::Field("HostPort", dao::FieldType::Text, 6, dao::dbVariableField, true));
    t.appendField(dao::Field("WinSockStat", dao::FieldType::Text, 6, 34, false));
    t.appendField(dao::Field("NoResponse", dao::FieldType::Boolean, 0, dao::dbUpdatableField));
    t.appendIndex(dao::Index("HostNameIndex", {"HostName", "HostPort"}));
    return t;
}

inline dao::TableDef urlsTable()
{
    dao::TableDef t("Urls");
    t.appendField(dao::Field("LongNumber", dao::FieldType::Long, 0, dao::dbAutoIncrField));
    t.appendField(dao::Field("URLPart1", dao::FieldType::Text, 255, dao::dbVariableField, true));
    t.appendField(dao::Field("URLUsed", dao::FieldType::Boolean));
    t.appendIndex(dao::Index("LongNumberIndex", {"LongNumber"}, true));
    return t;
}

inline dao::TableDef resultsTable()
{
    dao::TableDef t("Results");
    t.appendField(dao::Field("URLLink", dao::FieldType::Long));
    t.appendField(dao::Field("ResultCode", dao::FieldType::Text, 5, 34, true));
    t.appendField(dao::Field("ResultType", dao::FieldType::Single, 0, dao::dbUpdatableField));
    t.appendField(dao::Field("DocumentSize", dao::FieldType::Double, 0, dao::dbUpdatableField));
    t.appendIndex(dao::Index("UniqueURLIndex", {"URLLink"}, true));
    return t;
}

// A finished database holding the four tables, open exclusively.
inline dao::Database createFixture(const std::string& path)
{
    dao::Database db = dao::Workspace::defaultWorkspace().createDatabase(path);
    for (const dao::TableDef& t : {settingsTable(), hostsTable(), urlsTable(), resultsTable()})
        db.appendTableDef(t);
    db.finishCreation();
    return db;
}

// Runs fn and gives the Jet number it fails with (0 when it does not fail).
template <class Fn> int errorOf(Fn&& fn)
{
    try {
        fn();
    } catch (const dao::DaoError& e) {
        return e.number;
    }
    return 0;
}

} // namespace daotest
