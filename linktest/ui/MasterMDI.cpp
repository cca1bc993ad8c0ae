#include "linktest/ui/MasterMDI.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/ui/CommandLine.h"
#include "linktest/ui/DatabaseCalls.h"
#include "linktest/ui/MessageWindow.h"
#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/Splash.h"
#include "linktest/ui/TempFiles.h"
#include "linktest/ui/Twips.h"
#include "platform/dao/DaoError.h"
#include "platform/files/ProgramFolders.h"
#include "platform/help/HelpWindow.h"
#include "platform/ipinfo/IPInfo.h"
#include "platform/ipport/IPPort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace linktest {
namespace {

MasterMDI* g_instance = nullptr;

const char* const kRefuseClose = "You must stop the test before closing the screen or ending the program";

// The toolbar picture box: two lines along its top edge that follow its width.
class ToolBarBox : public QWidget
{
public:
    using QWidget::QWidget;
    QFrame* line1 = nullptr;
    QFrame* line2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (window()->isMinimized())
            return;
        const int w = width() + twipsToPixelsX(15, this);
        if (line1)
            line1->setGeometry(0, 0, w, 1);
        if (line2)
            line2->setGeometry(0, twipsToPixelsY(30, this), w, 1);
    }
};

// The status bar picture box: pnlDBShow against the right edge, pnlDBState left of it, pnlActive
// taking what remains; all three as high as the bar.
class StatusBox : public QWidget
{
public:
    using QWidget::QWidget;
    QLabel* active = nullptr;
    QLabel* state = nullptr;
    QLabel* show = nullptr;

    void layoutPanels()
    {
        if (!active || window()->isMinimized())
            return;
        const int h = height();
        const int showW = twipsToPixelsX(2835, this);
        const int stateW = twipsToPixelsX(1935, this);
        show->setGeometry(width() - showW, 0, showW, h);
        state->setGeometry(width() - showW - stateW, 0, stateW, h);
        active->setGeometry(0, 0, std::max(0, width() - showW - stateW), h);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        layoutPanels();
    }
};

QLabel* makePanel(QWidget* parent, const char* name, Qt::Alignment align)
{
    auto* p = new QLabel(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setTextFormat(Qt::PlainText);
    p->setAlignment(align | Qt::AlignVCenter);
    p->setIndent(4);
    return p;
}

int errorNumberOf(const std::exception& e)
{
    if (auto* de = dynamic_cast<const dao::DaoError*>(&e))
        return de->number;
    if (auto* se = dynamic_cast<const std::system_error*>(&e))
        return se->code().value();
    if (auto* ie = dynamic_cast<const ipinfo::Error*>(&e))
        return ie->number();
    return 0;
}

} // namespace

MasterMDI::MasterMDI(QWidget* parent) : QMainWindow(parent)
{
    g_instance = this;
    setObjectName(QStringLiteral("MasterMDI"));
    setWindowTitle(QString::fromStdString(program().programTitle + " Version " + program().programVersion));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolBar = new ToolBarBox(central);
    toolBar->setObjectName(QStringLiteral("pctToolBar"));
    toolBar->setFixedHeight(twipsToPixelsY(795, this));
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark)); // the workspace colour
    auto* status = new StatusBox(central);
    status->setObjectName(QStringLiteral("pctStatus"));
    status->setFixedHeight(twipsToPixelsY(315, this));
    layout->addWidget(toolBar);
    layout->addWidget(m_mdi, 1);
    layout->addWidget(status);
    setCentralWidget(central);

    m_tmrMisc = new QTimer(this);
    m_tmrMisc->setObjectName(QStringLiteral("tmrMisc"));
    m_tmrClock = new QTimer(this);
    m_tmrClock->setObjectName(QStringLiteral("tmrClock"));
    m_tmrClock->setInterval(60000);
    m_tmrDelayedStart = new QTimer(this);
    m_tmrDelayedStart->setObjectName(QStringLiteral("tmrDelayedStart"));
    // The code re-arms each timer itself after every tick, so a slow step can never overlap the next.
    for (QTimer* t : {m_tmrMisc, m_tmrClock, m_tmrDelayedStart})
        t->setSingleShot(true);
    // The engine's waits and its minute count are lower bounds, and a coarse timer may fire up to 5 %
    // early. The delayed start only polls the clock, so it may stay coarse.
    m_tmrMisc->setTimerType(Qt::PreciseTimer);
    m_tmrClock->setTimerType(Qt::PreciseTimer);
    connect(m_tmrMisc, &QTimer::timeout, this, &MasterMDI::onMiscTick);
    connect(m_tmrClock, &QTimer::timeout, this, [this] {
        if (m_hooks.clockTick)
            m_hooks.clockTick();
    });
    connect(m_tmrDelayedStart, &QTimer::timeout, this, [this] {
        if (m_hooks.delayedStartTick)
            m_hooks.delayedStartTick();
    });

    m_ipInfo = new ipinfo::IPInfo(this);
    m_ipInfo->setObjectName(QStringLiteral("ctlIPInfo1"));
    m_ipPort = new ipport::IPPort(this);
    m_ipPort->setObjectName(QStringLiteral("ctlIPPort1"));

    buildMenus();
    buildToolBar(toolBar);
    buildStatusBar(status);
    connectCommands();

    setMinimumSize(twipsToPixels(8200, 5215, this));

    help::setMessageHandler([](const std::string& title, const std::string& text) {
        prompter().message(text, MsgIcon::Exclamation, title);
    });
}

