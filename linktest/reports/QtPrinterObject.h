#pragma once
// The printer object on Qt's print support: a QPainter over a QPrinter (a real printer, or a PDF file),
// with every twips value of the reports turned into device dots here and nowhere else.
//
// Fonts are asked for by name ("Times New Roman"); fontconfig gives the metric-compatible face it maps
// that name to (Liberation Serif on Debian), so line breaks fall where they would on the original type.
//
// A PDF file is written under a temporary name beside it and renamed over the named file when the
// document ends, so an abandoned or failed document leaves no half-written file and the file that was
// there before stays as it was.
//
//   QPrinter printer(QPrinter::HighResolution);
//   printer.setOutputFormat(QPrinter::PdfFormat);
//   printer.setOutputFileName("/tmp/report.pdf");
//   linktest::QtPrinterObject po(printer);
//   po.startDoc();   // PrinterError when the printer or the file cannot be opened
//   po.print("Hello");
//   po.endDoc();
#include "linktest/reports/PrinterObject.h"

#include <QPainter>
#include <QString>

#include <memory>

class QPrinter;
class QFont;

namespace linktest {

class QtPrinterObject : public PrinterObject
{
public:
    explicit QtPrinterObject(QPrinter& printer); // not owned; must outlive this object
    ~QtPrinterObject() override;
    QtPrinterObject(const QtPrinterObject&) = delete;
    QtPrinterObject& operator=(const QtPrinterObject&) = delete;

    void startDoc() override;
    int scaleWidth() const override;
    int scaleHeight() const override;

protected:
    double measureWidth(const PrinterFont& font, const std::string& text) const override;
    double lineHeight(const PrinterFont& font) const override;
    void drawText(double x, double y, const PrinterFont& font, const std::string& text) override;
    void drawLine(double x1, double y1, double x2, double y2, int widthDots) override;
    void startNextPage() override;
    void finishDoc() override;
    void abandonDoc() noexcept override;

private:
    QFont qtFont(const PrinterFont& font) const;
    double dotsX(double twips) const { return twips * m_dotsPerTwipX; }
    double dotsY(double twips) const { return twips * m_dotsPerTwipY; }
    void endPainting(bool keepFile);

    QPrinter& m_printer;
    QPainter m_painter;
    double m_dotsPerTwipX = 1;
    double m_dotsPerTwipY = 1;
    QString m_fileName; // the PDF file named by the printer; empty for a real printer
    QString m_partName; // the temporary file the document is written to meanwhile
};

} // namespace linktest
