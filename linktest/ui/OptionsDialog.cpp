#include "linktest/ui/OptionsDialog.h"

#include "linktest/reports/FormWidgets.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/ui/MasterMDI.h"
#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/Twips.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace linktest {
namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

using forms::check;
using forms::frame;
using forms::label;
using forms::named;
using forms::radio;

QLineEdit* numberBox(QWidget* parent, const char* name)
{
    auto* e = named(new QLineEdit(parent), name);
    e->setAlignment(Qt::AlignCenter);
    QPalette p = e->palette();
    p.setColor(QPalette::Text, Qt::red);
    e->setPalette(p);
    e->setMaximumWidth(twipsToPixelsX(900, parent));
    return e;
}

template <typename T> T* child(const QObject* o, const char* name)
{
    return o->findChild<T*>(QString::fromLatin1(name));
}

struct CheckBinding
{
    const char* name;
    bool OptionsForm::*member;
};

const CheckBinding kChecks[] = {
    {"chkSelectAbsolute", &OptionsForm::chkSelectAbsolute},
    {"chkSelectRelative", &OptionsForm::chkSelectRelative},
    {"chkEmptyValues", &OptionsForm::chkEmptyValues},
    {"chkUseProxy", &OptionsForm::chkUseProxy},
    {"chkCGI", &OptionsForm::chkCGI},
    {"chkIgnoreRobottxt", &OptionsForm::chkIgnoreRobottxt},
    {"chkNoEmail", &OptionsForm::chkNoEmail},
    {"chkNoSpeedLimit", &OptionsForm::chkNoSpeedLimit},
    {"chkHTMLRpt", &OptionsForm::chkHTMLRpt},
    {"chkPrintRpt", &OptionsForm::chkPrintRpt},
    {"chkMultiReports", &OptionsForm::chkMultiReports},
    {"chkFtp", &OptionsForm::chkFtp},
    {"chkGopher", &OptionsForm::chkGopher},
    {"chkMail", &OptionsForm::chkMail},
    {"chkNews", &OptionsForm::chkNews},
    {"chkNNTP", &OptionsForm::chkNNTP},
    {"chkTelnet", &OptionsForm::chkTelnet},
    {"chkWAIS", &OptionsForm::chkWAIS},
    {"chkFile", &OptionsForm::chkFile},
    {"chkProspero", &OptionsForm::chkProspero},
    {"chkJavascript", &OptionsForm::chkJavascript},
    {"chkHTTPSURLs", &OptionsForm::chkHTTPSURLs},
    {"chkSkipped", &OptionsForm::chkSkipped},
    {"chkWarn", &OptionsForm::chkWarn},
    {"optNormal", &OptionsForm::optNormal},
    {"optOnlyHome", &OptionsForm::optOnlyHome},
    {"optOnlyStart", &OptionsForm::optOnlyStart},
    {"optSrtPage", &OptionsForm::optSrtPage},
    {"optSrtProblem", &OptionsForm::optSrtProblem},
    {"optSrtError", &OptionsForm::optSrtError},
    {"optSeparate", &OptionsForm::optSeparate},
    {"optTogether", &OptionsForm::optTogether},
};

struct TextBinding
{
    const char* name;
    std::string OptionsForm::*member;
};

const TextBinding kTexts[] = {
    {"txtProxyHost", &OptionsForm::txtProxyHost},
    {"txtID", &OptionsForm::txtID},
    {"txtPassword", &OptionsForm::txtPassword},
    {"txtWaitConnect", &OptionsForm::txtWaitConnect},
    {"txtWaitResponse", &OptionsForm::txtWaitResponse},
    {"txtRetries", &OptionsForm::txtRetries},
    {"txtEmail", &OptionsForm::txtEmail},
    {"txtMaxPerMin", &OptionsForm::txtMaxPerMin},
    {"txtRptDir", &OptionsForm::txtRptDir},
};

struct ListBinding
{
    OptionsList list;
    const char* name;
    int n;
};

const ListBinding kLists[] = {
    {OptionsList::StartURL, "lstStartURL", 1},
    {OptionsList::SkipURL, "lstSkipURL", 2},
    {OptionsList::PWIDURL, "lstPWIDURL", 3},
    {OptionsList::NoProxyHost, "lstNoProxyHost", 4},
};

