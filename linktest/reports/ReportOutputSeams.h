#pragma once
// The two outputs of a result report that the HTML report set does not cover: the printed report and
// the on-screen grid. The driver and the report bodies reach them only through these interfaces, so a
// test can record what a run prints or shows without a printer or a window.
//
// From the first call on, the program's own outputs are in place: the printed document and print
// buffer of PrintedReport.h (printedReport() is a PrintedOutput, so there is one buffer and one set of
// operations), and the grid window of OnScreen.h. A test installs its own and puts the program's back
// with nullptr.
//
// PrintedOutput holds the printed-report operations the bodies call, in the order they call them:
//   SetupPrintedReport(title)         starts one printed document ("Test Result Summary", a detail
//                                     title); the print title gets the title suffix of the report run
//                                     (reportRunOptions().titleSuffix, " (Custom Selection)")
//   ClearPrintBuffer()                empties the buffer ("print buffer count = -1")
//   AddPrintLine(style, level, text)  appends a line: style letters "N", "B", "I" (combinable),
//                                     level 0-98 as indent steps, 99 centred
//   PrintBlock()                      prints the buffer as one block that never straddles two pages;
//                                     false after a printer error it has reported and after which
//                                     it has ended the document (the caller then stops, silently)
//   EndPrintedReport()                ends the document; false after its own message
// The buffer is not emptied by PrintBlock: the bodies call ClearPrintBuffer before each block.
//
// OnScreenOutput takes the base query of the all-together arrangement (the problem select, the
// selection clause, " union ", the link select, the clause again; on-screen column form) with its
// bound values, and shows it in the grid window as the driver's on-screen branch describes.
//
//   class RecordingPrinted : public linktest::PrintedOutput { ... };
//   RecordingPrinted printed;
//   linktest::setPrintedOutput(&printed);
//   ... run a printed report ...
//   linktest::setPrintedOutput(nullptr);       // the program's printed document again
#include "platform/dao/Value.h"

#include <string>
#include <vector>

namespace linktest {

class PrintedOutput
{
public:
    virtual ~PrintedOutput() = default;
    virtual bool SetupPrintedReport(const std::string& reportTitle) = 0;
    virtual void ClearPrintBuffer() = 0;
    virtual void AddPrintLine(const std::string& styleLetters, int level, const std::string& text) = 0;
    virtual bool PrintBlock() = 0;
    virtual bool EndPrintedReport() = 0;
};

class OnScreenOutput
{
public:
    virtual ~OnScreenOutput() = default;
    // Shows the grid over `baseQuery` (no order clause; the grid adds its own). The database stays
    // as it is: the grid's own queries open and close it as they need.
    virtual void ShowOnScreenReport(const std::string& baseQuery, const std::vector<dao::Value>& params) = 0;
};

// The outputs in use (never null).
PrintedOutput* printedOutput();
// Installs `output` (not owned; nullptr puts the program's own back). Returns the one installed
// before, nullptr when that was the program's own.
PrintedOutput* setPrintedOutput(PrintedOutput* output);
OnScreenOutput* onScreenOutput();
OnScreenOutput* setOnScreenOutput(OnScreenOutput* output);

} // namespace linktest
