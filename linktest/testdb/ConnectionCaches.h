#pragma once
// State that is only valid for the test database connection it was taken from: URL texts turned
// into their LongURL numbers, and the open selection of queued SiteTable rows. Both are cleared
// whenever the connection changes (open, close), when LongURL is built anew, by every run set-up and
// by the engine's stop, so a number or a row position never outlives the rows it points at.
//
//   if (linktest::longURLCache().text == pageURL) number = linktest::longURLCache().number;
//   linktest::clearConnectionCaches();
#include "platform/dao/Recordset.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace linktest {

// The URL texts looked up or stored in LongURL with their LongNumbers, and the targets the last
// page links to in SiteTable. A page's hundreds of links would otherwise each cost a search of
// both tables. Every text held here is marked used in its row, and every pair of page and target
// that has a SiteTable row is in `linkTargets` (the set may hold more: a row deleted since only
// costs a search). Rows a rollback took away would break both, so the whole goes at any rollback.
struct LongURLCache
{
    // The last page URL turned into its number.
    std::string text;
    long number = 0;
    // Whether LongURL's text index has been looked for since the table or the connection last
    // changed (the URL store makes it when missing).
    bool textIndexChecked = false;

    // By the normalised text as given: its number, and the text as stored (cut to fit).
    struct Known
    {
        long number = 0;
        std::string stored;
        bool cut = false;
    };
    std::unordered_map<std::string, Known> texts;
    // A bound on the memory the texts take on a very large site: past it they start again.
    static constexpr std::size_t kMaxTexts = 200000;

    // The page whose SiteTable targets `linkTargets` holds (0: none).
    long linkPage = 0;
    std::unordered_set<long> linkTargets;

    // The connection's rollback count when the above was last known good.
    std::uint64_t rollbacksSeen = 0;

    void clear()
    {
        text.clear();
        number = 0;
        textIndexChecked = false;
        texts.clear();
        linkPage = 0;
        linkTargets.clear();
    }

    // Clears all when the connection has rolled back since the last call.
    void forgetIfRolledBack(std::uint64_t rollbacks)
    {
        if (rollbacks != rollbacksSeen) {
            clear();
            rollbacksSeen = rollbacks;
        }
    }
};

// The open selection of queued SiteTable rows the engine walks, and whether it is open.
struct QueueCursor
{
    dao::Recordset selection;
    bool open = false;

    void clear()
    {
        selection.close();
        open = false;
    }
};

LongURLCache& longURLCache();
QueueCursor& queueCursor();

// Clears both.
void clearConnectionCaches();

} // namespace linktest
