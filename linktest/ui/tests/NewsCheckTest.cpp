// The news check against the fixture server on 127.0.0.1 (the news server is a setting, so no test
// reaches the real one; names resolve from a table, never from the network): the version compare, the
// answers a news server may give, the routes, Abort, and the window.
#include "linktest/ui/NewsCheck.h"
#include "linktest/engine/HttpTransaction.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/NewsWindow.h"
#include "linktest/ui/tests/UiTestSupport.h"
#include "platform/ipinfo/Resolver.h"
#include "platform/ipport/IPPort.h"
#include "platform/ipport/tests/FixtureServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace linktest;

namespace {

// The expected results set the rules: parts compare as numbers from left to right, a missing part
// counts as zero, and leading zeros and outer blanks do not matter. The part of twenty nines is
// too large for a 64-bit integer and must still come out greater. An empty part, a letter or an
// empty text makes the whole string no version, not an old one.
TEST(NewsVersions, OnlyAGreaterDottedVersionIsNewer)
{
    // The order is that of latest seen from running, so Newer means that the server has the
    // greater version.
    struct Case
    {
        const char* latest;
        const char* running;
        VersionOrder order;
    };
    const Case cases[] = {
        {"2.1.13", "2.1.12", VersionOrder::Newer},
        {" 2.1.12 ", "2.1.12", VersionOrder::Same},
        {"2.1.9", "2.1.12", VersionOrder::Older}, // 9 is less than 12, though "9" sorts after "12"
        {"2.0.99", "2.1.12", VersionOrder::Older},
        {"2.1", "2.1.0", VersionOrder::Same},
        {"02.01.012", "2.1.12", VersionOrder::Same},
        {"2.1.12.1", "2.1.12", VersionOrder::Newer},
        {"99999999999999999999.0", "2.1.12", VersionOrder::Newer},
        {"2.1.x", "2.1.12", VersionOrder::NotAVersion},
        {"2..1", "2.1.12", VersionOrder::NotAVersion},
        {"", "2.1.12", VersionOrder::NotAVersion},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.latest, c.running), c.order) << c.latest;
}

// Builds one fixture answer as a JSON object. QJsonDocument escapes the line breaks and quotes in
// the body, so a case can pass its news text as it stands. The reason is "OK" for 200 and "Not
// Found" for any other code, so a further status code would need its own reason here.
std::string news(int code, const std::string& body)
{
    QJsonObject r{{"response", code},
                  {"reason", code == 200 ? "OK" : "Not Found"},
                  {"headers", QJsonArray{QJsonArray{"Content-Type", "text/plain"}}},
                  {"body", QString::fromStdString(body)},
                  {"length", true}};
    return QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
}

// Wraps one listener and target into a route list. The pieces are pasted in without escaping:
// actions must already be JSON, such as the result of news() or the quoted word "hold", and
// listener and target must hold no quotes or backslashes.
std::string route(const std::string& listener, const std::string& target, const std::string& actions)
{
    return "[{\"listener\":\"" + listener + "\",\"target\":\"" + target + "\",\"actions\":[" + actions +
           "]}]";
}

// The transaction needs a host for its timer and step callbacks. They do nothing here, so a check
// has to reach its outcome without help from them.
struct Host : TransactionHost
{
    void setTimerInterval(int) override {}
    void enableTimer() override {}
    void disableTimer() override {}
    void scheduleEngineStep(int) override {}
};

// Keeps the status texts in the order they were shown, so a test can look at the first and the
// last one.
struct Statuses : NewsView
{
    std::vector<std::string> seen;
    void showStatus(const std::string& text) override { seen.push_back(text); }
};

class NewsCheckTest : public ::testing::Test
{
protected:
    // The order matters: the folders are set before FinishSetUp, the parse file path is read after
    // it, and the server must be running before its port can be put in the settings. A failed
    // ASSERT in here keeps the test body from running.
    void SetUp() override
    {
        uitest::app();
        ResetProgramState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the test, so two tests do not share a parse file, and emptied first, so
        // nothing from an earlier run is found in it.
        folder = std::filesystem::current_path() / "news" / info->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ProgramValues& pv = program();
        pv.programFolder = pv.writableFolder = pv.dataFolder = folder.string();
        ASSERT_TRUE(FinishSetUp());
        resolver = std::make_shared<ipinfo::FixtureResolver>();
        resolver->addHost("news.invalid", "127.0.0.1");
        ipinfo::setDefaultResolver(resolver);
        tcp.setResolver(resolver); // made before this test's table took the place of the system's
        ASSERT_TRUE(server.start()) << server.errorText();
        programSettings().NewsServer = "127.0.0.1:" + server.port("a");
        parseFile.setPath(program().parseFilePath);
    }
    // The default resolver outlives the fixture, so this test's table is taken out before another
    // test can meet it.
    void TearDown() override { ipinfo::setDefaultResolver(nullptr); }

