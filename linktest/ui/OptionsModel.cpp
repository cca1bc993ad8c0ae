#include "linktest/ui/OptionsModel.h"

#include "linktest/testdb/Base64.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace linktest {
namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A box "is a number" when its trimmed text is digits only; the settings hold 16-bit integers, and
// a value below `minimum` would hang a run (a wait of 0 seconds never ends a request).
bool boxNumber(const std::string& text, int minimum, int& value)
{
    const std::string t(TrimBlanksAndTabs(text));
    if (!IsNumericText(t) || t.size() > 5)
        return false;
    value = std::stoi(t);
    return value <= 32767 && value >= minimum;
}

std::int16_t boxValue(const std::string& text)
{
    int v = 0;
    return boxNumber(text, 0, v) ? static_cast<std::int16_t>(v) : 0;
}

bool fail(const std::string& text, MsgIcon icon, int tab, int& failedTab)
{
    prompter().message(text, icon);
    failedTab = tab;
    return false;
}

std::string errorLine(const std::error_code& ec)
{
    return "Error code: " + std::to_string(ec.value()) + " " + ec.message();
}

bool checkReportFolder(OptionsForm& form, int& failedTab)
{
    const std::string& folder = form.txtRptDir;
    if (!std::filesystem::path(folder).is_absolute())
        return fail("You must specify a full path to the Report Directory", MsgIcon::Critical, kTabReports,
                    failedTab);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return true;
    const int err = errno;
    if (err != ENOENT) {
        return fail(joinLines({"Error checking for the Report Directory",
                               errorLine(std::error_code(err, std::generic_category()))}),
                    MsgIcon::Critical, kTabReports, failedTab);
    }
    const std::string question = joinLines(
        {"The report directory " + folder + " does not exist!", "Create it now?", "",
         "     You must select or create a report directory.", "     Answer 'Yes' to create the directory.",
         "     Answer 'No' to return to the 'Reports' tab to choose the "
         "reports directory."});
    if (prompter().ask(question, MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::No) != MsgAnswer::Yes) {
        failedTab = kTabReports;
        return false;
    }
    // One level only: the parent must exist.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        const int e = errno;
        return fail(joinLines({"Error attempting to create the Report Directory",
                               errorLine(std::error_code(e, std::generic_category()))}),
                    MsgIcon::Critical, kTabReports, failedTab);
    }
    return true;
}

// The URL part of a stored list entry: the text before its first comma.
std::string urlPart(const std::string& entry)
{
    const std::size_t comma = entry.find(',');
    return comma == std::string::npos ? entry : entry.substr(0, comma);
}

bool sameURL(const std::string& a, const std::string& b)
{
    if (AsciiEqualNoCase(a, b))
        return true;
    const bool aSlash = !a.empty() && a.back() == '/';
    const bool bSlash = !b.empty() && b.back() == '/';
    if (aSlash == bSlash)
        return false;
    return aSlash ? AsciiEqualNoCase(std::string_view(a).substr(0, a.size() - 1), b)
                  : AsciiEqualNoCase(a, std::string_view(b).substr(0, b.size() - 1));
}

bool listHasCredentials(OptionsList list)
{
    return list == OptionsList::StartURL || list == OptionsList::PWIDURL;
}

} // namespace

