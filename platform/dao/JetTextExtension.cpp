// The JETTEXT collation as a loadable SQLite extension, so that the stock sqlite3 shell can check and
// query a test database:
//
//   sqlite3 site.mdb -cmd '.load /usr/local/lib/tessaron/jettext' 'pragma integrity_check'
//
// The collation is the one the database layer registers itself (JetText.h): trailing blanks dropped,
// letter case ignored. Nothing else is registered, and the extension changes no file.
#include "platform/dao/JetText.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string_view>

namespace {

int jetTextCollation(void*, int na, const void* a, int nb, const void* b)
{
    return dao::jetTextCompare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                               std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_jettext_init(sqlite3* db, char**,
                                                                           const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, jetTextCollation);
}
