// The engine's dispatcher, its tick handlers, the stop, the taking of the next queued row, the page
// parsing step, the end of a run, the abort and the pause prompt.
#include "linktest/engine/Engine.h"

#include "linktest/testdb/ConnectionCaches.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "platform/ipinfo/Resolver.h"
#include "platform/locale/Locale.h"

#include <cassert>

namespace linktest {

Engine::Engine(const EngineParts& parts)
    : m_parts(parts), m_view(parts.view ? parts.view : &m_nullView),
      m_http(parts.tcp, this, parts.parseFile, m_view, parts.clock),
      m_history(parts.clock ? parts.clock : &systemClock())
{
    if (m_parts.dns != nullptr) {
        m_parts.dns->setEventSink(this);
    }
}

Engine::~Engine()
{
    if (m_parts.dns != nullptr) {
        m_parts.dns->setEventSink(nullptr);
    }
}

void Engine::setOptions(const HttpOptions& options)
{
    m_http.setOptions(options);
}

void Engine::label(const char* name, const std::string& text)
{
    m_view->setLabelText(name, text);
}

void Engine::command(const char* name, bool enabled)
{
    m_view->setCommandEnabled(name, enabled);
}

// ---- timers ----

void Engine::setTimerInterval(int milliseconds)
{
    m_parts.miscTimer->setInterval(milliseconds);
}

void Engine::enableTimer()
{
    m_parts.miscTimer->setEnabled(true);
}

void Engine::disableTimer()
{
    m_parts.miscTimer->setEnabled(false);
}

void Engine::ScheduleEngineStep(int milliseconds)
{
    m_parts.miscTimer->setInterval(milliseconds);
    program().timerMode = TimerMode::EngineStep;
    m_parts.miscTimer->setEnabled(true);
}

void Engine::startRun(bool continued)
{
    m_history.ResetServerLoad();
    m_stopRequest = false;
    m_dnsPending = false;
    m_hostRowPending = false;
    m_state = EngineState::GetNextURL;
    program().appState = 3;
    program().timerMode = TimerMode::EngineStep;
    m_parts.miscTimer->setInterval(continued ? kContinueInterval : kStepInterval);
    if (m_parts.clockTimer != nullptr) {
        m_parts.clockTimer->setInterval(kClockInterval);
        m_parts.clockTimer->setEnabled(true);
    }
    m_parts.miscTimer->setEnabled(true);
}

void Engine::StopCommand()
{
    if (program().appState != 3) {
        return;
    }
    label("lblStatus", "Waiting to Stop");
    command("cmdRun", false);
    command("mnuRun", false);
    m_stopRequest = true;
}

void Engine::onMiscTick()
{
    // A step yields to the event loop only while the timer is off, so a tick inside a step means a
    // re-arm came too early: drop it rather than run two steps at once.
    assert(!m_inTick);
    if (m_inTick) {
        return;
    }
    m_inTick = true;
    m_parts.miscTimer->setEnabled(false);
    program().tickSeen = true;
    switch (program().timerMode) {
    case TimerMode::SplashTimeOut:
        program().timerMode = TimerMode::Nothing;
        break;
    case TimerMode::Blink:
        m_view->toggleOperationBold();
        m_parts.miscTimer->setEnabled(true);
        break;
    case TimerMode::EngineStep:
        ProcessNextStep();
        break;
    case TimerMode::TransactionStep:
        m_http.StepRequestState();
        break;
    default:
        break;
    }
    m_inTick = false;
}

void Engine::onClockTick()
{
    if (m_parts.clockTimer != nullptr) {
        m_parts.clockTimer->setEnabled(false);
    }
    ElapsedTime& elapsed = elapsedTime();
    elapsed.minutes += 1;
    if (elapsed.minutes >= 60) {
        elapsed.minutes = 0;
        elapsed.hours += 1;
    }
    m_clockTicked = true;
    if (m_parts.clockTimer != nullptr) {
        m_parts.clockTimer->setEnabled(true);
    }
}

bool Engine::SaveElapsedTime()
{
    if (!m_clockTicked) {
        return true;
    }
    const ElapsedTime elapsed = elapsedTime();
    if (!UpdateINI("Minutes", std::to_string(elapsed.minutes)) ||
        !UpdateINI("Hours", std::to_string(elapsed.hours))) {
        m_state = EngineState::Aborted;
        return false;
    }
    testSettings().Minutes = static_cast<std::int16_t>(elapsed.minutes);
    testSettings().Hours = static_cast<std::int16_t>(elapsed.hours);
    m_clockTicked = false;
    return true;
}

// ---- the DNS events ----

void Engine::onRequestComplete(int request, int code, const std::string& text)
{
    (void)request;
    onError(code, text);
}

void Engine::onError(int code, const std::string& text)
{
    // Only the answer to this engine's own lookup, while it waits with the timer off, may re-arm the
    // timer: a late answer must not start a second chain of steps.
    if (m_parts.miscTimer->isEnabled() || !m_dnsPending) {
        return;
    }
    m_dnsPending = false;
    m_lastErrorCode = ipinfo::programErrorNumber(code);
    m_lastErrorText = text;
    m_parts.miscTimer->setInterval(kDnsEventInterval);
    m_parts.miscTimer->setEnabled(true);
}

// ---- the dispatcher ----

void Engine::ProcessNextStep()
{
    bool rearm = true;
    switch (m_state) {
    case EngineState::GetNextURL:
        if (!SaveElapsedTime()) {
            rearm = false;
            break;
        }
        if (m_stopRequest) {
            takeStop();
            rearm = false;
            break;
        }
        label("lblDocProc", "No Document in Process");
        label("lblBytesCount", "");
        ProcessGetNextURL();
        break;
    case EngineState::QuickCheckURL:
        ProcessQuickCheckURL();
        break;
    case EngineState::ParseURL:
        ProcessParseURL();
        break;
    case EngineState::NameAnchorCheck:
        ProcessNameAnchorCheck();
        break;
    case EngineState::CheckForHostIP:
        ProcessCheckForHostIP();
        break;
    case EngineState::StartDNSLookup:
        ProcessStartDNSLookup();
        rearm = false;
        break;
    case EngineState::FinishDNSLookup:
        ProcessFinishDNSLookup();
        break;
    case EngineState::MakeBaseHostEntry:
        ProcessMakeBaseHostEntry();
        break;
    case EngineState::CreateHostIP:
        ProcessCreateHostIP();
        break;
    case EngineState::ExcludedBeforeRobots:
    case EngineState::ExcludedAfterRobots:
        if (m_stopRequest) {
            m_state = EngineState::GetNextURL;
            break;
        }
        label("lblDocProc", "No Document in Process");
        label("lblBytesCount", "");
        ProcessCheckIfExcluded(m_state == EngineState::ExcludedBeforeRobots ? 1 : 2);
        break;
    case EngineState::CheckForRobotFile:
        if (m_stopRequest) {
            m_state = EngineState::GetNextURL;
            break;
        }
        ProcessCheckForRobotFile();
        rearm = false;
        break;
    case EngineState::RobotFileResult:
        ProcessRobotFileResult();
        break;
    case EngineState::TestThisURL:
        ProcessTestThisURL();
        rearm = false;
        break;
    case EngineState::CheckHeadResult:
        ProcessCheckHeadResult();
        break;
    case EngineState::DoGetForHead:
        ProcessDoGetForHead();
        rearm = false;
        break;
    case EngineState::CheckGetForHeadResult:
        ProcessCheckGetForHeadResult();
        break;
    case EngineState::DoAGet:
        ProcessDoAGet();
        rearm = false;
        break;
    case EngineState::CheckGetResult:
        ProcessCheckGetResult();
        break;
    case EngineState::ParseDocument:
    case EngineState::CollectNameAnchors:
        ProcessParseDocument(m_state == EngineState::ParseDocument);
        break;
    case EngineState::FinalCleanup:
        if (!ProcessFinalCleanup()) {
            m_state = EngineState::Aborted;
        }
        break;
    case EngineState::AutoReports:
        label("lblURL", "");
        if (!CloseDataBase()) {
            m_state = EngineState::Aborted;
        } else {
            ProcessAutoReports();
        }
        break;
    case EngineState::Completed:
        if (m_parts.clockTimer != nullptr) {
            m_parts.clockTimer->setEnabled(false);
        }
        emptyParseFile();
        ShowTestCompleted();
        operation("Completed");
        label("lblStatus", "Finished");
        if (program().exitAfterRun) {
            m_view->endProgram();
        }
        rearm = false;
        break;
    case EngineState::Aborted:
        abortRun();
        rearm = false;
        break;
    default:
        rearm = false;
        break;
    }
    if (rearm) {
        ScheduleEngineStep(kStepInterval);
    }
}

// ---- state 0 and the stop ----

void Engine::takeStop()
{
    if (m_parts.clockTimer != nullptr) {
        m_parts.clockTimer->setEnabled(false);
    }
    program().appState = 4;
    emptyParseFile();
    if (!CloseDataBase()) {
        m_state = EngineState::Aborted;
        ScheduleEngineStep(kStepInterval);
        return;
    }
    // The queue selection and the last page number belong to the closed connection.
    clearConnectionCaches();
    m_stopRequest = false;
    label("lblStatus", "Stopped");
    operation("Stopped");
    label("lblURL", "");
    m_view->setDBState("Incomplete Test");
    m_view->setCommandCaption("cmdRun", "Continue");
    m_view->setCommandCaption("mnuRun", "C&ontinue");
    for (const char* name : {"cmdRun", "mnuRun", "cmdClose", "mnuClose", "cmdReports", "mnuRptMgr",
                             "mnuBrowser", "mnuSelectReport", "cmdTessaron", "mnuTessaron"}) {
        command(name, true);
    }
}

void Engine::ProcessGetNextURL()
{
    operation("Get next URL to test");
    m_entry = SiteEntry{};
    m_nameAnchor = false;
    m_hostRowPending = false;
    if (!GetNextURLToTest(m_entry)) {
        m_state = EngineState::Aborted;
        return;
    }
    if (m_entry.RecNumber != 0) {
        label("lblService", "");
        label("lblHost", "");
        label("lblHostIP", "");
        label("lblPort", "");
        label("lblURL", MaskURLCredentials(m_entry.FullRefURL));
        m_state = EngineState::QuickCheckURL;
    } else {
        m_state = EngineState::FinalCleanup;
    }
}

// ---- states 19 and 20 ----

void Engine::ProcessParseDocument(bool parse)
{
    bool ok = true;
    if (m_hooks.parseDocument) {
        ok = m_hooks.parseDocument(parse, m_entry, m_working, *m_parts.parseFile);
    }
    m_parts.parseFile->close();
    if (!ok) {
        m_state = EngineState::Aborted;
        return;
    }
    m_working.NameAnchors = true;
    m_state = UpdateUniqueURL(m_working) ? EngineState::QuickCheckURL : EngineState::Aborted;
}

// ---- the end of a run ----

bool Engine::ProcessFinalCleanup()
{
    operation("Final Cleanup");
    const bool cleaned = m_hooks.finalCleanUp ? m_hooks.finalCleanUp() : true;
    if (cleaned) {
        const Clock& clock = m_parts.clock ? *m_parts.clock : systemClock();
        testSettings().RunFinished = loc::formatDateTime(clock.wallNow());
        if (UpdateINI("RunFinished", testSettings().RunFinished)) {
            m_state = EngineState::AutoReports;
            return true;
        }
    }
    m_view->setDBState("Test Not Completed");
    return false;
}

void Engine::ProcessAutoReports()
{
    const TestSettings& s = testSettings();
    if ((s.HTMLReport || s.PrintedReport) && m_hooks.autoReports) {
        operation("Preparing Reports");
        m_view->setBusyPointer(true);
        m_view->processPendingEventsOnce();
        m_hooks.autoReports();
    }
    m_view->setActive("");
    m_view->setBusyPointer(false);
    m_state = EngineState::Completed;
}

void Engine::ShowTestCompleted()
{
    m_view->setDBState("Test Completed");
    for (const char* name : {"cmdNewRun", "mnuNewSiteTest", "cmdReRun", "mnuReTest"}) {
        command(name, true);
    }
    command("cmdRun", false);
    command("mnuRun", false);
    for (const char* name : {"cmdClose", "mnuClose", "cmdReports", "mnuRptMgr", "mnuBrowser",
                             "mnuSelectReport", "cmdTessaron", "mnuTessaron"}) {
        command(name, true);
    }
    m_stopRequest = false;
    program().appState = 0;
    m_view->setCommandCaption("cmdRun", "Run");
    m_view->setCommandCaption("mnuRun", "&Run");
}

void Engine::abortRun()
{
    if (m_parts.clockTimer != nullptr) {
        m_parts.clockTimer->setEnabled(false);
    }
    m_view->setDBState("Test Not Completed");
    operation("Test aborted - database or file error");
    for (const char* name : {"cmdNewRun", "mnuNewSiteTest", "cmdReRun", "mnuReTest", "cmdRun", "mnuRun",
                             "cmdReports", "mnuRptMgr", "mnuBrowser", "mnuSelectReport"}) {
        command(name, false);
    }
    for (const char* name : {"cmdClose", "mnuClose", "cmdTessaron", "mnuTessaron"}) {
        command(name, true);
    }
    m_stopRequest = false;
    program().appState = 0;
    emptyParseFile();
    if (database().isOpen()) {
        CloseDataBase(); // its failure changes nothing now
    }
    if (program().unattended) {
        program().exitStatus = 1;
    }
}

// The last answer stays in the parse file only while its run needs it.
void Engine::emptyParseFile()
{
    if (m_parts.parseFile != nullptr) {
        m_parts.parseFile->emptyFile(); // a file that cannot be emptied is rewritten by the next request
    }
}

// ---- the pause prompt ----

bool Engine::AskPauseOnWinsockError()
{
    const int code = m_http.lastErrorCode();
    if (code != kDroppedConnection) {
        return false;
    }
    const std::string text = joinLines({"Winsock reports a communications error:",
                                        "Error: " + std::to_string(code) + " " + m_http.lastErrorText(),
                                        "(This error usually indicates a dropped connection)",
                                        "You can pause processing while you correct the problem",
                                        "OR you can continue processing (and record the error)",
                                        "              Do you wish to pause now?",
                                        "(Select 'Yes' to pause, 'No' to continue processing)"});
    // Unattended runs take No: the error is recorded and the run goes on.
    const MsgAnswer answer = prompter().ask(text, MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::No);
    if (answer != MsgAnswer::Yes) {
        return false;
    }
    if (!m_stopRequest) {
        StopCommand();
        m_stopRequest = true;
    }
    m_state = EngineState::GetNextURL;
    return true;
}

} // namespace linktest
