#include "linktest/ui/DatabaseCalls.h"

#include "linktest/testdb/TestDatabase.h"

namespace linktest::ui {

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

} // namespace linktest::ui
