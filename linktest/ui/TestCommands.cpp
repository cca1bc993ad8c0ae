#include "linktest/ui/TestCommands.h"

#include "linktest/engine/PageStore.h"
#include "linktest/engine/RunHttpOptions.h"
#include "linktest/reports/OnScreen.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/MessageWindow.h"
#include "linktest/ui/NewsWindow.h"
#include "linktest/ui/OptionsDialog.h"
#include "linktest/ui/OptionsModel.h"
#include "linktest/ui/ReportCommands.h"
#include "linktest/ui/Twips.h"
#include "platform/dao/DaoError.h"
#include "platform/ipinfo/IPInfo.h"
#include "platform/ipport/IPPort.h"
#include "platform/locale/Locale.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace linktest {
namespace {

using Cmd = MasterMDI::Command;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// tmrMisc and tmrClock as the engine drives them: single-shot, re-armed by whoever runs.
class QTimerAdapter : public EngineTimer
{
public:
    explicit QTimerAdapter(QTimer* timer) : m_timer(timer) {}
    void setInterval(int ms) override { m_timer->setInterval(ms); }
    void setEnabled(bool enabled) override
    {
        if (enabled)
            m_timer->start();
        else
            m_timer->stop();
    }
    bool isEnabled() const override { return m_timer->isActive(); }

private:
    QTimer* m_timer;
};

// The control screen's MDI window: it asks before it closes.
class MasterSubWindow : public QMdiSubWindow
{
public:
    std::function<bool()> mayClose;
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (mayClose && !mayClose()) {
            event->ignore();
            return;
        }
        event->accept();
        if (closed)
            closed();
    }
};

struct CommandName
{
    const char* name;
    Cmd command;
};

const CommandName kCommandNames[] = {
    {"cmdRun", Cmd::Run},
    {"mnuRun", Cmd::Run},
    {"cmdClose", Cmd::Close},
    {"mnuClose", Cmd::Close},
    {"cmdReports", Cmd::Reports},
    {"mnuSelectReport", Cmd::Reports},
    {"mnuRptMgr", Cmd::RptMgr},
    {"mnuBrowser", Cmd::Browser},
    {"cmdTessaron", Cmd::News},
    {"mnuTessaron", Cmd::News},
    {"cmdNewRun", Cmd::NewSiteTest},
    {"mnuNewSiteTest", Cmd::NewSiteTest},
    {"cmdReRun", Cmd::ReTest},
    {"mnuReTest", Cmd::ReTest},
    {"cmdNewTest", Cmd::NewTest},
    {"mnuNewTest", Cmd::NewTest},
    {"cmdPrevious", Cmd::OpenPrev},
    {"mnuOpenPrev", Cmd::OpenPrev},
};

// The menu text that goes with each caption of Start.
QString runMenuText(const std::string& caption)
{
    if (caption == "Continue")
        return QStringLiteral("C&ontinue");
    if (caption == "Stop")
        return QStringLiteral("&Stop");
    if (caption == "Run")
        return QStringLiteral("&Run");
    return QStringLiteral("&Start");
}

void setRunCaption(MasterMDI& main, const std::string& caption)
{
    main.setCommandCaption(Cmd::Run, q(caption), runMenuText(caption));
}

QLabel* makeHeading(QWidget* parent, const char* text)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* makeField(QWidget* parent, const char* name, const QColor& fg, const QColor* bg)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, fg);
    if (bg) {
        p.setColor(QPalette::Window, *bg);
        l->setAutoFillBackground(true);
    }
    l->setPalette(p);
    return l;
}

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPixels(left, top, width, height, w));
}

int errorNumber(const std::exception& e)
{
    if (auto* d = dynamic_cast<const dao::DaoError*>(&e))
        return d->number;
    return 0;
}

