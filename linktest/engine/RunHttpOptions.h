#pragma once
// The bridge from a run's set-up to the HTTP code: the request settings gathered from the test
// settings and the lists the set-up built (proxy entry, no-proxy hosts, proxy Basic value), and the
// sink that keeps the rules of a robots.txt answer.
//
// Call RunHttpOptions() after every set-up (new test, recheck, continued test) and hand the result
// to HttpTransaction::setOptions; it only reads, so calling it again changes nothing.
//
//   if (!linktest::NewTestSetup(window, true)) return;
//   transaction.setOptions(linktest::RunHttpOptions());
//   linktest::RunExclusionSink rules;
//   linktest::ParseRobotsFile(parseFile, key, rules, &view);   // stored and in force at once
#include "linktest/engine/HttpOptions.h"
#include "linktest/engine/RobotsTxt.h"

#include <string>

namespace linktest {

// The request settings of the running test (testSettings() and runLists()).
HttpOptions RunHttpOptions();

// Stores each robots.txt rule in ExclusionTable (marked as from robots.txt) and puts it in force in
// runLists().ExclusionList. False after the record routine's box (the database is then closed).
class RunExclusionSink : public ExclusionSink
{
public:
    bool addRobotRule(const std::string& serviceHostKey, const std::string& pathPrefix) override;
};

} // namespace linktest
