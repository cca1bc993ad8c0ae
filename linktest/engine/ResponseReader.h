#pragma once
// Reads the status line and header fields of an HTTP answer back from the parse file, through the
// parse window, and leaves the window at the first body character of a GET answer, where the page
// parser, the robots.txt reader and the news check go on.
//
// Guarantees: reads bytes, never past the window or the file; holds at most 10,000 characters of the
// answer; header fields are taken only from header lines (up to the empty line) whose field name is the
// wanted one, ignoring case, and only within the first window after the status line; an answer that is
// not HTTP is a result ("2003"/"2004"), not a failure. False only when the parse file could not be read
// (the box has been shown and the file closed).
//
//   linktest::ResponseHeader header;
//   if (!linktest::ReadResponseHeader(parseFile, "GET", false, &view, header)) { /* abort */ }
//   if (header.code == "200") { /* parseFile's window is at the body */ }
//   parseFile.close();
#include "linktest/engine/HttpView.h"
#include "linktest/engine/ParseFile.h"
#include "linktest/engine/TagScanner.h"

#include <cstdint>
#include <string>

namespace linktest {

struct ResponseHeader
{
    std::string code;         // "200", "404" ...; "2003" or "2004" for an answer that is not HTTP
    std::string reason;       // the reason phrase, or the message of 2003/2004
    std::string mediaType;    // Content-Type in lower case without parameters; "??Unknown??" when none
    std::uint32_t length = 0; // Content-Length; for a GET 200 without one, the body characters received
    std::string location;     // Location, only for 301 and 302
    std::string lastModified; // Last-Modified exactly as sent (trimmed)
};

// The media type of a Content-Type value: the text before the first ";", trimmed of blanks.
std::string mediaTypeOnly(const std::string& value);

// Reads from a window that holds the start of the answer (loaded). `closeFile` tells whether the
// answer is done with (HEAD, or not HTTP), as ReadResponseHeader then closes the parse file. False only
// when topping the window up failed.
bool readResponseHeaderFrom(PageWindow& window, const std::string& method, bool showProgress, HttpView* view,
                            ResponseHeader& header, bool& closeFile);

// Opens the parse file and reads the answer's status line and header. `method` is the request's;
// the control screen is updated only for a GET while the news check does not run.
bool ReadResponseHeader(ParseFile& parseFile, const std::string& method, bool newsCheck, HttpView* view,
                        ResponseHeader& header);

} // namespace linktest
