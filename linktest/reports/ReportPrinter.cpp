#include "linktest/reports/ReportPrinter.h"

#include "linktest/reports/QtPrinterObject.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"

#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>

namespace linktest {
namespace {

// A PDF page keeps the border a laser printer cannot print on, so the pages look as they would on paper.
constexpr double kPdfBorderInches = 0.25;
// Dots per inch of a PDF page: a laser printer's, so rules 4 dots wide come out as on paper.
constexpr int kPdfResolution = 600;

std::string pdfFromEnvironment()
{
    const char* pdf = std::getenv(ReportPrinter::kPdfVariable);
    return pdf ? std::string(pdf) : std::string();
}

std::string numberedFile(const std::string& path, int document)
{
    if (document <= 1)
        return path;
    const std::filesystem::path p(path);
    std::filesystem::path name = p.stem();
    name += "-" + std::to_string(document);
    name += p.extension();
    return (p.parent_path() / name).string();
}

// The set-up dialog: the choice of printer, paper and orientation (or a PDF file), nothing of a print
// run (no page range, no copies).
bool showSetupDialog(QPrinter& printer)
{
    // Owned by the main window, as the report dialogs are.
    QWidget* owner = reportHost().parentWindow();
    QPrintDialog dlg(&printer, owner ? owner : QApplication::activeWindow());
    dlg.setWindowTitle(QStringLiteral("Print Setup"));
    dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace

ReportPrinter& ReportPrinter::session()
{
    // Never destroyed: its QPrinter must not outlive the Qt application at exit.
    static ReportPrinter* printer = new ReportPrinter;
    return *printer;
}

ReportPrinter::ReportPrinter()
{
    m_pdfFile = pdfFromEnvironment();
}

ReportPrinter::~ReportPrinter() = default;

void ReportPrinter::makePrinter()
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_pdfFile.empty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setResolution(kPdfResolution);
        m_printer->setPageMargins(
            QMarginsF(kPdfBorderInches, kPdfBorderInches, kPdfBorderInches, kPdfBorderInches),
            QPageLayout::Inch);
        m_printer->setOutputFileName(QString::fromStdString(m_pdfFile));
    }
}

QPrinter& ReportPrinter::printer()
{
    if (!m_printer)
        makePrinter();
    return *m_printer;
}

void ReportPrinter::setPdfFile(const std::string& path)
{
    m_pdfFile = path;
    m_documents = 0;
    makePrinter();
}

std::string ReportPrinter::pdfFile() const
{
    return m_pdfFile;
}

std::string ReportPrinter::nextPdfFile() const
{
    return m_pdfFile.empty() ? std::string() : numberedFile(m_pdfFile, m_documents + 1);
}

std::unique_ptr<PrinterObject> ReportPrinter::openDocument()
{
    QPrinter& p = printer();
    if (!m_pdfFile.empty()) {
        p.setOutputFileName(QString::fromStdString(nextPdfFile()));
        ++m_documents;
    }
    return std::make_unique<QtPrinterObject>(p);
}

void ReportPrinter::setDialog(Dialog dialog)
{
    m_dialog = std::move(dialog);
}

bool ReportPrinter::runDialog()
{
    QPrinter& p = printer();
    // The dialog shows the file the user named, not the last numbered one.
    if (!m_pdfFile.empty())
        p.setOutputFileName(QString::fromStdString(m_pdfFile));
    if (!(m_dialog ? m_dialog(p) : showSetupDialog(p)))
        return false;
    const std::string chosen =
        p.outputFormat() == QPrinter::PdfFormat ? p.outputFileName().toStdString() : std::string();
    if (chosen != m_pdfFile) {
        m_pdfFile = chosen;
        m_documents = 0;
    }
    return true;
}

bool SelectPrinter()
{
    ReportPrinter& session = ReportPrinter::session();
    // Nothing to choose: the environment names the output, or no one is there to answer.
    if (!pdfFromEnvironment().empty() || program().unattended)
        return true;
    try {
        return session.runDialog();
    } catch (const PrinterError& e) {
        ShowPrinterError("Printer Selection error: ", e);
        return false;
    }
}

void ShowPrinterError(const std::string& words, const PrinterError& error)
{
    prompter().ask(words + std::to_string(error.number()) + " " + error.what(), MsgIcon::None, MsgButtons::Ok,
                   program().appName, MsgAnswer::Ok);
}

} // namespace linktest
