#pragma once
// The main window of the link-test program ("MasterMDI"): the frame that lives as long as the
// program, with the menus, the toolbar of command buttons, the three status panels, the MDI area
// where the control screen and the on-screen report open, and the window-less controls (the timers
// and the TCP and DNS controls) the engine uses.
//
// Each command is one QAction: its menu item is the action itself (objectName "mnu..."), and its
// toolbar button ("cmd...") triggers the same action and follows its enabled state, so the two are
// always enabled and disabled together. Commands that other parts of the program carry out
// (database commands, the run, reports, news) call the handlers in hooks(); an empty handler does
// nothing.
//
// load() is the start-up (command line, splash, database set-up, clean-up, size and place); the
// program then calls showAfterLoad(). Closing the window is the shut-down: the MDI children are asked
// to close first (the control screen refuses during a run), and a close is refused while a yielding
// operation runs (program().yieldingOperations).
//
//   linktest::MasterMDI w;
//   if (!w.load(arguments)) return linktest::program().exitStatus;
//   w.showAfterLoad();
//   return app.exec();
#include "linktest/testdb/ProgramValues.h"

#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QStringList>

class QLabel;
class QMdiArea;
class QMenu;
class QPushButton;
class QTimer;

namespace ipinfo {
class IPInfo;
}
namespace ipport {
class IPPort;
}

namespace linktest {

class Splash;

class MasterMDI : public QMainWindow
{
    Q_OBJECT
public:
    enum class Command {
        NewTest,      // mnuNewTest, cmdNewTest "New"
        OpenPrev,     // mnuOpenPrev, cmdPrevious "Open"
        DelayedStart, // mnuDelayedStart
        Close,        // mnuClose, cmdClose "Close"
        Exit,         // mnuExit
        Run,          // mnuRun, cmdRun "Start"
        NewSiteTest,  // mnuNewSiteTest, cmdNewRun "New Test"
        ReTest,       // mnuReTest, cmdReRun "Recheck"
        Reports,      // mnuSelectReport, cmdReports "Select"
        Browser,      // mnuBrowser
        RptMgr,       // mnuRptMgr
        News,         // mnuTessaron, cmdTessaron "News"
        Winsock,      // mnuWinsock, cmdWinsock "Winsock"
        Cascade,      // mnuCascade
        HelpFile,     // mnuHelpFile
        HelpAbout,    // mnuHelpAbout
    };
    static constexpr int kCommandCount = 16;

    // What the rest of the program plugs into the main window.
    struct Hooks
    {
        std::function<void()> newTest, openPrev, delayedStart, close, run, newSiteTest, reTest, reports,
            browser, rptMgr, news;
        // tmrMisc ticks in TimerMode EngineStep and TransactionStep.
        std::function<void(TimerMode)> engineStep;
        std::function<void()> clockTick;        // tmrClock
        std::function<void()> delayedStartTick; // tmrDelayedStart
        // Start-up with a database on the command line: opens program().automaticStartPath and starts
        // the run. Unset, the database is opened and startAutomaticRun is called.
        std::function<void()> autoStartTest;
        std::function<void()> startAutomaticRun;
    };

    explicit MasterMDI(QWidget* parent = nullptr);
    ~MasterMDI() override;

    // The one main window, or nullptr.
    static MasterMDI* instance();

    Hooks& hooks() { return m_hooks; }

    // The start-up. False when the program must end at once (program().exitStatus says how).
    bool load(const QStringList& arguments);
    // Shows the window as the start-up left it: minimised for an automatic start, maximised on a
    // small screen, else normal.
    void showAfterLoad();

    QAction* action(Command c) const;
    QPushButton* button(Command c) const; // nullptr for the commands without a button
    void setCommandEnabled(Command c, bool enabled);
    // Sets the captions of a command: the button's and the menu item's ("Stop", "&Stop").
    void setCommandCaption(Command c, const QString& buttonText, const QString& menuText);

    QLabel* pnlActive() const { return m_pnlActive; }
    QLabel* pnlDBState() const { return m_pnlDBState; }
    QLabel* pnlDBShow() const { return m_pnlDBShow; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QTimer* tmrMisc() const { return m_tmrMisc; }
    QTimer* tmrClock() const { return m_tmrClock; }
    QTimer* tmrDelayedStart() const { return m_tmrDelayedStart; }
    ipinfo::IPInfo* ctlIPInfo1() const { return m_ipInfo; }
    ipport::IPPort* ctlIPPort1() const { return m_ipPort; }

    // Shows the start-up splash and arms the 5-second time-out (TimerMode SplashTimeOut).
    void ShowSplash();
    // The commands of this window.
    void showAbout();
    void showWinsock();
    void showHelp();

    // The text the Winsock command shows.
    std::string winsockText();

    // The splash time-out in ms (5000); tests shorten it.
    void setSplashTimeout(int ms) { m_splashMs = ms; }

signals:
    // After every tick of tmrMisc has been handled, with the TimerMode it was handled in as a number.
    void miscTicked(int timerModeBefore);
    // The shut-down has run: the program ends now.
    void shutDownDone();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct CommandParts
    {
        QAction* action = nullptr;
        QPushButton* button = nullptr;
    };

    void buildMenus();
    void buildToolBar(QWidget* bar);
    void buildStatusBar(QWidget* bar);
    void connectCommands();
    void onMiscTick();
    void waitForSplashTick();
    void readCommandLine(const QStringList& arguments, const std::string& startFolder, bool& endNow);
    void shutDown();
    void fillWindowList();
    void defaultAutoStart();
    bool runStep(const char* stepText, const std::function<void()>& step);

    Hooks m_hooks;
    CommandParts m_commands[kCommandCount];
    QMenu* m_windowList = nullptr;
    QMdiArea* m_mdi = nullptr;
    QLabel* m_pnlActive = nullptr;
    QLabel* m_pnlDBState = nullptr;
    QLabel* m_pnlDBShow = nullptr;
    QTimer* m_tmrMisc = nullptr;
    QTimer* m_tmrClock = nullptr;
    QTimer* m_tmrDelayedStart = nullptr;
    ipinfo::IPInfo* m_ipInfo = nullptr;
    ipport::IPPort* m_ipPort = nullptr;
    Splash* m_splash = nullptr;
    int m_splashMs = 5000;
    bool m_startMaximized = false;
    bool m_shutDown = false;
};

} // namespace linktest
