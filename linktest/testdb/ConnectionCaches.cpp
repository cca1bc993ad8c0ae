#include "linktest/testdb/ConnectionCaches.h"

namespace linktest {

LongURLCache& longURLCache()
{
    static LongURLCache cache;
    return cache;
}

QueueCursor& queueCursor()
{
    static QueueCursor cursor;
    return cursor;
}

void clearConnectionCaches()
{
    longURLCache().clear();
    queueCursor().clear();
}

} // namespace linktest
