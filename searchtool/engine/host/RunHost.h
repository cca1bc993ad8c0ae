#pragma once
// RunHost: what a run needs of the window that runs it. The main dialog implements it; tests and the
// headless driver use HeadlessHost (HeadlessSink.h).
//
// pump() is called exactly where a run must stay responsive (each walk entry, each listed file, each block
// read); it dispatches the waiting messages, during which a command may set the run's stop flag, and
// returns false once the application is ending. It should be cheap when nothing waits: the walk calls it
// for every directory entry.
#include "searchtool/engine/base/EngineText.h"

#include <cstdint>
#include <string>

namespace searchtool {

class RunHost
{
public:
    virtual ~RunHost() = default;

    virtual bool pump() = 0;
    // The results label: walk progress and "%ld files to process (%ld%% done)".
    virtual void setProgressText(const std::string& text) = 0;
    // The same for a text of two counts ("%ld"), which a host that shows its label only now and then may
    // format only when it shows it: runs set it for every file.
    virtual void setProgressCounts(const std::string& format, int64_t first, int64_t second)
    {
        setProgressText(FormatCounts(format, {first, second}));
    }
    virtual void setCaption(const std::string& /*text*/) {}
    virtual void setWaitCursor(bool on) = 0;
    // The toolbar and menus follow the run's state (idle or running).
    virtual void updateCommandUI() = 0;
    // "Search Res&ults:" back in the results label.
    virtual void resetResultsCaption() = 0;
    // Closes the main window once the run has returned (the command line's close-after-run flag).
    virtual void postClose() = 0;
    // The output file "Default Printer": whether the system has a default printer, and printing the run's
    // finished output (a text or HTML file the run deletes afterwards) on it. Without a printer the output
    // goes to a file of that name in the current folder.
    virtual bool hasDefaultPrinter() { return false; }
    virtual void printOnDefaultPrinter(const std::string& /*path*/) {}
};

} // namespace searchtool
