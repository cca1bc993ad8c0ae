#pragma once
// Runs a test database to its end without a window: the real TCP and DNS controls, the engine on a
// QTimer-backed step timer, the test set-up for a new test, a recheck or a continued test, and a view
// that keeps the last text of every label. Used by the end-to-end tests and the benchmark tool; not
// part of the program.
//
//   linktest::headless::HeadlessRun run;            // needs a QCoreApplication
//   run.prepareProgramFolders("/tmp/work");
//   linktest::headless::RunOutcome out = run.run("/tmp/work/site.mdb", linktest::headless::RunKind::New);
//   // out.engineState == EngineState::Completed once the site is walked
#include "linktest/engine/Engine.h"
#include "linktest/engine/PageStore.h"
#include "linktest/testdb/ProgramSettings.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/TestSetup.h"
#include "platform/ipinfo/IPInfo.h"
#include "platform/ipport/IPPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace linktest::headless {

// A single-shot QTimer as the engine's EngineTimer.
class QtEngineTimer : public EngineTimer
{
public:
    explicit QtEngineTimer(std::function<void()> onTick)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick = std::move(onTick)] {
            m_enabled = false;
            onTick();
        });
    }
    void setInterval(int milliseconds) override
    {
        m_interval = milliseconds;
        if (m_enabled) {
            m_timer.start(m_interval);
        }
    }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        if (enabled) {
            m_timer.start(m_interval);
        } else {
            m_timer.stop();
        }
    }
    bool isEnabled() const override { return m_enabled; }

private:
    QTimer m_timer;
    int m_interval = 20;
    bool m_enabled = false;
};

// Keeps the last text of every label, panel, caption and command state.
struct RecordingView : EngineView
{
    std::map<std::string, std::string> labels;
    std::map<std::string, bool> commands;
    std::map<std::string, std::string> captions;
    std::string dbState;
    bool ended = false;
    void setLabelText(const std::string& label, const std::string& text) override { labels[label] = text; }
    void setDBState(const std::string& text) override { dbState = text; }
    void setCommandEnabled(const std::string& command, bool enabled) override { commands[command] = enabled; }
    void setCommandCaption(const std::string& command, const std::string& caption) override
    {
        captions[command] = caption;
    }
    void processPendingEventsOnce() override { QCoreApplication::processEvents(); }
    void endProgram() override { ended = true; }
};

// The request settings of the loaded test (the proxy entries as the set-up completed them).
inline HttpOptions httpOptionsFromSettings()
{
    const TestSettings& s = testSettings();
    const RunLists& lists = runLists();
    HttpOptions o;
    o.Retries = s.Retries;
    o.WaitConnect = s.WaitConnect;
    o.WaitResponse = s.WaitResponse;
    o.UseProxy = s.UseProxy && s.proxyInUse;
    o.Proxy = {lists.ProxyEntry.Host, lists.ProxyEntry.IP, lists.ProxyEntry.Port};
    for (const ProxyHostEntry& e : lists.DontProxyList) {
        o.DontProxyList.push_back({e.Host, e.IP, e.Port});
    }
    o.ProxyBasic = lists.ProxyBasic;
    o.NoEMail = s.NoEMail;
    o.EMail = s.EMail;
    o.NoSpeedLimit = s.NoSpeedLimit;
    o.MaxPerMin = s.MaxPerMin;
    o.MaxAnswerBytes = programSettings().MaxAnswerBytes;
    o.AnswerDeadline = programSettings().AnswerDeadline;
    return o.normalized();
}

enum class RunKind { New, Recheck, Continue };

struct RunOutcome
{
    bool setUp = false;                     // the set-up succeeded
    std::optional<EngineState> engineState; // none when the set-up failed; GetNextURL after a stop
    bool stopped = false;                   // the run stopped (application state 4)
    bool timedOut = false;                  // the deadline passed first
    long long steps = 0;                    // engine and transaction ticks
    long long rowsTaken = 0;
    double seconds = 0;

    // The state as its number, for printing; -1 when the set-up failed.
    int stateNumber() const { return engineState ? static_cast<int>(*engineState) : -1; }
};

class HeadlessRun : private SetupHost
{
public:
    explicit HeadlessRun(const Clock* engineClock = nullptr)
        : m_misc([this] { tick(); }), m_clock([this] { m_engine->onClockTick(); })
    {
        EngineParts parts;
        parts.tcp = &m_tcp;
        parts.dns = &m_dns;
        parts.miscTimer = &m_misc;
        parts.clockTimer = &m_clock;
        parts.parseFile = &m_parseFile;
        parts.view = &view;
        parts.clock = engineClock;
        m_engine = std::make_unique<Engine>(parts);
        EngineHooks hooks;
        hooks.finalCleanUp = [] { return FinalCleanUp(); };
        hooks.parseDocument = [](bool parse, SiteEntry& entry, UniqueURLRecord& page, ParseFile& file) {
            return ParsePageIntoTest(parse, entry, page, file);
        };
        m_engine->setHooks(std::move(hooks));
    }
    ~HeadlessRun() override { m_dns.setEventSink(nullptr); }

