#pragma once
// The in-memory lists of the running test that the URL parser's home-site tests read.
//
// The test set-up replaces them at the start of every run (new test, recheck, continued test); while a
// test runs they are read-only. They live program-wide because the record routines ask "is this URL on
// the home site?" for every URL they store, far from the set-up that built the lists.
//
//   linktest::runLists().StartURLs = {"http://www.example.test/dir/"};
//   linktest::runLists().HomeSiteList = {{"www.example.test", "192.0.2.7", "80", "/dir/"}};
//   bool home = linktest::IsHomeSiteURL("WWW.example.test", "", "", "/dir/sub/");   // true
#include <string>
#include <vector>

namespace linktest {

// One home site: where a start URL lives.
struct HomeSiteEntry
{
    std::string Host; // the start URL's host in lower case; empty for a start URL written as a dotted address
    std::string
        IP; // the dotted address as written, or the address the set-up looked up; empty behind a proxy
    std::string Port; // the start URL's port, "80" when it named none
    std::string Path; // the start URL's directory (no file segment, query or name anchor)
};

struct RunLists
{
    // The URL part of each start URL entry, trimmed by the set-up, in the order of the start URL list.
    std::vector<std::string> StartURLs;
    // One entry per start URL, in the same order; its size is the number of start URLs.
    std::vector<HomeSiteEntry> HomeSiteList;
};

RunLists& runLists();

} // namespace linktest