MasterMDI::~MasterMDI()
{
    help::setMessageHandler({});
    if (g_instance == this)
        g_instance = nullptr;
}

MasterMDI* MasterMDI::instance()
{
    return g_instance;
}

void MasterMDI::buildMenus()
{
    struct Item
    {
        const char* name;
        const char* text; // nullptr: a separator line
        int command;      // -1: none
    };
    struct Menu
    {
        const char* name;
        const char* text;
        std::vector<Item> items;
    };
    const std::vector<Menu> menus = {
        {"mnufile",
         "&File",
         {{"mnuNewTest", "&New Test Database", int(Command::NewTest)},
          {"mnuOpenPrev", "&Open Test Database", int(Command::OpenPrev)},
          {"mnuDelayedStart", "&Delayed Start Setup", int(Command::DelayedStart)},
          {"mnuDiv1", nullptr, -1},
          {"mnuClose", "&Close Database", int(Command::Close)},
          {"mnuDiv2", nullptr, -1},
          {"mnuExit", "&Exit", int(Command::Exit)}}},
        {"mnuControl",
         "&Control",
         {{"mnuRun", "&Start", int(Command::Run)},
          {"mnuDiv3", nullptr, -1},
          {"mnuNewSiteTest", "&New Test of Site", int(Command::NewSiteTest)},
          {"mnuReTest", "&Recheck the Site", int(Command::ReTest)}}},
        {"mnuReports",
         "&Reports",
         {{"mnuSelectReport", "&Select", int(Command::Reports)},
          {"mnuBrowser", "&View in Browser", int(Command::Browser)},
          {"mnuRptMgr", "&Report Manager", int(Command::RptMgr)}}},
        {"mnuMisc",
         "&Miscellaneous",
         {{"mnuTessaron", "&News", int(Command::News)}, {"mnuWinsock", "&Winsock", int(Command::Winsock)}}},
        {"mnuWindows", "&Windows", {{"mnuCascade", "&Cascade", int(Command::Cascade)}}},
        {"mnuHelp",
         "&Help",
         {{"mnuHelpFile", "&Help", int(Command::HelpFile)},
          {"mnuHelpAbout", "Help &About", int(Command::HelpAbout)}}},
    };
    for (const Menu& m : menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(m.text));
        menu->setObjectName(QString::fromLatin1(m.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        for (const Item& it : m.items) {
            QAction* a = it.text ? menu->addAction(QString::fromLatin1(it.text)) : menu->addSeparator();
            a->setObjectName(QString::fromLatin1(it.name));
            if (it.command >= 0)
                m_commands[it.command].action = a;
        }
        if (QLatin1String(m.name) == QLatin1String("mnuWindows")) {
            // The list of the open child windows, refreshed each time it is opened.
            m_windowList = menu->addMenu(QStringLiteral("Windows"));
            m_windowList->setObjectName(QStringLiteral("mnuChildren"));
            m_windowList->menuAction()->setObjectName(QStringLiteral("mnuChildren"));
            connect(m_windowList, &QMenu::aboutToShow, this, &MasterMDI::fillWindowList);
        }
    }
}

void MasterMDI::buildToolBar(QWidget* bar)
{
    auto* tb = static_cast<ToolBarBox*>(bar);
    tb->line1 = new QFrame(bar);
    tb->line1->setObjectName(QStringLiteral("Line1"));
    tb->line2 = new QFrame(bar);
    tb->line2->setObjectName(QStringLiteral("Line2"));
    for (auto [line, colour] :
         {std::pair{tb->line1, QColor(0x80, 0x80, 0x80)}, std::pair{tb->line2, QColor(Qt::white)}}) {
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, colour);
        line->setPalette(p);
    }

    struct Button
    {
        const char* name;
        const char* text;
        Command command;
    };
    const std::vector<std::vector<Button>> frames = {
        {{"cmdNewTest", "New", Command::NewTest},
         {"cmdPrevious", "Open", Command::OpenPrev},
         {"cmdClose", "Close", Command::Close}},
        {{"cmdRun", "Start", Command::Run},
         {"cmdNewRun", "New Test", Command::NewSiteTest},
         {"cmdReRun", "Recheck", Command::ReTest}},
        {{"cmdReports", "Select", Command::Reports}},
        {{"cmdTessaron", "News", Command::News}, {"cmdWinsock", "Winsock", Command::Winsock}},
    };
    const int pad = 90, gap = 30, buttonW = 900, buttonH = 315, frameGap = 120;
    const int frameH = buttonH + 2 * pad;
    const int frameTop = 30 + (795 - 30 - frameH) / 2;
    int left = 60;
    int n = 1;
    for (const auto& buttons : frames) {
        const int count = int(buttons.size());
        const int frameW = 2 * pad + count * buttonW + (count - 1) * gap;
        auto* frame = new QFrame(bar);
        frame->setObjectName(QStringLiteral("SSFrame%1").arg(n++));
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setGeometry(twipsToPixels(left, frameTop, frameW, frameH, this));
        int x = pad;
        for (const Button& b : buttons) {
            auto* button = new QPushButton(QString::fromLatin1(b.text), frame);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setGeometry(twipsToPixels(x, pad, buttonW, buttonH, this));
            button->setAutoDefault(false);
            m_commands[int(b.command)].button = button;
            x += buttonW + gap;
        }
        left += frameW + frameGap;
    }
    m_commands[int(Command::NewTest)].button->setDefault(true);
}

