#include "linktest/testdb/RunLists.h"

namespace linktest {

RunLists& runLists()
{
    static RunLists lists;
    return lists;
}

} // namespace linktest
