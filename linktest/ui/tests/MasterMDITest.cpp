#include "linktest/ui/MasterMDI.h"

#include "linktest/ui/MessageWindow.h"
#include "linktest/ui/Splash.h"
#include "linktest/ui/Twips.h"
#include "platform/files/ProgramFolders.h"
#include "platform/help/HelpWindow.h"
#include "platform/ipinfo/IPInfo.h"
#include "platform/ipport/IPPort.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

using linktest::MasterMDI;
using Command = linktest::MasterMDI::Command;
using namespace linktest::uitest;
namespace fs = std::filesystem;

namespace {

// A child window that refuses to close, as the control screen does during a run.
class StubbornChild : public QWidget
{
public:
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

} // namespace

class MasterMDITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        linktest::ResetProgramState();
        startFolder = fs::current_path().string();
        programFolder = fs::current_path() / "program";
        fs::remove_all(programFolder);
        fs::create_directories(programFolder);
        files::setProgramFolder(programFolder.string());
    }
    void TearDown() override
    {
        help::closeAll();
        QDir::setCurrent(QString::fromStdString(startFolder));
    }

    // A main window after a normal start-up without command line.
    std::unique_ptr<MasterMDI> loaded(const QStringList& args = {})
    {
        auto w = std::make_unique<MasterMDI>();
        w->setSplashTimeout(1);
        w->hooks().autoStartTest = [this] { ++autoStarts; };
        loadResult = w->load(args);
        return w;
    }

    ScriptedPrompter boxes;
    std::string startFolder;
    fs::path programFolder;
    bool loadResult = false;
    int autoStarts = 0;
};

TEST_F(MasterMDITest, MenusInOrderWithTheirTexts)
{
    MasterMDI w;
    EXPECT_EQ(w.windowTitle(), "Tessaron Link Test Version 2.1.12");
    struct Menu
    {
        const char* name;
        const char* text;
        std::vector<std::pair<const char*, const char*>> items; // text "-": a separator
    };
    const std::vector<Menu> expected = {
        {"mnufile",
         "&File",
         {{"mnuNewTest", "&New Test Database"},
          {"mnuOpenPrev", "&Open Test Database"},
          {"mnuDelayedStart", "&Delayed Start Setup"},
          {"mnuDiv1", "-"},
          {"mnuClose", "&Close Database"},
          {"mnuDiv2", "-"},
          {"mnuExit", "&Exit"}}},
        {"mnuControl",
         "&Control",
         {{"mnuRun", "&Start"},
          {"mnuDiv3", "-"},
          {"mnuNewSiteTest", "&New Test of Site"},
          {"mnuReTest", "&Recheck the Site"}}},
        {"mnuReports",
         "&Reports",
         {{"mnuSelectReport", "&Select"},
          {"mnuBrowser", "&View in Browser"},
          {"mnuRptMgr", "&Report Manager"}}},
        {"mnuMisc", "&Miscellaneous", {{"mnuTessaron", "&News"}, {"mnuWinsock", "&Winsock"}}},
        {"mnuWindows", "&Windows", {{"mnuCascade", "&Cascade"}, {"mnuChildren", "Windows"}}},
        {"mnuHelp", "&Help", {{"mnuHelpFile", "&Help"}, {"mnuHelpAbout", "Help &About"}}},
    };
    const QList<QAction*> bar = w.menuBar()->actions();
    ASSERT_EQ(bar.size(), int(expected.size()));
    for (size_t m = 0; m < expected.size(); ++m) {
        QMenu* menu = bar[int(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), expected[m].name);
        EXPECT_EQ(bar[int(m)]->text(), expected[m].text);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), int(expected[m].items.size())) << expected[m].name;
        for (int i = 0; i < int(items.size()); ++i) {
            const auto& [name, text] = expected[m].items[size_t(i)];
            EXPECT_EQ(items[i]->objectName(), name);
            if (QLatin1String(text) == QLatin1String("-")) {
                EXPECT_TRUE(items[i]->isSeparator()) << name;
            } else {
                EXPECT_EQ(items[i]->text(), text) << name;
            }
            EXPECT_TRUE(items[i]->shortcut().isEmpty()) << name;
        }
    }
}