const ListBinding& bindingOf(OptionsList list)
{
    for (const ListBinding& b : kLists)
        if (b.list == list)
            return b;
    return kLists[0];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Options

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Tessaron Link Test Setup"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_tabs = named(new QTabWidget(this), "tabOptions");
    const char* tabNames[] = {"Start URLs",   "Skip URLs",  "ID/PW URLs",
                              "Test Options", "Netiquette", "Reports"};
    QWidget* tabs[6];
    for (int i = 0; i < 6; ++i) {
        tabs[i] = new QWidget(m_tabs);
        m_tabs->addTab(tabs[i], QString::fromLatin1(tabNames[i]));
    }
    buildStartTab(tabs[0]);
    buildListTab(tabs[1], "URLs to Skip", "lstSkipURL", 2);
    buildListTab(tabs[2], "URLs Requiring User IDs and Passwords", "lstPWIDURL", 3);
    buildTestOptionsTab(tabs[3]);
    buildNetiquetteTab(tabs[4]);
    buildReportsTab(tabs[5]);
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    m_defaults = named(new QPushButton(QStringLiteral("Tab Defaults"), this), "cmdTabDefaults");
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    for (QPushButton* b : {cancel, m_defaults, ok}) {
        b->setMinimumWidth(twipsToPixelsX(1215, this));
        b->setAutoDefault(false);
    }
    // The three buttons spread evenly: equal stretch before, between and after.
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &OptionsDialog::cmdCancel_Click);
    connect(ok, &QPushButton::clicked, this, &OptionsDialog::cmdOK_Click);
    connect(m_defaults, &QPushButton::clicked, this, &OptionsDialog::cmdTabDefaults_Click);
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int tab) { m_defaults->setEnabled(TabHasDefaults(tab)); });

    // The dependent controls follow their check boxes.
    for (const char* name : {"chkUseProxy", "chkNoSpeedLimit"})
        connect(child<QCheckBox>(this, name), &QCheckBox::toggled, this, [this] { dependentControls(); });
    // "Remain anonymous" is recorded in the settings at each click, even when the dialog is then cancelled.
    connect(child<QCheckBox>(this, "chkNoEmail"), &QCheckBox::clicked, this,
            [](bool on) { testSettings().NoEMail = on; });
    child<QLineEdit>(this, "txtProxyHost")->installEventFilter(this);
    connect(child<QPushButton>(this, "cmdRptDir"), &QPushButton::clicked, this, &OptionsDialog::selectFolder);

    for (const ListBinding& b : kLists) {
        QListWidget* lw = child<QListWidget>(this, b.name);
        const OptionsList list = b.list;
        for (int which = 0; which < 3; ++which) {
            const char* prefix[] = {"cmdNew", "cmdEdit", "cmdDelete"};
            const std::string name = prefix[which] + std::to_string(b.n);
            connect(child<QPushButton>(this, name.c_str()), &QPushButton::clicked, this,
                    [this, list, which] { listCommand(list, which); });
        }
        connect(lw, &QListWidget::itemDoubleClicked, this, [this, list] { listCommand(list, 1); });
        if (list != OptionsList::PWIDURL)
            lw->installEventFilter(this);
    }

    m_runEntry = [this](EntryValues& v, bool narrowIt) { RunEntryWindow(v, narrowIt, this); };
    m_pickFolder = [this](const std::string& current) {
        DirList picker(this);
        const QPoint tabAt = m_tabs->mapTo(this, QPoint(0, 0));
        picker.move(pos() + tabAt + QPoint(twipsToPixelsX(50, this), 0));
        picker.setFolder(current);
        picker.EntryText = picker.folder();
        picker.exec();
        return picker.EntryText;
    };

    resize(twipsToPixels(8265, 5310, this).expandedTo(sizeHint()));
    m_defaults->setEnabled(true);
    toControls();
}

