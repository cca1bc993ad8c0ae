// Engine steps against the fake controls and a virtual timer: the pause prompt, the stop command, the
// DNS events and the clock.
#include "linktest/engine/AnswerEvaluation.h"
#include "linktest/engine/Engine.h"
#include "linktest/engine/PageStore.h"
#include "linktest/engine/UrlPreparation.h"
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/TestSetup.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/ipinfo/FakeDnsLookup.h"
#include "platform/ipport/FakeTcpClient.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace linktest;

namespace {

struct VirtualTimer : EngineTimer
{
    int interval = 0;
    bool enabled = false;
    void setInterval(int ms) override { interval = ms; }
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
};

struct ScriptedPrompter : Prompter
{
    MsgAnswer answer = MsgAnswer::No;
    std::vector<std::string> texts;
    MsgAnswer ask(const std::string& text, MsgIcon, MsgButtons, const std::string&, MsgAnswer) override
    {
        texts.push_back(text);
        return answer;
    }
};

struct Labels : EngineView
{
    std::map<std::string, std::string> labels;
    std::map<std::string, bool> commands;
    void setLabelText(const std::string& l, const std::string& t) override { labels[l] = t; }
    void setCommandEnabled(const std::string& c, bool e) override { commands[c] = e; }
};

class EngineStepTest : public ::testing::Test
{
protected:
    EngineStepTest()
    {
        ResetProgramState();
        EngineParts parts;
        parts.tcp = &tcp;
        parts.dns = &dns;
        parts.miscTimer = &misc;
        parts.clockTimer = &clockTimer;
        parts.parseFile = &parseFile;
        parts.view = &view;
        parts.clock = &clock;
        engine = std::make_unique<Engine>(parts);
        previous = setPrompter(&prompts);
    }
    ~EngineStepTest() override { setPrompter(previous); }

    ipport::FakeTcpClient tcp;
    ipinfo::FakeDnsLookup dns;
    VirtualTimer misc, clockTimer;
    ParseFile parseFile;
    Labels view;
    ManualClock clock;
    ScriptedPrompter prompts;
    Prompter* previous = nullptr;
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineStepTest, PausePromptAsksOnlyForADroppedConnection)
{
    engine->startRun(false);
    EXPECT_EQ(program().appState, 3);
    EXPECT_EQ(misc.interval, 20);
    EXPECT_TRUE(misc.enabled && clockTimer.enabled);

    engine->transaction().setLastError(25061, "Connection refused");
    EXPECT_FALSE(engine->AskPauseOnWinsockError());
    EXPECT_TRUE(prompts.texts.empty());

    engine->transaction().setLastError(25066, "Host is unreachable");
    prompts.answer = MsgAnswer::No;
    engine->setEngineState(EngineState::CheckHeadResult);
    EXPECT_FALSE(engine->AskPauseOnWinsockError());
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0],
              "Winsock reports a communications error:\r\nError: 25066 Host is unreachable\r\n"
              "(This error usually indicates a dropped connection)\r\nYou can pause processing "
              "while you correct the problem\r\nOR you can continue processing (and record the "
              "error)\r\n              Do you wish to pause now?\r\n(Select 'Yes' to pause, 'No' "
              "to continue processing)");
    EXPECT_FALSE(engine->stopRequested());
    EXPECT_EQ(engine->engineState(), EngineState::CheckHeadResult);

    prompts.answer = MsgAnswer::Yes;
    EXPECT_TRUE(engine->AskPauseOnWinsockError());
    EXPECT_TRUE(engine->stopRequested());
    EXPECT_EQ(engine->engineState(), EngineState::GetNextURL);
    EXPECT_EQ(view.labels["lblStatus"], "Waiting to Stop");
    EXPECT_FALSE(view.commands["cmdRun"]);
}

TEST_F(EngineStepTest, UnattendedRunsAnswerThePausePromptNo)
{
    setPrompter(nullptr); // the unattended prompter: writes the box and takes its default
    engine->startRun(false);
    engine->transaction().setLastError(25066, "Host is unreachable");
    EXPECT_FALSE(engine->AskPauseOnWinsockError());
    EXPECT_FALSE(engine->stopRequested());
}

TEST_F(EngineStepTest, DnsEventsAreTakenOnlyForAPendingLookupWithTheTimerOff)
{
    engine->startRun(false);
    // No lookup of the engine's is pending: a stray answer changes nothing.
    misc.enabled = false;
    engine->onError(11001, "Host not found");
    EXPECT_FALSE(misc.enabled);
    EXPECT_EQ(engine->lastErrorCode(), 0);
}

TEST_F(EngineStepTest, ClockCountsMinutesIntoHours)
{
    elapsedTime() = ElapsedTime{0, 59};
    engine->onClockTick();
    EXPECT_EQ(elapsedTime().minutes, 0u);
    EXPECT_EQ(elapsedTime().hours, 1u);
    EXPECT_TRUE(clockTimer.enabled);
}