void MasterMDI::buildStatusBar(QWidget* bar)
{
    auto* sb = static_cast<StatusBox*>(bar);
    m_pnlActive = sb->active = makePanel(bar, "pnlActive", Qt::AlignLeft);
    m_pnlDBState = sb->state = makePanel(bar, "pnlDBState", Qt::AlignHCenter);
    m_pnlDBShow = sb->show = makePanel(bar, "pnlDBShow", Qt::AlignHCenter);
    sb->layoutPanels();
}

void MasterMDI::connectCommands()
{
    auto hook = [this](std::function<void()> Hooks::*member) {
        return [this, member] {
            if (m_hooks.*member)
                (m_hooks.*member)();
        };
    };
    const std::pair<Command, std::function<void()>> handlers[] = {
        {Command::NewTest, hook(&Hooks::newTest)},
        {Command::OpenPrev, hook(&Hooks::openPrev)},
        {Command::DelayedStart, hook(&Hooks::delayedStart)},
        {Command::Close, hook(&Hooks::close)},
        {Command::Exit, [this] { close(); }},
        {Command::Run, hook(&Hooks::run)},
        {Command::NewSiteTest, hook(&Hooks::newSiteTest)},
        {Command::ReTest, hook(&Hooks::reTest)},
        {Command::Reports, hook(&Hooks::reports)},
        {Command::Browser, hook(&Hooks::browser)},
        {Command::RptMgr, hook(&Hooks::rptMgr)},
        {Command::News, hook(&Hooks::news)},
        {Command::Winsock, [this] { showWinsock(); }},
        {Command::Cascade, [this] { m_mdi->cascadeSubWindows(); }},
        {Command::HelpFile, [this] { showHelp(); }},
        {Command::HelpAbout, [this] { showAbout(); }},
    };
    for (const auto& [command, handler] : handlers) {
        CommandParts& parts = m_commands[int(command)];
        connect(parts.action, &QAction::triggered, this, handler);
        if (QPushButton* b = parts.button) {
            // The button is a second face of the action: it triggers it and follows its enabled state.
            connect(b, &QPushButton::clicked, parts.action, &QAction::trigger);
            QAction* a = parts.action;
            connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
            b->setEnabled(a->isEnabled());
        }
    }
}

QAction* MasterMDI::action(Command c) const
{
    return m_commands[int(c)].action;
}

QPushButton* MasterMDI::button(Command c) const
{
    return m_commands[int(c)].button;
}

