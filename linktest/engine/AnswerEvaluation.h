#pragma once
// The rules the engine applies to an HTTP answer (states 13 to 18: HEAD, GET, GET in place of a refused
// HEAD, redirects, retries with stored credentials after 401, unchanged pages on a recheck), as plain
// functions so they can be tested on their own. The steps are members of Engine (Engine.h) and live in
// AnswerEvaluation.cpp.
//
//   if (linktest::headRefused(404)) { /* try GET */ }
//   linktest::PageFacts stored{"text/html", 120, "Mon, 01 Jan 2024 00:00:00 GMT"};
//   int code = 200; std::string message = "OK";
//   linktest::applyUnchangedPageTest(code, message, {"text/html", 120, "Mon, 01 Jan ..."}, stored);
//   // code 304, message "Not Modified": the page did not change since the last run
#include "linktest/testdb/Records.h"
#include "linktest/testdb/RunLists.h"

#include <cstdint>
#include <string>

namespace linktest {

// Answers to HEAD that are retried with GET: 400, 403, 404, 405, 500-599 and the reader's 2003.
bool headRefused(int code);

// What an answer (or a stored record) says of a document.
struct PageFacts
{
    std::string mediaType;
    std::uint32_t length = 0;
    std::string lastModified;
};

// The unchanged-page test for a 200 or 304 answer. 200: when type, length and last-modified text all
// equal the stored ones and a last-modified text is stored, the code becomes 304 "Not Modified" and
// `stored` is left; otherwise `stored` takes the answer's facts. 304: `answer` takes the stored facts.
void applyUnchangedPageTest(int& code, std::string& message, PageFacts& answer, PageFacts& stored);

// True when a credentials entry may be sent for this URL after a 401: same host (ignoring case) or
// same IP, each non-empty on both sides; the same port (none reads "80"); a path + file that begins
// with the entry's path (letter case counts); a user ID.
bool credentialFits(const IDPasswordEntry& entry, const UniqueURLRecord& listed);

// The message of a 301 or 302 answer with a location.
std::string newLocationMessage(const std::string& reason, const std::string& location);

// The message of an answer cut at the parse file's cap: "OK (answer cut off at 64 MiB)".
std::string cutAnswerMessage(const std::string& reason, std::uint64_t capBytes);

} // namespace linktest
