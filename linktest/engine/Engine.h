#pragma once
// The link-check engine: checks a test's links one queued row at a time, on the program's one thread,
// without ever blocking. The main window's single-shot step timer `tmrMisc` drives it: while
// `TimerMode` is 3 each tick runs one engine step chosen by `EngineState`, while it is 4 each tick
// runs one step of the HTTP transaction. A step does a small piece of work, sets the next state and
// re-arms the timer, or starts a DNS lookup or a transaction whose completion re-arms it. Between
// ticks the event loop delivers the Stop command and the TCP and DNS events.
//
// States (EngineState below): 0 take the next queued row; 1-12 prepare the URL (UrlPreparation.cpp);
// 13-18 request it and evaluate the answer (AnswerEvaluation.cpp); 19, 20 parse the page or collect its
// anchors; 100 final clean-up; 101 reports; 102 completed; 200 aborted. Intervals: 20 ms between steps, 10 ms
// for the first step of a continued run, 100 ms after a DNS event, the request-limit pause; the transaction
// ticks once a second while it counts its waits.
//
// Guarantees:
//   - One step per tick and never one inside another: the tick handler disables the timer first and a
//     step re-arms it only as its last act. DNS events are taken only while the timer is off and a
//     lookup of this engine is pending; other events are dropped.
//   - Stop takes effect at the next state 0, 9, 10 or 12 (a running request and its evaluation finish
//     first); the database is closed and the next Continue goes on with the next queued row.
//   - robots.txt of a host and port is read before the first URL there is requested in every run: the
//     host-and-port row that says "handled" is stored only once the file has been read (or its fetch
//     failed), so a stop, a request-limit pause or a kill before that leaves it to be fetched again.
//   - A failing database routine (it has shown its box and closed the database) ends the run in state
//     200, "Test aborted - database or file error".
//   - Unattended runs never wait: the pause prompt's default answer (No) records the error and goes on.
//
//   linktest::Engine engine({&tcp, &dns, &miscTimer, &clockTimer, &parseFile, &view, &clock});
//   engine.setOptions(options);              // from the test settings
//   engine.setHooks(hooks);                  // final clean-up, page parsing, reports
//   engine.startRun(false);                  // after the set-up of a new test
//   // ... the event loop runs; miscTimer's ticks call engine.onMiscTick(), clockTimer's onClockTick()
//   // until engine.engineState() is Completed, Aborted or GetNextURL after a stop.
#include "linktest/engine/Clock.h"
#include "linktest/engine/EngineView.h"
#include "linktest/engine/HttpOptions.h"
#include "linktest/engine/HttpTransaction.h"
#include "linktest/engine/ParseFile.h"
#include "linktest/engine/RequestHistory.h"
#include "linktest/engine/RobotsTxt.h"
#include "linktest/testdb/Records.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/UrlStore.h"
#include "platform/ipinfo/IPInfo.h"
#include "platform/ipport/TcpClient.h"

#include <cstdint>
#include <functional>
#include <string>

