#pragma once
// The printer every printed report of this program run goes to, and the choice of it.
//
// The session printer starts as the system's default printer. SelectPrinter shows the print set-up
// dialog (printer, paper, orientation, or a PDF file); what the user confirms becomes the printer of
// the following reports of this program run only: the system's default printer is never changed.
//
// PDF output: when the environment variable TESSARON21_PRINT_PDF names a file, every printed document
// goes to PDF files instead and SelectPrinter asks nothing. Each printed document (a summary, each
// detail report, each analysis report) is a document of its own: the first one of the run is written
// to the named file, the next ones beside it with "-2", "-3" ... before the extension
// ("report.pdf", "report-2.pdf", ...). A PDF file chosen in the dialog is numbered the same way.
//
//   if (!linktest::SelectPrinter()) return;          // cancelled: no report
//   auto printer = linktest::ReportPrinter::session().openDocument();
//   printer->startDoc();
#include "linktest/reports/PrinterObject.h"

#include <functional>
#include <memory>
#include <string>

class QPrinter;

namespace linktest {

class ReportPrinter
{
public:
    // The environment variable that sends printed reports to PDF files.
    static constexpr const char* kPdfVariable = "TESSARON21_PRINT_PDF";

    // The program's one session printer (made on first use; needs the Qt application).
    static ReportPrinter& session();

    ReportPrinter();
    ~ReportPrinter();
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;

    QPrinter& printer();

    // Sends the following documents to PDF files named after `path` (see above), numbered from the
    // first again; an empty path goes back to the system's default printer.
    void setPdfFile(const std::string& path);
    // The file the documents are numbered after; empty while they go to a printer.
    std::string pdfFile() const;
    // The file the next document is written to (empty while they go to a printer).
    std::string nextPdfFile() const;

    // The printer object for the next printed document.
    std::unique_ptr<PrinterObject> openDocument();

    // Shows the set-up dialog on the session printer: true when confirmed (the printer then holds the
    // choice), false when cancelled; a PrinterError when the dialog cannot be shown. Tests replace it.
    using Dialog = std::function<bool(QPrinter& printer)>;
    void setDialog(Dialog dialog);
    bool runDialog();

private:
    void makePrinter();

    std::unique_ptr<QPrinter> m_printer;
    Dialog m_dialog;
    std::string m_pdfFile;
    int m_documents = 0; // documents opened since the PDF file was named
};

// The print set-up dialog before a printed report: true when the user confirmed it (or nothing is
// to be chosen: PDF output from the environment, an unattended run), false when cancelled, and false
// after the plain box "Printer Selection error: " + number + " " + description when it failed.
bool SelectPrinter();

// "<words><number> <description>" in a plain OK box titled with the application name, as every
// printer failure of the reports is shown (unattended: written to standard error).
void ShowPrinterError(const std::string& words, const PrinterError& error);

} // namespace linktest
