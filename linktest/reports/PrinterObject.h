#pragma once
// The printer as the printed reports drive it: a page of twips (1,440 to the inch) measured from the
// top left corner of the printable area, a current font, a current position, and text that is printed
// where the position stands.
//
// The position rules live here, once, for every device: print() draws the text with its top at
// currentY and its left edge at currentX; ending the line moves currentX back to 0 and currentY down by
// one line of the current font; not ending it moves currentX on by the text's width. line() leaves the
// position at the line's end. newPage() only marks that a new page is due: a document that ends right
// after it gets no empty page.
//
// A device (QtPrinterObject on Qt's print support, the recording fake of the tests) supplies the
// measuring and drawing in twips; every failure of the device is a PrinterError with a number and a
// description, which the report routines turn into their message boxes.
//
//   printer.startDoc();
//   printer.setFontSize(12);
//   printer.setFontBold(true);
//   printer.currentX = 1080;
//   printer.print("Tessaron Link Test", /*endLine=*/false);
//   printer.line(10440, 2000, 1080, 2000, /*widthDots=*/4);
//   printer.endDoc();
#include <stdexcept>
#include <string>

namespace linktest {

// A failure of the printer or its driver.
class PrinterError : public std::runtime_error
{
public:
    // The number of the forms run time's general printer failure, used where the device gives none.
    static constexpr int kPrinterFailure = 482;

    PrinterError(int number, const std::string& description)
        : std::runtime_error(description), m_number(number)
    {
    }
    int number() const { return m_number; }

private:
    int m_number;
};

struct PrinterFont
{
    std::string name = "Times New Roman";
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class PrinterObject
{
public:
    virtual ~PrinterObject() = default;

    // Begins the document; the printable size is known from here on.
    virtual void startDoc() = 0;
    // The printable area, in twips.
    virtual int scaleWidth() const = 0;
    virtual int scaleHeight() const = 0;

    const PrinterFont& font() const { return m_font; }
    void setFontName(const std::string& name) { m_font.name = name; }
    void setFontSize(double points) { m_font.size = points; }
    void setFontBold(bool on) { m_font.bold = on; }
    void setFontItalic(bool on) { m_font.italic = on; }
    void setFontUnderline(bool on) { m_font.underline = on; }

    // In twips, in the current font. The height is that of one printed line, whatever the text.
    double textWidth(const std::string& text) const { return measureWidth(m_font, text); }
    double textHeight() const { return lineHeight(m_font); }

    // Prints `text` (UTF-8) at the current position; see the position rules above.
    void print(const std::string& text, bool endLine = true);
    // Draws a line `widthDots` device dots wide; the position moves to (x2, y2).
    void line(double x1, double y1, double x2, double y2, int widthDots);
    void newPage();
    // Hands the document to the printer.
    void endDoc();
    // Abandons the document: nothing of it reaches the paper or the file. Never throws.
    void killDoc() noexcept;

    double currentX = 0;
    double currentY = 0;

protected:
    virtual double measureWidth(const PrinterFont& font, const std::string& text) const = 0;
    virtual double lineHeight(const PrinterFont& font) const = 0;
    virtual void drawText(double x, double y, const PrinterFont& font, const std::string& text) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2, int widthDots) = 0;
    // Starts the next page now (newPage() calls it before the next drawing).
    virtual void startNextPage() = 0;
    virtual void finishDoc() = 0;
    virtual void abandonDoc() noexcept = 0;

private:
    void beforeDrawing();

    PrinterFont m_font;
    bool m_pageDue = false;
};

} // namespace linktest
