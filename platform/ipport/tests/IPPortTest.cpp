// The TCP control against real sockets: the fixture server on 127.0.0.1 and 127.0.0.2.
#include "platform/ipport/IPPort.h"
#include "platform/ipport/tests/FixtureServer.h"

#include "platform/ipinfo/tests/EventPump.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ipport::testing::FixtureServer;

namespace {

using ipinfo::testing::app;
using ipinfo::testing::pumpFor;
using ipinfo::testing::pumpUntil;

// Records the events as short words ("connected 0", "ready", "data", "disconnected 0", "error 10061")
// and the received bytes; an optional hook runs after each event, as a program's handler would.
struct Recorder : ipport::TcpEvents
{
    std::vector<std::string> events;
    std::string data;
    int dataEvents = 0;
    std::function<void(const std::string&)> hook;

    void note(const std::string& word)
    {
        events.push_back(word);
        if (hook) {
            hook(word);
        }
    }
    void onConnected(int code, const std::string& text) override
    {
        EXPECT_FALSE(text.empty());
        note("connected " + std::to_string(code));
    }
    void onReadyToSend() override { note("ready"); }
    void onDataIn(const std::string& bytes) override
    {
        EXPECT_FALSE(bytes.empty());
        data += bytes;
        ++dataEvents;
        if (events.empty() || events.back() != "data") {
            note("data");
        } else if (hook) {
            hook("data");
        }
    }
    void onDisconnected(int code, const std::string& text) override
    {
        EXPECT_FALSE(text.empty());
        note("disconnected " + std::to_string(code));
    }
    void onError(int code, const std::string& text) override
    {
        EXPECT_FALSE(text.empty());
        note("error " + std::to_string(code));
    }
    bool ended() const
    {
        return !events.empty() &&
               (events.back().rfind("disconnected", 0) == 0 ||
                (events.back().rfind("connected ", 0) == 0 && events.back() != "connected 0"));
    }
};

const char* const kScript = R"({
  "listeners": {"sink": {"host": "127.0.0.1", "mode": "raw", "read": false, "rcvbuf": 4096,
                         "actions": [{"idle": 60}]}},
  "routes": [
    {"target": "/drip", "actions": [{"drip": "HTTP/1.0 200 OK\r\n\r\nfirst|second|third", "chunk": 6,
                                     "interval": 0.05}]},
    {"target": "/big", "actions": [{"send": "HTTP/1.0 200 OK\r\n\r\n"}, {"repeat": "0123456789abcdef",
                                    "count": 327680}]},
    {"target": "/endless", "actions": [{"send": "HTTP/1.0 200 OK\r\n\r\n"}, {"endless": "x", "interval": 0.01}]},
    {"target": "/reset", "actions": ["reset"]},
    {"target": "/empty", "actions": ["close"]},
    {"target": "/silent", "actions": ["hold"]}
  ]
})";

class IPPortTest : public ::testing::Test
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
        fixture = std::make_shared<ipinfo::FixtureResolver>();
        port.setResolver(fixture);
        port.setEventSink(&recorder);
        port.setEnabled(true);
    }
    void TearDown() override { fixture->release(); }

    void connectTo(const std::string& listener)
    {
        port.setRemoteHost(server->host(listener));
        port.setRemotePort(server->port(listener));
        port.setConnected(true);
    }

    // Sends request on the first ready-to-send, as the program's transaction does.
    void sendOnReady(const std::string& request)
    {
        recorder.hook = [this, request](const std::string& word) {
            if (word == "ready") {
                port.send(request);
                EXPECT_EQ(port.bytesSent(), request.size());
            }
        };
    }

    static std::string get(const std::string& path)
    {
        return "GET " + path + " HTTP/1.0\r\nHost: fixture\r\nConnection: close\r\n\r\n";
    }

    static FixtureServer* server;
    std::shared_ptr<ipinfo::FixtureResolver> fixture;
    ipport::IPPort port;
    Recorder recorder;
};

FixtureServer* IPPortTest::server = nullptr;

