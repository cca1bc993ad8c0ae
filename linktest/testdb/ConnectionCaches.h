#pragma once
// State that is only valid for the test database connection it was taken from: the last page URL
// turned into its LongURL number, and the open selection of queued SiteTable rows. Both are cleared
// whenever the connection changes (open, close), when LongURL is built anew, by every run set-up and
// by the engine's stop, so a number or a row position never outlives the rows it points at.
//
//   if (linktest::longURLCache().text == pageURL) number = linktest::longURLCache().number;
//   linktest::clearConnectionCaches();
#include "platform/dao/Recordset.h"

#include <string>

namespace linktest {

// The last URL text looked up or stored in LongURL, with its LongNumber.
struct LongURLCache
{
    std::string text;
    long number = 0;
    // Whether LongURL's text index has been looked for since the table or the connection last
    // changed (the URL store makes it when missing).
    bool textIndexChecked = false;

    void clear()
    {
        text.clear();
        number = 0;
        textIndexChecked = false;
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