    // Points the program-wide folders into `folder` (created) and makes the one-time set-up.
    // A new test database at `path` with these settings (start URLs "URL,,", skip URLs), closed again.
    static bool createTest(const std::string& path, const std::vector<std::string>& startURLs,
                           const std::vector<std::string>& skipURLs = {},
                           const std::function<void(TestSettings&)>& adjust = {})
    {
        program().databasePath = path;
        SetConfigDefaults();
        TestSettings& s = testSettings();
        s.TestName = "headless";
        s.URLTest.clear();
        for (const std::string& url : startURLs) {
            s.URLTest.push_back(url + ",,");
        }
        s.URLSkip = skipURLs;
        s.HTMLReport = false;
        s.PrintedReport = false;
        if (adjust) {
            adjust(s);
        }
        std::filesystem::remove(path);
        if (!CreateDataBase() || !PutINIDBData()) {
            return false;
        }
        return CloseDataBase();
    }

    static bool prepareProgramFolders(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        ProgramValues& pv = program();
        pv.programFolder = folder;
        pv.writableFolder = folder;
        pv.dataFolder = folder;
        pv.unattended = true;
        return FinishSetUp();
    }

    Engine& engine() { return *m_engine; }

    // Called after every tick of the step timer; may call engine().StopCommand().
    std::function<void(Engine&)> afterTick;
    // The longest a run may take.
    int deadlineMs = 300000;
    // Changes the request settings the run takes from its test (a smaller answer cap, say).
    std::function<void(HttpOptions&)> adjustOptions;
    RecordingView view;

    // Opens `path`, sets up the kind of run, runs it until it completes, aborts or stops.
    RunOutcome run(const std::string& path, RunKind kind)
    {
        RunOutcome out;
        ProgramValues& pv = program();
        pv.databasePath = path;
        m_parseFile.setPath(pv.parseFilePath);
        if (!OpenDataBase() || !GetINIDBData()) {
            return out;
        }
        bool ok = false;
        switch (kind) {
        case RunKind::New:
            ok = NewTestSetup(*this, true);
            break;
        case RunKind::Recheck:
            ok = ReTestSetup(*this) && NewTestSetup(*this, false);
            break;
        case RunKind::Continue:
            ok = InterruptedTestSetup(*this);
            break;
        }
        if (!ok) {
            return out;
        }
        out.setUp = true;
        HttpOptions options = httpOptionsFromSettings();
        if (adjustOptions) {
            adjustOptions(options);
        }
        m_engine->setOptions(options);
        m_steps = 0;
        m_rows = 0;
        QElapsedTimer clock;
        clock.start();
        m_engine->startRun(kind == RunKind::Continue);
        QEventLoop loop;
        m_loop = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        bool late = false;
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            late = true;
            loop.quit();
        });
        deadline.start(deadlineMs);
        if (!finished()) {
            loop.exec();
        }
        m_loop = nullptr;
        m_misc.setEnabled(false);
        m_clock.setEnabled(false);
        out.timedOut = late;
        out.engineState = m_engine->engineState();
        out.stopped = program().appState == 4;
        out.steps = m_steps;
        out.rowsTaken = m_rows;
        out.seconds = clock.nsecsElapsed() / 1e9;
        if (database().isOpen()) {
            CloseDataBase();
        }
        return out;
    }

private:
    bool finished() const
    {
        const EngineState state = m_engine->engineState();
        return !m_misc.isEnabled() &&
               (state == EngineState::Completed || state == EngineState::Aborted || program().appState == 4);
    }

    void tick()
    {
        const EngineState before = m_engine->engineState();
        const bool engineStep = program().timerMode == TimerMode::EngineStep;
        m_engine->onMiscTick();
        ++m_steps;
        if (engineStep && before == EngineState::GetNextURL &&
            m_engine->engineState() == EngineState::QuickCheckURL) {
            ++m_rows;
        }
        if (afterTick) {
            afterTick(*m_engine);
        }
        if (m_loop != nullptr && finished()) {
            m_loop->quit();
        }
    }

    // SetupHost
    ipinfo::DnsLookup& dnsControl() override { return m_dns; }
    ipinfo::DnsEvents* dnsEventSink() override { return m_engine.get(); }
    void stopStepTimer() override { m_misc.setEnabled(false); }

    ipport::IPPort m_tcp;
    ipinfo::IPInfo m_dns;
    QtEngineTimer m_misc;
    QtEngineTimer m_clock;
    ParseFile m_parseFile;
    std::unique_ptr<Engine> m_engine;
    QEventLoop* m_loop = nullptr;
    long long m_steps = 0;
    long long m_rows = 0;
};

} // namespace linktest::headless
