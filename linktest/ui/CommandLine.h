#pragma once
// The link-test program's command line: an optional "-x" switch (end the program when the run is
// over) and the path of a test database to open and run unattended.
//
// "-x", in any case, counts only as a whole argument, first or last; a "-x" inside a path is part of
// the path. The remaining arguments, joined by blanks and trimmed, are the database path; a relative
// path is taken from the folder the program was started in. The file must exist as a regular file:
// a plain existence test, with no wildcard expansion.
//
//   linktest::CommandLine cl = linktest::parseCommandLine({"-x", "/tests/site.mdb"});
//   linktest::DatabaseFileCheck c = linktest::checkDatabaseFile(cl.databasePath);
#include <string>
#include <vector>

namespace linktest {

struct CommandLine
{
    bool exitAfterRun = false;
    std::string databasePath; // empty when the line held only the switch
    std::string wholeLine;    // the arguments joined by blanks, unchanged, switch included
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

struct DatabaseFileCheck
{
    enum Result { Found, NotFound, Error };
    Result result = NotFound;
    int errorNumber = 0;     // for Error: the error number the box shows
    std::string description; // for Error: its description
};

// An empty path is never a database: NotFound.
DatabaseFileCheck checkDatabaseFile(const std::string& path);

// `path` made absolute against `baseFolder` when it is relative; empty stays empty.
std::string absoluteFrom(const std::string& path, const std::string& baseFolder);

// The lines of the box a failed check shows (joined with CR LF); empty for Found.
std::string commandLineErrorText(const DatabaseFileCheck& check, const std::string& wholeLine);

} // namespace linktest
