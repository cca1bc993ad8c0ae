#include "linktest/engine/RobotsTxt.h"

#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/UrlParser.h"

#include <algorithm>
#include <string_view>

namespace linktest {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::vector<std::string> splitBlanks(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ') {
            ++pos;
        }
        if (pos > start) {
            words.emplace_back(text.substr(start, pos - start));
        }
    }
    return words;
}

// One physical line: characters up to the first one below blank (consumed), TAB read as a blank.
// False at the end of the file with nothing read.
bool readPhysicalLine(PageWindow& window, std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        const std::string_view w = window.text();
        if (w.empty()) {
            if (window.charactersLeft() == 0 || !window.refill()) {
                return any;
            }
            continue;
        }
        any = true;
        std::size_t i = 0;
        for (; i < w.size(); ++i) {
            const char c = w[i];
            if (c == '\t') {
                line += ' ';
            } else if (static_cast<unsigned char>(c) < 0x20) {
                window.consume(i + 1);
                return true;
            } else {
                line += c;
            }
        }
        window.consume(i);
    }
}

bool endsLine(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && c != '\t';
}

// The first `limit` characters of a window, up to the last line end within them when the text goes on
// past the limit: what lies beyond reads as the end of the file.
class FirstCharacters : public PageWindow
{
public:
    FirstCharacters(PageWindow& inner, std::uint64_t limit) : m_inner(inner), m_left(limit) {}

    // The text goes on past the limit.
    bool limited() const
    {
        const std::size_t shown = m_inner.text().size();
        return shown > m_left || (shown == m_left && m_inner.charactersLeft() > 0);
    }

    std::string_view text() const override
    {
        const std::string_view t = m_inner.text();
        if (!limited()) {
            return t;
        }
        const std::string_view within = t.substr(0, static_cast<std::size_t>(m_left));
        std::size_t end = within.size();
        while (end > 0 && !endsLine(within[end - 1])) {
            --end;
        }
        return within.substr(0, end);
    }
    void consume(std::size_t n) override
    {
        m_inner.consume(n);
        m_left -= n;
    }
    bool refill() override { return limited() || m_inner.refill(); }
    std::uint32_t charactersLeft() const override
    {
        if (limited()) {
            return 0;
        }
        const std::uint64_t room = m_left - m_inner.text().size();
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_inner.charactersLeft(), room));
    }

private:
    PageWindow& m_inner;
    std::uint64_t m_left;
};

} // namespace

std::string robotsServiceHostKey(const std::string& service, const std::string& ip, const std::string& host,
                                 const std::string& port)
{
    return service + (ip.empty() ? lowered(host) : ip) + ":" + (port.empty() ? std::string("80") : port);
}

void ReadRobotsLine(PageWindow& window, std::string& line)
{
    std::string physical;
    while (readPhysicalLine(window, physical)) {
        std::string_view text = TrimBlanks(physical);
        text = text.substr(0, text.find('#'));
        text = TrimBlanks(text);
        if (!text.empty()) {
            line.assign(text);
            return;
        }
    }
    line.clear();
}

std::vector<std::string> collectRobotsRules(PageWindow& body, HttpView* view, bool* cutOff)
{
    FirstCharacters window(body, kMaxRobotsBytes);
    if (cutOff != nullptr) {
        *cutOff = false;
    }
    std::vector<std::string> collected;
    bool anyEmpty = false;
    bool inAgentLines = false; // the last line read was a User-agent line
    bool applies = false;
    bool ours = false; // the current record names "tessaron"
    std::string line;
    for (;;) {
        ReadRobotsLine(window, line);
        if (view != nullptr) {
            view->showBytesCount(std::to_string(window.bytesToRead()));
        }
        if (line.empty()) {
            if (cutOff != nullptr) {
                *cutOff = window.limited();
            }
            break;
        }
        line = lowered(line);
        if (line.find("user-agent:") != std::string::npos) {
            if (!inAgentLines) {
                if (ours) {
                    break; // our own record has ended: nothing after it counts
                }
                applies = false;
            }
            inAgentLines = true;
            const std::string_view names =
                line.size() > 11 ? std::string_view(line).substr(11) : std::string_view();
            for (const std::string& name : splitBlanks(TrimBlanks(names))) {
                if (name == "tessaron") {
                    if (!ours) {
                        collected.clear();
                        anyEmpty = false;
                    }
                    ours = true;
                    applies = true;
                } else if (name == "*") {
                    applies = true;
                }
            }
            continue;
        }
        inAgentLines = false;
        if (line.find("disallow:") == std::string::npos || !applies) {
            continue;
        }
        const std::string_view value =
            TrimBlanks(line.size() > 9 ? std::string_view(line).substr(9) : std::string_view());
        const std::vector<std::string> words = splitBlanks(value);
        if (words.empty()) {
            anyEmpty = true;
        }
        for (const std::string& word : words) {
            if (word.size() <= kMaxRobotRuleLength) {
                collected.push_back(word);
            }
        }
    }
    if (anyEmpty) {
        collected.clear(); // an empty Disallow allows everything
    }
    return collected;
}

bool ParseRobotsFile(ParseFile& parseFile, const std::string& serviceHostKey, ExclusionSink& sink,
                     HttpView* view, bool* cutOff)
{
    if (cutOff != nullptr) {
        *cutOff = false;
    }
    ResponseHeader header;
    if (!ReadResponseHeader(parseFile, "GET", false, view, header) || header.code != "200") {
        if (view != nullptr) {
            view->showBytesCount("");
        }
        parseFile.close();
        return true;
    }
    if (parseFile.exhausted()) {
        parseFile.close();
        return true;
    }
    const std::vector<std::string> rules = collectRobotsRules(parseFile, view, cutOff);
    parseFile.close();
    if (view != nullptr) {
        view->showBytesCount("");
    }
    for (const std::string& rule : rules) {
        if (!sink.addRobotRule(serviceHostKey, rule)) {
            return false;
        }
    }
    return true;
}

} // namespace linktest
