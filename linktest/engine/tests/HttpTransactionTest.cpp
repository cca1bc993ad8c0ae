// The transaction against the fake TCP control, in virtual time: each tick of the fake timer advances
// the virtual clock (and the whole-second clock the answer's deadline reads) by the interval the
// transaction set.
#include "linktest/engine/HttpTransaction.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "platform/ipport/FakeTcpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace linktest;
using ipport::FakeTcpClient;

namespace {

struct VirtualTimer : TransactionHost
{
    int interval = 0;
    bool enabled = false;
    int ends = 0;
    long long elapsedMs = 0;
    void setTimerInterval(int ms) override { interval = ms; }
    void enableTimer() override { enabled = true; }
    void disableTimer() override { enabled = false; }
    void scheduleEngineStep(int ms) override
    {
        ++ends;
        interval = ms;
        enabled = true;
        program().timerMode = TimerMode::EngineStep;
    }
};

struct RecordingView : HttpView
{
    std::vector<std::string> operations;
    std::string bytes;
    void showOperation(const std::string& text) override { operations.push_back(text); }
    void showBytesCount(const std::string& text) override { bytes = text; }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class HttpTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetProgramState();
        path = (std::filesystem::temp_directory_path() / "parse.tmp").string();
        std::filesystem::remove(path);
        parseFile.setPath(path);
        options.Retries = 2;
        options.WaitConnect = 3;
        options.WaitResponse = 4;
        http.setOptions(options);
        in.Host = "www.example.test";
        in.IP = "192.0.2.7";
        in.Port = "80";
        in.Path = "/";
        in.File = "index.html";
        in.Method = "GET";
        in.Operation = "Test URL";
    }

    // One tick of tmrMisc while the transaction holds it; false when nothing is due.
    bool tick()
    {
        if (!timer.enabled || program().timerMode != TimerMode::TransactionStep) {
            return false;
        }
        timer.enabled = false;
        const long long seconds = timer.elapsedMs / 1000;
        timer.elapsedMs += timer.interval;
        clock.advance(timer.elapsedMs / 1000 - seconds);
        http.StepRequestState();
        return true;
    }
    // Ticks until the transaction ends or `limit` ticks have run.
    void runToEnd(int limit = 1000)
    {
        for (int i = 0; i < limit && http.active(); ++i) {
            if (!tick()) {
                break;
            }
        }
    }
    void connectAndSend()
    {
        tcp.fireConnected(0);
        tcp.fireReadyToSend();
        while (http.active() && http.requestState() != RequestState::WaitAnswer && tick()) {
        }
    }

    std::string path;
    FakeTcpClient tcp;
    VirtualTimer timer;
    RecordingView view;
    ParseFile parseFile;
    HttpOptions options;
    ManualClock clock;
    HttpTransaction http{&tcp, &timer, &parseFile, &view, &clock};
    RequestInputs in;
};

TEST_F(HttpTransactionTest, AnAnswerUpToTheServersCloseLandsInTheParseFile)
{
    http.startRequest(in);
    EXPECT_EQ(program().timerMode, TimerMode::TransactionStep);
    ASSERT_EQ(tcp.connects().size(), 1u);
    EXPECT_EQ(tcp.connects()[0].host, "192.0.2.7");
    EXPECT_EQ(tcp.connects()[0].port, "80");
    connectAndSend();
    EXPECT_EQ(tcp.sent(), http.request().text);
    EXPECT_EQ(tcp.sent().rfind("GET /index.html HTTP/1.0\r\nHost: www.example.test\r\n", 0), 0u);
    tcp.fireDataIn("HTTP/1.0 200 OK\r\n\r\n");
    tcp.fireDataIn("<html></html>");
    tcp.fireDisconnected(0);
    runToEnd();
    EXPECT_EQ(timer.ends, 1);
    EXPECT_EQ(program().timerMode, TimerMode::EngineStep);
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_EQ(http.byteCount(), 32u);
    EXPECT_EQ(view.bytes, "32");
    EXPECT_FALSE(parseFile.writing());
    EXPECT_EQ(readFile(path), "HTTP/1.0 200 OK\r\n\r\n<html></html>");
    EXPECT_EQ(view.operations.back(), "Test URL - disconnecting");
}