namespace linktest {

// The next engine step. The numbers are the states' own: a stopped run rests at 0, a completed one at
// 102 and an aborted one at 200.
enum class EngineState : std::uint16_t {
    GetNextURL = 0, // take the next queued row
    // Preparing the URL (UrlPreparation.cpp).
    QuickCheckURL = 1,
    ParseURL = 2,
    NameAnchorCheck = 3,
    CheckForHostIP = 4,
    StartDNSLookup = 5,
    FinishDNSLookup = 6,
    MakeBaseHostEntry = 7,
    CreateHostIP = 8,
    ExcludedBeforeRobots = 9, // the skip rules before robots.txt is read
    CheckForRobotFile = 10,
    RobotFileResult = 11,
    ExcludedAfterRobots = 12, // the skip rules with robots.txt's
    // Requesting it and evaluating the answer (AnswerEvaluation.cpp).
    TestThisURL = 13,
    CheckHeadResult = 14,
    DoGetForHead = 15,
    CheckGetForHeadResult = 16,
    DoAGet = 17,
    CheckGetResult = 18,
    // The page now in the parse file.
    ParseDocument = 19,
    CollectNameAnchors = 20,
    // The end of a run.
    FinalCleanup = 100,
    AutoReports = 101,
    Completed = 102,
    Aborted = 200,
};

// A single-shot timer as the engine drives it: `tmrMisc` (the step timer) and `tmrClock` (the run
// clock). Enabling starts the interval afresh; the owner calls the engine's tick handler when it
// expires, and the timer stays off until it is enabled again.
class EngineTimer
{
public:
    virtual ~EngineTimer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// What the engine leaves to other parts of the program. Empty functions are skipped (parse: taken as
// success, clean-up: success).
struct EngineHooks
{
    // The final clean-up of a completed run (the test set-up's FinalCleanUp).
    std::function<bool()> finalCleanUp;
    // Parses the page now in the parse file (its window at the body): links and page problems when
    // `parse` is true, only the name anchors when false. False ends the run as aborted.
    std::function<bool(bool parse, SiteEntry& entry, UniqueURLRecord& page, ParseFile& parseFile)>
        parseDocument;
    // The automatic result reports of a completed run (called with the database closed, only when the
    // settings ask for HTML or printed reports).
    std::function<void()> autoReports;
};

// The controls and surfaces the engine works with; none is owned. view and clock may be null.
struct EngineParts
{
    ipport::TcpClient* tcp = nullptr;
    ipinfo::DnsLookup* dns = nullptr;
    EngineTimer* miscTimer = nullptr;
    EngineTimer* clockTimer = nullptr;
    ParseFile* parseFile = nullptr;
    EngineView* view = nullptr;
    const Clock* clock = nullptr;
};

class Engine : public TransactionHost, public ipinfo::DnsEvents, private ExclusionSink
{
public:
    static constexpr int kStepInterval = 20;
    static constexpr int kContinueInterval = 10;
    static constexpr int kDnsEventInterval = 100;
    static constexpr int kClockInterval = 60000;
    static constexpr int kDroppedConnection = 25066;

    explicit Engine(const EngineParts& parts);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void setHooks(EngineHooks hooks) { m_hooks = std::move(hooks); }
    void setOptions(const HttpOptions& options);
    const HttpOptions& options() const { return m_http.options(); }

    // Starting a run (the control screen's Start, Continue, New Test and Recheck, after their set-up):
    // empties the request history, state 0, TimerMode 3, first step after 20 ms (10 ms when
    // `continued`), and starts both timers. Application state 3.
    void startRun(bool continued);
    // The Stop command while a run is active: "Waiting to Stop", cmdRun disabled, the stop request set.
    void StopCommand();
    bool stopRequested() const { return m_stopRequest; }

    // Tick handlers of tmrMisc and tmrClock.
    void onMiscTick();
    void onClockTick();

    // Re-arms tmrMisc for the next engine step: interval, TimerMode 3, enabled.
    void ScheduleEngineStep(int milliseconds);

    // One engine step by EngineState (the tick handler calls it in TimerMode 3).
    void ProcessNextStep();

    // Engine values, for the window and the tests.
    EngineState engineState() const { return m_state; }
    void setEngineState(EngineState state) { m_state = state; }
    const SiteEntry& currentEntry() const { return m_entry; }
    const UniqueURLRecord& listedRecord() const { return m_listed; }
    const UniqueURLRecord& workingRecord() const { return m_working; }
    const HostIPRecord& hostRecord() const { return m_host; }
    const ParsedURL& parsedURL() const { return m_parsed; }
    HttpTransaction& transaction() { return m_http; }
    RequestHistory& requestHistory() { return m_history; }
    int lastErrorCode() const { return m_lastErrorCode; }
    const std::string& lastErrorText() const { return m_lastErrorText; }
    bool dnsPending() const { return m_dnsPending; }

