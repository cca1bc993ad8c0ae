#include "linktest/testdb/TestSettings.h"

#include "linktest/testdb/ProgramValues.h"

namespace linktest {

TestSettings& testSettings()
{
    static TestSettings settings;
    return settings;
}

void SetConfigDefaults()
{
    ProgramValues& pv = program();
    // What the program writes "in its folder" goes below the writable program folder, which is the
    // per-user data folder whenever the install itself is read-only.
    pv.databaseFolder = pv.writableFolder + "/database";
    pv.reportFolder = pv.writableFolder + "/Reports";

    TestSettings& s = testSettings();
    s.ReportDir = pv.reportFolder;
}

} // namespace linktest