TEST_F(HttpTransactionTest, ARefusingServerGetsRetriesPlusOneAttemptsFiveSecondsApart)
{
    http.startRequest(in);
    std::vector<long long> attemptTimes{timer.elapsedMs};
    for (int guard = 0; guard < 100 && http.active(); ++guard) {
        if (tcp.open() && http.requestState() == RequestState::WaitConnect) {
            tcp.failConnect(10061);
        }
        const std::size_t before = tcp.connects().size();
        if (!tick()) {
            break;
        }
        if (tcp.connects().size() != before) {
            attemptTimes.push_back(timer.elapsedMs);
        }
    }
    EXPECT_EQ(tcp.connects().size(), 3u);
    EXPECT_EQ(http.lastErrorCode(), 25062);
    EXPECT_EQ(http.lastErrorText(), "Connection refused");
    ASSERT_EQ(attemptTimes.size(), 3u);
    // Each refusal is noticed 20 ms after it, then five one-second ticks.
    EXPECT_EQ(attemptTimes[1] - attemptTimes[0], 5020);
    EXPECT_EQ(attemptTimes[2] - attemptTimes[1], 5020);
    EXPECT_EQ(timer.ends, 1);
    EXPECT_EQ(std::count(view.operations.begin(), view.operations.end(),
                         "Test URL - connection refused - retry in 5 seconds"),
              2);
    EXPECT_EQ(std::count(view.operations.begin(), view.operations.end(), "Test URL - retry connect"), 2);
}

TEST_F(HttpTransactionTest, TimeOutsEndWithTheirCodesAfterTheRetries)
{
    struct Case
    {
        const char* what;
        int retries;
        bool accept; // the connection comes up
        bool ready;  // ready-to-send comes
        int code;
        int expectedAttempts;
    };
    const Case cases[] = {
        {"no connection", 1, false, false, 2001, 2},
        {"connected, never ready to send", 0, true, false, 2001, 1},
        {"silent server", 2, true, true, 2002, 3},
    };
    for (const Case& c : cases) {
        options.Retries = c.retries;
        http.setOptions(options);
        tcp.clearSent();
        const std::size_t firstConnect = tcp.connects().size();
        const long long start = timer.elapsedMs;
        http.startRequest(in);
        for (int guard = 0; guard < 1000 && http.active(); ++guard) {
            if (tcp.open() && !tcp.connected() && c.accept) {
                tcp.fireConnected(0);
                if (c.ready) {
                    tcp.fireReadyToSend();
                }
            }
            if (!tick()) {
                break;
            }
        }
        EXPECT_EQ(http.lastErrorCode(), c.code) << c.what;
        EXPECT_EQ(tcp.connects().size() - firstConnect, static_cast<std::size_t>(c.expectedAttempts))
            << c.what;
        EXPECT_FALSE(tcp.open()) << c.what;
        if (c.code == 2002) {
            EXPECT_EQ(http.lastErrorText(), "No response from host");
            // Every attempt sent the whole request.
            std::string three;
            for (int i = 0; i < 3; ++i) {
                three += http.request().text;
            }
            EXPECT_EQ(tcp.sent(), three);
        } else {
            EXPECT_EQ(http.lastErrorText(), "Cannot connect to host") << c.what;
        }
        EXPECT_GE(timer.elapsedMs - start, 1000LL * (c.expectedAttempts * options.WaitConnect)) << c.what;
    }
    EXPECT_EQ(timer.ends, 3);
}