void MasterMDI::setCommandEnabled(Command c, bool enabled)
{
    m_commands[int(c)].action->setEnabled(enabled);
}

void MasterMDI::setCommandCaption(Command c, const QString& buttonText, const QString& menuText)
{
    if (QPushButton* b = m_commands[int(c)].button)
        b->setText(buttonText);
    m_commands[int(c)].action->setText(menuText);
}

void MasterMDI::fillWindowList()
{
    m_windowList->clear();
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (QMdiSubWindow* sw : m_mdi->subWindowList()) {
        QAction* a = m_windowList->addAction(sw->windowTitle());
        a->setCheckable(true);
        a->setChecked(sw == active);
        connect(a, &QAction::triggered, m_mdi, [this, sw] { m_mdi->setActiveSubWindow(sw); });
    }
}

bool MasterMDI::runStep(const char* stepText, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        prompter().message(joinLines({"MDIForm_Load: An error occurred during program initialization",
                                      std::string("Initialization step: ") + stepText,
                                      "Error: " + std::to_string(errorNumberOf(e)) + " " + e.what()}),
                           MsgIcon::Critical);
        return false;
    }
}

bool MasterMDI::load(const QStringList& arguments)
{
    ProgramValues& pv = program();
    const std::string startFolder = QDir::currentPath().toStdString();
    auto fail = [&pv] {
        pv.exitStatus = 1;
        return false;
    };

    if (!runStep("Initial basic size setup", [&] {
            pv.programFolder = files::programFolder();
            pv.dataFolder = files::userDataFolder(pv.appName);
            pv.writableFolder = files::writableProgramFolder(pv.appName);
            pv.helpFile = pv.programFolder + "/tesshelp21.html";
            QDir::setCurrent(QString::fromStdString(pv.programFolder));
            static_cast<StatusBox*>(m_pnlActive->parentWidget())->layoutPanels();
            setWindowTitle(QString::fromStdString(pv.programTitle + " Version " + pv.programVersion));
            pv.automaticStart = false;
            pv.exitAfterRun = false;
            pv.onScreenReportOpen = false;
            pv.automaticStartPath.clear();
        }))
        return fail();

    if (!arguments.isEmpty()) {
        bool endNow = false;
        if (!runStep("Reading the command line", [&] { readCommandLine(arguments, startFolder, endNow); }))
            return fail();
        if (endNow) {
            pv.exitStatus = 2;
            return false;
        }
    }

    // With an automatic start a failure in the next steps is passed over and the start-up goes on.
    const bool passOver = pv.automaticStart;
    auto step = [&](const char* text, const std::function<void()>& fn) {
        return runStep(text, fn) || passOver;
    };

    action(Command::HelpFile)->setEnabled(true);
    if (!step("Initial control setup", [&] {
            for (Command c : {Command::Run, Command::NewSiteTest, Command::ReTest, Command::Reports,
                              Command::Browser, Command::RptMgr, Command::Close})
                setCommandEnabled(c, false);
            pv.appState = 0;
        }))
        return fail();
    if (!pv.automaticStart && !step("Loading Splash Screen", [&] { ShowSplash(); }))
        return fail();
    // The database layer reports its own set-up failure; the program then ends, automatic start or not.
    bool setUp = true;
    if (!step("Finishing initial setup", [&] { setUp = ui::finishSetUp(); }) || !setUp)
        return fail();
    if (!step("Ensuring nothing left over from prior run", [&] { DeleteTempFiles(pv.dataFolder); }))
        return fail();
    if (!pv.automaticStart) {
        waitForSplashTick();
        if (!runStep("Unloading Splash screen", [&] {
                delete m_splash;
                m_splash = nullptr;
            }))
            return fail();
    }
    if (!runStep("Setting Window to standard 640 X 480", [&] {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
            resize(640, 480);
        }))
        return fail();
    if (!runStep("Centering the Window", [&] {
            PlaceForm(this, 0);
            QScreen* s = screenOf(this);
            m_startMaximized = s && s->geometry().width() <= 640;
        }))
        return fail();

    if (pv.automaticStart) {
        setWindowState(Qt::WindowMinimized);
        if (m_hooks.autoStartTest)
            m_hooks.autoStartTest();
        else
            defaultAutoStart();
    }
    return true;
}

