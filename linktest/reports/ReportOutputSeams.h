#pragma once
// The two outputs of a result report that the HTML report set does not cover: the printed report and
// the on-screen grid. The driver and the report bodies reach them only through these interfaces, so
// the printing layer (the printed page frame, the print buffer and its block printer) and the grid
// window plug in here without the bodies knowing how they print or show.
//
// Until an implementation is installed, a run for that output makes nothing: the driver passes the
// printed and on-screen runs over (DoReportsForEachOutput still clears their flags).
//
// PrintedOutput mirrors the printed-report operations the bodies call, in the order they call them:
//   SetupPrintedReport(title)         starts one printed document ("Test Result Summary", a detail
//                                     title); the title suffix of a custom selection is the
//                                     implementation's to add, from reportRunOptions().titleSuffix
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
//   class PdfPrintedOutput : public linktest::PrintedOutput { ... };
//   static PdfPrintedOutput printed;
//   linktest::setPrintedOutput(&printed);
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

// The installed outputs, or nullptr when none is.
PrintedOutput* printedOutput();
PrintedOutput* setPrintedOutput(PrintedOutput* output);
OnScreenOutput* onScreenOutput();
OnScreenOutput* setOnScreenOutput(OnScreenOutput* output);

} // namespace linktest