TEST_F(HttpTransactionTest, ASlowButSteadyAnswerIsNeverCutOff)
{
    http.startRequest(in);
    connectAndSend();
    ASSERT_EQ(http.requestState(), RequestState::WaitAnswer);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // Three silent seconds (WaitResponse is 4), then one byte.
        for (int s = 0; s < 3; ++s) {
            ASSERT_TRUE(tick());
        }
        const std::string chunk(1, static_cast<char>('a' + i % 26));
        tcp.fireDataIn(chunk);
        expected += chunk;
    }
    EXPECT_TRUE(http.active());
    EXPECT_EQ(tcp.connects().size(), 1u);
    tcp.fireDisconnected(0);
    runToEnd();
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(HttpTransactionTest, AnAnswerEndsWith2009OncePastItsDeadlineWhetherDataComesOrNot)
{
    options.AnswerDeadline = 60;
    http.setOptions(options);
    for (const bool endedByData : {false, true}) {
        SCOPED_TRACE(endedByData);
        http.startRequest(in);
        const std::size_t connects = tcp.connects().size();
        connectAndSend();
        // A byte every three seconds keeps the silence wait (4 s) from running out.
        for (int i = 0; i < 20; ++i) {
            for (int s = 0; s < 3; ++s) {
                ASSERT_TRUE(tick());
            }
            tcp.fireDataIn("x");
        }
        ASSERT_TRUE(http.active()) << "60 seconds are not past the deadline yet";
        if (endedByData) {
            clock.advance(1);
            tcp.fireDataIn("y");
        }
        runToEnd();
        EXPECT_FALSE(http.active());
        EXPECT_EQ(http.lastErrorCode(), HttpTransaction::kAnswerTooSlow);
        EXPECT_EQ(http.lastErrorText(), "Answer not complete within 60 seconds");
        EXPECT_EQ(tcp.connects().size(), connects) << "no retry";
        EXPECT_FALSE(tcp.connected());
    }
}

TEST_F(HttpTransactionTest, ABlockedSendResumesAndARetrySendsTheWholeRequest)
{
    http.startRequest(in);
    tcp.setSendCapacity(10);
    tcp.fireConnected(0);
    tcp.fireReadyToSend();
    ASSERT_TRUE(tick()); // state 2 -> 4
    ASSERT_TRUE(tick()); // send: 10 bytes taken, the rest at once
    EXPECT_EQ(tcp.wouldBlocks(), 1);
    EXPECT_EQ(tcp.sent(), http.request().text);
    EXPECT_EQ(http.requestState(), RequestState::WaitAnswer);

    // The answer never comes: the retry sends everything again, even after a blocked first part.
    tcp.clearSent();
    while (http.active() && tcp.connects().size() == 1 && tick()) {
    }
    ASSERT_EQ(tcp.connects().size(), 2u);
    tcp.setSendCapacity(0); // takes nothing now: wait for the next ready-to-send
    tcp.fireConnected(0);
    tcp.fireReadyToSend();
    tick();
    tick();
    EXPECT_EQ(http.requestState(), RequestState::Send);
    EXPECT_TRUE(tcp.sent().empty());
    tcp.fireReadyToSend();
    tick();
    EXPECT_EQ(http.requestState(), RequestState::WaitAnswer);
    EXPECT_EQ(tcp.sent(), http.request().text);
}

TEST_F(HttpTransactionTest, AnEndlessAnswerIsCutAtTheCap)
{
    options.MaxAnswerBytes = 100;
    http.setOptions(options);
    http.startRequest(in);
    connectAndSend();
    tcp.fireDataIn(std::string(60, 'x'));
    tcp.fireDataIn(std::string(60, 'y'));
    tcp.fireDataIn(std::string(60, 'z')); // the connection is already closed: the control says nothing
    runToEnd();
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_TRUE(http.answerCut());
    EXPECT_FALSE(tcp.open());
    EXPECT_EQ(readFile(path), std::string(60, 'x') + std::string(40, 'y'));
    EXPECT_EQ(http.byteCount(), 100u);
}

