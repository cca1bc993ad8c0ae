// The transaction over real sockets: IPPort against the fixture server on 127.0.0.1, driven by a real
// single-shot QTimer as the main window's tmrMisc. The requests the server logged are compared byte for
// byte with what the request builder made.
#include "linktest/engine/HttpTransaction.h"
#include "linktest/engine/ResponseReader.h"
#include "linktest/engine/tests/TimerHost.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/tests/RecordingPrompter.h"
#include "platform/ipport/IPPort.h"
#include "platform/ipport/tests/FixtureServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace linktest;
using ipport::testing::FixtureServer;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "HttpEndToEndTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

using linktest::testing::TimerHost;

const char* const kScript = R"({"routes": [
  {"listener": "a", "target": "/ok.html", "actions": [{"response": 200, "body": "<html>ok</html>",
      "headers": [["Content-Type", "text/html"]]}]},
  {"listener": "a", "target": "/silent", "actions": ["hold"]},
  {"listener": "a", "target": "/early-close", "actions": ["close"]},
  {"listener": "a", "target": "/endless", "actions": [{"send": "HTTP/1.0 200 OK\r\n\r\n"},
      {"endless": "0123456789", "interval": 0}]},
  {"listener": "a", "target": "/old", "actions": [{"send": "<HTML><BODY>before status lines</BODY></HTML>"}]},
  {"listener": "a", "target": "/bad-status", "actions": [{"send": "HTTP/1.0 OK 200\r\n\r\n"}]},
  {"listener": "a", "target": "/drip", "actions": [{"drip": "HTTP/1.0 200 OK\r\n\r\nslow", "chunk": 8,
      "interval": 1.2}]},
  {"listener": "proxy", "target": "http://www.site.invalid:8000/p?q=1", "actions": [{"response": 200,
      "body": "via proxy"}]}
]})";

class HttpEndToEndTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        app();
        server = new FixtureServer(kScript);
        ASSERT_TRUE(server->start()) << server->errorText();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->running());
        parseFile.setPath((std::filesystem::temp_directory_path() / "parse-e2e.tmp").string());
        host.attach(&http);
        options.Retries = 0;
        options.WaitConnect = 2;
        options.WaitResponse = 2;
        http.setOptions(options);
    }

    RequestInputs request(const std::string& listener, const std::string& path,
                          const std::string& method = "GET")
    {
        RequestInputs in;
        in.Host = "localhost";
        in.IP = server->host(listener);
        in.Port = server->port(listener);
        in.Path = path;
        in.Method = method;
        in.Operation = "Test";
        return in;
    }

    // Runs one transaction to its end (the limit only keeps a broken build from hanging).
    void run(const RequestInputs& in)
    {
        http.setOptions(options);
        const int before = host.ends;
        http.startRequest(in);
        QElapsedTimer clock;
        clock.start();
        while (host.ends == before && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        ASSERT_EQ(host.ends, before + 1) << "the transaction did not end";
        ASSERT_FALSE(http.active());
    }

    ResponseHeader header(const std::string& method = "GET")
    {
        ResponseHeader h;
        EXPECT_TRUE(ReadResponseHeader(parseFile, method, false, nullptr, h));
        return h;
    }

    std::size_t logged(const std::string& listener) { return server->requests(listener).size(); }

    static FixtureServer* server;
    linktest::testing::RecordingPrompter boxes;
    ipport::IPPort tcp;
    TimerHost host;
    ParseFile parseFile;
    HttpOptions options;
    HttpTransaction http{&tcp, &host, &parseFile};
};

FixtureServer* HttpEndToEndTest::server = nullptr;