void LoadScreensFromGlobals(OptionsForm& f)
{
    const TestSettings& s = testSettings();
    f.lstStartURL = s.URLTest;
    f.lstSkipURL = s.URLSkip;
    f.lstPWIDURL = s.URLIDPW;
    f.optOnlyHome = s.HomeSite;
    f.optOnlyStart = !s.HomeSite && s.StartPages;
    f.optNormal = !f.optOnlyHome && !f.optOnlyStart;

    f.chkFtp = s.FTP;
    f.chkGopher = s.Gopher;
    f.chkMail = s.Mail;
    f.chkNews = s.News;
    f.chkNNTP = s.NNTP;
    f.chkTelnet = s.Telnet;
    f.chkWAIS = s.WAIS;
    f.chkFile = s.File;
    f.chkProspero = s.Prospero;
    f.chkJavascript = s.Javascript;
    f.chkHTTPSURLs = s.HTTPS;
    f.chkWarn = s.Warn;
    f.chkSkipped = s.Skipped;
    f.chkCGI = s.DoCGI;
    f.chkSelectAbsolute = s.SelectAbsolute;
    f.chkSelectRelative = s.SelectRelative;
    f.chkEmptyValues = s.EmptyValues;

    f.txtRetries = std::to_string(s.Retries);
    f.txtWaitConnect = std::to_string(s.WaitConnect);
    f.txtWaitResponse = std::to_string(s.WaitResponse);

    f.chkUseProxy = s.UseProxy;
    if (s.UseProxy) {
        f.txtProxyHost = s.ProxyServer;
        f.txtID = s.ProxyUserID;
        f.txtPassword = s.ProxyPassword;
        f.lstNoProxyHost = s.DontProxy;
    } else {
        f.txtProxyHost.clear();
        f.txtID.clear();
        f.txtPassword.clear();
        f.lstNoProxyHost.clear();
    }

    f.chkHTMLRpt = s.HTMLReport;
    f.chkPrintRpt = s.PrintedReport;
    f.optSrtPage = s.SortPage;
    f.optSrtProblem = s.SortProblem;
    f.optSrtError = s.SortError;
    if (!f.optSrtPage && !f.optSrtProblem && !f.optSrtError)
        f.optSrtPage = true;
    f.optSeparate = s.SeparateReport;
    f.optTogether = !s.SeparateReport && s.TogetherReport;
    if (!f.optSeparate && !f.optTogether)
        f.optSeparate = true;
    f.txtRptDir = s.ReportDir;
    f.chkMultiReports = s.ReportMulti;

    f.txtEmail = s.EMail;
    f.chkNoEmail = s.NoEMail;
    f.chkNoSpeedLimit = s.NoSpeedLimit;
    f.txtMaxPerMin = std::to_string(s.MaxPerMin);
    f.chkIgnoreRobottxt = s.IgnoreRobotstxt;
}

void SaveScreensToGlobals(OptionsForm& f)
{
    TestSettings& s = testSettings();
    s.URLTest = std::move(f.lstStartURL);
    s.URLSkip = std::move(f.lstSkipURL);
    s.URLIDPW = std::move(f.lstPWIDURL);
    f.lstStartURL.clear();
    f.lstSkipURL.clear();
    f.lstPWIDURL.clear();

    s.HomeSite = f.optOnlyHome;
    s.StartPages = f.optOnlyStart;

    s.FTP = f.chkFtp;
    s.Gopher = f.chkGopher;
    s.Mail = f.chkMail;
    s.News = f.chkNews;
    s.NNTP = f.chkNNTP;
    s.Telnet = f.chkTelnet;
    s.WAIS = f.chkWAIS;
    s.File = f.chkFile;
    s.Prospero = f.chkProspero;
    s.Javascript = f.chkJavascript;
    s.HTTPS = f.chkHTTPSURLs;
    s.Warn = f.chkWarn;
    s.Skipped = f.chkSkipped;
    s.DoCGI = f.chkCGI;
    s.SelectAbsolute = f.chkSelectAbsolute;
    s.SelectRelative = f.chkSelectRelative;
    s.EmptyValues = f.chkEmptyValues;
    s.HTMLReport = f.chkHTMLRpt;
    s.PrintedReport = f.chkPrintRpt;
    s.SortPage = f.optSrtPage;
    s.SortProblem = f.optSrtProblem;
    s.SortError = f.optSrtError;
    s.SeparateReport = f.optSeparate;
    s.TogetherReport = f.optTogether;
    s.ReportDir = f.txtRptDir;
    s.ReportMulti = f.chkMultiReports;

    s.Retries = boxValue(f.txtRetries);
    s.WaitConnect = boxValue(f.txtWaitConnect);
    s.WaitResponse = boxValue(f.txtWaitResponse);

    RunLists& lists = runLists();
    s.UseProxy = f.chkUseProxy;
    if (f.chkUseProxy) {
        s.ProxyServer = f.txtProxyHost;
        s.ProxyUserID = f.txtID;
        s.ProxyPassword = f.txtPassword;
        std::string message;
        lists.ProxyEntry = {};
        ParseProxyHost(s.ProxyServer, lists.ProxyEntry, message);
        s.proxyInUse = true;
        s.DontProxy = std::move(f.lstNoProxyHost);
        lists.DontProxyList.clear();
        for (const std::string& entry : s.DontProxy) {
            ProxyHostEntry e;
            ParseProxyHost(entry, e, message);
            lists.DontProxyList.push_back(e);
        }
    } else {
        s.ProxyServer.clear();
        s.ProxyUserID.clear();
        s.ProxyPassword.clear();
        s.proxyInUse = false;
        s.DontProxy.clear();
        lists.DontProxyList.assign(1, ProxyHostEntry{});
    }
    f.lstNoProxyHost.clear();

    s.EMail = f.txtEmail;
    s.NoEMail = f.chkNoEmail;
    s.NoSpeedLimit = f.chkNoSpeedLimit;
    s.MaxPerMin = s.NoSpeedLimit ? 0 : boxValue(f.txtMaxPerMin);
    s.IgnoreRobotstxt = f.chkIgnoreRobottxt;
}

