#pragma once
// The HTML form of result lines (the output file when its name ends in ".htm" or ".html").
//
// Every text that reaches the HTML comes through HtmlEscapeText: hit and status lines, plain lines, file
// names, archive member names, totals and the run header. Links to files are file URLs with every byte
// but letters, digits, "-", ".", "_", "~" and "/" percent-encoded, so no name can close the attribute or
// add markup.
//
// Escaping follows the locale's character set: byte by byte (bytes 35-47, 58-64, 91-96, 123-127 and
// 160-255 become "&#N;") in a single-byte locale; in a UTF-8 locale a valid multi-byte character becomes
// "&#code point;" as a whole, which is what the byte rule gives for the same text in Latin-1.
//
//   std::string line = searchtool::FileLine("/data/a&b.txt");
//   searchtool::HtmlFormatLine(line);
//   // <BR><NOBR>Processing file : <A HREF="file:///data/a%26b.txt"><B><FONT COLOR="#0000ff">
//   //   /data/a&#38;b.txt</FONT></B></A></NOBR><BR>
#include <string>
#include <string_view>

namespace searchtool {

enum class HtmlCharset { Bytes, Utf8 };

// Utf8 when the locale's character set (LC_CTYPE) is UTF-8.
HtmlCharset CurrentHtmlCharset();

void HtmlEscapeText(std::string& text, HtmlCharset charset);
void HtmlEscapeText(std::string& text);

// The HTML form of one result line, in place (ResultLine.h tells the kinds).
void HtmlFormatLine(std::string& line, HtmlCharset charset);
void HtmlFormatLine(std::string& line);

// "file://" + the percent-encoded path for an absolute path; the percent-encoded path alone (a relative
// reference) otherwise.
std::string FileUrl(std::string_view path);

// The head of an HTML output file, ending with "\r\n", and its end.
std::string HtmlHead();
inline constexpr std::string_view kHtmlEnd = "</body>\r\n</html>\r\n";

// The run header as the HTML output shows it: without its final CR LF, escaped, with its line breaks as
// "</NOBR><BR><NOBR>", ending with "\r\n".
std::string HtmlRunHeader(std::string_view header, HtmlCharset charset);

} // namespace searchtool