// True when another program holds a lock on the file (the database layer locks it while open).
bool lockedByAnother(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file, lock bytes included
    const bool locked = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace

// What the engine writes goes to the control screen while one is open.
class TestCommands::ScreenView : public EngineView
{
public:
    explicit ScreenView(TestCommands& owner) : m_owner(owner) {}
    ControlScreen* screen = nullptr;
    void setLabelText(const std::string& l, const std::string& t) override
    {
        if (screen)
            screen->setLabelText(l, t);
    }
    void setDBState(const std::string& t) override { m_owner.m_main.pnlDBState()->setText(q(t)); }
    void setActive(const std::string& t) override { m_owner.m_main.pnlActive()->setText(q(t)); }
    void setCommandEnabled(const std::string& c, bool e) override
    {
        for (const CommandName& n : kCommandNames)
            if (c == n.name)
                m_owner.m_main.setCommandEnabled(n.command, e);
    }
    void setCommandCaption(const std::string& c, const std::string& caption) override
    {
        if (c == "cmdRun")
            setRunCaption(m_owner.m_main, caption);
    }
    void toggleOperationBold() override
    {
        if (screen)
            screen->toggleOperationBold();
    }
    void setBusyPointer(bool busy) override
    {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            restoreDefaultPointer();
    }
    void processPendingEventsOnce() override { QCoreApplication::processEvents(); }
    void endProgram() override { m_owner.endUnattended(0); }

private:
    TestCommands& m_owner;
};

// ---------------------------------------------------------------------------------------------
// The command table

void applyCommandRow(MasterMDI& main, CommandSituation s)
{
    // -1 keeps the command as it is.
    struct Row
    {
        signed char newOpen, close, start;
        const char* caption;
        signed char newRecheck, reports, browserMgr, news;
    };
    static const Row rows[] = {
        /* ProgramStarted */ {1, 0, 0, "Start", 0, 0, 0, 1},
        /* NewTestOpened */ {0, 1, 1, "Start", 0, -1, -1, -1},
        /* CompletedTestOpened */ {0, 1, 0, "Start", 1, 1, 1, -1},
        /* IncompleteTestOpened */ {0, 1, 1, "Continue", 1, 1, 1, -1},
        /* NewTestOrRecheckChosen */ {-1, 0, -1, nullptr, 0, 0, 0, 0},
        /* RunStartingOrContinuing */ {-1, 0, 0, nullptr, 0, 0, 0, 0},
        /* StopRequested */ {-1, -1, 0, nullptr, -1, -1, -1, -1},
        /* Stopped */ {-1, 1, 1, "Continue", -1, 1, 1, 1},
        /* Completed */ {-1, 1, 0, "Run", 1, 1, 1, 1},
        /* Aborted */ {-1, 1, 0, nullptr, 0, 0, 0, 1},
        /* ControlScreenClosed */ {1, 0, 0, nullptr, 0, 0, 0, 1},
    };
    const Row& r = rows[static_cast<int>(s)];
    auto set = [&main](signed char v, std::initializer_list<Cmd> commands) {
        if (v < 0)
            return;
        for (Cmd c : commands)
            main.setCommandEnabled(c, v != 0);
    };
    set(r.newOpen, {Cmd::NewTest, Cmd::OpenPrev});
    set(r.close, {Cmd::Close});
    set(r.start, {Cmd::Run});
    if (r.caption)
        setRunCaption(main, r.caption);
    set(r.newRecheck, {Cmd::NewSiteTest, Cmd::ReTest});
    set(r.reports, {Cmd::Reports});
    set(r.browserMgr, {Cmd::Browser, Cmd::RptMgr});
    set(r.news, {Cmd::News});
}

// ---------------------------------------------------------------------------------------------
// Control screen

ControlScreen::ControlScreen(MasterMDI& main) : m_main(main)
{
    setObjectName(QStringLiteral("Master"));
    const QColor white = Qt::white;
    const QColor black = Qt::black;
    const QColor red = Qt::red;

    for (int i = 0; i < 3; ++i) {
        auto* f = new QFrame(this);
        f->setObjectName(QStringLiteral("SSFrame%1").arg(i + 1));
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        m_frames[i] = f;
    }
    // Frame 1: the URL under test.
    QWidget* f1 = m_frames[0];
    struct Field
    {
        const char* heading;
        const char* name;
        int width;
    };
    const Field urlFields[] = {{"Service", "lblService", 795},
                               {"Host", "lblHost", 2475},
                               {"Host IP", "lblHostIP", 1395},
                               {"Port", "lblPort", 915}};
    for (const Field& fd : urlFields) {
        auto* h = makeHeading(f1, fd.heading);
        h->setObjectName(QString::fromLatin1(fd.name) + QStringLiteral("Heading"));
        makeField(f1, fd.name, black, nullptr);
    }
    makeHeading(f1, "URL")->setObjectName(QStringLiteral("lblURLHeading"));
    makeField(f1, "lblURL", black, nullptr);

    // Frame 2: the current operation.
    QWidget* f2 = m_frames[1];
    place(makeHeading(f2, "Current Operation"), 120, 60, 3000, 240);
    place(makeField(f2, "lblOperation", red, nullptr), 120, 300, 4935, 315);
    place(makeHeading(f2, "Timer"), 5175, 60, 1035, 240);
    place(makeField(f2, "lblTimer", red, nullptr), 5175, 300, 1035, 315);
    place(makeHeading(f2, "Retries"), 6330, 60, 1035, 240);
    place(makeField(f2, "lblRetry", red, nullptr), 6330, 300, 1035, 315);
    place(makeField(f2, "lblDocProc", black, nullptr), 120, 720, 4935, 315);
    place(makeField(f2, "lblBytesCount", black, nullptr), 5175, 720, 2190, 315);
    place(makeHeading(f2, "Elapsed Time"), 120, 1170, 1350, 315);
    place(makeField(f2, "lblElapsedTime", red, nullptr), 1500, 1170, 1215, 315);
    place(makeHeading(f2, "Status"), 2955, 1170, 735, 315);
    QLabel* status = makeField(f2, "lblStatus", red, &white);
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    place(status, 3690, 1170, 3675, 315);
    label("lblDocProc")->setText(QStringLiteral("No Document in Process"));

    // Frame 3: the run counters.
    QWidget* f3 = m_frames[2];
    const Field counters[] = {{"Left", "lblLeft", 765},     {"Checked", "lblChecked", 765},
                              {"Unique", "lblUnique", 765}, {"Skipped", "lblSkipped", 765},
                              {"Good", "lblGood", 765},     {"Broken", "lblBroken", 765},
                              {"Can't", "lblCant", 765},    {"Warnings", "lblWarn", 765}};
    for (const Field& fd : counters) {
        makeHeading(f3, fd.heading)->setObjectName(QString::fromLatin1(fd.name) + QStringLiteral("Heading"));
        makeField(f3, fd.name, black, &white);
    }
    setMinimumSize(twipsToPixels(8100 - 285, 5115 - 405, this));
    m_previousDisplay = setCounterDisplay(this);
    layoutFrames();
}

ControlScreen::~ControlScreen()
{
    setCounterDisplay(m_previousDisplay);
}

void ControlScreen::layoutFrames()
{
    const int w = std::max(pixelsToTwipsX(width(), this), 8100 - 285);
    const int h = std::max(pixelsToTwipsY(height(), this), 5115 - 405);
    const int heights[3] = {1575, 1635, 1155};
    const int gap = static_cast<int>(std::lround((h - (heights[0] + heights[1] + heights[2] + 375)) / 4.0));
    const int frameW = 7815;
    int top = std::max(gap, 60);
    for (QWidget* f : m_frames)
        f->hide();
    // Frame 1 spans the window; its four fields stay centred.
    const int f1W = w - 120; // the window less its borders
    place(m_frames[0], 60, top, f1W, heights[0]);
    const int left = (f1W - 6735) / 2;
    const char* names[] = {"lblService", "lblHost", "lblHostIP", "lblPort"};
    const int offsets[] = {0, 1200, 4080, 5820};
    const int widths[] = {795, 2475, 1395, 915};
    for (int i = 0; i < 4; ++i) {
        place(m_frames[0]->findChild<QLabel*>(QString::fromLatin1(names[i]) + QStringLiteral("Heading")),
              left + offsets[i], 120, widths[i], 240);
        place(label(names[i]), left + offsets[i], 360, widths[i], 315);
    }
    place(m_frames[0]->findChild<QLabel*>(QStringLiteral("lblURLHeading")), 120, 960, 480, 315);
    place(label("lblURL"), 600, 960, f1W - 780, 315);
    top += heights[0] + std::max(gap, 60);
    const int centred = std::max(60, (w - frameW) / 2 - 80);
    place(m_frames[1], centred, top, frameW, heights[1]);
    top += heights[1] + std::max(gap, 60);
    place(m_frames[2], centred, top, frameW, heights[2]);
    // The counters spread evenly across their frame.
    const char* counters[] = {"lblLeft", "lblChecked", "lblUnique", "lblSkipped",
                              "lblGood", "lblBroken",  "lblCant",   "lblWarn"};
    const int cgap = static_cast<int>(std::lround((frameW - 8 * 765) / 9.0));
    int x = cgap;
    for (const char* name : counters) {
        place(m_frames[2]->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Heading")), x, 180,
              900, 240);
        place(label(name), x, 480, 765, 315);
        x += 765 + cgap;
    }
    for (QWidget* f : m_frames)
        f->show();
}

void ControlScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!window()->isMinimized())
        layoutFrames();
}