QWidget* OptionsDialog::listBlock(QWidget* parent, const char* list, int n)
{
    auto* block = new QWidget(parent);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lw = named(new QListWidget(block), list);
    lw->setSortingEnabled(false);
    row->addWidget(lw, 1);
    auto* col = new QVBoxLayout;
    const char* texts[] = {"New", "Edit", "Delete"};
    const char* prefix[] = {"cmdNew", "cmdEdit", "cmdDelete"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(texts[i]), block);
        b->setObjectName(QString::fromStdString(prefix[i] + std::to_string(n)));
        b->setAutoDefault(false);
        col->addWidget(b);
    }
    col->addStretch(1);
    row->addLayout(col);
    return block;
}

void OptionsDialog::buildStartTab(QWidget* tab)
{
    auto* v = new QVBoxLayout(tab);
    auto* f = frame(tab, "Starting URLs");
    auto* fl = new QVBoxLayout(f);
    fl->addWidget(listBlock(f, "lstStartURL", 1));
    v->addWidget(f, 1);
    auto* group = new QButtonGroup(tab);
    for (auto [name, text] :
         {std::pair{"optNormal", "Normal Test"}, std::pair{"optOnlyHome", "Check only 'Home' site"},
          std::pair{"optOnlyStart", "Check only URLs in Starting Pages"}}) {
        QRadioButton* r = radio(tab, name, text);
        group->addButton(r);
        v->addWidget(r);
    }
}

void OptionsDialog::buildListTab(QWidget* tab, const char* frameText, const char* list, int n)
{
    auto* v = new QVBoxLayout(tab);
    auto* f = frame(tab, frameText);
    auto* fl = new QVBoxLayout(f);
    fl->addWidget(listBlock(f, list, n));
    v->addWidget(f, 1);
}

void OptionsDialog::buildTestOptionsTab(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    auto* sel = frame(tab, "<SELECT URL Options");
    auto* sv = new QVBoxLayout(sel);
    sv->addWidget(check(sel, "chkSelectAbsolute", "Absolute URLs (in the form http://........)"));
    sv->addWidget(check(sel, "chkSelectRelative", "Relative URLs (Select name must start"));
    auto* l11 = label(sel, "Label11", "with 'VELTRO')");
    l11->setIndent(twipsToPixelsX(300, this));
    sv->addWidget(l11);
    sv->addWidget(check(sel, "chkEmptyValues", "Ignore empty VALUEs in OPTIONs"));
    grid->addWidget(sel, 0, 0);

    auto* proxy = frame(tab, "Proxy Server Setup");
    auto* pg = new QGridLayout(proxy);
    pg->addWidget(check(proxy, "chkUseProxy", "Use Proxy Server"), 0, 0, 1, 2);
    pg->addWidget(label(proxy, "lblProxyHost", "HTTP Proxy (Host:Port)"), 1, 0, 1, 2);
    pg->addWidget(named(new QLineEdit(proxy), "txtProxyHost"), 2, 0, 1, 2);
    pg->addWidget(label(proxy, "lblID", "ID"), 3, 0);
    pg->addWidget(label(proxy, "lblPassword", "Password"), 3, 1);
    pg->addWidget(named(new QLineEdit(proxy), "txtID"), 4, 0);
    auto* pw = named(new QLineEdit(proxy), "txtPassword");
    pw->setEchoMode(QLineEdit::Password);
    pg->addWidget(pw, 4, 1);
    auto* np = named(frame(proxy, "No Proxy for these Hosts"), "fraNoProxy");
    auto* npl = new QVBoxLayout(np);
    npl->addWidget(listBlock(np, "lstNoProxyHost", 4));
    pg->addWidget(np, 0, 2, 5, 1);
    pg->setColumnStretch(2, 1);
    grid->addWidget(proxy, 1, 0, 1, 3);

    auto* timeouts = frame(tab, "Timeouts(seconds)");
    auto* tg = new QGridLayout(timeouts);
    tg->addWidget(label(timeouts, nullptr, "Wait Connect"), 0, 0);
    tg->addWidget(numberBox(timeouts, "txtWaitConnect"), 0, 1);
    tg->addWidget(label(timeouts, nullptr, "Wait Response"), 1, 0);
    tg->addWidget(numberBox(timeouts, "txtWaitResponse"), 1, 1);
    grid->addWidget(timeouts, 0, 1);

    auto* right = new QVBoxLayout;
    auto* cgi = frame(tab, "CGI Testing");
    (new QVBoxLayout(cgi))->addWidget(check(cgi, "chkCGI", "Test CGI URLs"));
    right->addWidget(cgi);
    auto* retries = frame(tab, "Retries");
    auto* rl = new QHBoxLayout(retries);
    rl->addWidget(label(retries, nullptr, "Number of Retries"));
    rl->addWidget(numberBox(retries, "txtRetries"));
    right->addWidget(retries);
    grid->addLayout(right, 0, 2);
}

