#pragma once
// A printer for tests: records every text, line and page it is given, with round metrics that make
// positions easy to work out by hand, and fails on request.
//
// Metrics: a character is 10 twips wide per point of type (11 when bold), so a 10-point character is
// 100 twips; a line is 24 twips high per point (240 at 10 points). The default page is 11,520 x 15,120
// twips of printable area: margins 1,080 and 10,440, centre 5,760, body limit 14,040.
//
//   auto log = std::make_shared<PrintLog>();
//   report.setPrinterSource([log] { return std::make_unique<RecordingPrinter>(log); });
//   log->fail = [](const PrintEvent& e) {
//       if (e.text == "Page 1") throw PrinterError(482, "Out of paper");
//   };
#include "linktest/reports/PrinterObject.h"
#include "linktest/testdb/UrlStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace linktest::testing {

struct PrintEvent
{
    enum class Kind { StartDoc, Text, Line, NewPage, EndDoc, KillDoc };
    explicit PrintEvent(Kind k = Kind::Text) : kind(k) {}

    Kind kind;
    int page = 1; // the page of the document it is on, from 1
    double x = 0, y = 0, x2 = 0, y2 = 0;
    std::string text;
    PrinterFont font;
    int widthDots = 0;
};

struct PrintLog
{
    int width = 11520;
    int height = 15120;
    // Called before each event is recorded; throwing a PrinterError makes the operation fail.
    std::function<void(const PrintEvent&)> fail;
    std::vector<PrintEvent> events;

    std::vector<PrintEvent> texts() const
    {
        std::vector<PrintEvent> out;
        for (const PrintEvent& e : events)
            if (e.kind == PrintEvent::Kind::Text)
                out.push_back(e);
        return out;
    }
    int count(PrintEvent::Kind kind) const
    {
        int n = 0;
        for (const PrintEvent& e : events)
            n += e.kind == kind;
        return n;
    }
    // The first text event with exactly this text (nullptr when none).
    const PrintEvent* find(const std::string& text) const
    {
        for (const PrintEvent& e : events)
            if (e.kind == PrintEvent::Kind::Text && e.text == text)
                return &e;
        return nullptr;
    }
};

class RecordingPrinter : public PrinterObject
{
public:
    explicit RecordingPrinter(std::shared_ptr<PrintLog> log) : m_log(std::move(log)) {}

    void startDoc() override { record(PrintEvent(PrintEvent::Kind::StartDoc)); }
    int scaleWidth() const override { return m_log->width; }
    int scaleHeight() const override { return m_log->height; }

protected:
    double measureWidth(const PrinterFont& font, const std::string& text) const override
    {
        return static_cast<double>(CharacterCount(text)) * font.size * (font.bold ? 11 : 10);
    }
    double lineHeight(const PrinterFont& font) const override { return font.size * 24; }
    void drawText(double x, double y, const PrinterFont& font, const std::string& text) override
    {
        PrintEvent e(PrintEvent::Kind::Text);
        e.x = x;
        e.y = y;
        e.text = text;
        e.font = font;
        record(e);
    }
    void drawLine(double x1, double y1, double x2, double y2, int widthDots) override
    {
        PrintEvent e(PrintEvent::Kind::Line);
        e.x = x1;
        e.y = y1;
        e.x2 = x2;
        e.y2 = y2;
        e.widthDots = widthDots;
        record(e);
    }
    void startNextPage() override
    {
        record(PrintEvent(PrintEvent::Kind::NewPage));
        ++m_page;
    }
    void finishDoc() override { record(PrintEvent(PrintEvent::Kind::EndDoc)); }
    void abandonDoc() noexcept override
    {
        PrintEvent e(PrintEvent::Kind::KillDoc);
        e.page = m_page;
        m_log->events.push_back(e);
    }

private:
    void record(PrintEvent e)
    {
        e.page = m_page;
        if (m_log->fail)
            m_log->fail(e);
        m_log->events.push_back(e);
    }

    std::shared_ptr<PrintLog> m_log;
    int m_page = 1;
};

} // namespace linktest::testing
