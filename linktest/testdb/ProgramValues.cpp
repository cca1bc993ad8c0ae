#include "linktest/testdb/ProgramValues.h"

namespace linktest {

ProgramValues& program()
{
    static ProgramValues values;
    return values;
}

} // namespace linktest
