#include "linktest/testdb/UrlParser.h"

#include "linktest/testdb/RunLists.h"

namespace linktest {

namespace {

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isHostChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' || c == '-';
}

// Value of a numeric text, or -1 when it exceeds `limit` (the texts may have any number of digits).
long numericValue(std::string_view digits, long limit)
{
    long value = 0;
    for (unsigned char c : digits) {
        value = value * 10 + (c - '0');
        if (value > limit)
            return -1;
    }
    return value;
}

bool portInRange(std::string_view digits)
{
    const long v = numericValue(digits, 65535);
    return v >= 1;
}

struct SchemeRow
{
    std::string_view scheme; // lower case, with ":"
    bool needsSlashes;
    std::uint16_t code;
    std::string_view service;
};

// "nntp:" shows as "nntp:" although it needs "//", as the result table has it.
constexpr SchemeRow kSchemes[] = {
    {"ftp:", true, urlcode::Ftp, "ftp://"},
    {"http:", true, urlcode::Ok, "http://"},
    {"gopher:", true, urlcode::Gopher, "gopher://"},
    {"mailto:", false, urlcode::Mailto, "mailto:"},
    {"news:", false, urlcode::News, "news:"},
    {"nntp:", true, urlcode::Nntp, "nntp:"},
    {"telnet:", true, urlcode::Telnet, "telnet://"},
    {"tn3270:", true, urlcode::Telnet, "telnet://"},
    {"wais:", true, urlcode::Wais, "wais://"},
    {"file:", true, urlcode::File, "file://"},
    {"prospero:", true, urlcode::Prospero, "prospero://"},
    {"javascript:", false, urlcode::Javascript, "javascript:"},
    {"https:", true, urlcode::Https, "https://"},
};

std::uint16_t fail(ParsedURL& p, std::uint16_t code)
{
    p.ErrorText = UrlErrorText(code);
    return code;
}

std::uint16_t ParseHostAndPath(std::string_view rest, ParsedURL& p, bool doCGI)
{
    if (rest.empty())
        return fail(p, urlcode::HttpEmpty);

    std::string_view hostPart;
    std::string path;
    const std::size_t slash = rest.find('/');
    if (slash == 0)
        return fail(p, urlcode::NoHost);
    if (slash == std::string_view::npos) {
        hostPart = rest;
        path = "/";
    } else {
        hostPart = rest.substr(0, slash);
        path = std::string(rest.substr(slash));
    }

    const std::size_t at = hostPart.find('@');
    if (at != std::string_view::npos) {
        if (at == 0)
            return fail(p, urlcode::BadHost);
        const std::string_view userInfo = hostPart.substr(0, at);
        hostPart = hostPart.substr(at + 1);
        const std::size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return fail(p, urlcode::BadUserInfo);
        if (userInfo.size() > kMaxUserInfoLength)
            return fail(p, urlcode::TooLong);
        p.UserID = std::string(userInfo.substr(0, colon));
        p.Password = std::string(userInfo.substr(colon + 1));
    }

    std::string_view host = hostPart;
    std::string_view port;
    bool hasPort = false;
    const std::size_t colon = hostPart.find(':');
    if (colon != std::string_view::npos) {
        if (colon == 0)
            return fail(p, urlcode::BadHost);
        host = hostPart.substr(0, colon);
        port = hostPart.substr(colon + 1);
        hasPort = true;
    }
    if (host.size() > kMaxHostLength)
        return fail(p, urlcode::TooLong);
    // Only user information and nothing after its "@": there is no host to ask for.
    if (host.empty())
        return fail(p, urlcode::NoHost);
    p.Host = std::string(host);
    if (hasPort) {
        if (!IsNumericText(port))
            return fail(p, urlcode::PortNotNumeric);
        if (!portInRange(port))
            return fail(p, urlcode::PortRange);
        p.Port = std::string(port);
    }

    for (unsigned char c : p.Host)
        if (!isHostChar(c))
            return fail(p, urlcode::BadHostChar);

    if (isDigit(p.Host.front()) && isDigit(p.Host.back())) {
        if (!ParseDottedIP(p.Host, p.IP))
            return fail(p, urlcode::BadIP);
    }

    const std::string cgiCopy = path;

    const std::size_t hash = path.find('#');
    if (hash != std::string::npos) {
        p.Name = path.substr(hash + 1);
        path.resize(hash);
    }
    const std::size_t query = path.rfind('?');
    if (query != std::string::npos) {
        p.File = path.substr(query);
        path.resize(query);
    }
    const std::size_t lastSlash = path.rfind('/'); // the path always begins with "/"
    const std::string_view segment = std::string_view(path).substr(lastSlash + 1);
    if (segment.find('.') != std::string_view::npos) {
        p.File = std::string(segment) + p.File;
        path.resize(lastSlash + 1);
    }
    if (p.File.size() >= kLongFileLength) {
        path += p.File;
        p.File.clear();
    }
    p.Path = std::move(path);

    if (!doCGI) {
        const std::string lower = AsciiLower(cgiCopy);
        if (lower.find("cgi-") != std::string::npos || lower.find("-cgi") != std::string::npos ||
            lower.find('?') != std::string::npos)
            return fail(p, urlcode::Cgi);
    }
    return urlcode::Ok;
}

// Scheme, user information and host:port compare ignoring case; the rest exactly.
bool sameURLIgnoringHostCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    std::size_t hostStart = 0;
    std::size_t hostEnd = 0;
    const std::size_t sep = a.find("://");
    if (sep != std::string_view::npos) {
        hostStart = sep + 3;
        hostEnd = a.find('/', hostStart);
        if (hostEnd == std::string_view::npos)
            hostEnd = a.size();
        const std::size_t at = a.substr(hostStart, hostEnd - hostStart).find('@');
        if (at != std::string_view::npos) {
            // User information is case-sensitive; compare it exactly.
            if (a.substr(hostStart, at) != b.substr(hostStart, at))
                return false;
            hostStart += at;
        }
    } else {
        const std::size_t colon = a.find(':');
        hostEnd = colon == std::string_view::npos ? 0 : colon;
    }
    if (!AsciiEqualNoCase(a.substr(0, sep == std::string_view::npos ? hostEnd : sep + 3),
                          b.substr(0, sep == std::string_view::npos ? hostEnd : sep + 3)))
        return false;
    if (!AsciiEqualNoCase(a.substr(hostStart, hostEnd - hostStart), b.substr(hostStart, hostEnd - hostStart)))
        return false;
    return a.substr(hostEnd) == b.substr(hostEnd);
}

} // namespace

