#include "linktest/testdb/TestSetup.h"

#include "linktest/testdb/Base64.h"
#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/SealedSecrets.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/dao/DaoError.h"
#include "platform/ipinfo/Resolver.h"
#include "platform/locale/Locale.h"

#include <QCoreApplication>

#include <array>
#include <string_view>
#include <vector>

namespace linktest {

namespace {

constexpr const char* kHostIPTable = "HostIPTable";
constexpr const char* kExclusionTable = "ExclusionTable";

std::string codeLine(int number)
{
    return "Error code: " + std::to_string(number);
}
std::string messageLine(const std::string& description)
{
    return "Error message: " + description;
}

// Shows the set-up's own critical box, closes the database when it is open and puts the normal
// pointer back. Always false.
bool failBox(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    prompter().message(text, MsgIcon::Critical);
    if (database().isOpen())
        CloseDataBase();
    program().databaseOpen = database().isOpen();
    restoreDefaultPointer();
    return false;
}

struct MalformedEntry : std::runtime_error
{
    MalformedEntry() : std::runtime_error("The list entry is not of the form URL,ID,password") {}
};

// The routine failure form: the routine's own first line, then the error's number and description.
bool failRoutine(const std::string& first, const std::exception& e)
{
    int number = 0;
    std::string description = e.what();
    if (auto* d = dynamic_cast<const dao::DaoError*>(&e)) {
        number = d->number;
        description = d->description;
    } else if (auto* i = dynamic_cast<const ipinfo::Error*>(&e)) {
        number = i->number();
    } else if (dynamic_cast<const MalformedEntry*>(&e)) {
        number = 5; // an argument the routine cannot work with
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        number = 7;
        description = "Out of memory";
    }
    return failBox({first, codeLine(number), messageLine(description)});
}

bool failParse(const std::string& context, const std::string& url, const std::string& errorText)
{
    return failBox({context, "  URL was: " + MaskURLCredentials(url), "  Error: " + errorText});
}

bool failLookup(const std::string& context, const std::string& labelled, const SetupLookupResult& r)
{
    return failBox({context, labelled, codeLine(r.code), messageLine(r.text)});
}

// Restores the normal pointer when the set-up ends, unless told to keep the busy one.
class PointerGuard
{
public:
    explicit PointerGuard(SetupHost& host) { host.showBusyPointer(); }
    ~PointerGuard()
    {
        if (!m_keep)
            restoreDefaultPointer();
    }
    void keepBusy() { m_keep = true; }
    PointerGuard(const PointerGuard&) = delete;
    PointerGuard& operator=(const PointerGuard&) = delete;

private:
    bool m_keep = false;
};

// A list entry "URL,ID,Base64(password)" (or "URL,,") cut down to its URL. A malformed entry (the
// options dialog never writes one) is an error with this text.
struct CutEntry
{
    std::string url;
    int credentials = -1; // index of the IDPWList entry the cut appended, -1 for none
};

bool cutEntry(const std::string& entry, CutEntry& cut)
{
    const size_t first = entry.find(',');
    if (first == std::string::npos)
        throw MalformedEntry();
    cut.url = entry.substr(0, first);
    const std::string rest = entry.substr(first + 1);
    if (rest == ",")
        return true;
    const size_t second = rest.find(',');
    if (second == std::string::npos)
        throw MalformedEntry();
    std::string password;
    Base64Decode(std::string_view(rest).substr(second + 1), password); // a damaged field reads empty
    if (!SetupIDandPW(rest.substr(0, second), password))
        return false;
    cut.credentials = static_cast<int>(runLists().IDPWList.size()) - 1;
    return true;
}

std::string portOr80(const std::string& port)
{
    return port.empty() ? "80" : port;
}

void installHooks()
{
    setIDPasswordSetup(SetupIDPasswordInfo);
}

// The address of a host from its base row, for a continued test. False after a box.
bool baseRowAddress(const std::string& hostName, const std::string& context, std::string& ip)
{
    HostIPRecord row;
    row.HostName = hostName;
    row.HostPort = "-";
    bool found = false;
    if (!RetrieveFromHostIP(row, found))
        return false;
    if (!found)
        return failBox({context, "in the Host/IP table.  The entry was not found.  Only a 'New Test'",
                        "can be done using this configuration!",
                        "The host address not found was for " + hostName});
    ip = row.HostIP;
    return true;
}

// How a set-up completes the addresses of the lists: looked up (new test, recheck) or read back
// from the hosts' base rows (continued test).
enum class Addresses { LookUp, FromBaseRows };

bool isNotFound(int code)
{
    return code == 26002 || code == 26003 || code == 26005;
}

// The proxy entry and the no-proxy hosts from the settings, their addresses completed. Only with
// the proxy in use: otherwise they stay empty.
bool buildProxyEntries(SetupHost& host, Addresses mode, const std::string& routine)
{
    RunLists& lists = runLists();
    const TestSettings& s = testSettings();
    lists.ProxyEntry = {};
    lists.DontProxyList.clear();
    lists.ProxyBasic.clear();
    if (!s.UseProxy)
        return true;
    program().timerMode = TimerMode::Nothing;

    std::string message;
    if (ParseProxyHost(s.ProxyServer, lists.ProxyEntry, message) != 0)
        return failBox({routine + ": An error occurred while reading the Proxy Server setting",
                        "  Proxy Host: " + s.ProxyServer, "  Error: " + message});
    ProxyHostEntry& proxy = lists.ProxyEntry;
    if (proxy.IP.empty()) {
        if (mode == Addresses::LookUp) {
            SetupLookupResult r = LookupHostForSetup(host, proxy.Host);
            if (r.code != 0)
                return failLookup("NewTestSetup: Error occurred while looking up the Proxy Host IP address",
                                  "Proxy Host: " + proxy.Host, r);
            proxy.IP = r.address;
        } else if (!baseRowAddress(proxy.Host,
                                   "An error occurred while looking for the proxy server host IP address",
                                   proxy.IP)) {
            return false;
        }
    }
    if (mode == Addresses::LookUp && !proxy.Host.empty() && !EnsureHostIPEntry(proxy.Host, proxy.IP))
        return false;

    for (const std::string& text : s.DontProxy) {
        ProxyHostEntry entry;
        if (ParseProxyHost(text, entry, message) != 0)
            return failBox(
                {routine + ": An error occurred while reading a host not requiring use of the Proxy Server",
                 "  Host: " + text, "  Error: " + message});
        if (entry.IP.empty()) {
            if (mode == Addresses::LookUp) {
                SetupLookupResult r = LookupHostForSetup(host, entry.Host);
                if (r.code != 0)
                    return failLookup("NewTestSetup: Error occurred while looking up IP address of hosts not "
                                      "requiring use of the Proxy Server",
                                      "Host: " + entry.Host, r);
                entry.IP = r.address;
            } else if (!baseRowAddress(
                           entry.Host,
                           "An error occurred while looking for a 'don't proxy' server host IP address",
                           entry.IP)) {
                return false;
            }
        }
        if (mode == Addresses::LookUp && !entry.Host.empty() && !EnsureHostIPEntry(entry.Host, entry.IP))
            return false;
        lists.DontProxyList.push_back(entry);
    }

    if (!s.ProxyUserID.empty())
        BasicCredentials(s.ProxyUserID, s.ProxyPassword, lists.ProxyBasic);
    return true;
}

// Start URLs and ID/password URLs: the home sites, the credentials and, for a new test or recheck,
// the queued start rows and the hosts' base rows.
bool buildStartAndIDPW(SetupHost& host, Addresses mode)
{
    RunLists& lists = runLists();
    const TestSettings& s = testSettings();
    const bool fresh = mode == Addresses::LookUp;
    lists.StartURLs.clear();
    lists.HomeSiteList.clear();
    lists.IDPWURLs.clear();
    lists.IDPWList.clear();

    host.showActive(fresh ? "Setting up starting URLs in Site Table"
                          : "Interrupted Test Setup - restore URLs to check");
    for (const std::string& entry : s.URLTest) {
        CutEntry cut;
        if (!cutEntry(entry, cut))
            return false;
        lists.StartURLs.push_back(cut.url);
        if (fresh) {
            SiteEntry e;
            e.PageURL = " ";
            e.PageTitle = "This is a starting URL";
            e.ReferenceType = "start";
            e.ReferenceURL = cut.url;
            e.FullRefURL = cut.url;
            e.FromBase = false;
            if (!NewSiteEntry(e))
                return false;
        }
        ParsedURL p;
        if (ParseURL(cut.url, p, s.DoCGI) != 0)
            return failParse(fresh ? "An error occurred while parsing start URL"
                                   : "An error occurred while restoring a 'home' URL",
                             cut.url, p.ErrorText);
        HomeSiteEntry home{AsciiLower(p.Host), p.IP, portOr80(p.Port), p.Path};
        if (home.IP.empty()) {
            if (fresh && !s.proxyInUse) {
                SetupLookupResult r = LookupHostForSetup(host, p.Host);
                if (r.code != 0)
                    return failLookup("NewTestSetup: Error occurred while setting up 'home' site URLs",
                                      "URL: " + MaskURLCredentials(cut.url), r);
                home.IP = r.address;
            } else if (!fresh &&
                       !baseRowAddress(home.Host,
                                       "An error occurred while looking for a 'home' host IP address",
                                       home.IP)) {
                return false;
            }
        }
        if (fresh && !home.Host.empty() && !EnsureHostIPEntry(home.Host, home.IP))
            return false;
        if (cut.credentials >= 0) {
            IDPasswordEntry& c = lists.IDPWList[static_cast<size_t>(cut.credentials)];
            c.IP = home.IP;
            c.Host = home.Host;
            c.Port = home.Port;
            c.Path = home.Path;
        }
        lists.HomeSiteList.push_back(home);
    }

    host.showActive(fresh ? "Setting up URLs with IDs and Passwords in password table"
                          : "Interrupted Test Setup - restore ID/PW URLs");
    for (const std::string& entry : s.URLIDPW) {
        CutEntry cut;
        if (!cutEntry(entry, cut))
            return false;
        lists.IDPWURLs.push_back(cut.url);
        ParsedURL p;
        // The options dialog accepts script URLs in this list whatever the CGI setting; so does the
        // set-up.
        if (ParseURL(cut.url, p, true) != 0)
            return failParse("An error occurred while parsing an ID/PW URL", cut.url, p.ErrorText);
        std::string ip = p.IP;
        if (ip.empty()) {
            if (fresh && !s.proxyInUse) {
                SetupLookupResult r = LookupHostForSetup(host, p.Host);
                if (r.code != 0)
                    return failLookup("NewTestSetup: Error occurred while setting up ID/PW URLs",
                                      "URL: " + MaskURLCredentials(cut.url), r);
                ip = r.address;
            } else if (!fresh &&
                       !baseRowAddress(p.Host, "An error occurred while looking for an ID/PW URL IP address",
                                       ip)) {
                return false;
            }
        }
        if (fresh && !p.Host.empty() && !EnsureHostIPEntry(p.Host, ip))
            return false;
        if (cut.credentials >= 0) {
            IDPasswordEntry& c = lists.IDPWList[static_cast<size_t>(cut.credentials)];
            c.IP = ip;
            c.Host = p.Host;
            c.Port = portOr80(p.Port);
            c.Path = p.Path;
        }
    }
    return true;
}

// The skip rules of the settings, stored and in force.
bool buildSkipRules(SetupHost& host)
{
    const TestSettings& s = testSettings();
    if (s.URLSkip.empty())
        return true;
    host.showActive("Setting URLs to be excluded");
    for (const std::string& url : s.URLSkip) {
        ParsedURL p;
        // Skipping a script is the usual reason to list it: the CGI setting does not refuse it here.
        if (ParseURL(url, p, true) != 0)
            return failParse("An error occurred while parsing URL to skip", url, p.ErrorText);
        std::string ip = p.IP;
        if (ip.empty() && !s.proxyInUse) {
            SetupLookupResult r = LookupHostForSetup(host, p.Host);
            if (r.code == 0)
                ip = r.address;
            else if (!isNotFound(r.code))
                return failLookup("NewTestSetup: Error occurred while setting up URLs to be skipped",
                                  "URL: " + MaskURLCredentials(url), r);
        }
        if (!p.Host.empty() && !EnsureHostIPEntry(p.Host, ip))
            return false;
        ExclusionEntry rule;
        rule.ServiceHost = ServiceHostKey(p.Service, ip, p.Host, p.Port);
        rule.ExclusionURL = p.Path + p.File + (p.Name.empty() ? "" : "#" + p.Name);
        rule.FromRobot = false;
        if (!InsertIntoExclusion(rule))
            return false;
        runLists().ExclusionList.push_back(rule);
    }
    return true;
}

// Runs the statements in one transaction; a failure rolls them all back and shows the box.
// `clearCacheBefore`: the statement before which the LongURL cache is emptied (N: none).
template <size_t N>
bool runInOneTransaction(const std::array<const char*, N>& statements, const std::string& firstLine,
                         SetupHost* host, const std::array<const char*, N>* status, size_t clearCacheBefore)
{
    dao::Workspace& ws = workspace();
    size_t i = 0;
    bool begun = false;
    try {
        ws.beginTrans();
        begun = true;
        for (; i < N; ++i) {
            if (host && status)
                host->showActive((*status)[i]);
            if (i == clearCacheBefore)
                longURLCache().clear();
            database().execute(statements[i]);
        }
        ws.commitTrans();
        return true;
    } catch (const dao::DaoError& e) {
        if (begun) {
            try {
                ws.rollback();
            } catch (const dao::DaoError&) {
            }
        }
        return failBox({firstLine, std::string("Query string: ") + statements[i < N ? i : N - 1],
                        codeLine(e.number), messageLine(e.description)});
    }
}

// Drops a working table (when it is there: a create that failed earlier must not block the next
// set-up) and builds it again. False after a box.
bool recreateTable(const char* table, bool (*create)(), SetupHost& host, const std::string& deletingText,
                   const std::string& recreatingText, const std::string& routine,
                   const std::string& deleteActivity, const std::string& createActivity)
{
    std::string activity = deleteActivity;
    try {
        host.showActive(deletingText);
        if (database().hasTable(table))
            database().deleteTable(table);
        activity = createActivity;
        host.showActive(recreatingText);
    } catch (const std::exception& e) {
        return failRoutine(routine + ": An error occurred while " + activity, e);
    }
    return create();
}

// The run recordsets and the queue selection read the tables about to be dropped.
void releaseTables()
{
    runTables().closeAll();
    clearConnectionCaches();
}

unsigned readCount(const std::string& text)
{
    if (!IsNumericText(text) || text.size() > 9)
        return 0;
    return static_cast<unsigned>(std::stoul(text));
}

} // namespace

void SetupHost::yieldToEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void SetupHost::yieldOnce()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::string SetupHost::nowText()
{
    return loc::formatDateTime(std::chrono::system_clock::now());
}

std::string ServiceHostKey(const std::string& service, const std::string& ip, const std::string& host,
                           const std::string& port)
{
    return service + (ip.empty() ? AsciiLower(host) : ip) + ":" + portOr80(port);
}

SetupLookupResult LookupHostForSetup(SetupHost& host, const std::string& name)
{
    // The control's events go to this waiter alone while the set-up waits, then back to the window.
    struct Waiter : ipinfo::DnsEvents
    {
        int code = -1; // pending
        std::string text;
        void store(int c, const std::string& t)
        {
            code = ipinfo::programErrorNumber(c);
            text = t;
        }
        void onRequestComplete(int, int c, const std::string& t) override { store(c, t); }
        void onError(int c, const std::string& t) override { store(c, t); }
    } waiter;

    ipinfo::DnsLookup& dns = host.dnsControl();
    SetupLookupResult result;
    dns.setEventSink(&waiter);
    try {
        if (!dns.enabled())
            dns.setEnabled(true);
        host.stopStepTimer();
        dns.setRequest(0);
        dns.setHostName(name);
        while (waiter.code == -1)
            host.yieldToEvents();
        result.code = waiter.code;
        result.text = waiter.text;
    } catch (const ipinfo::Error& e) {
        result.code = e.number();
        result.text = e.description();
    }
    dns.setEventSink(host.dnsEventSink());
    if (result.code == 0)
        result.address = dns.hostAddress();
    else if (result.code == 26002 || result.code == 26003)
        result.text = "Host not found";
    else if (result.code == 26005)
        result.text = "No DNS for host";
    return result;
}

bool EnsureHostIPEntry(const std::string& hostName, const std::string& ip)
{
    HostIPRecord row;
    row.HostName = hostName;
    row.HostIP = ip;
    row.HostPort = "-";
    row.WinSockStat = "0";
    HostIPRecord probe = row;
    bool found = false;
    if (!RetrieveFromHostIP(probe, found))
        return false;
    return found || InsertIntoHostIP(row);
}

bool SetupIDandPW(const std::string& userID, const std::string& password)
{
    try {
        IDPasswordEntry entry;
        entry.UserID = userID;
        entry.Password = password;
        runLists().IDPWList.push_back(std::move(entry));
        return true;
    } catch (const std::exception& e) {
        return failRoutine(
            "SetupIDandPW: A fatal error occurred while setting up an ID and Password in the global array",
            e);
    }
}

bool SetupIDPasswordInfo(const UniqueURLRecord& record)
{
    try {
        std::vector<IDPasswordEntry>& list = runLists().IDPWList;
        if (list.empty())
            return true;
        const std::string port = portOr80(record.Port);
        for (IDPasswordEntry& e : list) {
            const bool sameHost =
                !e.Host.empty() && !record.Host.empty() && AsciiEqualNoCase(e.Host, record.Host);
            const bool sameIP = !e.IP.empty() && !record.IP.empty() && e.IP == record.IP;
            if ((sameHost || sameIP) && portOr80(e.Port) == port && e.Path == record.Path) {
                e.UserID = record.UserID;
                e.Password = record.Password;
                return true;
            }
        }
        list.push_back({record.UserID, record.Password, record.IP, record.Host, port, record.Path});
        return true;
    } catch (const std::exception& e) {
        return failRoutine("SetupIDPasswordInfo: A fatal error occurred while setting up an ID and Password "
                           "in the global array",
                           e);
    }
}

bool GetIDPWFromUniqueTable()
{
    UniqueURLRecord r;
    dao::Recordset rows;
    try {
        rows = database().openRecordset("select * from UniqueURL where [UserID] <> \"\"",
                                        dao::RecordsetType::Dynaset);
        for (; !rows.eof(); rows.moveNext()) {
            r = UniqueURLRecord{};
            r.Service = rows.field("ParsedService").toText();
            r.Host = rows.field("ParsedHost").toText();
            r.IP = rows.field("ParsedIP").toText();
            r.Port = rows.field("ParsedPort").toText();
            for (int i = 1; i <= 5; ++i) {
                std::string part = rows.field("ParsedPath" + std::to_string(i)).toText();
                const size_t a = part.find_first_not_of(' ');
                const size_t b = part.find_last_not_of(' ');
                r.Path += a == std::string::npos ? std::string() : part.substr(a, b - a + 1);
            }
            r.UserID = rows.field("UserID").toText();
            OpenSecret(rows.field("Password").toText(), r.Password);
            if (!SetupIDPasswordInfo(r)) {
                rows.close();
                return false;
            }
        }
        rows.close();
        return true;
    } catch (const dao::DaoError& e) {
        rows.close();
        return failBox(
            {"GetIDPWFromUniqueTable:  A fatal error occurred while setting up an ID and Password in the "
             "global array Service: " +
                 r.Service,
             "Host: " + r.Host + " IP: " + r.IP, "Path: " + r.Path + " File: ", codeLine(e.number),
             messageLine(e.description)});
    }
}

bool ReloadExclusionsToMem(dao::Recordset& cursor, ExclusionEntry& entry)
{
    try {
        if (entry.ServiceHost.empty()) {
            cursor.close();
            cursor = database().openRecordset("select * from ExclusionTable", dao::RecordsetType::Dynaset);
            if (cursor.eof()) {
                cursor.close();
                return true;
            }
        } else {
            cursor.moveNext();
            if (cursor.eof()) {
                entry.ServiceHost.clear();
                cursor.close();
                return true;
            }
        }
        entry.ServiceHost = cursor.field("ServiceHost").toText();
        long number = static_cast<long>(cursor.field("ExclusionLink").toLong());
        entry.FromRobot = cursor.field("FromRobot").toBool();
        entry.ExclusionURL.clear();
        if (!UpdateLongURLTable(entry.ExclusionURL, number)) {
            cursor.close();
            entry.ServiceHost.clear();
            return false;
        }
        return true;
    } catch (const dao::DaoError& e) {
        cursor.close();
        entry.ServiceHost.clear();
        return failBox(
            {"ReloadExclusionsToMem: An error occurred while retrieving exclusion information from the "
             "Exclusion Table",
             codeLine(e.number), messageLine(e.description)});
    }
}

bool ClearOutTables(SetupHost& host)
{
    struct Table
    {
        const char* name;
        const char* shown;  // in the status texts
        const char* called; // in the failure activities
        bool (*create)();
    };
    static const std::array<Table, 6> tables{{
        {"SiteTable", "Site Table", "Site Table", CreateSiteMapTable},
        {"HostIPTable", "Host/IP Table", "HostIP Table", CreateHostIPTable},
        {"ExclusionTable", "Exclusion Table", "Exclusion Table", CreateExclusionTable},
        {"UniqueURL", "Unique URL Table", "UniqueURL Table", CreateUniqueURLTable},
        {"LongURL", "Long URL Table", "CreateLongURLTable Table", CreateLongURLTable},
        {"MiscErrors", "Miscellaneous Errors Table", "Misc Errors Table", CreateMiscErrTable},
    }};
    releaseTables();
    for (const Table& t : tables) {
        const std::string shown = t.shown;
        const std::string called = t.called;
        if (!recreateTable(t.name, t.create, host, "New Test Setup - deleting " + shown,
                           "New Test Setup - recreating " + shown, "ClearOutTables", "Delete " + called,
                           "Recreate " + called + " for test"))
            return false;
    }
    return true;
}

bool ResetTablesForRetest(SetupHost& host)
{
    static const std::array<const char*, 4> statements{
        "update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = [ResultCode], [SaveMessage] = "
        "[ResultMessage], [SaveType] = [ResultType], [ResultType] = \"1\", [Retest] = TRUE, [NameAnchors] = "
        "FALSE",
        "update LongURL set [URLUsed] = FALSE",
        "update SiteTable set [Tested] = FALSE, [DoTest] = FALSE",
        "update MiscErrors set [Tested] = FALSE",
    };
    static const std::array<const char*, 4> status{
        "Recheck Setup - reset Unique URL Table",
        "Recheck Setup - reset Long URL Table",
        "Recheck Setup - reset Site Table",
        "Recheck Setup - reset Miscellaneous Errors Table",
    };
    return runInOneTransaction(statements,
                               "ResetTablesForRetest: An error occurred while resetting tables for a retest",
                               &host, &status, 2);
}

bool FinalCleanUp()
{
    static const std::array<const char*, 4> statements{
        "delete from SiteTable where [Tested] = FALSE and [DoTest] = FALSE",
        "delete from UniqueURL where [ResultType] = 1",
        "delete from LongURL where [URLUsed] = FALSE",
        "delete from MiscErrors where [Tested] = FALSE",
    };
    return runInOneTransaction<4>(statements, "FinalCleanUp: An error occurred while doing the final cleanup",
                                  nullptr, nullptr, statements.size());
}

bool ReTestSetup(SetupHost& host)
{
    YieldingOperation busy;
    PointerGuard pointer(host);
    installHooks();
    std::string activity = "deleting HostIP Table";
    try {
        host.showOperation("Setting up for a Retest - please wait");
        if (!OpenDataBase())
            return false;
        releaseTables();
        if (!recreateTable(kHostIPTable, CreateHostIPTable, host, "Recheck Setup - deleting Host/IP Table",
                           "Recheck Setup - recreating Host/IP Table", "ReTestSetup", "deleting HostIP Table",
                           "recreating HostIP Table for retest"))
            return false;
        activity = "deleting Exclusion Table";
        if (!recreateTable(kExclusionTable, CreateExclusionTable, host,
                           "Recheck Setup - deleting Exclusion Table",
                           "Recheck Setup - recreating Exclusion Table", "ReTestSetup",
                           "deleting Exclusion Table", "recreating Exclusion Table for retest"))
            return false;
        activity = "resetting tables for retest setup";
        if (!ResetTablesForRetest(host))
            return false;
        pointer.keepBusy(); // the NewTestSetup that follows puts it back
        return true;
    } catch (const std::exception& e) {
        return failRoutine("ReTestSetup: An error occurred while " + activity, e);
    }
}

bool NewTestSetup(SetupHost& host, bool newTest)
{
    YieldingOperation busy;
    PointerGuard pointer(host);
    installHooks();
    const std::string general = "NewTestSetup: An error occurred while setting up for a new test";
    std::string first = general;
    try {
        host.showOperation("Preparing to run test - ensuring tables are clear");
        host.yieldOnce();
        if (newTest && !ClearOutTables(host))
            return false;

        runLists().ClockTicked = false;
        runCounters() = RunCounters{};

        host.showOperation("Preparing to run test - recording startup info");
        host.showActive("Rechecking configuration options");
        if (!GetINIDBData())
            return false;
        first =
            "NewTestSetup: An error occurred while opening Tables for a New Test Setup\r\nTable: INITable";
        if (!OpenAllTables())
            return false;
        first = general;
        clearConnectionCaches();

        if (!buildStartAndIDPW(host, Addresses::LookUp))
            return false;

        first = "NewTestSetup: An error occurred while updating the Configuration table for a New Test "
                "Setup\r\nTable: INITable";
        TestSettings& s = testSettings();
        s.RunStarted = host.nowText();
        s.RunFinished.clear();
        s.Minutes = 0;
        s.Hours = 0;
        elapsedTime() = ElapsedTime{};
        if (!UpdateINI("RunStarted", s.RunStarted) || !UpdateINI("RunFinished", s.RunFinished) ||
            !UpdateINI("Minutes", "0") || !UpdateINI("Hours", "0"))
            return false;
        first = general;
        ShowCounters();

        program().timerMode = TimerMode::Nothing;
        runLists().ExclusionList.clear();
        if (!buildSkipRules(host))
            return false;
        if (!buildProxyEntries(host, Addresses::LookUp, "NewTestSetup"))
            return false;
        if (!newTest && !GetIDPWFromUniqueTable())
            return false;
        return true;
    } catch (const std::exception& e) {
        return failRoutine(first, e);
    }
}

bool InterruptedTestSetup(SetupHost& host)
{
    YieldingOperation busy;
    PointerGuard pointer(host);
    installHooks();
    try {
        host.showOperation("Loading info for Incomplete Test restart");
        if (!OpenAllTables())
            return false;
        clearConnectionCaches();

        if (!buildStartAndIDPW(host, Addresses::FromBaseRows))
            return false;
        if (!GetIDPWFromUniqueTable())
            return false;
        if (!buildProxyEntries(host, Addresses::FromBaseRows, "InterruptedTestSetup"))
            return false;

        host.showActive("Interrupted Test Setup - restore times, etc.");
        TestSettings& s = testSettings();
        std::string minutes, hours;
        if (!RetrieveFromINI("RunStarted", s.RunStarted) || !RetrieveFromINI("RunFinished", s.RunFinished) ||
            !RetrieveFromINI("Minutes", minutes) || !RetrieveFromINI("Hours", hours))
            return false;
        elapsedTime().minutes = readCount(minutes);
        elapsedTime().hours = readCount(hours);
        s.Minutes = static_cast<std::int16_t>(elapsedTime().minutes & 0x7fff);
        s.Hours = static_cast<std::int16_t>(elapsedTime().hours & 0x7fff);

        runLists().ClockTicked = false;
        ShowCounters();

        program().timerMode = TimerMode::Nothing;
        runLists().ExclusionList.clear();
        host.showActive("Interrupted Test Setup - restore Exclusion's array");
        dao::Recordset cursor;
        ExclusionEntry entry;
        for (;;) {
            if (!ReloadExclusionsToMem(cursor, entry))
                return false;
            if (entry.ServiceHost.empty())
                break;
            runLists().ExclusionList.push_back(entry);
        }
        return true;
    } catch (const std::exception& e) {
        return failRoutine("InterruptedTestSetup: An error occurred while setting up for a new test", e);
    }
}

} // namespace linktest