QLabel* ControlScreen::label(const std::string& name) const
{
    return findChild<QLabel*>(q(name));
}

std::string ControlScreen::text(const std::string& name) const
{
    QLabel* l = label(name);
    return l ? l->text().toStdString() : std::string();
}

void ControlScreen::setOperationBold(bool bold)
{
    QLabel* op = label("lblOperation");
    QFont f = op->font();
    f.setBold(bold);
    op->setFont(f);
}

void ControlScreen::setLabelText(const std::string& name, const std::string& text)
{
    if (QLabel* l = label(name))
        l->setText(q(text));
}

void ControlScreen::setDBState(const std::string& text)
{
    m_main.pnlDBState()->setText(q(text));
}

void ControlScreen::setActive(const std::string& text)
{
    m_main.pnlActive()->setText(q(text));
}

void ControlScreen::setCommandEnabled(const std::string& command, bool enabled)
{
    for (const CommandName& c : kCommandNames)
        if (command == c.name)
            m_main.setCommandEnabled(c.command, enabled);
}

void ControlScreen::setCommandCaption(const std::string& command, const std::string& caption)
{
    if (command == "cmdRun")
        setRunCaption(m_main, caption);
}

void ControlScreen::toggleOperationBold()
{
    setOperationBold(!label("lblOperation")->font().bold());
}

void ControlScreen::setBusyPointer(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        restoreDefaultPointer();
}

void ControlScreen::processPendingEventsOnce()
{
    QCoreApplication::processEvents();
}

void ControlScreen::endProgram()
{
    QTimer::singleShot(0, &m_main, [main = &m_main] { main->close(); });
}

// ---------------------------------------------------------------------------------------------
// Delayed start window and its time

std::string checkStartTime(const std::string& text, int& hour, int& minute)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return "The entered time format is invalid!";
    const std::string h(TrimBlanksAndTabs(std::string_view(text).substr(0, colon)));
    const std::string m(TrimBlanksAndTabs(std::string_view(text).substr(colon + 1)));
    auto whole = [](const std::string& t, int& v) {
        if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::stoi(t);
        return true;
    };
    if (!whole(h, hour) || !whole(m, minute) || hour > 23 || minute > 59)
        return "The entered time value is invalid!";
    return {};
}