    // Makes a new NewsCheck for each call but keeps tcp, http and parseFile, so anything one check
    // leaves behind in them would disturb the next. The statuses are cleared so that front and
    // back belong to this run.
    NewsOutcome check(int waitSeconds = 20)
    {
        NewsCheck newsCheck(tcp, http, parseFile);
        newsCheck.waitSeconds = waitSeconds;
        statuses.seen.clear();
        return newsCheck.CheckForUpdates(statuses);
    }

    std::filesystem::path folder;
    std::shared_ptr<ipinfo::FixtureResolver> resolver;
    ipport::testing::FixtureServer server;
    ipport::IPPort tcp;
    Host host;
    ParseFile parseFile;
    // Holds the addresses of the three members above, so it must stay declared after them: it is
    // then built last and destroyed before they are.
    HttpTransaction http{&tcp, &host, &parseFile};
    Statuses statuses;
};

TEST_F(NewsCheckTest, EachAnswerEndsWithItsStatusAndText)
{
    struct Case
    {
        const char* what;
        std::string listener;
        // An empty string means that no route is set for the case.
        std::string actions;
        std::string status;
        std::string text;
        bool newer;
    };
    const std::string sameText = "Your are running the latest version\n Nothing new.\n";
    // Line ends arrive as CR LF and are expected as LF, with one LF added at the end. For 2.1.13
    // the text after the parenthesis, "\nFaster reports.\n", therefore ends in two. Without a
    // closing parenthesis the text is shown from behind the opening one; without a dotted number
    // it is shown whole.
    const Case cases[] = {
        {"newer", "a", news(200, "(2.1.13)\r\nFaster reports.\r\n"), "Check completed",
         "NEW VERSION AVAILABLE\n\tIt is Version 2.1.13\n\nFaster reports.\n\n", true},
        {"same", "a", news(200, "(2.1.12) Nothing new."), "Check completed", sameText, false},
        {"older", "a", news(200, "(2.1.9) Nothing new."), "Check completed", sameText, false},
        {"no parenthesis", "a", news(200, "garbled <b>text</b>"), "Unexpected information returned",
         "garbled <b>text</b>", false},
        {"no closing parenthesis", "a", news(200, "news (2.1.13 and more"), "Unexpected information returned",
         "2.1.13 and more", false},
        {"no dotted number", "a", news(200, "(version two) news"), "Unexpected information returned",
         "(version two) news", false},
        {"404", "a", news(404, "no such file"), "Server problem - status returned as 404 Not Found", "",
         false},
        {"not HTTP", "a", "{\"send\":\"\\u0001\\u0002 garbage\"}",
         "Server problem - status returned as 2003 Can't identify response from server or no data returned",
         "", false},
        {"no answer", "a", "\"hold\"", "Timed out waiting for response to complete", "", false},
        {"refused", "refused", "", "Failed to make contact within 2 seconds", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, because the last one goes to another listener, where no contact
        // is made.
        programSettings().NewsServer = "127.0.0.1:" + server.port(c.listener);
        if (!c.actions.empty()) {
            ASSERT_TRUE(server.setRoutes(route(c.listener, "/tessnews.txt", c.actions)))
                << server.errorText();
        }
        // Two seconds keep the cases without an answer short. The same number shows up in the
        // expected "within 2 seconds" text.
        const NewsOutcome out = check(2);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.newsText, c.text);
        EXPECT_EQ(out.newerVersion, c.newer);
        EXPECT_EQ(statuses.seen.front(), "Contacting Tessaron site");
        EXPECT_EQ(statuses.seen.back(), c.status);
        // The answer does not stay behind in the parse file.
        EXPECT_EQ(std::filesystem::file_size(program().parseFilePath), 0u);
    }
    // The requests pile up over the cases, so the front one belongs to the first case. The Host
    // line carries the port because the server setting names one.
    EXPECT_EQ(server.requests("a").front(),
              "GET /tessnews.txt HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\n"
              "Host: 127.0.0.1:" +
                  server.port("a") + "\r\nUser-Agent: Tessaron Link Test/2.1.12\r\n\r\n");
}