TEST_F(HttpEndToEndTest, RequestBytesReachTheServerAsBuilt)
{
    const std::size_t before = logged("a");
    options.EMail = "checker@example.test";
    RequestInputs in = request("a", "/ok.html");
    in.Referer = "http://localhost/";
    run(in);
    EXPECT_EQ(http.lastErrorCode(), 0) << http.lastErrorText();
    const auto seen = server->requests("a");
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back(), http.request().text);
    EXPECT_EQ(seen.back().rfind("GET /ok.html HTTP/1.0\r\nHost: localhost:" + server->port("a") + "\r\n", 0),
              0u);
    const ResponseHeader h = header();
    EXPECT_EQ(h.code, "200");
    EXPECT_EQ(h.mediaType, "text/html");
    EXPECT_EQ(h.length, 15u);
    EXPECT_EQ(parseFile.text(), "<html>ok</html>");
    parseFile.close();
}

TEST_F(HttpEndToEndTest, ConnectionFailuresEndAsResults)
{
    run(request("refused", "/"));
    EXPECT_EQ(http.lastErrorCode(), 25062);

    options.WaitConnect = 1;
    run(request("stalled", "/"));
    EXPECT_TRUE(http.lastErrorCode() == 2001 || http.lastErrorCode() == 25060) << http.lastErrorCode();
}

TEST_F(HttpEndToEndTest, ASilentServerGetsTheWholeRequestAgainThenNoResponse)
{
    const std::size_t before = logged("a");
    options.Retries = 1;
    options.WaitResponse = 1;
    run(request("a", "/silent"));
    EXPECT_EQ(http.lastErrorCode(), 2002);
    EXPECT_EQ(http.lastErrorText(), "No response from host");
    const auto seen = server->requests("a");
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before], http.request().text);
    EXPECT_EQ(seen[before + 1], http.request().text);
}

TEST_F(HttpEndToEndTest, OddAnswersAreReadAsResults)
{
    struct Case
    {
        const char* path;
        std::string code;
    };
    const Case cases[] = {{"/early-close", "2003"}, {"/old", "2004"}, {"/bad-status", "2003"}};
    for (const Case& c : cases) {
        run(request("a", c.path));
        EXPECT_EQ(http.lastErrorCode(), 0) << c.path;
        EXPECT_EQ(header().code, c.code) << c.path;
        parseFile.close();
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(HttpEndToEndTest, AnEndlessBodyIsCutAtTheCap)
{
    options.MaxAnswerBytes = 300000;
    run(request("a", "/endless"));
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_TRUE(http.answerCut());
    EXPECT_EQ(std::filesystem::file_size(parseFile.path()), 300000u);
    const ResponseHeader h = header();
    EXPECT_EQ(h.code, "200");
    EXPECT_EQ(h.length, 300000u - 19u);
    parseFile.close();
}

TEST_F(HttpEndToEndTest, ASlowDripIsNotCutOff)
{
    options.WaitResponse = 3;
    run(request("a", "/drip"));
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_EQ(header().code, "200");
    EXPECT_EQ(parseFile.text(), "slow");
    parseFile.close();
}

TEST_F(HttpEndToEndTest, ThroughTheProxyTheRequestLineCarriesTheAbsoluteURL)
{
    const std::size_t before = logged("proxy");
    options.UseProxy = true;
    options.Proxy = {"", server->host("proxy"), server->port("proxy")};
    options.ProxyBasic = "cHJveHk6c2VjcmV0";
    RequestInputs in;
    in.Host = "www.site.invalid";
    in.Port = "8000";
    in.Path = "/";
    in.File = "p?q=1";
    in.Method = "GET";
    run(in);
    EXPECT_EQ(http.lastErrorCode(), 0) << http.lastErrorText();
    const auto seen = server->requests("proxy");
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back(), http.request().text);
    EXPECT_EQ(seen.back(), "GET http://www.site.invalid:8000/p?q=1 HTTP/1.0\r\n"
                           "Host: www.site.invalid:8000\r\n"
                           "Proxy-Authorization: Basic cHJveHk6c2VjcmV0\r\n"
                           "Proxy-Connection: close\r\n"
                           "Accept: */*\r\n"
                           "User-Agent: " +
                               program().programTitle + "/" + program().programVersion + "\r\n\r\n");
    EXPECT_EQ(header().code, "200");
    EXPECT_EQ(parseFile.text(), "via proxy");
    parseFile.close();
}

} // namespace
