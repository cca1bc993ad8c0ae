#pragma once
// The rules the engine's preparation steps (states 1 to 12: quick check, URL parsing, name-anchor
// check, host cache and lookup, skip rules and robots.txt) apply to a queued URL before it is
// requested, as plain functions so they can be tested on their own. The steps themselves are members
// of Engine (Engine.h) and live in UrlPreparation.cpp.
//
//   int type = linktest::urlResultType(linktest::urlcode::Mailto);       // 5: can't check
//   std::string key = linktest::exclusionKey(listed, host.HostIP);        // "http://127.0.0.1:8080"
//   const linktest::ExclusionEntry* rule =
//       linktest::findExclusion(linktest::runLists().ExclusionList, key, linktest::exclusionPath(listed));
#include "linktest/testdb/Records.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/UrlParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linktest {

// The class a URL parser code gives: 1 (not yet tested) for 0; 5 (can't check) for the schemes the
// program does not check (1004-1013, 1022) and for CGI URLs (1019); 4 (broken) for every other code.
std::int16_t urlResultType(std::uint16_t code);

// Adds `refCount` to the counter of result class `type` (a warning counts as good too); other classes
// add nothing.
void countResultClass(RunCounters& counters, std::int16_t type, std::int32_t refCount);

// The page a URL with a name anchor points into: service + host (its IP when the host is empty) +
// ":" port when it has one + path + file. User information and the anchor are left out.
std::string pageURLOf(const UniqueURLRecord& listed);

// True when the host is reached through the proxy: the proxy is in use and no no-proxy entry has this
// host name (ignoring case) with the same port, or with port 80 while the URL names none or 80.
bool reachedThroughProxy(bool proxyInUse, const std::vector<ProxyHostEntry>& dontProxyList,
                         const std::string& host, const std::string& port);

// The skip-rule key of a URL: service + IP (the host's looked-up IP when the URL names none, the
// lower-case host name when there is none, as behind the proxy) + ":" + port ("80" when none).
std::string exclusionKey(const UniqueURLRecord& listed, const std::string& hostIP);
// The path a skip rule is matched against: path + file, then "#" + name when there is one.
std::string exclusionPath(const UniqueURLRecord& listed);
// The first rule with exactly this key whose prefix begins the path, ignoring case; null when none.
const ExclusionEntry* findExclusion(const std::vector<ExclusionEntry>& rules, const std::string& key,
                                    const std::string& path);

} // namespace linktest
