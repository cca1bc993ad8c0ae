#pragma once
// Indexes the URL store's own lookups need beyond the indexes of the tables' definitions. They are
// database-layer lookup indexes (a name beginning with '~', see platform/dao/TableDef.h): built with
// their table, left out of tableDefs(), so the tables, fields and indexes users see stay as defined.
//
//   LongURL    ~URLTextByPart1   [URLPart1]                    text to number (UpdateLongURLTable)
//   SiteTable  ~LinkByPageTarget [PageURLLink, FullRefURLLink]  the same link on the same page
//                                                                (NewSiteEntry)
//
//   for (const dao::Index& ix : LookupIndexesFor("SiteTable")) def.appendIndex(ix);  // new table
//   EnsureLookupIndexes(database());                                                 // older file
#include "platform/dao/Database.h"

#include <string_view>
#include <vector>

namespace linktest {

// The lookup indexes of one table (none for a table that needs none).
std::vector<dao::Index> LookupIndexesFor(std::string_view table);

// Adds those missing from an open database: a file made before they existed, or a table rebuilt
// without them. A LongURL that already has the earlier visible "URLTextIndex" keeps it and needs
// no second one. Tables the file does not have are left alone.
void EnsureLookupIndexes(dao::Database& db);

// The query NewSiteEntry looks for an earlier row of the same link with (parameters: page number,
// reference text as a like pattern, target number, reference type); served by ~LinkByPageTarget.
std::string_view SameLinkQuery();

} // namespace linktest
