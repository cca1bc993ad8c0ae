#include "linktest/reports/ReportSet.h"

#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace linktest {

namespace {

const char kMarker[] = "<!-- **Tessaron** - ";
const char kNavigationMarker[] = "<!-- **Tessaron** - Navigation Marker -->";
const char kIndexLink[] = "<a href=\"index.htm\">[Index]</a>";
// The program's own temporaries in a report folder.
const char kTempPrefix[] = "~tessaron-";
const char kTempSuffix[] = ".tmp";

const char* const kPagePrefixes[kSetPageCount] = {"index", "all", "good", "skip", "broke", "cant", "warn"};

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The names in `folder`, in name order ignoring case (errors: none).
std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// "index" + digits + ".htm", ignoring case.
bool isSetIndexName(const std::string& name)
{
    const std::string l = lower(name);
    if (!startsWith(l, "index") || !endsWith(l, ".htm") || l.size() <= 9)
        return false;
    return std::all_of(l.begin() + 5, l.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

// A set page name ("broke07.htm") or index.htm, ignoring case.
bool isReportPageName(const std::string& name)
{
    const std::string l = lower(name);
    if (l == "index.htm")
        return true;
    if (!endsWith(l, ".htm"))
        return false;
    for (const char* prefix : kPagePrefixes) {
        const std::size_t n = std::strlen(prefix);
        if (startsWith(l, prefix) && l.size() > n + 4 &&
            std::all_of(l.begin() + static_cast<long>(n), l.end() - 4,
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

std::string join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The banner rows every page head, the redirect page and the master index share.
void writeBanner(ReportPage& page)
{
    const ProgramValues& pv = program();
    page << "<body background=\"backgrnd.jpg\">"
         << "<table width=100%><tr>"
         << "<td valign=top width=50%><b>" + HTMLEncode(pv.programTitle) + "<br>Version " +
                HTMLEncode(pv.programVersion) + "</b></td>"
         << std::string("<td valign=top align=right width=50%><a href=\"") + kMakerWebSite +
                "\"><b>Quendal Software</b></a></td>"
         << "</tr></table>";
}

std::string markerLine(const char* name, const std::string& value)
{
    return std::string(kMarker) + name + ": " + MarkerValue(value) + " -->";
}

void showFailure(const std::string& activity, const std::exception& e, const char* last)
{
    prompter().message(joinLines({activity, ErrorLine(e), last}), MsgIcon::Critical);
}

// Refuses to replace a page of one of the program's names that the program did not write.
void mustBeOwnOrAbsent(const std::string& path)
{
    std::error_code ec;
    if (fs::exists(path, ec) && !IsOwnReportPage(path))
        throw ReportFileError(EEXIST, "File exists and was not made by this program: " +
                                          fs::path(path).filename().string());
}

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReportFileError::fromErrno(errno ? errno : ENOENT);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (in.bad())
        throw ReportFileError::fromErrno(errno);
    return lines;
}

void renewPrepared(HtmlReportSet& set)
{
    set.preparedTime = GeneralDateText(reportHost().now());
    set.footer =
        "<p align=right><font size=-1><b>Prepared: </b>" + HTMLEncode(set.preparedTime) + "</font></p>";
}

} // namespace

HtmlReportSet& currentReportSet()
{
    static HtmlReportSet set;
    return set;
}

std::vector<ReportSetEntry>& reportSetTable()
{
    static std::vector<ReportSetEntry> table;
    return table;
}

std::string ReportSetNumber(int n)
{
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

std::string SetPageName(SetPage page, const std::string& number)
{
    return kPagePrefixes[static_cast<int>(page)] + number + ".htm";
}

bool IsOwnReportPage(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Every page the program writes has its first marker within its first five lines.
    for (int i = 0; i < 8 && std::getline(in, line); ++i)
        if (startsWith(line, kMarker))
            return true;
    return false;
}

bool PrepareReportFiles()
{
    ReportRunOptions& o = reportRunOptions();
    HtmlReportSet& set = currentReportSet();
    const std::string folder = o.choices.reportFolder;
    renewPrepared(set);

    // Until the set is chosen, what cannot be done here is passed over.
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const std::string& name : folderNames(folder))
        if (startsWith(name, kTempPrefix) && endsWith(name, kTempSuffix))
            fs::remove(join(folder, name), ec);
    for (const char* picture : kReportPictures) {
        const std::string target = join(folder, picture);
        const std::string source = join(program().programFolder, picture);
        if (!fs::exists(target, ec) && fs::is_regular_file(source, ec))
            fs::copy_file(source, target, fs::copy_options::skip_existing, ec);
    }

    if (!o.choices.multipleSets) {
        std::vector<std::string> existing;
        for (const std::string& name : folderNames(folder))
            if (isReportPageName(name) && IsOwnReportPage(join(folder, name)))
                existing.push_back(name);
        if (!existing.empty()) {
            const std::string lines[] = {
                "There are existing report files in the " + folder +
                    " directory and you have not selected the option to allow multiple reports sets in the "
                    "directory",
                "",
                "Do you wish to allow multiple reports sets in the directory?",
                "",
                "   Select",
                "      'Yes' to allow multiple sets.",
                "      'No' to delete the existing reports.",
                "      'Cancel' to abort report preparation."};
            std::string text;
            for (const std::string& line : lines)
                text += line + "\r\n";
            // Unattended: Yes, which keeps every report already there.
            switch (prompter().ask(text, MsgIcon::Question, MsgButtons::YesNoCancel, {}, MsgAnswer::Yes)) {
            case MsgAnswer::Yes:
                o.choices.multipleSets = true;
                break;
            case MsgAnswer::No:
                for (const std::string& name : existing)
                    fs::remove(join(folder, name), ec);
                break;
            default:
                return false;
            }
        }
    }

    try {
        set.folder = folder;
        int n = 1;
        set.severalSets = false;
        set.navigationPrefix.clear();
        if (o.choices.multipleSets) {
            ListReportSets(folder);
            if (!reportSetTable().empty()) {
                std::vector<std::string> taken;
                for (const std::string& name : folderNames(folder))
                    taken.push_back(lower(name));
                while (n < 32767 && std::find(taken.begin(), taken.end(),
                                              "index" + ReportSetNumber(n) + ".htm") != taken.end())
                    ++n;
                if (n >= 32767)
                    throw ReportFileError(ENOSPC, "No free report set number is left in " + folder);
                set.navigationPrefix = std::string(kIndexLink) + " ";
                set.severalSets = true;
                reportSetTable().push_back({"", "", "", "index" + ReportSetNumber(n) + ".htm"});
            }
        }
        set.number = ReportSetNumber(n);
        for (int p = 0; p < kSetPageCount; ++p) {
            set.names[p] = SetPageName(static_cast<SetPage>(p), set.number);
            set.paths[p] = join(folder, set.names[p]);
            mustBeOwnOrAbsent(set.paths[p]);
        }
        mustBeOwnOrAbsent(join(folder, "index.htm"));
    } catch (const std::exception& e) {
        showFailure("An error has occurred setting up the files for the reports", e,
                    "Report preparation aborted!");
        return false;
    }
    return true;
}

bool WriteReportPageHead(const std::string& pageTitle, const std::string& path, ReportPage& page)
{
    const ProgramValues& pv = program();
    const std::string& testTitle = testSettings().TestName;
    const ReportRunOptions& o = reportRunOptions();
    try {
        mustBeOwnOrAbsent(path);
        page.open(path);
        page << "<html><head><title>" + HTMLEncode(pv.programTitle + "/" + testTitle + " - " + pageTitle) +
                    "</title>"
             << markerLine("Test Title", testTitle) << markerLine("Page Title", pageTitle)
             << markerLine("Prepared", currentReportSet().preparedTime)
             << markerLine("FileName", fs::path(path).filename().string())
             << markerLine("Info", o.reportDescription) << "</head>";
        writeBanner(page);
        page << "<center><table BORDER cellpadding=10>"
             << "<tr><td align=center><font size=5><b>" + HTMLEncode(testTitle) + "</b></font><br>"
             << "<font size=4><b>" + HTMLEncode(pageTitle + o.titleSuffix) + "</b></font>"
             << "</td></tr></table></center><p><hr>";
    } catch (const std::exception& e) {
        prompter().message(joinLines({"An error has occurred setting up the page heading for \r\n" + path,
                                      ErrorLine(e), "Report preparation aborted!"}),
                           MsgIcon::Critical);
        return false;
    }
    return true;
}

bool FinalizeReportIndex()
{
    const HtmlReportSet& set = currentReportSet();
    if (set.severalSets)
        return LinkFirstSetToIndex(set.folder) && ReadReportSetInfo(set.folder) &&
               WriteMasterIndex(set.folder);

    const ProgramValues& pv = program();
    try {
        const std::string path = join(set.folder, "index.htm");
        mustBeOwnOrAbsent(path);
        ReportPage page;
        page.open(path);
        const std::string title = pv.programTitle + " - Report Index";
        page << "<html><head>"
             << "<meta http-equiv=\"REFRESH\" content=\"0;URL=" + set.name(SetPage::Index) + "\">"
             << "<title>" + HTMLEncode(title) + "</title>" << markerLine("Page Title", title)
             << markerLine("Prepared", GeneralDateText(reportHost().now()))
             << markerLine("FileName", "index.htm") << "</head>";
        writeBanner(page);
        page << "<center><h2>" + HTMLEncode(title) + "</h2></center><hr>"
             << "<center>There is only one set of reports<br>"
             << "If <a href=\"" + set.name(SetPage::Index) + "\">" + set.name(SetPage::Index) +
                    "</a> does not automatically load<br>click on the link to load "
                    "it.</center><hr></body></html>";
        page.close();
    } catch (const std::exception& e) {
        showFailure("An error has occurred preparing the report in the finalizing of the index.htm pages.", e,
                    "Report preparation aborted!!");
        return false;
    }
    return true;
}

bool LinkFirstSetToIndex(const std::string& folder)
{
    const std::string path = join(folder, "index01.htm");
    if (!IsOwnReportPage(path))
        return true;
    std::string temp;
    try {
        std::vector<std::string> lines = readLines(path);
        const std::string summaryStart = std::string(kNavigationMarker) + "[Summary]";
        for (std::string& line : lines) {
            if (line == std::string(kNavigationMarker) + "</center><hr>")
                line = std::string(kIndexLink) + "</center><hr>";
            else if (startsWith(line, summaryStart))
                line = std::string(kNavigationMarker) + kIndexLink + " [Summary]" +
                       line.substr(summaryStart.size());
        }
        // A name no user file has, made here exclusively, then renamed over the page.
        std::string pattern = join(folder, std::string(kTempPrefix) + "XXXXXX" + kTempSuffix);
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(kTempSuffix)));
        if (fd < 0)
            throw ReportFileError::fromErrno(errno);
        temp = name.data();
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0)
            ::fchmod(fd, st.st_mode & 07777);
        ::close(fd);
        ReportPage page;
        page.open(temp);
        for (const std::string& line : lines)
            page << line;
        page.close();
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            throw ReportFileError::fromErrno(errno);
    } catch (const std::exception& e) {
        if (!temp.empty())
            std::remove(temp.c_str());
        showFailure("An error has occurred while updating information on reports.", e,
                    "Current process aborted!!");
        return false;
    }
    return true;
}

void ListReportSets(const std::string& folder)
{
    std::vector<ReportSetEntry>& table = reportSetTable();
    table.clear();
    for (const std::string& name : folderNames(folder))
        if (isSetIndexName(name) && IsOwnReportPage(join(folder, name)))
            table.push_back({"", "", "", name});
}

bool ReadReportSetInfo(const std::string& folder)
{
    const struct
    {
        const char* beginning;
        std::string ReportSetEntry::*value;
    } markers[] = {{"<!-- **Tessaron** - Test Title: ", &ReportSetEntry::testTitle},
                   {"<!-- **Tessaron** - Prepared: ", &ReportSetEntry::prepared},
                   {"<!-- **Tessaron** - Info: ", &ReportSetEntry::info}};
    try {
        for (ReportSetEntry& entry : reportSetTable()) {
            bool found[3] = {false, false, false};
            for (const std::string& line : readLines(join(folder, entry.indexFile))) {
                for (int i = 0; i < 3; ++i) {
                    if (found[i] || !startsWith(line, markers[i].beginning))
                        continue;
                    std::string rest = line.substr(std::strlen(markers[i].beginning));
                    rest = rest.size() >= 3 ? rest.substr(0, rest.size() - 3) : std::string();
                    entry.*markers[i].value = DecodeMarkerValue(TrimBlanks(rest));
                    found[i] = true;
                }
                if (found[0] && found[1] && found[2])
                    break;
            }
        }
    } catch (const std::exception& e) {
        showFailure("An error has occurred retrieving current information on reports.", e,
                    "Current process aborted!!");
        return false;
    }
    return true;
}

bool WriteMasterIndex(const std::string& folder)
{
    const ProgramValues& pv = program();
    try {
        const std::string path = join(folder, "index.htm");
        mustBeOwnOrAbsent(path);
        ReportPage page;
        page.open(path);
        const std::string title = pv.programTitle + " - Report Index";
        page << "<html><head>"
             << "<title>" + HTMLEncode(title) + "</title>" << markerLine("Page Title", title)
             << markerLine("Prepared", GeneralDateText(reportHost().now()))
             << markerLine("FileName", "index.htm") << "</head>";
        writeBanner(page);
        page << "<center><table BORDER cellpadding=10>"
             << "<tr><td align=center><font size=5><b>" + HTMLEncode(pv.programTitle) + "</b></font><br>"
             << "<font size=4><b>Report Index</b></font>"
             << "</td></tr></table></center><p>"
             << "<center><table BORDER cellpadding=5>"
             << "<tr><td align=center><b>Prepared</b></td><td align=center><b>Test Title</b></td><td "
                "align=center><b>Grouping and Sort Options</b></td></tr>";
        for (const ReportSetEntry& e : reportSetTable())
            page << "<tr><td align=center>" + HTMLEncode(e.prepared) + "</td><td align=center> <a href=\"" +
                        HTMLEncode(e.indexFile) + "\">" + HTMLEncode(e.testTitle) + "</a></td><td>" +
                        HTMLEncode(e.info) + "</td></tr>";
        page << "</table></center>";
        HtmlReportSet& set = currentReportSet();
        renewPrepared(set);
        page << set.footer << "</body></html>";
        page.close();
    } catch (const std::exception& e) {
        showFailure("An error has occurred while updating information on reports.", e,
                    "Current process aborted!!");
        return false;
    }
    return true;
}

void DeleteReportSetFiles(const std::string& folder, const std::string& indexFile)
{
    if (!isSetIndexName(indexFile))
        return;
    const std::string rest = indexFile.substr(5);
    std::error_code ec;
    for (const char* prefix : {"index", "all", "broke", "cant", "skip", "warn", "good"}) {
        const std::string path = join(folder, prefix + rest);
        if (IsOwnReportPage(path))
            fs::remove(path, ec);
    }
}

} // namespace linktest
