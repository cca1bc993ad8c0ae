#pragma once
// What the report tests share: a scratch folder per test with the program folders pointed into it
// (the seven pictures there, as beside the program), the locale pinned to en_US, a report host whose
// clock stands still at 2026-12-21 15:04:05 local time and whose random source is seeded, a recording
// prompter, fresh settings and counters, and file helpers.
#include "linktest/reports/AnalysisReport.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportRunOptions.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/tests/RecordingPrompter.h"
#include "platform/locale/Locale.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace linktest::reporttest {

namespace fs = std::filesystem;

class PinnedHost : public ReportHost
{
public:
    PinnedHost()
    {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 21;
        t.tm_hour = 15;
        t.tm_min = 4;
        t.tm_sec = 5;
        t.tm_isdst = -1;
        moment = std::chrono::system_clock::from_time_t(std::mktime(&t));
        seedRandom(19);
        previous = setReportHost(this);
    }
    ~PinnedHost() override { setReportHost(previous); }
    std::chrono::system_clock::time_point now() const override { return moment; }
    void setActive(const std::string& text) override
    {
        ReportHost::setActive(text);
        statuses.push_back(text);
        if (onActive)
            onActive(text);
    }
    void openDocument(const std::string& path) override { opened.push_back(path); }
    std::string chooseFolder(const FolderRequest& request) override
    {
        requests.push_back(request);
        if (folders.empty())
            return {};
        std::string f = folders.front();
        folders.erase(folders.begin());
        return f;
    }

    std::chrono::system_clock::time_point moment;
    std::vector<std::string> statuses;
    std::vector<std::string> opened;
    std::vector<FolderRequest> requests;
    std::vector<std::string> folders; // the picker's answers, in order
    // Called with every status text (a test's way in at a given step of a report).
    std::function<void(const std::string&)> onActive;
    ReportHost* previous = nullptr;
};

// An HTML report into `folder`, all kinds together or separated, grouped as given.
inline ReportChoices htmlChoices(const std::string& folder, bool together, ReportGrouping grouping,
                                 bool multipleSets)
{
    ReportChoices c;
    c.html = true;
    c.together = together;
    c.separate = !together;
    c.byPage = grouping == ReportGrouping::ByPageURL;
    c.byReferencedURL = grouping == ReportGrouping::ByReferencedURL;
    c.byResultCode = grouping == ReportGrouping::ByResultCode;
    c.multipleSets = multipleSets;
    c.reportFolder = folder;
    return c;
}

// The pinned moment as the pages write it.
inline const char* kPinnedDate = "12/21/2026 3:04:05 PM";

class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetProgramState();
        loc::setLocale("en_US");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::current_path() / "scratch" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "program");
        ProgramValues& pv = program();
        pv.programFolder = (dir / "program").string();
        pv.writableFolder = pv.dataFolder = dir.string();
        for (const char* picture : {"backgrnd.jpg", "broke.gif", "folder.gif", "htmlpage.gif", "images.gif",
                                    "skipped.gif", "question.gif"})
            fs::copy_file(fs::path(PROJECT_BIN_DIR) / picture, dir / "program" / picture);
        SetConfigDefaults();
        testSettings().TestName = "Fixture site";
        testSettings().ReportDir = (dir / "Reports").string();
        reportRunOptions() = ReportRunOptions{};
        customCodeTable().clear();
        analysisRequest() = AnalysisRequest{};
    }
    void TearDown() override
    {
        ResetProgramState();
        loc::setLocale("");
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string reports(const std::string& name = {}) const
    {
        return name.empty() ? (dir / "Reports").string() : (dir / "Reports" / name).string();
    }

public:
    static std::string readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void writeFile(const std::string& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    // The names in a folder.
    static std::set<std::string> names(const std::string& folder)
    {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            out.insert(e.path().filename().string());
        return out;
    }
    // The lines of a CR LF file (without their ends).
    static std::vector<std::string> lines(const std::string& p)
    {
        std::vector<std::string> out;
        const std::string text = readFile(p);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                out.push_back(text.substr(start));
                break;
            }
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }
    static bool hasLine(const std::string& p, const std::string& line)
    {
        for (const std::string& l : lines(p))
            if (l == line)
                return true;
        return false;
    }

protected:
    // HTML choices into the test's report folder.
    ReportChoices choices(bool together, ReportGrouping grouping = ReportGrouping::ByPageURL,
                          bool multipleSets = true) const
    {
        return htmlChoices(reports(), together, grouping, multipleSets);
    }

    fs::path dir;
    PinnedHost host;
    linktest::testing::RecordingPrompter boxes;
};

} // namespace linktest::reporttest

#include "ReportTestDb.h"

namespace linktest::reporttest {

// A small finished test: a start page with good, broken (three times on the page), skipped and
// can't-check links, a warning, and two page problems.
inline void makeSmallSite(ReportTestDb& db)
{
    TestSettings& s = testSettings();
    s.RunStarted = "12/20/2026 9:00:00 AM";
    s.RunFinished = "2026-12-20 10:05:00";
    s.Hours = 1;
    s.Minutes = 5;
    s.URLTest = {"http://h.test/,,"};
    s.URLSkip = {"http://h.test/skip/"};
    ASSERT_TRUE(db.create());
    const std::string home = "http://h.test/";
    db.result(home, "200", 2, "OK", true, "text/html");
    db.result("http://h.test/a.htm", "200", 2, "OK", true, "text/html");
    db.result("http://h.test/missing.htm", "404", 4, "Not Found", true);
    db.result("http://h.test/skip/x.htm", "2005", 3, "URL excluded by test configuration", true);
    db.result("mailto:me@h.test", "1006", 5, "This program does not check 'mailto' URLs");
    db.result("http://h.test/old.htm", "200", 6, "OK - page has warnings", true, "text/html");
    db.link(" ", "This is a starting URL", "start", home, home);
    db.link(home, "Home", "<A HREF", "a.htm", "http://h.test/a.htm");
    db.link(home, "Home", "<A HREF", "missing.htm", "http://h.test/missing.htm", 3);
    db.link(home, "Home", "<A HREF", "skip/x.htm", "http://h.test/skip/x.htm");
    db.link(home, "Home", "<A HREF", "mailto:me@h.test", "mailto:me@h.test");
    db.link(home, "Home", "<A HREF", "old.htm", "http://h.test/old.htm");
    db.problem(home, "Home", "<A", "<a nowhere>", "3011", 4, "Anchor does not contain an 'href' or a 'name'");
    db.problem("http://h.test/a.htm", "Page A", "", "", "3004", 6, "Data appears after the </html> tag");
    RunCounters& c = runCounters();
    c.CheckedCount = 9;
    c.UniqueCount = 6;
    c.GoodCount = 3;
    c.SkippedCount = 1;
    c.BrokenCount = 2;
    c.CantCount = 1;
    c.WarnCount = 2;
    db.close();
}

} // namespace linktest::reporttest
