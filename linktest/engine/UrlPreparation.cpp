// The engine's preparation steps (states 1 to 12): they take the row state 0 fetched and bring it to
// the point where a request is sent, or give the URL its result without one.
#include "linktest/engine/UrlPreparation.h"

#include "linktest/engine/Engine.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"

#include <cstdlib>

namespace linktest {
namespace {

// A URL's record takes the text and the parsed parts together, so they never disagree.
void takeParsedParts(UniqueURLRecord& r, const ParsedURL& p, const std::string& url)
{
    r.URL = url;
    r.Service = p.Service;
    r.Host = p.Host;
    r.IP = p.IP;
    r.Port = p.Port;
    r.Path = p.Path;
    r.File = p.File;
    r.Name = p.Name;
}

} // namespace

// ---- the rules ----

std::int16_t urlResultType(std::uint16_t code)
{
    if (code == urlcode::Ok) {
        return 1;
    }
    if ((code >= urlcode::Ftp && code <= urlcode::Javascript) || code == urlcode::Cgi ||
        code == urlcode::Https) {
        return 5;
    }
    return 4;
}

void countResultClass(RunCounters& counters, std::int16_t type, std::int32_t refCount)
{
    const auto n = static_cast<std::uint32_t>(refCount < 0 ? 0 : refCount);
    switch (type) {
    case 2:
        counters.GoodCount += n;
        break;
    case 3:
        counters.SkippedCount += n;
        break;
    case 4:
        counters.BrokenCount += n;
        break;
    case 5:
        counters.CantCount += n;
        break;
    case 6:
        counters.GoodCount += n;
        counters.WarnCount += n;
        break;
    default:
        break;
    }
}

std::string pageURLOf(const UniqueURLRecord& listed)
{
    std::string url = listed.Service + (listed.Host.empty() ? listed.IP : listed.Host);
    if (!listed.Port.empty()) {
        url += ":" + listed.Port;
    }
    return url + listed.Path + listed.File;
}

bool reachedThroughProxy(bool proxyInUse, const std::vector<ProxyHostEntry>& dontProxyList,
                         const std::string& host, const std::string& port)
{
    if (!proxyInUse) {
        return false;
    }
    const bool port80 = port.empty() || port == "80";
    for (const ProxyHostEntry& entry : dontProxyList) {
        if (entry.Host.empty() || !AsciiEqualNoCase(entry.Host, host)) {
            continue;
        }
        if (entry.Port == port || ((entry.Port.empty() || entry.Port == "80") && port80)) {
            return false;
        }
    }
    return true;
}

std::string exclusionKey(const UniqueURLRecord& listed, const std::string& hostIP)
{
    const std::string& ip = listed.IP.empty() ? hostIP : listed.IP;
    return robotsServiceHostKey(listed.Service, ip, listed.Host, listed.Port);
}

std::string exclusionPath(const UniqueURLRecord& listed)
{
    std::string path = listed.Path + listed.File;
    if (!listed.Name.empty()) {
        path += "#" + listed.Name;
    }
    return path;
}

const ExclusionEntry* findExclusion(const std::vector<ExclusionEntry>& rules, const std::string& key,
                                    const std::string& path)
{
    for (const ExclusionEntry& rule : rules) {
        if (rule.ServiceHost == key && path.size() >= rule.ExclusionURL.size() &&
            AsciiStartsWithNoCase(path, rule.ExclusionURL)) {
            return &rule;
        }
    }
    return nullptr;
}

// ---- the steps ----

void Engine::ProcessQuickCheckURL()
{
    operation("See if tested");
    std::string url = m_entry.FullRefURL;
    std::int16_t type = 0;
    if (!QuickCheckUniqueURL(url, type)) {
        m_state = EngineState::Aborted;
        return;
    }
    if (type == 0 || type == 1) {
        m_state = EngineState::ParseURL;
        return;
    }
    RunCounters& counters = runCounters();
    countResultClass(counters, type, m_entry.RefCount);
    if (m_entry.DoTest) {
        const auto n = static_cast<std::uint32_t>(m_entry.RefCount < 0 ? 0 : m_entry.RefCount);
        m_entry.Tested = true;
        m_entry.DoTest = false;
        counters.LeftCount = counters.LeftCount > n ? counters.LeftCount - n : 0;
        counters.CheckedCount += n;
    }
    operation("Tested - update tables");
    ShowCounters();
    m_state = UpdateSiteTable(m_entry) ? EngineState::GetNextURL : EngineState::Aborted;
}

void Engine::ProcessParseURL()
{
    operation("Parsing URL");
    const std::uint16_t code = ParseURL(m_entry.FullRefURL, m_parsed, testSettings().DoCGI);
    const std::string resultCode = code == 0 ? std::string() : std::to_string(code);
    const std::int16_t resultType = urlResultType(code);
    const std::string resultMessage = code == 0 ? std::string() : m_parsed.ErrorText;

    operation("Get/Create Unique URL record");
    m_listed = UniqueURLRecord{};
    m_listed.URL = m_entry.FullRefURL;
    if (!RetrieveUniqueURL(m_listed)) {
        m_state = EngineState::Aborted;
        return;
    }
    const ParsedURL& p = m_parsed;
    bool stored = false;
    if (m_listed.ResultType != 0) {
        UniqueURLRecord& r = m_listed;
        if (r.Service != p.Service || r.Host != p.Host || r.IP != p.IP || r.Port != p.Port ||
            r.Path != p.Path || r.File != p.File || r.Name != p.Name) {
            takeParsedParts(r, p, m_entry.FullRefURL);
        }
        r.NameAnchors = false;
        r.UserID = p.UserID;
        r.Password = p.Password;
        r.ResultCode = resultCode;
        r.ResultType = resultType;
        r.ResultMessage = resultMessage;
        stored = UpdateUniqueURL(r);
    } else {
        m_host.HostName = p.Host;
        m_host.HostIP = p.IP;
        UniqueURLRecord r;
        takeParsedParts(r, p, m_entry.FullRefURL);
        r.UserID = p.UserID;
        r.Password = p.Password;
        r.ResultCode = resultCode;
        r.ResultType = resultType;
        r.ResultMessage = resultMessage;
        stored = InsertIntoUniqueURL(r);
        m_listed = r;
    }
    if (!stored) {
        m_state = EngineState::Aborted;
        return;
    }
    if (m_listed.ResultType != 1) {
        m_state = EngineState::QuickCheckURL;
        return;
    }
    m_working = m_listed;
    label("lblService", p.Service);
    label("lblHost", p.Host);
    label("lblHostIP", p.IP);
    label("lblPort", p.Port.empty() ? std::string("80") : p.Port);
    m_nameAnchor = !p.Name.empty();
    m_state = m_nameAnchor ? EngineState::NameAnchorCheck : EngineState::CheckForHostIP;
}

void Engine::ProcessNameAnchorCheck()
{
    operation("Checking on name anchor");
    m_working.URL = pageURLOf(m_listed);
    m_working.Name.clear();
    UniqueURLRecord page = m_working;
    if (!RetrieveUniqueURL(page)) {
        m_state = EngineState::Aborted;
        return;
    }
    if (page.ResultType == 0) {
        m_working.ResultCode.clear();
        m_working.ResultType = 1;
        m_working.ResultMessage.clear();
        m_state = InsertIntoUniqueURL(m_working) ? EngineState::CheckForHostIP : EngineState::Aborted;
        return;
    }
    if (page.ResultType == 1 || (page.ResultType == 2 && !page.NameAnchors)) {
        // The unchanged-page test compares the answer with what an earlier run saw of the page. Its own
        // facts say that while a recheck has carried it over and it still waits for its result, or once
        // this run has found it unchanged. After a new answer in this run (and in every first run) they
        // are this run's own and would make any page "Not Modified": the listed record's facts stand.
        const bool earlierRunFacts = page.Retest || std::atoi(page.ResultCode.c_str()) == 304;
        if (earlierRunFacts) {
            m_working = page;
        } else {
            m_working.HomeSite = page.HomeSite;
        }
        m_state = EngineState::CheckForHostIP;
        return;
    }
    if (page.ResultType == 2) {
        m_nameAnchor = false;
        m_listed.ResultCode = "3001";
        m_listed.ResultType = 4;
        m_listed.ResultMessage = "Document found, but name anchor not found";
    } else {
        m_listed.ResultCode = page.ResultCode;
        m_listed.ResultMessage = page.ResultMessage;
        m_listed.ResultType = page.ResultType;
    }
    m_state = UpdateUniqueURL(m_listed) ? EngineState::QuickCheckURL : EngineState::Aborted;
}

void Engine::ProcessCheckForHostIP()
{
    operation("See if we have the host IP");
    m_host = HostIPRecord{};
    m_host.HostName = m_parsed.Host;
    m_host.HostIP = m_parsed.IP;
    m_host.HostPort = m_parsed.Port.empty() ? std::string("80") : m_parsed.Port;
    bool found = false;
    if (!RetrieveFromHostIP(m_host, found)) {
        m_state = EngineState::Aborted;
        return;
    }
    if (found) {
        if (std::atoi(m_host.WinSockStat.c_str()) != 0) {
            m_working.ResultCode = m_host.WinSockStat;
            m_working.ResultType = 4;
            m_working.ResultMessage = m_host.WinSockMsg;
            m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
            return;
        }
        label("lblHostIP", m_host.HostIP);
        m_state = EngineState::ExcludedAfterRobots;
        return;
    }
    m_host = HostIPRecord{};
    m_host.HostName = m_parsed.Host;
    m_host.HostIP = m_parsed.IP;
    m_host.HostPort = "-";
    if (!RetrieveFromHostIP(m_host, found)) {
        m_state = EngineState::Aborted;
        return;
    }
    if (found) {
        m_state = EngineState::CreateHostIP;
    } else if (m_parsed.Host.empty()) {
        m_host.HostName.clear();
        m_host.HostIP = m_parsed.IP;
        m_host.WinSockStat = "0";
        m_host.WinSockMsg = "OK";
        m_state = EngineState::MakeBaseHostEntry;
    } else {
        m_lookupRetries = 0;
        m_state = EngineState::StartDNSLookup;
    }
}

void Engine::ProcessStartDNSLookup()
{
    operation("Do DNS lookup for Host address");
    const TestSettings& s = testSettings();
    const bool viaProxy = reachedThroughProxy(s.UseProxy && s.proxyInUse, runLists().DontProxyList,
                                              m_parsed.Host, m_parsed.Port);
    m_host.HostName = m_parsed.Host;
    m_host.HostIP.clear();
    m_lastErrorCode = 0;
    m_lastErrorText.clear();
    if (viaProxy || m_parts.dns == nullptr) {
        m_host.WinSockStat = "0";
        m_host.WinSockMsg.clear();
        m_state = EngineState::MakeBaseHostEntry;
        ScheduleEngineStep(kStepInterval);
        return;
    }
    ipinfo::DnsLookup& dns = *m_parts.dns;
    try {
        if (!dns.enabled()) {
            dns.setEnabled(true);
        }
        m_state = EngineState::FinishDNSLookup;
        dns.setRequest(0);
        m_dnsPending = true;
        dns.setHostName(m_parsed.Host);
    } catch (const ipinfo::Error& e) {
        // The control refused the lookup: the host gets that error as its result.
        m_dnsPending = false;
        m_lastErrorCode = e.number();
        m_lastErrorText = e.description();
        m_state = EngineState::FinishDNSLookup;
        ScheduleEngineStep(kStepInterval);
    }
}

void Engine::ProcessFinishDNSLookup()
{
    if (m_lastErrorCode != 0) {
        const int code = m_lastErrorCode;
        if (code == 26002 || code == 26003 || code == 26005) {
            if (m_lookupRetries++ == 0) {
                m_state = EngineState::StartDNSLookup;
                return;
            }
            m_lastErrorText = code == 26005 ? "No DNS for host" : "Host not found";
        }
    } else if (m_parts.dns != nullptr) {
        m_host.HostIP = m_parts.dns->hostAddress();
    }
    m_host.WinSockStat = std::to_string(m_lastErrorCode);
    m_host.WinSockMsg = m_lastErrorText;
    m_state = EngineState::MakeBaseHostEntry;
}

void Engine::ProcessMakeBaseHostEntry()
{
    m_host.HostPort = "-";
    m_host.HostSpecial.clear();
    m_host.NoResponse = false;
    if (!InsertIntoHostIP(m_host)) {
        m_state = EngineState::Aborted;
        return;
    }
    label("lblHostIP", m_host.HostIP);
    m_state = EngineState::CreateHostIP;
}

bool Engine::storeHostPortRow()
{
    m_hostRowPending = false;
    if (!InsertIntoHostIP(m_host)) {
        return false;
    }
    bool found = false;
    return RetrieveFromHostIP(m_host, found);
}

void Engine::ProcessCreateHostIP()
{
    operation("Create Host/IP reference record");
    m_host.HostPort = m_parsed.Port.empty() ? std::string("80") : m_parsed.Port;
    const bool failed = std::atoi(m_host.WinSockStat.c_str()) != 0;
    const bool ignoreRobots = testSettings().IgnoreRobotstxt;
    // A usable host's row means "robots.txt handled", so it is stored once the file has been read
    // (state 11); until then a stop or a pause leaves it to be fetched again.
    if (failed || ignoreRobots) {
        if (!storeHostPortRow()) {
            m_state = EngineState::Aborted;
            return;
        }
    } else {
        m_hostRowPending = true;
    }
    label("lblHostIP", m_host.HostIP);
    label("lblPort", m_host.HostPort);
    m_state = failed ? EngineState::CheckForHostIP
                     : (ignoreRobots ? EngineState::ExcludedAfterRobots : EngineState::ExcludedBeforeRobots);
}

void Engine::ProcessCheckIfExcluded(int mode)
{
    const std::string key = exclusionKey(m_listed, m_host.HostIP);
    const std::string path = exclusionPath(m_listed);
    if (const ExclusionEntry* rule = findExclusion(runLists().ExclusionList, key, path)) {
        if (rule->FromRobot) {
            m_working.ResultCode = "2006";
            m_working.ResultMessage = "URL excluded by 'robots.txt' file for this site";
        } else {
            m_working.ResultCode = "2005";
            m_working.ResultMessage = "URL skipped as selected in test configuration";
        }
        m_working.ResultType = 3;
        m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
        return;
    }
    m_credentialIndex = 0;
    m_credentialsLeft = true;
    m_basic.clear();
    m_state = mode == 1 ? EngineState::CheckForRobotFile : EngineState::TestThisURL;
}

void Engine::ProcessCheckForRobotFile()
{
    operation("Check host for 'robots.txt'");
    RequestInputs in;
    in.Service = m_listed.Service;
    in.Host = m_listed.Host;
    in.IP = m_listed.IP.empty() ? m_host.HostIP : m_listed.IP;
    if (waitForServerLoad(in)) {
        return;
    }
    in.Port = m_listed.Port.empty() ? std::string("80") : m_listed.Port;
    in.Referer.clear();
    in.Path = "/";
    in.File = "robots.txt";
    in.Name.clear();
    in.Method = "GET";
    in.Version = "1.0";
    in.IfModifiedSince.clear();
    in.AuthorizationBasic.clear();
    in.Operation = "Checking host for 'robots.txt'";
    // Room for a header beyond the part of the body that is read.
    in.MaxAnswerBytes = kMaxRobotsBytes + 64 * 1024;
    startTransaction(in, EngineState::RobotFileResult);
}

void Engine::ProcessRobotFileResult()
{
    m_state = EngineState::ExcludedAfterRobots;
    if (m_http.lastErrorCode() != 0) {
        if (AskPauseOnWinsockError()) {
            m_hostRowPending = false; // not read: fetched again when the row comes back
            return;
        }
    } else if (m_parts.parseFile->writtenBytes() > 0) {
        const std::string ip = m_listed.IP.empty() ? m_host.HostIP : m_listed.IP;
        const std::string key = robotsServiceHostKey(m_listed.Service, ip, m_listed.Host, m_listed.Port);
        bool cut = false;
        if (!ParseRobotsFile(*m_parts.parseFile, key, *this, m_view, &cut)) {
            m_state = EngineState::Aborted;
            return;
        }
        if (cut || m_http.answerCut()) {
            m_host.WinSockMsg = kRobotsCutMessage;
        }
    }
    if (m_hostRowPending && !storeHostPortRow()) {
        m_state = EngineState::Aborted;
    }
}

bool Engine::addRobotRule(const std::string& serviceHostKey, const std::string& pathPrefix)
{
    ExclusionEntry entry{serviceHostKey, pathPrefix, true};
    if (!InsertIntoExclusion(entry)) {
        return false;
    }
    runLists().ExclusionList.push_back(entry);
    return true;
}

} // namespace linktest