TEST_F(IPPortTest, RefusedConnectionReportsTheErrorThenTheConnectCompleteAndCanBeRetried)
{
    connectTo("refused");
    EXPECT_TRUE(recorder.events.empty()) << "an event fired inside the call";
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    pumpFor(100);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error 10061", "connected 10061"}));
    EXPECT_FALSE(port.connected());

    // The same control connects again after a refusal, as a retry does.
    recorder.events.clear();
    sendOnReady(get("/drip"));
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events.front(), "connected 0");
}

TEST_F(IPPortTest, AnswerArrivesInChunksBetweenConnectAndDisconnect)
{
    const std::string request = get("/drip");
    sendOnReady(request);
    connectTo("b");
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    pumpFor(100);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected 0", "ready", "data", "disconnected 0"}));
    EXPECT_EQ(recorder.data, "HTTP/1.0 200 OK\r\n\r\nfirst|second|third");
    EXPECT_GT(recorder.dataEvents, 1) << "the drip should arrive as several pieces";
    EXPECT_FALSE(port.connected());
    const auto seen = server->requests("b");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), request);
}

TEST_F(IPPortTest, LargeAnswerIsDeliveredWholeEvenWhenTheProgramFallsBehind)
{
    sendOnReady(get("/big"));
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.data.size() > 0; }));
    // Stay away from the event loop while the server fills the socket, then catch up.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    ASSERT_EQ(recorder.data.size(), head.size() + 16u * 327680u);
    EXPECT_EQ(recorder.data.compare(0, head.size(), head), 0);
    EXPECT_EQ(recorder.data.substr(recorder.data.size() - 16), "0123456789abcdef");
    EXPECT_EQ(recorder.events.back(), "disconnected 0");
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "data"), 1);
}

TEST_F(IPPortTest, ServerEndingTheConnection)
{
    struct Case
    {
        const char* path;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"/empty", {"connected 0", "ready", "disconnected 0"}},
        {"/reset", {"connected 0", "ready", "error 10054", "disconnected 10054"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        recorder.events.clear();
        sendOnReady(get(c.path));
        connectTo("a");
        ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
        pumpFor(100);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST_F(IPPortTest, ConnectionTheProgramClosesReportsNothingMore)
{
    // Closed before any event was delivered.
    connectTo("a");
    port.setConnected(false);
    pumpFor(300);
    EXPECT_TRUE(recorder.events.empty());

    // Closed inside the connect-complete handler: no ready-to-send follows.
    recorder.hook = [this](const std::string& word) {
        if (word == "connected 0") {
            port.setConnected(false);
        }
    };
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
    pumpFor(300);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected 0"}));

    // Closed while an endless answer streams in: its queued data and its end are never reported.
    recorder.events.clear();
    sendOnReady(get("/endless"));
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.data.size() > 10000; }));
    std::this_thread::sleep_for(100ms); // more data waits in the socket and the queue
    const auto before = recorder.events;
    port.setConnected(false);
    pumpFor(300);
    EXPECT_EQ(recorder.events, before);

    // Disabling the control closes silently as well.
    recorder.events.clear();
    recorder.hook = nullptr;
    connectTo("a");
    port.setEnabled(false);
    pumpFor(300);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(IPPortTest, SendThatCannotBeTakenWholeRaisesWouldBlockWithTheCountTaken)
{
    connectTo("sink");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty() && recorder.events.back() == "ready"; }));
    const std::string huge(64u << 20, 'q');
    try {
        port.send(huge);
        FAIL() << "a server that never reads took 64 MiB";
    } catch (const ipport::Error& e) {
        EXPECT_EQ(e.number(), ipport::kWouldBlockError);
        EXPECT_EQ(e.description(), "Operation would block");
    }
    EXPECT_GT(port.bytesSent(), 0u);
    EXPECT_LT(port.bytesSent(), huge.size());
    port.setConnected(false);
}

