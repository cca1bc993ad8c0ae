#pragma once
// Printing a text file: the Print Search Results command and a run whose output goes to the printer.
//
// The file is read a line at a time (at most 1,024 bytes a read, its LF dropped) and drawn in the printer's
// default font at x = 50 device units; a line's tabs stop at a quarter, two fifths, three fifths and the
// whole of the page width; a line wider than the page continues on the next printed line; a page holds one
// line less than its height allows.
//
//   QPrinter printer; printer.setOutputFormat(QPrinter::PdfFormat); printer.setOutputFileName("out.pdf");
//   searchtool::PrintTextFile("/tmp/results.txt", printer);   // 0: done
#include <string>

class QPrinter;

namespace searchtool {

// 0 when done or nothing was printed; 1 after a file error (shown through the prompter).
int PrintTextFile(const std::string& path, QPrinter& printer);

} // namespace searchtool