long long minuteBoundaries(std::chrono::system_clock::time_point from,
                           std::chrono::system_clock::time_point to)
{
    auto localMinute = [](std::chrono::system_clock::time_point t) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms);
        const qint64 localSecs = ms / 1000 + dt.offsetFromUtc() - ((ms % 1000 < 0) ? 1 : 0);
        return localSecs >= 0 ? localSecs / 60 : -((-localSecs + 59) / 60);
    };
    return localMinute(to) - localMinute(from);
}

std::chrono::system_clock::time_point delayedStartTimeFor(std::chrono::system_clock::time_point now, int hour,
                                                          int minute)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    QDateTime start(local.date(), QTime(hour, minute, 0));
    auto toPoint = [](const QDateTime& dt) {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(dt.toMSecsSinceEpoch()));
    };
    if (minuteBoundaries(now, toPoint(start)) < 1)
        start = QDateTime(local.date().addDays(1), QTime(hour, minute, 0));
    return toPoint(start);
}

DelayWindow::DelayWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Delay"));
    setWindowTitle(QStringLiteral("Delayed Start Setup"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* v = new QVBoxLayout(this);
    auto* panel =
        new QLabel(QStringLiteral("Set the Start Time for the delayed start.  The time must be based on "
                                  "the 24 hour clock system."),
                   this);
    panel->setTextFormat(Qt::PlainText);
    panel->setWordWrap(true);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(twipsToPixelsX(4200, this));
    v->addWidget(panel);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Start time (hh:mm):"), this));
    m_time = new QLineEdit(this);
    m_time->setObjectName(QStringLiteral("txtStartTime"));
    row->addWidget(m_time);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &DelayWindow::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &DelayWindow::reject);
}

void DelayWindow::cmdOK_Click()
{
    const std::string message = checkStartTime(m_time->text().toStdString(), hour, minute);
    if (!message.empty()) {
        prompter().message(message, MsgIcon::Exclamation);
        return;
    }
    accept();
}

