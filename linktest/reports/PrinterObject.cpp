/*
 * Keeps the print position and holds back a page break until something is drawn, leaving the
 * measuring and drawing to the device's virtual methods.
 */
#include "linktest/reports/PrinterObject.h"

namespace linktest {

void PrinterObject::beforeDrawing()
{
    if (m_pageDue) {
        startNextPage();
        // Cleared only after the page has started, so a failure leaves it due.
        m_pageDue = false;
    }
}

void PrinterObject::print(const std::string& text, bool endLine)
{
    beforeDrawing();
    // Empty text draws nothing but still starts a due page and moves down a line.
    if (!text.empty())
        drawText(currentX, currentY, m_font, text);
    if (endLine) {
        currentX = 0;
        currentY += lineHeight(m_font);
    } else {
        currentX += measureWidth(m_font, text);
    }
}

void PrinterObject::line(double x1, double y1, double x2, double y2, int widthDots)
{
    beforeDrawing();
    drawLine(x1, y1, x2, y2, widthDots);
    currentX = x2;
    currentY = y2;
}

void PrinterObject::newPage()
{
    // A page already due stays the one page due: nothing was drawn on it.
    m_pageDue = true;
    currentX = 0;
    currentY = 0;
}

void PrinterObject::endDoc()
{
    m_pageDue = false;
    finishDoc();
}

void PrinterObject::killDoc() noexcept
{
    m_pageDue = false;
    abandonDoc();
}

} // namespace linktest
