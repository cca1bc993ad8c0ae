// PrintBlock: one block of a printed report, word-wrapped between the margins and kept on one page.
#include "linktest/reports/PrintedReport.h"

#include "linktest/testdb/UrlStore.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace linktest {
namespace {

constexpr double kBodySize = 10;
constexpr int kCentred = 99;

// Labels whose rest of the line prints in italics, after the label in the line's own style. The last
// two are the forms the report writers put before a can't-check result and a warning.
constexpr std::array<std::string_view, 13> kItalicRestLabels = {
    "- Good link:",
    "- Skipped link:",
    "- Broken link:",
    "- Can't Check link:",
    "- Warning link:",
    "- Translated to Full URL (from base):",
    "- Translated to Full URL:",
    "- Reference URL:",
    "- Referenced from:",
    "- Reference type:",
    "- Reference as contained in page:",
    "- Can't Check URL:",
    "- Warning message:",
};

// Labels printed in bold before a rest without bold.
constexpr std::array<std::string_view, 5> kBoldLabels = {
    "Test started:", "Test finished:", "Elapsed time:", "Elapsed time so far:", "Total links checked:",
};

template <size_t N>
std::string_view labelOf(const std::string& text, const std::array<std::string_view, N>& labels)
{
    for (std::string_view label : labels) {
        if (std::string_view(text).substr(0, label.size()) == label)
            return label;
    }
    return {};
}

// Where a line too long for the page may be cut (the character stays at the end of the first piece).
constexpr const char* kBreakChars = " -=/:?";

bool isBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

void applyStyle(PrinterObject& p, const PrintLine& line)
{
    p.setFontBold(line.style.find('B') != std::string::npos);
    p.setFontItalic(line.style.find('I') != std::string::npos);
    p.setFontUnderline(line.style.find('U') != std::string::npos);
}

// The indentation of a line from the left margin; level 99 is placed by its width instead.
int indentOf(const PrintLine& line)
{
    const int levelIndent =
        line.level >= 1 && line.level < kCentred ? line.level * PageGeometry::kIndentUnit : 0;
    return levelIndent + (line.continuation ? PageGeometry::kContinuationIndent : 0);
}

// Where a line starts, in the printer's current font.
double lineX(const PrinterObject& p, const PageGeometry& g, const PrintLine& line)
{
    if (line.level == kCentred)
        return g.centre - p.textWidth(line.text) / 2;
    return g.leftMargin + indentOf(line);
}

// Splits every line that would pass the right margin; each split-off rest follows as a continuation
// line, which is checked in its turn.
void wrapLines(PrinterObject& p, const PageGeometry& g, std::vector<PrintLine>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        applyStyle(p, lines[i]);
        const std::string text = lines[i].text;
        if (lineX(p, g, lines[i]) + p.textWidth(text) <= g.rightMargin)
            continue;
        // A centred line fits when half of it fits right of the centre.
        const size_t fit = lines[i].level == kCentred
                               ? fittingChars(p, text, 0, 2.0 * (g.rightMargin - g.centre))
                               : fittingChars(p, text, g.leftMargin + indentOf(lines[i]), g.rightMargin);
        // Cut after the last break character that fits, when it is the sixth character or later, else
        // after the fifth. The break characters are ASCII, so a byte that is one is a whole character.
        const std::string_view head = FirstCharacters(text, fit);
        size_t cut = FirstCharacters(text, 5).size();
        const size_t lastBreak = head.find_last_of(kBreakChars);
        if (lastBreak != std::string_view::npos && CharacterCount(head.substr(0, lastBreak + 1)) >= 6)
            cut = lastBreak + 1;
        // Nothing would be left for a next line: the line stays whole rather than be cut into
        // nothing, which could go on forever at a depth where not even a short text fits.
        if (cut >= text.size())
            continue;
        PrintLine rest{lines[i].style, lines[i].level, text.substr(cut), true};
        lines[i].text = text.substr(0, cut);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(rest));
    }
}

} // namespace

void PrintedReport::blankLineBefore(const PrintLine& first)
{
    if (!isBlank(first.text))
        m_printer->print(" ");
}

void PrintedReport::printLine(PrintLine& line)
{
    PrinterObject& p = *m_printer;
    if (line.level > kCentred)
        line.level = 0;
    applyStyle(p, line);
    p.currentX = lineX(p, m_geometry, line);
    if (line.continuation) {
        p.setFontItalic(true);
        p.print(line.text);
        p.setFontItalic(false);
        return;
    }
    if (std::string_view label = labelOf(line.text, kItalicRestLabels); !label.empty()) {
        p.print(std::string(label), /*endLine=*/false);
        p.setFontItalic(true);
        p.print(line.text.substr(label.size()));
        p.setFontItalic(false);
        return;
    }
    if (std::string_view label = labelOf(line.text, kBoldLabels); !label.empty()) {
        p.setFontBold(true);
        p.print(std::string(label), /*endLine=*/false);
        p.setFontBold(false);
        p.print(line.text.substr(label.size()));
        return;
    }
    p.print(line.text);
}

bool PrintedReport::PrintBlock()
{
    std::vector<PrintLine>& lines = m_buffer.lines;
    if (lines.empty())
        return true;
    if (!m_printer)
        return false;
    const bool headed = m_headingDue;
    if (headed && !PrintPageHeading())
        return false;
    try {
        if (headed)
            blankLineBefore(lines.front());
        PrinterObject& p = *m_printer;
        p.setFontSize(kBodySize);
        wrapLines(p, m_geometry, lines);

        double height = 0;
        for (const PrintLine& line : lines) {
            applyStyle(p, line);
            height += p.textHeight();
        }
        // A block that does not fit below what the page holds starts the next page. One taller than a
        // whole page body starts on a fresh page and goes on over the next at line boundaries.
        if (m_bodyOnPage && p.currentY + height > m_geometry.bodyLimit) {
            if (!PrintPageFooting() || !PrintPageHeading())
                return false;
            blankLineBefore(lines.front());
            m_printer->setFontSize(kBodySize);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            applyStyle(*m_printer, lines[i]);
            if (m_bodyOnPage && m_printer->currentY + m_printer->textHeight() > m_geometry.bodyLimit) {
                if (!PrintPageFooting() || !PrintPageHeading())
                    return false;
                blankLineBefore(lines[i]);
                m_printer->setFontSize(kBodySize);
            }
            printLine(lines[i]);
            m_bodyOnPage = true;
        }
    } catch (const PrinterError& e) {
        return fail("Printer error doing page details: ", e);
    }
    return true;
}

} // namespace linktest