// A whole run in virtual time: the fake TCP control plays a small site, the step timer is a flag the
// loop ticks, and the pause prompt after a dropped connection is answered through the prompter.
class VirtualRunTest : public EngineStepTest, private SetupHost
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::current_path() / "scratch" / "virtual";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ProgramValues& pv = program();
        pv.programFolder = pv.writableFolder = pv.dataFolder = dir.string();
        ASSERT_TRUE(FinishSetUp());
        parseFile.setPath(pv.parseFilePath);
        pv.databasePath = (dir / "virtual.mdb").string();
        SetConfigDefaults();
        testSettings().URLTest = {"http://127.0.0.1:8080/index.html,,"};
        testSettings().Retries = 0;
        ASSERT_TRUE(CreateDataBase());
        ASSERT_TRUE(PutINIDBData());
        EngineHooks hooks;
        hooks.finalCleanUp = [] { return FinalCleanUp(); };
        hooks.parseDocument = [](bool parse, SiteEntry& e, UniqueURLRecord& page, ParseFile& file) {
            return ParsePageIntoTest(parse, e, page, file);
        };
        engine->setHooks(hooks);
        tcp.setEventSink(&engine->transaction());
    }
    void TearDown() override { ResetProgramState(); }

    // SetupHost: the start URL is an address, so the set-up looks nothing up.
    ipinfo::DnsLookup& dnsControl() override { return dns; }
    void yieldToEvents() override {}
    void yieldOnce() override {}

    bool setUp(bool continued)
    {
        if (!OpenDataBase() || !GetINIDBData()) {
            return false;
        }
        if (!(continued ? InterruptedTestSetup(*this) : NewTestSetup(*this, true))) {
            return false;
        }
        HttpOptions o;
        o.Retries = 0;
        engine->setOptions(o);
        return true;
    }

    // The site: answers by request line; `dropNextHead` makes the next HEAD's connection fail with
    // "host unreachable".
    void serve()
    {
        if (tcp.connects().size() > handled) {
            handled = tcp.connects().size();
            offset = tcp.sent().size();
            if (dropNextHead && headsSeen == 0 && tcp.connects().size() >= 2) {
                dropNextHead = false;
                tcp.failConnect(10065); // after robots.txt: the HEAD of the first page
                return;
            }
            tcp.fireConnected(0);
            tcp.fireReadyToSend();
            return;
        }
        const std::string& sent = tcp.sent();
        const auto end = sent.find("\r\n\r\n", offset);
        if (!tcp.open() || end == std::string::npos) {
            return;
        }
        const std::string line = sent.substr(offset, sent.find("\r\n", offset) - offset);
        offset = end + 4;
        requests.push_back(line);
        if (line.rfind("HEAD", 0) == 0) {
            ++headsSeen;
        }
        std::string answer = "HTTP/1.0 404 Not Found\r\n\r\n";
        const std::string page =
            "<html><head><title>T</title></head><body><a href=\"b.gif\">b</a></body></html>";
        if (line.find(" /index.html ") != std::string::npos) {
            answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\n\r\n" + (line.rfind("GET", 0) == 0 ? page : "");
        } else if (line.find(" /b.gif ") != std::string::npos) {
            answer = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 3\r\n\r\n";
        }
        tcp.fireDataIn(answer);
        tcp.fireDisconnected(0);
    }

    // Ticks until the engine rests (completed, aborted, stopped); false when it never does.
    bool drive()
    {
        for (int i = 0; i < 100000; ++i) {
            serve();
            if (misc.enabled) {
                if (misc.interval >= 1000) {
                    clock.advance(1);
                }
                engine->onMiscTick();
                continue;
            }
            if (tcp.connects().size() > handled ||
                (tcp.open() && tcp.sent().find("\r\n\r\n", offset) != std::string::npos)) {
                continue;
            }
            return true;
        }
        return false;
    }

    std::filesystem::path dir;
    std::size_t handled = 0;
    std::size_t offset = 0;
    bool dropNextHead = false;
    int headsSeen = 0;
    std::vector<std::string> requests;
};

TEST_F(VirtualRunTest, PauseOnADroppedConnectionStopsAndContinueTestsTheRowAgain)
{
    prompts.answer = MsgAnswer::Yes;
    dropNextHead = true;
    ASSERT_TRUE(setUp(false));
    engine->startRun(false);
    ASSERT_TRUE(drive());
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find("Error: 25066 "), std::string::npos) << prompts.texts[0];
    EXPECT_EQ(program().appState, 4); // stopped, not aborted
    EXPECT_EQ(engine->engineState(), EngineState::GetNextURL);
    EXPECT_FALSE(program().databaseOpen);

    ASSERT_TRUE(setUp(true));
    engine->startRun(true);
    EXPECT_EQ(misc.interval, 10);
    ASSERT_TRUE(drive());
    EXPECT_EQ(engine->engineState(), EngineState::Completed);
    // robots.txt once, then the page again from its HEAD, its GET, and the picture it links.
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /robots.txt HTTP/1.0", "HEAD /index.html HTTP/1.0",
                                                  "GET /index.html HTTP/1.0", "HEAD /b.gif HTTP/1.0"}));
    EXPECT_EQ(prompts.texts.size(), 1u);
}