void OptionsDialog::buildNetiquetteTab(QWidget* tab)
{
    auto* v = new QVBoxLayout(tab);
    auto* robots = frame(tab, "'Robots.txt' override control");
    (new QVBoxLayout(robots))
        ->addWidget(check(robots, "chkIgnoreRobottxt", "Ignore 'robots.txt' exclusions"));
    v->addWidget(robots);

    auto* log = frame(tab, "Server Log Info (so WebMasters can contact you if Tessaron causes any problems)");
    auto* lg = new QHBoxLayout(log);
    lg->addWidget(label(log, nullptr, "E-mail Address:"));
    lg->addWidget(named(new QLineEdit(log), "txtEmail"), 1);
    lg->addWidget(check(log, "chkNoEmail", "Remain anonymous"));
    v->addWidget(log);

    auto* speed = frame(tab, "Speed Limit Control (So Tessaron Link Test does not overload any WWW Server)");
    auto* sg = new QHBoxLayout(speed);
    sg->addWidget(check(speed, "chkNoSpeedLimit", "No Speed Limit"));
    sg->addWidget(label(speed, "Label15", "Maximum number of requests per minute to one server:"));
    sg->addWidget(numberBox(speed, "txtMaxPerMin"));
    v->addWidget(speed);

    auto* robot = label(tab, "pnlRobot", "");
    robot->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    robot->setAlignment(Qt::AlignCenter);
    robot->setText(
        QStringLiteral("These items are used to help ensure that\nTessaron Link Test\nis a well behaved WWW "
                       "Robot.\nSee Help file for details."));
    v->addWidget(robot, 1);
}

void OptionsDialog::buildReportsTab(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    auto* auto_ = frame(tab, "On completion of run, automatically produce:");
    auto* al = new QHBoxLayout(auto_);
    al->addWidget(check(auto_, "chkHTMLRpt", "HTML Reports"));
    al->addWidget(check(auto_, "chkPrintRpt", "Printed Reports"));
    grid->addWidget(auto_, 0, 0);

    auto* dir = frame(tab, "Select the HTML Report Directory");
    auto* dg = new QGridLayout(dir);
    auto* txt = named(new QLineEdit(dir), "txtRptDir");
    txt->setReadOnly(true); // changes only through Select or Tab Defaults
    dg->addWidget(txt, 0, 0);
    auto* sel = named(new QPushButton(QStringLiteral("Select"), dir), "cmdRptDir");
    sel->setAutoDefault(false);
    dg->addWidget(sel, 0, 1);
    dg->addWidget(check(dir, "chkMultiReports", "Allow multiple report sets in directory"), 1, 0, 1, 2);
    grid->addWidget(dir, 1, 0);

    auto* sort = frame(tab, "Sort by");
    auto* sl = new QVBoxLayout(sort);
    auto* sortGroup = new QButtonGroup(sort);
    for (auto [name, text] : {std::pair{"optSrtPage", "Page URL, showing referenced links"},
                              std::pair{"optSrtProblem", "Referenced links, showing page URLs"},
                              std::pair{"optSrtError", "By Result code"}}) {
        QRadioButton* r = radio(sort, name, text);
        sortGroup->addButton(r);
        sl->addWidget(r);
    }
    grid->addWidget(sort, 2, 0);

    auto* grouping = frame(tab, "Report Grouping");
    auto* gl = new QVBoxLayout(grouping);
    auto* groupGroup = new QButtonGroup(grouping);
    for (auto [name, text] : {std::pair{"optSeparate", "Broken, Can't Check, etc. separated"},
                              std::pair{"optTogether", "Show all types together"}}) {
        QRadioButton* r = radio(grouping, name, text);
        groupGroup->addButton(r);
        gl->addWidget(r);
    }
    grid->addWidget(grouping, 3, 0);

    auto* cant = frame(tab, "Can't Check Filter");
    auto* cg = new QGridLayout(cant);
    cg->addWidget(label(cant, "Label2", "No 'can't check' messages for:"), 0, 0, 1, 2);
    const std::pair<const char*, const char*> schemes[] = {
        {"chkFtp", "ftp URLs"},           {"chkGopher", "gopher URLs"},
        {"chkMail", "mailto URLs"},       {"chkNews", "news URLs"},
        {"chkNNTP", "nntp URLs"},         {"chkTelnet", "telnet URLs"},
        {"chkWAIS", "wais URLs"},         {"chkFile", "file URLs"},
        {"chkProspero", "prospero URLs"}, {"chkJavascript", "javascript URLs"},
        {"chkHTTPSURLs", "https URLs"}};
    int i = 0;
    for (auto [name, text] : schemes) {
        cg->addWidget(check(cant, name, text), 1 + i / 2, i % 2);
        ++i;
    }
    grid->addWidget(cant, 0, 1, 3, 1);

    auto* filters = new QVBoxLayout;
    auto* skipped = frame(tab, "SkippedFilter");
    (new QVBoxLayout(skipped))->addWidget(check(skipped, "chkSkipped", "No messages for skipped URLs"));
    filters->addWidget(skipped);
    auto* warn = frame(tab, "Warning filter");
    auto* wl = new QHBoxLayout(warn);
    wl->addWidget(check(warn, "chkWarn", ""));
    auto* l7 = label(warn, "Label7",
                     "No warnings for missing <html>,</html>, <head>,</head>,<body>, or </body> tags");
    l7->setWordWrap(true);
    wl->addWidget(l7, 1);
    filters->addWidget(warn);
    grid->addLayout(filters, 3, 1);
}

void OptionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOver(this, MasterMDI::instance());
}

void OptionsDialog::reject()
{
    // Esc: the dialog is left only through OK or Cancel.
}

void OptionsDialog::LoadScreensFromGlobals()
{
    const std::string title = program().programTitle + " - Setup of " + testSettings().TestName;
    setWindowTitle(q(title));
    linktest::LoadScreensFromGlobals(m_form);
    toControls();
    m_tabs->setCurrentIndex(0);
    m_defaults->setEnabled(true);
}

OptionsForm& OptionsDialog::form()
{
    fromControls();
    return m_form;
}

void OptionsDialog::toControls()
{
    for (const CheckBinding& b : kChecks) {
        QAbstractButton* w = findChild<QAbstractButton*>(QString::fromLatin1(b.name));
        QSignalBlocker block(w);
        w->setChecked(m_form.*b.member);
    }
    for (const TextBinding& b : kTexts)
        child<QLineEdit>(this, b.name)->setText(q(m_form.*b.member));
    for (const ListBinding& b : kLists)
        refreshList(b.list);
    dependentControls();
}

void OptionsDialog::fromControls()
{
    for (const CheckBinding& b : kChecks)
        m_form.*b.member = findChild<QAbstractButton*>(QString::fromLatin1(b.name))->isChecked();
    for (const TextBinding& b : kTexts)
        m_form.*b.member = child<QLineEdit>(this, b.name)->text().toStdString();
}

QListWidget* OptionsDialog::listWidget(OptionsList list) const
{
    return child<QListWidget>(this, bindingOf(list).name);
}

void OptionsDialog::refreshList(OptionsList list, int select)
{
    QListWidget* lw = listWidget(list);
    lw->clear();
    const bool credentials = list == OptionsList::StartURL || list == OptionsList::PWIDURL;
    for (const std::string& entry : listOf(m_form, list)) {
        auto* item = new QListWidgetItem(q(ListEntryText(entry, credentials)), lw);
        (void)item;
    }
    if (select >= 0 && select < lw->count())
        lw->setCurrentRow(select);
}

void OptionsDialog::listCommand(OptionsList list, int which)
{
    fromControls();
    const int row = listWidget(list)->currentRow();
    const int selectedRow =
        listWidget(list)->currentItem() && listWidget(list)->currentItem()->isSelected() ? row : -1;
    switch (which) {
    case 0:
        ListNew(m_form, list, m_runEntry);
        break;
    case 1:
        ListEdit(m_form, list, selectedRow, m_runEntry);
        break;
    default:
        ListDelete(m_form, list, selectedRow);
        break;
    }
    refreshList(list);
}