std::string UrlErrorText(std::uint16_t code)
{
    switch (code) {
    case urlcode::Empty:
        return "The URL is empty";
    case urlcode::NoScheme:
        return "Scheme (such as http:) not found in URL";
    case urlcode::BadScheme:
        return "Scheme (such as http:) misformed in URL (possibly missing '/')";
    case urlcode::Ftp:
        return "Can't check 'ftp:' - not supported";
    case urlcode::Gopher:
        return "Can't check 'gopher:' - not supported";
    case urlcode::Mailto:
        return "Can't check 'mailto:' - not supported";
    case urlcode::News:
        return "Can't check 'news:' - not supported";
    case urlcode::Nntp:
        return "Can't check 'nntp:' - not supported";
    case urlcode::Telnet:
        return "Can't check 'telnet:' (or 'tn3270:') - not supported";
    case urlcode::Wais:
        return "Can't check 'wais:' - not supported";
    case urlcode::File:
        return "Can't check 'file:' - not supported";
    case urlcode::Prospero:
        return "Can't check 'prospero:' - not supported";
    case urlcode::Javascript:
        return "Can't check 'javascript:' - not supported";
    case urlcode::HttpEmpty:
        return "This URL is empty";
    case urlcode::NoHost:
        return "No host was found in URL";
    case urlcode::PortNotNumeric:
        return "The port number in this URL is not numeric";
    case urlcode::BadHost:
        return "The host string in this URL is bad";
    case urlcode::BadIP:
        return "The form of the IP address in this URL is bad";
    case urlcode::Cgi:
        return "This is probably a 'cgi' script URL";
    case urlcode::BadUserInfo:
        return "The ID/PW before the host name in this URL is bad";
    case urlcode::BadHostChar:
        return "Host name contains an invalid character (or is missing trailing slash)";
    case urlcode::Https:
        return "Can't check 'https:' - not supported";
    case urlcode::TooLong:
        return "URL is too long for this program to check";
    case urlcode::PortRange:
        return "The port number in this URL is out of range";
    default:
        return {};
    }
}

std::uint16_t ParseURL(std::string_view url, ParsedURL& p, bool doCGI)
{
    p = ParsedURL{};
    if (url.empty())
        return fail(p, urlcode::Empty);

    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) {
        p.Service = "????";
        return fail(p, urlcode::NoScheme);
    }
    const std::string scheme = AsciiLower(url.substr(0, colon + 1));
    const SchemeRow* row = nullptr;
    for (const SchemeRow& r : kSchemes)
        if (r.scheme == scheme) {
            row = &r;
            break;
        }
    if (!row) {
        p.Service = "????";
        return fail(p, urlcode::NoScheme);
    }
    std::size_t restStart = colon + 1;
    if (row->needsSlashes) {
        if (url.size() < colon + 3 || url[colon + 1] != '/' || url[colon + 2] != '/') {
            p.Service = "????";
            return fail(p, urlcode::BadScheme);
        }
        restStart += 2;
    }
    p.Service = std::string(row->service);
    if (row->code != urlcode::Ok)
        return fail(p, row->code);
    return ParseHostAndPath(url.substr(restStart), p, doCGI);
}