TEST_F(VirtualRunTest, AnsweringNoRecordsTheDroppedConnection)
{
    prompts.answer = MsgAnswer::No;
    dropNextHead = true;
    ASSERT_TRUE(setUp(false));
    engine->startRun(false);
    ASSERT_TRUE(drive());
    EXPECT_EQ(engine->engineState(), EngineState::Completed);
    ASSERT_TRUE(OpenDataBase());
    ASSERT_TRUE(OpenAllTables());
    UniqueURLRecord r;
    r.URL = "http://127.0.0.1:8080/index.html";
    ASSERT_TRUE(RetrieveUniqueURL(r));
    EXPECT_EQ(r.ResultCode, "25066");
    EXPECT_EQ(r.ResultType, 4);
    HostIPRecord h;
    h.HostIP = "127.0.0.1";
    h.HostPort = "8080";
    bool found = false;
    ASSERT_TRUE(RetrieveFromHostIP(h, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(h.WinSockStat, "25066");
}

TEST(UrlPreparationRules, ClassesKeysAndSkipRules)
{
    EXPECT_EQ(urlResultType(0), 1);
    for (std::uint16_t code : {1004, 1006, 1013, 1019, 1022}) {
        EXPECT_EQ(urlResultType(code), 5) << code;
    }
    for (std::uint16_t code : {1001, 1002, 1014, 1018, 1023, 1024}) {
        EXPECT_EQ(urlResultType(code), 4) << code;
    }
    RunCounters c;
    countResultClass(c, 6, 3);
    countResultClass(c, 1, 5);
    EXPECT_EQ(c.GoodCount, 3u);
    EXPECT_EQ(c.WarnCount, 3u);

    UniqueURLRecord r;
    r.Service = "http://";
    r.Host = "Www.Example.test";
    r.Path = "/Dir/";
    r.File = "a.htm";
    r.Name = "top";
    EXPECT_EQ(exclusionKey(r, "192.0.2.7"), "http://192.0.2.7:80");
    EXPECT_EQ(exclusionKey(r, ""), "http://www.example.test:80"); // behind the proxy: the host name
    EXPECT_EQ(exclusionPath(r), "/Dir/a.htm#top");
    std::vector<ExclusionEntry> rules{{"http://192.0.2.7:8080", "/dir/", false},
                                      {"http://192.0.2.7:80", "/dir/a.htm#top/longer", false},
                                      {"http://192.0.2.7:80", "/dir/", true}};
    const ExclusionEntry* hit = findExclusion(rules, "http://192.0.2.7:80", exclusionPath(r));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->FromRobot); // same service, address and port only; prefix ignoring case
    EXPECT_EQ(pageURLOf(r), "http://Www.Example.test/Dir/a.htm");

    std::vector<ProxyHostEntry> dontProxy{{"Intra.test", "", "80"}, {"other.test", "", "8080"}};
    EXPECT_FALSE(reachedThroughProxy(true, dontProxy, "intra.test", ""));
    EXPECT_FALSE(reachedThroughProxy(true, dontProxy, "intra.test", "80"));
    EXPECT_TRUE(reachedThroughProxy(true, dontProxy, "intra.test", "81"));
    EXPECT_TRUE(reachedThroughProxy(true, dontProxy, "other.test", ""));
    EXPECT_FALSE(reachedThroughProxy(false, dontProxy, "anything.test", ""));
}

TEST(AnswerEvaluationRules, UnchangedPagesAndCredentials)
{
    struct Case
    {
        int code;
        PageFacts answer, stored;
        int wantCode;
    };
    const PageFacts page{"text/html", 100, "Mon, 01 Jan 2024 10:00:00 GMT"};
    for (const Case& c : std::vector<Case>{{200, page, page, 304},
                                           {200, {"text/html", 101, page.lastModified}, page, 200},
                                           {200, {"text/html", 100, ""}, {"text/html", 100, ""}, 200},
                                           {304, {}, page, 304}}) {
        int code = c.code;
        std::string message = "OK";
        PageFacts answer = c.answer, stored = c.stored;
        applyUnchangedPageTest(code, message, answer, stored);
        EXPECT_EQ(code, c.wantCode);
        if (c.wantCode == 304) {
            EXPECT_EQ(answer.length, stored.length);
        } else {
            EXPECT_EQ(stored.length, c.answer.length);
        }
    }
    for (int code : {400, 403, 404, 405, 500, 599, 2003}) {
        EXPECT_TRUE(headRefused(code)) << code;
    }
    EXPECT_FALSE(headRefused(401));

    UniqueURLRecord listed;
    listed.Host = "Site.test";
    listed.Path = "/private/";
    listed.File = "a.htm";
    IDPasswordEntry entry{"me", "pw", "", "site.TEST", "80", "/private/"};
    EXPECT_TRUE(credentialFits(entry, listed));
    entry.Path = "/Private/";
    EXPECT_FALSE(credentialFits(entry, listed)); // the path's case counts
    entry.Path = "/";
    entry.Host = "";
    EXPECT_FALSE(credentialFits(entry, listed)); // neither host nor IP known on both sides
}

} // namespace