TEST_F(MasterMDITest, ToolbarButtonsInFourFramesAndTheirActions)
{
    MasterMDI w;
    struct Button
    {
        const char* frame;
        const char* name;
        const char* text;
        Command command;
        const char* menuItem;
    };
    const Button buttons[] = {
        {"SSFrame1", "cmdNewTest", "New", Command::NewTest, "mnuNewTest"},
        {"SSFrame1", "cmdPrevious", "Open", Command::OpenPrev, "mnuOpenPrev"},
        {"SSFrame1", "cmdClose", "Close", Command::Close, "mnuClose"},
        {"SSFrame2", "cmdRun", "Start", Command::Run, "mnuRun"},
        {"SSFrame2", "cmdNewRun", "New Test", Command::NewSiteTest, "mnuNewSiteTest"},
        {"SSFrame2", "cmdReRun", "Recheck", Command::ReTest, "mnuReTest"},
        {"SSFrame3", "cmdReports", "Select", Command::Reports, "mnuSelectReport"},
        {"SSFrame4", "cmdTessaron", "News", Command::News, "mnuTessaron"},
        {"SSFrame4", "cmdWinsock", "Winsock", Command::Winsock, "mnuWinsock"},
    };
    int previousRight = -1;
    for (const Button& b : buttons) {
        auto* button = w.findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button->parentWidget()->objectName(), b.frame) << b.name;
        EXPECT_EQ(button->parentWidget()->parentWidget()->objectName(), "pctToolBar");
        EXPECT_EQ(w.button(b.command), button);
        EXPECT_EQ(w.action(b.command)->objectName(), b.menuItem);
        const int left = button->mapTo(&w, QPoint(0, 0)).x();
        EXPECT_GT(left, previousRight) << b.name << " stands right of the one before";
        previousRight = left + button->width() - 1;
    }
    EXPECT_TRUE(w.button(Command::NewTest)->isDefault());
    for (Command c : {Command::DelayedStart, Command::Exit, Command::Browser, Command::RptMgr,
                      Command::Cascade, Command::HelpFile, Command::HelpAbout})
        EXPECT_EQ(w.button(c), nullptr);
    for (const char* name :
         {"pnlActive", "pnlDBState", "pnlDBShow", "Line1", "Line2", "pctStatus", "mdiArea"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_NE(w.findChild<QObject*>("ctlIPInfo1"), nullptr);
    EXPECT_NE(w.findChild<QObject*>("ctlIPPort1"), nullptr);
}

TEST_F(MasterMDITest, OneHandlerPerCommandForMenuItemAndButton)
{
    MasterMDI w;
    int runs = 0;
    w.hooks().run = [&runs] { ++runs; };
    w.button(Command::Run)->click();
    w.action(Command::Run)->trigger();
    EXPECT_EQ(runs, 2);

    w.setCommandEnabled(Command::Run, false);
    EXPECT_FALSE(w.button(Command::Run)->isEnabled());
    w.button(Command::Run)->click();
    EXPECT_EQ(runs, 2) << "a disabled button does nothing";
    w.setCommandEnabled(Command::Run, true);
    EXPECT_TRUE(w.button(Command::Run)->isEnabled());

    w.setCommandCaption(Command::Run, "Stop", "&Stop");
    EXPECT_EQ(w.button(Command::Run)->text(), "Stop");
    EXPECT_EQ(w.action(Command::Run)->text(), "&Stop");

    // Commands without a handler yet are harmless.
    w.button(Command::News)->click();
    w.action(Command::RptMgr)->trigger();
}

TEST_F(MasterMDITest, StartUpEnablesCommandsAsTheTableSays)
{
    auto w = loaded();
    ASSERT_TRUE(loadResult);
    struct Row
    {
        Command command;
        bool enabled;
    };
    const Row rows[] = {
        {Command::NewTest, true},      {Command::OpenPrev, true}, {Command::DelayedStart, true},
        {Command::Close, false},       {Command::Exit, true},     {Command::Run, false},
        {Command::NewSiteTest, false}, {Command::ReTest, false},  {Command::Reports, false},
        {Command::Browser, false},     {Command::RptMgr, false},  {Command::News, true},
        {Command::Winsock, true},      {Command::Cascade, true},  {Command::HelpFile, true},
        {Command::HelpAbout, true},
    };
    for (const Row& r : rows) {
        QAction* a = w->action(r.command);
        EXPECT_EQ(a->isEnabled(), r.enabled) << a->objectName().toStdString();
        if (QPushButton* b = w->button(r.command)) {
            EXPECT_EQ(b->isEnabled(), r.enabled) << b->objectName().toStdString();
        }
    }
    EXPECT_EQ(linktest::program().appState, 0);
    EXPECT_FALSE(linktest::program().automaticStart);
    EXPECT_FALSE(linktest::program().unattended);
    EXPECT_EQ(linktest::program().helpFile, programFolder.string() + "/tesshelp21.html");
    EXPECT_EQ(fs::current_path(), programFolder);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MasterMDITest, TimersOffAtLoadAndWindowSizedAndCentred)
{
    {
        MasterMDI fresh;
        for (QTimer* t : {fresh.tmrMisc(), fresh.tmrClock(), fresh.tmrDelayedStart()}) {
            EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
            EXPECT_TRUE(t->isSingleShot());
        }
        EXPECT_EQ(fresh.tmrClock()->interval(), 60000);
        // A coarse timer may fire 5 % early, which cut every response wait and retry pause short.
        EXPECT_EQ(fresh.tmrMisc()->timerType(), Qt::PreciseTimer);
        EXPECT_EQ(fresh.tmrClock()->timerType(), Qt::PreciseTimer);
    }
    auto w = loaded();
    ASSERT_TRUE(loadResult);
    for (const char* name : {"tmrMisc", "tmrClock", "tmrDelayedStart"}) {
        auto* t = w->findChild<QTimer*>(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_FALSE(t->isActive()) << name;
    }
    EXPECT_EQ(linktest::program().timerMode, linktest::TimerMode::Nothing) << "the splash time-out is over";
    EXPECT_EQ(w->findChild<linktest::Splash*>(), nullptr) << "the splash is unloaded";
    EXPECT_EQ(w->size(), QSize(640, 480));
    EXPECT_EQ(w->minimumSize(), linktest::twipsToPixels(8200, 5215, w.get()));
    const QRect screen = linktest::screenOf(w.get())->geometry();
    const QPoint off = w->frameGeometry().center() - screen.center();
    EXPECT_LE(std::abs(off.x()), 1);
    EXPECT_LE(std::abs(off.y()), 1);
}

TEST_F(MasterMDITest, StatusPanelsFollowTheBarsWidth)
{
    MasterMDI w;
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    QWidget* bar = w.findChild<QWidget*>("pctStatus");
    const int showW = linktest::twipsToPixelsX(2835, &w), stateW = linktest::twipsToPixelsX(1935, &w);
    EXPECT_EQ(bar->height(), linktest::twipsToPixelsY(315, &w));
    EXPECT_EQ(w.pnlDBShow()->geometry(), QRect(bar->width() - showW, 0, showW, bar->height()));
    EXPECT_EQ(w.pnlDBState()->geometry(), QRect(bar->width() - showW - stateW, 0, stateW, bar->height()));
    EXPECT_EQ(w.pnlActive()->geometry(), QRect(0, 0, bar->width() - showW - stateW, bar->height()));
    EXPECT_EQ(w.findChild<QWidget*>("Line1")->width(), bar->width() + linktest::twipsToPixelsX(15, &w));
}

TEST_F(MasterMDITest, SplashTimeOutIsTimerModeOne)
{
    MasterMDI w;
    w.ShowSplash();
    auto* splash = w.findChild<linktest::Splash*>();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->isModal());
    EXPECT_EQ(splash->height(), linktest::twipsToPixelsY(linktest::Splash::kSplashHeightTwips, splash));
    EXPECT_GE(splash->okButton()->y(), splash->height()) << "the start-up splash shows no usable OK";
    EXPECT_EQ(linktest::program().timerMode, linktest::TimerMode::SplashTimeOut);
    EXPECT_FALSE(linktest::program().tickSeen);
    EXPECT_TRUE(w.tmrMisc()->isActive());
    EXPECT_EQ(w.tmrMisc()->interval(), 5000);

    SignalCounter ticks(&w, &MasterMDI::miscTicked);
    w.tmrMisc()->start(1);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_EQ(ticks.lastInt(), 1);
    EXPECT_EQ(linktest::program().timerMode, linktest::TimerMode::Nothing);
    EXPECT_TRUE(linktest::program().tickSeen);
    EXPECT_FALSE(w.tmrMisc()->isActive());
}

TEST_F(MasterMDITest, BlinkIsTimerModeTwoAndEngineStepsGoToTheirHook)
{
    MasterMDI w;
    auto* screen = new QWidget;
    auto* op = new QLabel("Running", screen);
    op->setObjectName("lblOperation");
    w.mdiArea()->addSubWindow(screen);
    const bool boldBefore = op->font().bold();

    SignalCounter ticks(&w, &MasterMDI::miscTicked);
    linktest::program().timerMode = linktest::TimerMode::Blink;
    w.tmrMisc()->setInterval(1);
    w.tmrMisc()->start();
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_NE(op->font().bold(), boldBefore);
    EXPECT_TRUE(w.tmrMisc()->isActive()) << "the blink re-arms itself";
    EXPECT_EQ(w.tmrMisc()->interval(), 1);
    ASSERT_TRUE(ticks.wait(5000));
    EXPECT_EQ(op->font().bold(), boldBefore);
    w.tmrMisc()->stop();

    using linktest::TimerMode;
    std::vector<TimerMode> steps;
    w.hooks().engineStep = [&](TimerMode mode) { steps.push_back(mode); };
    for (TimerMode mode :
         {TimerMode::EngineStep, TimerMode::TransactionStep, TimerMode::Nothing, static_cast<TimerMode>(7)}) {
        linktest::program().timerMode = mode;
        w.tmrMisc()->start(1);
        ASSERT_TRUE(ticks.wait(5000));
        EXPECT_FALSE(w.tmrMisc()->isActive()) << "each tick disables the timer first";
    }
    EXPECT_EQ(steps, (std::vector<TimerMode>{TimerMode::EngineStep, TimerMode::TransactionStep}));
}

TEST_F(MasterMDITest, AboutWindowAtFullHeightWithItsTexts)
{
    MasterMDI w;
    bool seen = false;
    whenModalAppears([&](QWidget* modal) {
        auto* about = qobject_cast<linktest::Splash*>(modal);
        if (!about) {
            modal->close();
            return;
        }
        seen = true;
        EXPECT_EQ(about->windowTitle(), "Tessaron");
        EXPECT_EQ(about->findChild<QLabel*>("Label10")->text(), "Version 2.1.12");
        EXPECT_EQ(about->findChild<QLabel*>("Label3")->text(),
                  "Tessaron checks all your Web links\nand reports the broken ones to you.");
        EXPECT_EQ(about->findChild<QLabel*>("lblMaker")->text(), "Quendal Software");
        QPushButton* ok = about->findChild<QPushButton*>("Command1");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_LE(ok->geometry().bottom(), about->height() - 1) << "the about window shows its OK";
        ok->click();
    });
    w.action(Command::HelpAbout)->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(MasterMDITest, MessageWindowShowsPlainTextCentredOverTheMainWindow)
{
    MasterMDI w;
    w.setGeometry(100, 80, 700, 500);
    w.show();
    std::string shown;
    QString title;
    QPoint offset;
    whenModalAppears([&](QWidget* modal) {
        title = modal->windowTitle();
        auto* label = modal->findChild<QLabel*>("lblMessage");
        shown = label->text().toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        offset = modal->frameGeometry().center() - w.frameGeometry().center();
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    linktest::ShowMessage("Line one <b>not bold</b>\r\nLine two");
    EXPECT_EQ(title, "Tessaron Link Test");
    EXPECT_EQ(shown, "Line one <b>not bold</b>\nLine two");
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(MasterMDITest, WinsockCommandShowsTheSocketLibrary)
{
    MasterMDI w;
    EXPECT_FALSE(w.ctlIPInfo1()->enabled());
    std::string shown;
    whenModalAppears([&](QWidget* modal) {
        shown = modal->findChild<QLabel*>("lblMessage")->text().toStdString();
        modal->findChild<QPushButton*>("cmdOK")->click();
    });
    w.button(Command::Winsock)->click();
    EXPECT_TRUE(w.ctlIPInfo1()->enabled());
    EXPECT_EQ(shown, "Winsock Information: \n      " + w.ctlIPInfo1()->description() +
                         "\nWinsock Status: \n      " + w.ctlIPInfo1()->systemStatus());
    EXPECT_NE(shown.find("      POSIX sockets"), std::string::npos) << shown;
    EXPECT_NE(shown.find("      Running"), std::string::npos) << shown;
}

TEST_F(MasterMDITest, HelpOpensTheContentsOrSaysTheFileIsMissing)
{
    auto w = loaded();
    ASSERT_TRUE(loadResult);
    const std::string helpFile = programFolder.string() + "/tesshelp21.html";
    w->action(Command::HelpFile)->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Cannot find the " + helpFile + " file.");
    EXPECT_EQ(boxes.boxes[0].icon, linktest::MsgIcon::Exclamation);
    EXPECT_EQ(help::HelpWindow::find(helpFile), nullptr);

    fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "res" / "tesshelp21.html", helpFile);
    w->action(Command::HelpFile)->trigger();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    help::HelpWindow* hw = help::HelpWindow::find(helpFile);
    ASSERT_NE(hw, nullptr);
    EXPECT_TRUE(hw->isVisible());
    EXPECT_EQ(hw->currentAnchor(), "contents");
    EXPECT_EQ(hw->windowTitle(), "Tessaron Link Test Help");
}

TEST_F(MasterMDITest, CommandLineCases)
{
    const fs::path dbDir = fs::path(startFolder) / "dbs" / "my-xtests";
    fs::create_directories(dbDir);
    const std::string db = (dbDir / "site.mdb").string();
    std::ofstream(db) << "x";
    const std::string missing = (dbDir / "gone.mdb").string();

    struct Case
    {
        QStringList args;
        bool loads;
        bool exitAfterRun;
        std::string path; // automatic-start path when it loads
        std::string box;  // the one box shown when it does not
    };
    const Case cases[] = {
        {{"-x", QString::fromStdString(db)}, true, true, db, ""},
        {{QString::fromStdString(db), "-x"}, true, true, db, ""},
        {{"-X", QString::fromStdString(db)}, true, true, db, ""},
        {{QString::fromStdString(db), "-X"}, true, true, db, ""},
        // "-x" inside the path is part of it.
        {{QString::fromStdString(db)}, true, false, db, ""},
        // A relative path is taken from the folder the program started in.
        {{"dbs/my-xtests/site.mdb"}, true, false, db, ""},
        {{"-x", QString::fromStdString(missing)},
         false,
         true,
         "",
         "Command Line Error\r\nThe database file -x " + missing + " was not found!"},
        {{QString::fromStdString(missing)},
         false,
         false,
         "",
         "Command Line Error\r\nThe database file " + missing + " was not found!"},
        {{"-x"}, false, true, "", "Command Line Error\r\nThe database file -x was not found!"},
        {{QString::fromStdString(dbDir.string())},
         false,
         false,
         "",
         "Command Line Error\r\nThe database file " + dbDir.string() + " was not found!"},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.join(" ").toStdString();
        SCOPED_TRACE(label);
        linktest::ResetProgramState();
        QDir::setCurrent(QString::fromStdString(startFolder));
        boxes.boxes.clear();
        autoStarts = 0;
        auto w = loaded(c.args);
        EXPECT_EQ(loadResult, c.loads);
        EXPECT_TRUE(linktest::program().unattended);
        EXPECT_EQ(linktest::program().exitAfterRun, c.exitAfterRun);
        EXPECT_FALSE(w->isVisible());
        if (c.loads) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(linktest::program().automaticStart);
            EXPECT_EQ(linktest::program().automaticStartPath, c.path);
            EXPECT_EQ(autoStarts, 1);
            EXPECT_EQ(linktest::program().exitStatus, 0);
            EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, c.box);
            EXPECT_EQ(boxes.boxes[0].icon, linktest::MsgIcon::Critical);
            EXPECT_EQ(boxes.boxes[0].buttons, linktest::MsgButtons::Ok);
            EXPECT_TRUE(boxes.boxes[0].title.empty()) << "the program title";
            EXPECT_NE(linktest::program().exitStatus, 0);
            EXPECT_EQ(autoStarts, 0);
        }
        EXPECT_EQ(w->findChild<linktest::Splash*>(), nullptr);
    }
}

TEST_F(MasterMDITest, ShutDownStopsTimersAndIsRefusedWhileSomethingRuns)
{
    auto w = loaded();
    ASSERT_TRUE(loadResult);
    w->show();
    SignalCounter done(w.get(), &MasterMDI::shutDownDone);

    // A yielding operation (set-up, report, database creation) refuses the close.
    linktest::program().unattended = true; // the refusal text then goes to the prompter
    {
        linktest::YieldingOperation busy;
        EXPECT_FALSE(w->close());
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "You must stop the test before closing the screen or ending the program");

    // A child that refuses (the control screen during a run) cancels the shut-down.
    auto* child = new StubbornChild;
    w->mdiArea()->addSubWindow(child)->show();
    EXPECT_FALSE(w->close());
    EXPECT_EQ(done.count(), 0);

    child->refuse = false;
    w->tmrMisc()->start(60000);
    w->tmrClock()->start();
    w->tmrDelayedStart()->start(10000);
    w->ctlIPInfo1()->setEnabled(true);
    w->ctlIPInfo1()->setRequest(7);
    w->ctlIPPort1()->setEnabled(true);
    w->action(Command::Exit)->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(w->ctlIPPort1()->enabled());
    EXPECT_FALSE(w->ctlIPPort1()->connected());
    for (QTimer* t : {w->tmrMisc(), w->tmrClock(), w->tmrDelayedStart()})
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    EXPECT_FALSE(w->ctlIPInfo1()->enabled());
    EXPECT_EQ(w->ctlIPInfo1()->request(), 0);
    EXPECT_FALSE(linktest::program().databaseOpen);
}

TEST_F(MasterMDITest, AutomaticStartWithoutItsRunOpensTheDatabaseAndEndsAnUnattendedRunThatCannot)
{
    // Not a test database: the open fails with the database layer's own message (if it has one).
    const std::string notADatabase = (fs::path(startFolder) / "notadb.mdb").string();
    std::ofstream(notADatabase) << "this is no database";
    MasterMDI w;
    w.setSplashTimeout(1);
    int runs = 0;
    w.hooks().startAutomaticRun = [&runs] { ++runs; };
    SignalCounter done(&w, &MasterMDI::shutDownDone);
    ASSERT_TRUE(w.load({"-x", QString::fromStdString(notADatabase)}));
    EXPECT_EQ(linktest::program().databasePath, notADatabase);
    EXPECT_FALSE(linktest::program().databaseOpen);
    EXPECT_EQ(runs, 0);
    EXPECT_NE(linktest::program().exitStatus, 0);
    w.showAfterLoad();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(done.wait()) << "the unattended run ends by itself";
}

TEST_F(MasterMDITest, WindowsMenuListsTheOpenChildWindows)
{
    MasterMDI w;
    w.show();
    for (const char* title : {"Control", "Report"}) {
        auto* child = new QWidget;
        child->setWindowTitle(title);
        w.mdiArea()->addSubWindow(child)->show();
    }
    auto* list = w.findChild<QMenu*>("mnuChildren");
    ASSERT_NE(list, nullptr);
    emit list->aboutToShow();
    QStringList titles;
    for (QAction* a : list->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Control", "Report"}));
    list->actions().at(0)->trigger();
    EXPECT_EQ(w.mdiArea()->activeSubWindow()->windowTitle(), "Control");
    w.action(Command::Cascade)->trigger(); // arranges without complaint
}
