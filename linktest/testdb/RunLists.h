#pragma once
// The in-memory lists of the running test: the start URLs and home sites the URL parser's home-site
// tests read, the credentials the retry after a 401 answer walks, the skip rules checked before every
// request, and the proxy the requests go through.
//
// The test set-up (TestSetup.h) replaces them at the start of every run (new test, recheck, continued
// test); while a test runs only the robots.txt reader (ExclusionList) and the record routines
// (IDPWList) add to them. They live program-wide because the record routines ask "is this URL on the
// home site?" for every URL they store, far from the set-up that built the lists. Nothing here is
// saved: IDPWList and ProxyBasic hold readable credentials and must never be shown or logged.
//
//   linktest::runLists().StartURLs = {"http://www.example.test/dir/"};
//   linktest::runLists().HomeSiteList = {{"www.example.test", "192.0.2.7", "80", "/dir/"}};
//   bool home = linktest::IsHomeSiteURL("WWW.example.test", "", "", "/dir/sub/");   // true
#include "linktest/testdb/Records.h"
#include "linktest/testdb/UrlParser.h"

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

// Credentials for one site folder: sent after a 401 answer to a URL of this host (ignoring case) or
// address, port and folder.
struct IDPasswordEntry
{
    std::string UserID;
    std::string Password; // readable: the Basic value is made from it
    std::string IP;
    std::string Host;
    std::string Port;
    std::string Path;
};

struct RunLists
{
    // The URL part of each start URL entry, trimmed by the set-up, in the order of the start URL list.
    std::vector<std::string> StartURLs;
    // One entry per start URL, in the same order; its size is the number of start URLs.
    std::vector<HomeSiteEntry> HomeSiteList;
    // The URL part of each ID/password URL entry, in list order.
    std::vector<std::string> IDPWURLs;
    std::vector<IDPasswordEntry> IDPWList;
    // The skip rules in force: the settings' skip URLs (or, for a continued test, every stored rule)
    // and the robots.txt rules met during the run.
    std::vector<ExclusionEntry> ExclusionList;
    // The ProxyServer setting and the DontProxy entries, their IPs completed by the set-up.
    ProxyHostEntry ProxyEntry;
    std::vector<ProxyHostEntry> DontProxyList;
    // Base64 of ProxyUserID ":" ProxyPassword; empty without a proxy user ID.
    std::string ProxyBasic;
    // The run clock ticked since the elapsed time was last written to the settings.
    bool ClockTicked = false;
};

RunLists& runLists();

} // namespace linktest