void DelayWindow::reject()
{
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Test commands

TestCommands::TestCommands(MasterMDI& main, const Clock* clock) : m_main(main), m_clock(clock)
{
    m_miscTimer = std::make_unique<QTimerAdapter>(main.tmrMisc());
    m_clockTimer = std::make_unique<QTimerAdapter>(main.tmrClock());
    EngineParts parts;
    parts.tcp = main.ctlIPPort1();
    parts.dns = main.ctlIPInfo1();
    parts.miscTimer = m_miscTimer.get();
    parts.clockTimer = m_clockTimer.get();
    parts.parseFile = &m_parseFile;
    m_view = std::make_unique<ScreenView>(*this);
    parts.view = m_view.get();
    parts.clock = clock;
    m_engine = std::make_unique<Engine>(parts);
    m_reports = std::make_unique<ReportCommands>(main, clock);
    EngineHooks hooks;
    hooks.finalCleanUp = [] { return FinalCleanUp(); };
    hooks.parseDocument = [](bool parse, SiteEntry& entry, UniqueURLRecord& page, ParseFile& file) {
        return ParsePageIntoTest(parse, entry, page, file);
    };
    hooks.autoReports = [this] { m_reports->AutoReports(); };
    m_engine->setHooks(std::move(hooks));

    setOnScreenHost(main.mdiArea());

    MasterMDI::Hooks& h = main.hooks();
    h.newTest = [this] { NewTestCommand(); };
    h.openPrev = [this] { OpenCommand(); };
    h.delayedStart = [this] { SetupDelayedStart(); };
    h.close = [this] { CloseCommand(); };
    h.run = [this] { RunCommand(); };
    h.newSiteTest = [this] { NewSiteTestCommand(); };
    h.reTest = [this] { ReTestCommand(); };
    h.engineStep = [this](TimerMode) {
        m_engine->onMiscTick();
        afterEngineTick();
    };
    h.clockTick = [this] { m_engine->onClockTick(); };
    h.delayedStartTick = [this] { DelayedStartTick(); };
    h.autoStartTest = [this] { AutoStartTest(); };
    h.news = [this] { NewsCommand(); };

    m_dialogs.chooseFile = [this](Dialogs::FileKind kind, std::string& path, std::string& title) {
        return defaultChooseFile(kind, path, title);
    };
    m_dialogs.showOptions = [](OptionsDialog& dialog) { dialog.exec(); };
    m_dialogs.showNews = [](NewsWindow& window) { window.exec(); };
    m_dialogs.askStartTime = [this](int& hour, int& minute) {
        DelayWindow w(&m_main);
        const QPoint at = m_main.frameGeometry().topLeft() +
                          QPoint(twipsToPixelsX(500, &m_main), twipsToPixelsY(500, &m_main));
        w.move(at);
        if (w.exec() != QDialog::Accepted)
            return false;
        hour = w.hour;
        minute = w.minute;
        return true;
    };
}

TestCommands::~TestCommands()
{
    MasterMDI::Hooks& h = m_main.hooks();
    h = MasterMDI::Hooks{};
    if (m_sub) {
        m_sub->disconnect();
        static_cast<MasterSubWindow*>(m_sub)->mayClose = nullptr;
        static_cast<MasterSubWindow*>(m_sub)->closed = nullptr;
    }
    if (m_main.ctlIPInfo1())
        m_main.ctlIPInfo1()->setEventSink(nullptr);
}

void TestCommands::NewsCommand()
{
    // The check borrows the engine's control and parse file, which a running test holds.
    if (program().appState == 3)
        return;
    m_parseFile.setPath(program().parseFilePath);
    NewsCheck check(*m_main.ctlIPPort1(), m_engine->transaction(), m_parseFile);
    NewsWindow window(check, &m_main);
    m_dialogs.showNews(window);
}

const Clock& TestCommands::clock() const
{
    return m_clock ? *m_clock : systemClock();
}

// ---- SetupHost ----

ipinfo::DnsLookup& TestCommands::dnsControl()
{
    return *m_main.ctlIPInfo1();
}

ipinfo::DnsEvents* TestCommands::dnsEventSink()
{
    return m_engine.get();
}

void TestCommands::stopStepTimer()
{
    m_main.tmrMisc()->stop();
}

void TestCommands::showOperation(const std::string& text)
{
    if (m_screen)
        m_screen->setLabelText("lblOperation", text);
}

void TestCommands::showActive(const std::string& text)
{
    m_main.pnlActive()->setText(q(text));
}

void TestCommands::showBusyPointer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

std::string TestCommands::nowText()
{
    return loc::formatDateTime(clock().wallNow());
}

// ---- database commands ----

void TestCommands::completeDatabaseName(std::string& path, std::string& fileTitle)
{
    if (fileTitle.find('.') == std::string::npos) {
        path += ".mdb";
        fileTitle += ".mdb";
    }
}

bool TestCommands::defaultChooseFile(Dialogs::FileKind kind, std::string& path, std::string& fileTitle)
{
    const std::string& title = program().programTitle;
    QFileDialog dlg(&m_main);
    dlg.setDirectory(q(program().databaseFolder));
    dlg.setNameFilter(QStringLiteral("Database (*.mdb)"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setOption(QFileDialog::ReadOnly, false);
    if (kind == Dialogs::NewDatabase) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setWindowTitle(q(title + " - Enter New Database File Name"));
        dlg.selectFile(QStringLiteral("tessdb.mdb"));
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setWindowTitle(
            q(title + (kind == Dialogs::OpenDatabase ? " - Select an Existing Database"
                                                     : " - Select Database for Delayed Test")));
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    path = dlg.selectedFiles().first().toStdString();
    fileTitle = QFileInfo(dlg.selectedFiles().first()).fileName().toStdString();
    return true;
}

bool TestCommands::delayedStartQuestion()
{
    ProgramValues& pv = program();
    if (pv.automaticStart) {
        const std::string text =
            joinLines({"Tessaron has been set up for a delayed run.  ",
                       "Continuing will abort this delayed start.", "Do you wish to continue?"});
        if (prompter().ask(text, MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::No) != MsgAnswer::Yes)
            return false;
        m_main.tmrDelayedStart()->stop();
        pv.automaticStart = false;
    }
    m_main.setCommandEnabled(Cmd::DelayedStart, false);
    return true;
}

void TestCommands::NewTestCommand()
{
    if (delayedStartQuestion())
        CreateTestDatabase();
}

void TestCommands::OpenCommand()
{
    if (delayedStartQuestion())
        RedoTestPrep();
}

void TestCommands::CreateTestDatabase()
{
    ProgramValues& pv = program();
    if (pv.databaseOpen && !CloseDataBase())
        return;
    std::string path, fileTitle;
    if (!m_dialogs.chooseFile(Dialogs::NewDatabase, path, fileTitle) || fileTitle.empty())
        return;
    completeDatabaseName(path, fileTitle);
    bool replace = false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const std::string text =
            joinLines({"The file " + path, "already exists - do you want to replace it?"});
        if (prompter().ask(text, MsgIcon::Question, MsgButtons::YesNo, {}, MsgAnswer::No) != MsgAnswer::Yes)
            return;
        replace = true;
    }
    pv.databasePath = path;
    std::string name = "Tessaron Test";
    const std::string prompt =
        joinLines({"A name is required for this test configuration",
                   "This name will help identify the test set up", "and will be used in report titles"});
    if (!prompter().input(prompt, pv.programTitle, name) || name.empty())
        return;
    testSettings().TestName = name;
    m_main.pnlDBShow()->setText(q(name));
    if (replace) {
        // Linux would delete a file another program has open: ask the lock first.
        if (lockedByAnother(path) || !std::filesystem::remove(path, ec) || ec) {
            prompter().message(
                joinLines({"The existing file " + path, "cannot be replaced (in use or wrong permissions)!"}),
                MsgIcon::Exclamation);
            return;
        }
    }
    YieldingOperation busy;
    m_main.pnlActive()->setText(QStringLiteral("Creating new database - Please wait"));
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!CreateDataBase()) {
        restoreDefaultPointer();
        return;
    }
    m_main.pnlActive()->setText(QStringLiteral("Storing configuration defaults...Please wait"));
    QCoreApplication::processEvents();
    SetConfigDefaults();
    testSettings().TestName = name;
    if (!PutINIDBData()) {
        restoreDefaultPointer();
        return;
    }
    QCoreApplication::processEvents();
    restoreDefaultPointer();
    OpenTestSession();
}

void TestCommands::RedoTestPrep()
{
    ProgramValues& pv = program();
    if (pv.databaseOpen && !CloseDataBase())
        return;
    std::string path;
    if (pv.automaticStart) {
        path = pv.automaticStartPath;
    } else {
        std::string fileTitle;
        if (!m_dialogs.chooseFile(Dialogs::OpenDatabase, path, fileTitle) || fileTitle.empty())
            return;
        completeDatabaseName(path, fileTitle);
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        m_main.pnlActive()->setText(QStringLiteral("Opening database - Please wait"));
        pv.databasePath = path;
        if (OpenDataBase()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            OpenTestSession();
            restoreDefaultPointer();
        }
        return;
    }
    prompter().message(joinLines({"The file " + path, "does not exist!"}), MsgIcon::Exclamation);
}

void TestCommands::SetupDelayedStart()
{
    ProgramValues& pv = program();
    // A second setup that is cancelled leaves the armed start as it was.
    const bool wasArmed = m_main.tmrDelayedStart()->isActive();
    const auto before = m_delayedStart;
    auto cancel = [&] {
        pv.automaticStart = wasArmed;
        m_delayedStart = before;
    };
    pv.automaticStart = true;
    int hour = 0, minute = 0;
    if (!m_dialogs.askStartTime(hour, minute)) {
        cancel();
        return;
    }
    std::string path, fileTitle;
    if (!m_dialogs.chooseFile(Dialogs::DelayedDatabase, path, fileTitle) || fileTitle.empty()) {
        cancel();
        return;
    }
    completeDatabaseName(path, fileTitle);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        prompter().message(joinLines({"The file " + path, "does not exist!"}), MsgIcon::Exclamation);
        cancel();
        return;
    }
    m_delayedStart = delayedStartTimeFor(clock().wallNow(), hour, minute);
    pv.automaticStartPath = path;
    m_main.tmrDelayedStart()->start(10000);
    m_main.setWindowState(m_main.windowState() | Qt::WindowMinimized);
    m_main.pnlActive()->setText(q("Delayed start set for " + loc::formatDateTime(m_delayedStart)));
}

