#include "linktest/engine/TagScanner.h"

#include "linktest/testdb/UrlParser.h"

#include <algorithm>
#include <limits>

namespace linktest {

bool PageWindow::find(std::string_view needle, bool& found)
{
    found = false;
    for (;;) {
        if (charactersLeft() > 0 || text().size() < kCapacity) {
            if (!refill())
                return false;
        }
        const std::string_view window = text();
        const std::size_t pos = AsciiFindNoCase(window, needle);
        if (pos != std::string_view::npos) {
            consume(pos);
            found = true;
            return true;
        }
        if (charactersLeft() == 0) {
            consume(window.size());
            return true;
        }
        // Keep a tail as long as the needle, so an occurrence across the window's end is met next time.
        const std::size_t keep = window.size() > needle.size() ? needle.size() : 0;
        consume(window.size() - keep);
    }
}

bool PageWindow::ensure(std::size_t n)
{
    if (text().size() < n && charactersLeft() > 0)
        return refill();
    return true;
}

MemoryPageWindow::MemoryPageWindow(std::string_view page, std::size_t capacity)
    : m_page(page), m_capacity(std::clamp<std::size_t>(capacity, kMinCapacity, kCapacity))
{
    refill();
}

void MemoryPageWindow::consume(std::size_t n)
{
    n = std::min(n, m_length);
    m_front += n;
    m_length -= n;
}

bool MemoryPageWindow::refill()
{
    const std::size_t left = m_page.size() - (m_front + m_length);
    if (m_length < m_capacity)
        m_length += std::min(m_capacity - m_length, left);
    return true;
}

std::uint32_t MemoryPageWindow::charactersLeft() const
{
    const std::size_t left = m_page.size() - (m_front + m_length);
    return static_cast<std::uint32_t>(std::min<std::size_t>(left, std::numeric_limits<std::uint32_t>::max()));
}

namespace {

enum class LimitRule { Stop, KeepTail, KeepAll };

LimitRule limitRuleFor(std::string_view endText)
{
    if (AsciiEqualNoCase(endText, "-->") || AsciiEqualNoCase(endText, "</script>"))
        return LimitRule::KeepTail;
    if (AsciiEqualNoCase(endText, "</select>"))
        return LimitRule::KeepAll;
    return LimitRule::Stop;
}

bool endsWithNoCase(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() &&
           AsciiEqualNoCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// A comment or script keeps this much of its text once past the limit: enough for its end text.
constexpr std::size_t kKeptTail = 10;

} // namespace

bool ScanToEndOf(PageWindow& window, std::string_view endText, ScanStatus& status, std::string& collected)
{
    collected.clear();
    status = ScanStatus::EndOfPage;
    const LimitRule rule = limitRuleFor(endText);
    if (window.charactersLeft() > 0 || window.text().size() < PageWindow::kCapacity) {
        if (!window.refill())
            return false;
    }
    std::size_t consumed = 0; // collected plus skipped since the count last started
    bool inBreak = false;
    for (;;) {
        const std::string_view text = window.text();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\r' || c == '\n' || c == '\t') {
                ++consumed;
                if (!inBreak) {
                    collected += ' ';
                    inBreak = true;
                }
            } else if (c < 0x20) {
                window.consume(i);
                if (collected.size() > kReportedTextLength)
                    collected.resize(kReportedTextLength);
                status = ScanStatus::Garbage;
                return true;
            } else {
                ++consumed;
                inBreak = false;
                collected += static_cast<char>(c);
                if (endsWithNoCase(collected, endText)) {
                    window.consume(i + 1);
                    status = ScanStatus::Found;
                    return true;
                }
            }
            if (consumed > kScanLimit) {
                switch (rule) {
                case LimitRule::Stop:
                    window.consume(i + 1);
                    if (collected.size() > kReportedTextLength)
                        collected.resize(kReportedTextLength);
                    status = ScanStatus::TooLong;
                    return true;
                case LimitRule::KeepTail:
                    if (collected.size() > kKeptTail)
                        collected.erase(0, collected.size() - kKeptTail);
                    break;
                case LimitRule::KeepAll:
                    break;
                }
                consumed = 0;
            }
        }
        window.consume(text.size());
        if (window.charactersLeft() == 0) {
            status = ScanStatus::EndOfPage;
            return true;
        }
        if (!window.refill())
            return false;
    }
}

int ClassifyTag(std::string_view tag, bool selectsRecognised)
{
    struct Row
    {
        std::string_view prefix;
        int code;
    };
    static constexpr Row kRows[] = {
        {"<html>", tagcode::Html},
        {"<html ", tagcode::HtmlWithAttributes},
        {"</html>", tagcode::EndHtml},
        {"<head>", tagcode::Head},
        {"</head>", tagcode::EndHead},
        {"<body>", tagcode::Body},
        {"<body ", tagcode::BodyWithAttributes},
        {"</body>", tagcode::EndBody},
        {"<a ", tagcode::Anchor},
        {"<img ", tagcode::Image},
        {"<map ", tagcode::Map},
        {"<area ", tagcode::Area},
        {"<!--", tagcode::Comment},
        {"<!doctype", tagcode::Doctype},
        {"<base ", tagcode::Base},
        {"<link ", tagcode::Link},
        {"<frame>", tagcode::Frame},
        {"<frame ", tagcode::FrameWithAttributes},
        {"<title>", tagcode::Title},
        {"<frameset>", tagcode::Frameset},
        {"<frameset ", tagcode::FramesetWithAttributes},
        {"</frameset>", tagcode::EndFrameset},
        {"<iframe>", tagcode::IFrame},
        {"<iframe ", tagcode::IFrameWithAttributes},
        {"<meta ", tagcode::Meta},
        {"<object ", tagcode::Object},
        {"<embed ", tagcode::Embed},
        {"<script>", tagcode::Script},
        {"<script ", tagcode::ScriptWithAttributes},
        {"</script>", tagcode::EndScript},
        {"<select>", tagcode::Select},
        {"<select ", tagcode::SelectWithAttributes},
        {"</select>", tagcode::EndSelect},
    };
    if (tag.size() < 3)
        return tagcode::BadTag;
    for (const Row& row : kRows) {
        if (!AsciiStartsWithNoCase(tag, row.prefix))
            continue;
        if (row.code == tagcode::Comment && tag.size() <= 4)
            continue;
        if (row.code == tagcode::Doctype && tag.size() <= 9)
            continue;
        if (row.code >= tagcode::Select && row.code <= tagcode::EndSelect && !selectsRecognised)
            continue;
        return row.code;
    }
    return tagcode::Other;
}

} // namespace linktest
