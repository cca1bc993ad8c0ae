#include "linktest/ui/CommandLine.h"

#include "linktest/testdb/Prompter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace linktest {
namespace {

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool isSwitch(const std::string& arg)
{
    std::string t = trimmed(arg);
    return t.size() == 2 && t[0] == '-' && (t[1] == 'x' || t[1] == 'X');
}

std::string joined(const std::vector<std::string>& parts, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            out += ' ';
        out += parts[i];
    }
    return out;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine cl;
    cl.wholeLine = trimmed(joined(arguments, 0, arguments.size()));
    size_t from = 0, to = arguments.size();
    // Blank arguments carry nothing; skip them at both ends so the switch is found beside them.
    while (from < to && trimmed(arguments[from]).empty())
        ++from;
    while (to > from && trimmed(arguments[to - 1]).empty())
        --to;
    if (from < to && isSwitch(arguments[from])) {
        cl.exitAfterRun = true;
        ++from;
    } else if (from < to && isSwitch(arguments[to - 1])) {
        cl.exitAfterRun = true;
        --to;
    }
    cl.databasePath = trimmed(joined(arguments, from, to));
    return cl;
}

DatabaseFileCheck checkDatabaseFile(const std::string& path)
{
    DatabaseFileCheck c;
    if (path.empty())
        return c;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Only a file is a database; a folder of that name is "not found" like a missing file.
        c.result = S_ISREG(st.st_mode) ? DatabaseFileCheck::Found : DatabaseFileCheck::NotFound;
        return c;
    }
    const int err = errno;
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return c; // file or path not found: the "was not found!" box
    case ENAMETOOLONG:
        c.result = DatabaseFileCheck::Error;
        c.errorNumber = 52;
        c.description = "Bad file name or number";
        return c;
    default:
        c.result = DatabaseFileCheck::Error;
        c.errorNumber = 75;
        c.description = std::string("Path/File access error (") + std::strerror(err) + ")";
        return c;
    }
}

std::string absoluteFrom(const std::string& path, const std::string& baseFolder)
{
    if (path.empty() || path.front() == '/' || baseFolder.empty())
        return path;
    return baseFolder.back() == '/' ? baseFolder + path : baseFolder + "/" + path;
}

std::string commandLineErrorText(const DatabaseFileCheck& check, const std::string& wholeLine)
{
    switch (check.result) {
    case DatabaseFileCheck::Found:
        return {};
    case DatabaseFileCheck::Error:
        return joinLines({"Command Line Error",
                          "Error code: " + std::to_string(check.errorNumber) + " " + check.description});
    case DatabaseFileCheck::NotFound:
        break;
    }
    return joinLines({"Command Line Error", "The database file " + wholeLine + " was not found!"});
}

} // namespace linktest
