#pragma once
// What the golden-file tests share: the suite's real run (its folders, the fixture server, the run
// times pinned afterwards), the fixture server's answers and routes written as its JSON script, the
// pages of a folder, the ports of a run written as PORT_A and PORT_B, the first line where a made text
// leaves its golden text, the comparison of a folder with its golden folder (or, with
// TESSARON_UPDATE_GOLDEN=1, the writing of it), and the headless-Chromium view of pages
// (browser_check.py).
#include "ReportTestSupport.h"

#include "linktest/engine/tests/driver/HeadlessRun.h"
#include "linktest/reports/ReportSet.h"
#include "linktest/reports/tests/QtTestApp.h"
#include "platform/ipport/tests/FixtureServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace linktest::reporttest {

// The one run of a golden suite: its folder below the test's working folder (the program folders and
// the pictures in it), the fixture server and its two ports, and what went wrong when it did.
struct GoldenRun
{
    fs::path dir;
    std::string portA, portB;
    std::string error;
    bool ready = false;
    ipport::testing::FixtureServer server;

    // The Qt application (a whole one: the printed reports need fonts), the locale, the folder made
    // afresh, the server started.
    bool start(const char* folder)
    {
        linktest::testing::qtApp();
        loc::setLocale("en_US");
        dir = fs::current_path() / folder;
        fs::remove_all(dir);
        if (!headless::HeadlessRun::prepareProgramFolders(dir.string())) {
            error = "cannot prepare the program folders";
            return false;
        }
        for (const char* picture : kReportPictures)
            fs::copy_file(fs::path(PROJECT_BIN_DIR) / picture, dir / picture,
                          fs::copy_options::overwrite_existing);
        if (!server.start()) {
            error = server.errorText();
            return false;
        }
        portA = server.port("a");
        portB = server.port("b");
        return true;
    }

    // The run's own times pinned in the test's settings: its start as the locale writes it, its
    // finish in the form the engine once stored.
    bool pinRunTimes(const std::string& path)
    {
        program().databasePath = path;
        if (!OpenDataBase() || !GetINIDBData()) {
            error = "cannot reopen the test";
            return false;
        }
        TestSettings& t = testSettings();
        t.RunStarted = "12/20/2026 9:00:00 AM";
        t.RunFinished = "2026-12-20 10:05:00";
        t.Hours = 1;
        t.Minutes = 5;
        if (!PutINIDBData() || !CloseDataBase()) {
            error = "cannot pin the run times";
            return false;
        }
        return true;
    }
};

// A whole answer: the status code, its type (none when empty), the body, further header lines.
inline std::string response(int code, const std::string& type, const std::string& body,
                            const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    QJsonArray headers;
    if (!type.empty())
        headers.append(QJsonArray{"Content-Type", QString::fromStdString(type)});
    for (const auto& h : extra)
        headers.append(QJsonArray{QString::fromStdString(h.first), QString::fromStdString(h.second)});
    QJsonObject r{{"response", code},
                  {"reason", code == 200   ? "OK"
                             : code == 302 ? "Found"
                                           : "Not Found"},
                  {"headers", headers},
                  {"body", QString::fromStdString(body)},
                  {"length", true}};
    return QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string route(const std::string& listener, const std::string& target, const std::string& action)
{
    return "{\"listener\":\"" + listener + "\",\"target\":\"" + target + "\",\"actions\":[" + action + "]}";
}

inline std::string routeList(const std::vector<std::string>& routes)
{
    std::string json = "[";
    for (std::size_t i = 0; i < routes.size(); ++i)
        json += (i ? "," : "") + routes[i];
    return json + "]";
}

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// `text` with the run's ports written as PORT_A and PORT_B.
inline std::string normalisedPorts(std::string text, const std::string& portA, const std::string& portB)
{
    text = replaceAll(text, "127.0.0.1:" + portA, "127.0.0.1:PORT_A");
    return replaceAll(text, "127.0.0.2:" + portB, "127.0.0.2:PORT_B");
}

// A page with the run's ports written as PORT_A and PORT_B.
inline std::string normalisedPage(const std::string& page, const std::string& portA, const std::string& portB)
{
    return normalisedPorts(ReportTest::readFile(page), portA, portB);
}

inline std::vector<std::string> pagesIn(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".htm")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The first line where two texts differ, for a readable failure.
inline std::string firstDifference(const std::string& want, const std::string& got)
{
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        if (want[i] != got[i]) {
            const auto lineOf = [&](const std::string& t) {
                std::string line = t.substr(start, t.find('\n', start) - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            };
            return "line " + std::to_string(line) + "\n  golden: " + lineOf(want) +
                   "\n  made:   " + lineOf(got);
        }
        if (want[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return "one is a prefix of the other (sizes " + std::to_string(want.size()) + " and " +
           std::to_string(got.size()) + ")";
}

inline bool updatingGolden()
{
    return std::getenv("TESSARON_UPDATE_GOLDEN") != nullptr;
}

// Compares the pages of `made` with those of `golden` (ports normalised), or writes them there when
// the golden pages are being updated.
inline void compareWithGolden(const fs::path& made, const fs::path& golden, const std::string& portA,
                              const std::string& portB)
{
    if (updatingGolden()) {
        fs::remove_all(golden);
        fs::create_directories(golden);
        for (const std::string& page : pagesIn(made))
            ReportTest::writeFile((golden / page).string(),
                                  normalisedPage((made / page).string(), portA, portB));
        return;
    }
    ASSERT_EQ(pagesIn(made), pagesIn(golden)) << made;
    for (const std::string& page : pagesIn(golden)) {
        const std::string want = ReportTest::readFile((golden / page).string());
        const std::string got = normalisedPage((made / page).string(), portA, portB);
        EXPECT_TRUE(want == got) << golden.filename() << "/" << page << ": " << firstDifference(want, got);
    }
}

// What headless Chromium made of each page (browser_check.py): one object a page, or a skip (set in
// `skip`) when chromium or chromedriver is not installed.
inline QJsonArray browserView(const std::vector<std::string>& pages, std::string& skip)
{
    QStringList args{QStringLiteral(TEST_SOURCE_DIR "/browser_check.py")};
    for (const std::string& p : pages)
        args << QString::fromStdString(p);
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "browser_check.py did not finish";
        return {};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 77) {
        skip = err.toStdString();
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace linktest::reporttest
