#pragma once
// The URL parser of the link-test program: splits a URL text into its parts, decides whether the
// engine can check it, and answers with 0 or one of the program's URL result codes and its message.
//
// Guarantees: pure text work over bytes and a length (no file, database, box or network); never fails
// and never ends the program: every fault of a URL is a code with its message. Texts of any length and
// any bytes are accepted; over-long hosts, user information and out-of-range ports are codes too, so no
// part that reaches a record is wider than its column. Cost: linear in the URL's length.
//
//   linktest::ParsedURL p;
//   std::uint16_t code = linktest::ParseURL("http://Example.test:8080/a/b.htm?x=1#top", p, true);
//   // code 0; p.Service "http://", p.Host "Example.test", p.Port "8080", p.Path "/a/",
//   // p.File "b.htm?x=1", p.Name "top"
//
// The home-site tests (IsStartURL, IsHomeSiteURL) read the lists of the running test (RunLists.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace linktest {

// URL result codes. 0 is an HTTP URL the engine can request.
namespace urlcode {
constexpr std::uint16_t Ok = 0;
constexpr std::uint16_t Empty = 1001;
constexpr std::uint16_t NoScheme = 1002;
constexpr std::uint16_t BadScheme = 1003;
constexpr std::uint16_t Ftp = 1004;
constexpr std::uint16_t Gopher = 1005;
constexpr std::uint16_t Mailto = 1006;
constexpr std::uint16_t News = 1007;
constexpr std::uint16_t Nntp = 1008;
constexpr std::uint16_t Telnet = 1009;
constexpr std::uint16_t Wais = 1010;
constexpr std::uint16_t File = 1011;
constexpr std::uint16_t Prospero = 1012;
constexpr std::uint16_t Javascript = 1013;
constexpr std::uint16_t HttpEmpty = 1014;
constexpr std::uint16_t NoHost = 1015;
constexpr std::uint16_t PortNotNumeric = 1016;
constexpr std::uint16_t BadHost = 1017;
constexpr std::uint16_t BadIP = 1018;
constexpr std::uint16_t Cgi = 1019;
constexpr std::uint16_t BadUserInfo = 1020;
constexpr std::uint16_t BadHostChar = 1021;
constexpr std::uint16_t Https = 1022;
constexpr std::uint16_t TooLong = 1023;   // a host over 255 or user information over 80 characters
constexpr std::uint16_t PortRange = 1024; // a port outside 1-65535
} // namespace urlcode

// Widest parts the parser lets through; a wider one is code 1023 (1018 for a dotted address).
constexpr std::size_t kMaxHostLength = 255;
constexpr std::size_t kMaxUserInfoLength = 80;
constexpr std::size_t kMaxDottedIPLength = 15;
// A file segment with its query this long or longer stays in Path.
constexpr std::size_t kLongFileLength = 256;

// The message of a URL result code; empty for 0 and for codes the parser does not give.
std::string UrlErrorText(std::uint16_t code);

// The parts of a URL; every part is empty when the URL has none.
struct ParsedURL
{
    std::string Service;   // "http://", another scheme's text, "????" for 1002 and 1003
    std::string UserID;    // user information before ":"
    std::string Password;  // user information after ":"
    std::string Host;      // as written, case kept; empty when the host is a dotted address
    std::string IP;        // the dotted address as written (leading zeros kept)
    std::string Port;      // the digits after the host's ":"; empty means 80
    std::string Path;      // from the first "/" after the host, without name, query and file; "/" at least
    std::string File;      // last segment when it holds a ".", then the query (from the last "?")
    std::string Name;      // after the first "#", without the "#"
    std::string ErrorText; // the message of the code; empty for 0
};

// Parses `url` (used unchanged: no blanks are trimmed). `doCGI` is the test's DoCGI setting: when it is
// off, a path (name anchor included) holding "?", "cgi-" or "-cgi" in any case gives 1019 with every part
// filled. Every part is cleared first. For 1014 to 1021 and 1023, 1024 the parts found before the fault
// are given; for the other codes only Service and ErrorText.
std::uint16_t ParseURL(std::string_view url, ParsedURL& parsed, bool doCGI);

// True when ParseURL answers 0; `message` is its ErrorText.
bool ValidateURL(std::string_view url, std::string& message, bool doCGI);

// A proxy server setting or one entry of the no-proxy list.
struct ProxyHostEntry
{
    std::string Host; // the name as written; empty for a dotted address
    std::string IP;   // the dotted address
    std::string Port; // "80" when the text names none
};

// Parses "name[:port]" or "address[:port]": 0, 1001 (empty), 1016 (port not numeric), 1017 (begins with
// ":"), 1018 (ends with a digit but is no dotted address), 1023 (name over 255), 1024 (port out of
// range), each with its own proxy message. No character or CGI test.
std::uint16_t ParseProxyHost(std::string_view text, ProxyHostEntry& entry, std::string& message);

// True when `host` is four dot-separated decimal numbers below 256 (at most 15 characters); then
// `address` holds the text exactly as written and `host` is emptied. On false both are left alone.
bool ParseDottedIP(std::string& host, std::string& address);

// The program's one numeric test (ports, address parts, numeric settings): one or more ASCII digits.
bool IsNumericText(std::string_view text);

// True when `url` is one of the test's start URLs. Scheme and host compare ignoring case (the start
// URLs and the URLs asked about are not always normalised alike); the rest compares exactly.
bool IsStartURL(std::string_view url);

// True when a URL with these parts lies on a home site of the running test: same host (ignoring case)
// or same dotted address, same port (empty reads "80"), and a path that begins with the home site's
// path, ignoring case.
bool IsHomeSiteURL(std::string_view host, std::string_view ip, std::string_view port, std::string_view path);

// ---- Byte and text helpers shared by the URL and page routines ----

// ASCII-only case folding: bytes from 0x80 up are left as they are.
std::string AsciiLower(std::string_view text);

// `text` without the blanks (spaces) at its ends, as a view into `text`: keep `text` alive while it is used.
std::string_view TrimBlanks(std::string_view text);
// The same, with tabs counted as blanks too (what a user types into a box).
std::string_view TrimBlanksAndTabs(std::string_view text);
bool AsciiEqualNoCase(std::string_view a, std::string_view b);
bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of the first `needle` in `text` at or after `from`, ignoring ASCII case; npos when none.
std::size_t AsciiFindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

bool IsValidUTF8(std::string_view bytes);
// The bytes with every byte that is not part of a valid UTF-8 sequence written as "%XX" (upper-case
// hex), as the request line sends it; valid text is unchanged. A URL so keeps a page's bytes.
std::string PercentEncodeInvalidUTF8(std::string_view bytes);
// Text from the web as UTF-8: unchanged when it is valid UTF-8, else read as Windows-1252.
std::string WebTextToUTF8(std::string_view bytes);

} // namespace linktest