bool ValidateURL(std::string_view url, std::string& message, bool doCGI)
{
    ParsedURL p;
    const std::uint16_t code = ParseURL(url, p, doCGI);
    message = p.ErrorText;
    return code == urlcode::Ok;
}

std::uint16_t ParseProxyHost(std::string_view text, ProxyHostEntry& entry, std::string& message)
{
    entry = ProxyHostEntry{};
    message.clear();
    auto failWith = [&](std::uint16_t code, const char* text) {
        message = text;
        return code;
    };
    if (text.empty())
        return failWith(urlcode::Empty, "The Proxy Host name is empty!!");
    std::string_view name = text;
    std::string port = "80";
    const std::size_t colon = text.find(':');
    if (colon == 0)
        return failWith(urlcode::BadHost, "The Proxy Host name is bad - can't start with a ':'");
    if (colon != std::string_view::npos) {
        name = text.substr(0, colon);
        const std::string_view portText = text.substr(colon + 1);
        if (!IsNumericText(portText))
            return failWith(urlcode::PortNotNumeric, "The port number for this Proxy Host is not numeric");
        if (!portInRange(portText))
            return failWith(urlcode::PortRange, "The port number for this Proxy Host is out of range");
        port = std::string(portText);
    }
    if (name.size() > kMaxHostLength)
        return failWith(urlcode::TooLong, "The Proxy Host name is too long");
    std::string host(name);
    std::string ip;
    if (isDigit(static_cast<unsigned char>(host.back()))) {
        if (!ParseDottedIP(host, ip))
            return failWith(urlcode::BadIP, "The form of this Proxy Host IP address is bad");
    }
    entry.Host = std::move(host);
    entry.IP = std::move(ip);
    entry.Port = std::move(port);
    return urlcode::Ok;
}

bool ParseDottedIP(std::string& host, std::string& address)
{
    if (host.size() > kMaxDottedIPLength)
        return false;
    std::string_view rest = host;
    for (int part = 0; part < 4; ++part) {
        std::string_view piece = rest;
        if (part < 3) {
            const std::size_t dot = rest.find('.');
            if (dot == std::string_view::npos)
                return false;
            piece = rest.substr(0, dot);
            rest = rest.substr(dot + 1);
        }
        if (!IsNumericText(piece) || numericValue(piece, 255) < 0)
            return false;
    }
    address = host;
    host.clear();
    return true;
}

bool IsNumericText(std::string_view text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool IsStartURL(std::string_view url)
{
    for (const std::string& start : runLists().StartURLs)
        if (sameURLIgnoringHostCase(start, url))
            return true;
    return false;
}

bool IsHomeSiteURL(std::string_view host, std::string_view ip, std::string_view port, std::string_view path)
{
    const std::string_view urlPort = port.empty() ? std::string_view("80") : port;
    for (const HomeSiteEntry& e : runLists().HomeSiteList) {
        const bool sameHost = !e.Host.empty() && AsciiEqualNoCase(e.Host, host);
        const bool sameIP = !e.IP.empty() && e.IP == ip;
        if (!(sameHost || sameIP))
            continue;
        if (e.Port != urlPort)
            continue;
        if (AsciiStartsWithNoCase(path, e.Path))
            return true;
    }
    return false;
}

// ---- helpers ----

namespace {
std::string_view trimAny(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    return trimAny(text, " ");
}

std::string_view TrimBlanksAndTabs(std::string_view text)
{
    return trimAny(text, " \t");
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {
inline char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::size_t AsciiFindNoCase(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    if (text.size() < needle.size())
        return std::string_view::npos;
    const char first = lowerChar(needle[0]);
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        if (lowerChar(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < needle.size() && lowerChar(text[i + k]) == lowerChar(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    if (i + n > s.size())
        return 0;
    if (b(i + 1) < lo || b(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

void appendUTF8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 0x80-0x9F; the five unassigned bytes keep their C1 code points.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool IsValidUTF8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string PercentEncodeInvalidUTF8(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8SequenceLength(bytes, i);
        if (n == 0) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string WebTextToUTF8(std::string_view bytes)
{
    if (IsValidUTF8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0xA0)
            appendUTF8(out, kCp1252High[c - 0x80]);
        else
            appendUTF8(out, c);
    }
    return out;
}

} // namespace linktest