void TestCommands::DelayedStartTick()
{
    m_main.tmrDelayedStart()->stop();
    if (minuteBoundaries(clock().wallNow(), m_delayedStart) > 0) {
        m_main.tmrDelayedStart()->start(10000);
        return;
    }
    // Nobody is there at the start time: every box takes its default answer until the run is over.
    m_delayedUnattended = !program().unattended;
    program().unattended = true;
    AutoStartTest();
    if (program().appState != 3)
        endDelayedUnattended();
}

void TestCommands::endDelayedUnattended()
{
    if (m_delayedUnattended)
        program().unattended = false;
    m_delayedUnattended = false;
}

void TestCommands::AutoStartTest()
{
    ProgramValues& pv = program();
    m_main.setCommandEnabled(Cmd::DelayedStart, false);
    RedoTestPrep();
    QCoreApplication::processEvents();
    pv.automaticStart = false;
    if (!m_screen) {
        if (pv.exitAfterRun)
            endUnattended(1);
        return;
    }
    if (m_main.action(Cmd::NewSiteTest)->isEnabled())
        NewSiteTestCommand();
    else
        RunCommand();
    if (pv.exitAfterRun && pv.appState != 3)
        endUnattended(1);
}

void TestCommands::endUnattended(int status)
{
    if (m_ending)
        return;
    m_ending = true;
    if (status != 0)
        program().exitStatus = status;
    QTimer::singleShot(0, &m_main, [main = &m_main] { main->close(); });
}

// ---- the opening of a test ----

void TestCommands::OpenTestSession()
{
    ProgramValues& pv = program();
    TestSettings& s = testSettings();
    m_main.pnlActive()->setText(QStringLiteral("Loading options from database"));
    if (!GetINIDBData())
        return;
    m_main.pnlActive()->setText(QStringLiteral("Opening options screen"));
    m_main.pnlDBShow()->setText(q(s.TestName));
    restoreDefaultPointer();
    m_main.pnlActive()->clear();
    if (pv.automaticStart) {
        // The stored options are accepted without a window; a failed check leaves them as loaded.
        OptionsForm form;
        LoadScreensFromGlobals(form);
        int tab = -1;
        OptionsOK(form, tab);
    } else {
        OptionsDialog dialog(&m_main);
        dialog.LoadScreensFromGlobals();
        m_dialogs.showOptions(dialog);
    }
    if (!pv.databaseOpen)
        return;
    if (s.URLTest.empty()) {
        prompter().message(joinLines({"You did not supply any starting URLs!",
                                      "At least one is needed before any test can be run"}),
                           MsgIcon::Information);
        CloseDataBase();
        return;
    }
    if (s.RunStarted.empty()) {
        m_main.pnlActive()->setText(QStringLiteral("Opening control screen"));
        openControlScreen();
        m_main.pnlActive()->clear();
        m_screen->setLabelText("lblStatus", "New Test");
        m_screen->setLabelText("lblOperation", "Waiting to Start");
        m_main.pnlDBState()->setText(QStringLiteral("New Test"));
        pv.appState = 1;
        applyCommandRow(m_main, CommandSituation::NewTestOpened);
        pv.timerMode = TimerMode::Blink;
        m_main.tmrMisc()->start(1000);
        RunCounters& c = runCounters();
        c = RunCounters{};
        for (const char* name :
             {"lblChecked", "lblUnique", "lblSkipped", "lblGood", "lblBroken", "lblCant", "lblWarn"})
            m_screen->setLabelText(name, "");
        m_screen->setLabelText("lblLeft", std::to_string(s.URLTest.size()));
        return;
    }
    m_main.pnlActive()->setText(QStringLiteral("Getting test information"));
    if (!RecountTotals())
        return;
    openControlScreen();
    const bool completed = !s.RunFinished.empty();
    m_screen->setLabelText("lblStatus", completed ? "Completed" : "Incomplete Test");
    m_screen->setLabelText("lblOperation", completed ? "Completed" : "Stopped");
    ShowCounters();
    m_main.pnlDBState()->setText(completed ? QStringLiteral("Test Completed")
                                           : QStringLiteral("Incomplete Test"));
    pv.appState = 2;
    applyCommandRow(m_main, completed ? CommandSituation::CompletedTestOpened
                                      : CommandSituation::IncompleteTestOpened);
}

