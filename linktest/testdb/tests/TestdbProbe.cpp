// testdb_probe: prints what a test database holds, for checks from outside the program.
//
//   testdb_probe site.mdb            the catalog: tables, fields (Jet type, size, zero length), indexes
//   testdb_probe site.mdb SiteTable  the catalog, then every row of that table, one per line
//
// The file is opened read-only and not exclusively; a database that a running test holds cannot be
// read (error 3045). Exit status: 0 done, 1 database error (number and text on standard error),
// 2 wrong arguments.
#include "platform/dao/Database.h"

#include <cstdio>
#include <string>

namespace {

std::string typeText(const dao::Field& f)
{
    switch (f.type) {
    case dao::FieldType::Text:
        return "Text(" + std::to_string(f.textSize()) + ")";
    case dao::FieldType::Long:
        return f.autoIncrement() ? "Long auto-increment" : "Long";
    case dao::FieldType::Single:
        return "Single";
    case dao::FieldType::Double:
        return "Double";
    case dao::FieldType::Boolean:
        return "Boolean";
    }
    return "?";
}

void printCatalog(const dao::Database& db)
{
    for (const dao::TableDef& t : db.tableDefs()) {
        std::printf("Table %s\n", t.name().c_str());
        for (const dao::Field& f : t.fields()) {
            std::string line = "  Field " + f.name + " " + typeText(f);
            if (f.type == dao::FieldType::Text)
                line += std::string(" zero-length: ") + (f.allowZeroLength ? "yes" : "no");
            std::printf("%s\n", line.c_str());
        }
        for (const dao::Index& ix : t.indexes()) {
            std::string fields;
            for (const auto& name : ix.fields)
                fields += (fields.empty() ? "" : ", ") + name;
            const char* kind = ix.primary ? "primary" : ix.unique ? "unique" : "plain";
            std::printf("  Index %s (%s) %s\n", ix.name.c_str(), fields.c_str(), kind);
        }
    }
}

void printRows(dao::Database& db, const std::string& table)
{
    dao::Recordset rs = db.openRecordset(table, dao::RecordsetType::Snapshot);
    std::vector<std::string> names = rs.fieldNames();
    std::string header = "Rows of " + table + ":";
    for (const auto& n : names)
        header += "\t" + n;
    std::printf("%s\n", header.c_str());
    long count = 0;
    for (; !rs.eof(); rs.moveNext()) {
        std::string line;
        for (size_t i = 0; i < names.size(); ++i)
            line += (i ? "\t" : "") + rs.field(static_cast<int>(i)).debugString();
        std::printf("%s\n", line.c_str());
        ++count;
    }
    std::printf("%ld row(s)\n", count);
    rs.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: testdb_probe <database.mdb> [table]\n");
        return 2;
    }
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(argv[1], /*exclusive=*/false,
                                                                           /*readOnly=*/true);
        printCatalog(db);
        if (argc == 3)
            printRows(db, argv[2]);
        db.close();
    } catch (const dao::DaoError& e) {
        std::fprintf(stderr, "Error code: %d\nError message: %s\n", e.number, e.description.c_str());
        return 1;
    }
    return 0;
}