TEST_F(IPPortTest, CallErrorsAreRaisedInTheCallNumberedPlus15001)
{
    struct Case
    {
        const char* what;
        std::function<void()> call;
        int number;
    };
    const std::vector<Case> cases = {
        {"send while idle", [&] { port.send("x"); }, ipport::kNotConnectedError},
        {"no host",
         [&] {
             port.setRemoteHost("");
             port.setRemotePort("80");
             port.setConnected(true);
         },
         ipport::kDestinationRequiredError},
        {"port 0",
         [&] {
             port.setRemoteHost("127.0.0.1");
             port.setRemotePort("0");
             port.setConnected(true);
         },
         ipport::kAddressNotAvailableError},
        {"port 65536",
         [&] {
             port.setRemotePort("65536");
             port.setConnected(true);
         },
         ipport::kAddressNotAvailableError},
        {"port text",
         [&] {
             port.setRemotePort("8o");
             port.setConnected(true);
         },
         ipport::kAddressNotAvailableError},
        {"empty port",
         [&] {
             port.setRemotePort("");
             port.setConnected(true);
         },
         ipport::kAddressNotAvailableError},
        {"connect twice",
         [&] {
             connectTo("a");
             port.setConnected(true);
         },
         ipport::kIsConnectedError},
        {"not enabled",
         [&] {
             port.setEnabled(false);
             connectTo("a");
         },
         ipport::kNotEnabledError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error raised";
        } catch (const ipport::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_FALSE(e.description().empty());
        }
    }
    pumpFor(200);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(IPPortTest, HostNamesAreLookedUpFirst)
{
    fixture->addHost("second.invalid", "127.0.0.2");
    fixture->addFailure("gone.invalid", ipinfo::kHostNotFound);
    fixture->addHost("slow.invalid", "127.0.0.1", 800ms);
    port.setLookupDeadline(100ms);

    struct Case
    {
        std::string host;
        std::string listener;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"second.invalid", "b", {"connected 0", "ready", "data", "disconnected 0"}},
        {"gone.invalid", "a", {"error 11001", "connected 11001"}},
        {"slow.invalid", "a", {"error 11002", "connected 11002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        recorder.events.clear();
        sendOnReady(get("/drip"));
        port.setRemoteHost(c.host);
        port.setRemotePort(server->port(c.listener));
        port.setConnected(true);
        EXPECT_TRUE(recorder.events.empty());
        ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
        pumpFor(100);
        EXPECT_EQ(recorder.events, c.events);
    }
    // The slow lookup's late answer starts nothing.
    recorder.events.clear();
    pumpFor(1000);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(port.connected());
}

TEST_F(IPPortTest, LocalhostGoesThroughTheMachinesOwnResolver)
{
    port.setResolver(std::make_shared<ipinfo::SystemResolver>());
    sendOnReady(get("/drip"));
    port.setRemoteHost("localhost");
    port.setRemotePort(server->port("a"));
    port.setConnected(true);
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events.front(), "connected 0");
    EXPECT_EQ(recorder.events.back(), "disconnected 0");
}

TEST_F(IPPortTest, SilentServerKeepsTheConnectionUntilTheProgramGivesUp)
{
    sendOnReady(get("/silent"));
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() >= 2; }));
    pumpFor(500);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected 0", "ready"}));
    EXPECT_TRUE(port.connected());
    port.setConnected(false);
    EXPECT_FALSE(port.connected());
}

TEST_F(IPPortTest, UnansweredConnectWaitsSilentlyUntilTheProgramGivesUp)
{
    connectTo("stalled");
    pumpFor(500);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(port.connected());
    port.setConnected(false);
    pumpFor(100);
    EXPECT_TRUE(recorder.events.empty());
    // The control is free for the next attempt at once.
    sendOnReady(get("/drip"));
    connectTo("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.events.back(), "disconnected 0");
}

TEST(WinsockErrorsTest, ErrnoMapsToTheSocketLibraryNumbers)
{
    const std::vector<std::pair<int, int>> cases = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},
        {ECONNRESET, 10054},   {EAGAIN, 10035},    {EPIPE, 10053},        {EMFILE, 10024},
        {ENOTCONN, 10057},     {EISCONN, 10056},   {ENOMEM, 10055},       {EADDRNOTAVAIL, 10049},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(ipport::winsockFromErrno(error), code) << error;
        EXPECT_FALSE(ipport::winsockText(code).empty());
    }
    EXPECT_EQ(ipport::winsockText(0), "OK");
    EXPECT_EQ(ipport::winsockText(11001), "Host not found");
    EXPECT_EQ(ipport::winsockText(12345), "Socket error 12345");
}

} // namespace
