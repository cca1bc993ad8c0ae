#pragma once
// The test commands of the main window and the control screen they drive: New, Open and Delayed
// Start Setup choose a test database, the opening of a test loads its options and opens the control
// screen ("Master"), and Start/Stop/Continue, New Test of Site, Recheck and Close drive the
// link-check engine. One TestCommands object lives beside the main window and plugs itself into its
// hooks().
//
// Guarantees:
//   - Which command is enabled follows one table of situations (applyCommandRow); the engine's own
//     writes at stop, completion and abort arrive through the control screen's EngineView.
//   - The control screen refuses to close while a test runs or a set-up yields.
//   - An automatic start (command line, delayed start) accepts the stored options without showing
//     them, and every box it meets takes its default answer; with "exit after run" the program ends
//     when the run is over, with exit status 0 only for a completed run.
//   - Time is read from an injectable Clock, so the delayed start can be tested without waiting.
//
//   linktest::MasterMDI window;
//   linktest::TestCommands commands(window);       // installs the hooks
//   window.load(arguments);
#include "linktest/engine/Clock.h"
#include "linktest/engine/Engine.h"
#include "linktest/engine/EngineView.h"
#include "linktest/engine/ParseFile.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/TestSetup.h"

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QMdiSubWindow;

namespace linktest {

class MasterMDI;
class NewsWindow;
class OptionsDialog;
class ReportCommands;

// The control screen: the URL under test, the current operation and the run counters.
class ControlScreen : public QWidget, public EngineView, public CounterDisplay
{
    Q_OBJECT
public:
    explicit ControlScreen(MasterMDI& main);
    ~ControlScreen() override;

    QLabel* label(const std::string& name) const;
    std::string text(const std::string& name) const;
    void setOperationBold(bool bold);
    void layoutFrames();

    // EngineView
    void setLabelText(const std::string& label, const std::string& text) override;
    void setDBState(const std::string& text) override;
    void setActive(const std::string& text) override;
    void setCommandEnabled(const std::string& command, bool enabled) override;
    void setCommandCaption(const std::string& command, const std::string& caption) override;
    void toggleOperationBold() override;
    void setBusyPointer(bool busy) override;
    void processPendingEventsOnce() override;
    void endProgram() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MasterMDI& m_main;
    QWidget* m_frames[3];
    CounterDisplay* m_previousDisplay = nullptr;
};

// The situations of the command table.
enum class CommandSituation {
    ProgramStarted,
    NewTestOpened,
    CompletedTestOpened,
    IncompleteTestOpened,
    NewTestOrRecheckChosen,
    RunStartingOrContinuing,
    StopRequested,
    Stopped,
    Completed,
    Aborted,
    ControlScreenClosed,
};
void applyCommandRow(MasterMDI& main, CommandSituation situation);

// The delayed start window: a start time of day, 24-hour clock.
class DelayWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DelayWindow(QWidget* parent = nullptr);
    QLineEdit* txtStartTime() const { return m_time; }
    void cmdOK_Click();
    // After OK: the hour and minute accepted.
    int hour = 0, minute = 0;

public slots:
    void reject() override;

private:
    QLineEdit* m_time;
};

// The check of a typed start time: empty when valid (hour and minute set), else the message.
std::string checkStartTime(const std::string& text, int& hour, int& minute);
// The clock-minute boundaries from `from` to `to` in local time (negative when `to` is earlier).
long long minuteBoundaries(std::chrono::system_clock::time_point from,
                           std::chrono::system_clock::time_point to);
// Today's date (local) at hour:minute, moved a day on when fewer than one minute boundary lies ahead.
std::chrono::system_clock::time_point delayedStartTimeFor(std::chrono::system_clock::time_point now, int hour,
                                                          int minute);

class TestCommands : public QObject, public SetupHost
{
    Q_OBJECT
public:
    explicit TestCommands(MasterMDI& main, const Clock* clock = nullptr);
    ~TestCommands() override;

    // The seams to the windows a person answers; tests replace them.
    struct Dialogs
    {
        enum FileKind { NewDatabase, OpenDatabase, DelayedDatabase };
        // A file dialog: false on Cancel; `path` the full path, `fileTitle` the name typed.
        std::function<bool(FileKind kind, std::string& path, std::string& fileTitle)> chooseFile;
        // The options dialog of an interactive opening (default: exec()).
        std::function<void(OptionsDialog& dialog)> showOptions;
        // The delayed start window: false when cancelled, else the hour and minute.
        std::function<bool(int& hour, int& minute)> askStartTime;
        // The news window (default: exec()).
        std::function<void(NewsWindow& window)> showNews;
    };
    Dialogs& dialogs() { return m_dialogs; }

    // Database commands.
    void NewTestCommand();
    void OpenCommand();
    void CreateTestDatabase();
    void RedoTestPrep();
    void SetupDelayedStart();
    void DelayedStartTick();
    void AutoStartTest();
    std::chrono::system_clock::time_point delayedStartTime() const { return m_delayedStart; }

    // The opening of a test and the test commands.
    void OpenTestSession();
    bool RecountTotals();
    void RunCommand();
    void NewSiteTestCommand();
    void ReTestCommand();
    void CloseCommand();
    // News: the news window, over the engine's TCP control and parse file; nothing while a test runs.
    void NewsCommand();

    ControlScreen* master() const { return m_screen; }
    Engine& engine() { return *m_engine; }
    ReportCommands& reports() { return *m_reports; }

    // The ".mdb" rule of the three file dialogs: a name without an extension gets ".mdb".
    static void completeDatabaseName(std::string& path, std::string& fileTitle);

    // SetupHost
    ipinfo::DnsLookup& dnsControl() override;
    ipinfo::DnsEvents* dnsEventSink() override;
    void stopStepTimer() override;
    void showOperation(const std::string& text) override;
    void showActive(const std::string& text) override;
    void showBusyPointer() override;
    std::string nowText() override;

private:
    bool delayedStartQuestion();
    bool defaultChooseFile(Dialogs::FileKind kind, std::string& path, std::string& fileTitle);
    void openControlScreen();
    bool screenMayClose();
    void screenClosed();
    void startOrRecheck(bool recheck);
    void continueRun(bool opened);
    void afterEngineTick();
    void endUnattended(int status);
    void endDelayedUnattended();
    const Clock& clock() const;

    class ScreenView;
    MasterMDI& m_main;
    const Clock* m_clock;
    std::unique_ptr<ScreenView> m_view;
    Dialogs m_dialogs;
    std::unique_ptr<EngineTimer> m_miscTimer, m_clockTimer;
    ParseFile m_parseFile;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<ReportCommands> m_reports;
    ControlScreen* m_screen = nullptr;
    QMdiSubWindow* m_sub = nullptr;
    std::chrono::system_clock::time_point m_delayedStart{};
    bool m_ending = false;
    bool m_delayedUnattended = false; // the delayed start made the program unattended
};

} // namespace linktest
