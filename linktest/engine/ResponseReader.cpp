#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/UrlParser.h"

#include <algorithm>
#include <string_view>

namespace linktest {

namespace {

const char* const kUnidentified = "Can't identify response from server or no data returned";
const char* const kHttp09 = "Appears to be HTTP/0.9 response - test manually";
const char* const kInvalidHeader = "Apparent invalid HTTP Header returned - test manually";

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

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

bool startsNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (upper(text[i]) != upper(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool belowBlank(char c)
{
    return static_cast<unsigned char>(c) < 0x20;
}

bool parseLength(std::string_view text, std::uint32_t& length)
{
    if (text.empty()) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFull);
    }
    length = static_cast<std::uint32_t>(value);
    return true;
}

void setUnidentified(ResponseHeader& header, const char* code, const char* reason)
{
    header.code = code;
    header.reason = reason;
}

void showBytes(bool showProgress, HttpView* view, std::uint64_t count)
{
    if (showProgress && view != nullptr) {
        view->showBytesCount(std::to_string(count));
    }
}

// The header fields, from the lines of `block` up to the first empty line.
void readFields(std::string_view block, bool wantLocation, ResponseHeader& header)
{
    bool haveType = false;
    bool haveLength = false;
    bool haveModified = false;
    bool haveLocation = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::size_t end = block.find('\n', pos);
        std::string_view line =
            block.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? block.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break; // the empty line ends the header
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string name = lowered(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        const auto stop = std::find_if(value.begin(), value.end(), belowBlank);
        value = TrimBlanks(value.substr(0, static_cast<std::size_t>(stop - value.begin())));
        if (name == "content-type" && !haveType) {
            haveType = true;
            header.mediaType = mediaTypeOnly(lowered(value));
        } else if (name == "content-length" && !haveLength) {
            haveLength = true;
            if (!parseLength(value, header.length)) {
                header.length = 0;
            }
        } else if (name == "last-modified" && !haveModified) {
            haveModified = true;
            header.lastModified = std::string(value);
        } else if (name == "location" && wantLocation && !haveLocation) {
            haveLocation = true;
            header.location = std::string(value);
        }
    }
    if (!haveType) {
        header.mediaType = "??Unknown??";
    }
}

} // namespace

std::string mediaTypeOnly(const std::string& value)
{
    const std::string_view text(value);
    return std::string(TrimBlanks(text.substr(0, text.find(';'))));
}

bool readResponseHeaderFrom(PageWindow& window, const std::string& method, bool showProgress, HttpView* view,
                            ResponseHeader& header, bool& closeFile)
{
    header = ResponseHeader{};
    closeFile = true;

    // Blank lines and blanks before the status line.
    for (;;) {
        const std::string_view w = window.text();
        std::size_t i = 0;
        while (i < w.size() && (w[i] == ' ' || w[i] == '\r' || w[i] == '\n')) {
            ++i;
        }
        window.consume(i);
        if (!window.text().empty() || window.charactersLeft() == 0) {
            break;
        }
        if (!window.refill()) {
            return false;
        }
    }
    if (!window.ensure(9)) {
        return false;
    }

    std::string_view w = window.text();
    if (!startsNoCase(w, "HTTP")) {
        if (startsNoCase(w, "<HTML>") || startsNoCase(w, "ERROR:")) {
            setUnidentified(header, "2004", kHttp09);
        } else {
            setUnidentified(header, "2003", kUnidentified);
        }
        if (showProgress && view != nullptr) {
            view->showBytesCount("0");
        }
        return true;
    }
    if (startsNoCase(w, "HTTP/1.0 ") || startsNoCase(w, "HTTP/1.1 ")) {
        window.consume(9);
    } else if (startsNoCase(w, "HTTP ")) {
        window.consume(5);
    } else {
        setUnidentified(header, "2003", kUnidentified);
        return true;
    }

    // The status code.
    for (;;) {
        w = window.text();
        std::size_t i = 0;
        while (i < w.size() && w[i] == ' ') {
            ++i;
        }
        window.consume(i);
        if (!window.text().empty() || window.charactersLeft() == 0) {
            break;
        }
        if (!window.refill()) {
            return false;
        }
    }
    if (!window.ensure(4)) {
        return false;
    }
    w = window.text();
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A code of more digits than three does not fit: it is no status, not the status of its first three.
    if (w.size() < 3 || !std::all_of(w.begin(), w.begin() + 3, digit) || (w.size() > 3 && digit(w[3]))) {
        setUnidentified(header, "2003", kInvalidHeader);
        return true;
    }
    const std::string code(w.substr(0, 3));
    window.consume(3);
    if (!window.text().empty() && window.text().front() == ' ') {
        window.consume(1); // only when there: a bare line end right after the code stays
    }

    // The reason phrase, up to the first character below blank. A CR or LF there stays in the window,
    // where it counts towards the empty line that ends the header.
    if (!window.refill()) {
        return false;
    }
    w = window.text();
    const auto stop = std::find_if(w.begin(), w.end(), belowBlank);
    const std::size_t reasonLength = static_cast<std::size_t>(stop - w.begin());
    std::string reason(w.substr(0, reasonLength));
    window.consume(reasonLength);
    if (!window.text().empty() && window.text().front() != '\r' && window.text().front() != '\n') {
        window.consume(1);
    }
    header.code = code;
    header.reason = std::move(reason);

    showBytes(showProgress, view, window.bytesToRead());
    if (!window.refill()) {
        return false;
    }

    // Header fields: the lines after the status line's end.
    w = window.text();
    std::size_t start = 0;
    if (start < w.size() && w[start] == '\r') {
        ++start;
    }
    if (start < w.size() && w[start] == '\n') {
        ++start;
    }
    readFields(w.substr(start), code == "301" || code == "302", header);

    if (method == "HEAD") {
        return true;
    }

    // Consume the rest of the header up to and including the empty line.
    int lineFeeds = 0;
    bool done = false;
    while (!done) {
        w = window.text();
        if (w.empty()) {
            if (window.charactersLeft() == 0) {
                break;
            }
            if (!window.refill()) {
                return false;
            }
            continue;
        }
        std::size_t i = 0;
        for (; i < w.size(); ++i) {
            if (w[i] == '\n') {
                if (++lineFeeds == 2) {
                    ++i;
                    done = true;
                    break;
                }
            } else if (w[i] != '\r') {
                lineFeeds = 0;
            }
        }
        window.consume(i);
    }
    closeFile = false;

    if (showProgress) {
        const std::uint64_t body = window.bytesToRead();
        showBytes(showProgress, view, body);
        if (header.code == "200" && header.length == 0) {
            header.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(body, 0xFFFFFFFFull));
        }
    }
    return true;
}

bool ReadResponseHeader(ParseFile& parseFile, const std::string& method, bool newsCheck, HttpView* view,
                        ResponseHeader& header)
{
    header = ResponseHeader{};
    const bool showProgress = method == "GET" && !newsCheck;
    if (showProgress && view != nullptr) {
        view->showDocProc("Process Document: Bytes Left");
    }
    if (!parseFile.OpenParseBuffer()) {
        return false;
    }
    showBytes(showProgress, view, parseFile.bytesToRead());
    bool closeFile = true;
    if (!readResponseHeaderFrom(parseFile, method, showProgress, view, header, closeFile)) {
        parseFile.close();
        return false;
    }
    if (closeFile) {
        parseFile.close();
    }
    return true;
}

} // namespace linktest