void TestCommands::openControlScreen()
{
    if (m_sub) {
        static_cast<MasterSubWindow*>(m_sub)->mayClose = nullptr;
        m_sub->close();
    }
    auto* sub = new MasterSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    m_screen = new ControlScreen(m_main);
    sub->setWidget(m_screen);
    sub->mayClose = [this] { return screenMayClose(); };
    sub->closed = [this] { screenClosed(); };
    m_sub = sub;
    m_main.mdiArea()->addSubWindow(sub);
    sub->setWindowTitle(q(testSettings().TestName));
    sub->showMaximized();
    m_view->screen = m_screen;
}

bool TestCommands::screenMayClose()
{
    if (program().appState == 3 || program().yieldingOperations > 0) {
        const char* text = "You must stop the test before closing the screen or ending the program";
        // Nobody would answer the message window of an unattended run.
        if (program().unattended)
            prompter().message(text, MsgIcon::Information);
        else
            ShowMessage(text);
        return false;
    }
    return true;
}

void TestCommands::screenClosed()
{
    m_main.tmrMisc()->stop();
    m_main.tmrClock()->stop();
    m_view->screen = nullptr;
    m_screen = nullptr;
    m_sub = nullptr;
    QCoreApplication::processEvents();
    if (program().databaseOpen)
        CloseDataBase();
    applyCommandRow(m_main, CommandSituation::ControlScreenClosed);
    m_main.pnlDBState()->clear();
    m_main.pnlDBShow()->clear();
    CloseOnScreenReport();
}

bool TestCommands::RecountTotals()
{
    if (!OpenDataBase() || !OpenAllTables())
        return false;
    const std::string join =
        "select sum(RefCount) as MyCount from [UniqueURL] inner join [SiteTable] on "
        "[UniqueURL].[URLLink] = [SiteTable].[FullRefURLLink] where [UniqueURL].[ResultType] = ";
    const std::string misc = "select sum(RefCount) as MyCount from MiscErrors where [ResultType] = ";
    struct Count
    {
        std::uint32_t RunCounters::*member;
        const char* progress;
        std::vector<std::string> queries;
    };
    auto pair = [&](int n) {
        const std::string num = std::to_string(n);
        return std::vector<std::string>{join + num + " and [SiteTable].[Tested] = TRUE",
                                        misc + num + " and [Tested] = TRUE"};
    };
    const Count counts[] = {
        {&RunCounters::LeftCount,
         "Getting  'Left To Check' Count",
         {"select sum(RefCount) as MyCount from SiteTable where [DoTest] = TRUE"}},
        {&RunCounters::CheckedCount,
         "Getting  'Checked' Count",
         {"select sum(RefCount) as MyCount from SiteTable where [Tested] = TRUE",
          "select count(*) as MyCount from MiscErrors where [ResultType] = 4 and [Tested] = TRUE"}},
        {&RunCounters::UniqueCount,
         "Getting  'Unique URL' Count",
         {"select count(*) as MyCount from [UniqueURL] where [Retest] = false"}},
        {&RunCounters::GoodCount,
         "Getting  'Good' Count",
         {"select sum(RefCount) as MyCount from [UniqueURL] inner join [SiteTable] on [UniqueURL].[URLLink] "
          "= "
          "[SiteTable].[FullRefURLLink] where [UniqueURL].[ResultType] IN (2,6) and [SiteTable].[Tested] = "
          "TRUE"}},
        {&RunCounters::SkippedCount, "Getting  'Skipped' Count", pair(3)},
        {&RunCounters::BrokenCount, "Getting  'Broken' Count", pair(4)},
        {&RunCounters::CantCount, "Getting  'Can't Check' Count", pair(5)},
        {&RunCounters::WarnCount, "Getting  'Warnings' Count", pair(6)},
    };
    RunCounters& c = runCounters();
    for (const Count& count : counts) {
        m_main.pnlActive()->setText(QString::fromLatin1(count.progress));
        std::uint32_t total = 0;
        for (const std::string& sql : count.queries) {
            try {
                dao::Recordset rs = database().openRecordset(sql, dao::RecordsetType::Dynaset);
                if (!rs.eof()) {
                    const dao::Value v = rs.field("MyCount");
                    if (!v.isNull())
                        total += static_cast<std::uint32_t>(std::llround(v.toDouble()));
                }
            } catch (const std::exception& e) {
                prompter().message(joinLines({"An error occurred while getting todate info from the database",
                                              "Executing the query:", sql,
                                              "Error: " + std::to_string(errorNumber(e)) + " " + e.what()}),
                                   MsgIcon::Critical);
                m_main.pnlActive()->clear();
                CloseDataBase();
                return false;
            }
        }
        c.*count.member = total;
    }
    m_main.pnlActive()->clear();
    ShowCounters();
    return true;
}