    // The pause prompt after a failed robots.txt fetch or HEAD request: true when the user chose to
    // pause (the run stops at state 0, the row stays queued).
    bool AskPauseOnWinsockError();
    // Writes the elapsed time to the settings when the clock ticked since the last write.
    bool SaveElapsedTime();

    // TransactionHost (the transaction drives tmrMisc while TimerMode is 4).
    void setTimerInterval(int milliseconds) override;
    void enableTimer() override;
    void disableTimer() override;
    void scheduleEngineStep(int milliseconds) override { ScheduleEngineStep(milliseconds); }

    // ipinfo::DnsEvents (the DNS control's two events; both do the same).
    void onRequestComplete(int request, int code, const std::string& text) override;
    void onError(int code, const std::string& text) override;

private:
    // States 0, 19/20, 100-102, 200 (Engine.cpp).
    void ProcessGetNextURL();
    void ProcessParseDocument(bool parse);
    bool ProcessFinalCleanup();
    void ProcessAutoReports();
    void ShowTestCompleted();
    void takeStop();
    void emptyParseFile();
    void abortRun();

    // States 1-12 (UrlPreparation.cpp).
    void ProcessQuickCheckURL();
    void ProcessParseURL();
    void ProcessNameAnchorCheck();
    void ProcessCheckForHostIP();
    void ProcessStartDNSLookup();
    void ProcessFinishDNSLookup();
    void ProcessMakeBaseHostEntry();
    void ProcessCreateHostIP();
    void ProcessCheckIfExcluded(int mode);
    void ProcessCheckForRobotFile();
    void ProcessRobotFileResult();
    bool storeHostPortRow();
    bool addRobotRule(const std::string& serviceHostKey, const std::string& pathPrefix) override;

    // States 13-18 (AnswerEvaluation.cpp).
    void ProcessTestThisURL();
    void ProcessCheckHeadResult();
    void ProcessDoGetForHead();
    void ProcessCheckGetForHeadResult();
    void ProcessDoAGet();
    void ProcessCheckGetResult();
    void EvaluateGetResult(bool parse);
    struct HttpResult
    {
        int code = 0;
        std::string message;
        std::string mediaType;
        std::uint32_t length = 0;
        std::string location;
        std::string lastModified;
    };
    int GetHTTPResult(HttpResult& result);
    void NextIDPassword();
    void fillRequestTarget(RequestInputs& in) const;
    bool waitForServerLoad(const RequestInputs& in);
    void startTransaction(const RequestInputs& in, EngineState evaluatingState);
    void unchangedPageTest(int& code, std::string& message, const HttpResult& result);
    bool storeTransactionError(int code, const std::string& message);
    bool queueRedirect(const std::string& location);

    void label(const char* name, const std::string& text);
    void operation(const std::string& text) { label("lblOperation", text); }
    void command(const char* name, bool enabled);

    EngineParts m_parts;
    EngineView m_nullView;
    EngineView* m_view;
    EngineHooks m_hooks;
    HttpTransaction m_http;
    RequestHistory m_history;

    EngineState m_state = EngineState::GetNextURL;
    bool m_stopRequest = false;
    bool m_inTick = false;
    bool m_dnsPending = false;
    bool m_clockTicked = false; // tmrClock ticked since the elapsed time was last written
    int m_lastErrorCode = 0;
    std::string m_lastErrorText;

    SiteEntry m_entry;
    UniqueURLRecord m_listed;
    UniqueURLRecord m_working;
    HostIPRecord m_host;
    ParsedURL m_parsed;
    bool m_nameAnchor = false;
    int m_lookupRetries = 0;
    // The host-and-port row made at state 8 waits here until robots.txt has been read.
    bool m_hostRowPending = false;
    // Credentials of the URL under test.
    std::size_t m_credentialIndex = 0;
    bool m_credentialsLeft = true;
    std::string m_basic;
};

} // namespace linktest
