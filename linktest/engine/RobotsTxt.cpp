#include "linktest/engine/RobotsTxt.h"

#include "linktest/engine/ResponseReader.h"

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

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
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
        std::string_view text = trimBlanks(physical);
        text = text.substr(0, text.find('#'));
        text = trimBlanks(text);
        if (!text.empty()) {
            line.assign(text);
            return;
        }
    }
    line.clear();
}

std::vector<std::string> collectRobotsRules(PageWindow& window, HttpView* view)
{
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
            for (const std::string& name : splitBlanks(trimBlanks(names))) {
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
            trimBlanks(line.size() > 9 ? std::string_view(line).substr(9) : std::string_view());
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
                     HttpView* view)
{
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
    const std::vector<std::string> rules = collectRobotsRules(parseFile, view);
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