void MasterMDI::readCommandLine(const QStringList& arguments, const std::string& startFolder, bool& endNow)
{
    ProgramValues& pv = program();
    std::vector<std::string> args;
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    CommandLine cl = parseCommandLine(args);
    if (cl.wholeLine.empty())
        return;
    // A start from the command line runs unattended: no box may wait for a person.
    pv.unattended = true;
    pv.exitAfterRun = cl.exitAfterRun;
    const std::string path = absoluteFrom(cl.databasePath, startFolder);
    DatabaseFileCheck check = checkDatabaseFile(path);
    if (check.result != DatabaseFileCheck::Found) {
        prompter().message(commandLineErrorText(check, cl.wholeLine), MsgIcon::Critical);
        endNow = true;
        return;
    }
    pv.automaticStartPath = path;
    pv.automaticStart = true;
}

void MasterMDI::defaultAutoStart()
{
    ProgramValues& pv = program();
    pv.databasePath = pv.automaticStartPath;
    if (ui::openDataBase()) {
        if (m_hooks.startAutomaticRun)
            m_hooks.startAutomaticRun();
    } else if (pv.exitAfterRun) {
        // The open failed with its own message; an unattended run then ends at once.
        pv.exitStatus = 1;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void MasterMDI::showAfterLoad()
{
    if (program().automaticStart)
        showMinimized();
    else if (m_startMaximized)
        showMaximized();
    else
        show();
}

void MasterMDI::ShowSplash()
{
    delete m_splash;
    m_splash = new Splash(this, Splash::StartUp);
    m_splash->show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    program().tickSeen = false;
    program().timerMode = TimerMode::SplashTimeOut;
    m_tmrMisc->start(m_splashMs);
}

void MasterMDI::waitForSplashTick()
{
    if (program().tickSeen)
        return;
    // Start-up yields to the window system here, so the splash paints and the time-out can tick.
    QEventLoop loop;
    connect(this, &MasterMDI::miscTicked, &loop, [&loop] {
        if (program().tickSeen)
            loop.quit();
    });
    if (!m_tmrMisc->isActive() && !program().tickSeen)
        return; // nothing armed that could end the wait
    loop.exec();
}

void MasterMDI::onMiscTick()
{
    ProgramValues& pv = program();
    m_tmrMisc->stop();
    pv.tickSeen = true;
    const TimerMode mode = pv.timerMode;
    switch (mode) {
    case TimerMode::SplashTimeOut:
        pv.timerMode = TimerMode::Nothing;
        break;
    case TimerMode::Blink:
        if (QLabel* op = m_mdi->findChild<QLabel*>(QStringLiteral("lblOperation"))) {
            QFont f = op->font();
            f.setBold(!f.bold());
            op->setFont(f);
        }
        m_tmrMisc->start(); // interval unchanged
        break;
    case TimerMode::EngineStep:
    case TimerMode::TransactionStep:
        if (m_hooks.engineStep)
            m_hooks.engineStep(mode);
        break;
    default:
        break;
    }
    emit miscTicked(static_cast<int>(mode));
}

std::string MasterMDI::winsockText()
{
    if (!m_ipInfo->enabled())
        m_ipInfo->setEnabled(true);
    return joinLines({"Winsock Information: ", "      " + m_ipInfo->description(),
                      "Winsock Status: ", "      " + m_ipInfo->systemStatus()});
}

void MasterMDI::showWinsock()
{
    ShowMessage(winsockText());
}

void MasterMDI::showAbout()
{
    Splash about(this, Splash::About);
    about.exec();
}

void MasterMDI::showHelp()
{
    program().helpFile = program().programFolder + "/tesshelp21.html";
    help::showContents(this, program().helpFile);
}

void MasterMDI::closeEvent(QCloseEvent* event)
{
    if (m_shutDown) {
        event->accept();
        return;
    }
    if (program().yieldingOperations > 0) {
        ShowMessage(kRefuseClose);
        event->ignore();
        return;
    }
    // The children are asked first; the control screen refuses while a test runs.
    for (QMdiSubWindow* sw : m_mdi->subWindowList()) {
        if (!sw->close()) {
            event->ignore();
            return;
        }
    }
    shutDown();
    event->accept();
}

void MasterMDI::shutDown()
{
    m_shutDown = true;
    if (program().databaseOpen)
        ui::closeDataBase();
    m_tmrDelayedStart->stop();
    m_tmrMisc->stop();
    m_tmrClock->stop();
    m_ipInfo->setRequest(0);
    m_ipInfo->setEnabled(false);
    m_ipPort->setConnected(false);
    m_ipPort->setEnabled(false);
    help::closeAll();
    emit shutDownDone();
}

} // namespace linktest
