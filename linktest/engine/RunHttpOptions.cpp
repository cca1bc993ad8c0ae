#include "linktest/engine/RunHttpOptions.h"

#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/Records.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"

namespace linktest {

namespace {

HttpHostEntry hostEntry(const ProxyHostEntry& e)
{
    return {e.Host, e.IP, e.Port};
}

} // namespace

HttpOptions RunHttpOptions()
{
    const TestSettings& s = testSettings();
    const RunLists& lists = runLists();
    HttpOptions o;
    o.Retries = s.Retries;
    o.WaitConnect = s.WaitConnect;
    o.WaitResponse = s.WaitResponse;
    o.UseProxy = s.proxyInUse;
    o.Proxy = hostEntry(lists.ProxyEntry);
    for (const ProxyHostEntry& e : lists.DontProxyList)
        o.DontProxyList.push_back(hostEntry(e));
    o.ProxyBasic = lists.ProxyBasic;
    o.NoEMail = s.NoEMail;
    o.EMail = s.NoEMail ? std::string() : s.EMail;
    o.NoSpeedLimit = s.NoSpeedLimit;
    o.MaxPerMin = s.MaxPerMin;
    o.MaxAnswerBytes = programSettings().MaxAnswerBytes;
    o.AnswerDeadline = programSettings().AnswerDeadline;
    return o;
}

bool RunExclusionSink::addRobotRule(const std::string& serviceHostKey, const std::string& pathPrefix)
{
    ExclusionEntry rule{serviceHostKey, pathPrefix, true};
    if (!InsertIntoExclusion(rule))
        return false;
    runLists().ExclusionList.push_back(rule);
    return true;
}

} // namespace linktest