bool TabHasDefaults(int tab)
{
    return tab == kTabStartURLs || tab == kTabTestOptions || tab == kTabNetiquette || tab == kTabReports;
}

void ApplyTabDefaults(OptionsForm& f, int tab)
{
    switch (tab) {
    case kTabStartURLs:
        f.optNormal = true;
        f.optOnlyHome = f.optOnlyStart = false;
        break;
    case kTabTestOptions:
        f.txtRetries = "2";
        f.txtWaitConnect = "30";
        f.txtWaitResponse = "30";
        f.chkCGI = f.chkSelectAbsolute = f.chkSelectRelative = f.chkEmptyValues = f.chkUseProxy = false;
        f.txtProxyHost.clear();
        f.lstNoProxyHost.clear();
        break;
    case kTabNetiquette:
        f.chkNoSpeedLimit = true;
        f.txtMaxPerMin = "12";
        f.chkNoEmail = false;
        f.txtEmail.clear();
        f.chkIgnoreRobottxt = false;
        break;
    case kTabReports:
        f.chkFtp = f.chkGopher = f.chkMail = f.chkNews = f.chkNNTP = f.chkTelnet = f.chkWAIS = f.chkFile =
            f.chkProspero = f.chkJavascript = f.chkHTTPSURLs = false;
        f.chkWarn = f.chkSkipped = f.chkHTMLRpt = f.chkPrintRpt = false;
        f.optSrtPage = true;
        f.optSrtProblem = f.optSrtError = false;
        f.optSeparate = true;
        f.optTogether = false;
        f.txtRptDir = program().writableFolder + "/Reports";
        f.chkMultiReports = true;
        break;
    default:
        break;
    }
}

bool ValidateOptions(OptionsForm& f, int& failedTab)
{
    failedTab = -1;
    int value = 0;
    if (!boxNumber(f.txtWaitConnect, 1, value))
        return fail("The entry for Wait Connect Timeout is blank or not numeric", MsgIcon::Critical,
                    kTabTestOptions, failedTab);
    if (!boxNumber(f.txtWaitResponse, 1, value))
        return fail("The entry for Wait Response Timeout is blank or not numeric", MsgIcon::Critical,
                    kTabTestOptions, failedTab);
    if (!boxNumber(f.txtRetries, 0, value))
        return fail("The entry for Number of Retries is blank or not numeric", MsgIcon::Critical,
                    kTabTestOptions, failedTab);
    if (f.chkUseProxy && f.txtProxyHost.empty())
        return fail(joinLines({"You have indicated that a Proxy Server should be used,",
                               "but have not supplied any server information!"}),
                    MsgIcon::Critical, kTabTestOptions, failedTab);
    if (f.chkUseProxy && !f.txtID.empty() && f.txtPassword.empty())
        return fail("You must enter a password for the proxy server if you enter an ID", MsgIcon::Exclamation,
                    kTabTestOptions, failedTab);
    if (f.chkUseProxy && f.txtID.empty() && !f.txtPassword.empty())
        return fail("You must enter an ID for the proxy server if you enter a Password", MsgIcon::Exclamation,
                    kTabTestOptions, failedTab);
    if (!f.chkNoEmail && f.txtEmail.find('@') == std::string::npos)
        return fail(
            "An Internet E-mail address is required or you must indicate that you will remain anonymous!",
            MsgIcon::Critical, kTabNetiquette, failedTab);
    f.txtMaxPerMin = TrimBlanksAndTabs(f.txtMaxPerMin);
    if (f.txtMaxPerMin.empty() && !f.chkNoSpeedLimit)
        return fail(joinLines({"You must either indicate that there is 'No speed limit' or",
                               "enter enter a vaue for the Maximum number hits per minute to one server!!"}),
                    MsgIcon::Critical, kTabNetiquette, failedTab);
    const bool maxIsNumber = boxNumber(f.txtMaxPerMin, 0, value);
    if (f.chkNoSpeedLimit && !maxIsNumber)
        f.txtMaxPerMin = "0";
    if (!maxIsNumber && !f.chkNoSpeedLimit)
        return fail("The value entered for Maximum hits per minute to one server is not numeric!",
                    MsgIcon::Critical, kTabNetiquette, failedTab);
    if (!f.chkNoSpeedLimit && value == 0)
        return fail("The value entered for Maximum hits per minute to one server cannot be zero!",
                    MsgIcon::Critical, kTabNetiquette, failedTab);
    f.txtRptDir = TrimBlanksAndTabs(f.txtRptDir);
    if (f.txtRptDir.empty() && f.chkHTMLRpt)
        return fail("You must specify a directory for HTML reports", MsgIcon::Critical, kTabReports,
                    failedTab);
    if (f.txtRptDir.empty() || !f.chkHTMLRpt)
        return true;
    return checkReportFolder(f, failedTab);
}