void OptionsDialog::dependentControls()
{
    const bool proxy = child<QCheckBox>(this, "chkUseProxy")->isChecked();
    for (const char* name : {"lblProxyHost", "fraNoProxy", "txtProxyHost", "lblID", "lblPassword", "txtID",
                             "txtPassword", "cmdNew4", "cmdEdit4", "cmdDelete4", "lstNoProxyHost"})
        findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(proxy);
    const bool noLimit = child<QCheckBox>(this, "chkNoSpeedLimit")->isChecked();
    child<QLabel>(this, "Label15")->setEnabled(!noLimit);
    child<QLineEdit>(this, "txtMaxPerMin")->setEnabled(!noLimit);
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched->objectName() == QLatin1String("txtProxyHost") &&
        !m_checkingProxy) {
        auto* box = static_cast<QLineEdit*>(watched);
        m_checkingProxy = true;
        if (!CheckProxyHostEntry(box->text().toStdString()))
            box->setFocus();
        m_checkingProxy = false;
    }
    if (event->type() == QEvent::KeyPress) {
        if (auto* lw = qobject_cast<QListWidget*>(watched)) {
            auto* key = static_cast<QKeyEvent*>(event);
            int code = key->text().isEmpty() ? 0 : key->text().at(0).unicode();
            if (key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier))
                code = 4;
            if (code == 46 || code == 4) {
                for (const ListBinding& b : kLists) {
                    if (lw->objectName() == QLatin1String(b.name)) {
                        fromControls();
                        const int next = ListDeleteKey(m_form, b.list, lw->currentRow(), code);
                        refreshList(b.list, next);
                        return true;
                    }
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OptionsDialog::selectFolder()
{
    fromControls();
    std::string current = m_form.txtRptDir;
    if (!QFileInfo(q(current)).isDir())
        current.clear();
    const std::string chosen = m_pickFolder ? m_pickFolder(current) : std::string();
    if (!chosen.empty())
        child<QLineEdit>(this, "txtRptDir")->setText(q(chosen));
}

void OptionsDialog::cmdTabDefaults_Click()
{
    fromControls();
    ApplyTabDefaults(m_form, m_tabs->currentIndex());
    toControls();
}

void OptionsDialog::cmdOK_Click()
{
    fromControls();
    int failedTab = -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = OptionsOK(m_form, failedTab);
    QApplication::restoreOverrideCursor();
    if (!done) {
        toControls();
        if (failedTab >= 0)
            m_tabs->setCurrentIndex(failedTab);
        return;
    }
    accept();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void OptionsDialog::cmdCancel_Click()
{
    OptionsCancel();
    if (MasterMDI* m = MasterMDI::instance()) {
        m->pnlDBShow()->clear();
        m->pnlDBState()->clear();
        m->pnlActive()->clear();
    }
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Entry window

EntryWindow::EntryWindow(EntryValues& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setObjectName(QStringLiteral("PWIDURL"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(twipsToPixels(7845, 1365, this));
    auto* l1 = label(this, "Label1", "Enter URL");
    auto* lid = label(this, "ID", "ID");
    auto* l3 = label(this, "Label3", "Password");
    m_url = named(new QLineEdit(this), "txtURL");
    m_id = named(new QLineEdit(this), "txtID");
    m_password = named(new QLineEdit(this), "txtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    l1->setGeometry(twipsToPixels(60, 60, 5055, 240, this));
    m_url->setGeometry(twipsToPixels(60, 300, 5055, 315, this));
    lid->setGeometry(twipsToPixels(5175, 60, 1155, 240, this));
    m_id->setGeometry(twipsToPixels(5175, 300, 1155, 315, this));
    l3->setGeometry(twipsToPixels(6390, 60, 1155, 240, this));
    m_password->setGeometry(twipsToPixels(6390, 300, 1155, 315, this));
    m_ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    m_ok->setDefault(true);
    placeButtons();
    connect(m_ok, &QPushButton::clicked, this, &EntryWindow::cmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &EntryWindow::cmdCancel_Click);

    m_url->setText(q(EntryTextForBox(values.EntryText)));
    m_id->setText(q(values.EntryID));
    m_password->setText(q(values.EntryPassword));
    if (values.HostPortEntry) {
        setWindowTitle(QStringLiteral("Tessaron Link Test - 'No Proxy For' Edit or Entry"));
        l1->setText(QStringLiteral("Enter Host:Port"));
    } else {
        setWindowTitle(QStringLiteral("Tessaron Link Test - URL Edit or Entry"));
    }
}

void EntryWindow::placeButtons()
{
    const int w = pixelsToTwipsX(width(), this);
    const int bw = 1155;
    const int cancelLeft = (w - 3 * bw) / 2;
    m_cancel->setGeometry(twipsToPixels(cancelLeft, 780, bw, 375, this));
    m_ok->setGeometry(twipsToPixels(cancelLeft + 2 * bw, 780, bw, 375, this));
}

void EntryWindow::narrow()
{
    setFixedSize(twipsToPixels(5055 + 240, 1365, this));
    placeButtons();
    m_id->setFocusPolicy(Qt::NoFocus);
    m_password->setFocusPolicy(Qt::NoFocus);
    centreOver(this, MasterMDI::instance());
}

void EntryWindow::cmdOK_Click()
{
    if (EntryWindowOK(m_values, m_url->text().toStdString(), m_id->text().toStdString(),
                      m_password->text().toStdString()))
        accept();
}

void EntryWindow::cmdCancel_Click()
{
    EntryWindowCancel(m_values);
    QDialog::reject();
}

void RunEntryWindow(EntryValues& values, bool narrowIt, QWidget* parent)
{
    EntryWindow w(values, parent);
    centreOver(&w, MasterMDI::instance());
    if (narrowIt)
        w.narrow();
    w.exec();
}

// ---------------------------------------------------------------------------------------------
// Folder picker

DirList::DirList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DirList"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Select Location for Reports"));
    setModal(true);
    resize(twipsToPixels(3900, 4755, this));

    auto* grid = new QGridLayout(this);
    QFont bold = font();
    bold.setBold(true);
    auto* l2 = label(this, "Label2", "Folders:");
    l2->setFont(bold);
    m_dir = named(new QLineEdit(this), "txtDir");
    m_dir->setReadOnly(true); // changes only through the folder list
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QString());
    m_tree = named(new QTreeView(this), "dirDir1");
    m_tree->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    auto* l1 = label(this, "Label1", "Drives:");
    l1->setFont(bold);
    m_drives = named(new QComboBox(this), "drvDrive1");
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            m_drives->addItem(s.rootPath());
    m_warn = label(
        this, "pnlWarn",
        "NOTICE!!\nReports must be in a directory by themselves so that\nTessaron Link Test\ncan manage "
        "them properly.");
    m_warn->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_warn->setAlignment(Qt::AlignCenter);
    m_warn->setWordWrap(true);
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    ok->setDefault(true);

    grid->addWidget(l2, 0, 0);
    grid->addWidget(m_dir, 1, 0);
    grid->addWidget(m_tree, 2, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 1);
    grid->addWidget(l1, 3, 0);
    grid->addWidget(m_drives, 4, 0);
    grid->addWidget(m_warn, 5, 0, 1, 2);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { m_dir->setText(m_model->filePath(index)); });
    connect(m_drives, &QComboBox::currentTextChanged, this, [this](const QString& root) {
        // A drive that cannot be read leaves the folder list where it was.
        if (QFileInfo(root).isDir() && QFileInfo(root).isReadable())
            setFolder(root.toStdString());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        EntryText = m_dir->text().toStdString();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { EntryText.clear(); });
    setFolder(QDir::homePath().toStdString());
}

void DirList::setFolder(const std::string& folder)
{
    const QString f = QString::fromStdString(folder);
    if (!QFileInfo(f).isDir())
        return;
    const QModelIndex index = m_model->index(f);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    m_dir->setText(QDir::cleanPath(f));
}

std::string DirList::folder() const
{
    return m_dir->text().toStdString();
}

} // namespace linktest
