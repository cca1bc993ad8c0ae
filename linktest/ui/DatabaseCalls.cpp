#include "linktest/ui/DatabaseCalls.h"

#include "linktest/testdb/ProgramValues.h"

#if __has_include("linktest/testdb/TestDatabase.h")
#include "linktest/testdb/TestDatabase.h"
#define LINKTEST_HAVE_TESTDB 1
#endif

namespace linktest::ui {

#ifdef LINKTEST_HAVE_TESTDB
bool finishSetUp()
{
    return linktest::FinishSetUp();
}

bool openDataBase()
{
    return linktest::OpenDataBase();
}

bool closeDataBase()
{
    return linktest::CloseDataBase();
}
#else
// Until the database layer is linked in, nothing can be open.
bool finishSetUp()
{
    program().databaseOpen = false;
    return true;
}

bool openDataBase()
{
    return false;
}

bool closeDataBase()
{
    program().databaseOpen = false;
    return true;
}
#endif

} // namespace linktest::ui