TEST_F(HttpTransactionTest, ErrorsEndTheTransactionWithTheirNumbers)
{
    // An error event: the code + 15001, at the next step.
    http.startRequest(in);
    connectAndSend();
    tcp.fireDataIn("HTTP/1.0 200 OK\r\n");
    tcp.fireError(10054);
    EXPECT_FALSE(timer.enabled) << "the error event never re-arms";
    tcp.fireDisconnected(10054);
    runToEnd();
    EXPECT_EQ(http.lastErrorCode(), 25055);
    EXPECT_EQ(timer.ends, 1);

    // A call error at the connection's start ends at once with the call's number.
    tcp.failNextConnectCall(25049 + 1);
    http.startRequest(in);
    EXPECT_FALSE(http.active());
    EXPECT_EQ(http.lastErrorCode(), 25050);
    EXPECT_EQ(timer.ends, 2);

    // A send that fails for another reason than would-block.
    http.startRequest(in);
    tcp.fireConnected(0);
    tcp.fireReadyToSend();
    tcp.fireDisconnected(0); // the server went before the request: the control is not connected
    runToEnd();
    EXPECT_EQ(timer.ends, 3);
    EXPECT_NE(http.lastErrorCode(), 0);
}

TEST_F(HttpTransactionTest, EventsOutsideATransactionLeaveTheTimerAlone)
{
    http.startRequest(in);
    connectAndSend();
    tcp.fireDisconnected(0);
    runToEnd();
    ASSERT_EQ(timer.ends, 1);
    timer.enabled = false;
    timer.interval = 1234;
    http.onConnected(0, "OK");
    http.onReadyToSend();
    http.onDataIn("late");
    http.onDisconnected(0, "OK");
    http.onError(10054, "reset");
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(timer.interval, 1234);
    EXPECT_EQ(http.lastErrorCode(), 0);
}

TEST_F(HttpTransactionTest, TheNewsCheckSharesTheEventsButLeavesScreenAndTimerAlone)
{
    http.setNewsCheck(true);
    http.resetConnectionState();
    tcp.setEnabled(true);
    tcp.setRemoteHost("127.0.0.1");
    tcp.setRemotePort("80");
    tcp.setConnected(true);
    timer.enabled = true;
    timer.interval = 777;
    tcp.fireConnected(0);
    EXPECT_FALSE(timer.enabled) << "the connect handler disables the timer";
    EXPECT_TRUE(http.connectedFlag());
    timer.enabled = true;
    tcp.fireReadyToSend();
    EXPECT_TRUE(http.readyToSendFlag());
    EXPECT_TRUE(timer.enabled) << "ready-to-send leaves the timer alone during the news check";
    tcp.send("GET /tessnews.txt HTTP/1.0\r\n\r\n");
    tcp.fireDataIn("HTTP/1.0 200 OK\r\n\r\nnews");
    tcp.fireDisconnected(0);
    EXPECT_TRUE(http.disconnectedFlag());
    EXPECT_FALSE(timer.enabled);
    EXPECT_EQ(timer.interval, 777);
    EXPECT_TRUE(view.operations.empty());
    EXPECT_TRUE(view.bytes.empty());
    EXPECT_EQ(timer.ends, 0);
    parseFile.close();
    EXPECT_EQ(readFile(path), "HTTP/1.0 200 OK\r\n\r\nnews");

    // The engine's next request ends the news check.
    http.startRequest(in);
    EXPECT_FALSE(http.newsCheck());
}

TEST_F(HttpTransactionTest, AParseFileThatTookNoAnswerCannotBeRead)
{
    parseFile.setPath((std::filesystem::temp_directory_path() / "no-such-folder" / "parse.tmp").string());
    http.startRequest(in);
    connectAndSend();
    tcp.fireDataIn("HTTP/1.0 200 OK\r\n\r\n");
    runToEnd();
    EXPECT_EQ(http.lastErrorCode(), 0);
    EXPECT_TRUE(parseFile.writeFailed());
    EXPECT_FALSE(tcp.open());
}

} // namespace