TEST_F(NewsCheckTest, TheProxyCarriesTheRequestUnlessTheServerIsOnTheNoProxyList)
{
    // Both listeners give the same answer, so the outcome cannot tell which way was taken. The
    // recorded requests have to.
    const std::string answer = news(200, "(2.1.12)");
    ASSERT_TRUE(server.setRoutes(
        "[{\"listener\":\"proxy\",\"target\":\"http://news.invalid/tessnews.txt\","
        "\"actions\":[" +
        answer + "]},{\"listener\":\"a\",\"target\":\"/tessnews.txt\",\"actions\":[" + answer + "]}]"))
        << server.errorText();
    testSettings().UseProxy = true;
    runLists().ProxyEntry = ProxyHostEntry{"", "127.0.0.1", server.port("proxy")};
    programSettings().NewsServer = "news.invalid";
    EXPECT_EQ(check().status, "Check completed");
    ASSERT_EQ(server.requests("proxy").size(), 1u);
    // Through a proxy the request line holds the full URL, and Proxy-Connection takes the place of
    // Connection. With no port in the setting, none is sent in the Host line.
    EXPECT_EQ(server.requests("proxy").front(),
              "GET http://news.invalid/tessnews.txt HTTP/1.0\r\nAccept: */*\r\nProxy-Connection: close\r\n"
              "Host: news.invalid\r\nUser-Agent: Tessaron Link Test/2.1.12\r\n\r\n");

    // The host on the list (in any case) with the news server's port goes direct.
    programSettings().NewsServer = "news.invalid:" + server.port("a");
    runLists().DontProxyList = {ProxyHostEntry{"NEWS.invalid", "", server.port("a")}};
    EXPECT_EQ(check().status, "Check completed");
    // Still the one request from the first check, so the second did not pass through the proxy.
    EXPECT_EQ(server.requests("proxy").size(), 1u);
    ASSERT_EQ(server.requests("a").size(), 1u);
    EXPECT_NE(server.requests("a").front().find("\r\nConnection: close\r\n"), std::string::npos);
    testSettings().UseProxy = false;
}

TEST_F(NewsCheckTest, TheWindowShowsTheNewsAsPlainTextAndAnnouncesANewerVersion)
{
    ASSERT_TRUE(
        server.setRoutes(route("a", "/tessnews.txt", news(200, "(2.2.0)\n<b>Site maps</b> are here."))))
        << server.errorText();
    NewsCheck newsCheck(tcp, http, parseFile);
    NewsWindow window(newsCheck);
    window.setModal(false); // so that the one modal window the test answers is the message
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaron Link Test - Update Check"));
    EXPECT_EQ(window.lblStatus()->text(), QStringLiteral("Idle"));
    std::string announced;
    // Must be set up before the click, which does not return until the message is closed. The
    // dialog is accepted even if the label is not found; announced then stays empty and the
    // compare below fails instead of the test hanging.
    uitest::whenModalAppears([&](QWidget* w) {
        if (auto* l = w->findChild<QLabel*>("lblMessage"))
            announced = l->text().toStdString();
        static_cast<QDialog*>(w)->accept();
    });
    window.cmdCheck_Click();
    EXPECT_EQ(window.lblStatus()->text(), QStringLiteral("Check completed"));
    // The tags are still in the text. Had the box read the news as HTML, toPlainText would have
    // dropped them.
    EXPECT_EQ(window.txtUpdate()->toPlainText(),
              QStringLiteral("NEW VERSION AVAILABLE\n\tIt is Version 2.2.0\n\n<b>Site maps</b> are here.\n"));
    EXPECT_EQ(window.lblStatus()->textFormat(), Qt::PlainText);
    EXPECT_EQ(announced,
              "NEW VERSION AVAILABLE!\nYou are running Version 2.1.12\nThe latest is Version 2.2.0");
    EXPECT_TRUE(window.cmdCheck()->isEnabled());
    EXPECT_EQ(window.cmdCancel()->text(), QStringLiteral("Exit"));
}

TEST_F(NewsCheckTest, AbortWhileWaitingClosesTheConnectionAndTheWindowAndTheNextCheckStartsAfresh)
{
    ASSERT_TRUE(server.setRoutes(route("a", "/tessnews.txt", "\"hold\""))) << server.errorText();
    NewsCheck newsCheck(tcp, http, parseFile);
    NewsWindow window(newsCheck);
    window.setModal(false);
    window.show();
    QString during;
    // cmdCheck_Click does not return while the server holds its answer, so the click on Abort must
    // come from a timer that fires inside the check. The caption is noted first, because it
    // changes once the check ends.
    QTimer::singleShot(300, &window, [&] {
        during = window.cmdCancel()->text();
        window.cmdCancel()->click();
    });
    QElapsedTimer took;
    took.start();
    window.cmdCheck_Click();
    EXPECT_LT(took.elapsed(), 5000) << "Abort does not wait for the 20 seconds";
    EXPECT_EQ(during, QStringLiteral("Abort"));
    EXPECT_EQ(window.lblStatus()->text(), QStringLiteral("Disconnected"));
    EXPECT_FALSE(window.isVisible());
    // The connection object is shared with the next check, which needs it closed.
    EXPECT_FALSE(tcp.connected());

    ASSERT_TRUE(server.setRoutes(route("a", "/tessnews.txt", news(200, "(2.1.12)")))) << server.errorText();
    EXPECT_EQ(check().status, "Check completed");
}

} // namespace