// ---- Start, Stop, Continue ----

void TestCommands::RunCommand()
{
    ProgramValues& pv = program();
    m_main.setCommandEnabled(Cmd::Run, false);
    switch (pv.appState) {
    case 1:
    case 5:
        startOrRecheck(pv.appState == 5);
        break;
    case 2:
    case 4:
        continueRun(pv.appState == 2);
        break;
    case 3:
        if (m_screen)
            m_screen->setLabelText("lblStatus", "Waiting to Stop");
        m_engine->StopCommand();
        break;
    default:
        break;
    }
}

void TestCommands::startOrRecheck(bool recheck)
{
    ProgramValues& pv = program();
    for (Cmd c : {Cmd::Browser, Cmd::RptMgr, Cmd::Close, Cmd::News})
        m_main.setCommandEnabled(c, false);
    m_main.tmrMisc()->stop();
    pv.timerMode = TimerMode::Nothing;
    m_screen->setOperationBold(false);
    m_screen->setLabelText("lblOperation", "Preparing to run test");
    QCoreApplication::processEvents();
    m_screen->setLabelText("lblStatus", "Starting");
    m_parseFile.setPath(pv.parseFilePath);
    bool ok = false;
    {
        YieldingOperation busy;
        ok = NewTestSetup(*this, !recheck);
    }
    if (!ok) {
        if (m_sub)
            m_sub->close();
        return;
    }
    m_main.pnlActive()->clear();
    m_engine->setOptions(RunHttpOptions());
    setRunCaption(m_main, "Stop");
    m_main.setCommandEnabled(Cmd::Run, true);
    m_screen->setLabelText("lblStatus", "Running");
    m_main.pnlDBState()->setText(QStringLiteral("In Progress"));
    m_engine->startRun(false);
}

void TestCommands::continueRun(bool opened)
{
    ProgramValues& pv = program();
    for (Cmd c : {Cmd::Browser, Cmd::RptMgr, Cmd::Close, Cmd::Reports, Cmd::News})
        m_main.setCommandEnabled(c, false);
    if (opened) {
        bool ok = false;
        {
            YieldingOperation busy;
            ok = InterruptedTestSetup(*this);
        }
        if (!ok)
            return;
        m_main.setCommandEnabled(Cmd::NewSiteTest, false);
        m_main.setCommandEnabled(Cmd::ReTest, false);
    }
    m_main.pnlActive()->setText(QStringLiteral("Ensure all tables are open"));
    if (!OpenAllTables())
        return;
    m_main.pnlActive()->clear();
    m_parseFile.setPath(pv.parseFilePath);
    m_screen->setLabelText("lblStatus", "Running");
    m_screen->setLabelText("lblOperation", "Continue");
    m_main.pnlDBState()->setText(QStringLiteral("In Progress"));
    setRunCaption(m_main, "Stop");
    m_main.setCommandEnabled(Cmd::Run, true);
    m_engine->setOptions(RunHttpOptions());
    m_screen->setOperationBold(false);
    m_engine->startRun(true);
}

void TestCommands::NewSiteTestCommand()
{
    applyCommandRow(m_main, CommandSituation::NewTestOrRecheckChosen);
    QCoreApplication::processEvents();
    if (program().databaseOpen && !CloseDataBase())
        return;
    if (!OpenDataBase())
        return;
    program().appState = 1;
    RunCommand();
}

void TestCommands::ReTestCommand()
{
    applyCommandRow(m_main, CommandSituation::NewTestOrRecheckChosen);
    QCoreApplication::processEvents();
    if (program().databaseOpen && !CloseDataBase())
        return;
    bool ok = false;
    {
        YieldingOperation busy;
        ok = ReTestSetup(*this);
    }
    if (!ok)
        return;
    program().appState = 5;
    RunCommand();
}

void TestCommands::CloseCommand()
{
    if (m_sub && !m_sub->close())
        return; // refused while a test runs
    m_main.setCommandEnabled(Cmd::DelayedStart, true);
}

void TestCommands::afterEngineTick()
{
    const ProgramValues& pv = program();
    const EngineState state = m_engine->engineState();
    const bool over =
        !m_main.tmrMisc()->isActive() && (state == EngineState::Completed || state == EngineState::Aborted);
    if (!over && pv.appState != 4)
        return;
    endDelayedUnattended();
    if (!over)
        return;
    if (pv.exitAfterRun)
        endUnattended(state == EngineState::Completed ? 0 : 1);
}

} // namespace linktest
