#pragma once
// The program-wide values of the link-test program. The program has one window, one test database
// and one run at a time, and many routines read these; they live in one struct that start-up fills.
#include <cstdint>
#include <string>

namespace linktest {

// What the next tick of the main window's multiplexed timer tmrMisc does.
enum class TimerMode : std::uint16_t {
    Nothing = 0,
    SplashTimeOut = 1,
    Blink = 2,           // of the current-operation text while a new test waits
    EngineStep = 3,      // one step of the engine, by its state
    TransactionStep = 4, // one step of the HTTP transaction, by its request state
};

struct ProgramValues
{
    std::string programTitle = "Tessaron Link Test";
    std::string programVersion = "2.1.12";
    // Application name used where a box bears no program title of its own.
    std::string appName = "Tessaron21";

    std::string programFolder;  // the executable's folder: read-only companions (help, pictures)
    std::string writableFolder; // the program folder when writable, else the per-user data folder
    std::string dataFolder;     // per-user data folder: parse file and the program's temporaries
    std::string helpFile;       // programFolder + "/tesshelp21.html"

    std::string parseFilePath;  // dataFolder + "/parse.tmp"
    std::string databaseFolder; // writableFolder + "/database"
    std::string reportFolder;   // writableFolder + "/Reports"

    std::string databasePath; // the current test database file
    bool databaseOpen = false;

    int appState = 0; // 0 idle, 1 new test waiting, 2 completed/incomplete, 3 running, 4 stopped, 5 recheck

    bool automaticStart = false;
    std::string automaticStartPath;
    bool exitAfterRun = false; // -x
    bool unattended = false;   // no box may wait for a person (-x, command line or delayed start)
    bool onScreenReportOpen = false;

    TimerMode timerMode = TimerMode::Nothing;
    bool tickSeen = false; // set by every tick of tmrMisc, cleared when the splash is shown

    // Set-ups, reports and database creations yield to the window system; while this count is
    // above zero the main window refuses to close, so the database is never closed under them.
    int yieldingOperations = 0;

    // The process exit status at program end: non-zero after a command-line error, a failed
    // start-up or an aborted unattended run.
    int exitStatus = 0;
};

ProgramValues& program();

// Counts one yielding operation for its lifetime (see yieldingOperations).
class YieldingOperation
{
public:
    YieldingOperation() { ++program().yieldingOperations; }
    ~YieldingOperation() { --program().yieldingOperations; }
    YieldingOperation(const YieldingOperation&) = delete;
    YieldingOperation& operator=(const YieldingOperation&) = delete;
};

} // namespace linktest
