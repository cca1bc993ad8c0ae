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
#include <cstddef>
#include <cstdint>
#include <string>

class QPrinter;

namespace searchtool {

// 0 when done or nothing was printed; 1 after a file error (shown through the prompter).
int PrintTextFile(const std::string& path, QPrinter& printer);

// The clipboard's text in the locale's encoding. The text's length; 0 (and `out` empty) when the clipboard
// holds no text. In mode 1 the text ends at its first NUL byte.
size_t GetClipboardText(std::string& out, int mode = 1);
// Puts `length` bytes of `text` (the whole text for -1) on the clipboard. Returns true.
bool SetClipboardText(const std::string& text, int64_t length = -1);
// Writes the clipboard's text into a new file; its length, 0 after a file error (shown).
size_t ClipboardToFile(const std::string& path, int mode = 1);
// Puts a whole file on the clipboard; false after a file error (shown).
bool FileToClipboard(const std::string& path);

} // namespace searchtool
