#pragma once
// The settings of the current test, held in memory between the test database's INITable and the
// options dialog. One program-wide record: the program has one test open at a time.
//
// SetConfigDefaults() puts the defaults of a new test in place and fixes the program's default
// folders (the database folder and the report folder). The record grows key by key as the settings
// store is filled in; each new setting gets its member here, in the order the store reads and writes
// them, and its default in SetConfigDefaults().
//
//   linktest::SetConfigDefaults();
//   std::string reports = linktest::testSettings().ReportDir;
#include <string>

namespace linktest {

struct TestSettings
{
    // Member names are the INITable keys.
    std::string ReportDir; // report folder; default: the writable program folder + "/Reports"
};

TestSettings& testSettings();

// Defaults of a new test; also sets program().databaseFolder and program().reportFolder from
// program().writableFolder. Values a new test takes over from the test loaded before it are left alone.
void SetConfigDefaults();

} // namespace linktest
