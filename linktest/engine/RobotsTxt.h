#pragma once
// Turns a host's robots.txt answer into exclusion rules: the Disallow path prefixes of the records for
// "*" and for the program's own robot name "tessaron", lower-cased, in file order. A record for
// "tessaron" replaces everything else; an empty Disallow in an applying record allows everything, so
// the host gets no rule at all. Allow lines, wildcards and redirects are not supported.
//
// The rules go to an ExclusionSink (the record routines store them as exclusion entries marked as from
// robots.txt and add them to the run's exclusion list). Keys name the host as the exclusion check does:
// service, the IP (the lower-case host name when the IP is empty, as behind the proxy), ":" and port.
//
//   struct Rules : linktest::ExclusionSink { bool addRobotRule(const std::string&, const std::string&)
//   override; }; std::string key = linktest::robotsServiceHostKey("http://", "192.0.2.7", "www.example.test",
//   "80"); if (!linktest::ParseRobotsFile(parseFile, key, rules, &view)) { /* a rule could not be stored:
//   abort */ }
#include "linktest/engine/HttpView.h"
#include "linktest/engine/ParseFile.h"
#include "linktest/engine/TagScanner.h"

#include <string>
#include <vector>

namespace linktest {

class ExclusionSink
{
public:
    virtual ~ExclusionSink() = default;
    // Stores one rule; false when it could not be stored (the failure has been reported).
    virtual bool addRobotRule(const std::string& serviceHostKey, const std::string& pathPrefix) = 0;
};

// The longest path prefix a rule can hold (the URL store's limit); longer Disallow values are dropped.
constexpr std::size_t kMaxRobotRuleLength = 1275;

// Only this much of a robots.txt body is read, the limit the major crawlers use; a line that the limit
// cuts is not read at all.
constexpr std::uint64_t kMaxRobotsBytes = 500 * 1024;
// What the host-and-port row says when its robots.txt was longer.
constexpr const char* kRobotsCutMessage = "robots.txt cut: only its first 500 KiB were read";

// service + (ip, else the host in lower case) + ":" + (port, else "80").
std::string robotsServiceHostKey(const std::string& service, const std::string& ip, const std::string& host,
                                 const std::string& port);

// The next meaningful line (TABs read as blanks, trimmed, comments cut); empty at the end of the file.
// A failed top-up has been reported and reads as the end of the file.
void ReadRobotsLine(PageWindow& window, std::string& line);

// The rules of the robots.txt body in `window` (read to its end, to kMaxRobotsBytes or to the end of the
// "tessaron" record). Empty when none apply or when an applying Disallow is empty. Each line read shows
// the characters still to read when `view` is given; `cutOff` says whether the body went on past the
// limit while rules were still being read.
std::vector<std::string> collectRobotsRules(PageWindow& window, HttpView* view = nullptr,
                                            bool* cutOff = nullptr);

// Reads the robots.txt answer in the parse file and stores its rules under `serviceHostKey`: nothing for
// an answer other than 200, an empty body or one that allows everything. The parse file is closed
// afterwards. False only when the sink failed to store a rule (the run is to be aborted); a parse file
// that cannot be read stores no rule and returns true, as a missing robots.txt does.
bool ParseRobotsFile(ParseFile& parseFile, const std::string& serviceHostKey, ExclusionSink& sink,
                     HttpView* view = nullptr, bool* cutOff = nullptr);

} // namespace linktest