bool OptionsOK(OptionsForm& f, int& failedTab)
{
    if (!ValidateOptions(f, failedTab))
        return false;
    if (f.lstStartURL.empty()) {
        const std::string q =
            joinLines({"You have not entered any Starting URLs to test.", "Are you sure you are finished?"});
        if (prompter().ask(q, MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::Yes) != MsgAnswer::Yes)
            return false;
    }
    SaveScreensToGlobals(f);
    if (!PutINIDBData())
        CloseDataBase();
    return true;
}

void OptionsCancel()
{
    CloseDataBase();
}

bool CheckProxyHostEntry(const std::string& text)
{
    if (text.empty())
        return true;
    ProxyHostEntry entry;
    std::string message;
    if (ParseProxyHost(text, entry, message) == 0)
        return true;
    prompter().message(joinLines({"Check the Proxy Host Entry", message}), MsgIcon::Exclamation);
    return false;
}

bool URLEntryTest(const std::string& rsURL, const std::string& rsID, const std::string& rsPassword,
                  const std::vector<std::string>& list, bool allowCGI, bool chkCGI)
{
    if (!rsID.empty() && rsPassword.empty()) {
        prompter().message("You must enter a password if you enter an ID", MsgIcon::Exclamation);
        return false;
    }
    if (rsID.empty() && !rsPassword.empty()) {
        prompter().message("You must enter an ID if you enter a Password", MsgIcon::Exclamation);
        return false;
    }
    std::string message;
    if (!ValidateURL(rsURL, message, allowCGI || chkCGI)) {
        prompter().message(message, MsgIcon::Exclamation);
        return false;
    }
    // The stored entries hold their commas as "%2C"; compare the typed URL in the same form.
    const std::string typed = replaceAll(rsURL, ",", "%2C");
    for (const std::string& entry : list) {
        if (sameURL(urlPart(entry), typed)) {
            prompter().message("You have already entered this one", MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

std::string EntryTextForBox(const std::string& entryText)
{
    return replaceAll(entryText, "%2C", ",");
}

std::string BuildListEntry(const EntryValues& v)
{
    if (!v.withCredentials)
        return v.EntryText;
    std::string encoded;
    Base64Encode(v.EntryPassword, encoded);
    return v.EntryText + "," + v.EntryID + "," + encoded;
}

bool EntryWindowOK(EntryValues& v, const std::string& url, const std::string& id, const std::string& password)
{
    v.EntryText = TrimBlanksAndTabs(url);
    v.EntryID = TrimBlanksAndTabs(id);
    v.EntryPassword = TrimBlanksAndTabs(password);
    if (v.EntryText.empty()) {
        prompter().message("You have not entered anything!", MsgIcon::Exclamation);
        return false;
    }
    if (v.HostPortEntry) {
        ProxyHostEntry entry;
        std::string message;
        if (ParseProxyHost(v.EntryText, entry, message) != 0) {
            prompter().message(joinLines({"The entry is invalid:", message}), MsgIcon::Exclamation);
            return false;
        }
        if (!SettingsEntryFits(v.EntryText, false)) {
            prompter().message("The entry is too long to be stored (at most 255 characters)",
                               MsgIcon::Exclamation);
            return false;
        }
        return true;
    }
    if (v.withCredentials && v.EntryID.find(',') != std::string::npos) {
        prompter().message("An ID cannot contain a comma", MsgIcon::Exclamation);
        return false;
    }
    static const std::vector<std::string> kNoList;
    if (!URLEntryTest(v.EntryText, v.EntryID, v.EntryPassword, v.EntryList ? *v.EntryList : kNoList,
                      v.AllowCGIEntry, v.chkCGI))
        return false;
    const std::string escaped = replaceAll(v.EntryText, ",", "%2C");
    EntryValues stored = v;
    stored.EntryText = escaped;
    if (!SettingsEntryFits(BuildListEntry(stored), v.withCredentials)) {
        prompter().message("The entry is too long to be stored (at most 255 characters)",
                           MsgIcon::Exclamation);
        return false;
    }
    v.EntryText = escaped;
    v.AllowCGIEntry = false;
    return true;
}

void EntryWindowCancel(EntryValues& v)
{
    v.EntryText.clear();
    v.EntryID.clear();
    v.EntryPassword.clear();
}

std::string ListEntryText(const std::string& entry, bool withCredentials)
{
    if (!withCredentials)
        return entry;
    const std::size_t first = entry.find(',');
    if (first == std::string::npos)
        return entry;
    const std::size_t second = entry.find(',', first + 1);
    if (second == std::string::npos || second + 1 >= entry.size())
        return entry;
    return entry.substr(0, second + 1) + "********";
}

std::vector<std::string>& listOf(OptionsForm& f, OptionsList list)
{
    switch (list) {
    case OptionsList::StartURL:
        return f.lstStartURL;
    case OptionsList::SkipURL:
        return f.lstSkipURL;
    case OptionsList::PWIDURL:
        return f.lstPWIDURL;
    case OptionsList::NoProxyHost:
    default:
        return f.lstNoProxyHost;
    }
}

namespace {

void prepare(EntryValues& v, const OptionsForm& f, OptionsList list, const std::vector<std::string>& entries)
{
    v.HostPortEntry = list == OptionsList::NoProxyHost;
    v.AllowCGIEntry = list == OptionsList::SkipURL || list == OptionsList::PWIDURL;
    v.EntryList = &entries;
    v.chkCGI = f.chkCGI;
    v.withCredentials = listHasCredentials(list);
}

bool narrowWindow(OptionsList list)
{
    return list == OptionsList::SkipURL || list == OptionsList::NoProxyHost;
}

} // namespace

void ListNew(OptionsForm& f, OptionsList list, const EntryWindowRunner& run)
{
    std::vector<std::string>& entries = listOf(f, list);
    EntryValues v;
    prepare(v, f, list, entries);
    run(v, narrowWindow(list));
    if (!v.EntryText.empty())
        entries.push_back(BuildListEntry(v));
    v.EntryPassword.assign(v.EntryPassword.size(), '\0');
}

void ListEdit(OptionsForm& f, OptionsList list, int selected, const EntryWindowRunner& run)
{
    std::vector<std::string>& entries = listOf(f, list);
    if (selected < 0 || selected >= static_cast<int>(entries.size()) ||
        TrimBlanksAndTabs(entries[selected]).empty())
        return;
    const std::string before = entries[selected];
    EntryValues v;
    if (listHasCredentials(list)) {
        const std::size_t comma = before.find(',');
        v.EntryText = before.substr(0, comma);
        const std::string rest = comma == std::string::npos ? std::string() : before.substr(comma + 1);
        if (!rest.empty() && rest[0] != ',') {
            const std::size_t c2 = rest.find(',');
            v.EntryID = rest.substr(0, c2);
            if (c2 != std::string::npos && !Base64Decode(rest.substr(c2 + 1), v.EntryPassword))
                v.EntryPassword.clear();
        }
    } else {
        v.EntryText = before;
    }
    entries.erase(entries.begin() + selected);
    prepare(v, f, list, entries);
    run(v, narrowWindow(list));
    entries.push_back(v.EntryText.empty() ? before : BuildListEntry(v));
    v.EntryPassword.assign(v.EntryPassword.size(), '\0');
}

void ListDelete(OptionsForm& f, OptionsList list, int selected)
{
    std::vector<std::string>& entries = listOf(f, list);
    if (selected < 0 || selected >= static_cast<int>(entries.size()))
        return;
    const char* sentence = list == OptionsList::NoProxyHost ? "This will delete the selected Host."
                                                            : "This will delete the selected URL.";
    if (prompter().ask(joinLines({sentence, "Are you sure?"}), MsgIcon::Question, MsgButtons::YesNo, {},
                       MsgAnswer::No) == MsgAnswer::Yes)
        entries.erase(entries.begin() + selected);
}

int ListDeleteKey(OptionsForm& f, OptionsList list, int selected, int characterCode)
{
    std::vector<std::string>& entries = listOf(f, list);
    if (list == OptionsList::PWIDURL || (characterCode != 46 && characterCode != 4) || selected < 0 ||
        selected >= static_cast<int>(entries.size()))
        return selected;
    entries.erase(entries.begin() + selected);
    if (entries.empty())
        return -1;
    return selected > 0 ? selected - 1 : 0;
}

} // namespace linktest
