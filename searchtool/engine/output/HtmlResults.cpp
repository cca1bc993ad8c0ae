/*
 * Turns marked-up result lines, the run header and file paths into HTML. HtmlFormatLine looks for
 * the markers from ResultLine.h to choose a form, escapes the text, and puts tags where the
 * markers were. Text is escaped before any tag is added, since escaping afterwards would turn the
 * tags themselves into entities. The overloads without a charset ask the locale on each call.
 */
#include "searchtool/engine/output/HtmlResults.h"

#include "searchtool/engine/output/ResultLine.h"

#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace searchtool {

namespace {

// Covers "&", "<" and ">" (38, 60, 62) but leaves control bytes, the space, the double quote and
// 128-159 as they are. The line markers and CR LF depend on this: they must survive escaping to be
// found afterwards.
bool escapedByte(unsigned char c)
{
    return (c >= 35 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127) ||
           c >= 160;
}

void appendEntity(std::string& out, unsigned long value)
{
    // Large enough for a 64-bit value: 2 characters for "&#", up to 20 digits, the semicolon and
    // the terminating null make 24.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "&#%lu;", value);
    out.append(buf, static_cast<std::size_t>(n));
}

// Length of a valid UTF-8 sequence at s[i] (2-4 bytes) and its code point; 0 when there is none.
std::size_t utf8Sequence(std::string_view s, std::size_t i, unsigned long& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    unsigned long min = 0;
    // Lead bytes C0 and C1 are left out because they could only start overlong forms. The bytes E2
    // 82 AC take the three-byte branch: cp starts as 2, becomes 0x82, then 0x20AC, and is written
    // as "&#8364;".
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to n - 1 bytes past the lead byte; a sequence cut
    // off by the end of the text counts as invalid.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Rejects overlong forms that the lead byte lets through (E0 80 80 gives 0, below 0x800),
    // surrogates, and values above the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::string escaped(std::string_view text, HtmlCharset charset)
{
    std::string s(text);
    HtmlEscapeText(s, charset);
    return s;
}

} // namespace

HtmlCharset CurrentHtmlCharset()
{
    // Reflects the locale set by setlocale; until the program calls it, the "C" locale applies.
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)
               ? HtmlCharset::Utf8
               : HtmlCharset::Bytes;
}

void HtmlEscapeText(std::string& text, HtmlCharset charset)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && charset == HtmlCharset::Utf8) {
            unsigned long cp = 0;
            if (const std::size_t n = utf8Sequence(text, i, cp)) {
                appendEntity(out, cp);
                i += n;
                continue;
            }
        }
        // An invalid UTF-8 byte also ends up here and is handled alone, so a stray FF becomes
        // "&#255;" and the scan resumes at the next byte.
        if (escapedByte(c))
            appendEntity(out, c);
        else
            out.push_back(static_cast<char>(c));
        ++i;
    }
    text.swap(out);
}

void HtmlEscapeText(std::string& text)
{
    HtmlEscapeText(text, CurrentHtmlCharset());
}

std::string FileUrl(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = !path.empty() && path[0] == '/' ? "file://" : "";
    for (const char ch : path) {
        // The unsigned value matters for the table index below: a negative char shifted right
        // would index before hex. The byte C3 becomes "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            url.push_back(ch);
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

void HtmlFormatLine(std::string& line, HtmlCharset charset)
{
    const std::size_t marker = line.find(FileLineMarker);
    if (marker == std::string::npos) {
        HtmlEscapeText(line, charset); // the marker bytes are below 35 and stay
        const std::size_t start = line.find(HitStartMarker);
        if (start != std::string::npos) {
            static constexpr std::string_view open = "<B><FONT COLOR=\"#dc3403\">";
            line.replace(start, HitStartMarker.size(), open);
            // The search starts behind the inserted tag. A status line has its two markers side by
            // side, so it gets an empty bold pair at its end.
            const std::size_t end = line.find(HitEndMarker, start + open.size());
            if (end != std::string::npos)
                line.replace(end, HitEndMarker.size(), "</FONT></B>");
        }
        line = "<NOBR>" + line + "</NOBR><BR>";
        return;
    }
    // Both views point into line, so the result is built in out and swapped in only after their
    // last use.
    const std::string_view whole(line);
    const std::string_view after = whole.substr(marker + FileLineMarker.size());
    std::string out = "<BR><NOBR>";
    // A marker at the very start means a totals line, which has no path and so gets no link.
    if (marker == 0) {
        out += "<B><FONT COLOR=\"#0000ff\">";
        out += escaped(after, charset);
        out += "</FONT></B></NOBR><BR>";
    } else {
        out += escaped(whole.substr(0, marker), charset);
        out += "<A HREF=\"";
        out += FileUrl(after);
        out += "\"><B><FONT COLOR=\"#0000ff\">";
        out += escaped(after, charset);
        out += "</FONT></B></A></NOBR><BR>";
    }
    line.swap(out);
}

void HtmlFormatLine(std::string& line)
{
    HtmlFormatLine(line, CurrentHtmlCharset());
}

std::string HtmlHead()
{
    return "<html>\r\n"
           "<head><title>Tolvane Search Results</title></head>\r\n"
           "<body vlink=\"#ff0080\">\r\n";
}

std::string HtmlRunHeader(std::string_view header, HtmlCharset charset)
{
    // Drops the last two bytes without looking at them; a header shorter than that gives empty
    // text.
    std::string text(header.substr(0, header.size() >= 2 ? header.size() - 2 : 0));
    // Wraps the whole header in one NOBR pair, which the loop then splits at each LF. "A", CR LF,
    // "B", CR LF becomes "<NOBR>A</NOBR><BR><NOBR>B</NOBR><BR>" and a final CR LF.
    HtmlFormatLine(text, charset);
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "</NOBR><BR><NOBR>";
        else
            out.push_back(c);
    }
    out += "\r\n";
    return out;
}

} // namespace searchtool
