/*
 * Carries out the device side of printing with a painter on a Qt printer, converting twips to dots
 * by factors that startDoc works out. For PDF output, startDoc points the printer at a temporary
 * file, and endPainting puts the user's file name back and then renames or removes the temporary
 * one. finishDoc and abandonDoc both go through endPainting and differ in whether the file is kept
 * and failures are reported. An active painter is the sign that a document is open.
 */
#include "linktest/reports/QtPrinterObject.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPen>
#include <QPrinter>
#include <QTemporaryFile>

#include <cstdio>

namespace linktest {
namespace {

constexpr double kTwipsPerInch = 1440.0;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QtPrinterObject::QtPrinterObject(QPrinter& printer) : m_printer(printer) {}

QtPrinterObject::~QtPrinterObject()
{
    // Covers an owner that drops the object without ending the document.
    if (m_painter.isActive())
        abandonDoc();
}

void QtPrinterObject::startDoc()
{
    m_fileName.clear();
    m_partName.clear();
    if (m_printer.outputFormat() == QPrinter::PdfFormat) {
        m_fileName = m_printer.outputFileName();
        if (m_fileName.isEmpty())
            throw PrinterError(PrinterError::kPrinterFailure, "No printer is set up");
        // Built from the full target name, so it lies in the same directory and the later rename
        // stays within one file system.
        QTemporaryFile part(m_fileName + QStringLiteral(".XXXXXX.part"));
        // The file must outlive this local object; endPainting removes or renames it.
        part.setAutoRemove(false);
        if (!part.open())
            throw PrinterError(PrinterError::kPrinterFailure,
                               "The file " + m_fileName.toStdString() + " cannot be written");
        m_partName = part.fileName();
        part.close();
        m_printer.setOutputFileName(m_partName);
    }
    if (!m_painter.begin(&m_printer)) {
        // Undone before the throw, since without an active painter abandonDoc would return early
        // and leave the temporary file behind.
        if (!m_partName.isEmpty()) {
            m_printer.setOutputFileName(m_fileName);
            QFile::remove(m_partName);
            m_partName.clear();
        }
        const QString name = m_printer.printerName();
        throw PrinterError(PrinterError::kPrinterFailure,
                           name.isEmpty() ? std::string("No printer is set up")
                                          : "The printer " + name.toStdString() + " cannot begin printing");
    }
    // At 600 dots per inch this is 600 / 1440, so a margin of 1,080 twips becomes 450 dots. Until
    // then the factor is 1 and sizes would come out in dots.
    m_dotsPerTwipX = m_printer.logicalDpiX() / kTwipsPerInch;
    m_dotsPerTwipY = m_printer.logicalDpiY() / kTwipsPerInch;
}

int QtPrinterObject::scaleWidth() const
{
    return static_cast<int>(m_printer.width() / m_dotsPerTwipX);
}

int QtPrinterObject::scaleHeight() const
{
    return static_cast<int>(m_printer.height() / m_dotsPerTwipY);
}

QFont QtPrinterObject::qtFont(const PrinterFont& font) const
{
    QFont f(qs(font.name));
    f.setPointSizeF(font.size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // The widths must scale with the type, as they do on paper, not snap to a screen's pixels.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double QtPrinterObject::measureWidth(const PrinterFont& font, const std::string& text) const
{
    // Measured against the printer, so that the widths follow its resolution and not the screen's.
    const QFontMetricsF fm(qtFont(font), &m_printer);
    return fm.horizontalAdvance(qs(text)) / m_dotsPerTwipX;
}

double QtPrinterObject::lineHeight(const PrinterFont& font) const
{
    const QFontMetricsF fm(qtFont(font), &m_printer);
    return fm.lineSpacing() / m_dotsPerTwipY;
}

void QtPrinterObject::drawText(double x, double y, const PrinterFont& font, const std::string& text)
{
    const QFont f = qtFont(font);
    m_painter.setFont(f);
    const QFontMetricsF fm(f, &m_printer);
    // Qt places text by its baseline, while y is the top of the line, hence the added ascent.
    m_painter.drawText(QPointF(dotsX(x), dotsY(y) + fm.ascent()), qs(text));
}

void QtPrinterObject::drawLine(double x1, double y1, double x2, double y2, int widthDots)
{
    QPen pen(Qt::black);
    pen.setWidth(widthDots);
    // Flat ends stop exactly at the margins; Qt's default square cap would run half a pen width
    // past them.
    pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(dotsX(x1), dotsY(y1)), QPointF(dotsX(x2), dotsY(y2)));
}

void QtPrinterObject::startNextPage()
{
    if (!m_printer.newPage())
        throw PrinterError(PrinterError::kPrinterFailure, "The printer cannot start a new page");
}

// All tidying comes before the throw, so a failed document leaves no temporary file and the
// printer has its file name back. With keepFile false no failure is reported.
void QtPrinterObject::endPainting(bool keepFile)
{
    // end() comes first, as it completes the output whose state is then checked.
    bool written = m_painter.end() && m_printer.printerState() != QPrinter::Error;
    if (!m_partName.isEmpty()) {
        // The printer keeps naming the user's file for the next document.
        m_printer.setOutputFileName(m_fileName);
        if (keepFile && written) {
            // rename() replaces the named file in one step, so a reader sees the old document or the new.
            written = std::rename(QFile::encodeName(m_partName).constData(),
                                  QFile::encodeName(m_fileName).constData()) == 0;
        }
        if (!keepFile || !written)
            QFile::remove(m_partName);
        m_partName.clear();
    }
    if (keepFile && !written)
        throw PrinterError(PrinterError::kPrinterFailure,
                           m_fileName.isEmpty()
                               ? std::string("The printer did not accept the document")
                               : "The file " + m_fileName.toStdString() + " cannot be written");
}

void QtPrinterObject::finishDoc()
{
    if (!m_painter.isActive())
        throw PrinterError(PrinterError::kPrinterFailure, "No document is being printed");
    endPainting(/*keepFile=*/true);
}

void QtPrinterObject::abandonDoc() noexcept
{
    // Reached after a failed endDoc too, when the painting is already over and tidied up.
    if (!m_painter.isActive())
        return;
    // An exception leaving a noexcept function would end the program, so failures while abandoning
    // are dropped.
    try {
        // A real printer's job is called back where its driver allows; a file is never written.
        m_printer.abort();
        endPainting(/*keepFile=*/false);
    } catch (...) {
    }
}

} // namespace linktest
