/*
 * Collects the user's choices for one result report and starts the run. Report's controls are
 * found by object name, and tables of member pointers tie its filter boxes to settings and
 * filters, so presetting, enabling and reading back walk the same rows. A custom selection travels
 * through the shared customCodeTable(): FillCustomSelection fills it from the database, Custom
 * marks its entries by row, and Report::cmdOK_Click looks there for a chosen entry.
 * InitCustomReports or InitStandardReports has to come before the runReports seam, which takes no
 * arguments and so relies on what they set up.
 */
#include "linktest/reports/ReportDialogs.h"

#include "linktest/reports/FormWidgets.h"
#include "linktest/reports/OnScreen.h"
#include "linktest/reports/ReportHost.h"
#include "linktest/reports/ReportPrinter.h"
#include "linktest/reports/ReportText.h"
#include "linktest/reports/ReportWindows.h"
#include "linktest/reports/ResultReportDriver.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/TestDatabase.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/UrlParser.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <filesystem>

namespace linktest {
namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

using forms::button;
using forms::named;

// A fixed border without control box, minimise or maximise button.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The thirteen filter boxes, with the filter each one sets, in the order of the dialog's columns.
struct FilterBox
{
    // Given to the check box as its object name when it is built, and used by Report::check to
    // find it again.
    const char* name;
    const char* caption;
    // A pointer to member lets one loop reach a different flag per row: f.*box.filter writes f.FTP
    // for the first row and f.Gopher for the second.
    bool ReportFilters::*filter;
    // Read by PresetFromSettings only; nothing here writes back through it.
    bool TestSettings::*setting;
};
// The position in the array decides the place on the grid: the first five rows fill the left
// column, the other six the right. The length is part of the type, so adding a row means raising
// the 11 as well.
constexpr std::array<FilterBox, 11> kCantCheckBoxes = {{
    {"chkFtp", "ftp URLs", &ReportFilters::FTP, &TestSettings::FTP},
    {"chkGopher", "gopher URLs", &ReportFilters::Gopher, &TestSettings::Gopher},
    {"chkMail", "mailto URLs", &ReportFilters::Mail, &TestSettings::Mail},
    {"chkNews", "news URLs", &ReportFilters::News, &TestSettings::News},
    {"chkNNTP", "nntp URLs", &ReportFilters::NNTP, &TestSettings::NNTP},
    {"chkTelnet", "telnet URLs", &ReportFilters::Telnet, &TestSettings::Telnet},
    {"chkWAIS", "wais URLs", &ReportFilters::WAIS, &TestSettings::WAIS},
    {"chkFile", "file URLs", &ReportFilters::File, &TestSettings::File},
    {"chkProspero", "prospero URLs", &ReportFilters::Prospero, &TestSettings::Prospero},
    {"chkJavascript", "Javascript URLs", &ReportFilters::Javascript, &TestSettings::Javascript},
    {"chkHTTPSURLs", "https URLs", &ReportFilters::HTTPS, &TestSettings::HTTPS},
}};
constexpr FilterBox kSkippedBox = {"chkSkipped", "No messages for skipped URLs", &ReportFilters::Skipped,
                                   &TestSettings::Skipped};
// The caption is left blank because the text stands above the box in m_warnLabel, where it can run
// over two lines.
constexpr FilterBox kWarnBox = {"chkWarn", "", &ReportFilters::Warn, &TestSettings::Warn};

// Result types 2 to 6 map to the five words by subtracting 2, so 2 gives "Good" and 4 gives
// "Broken". Any other type gives an empty word instead of reading outside the array.
const char* kindWord(int resultType)
{
    static const char* const words[] = {"Good", "Skipped", "Broken", "Can't Check", "Warning"};
    return resultType >= 2 && resultType <= 6 ? words[resultType - 2] : "";
}

// The description the list shows: the stored message, but for the two redirections, whose stored
// messages are the servers' own words.
std::string description(const std::string& storedCode, const std::string& message)
{
    // The comparison uses a trimmed copy, so surrounding blanks in the stored code don't hide a
    // redirection.
    const std::string code(TrimBlanks(storedCode));
    if (code == "301")
        return "Moved permanently";
    if (code == "302")
        return "Moved temporarily";
    return message;
}

// Right-aligns a code in five places: "404" becomes two blanks and "404". The size test comes
// first because 5 - size() is unsigned and would wrap to a huge count for a longer code.
std::string padded(const std::string& code)
{
    return code.size() >= 5 ? code : std::string(5 - code.size(), ' ') + code;
}

void setRow(QTreeWidgetItem* item, const std::string& code, const std::string& kind, const std::string& text)
{
    item->setText(0, q(code));
    item->setText(1, q(kind));
    item->setText(2, q(text));
}

// The columns of the heading and the list: code, kind, description.
void setColumns(QTreeWidget* w)
{
    w->setColumnCount(3);
    // The heading and the list are separate trees, so their columns line up only while both take
    // their widths from here.
    w->setColumnWidth(0, reportui::pixelsX(w, 720));
    w->setColumnWidth(1, reportui::pixelsX(w, 1200));
    w->setHeaderHidden(true);
    w->setRootIsDecorated(false);
    w->setIndentation(0);
    // The blanks that padded() puts before a code align the digits only in a fixed-width font.
    w->setFont(QFont(QStringLiteral("Monospace")));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ReptSel

ReptSel::ReptSel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReptSel"));
    setWindowTitle(QStringLiteral("Report Type Selector"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Select Report Type"), this);
    auto* options = new QVBoxLayout(frame);
    // Radio buttons exclude one another among siblings, so both belong in the same frame.
    m_result = forms::radio(frame, "optResultReports", "Result Reports");
    m_other = forms::radio(frame, "optOtherReports", "Analysis Reports");
    options->addWidget(m_result);
    options->addWidget(m_other);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = button(this, "cmdCancel", "Cancel");
    QPushButton* select = button(this, "cmdSelect", "Select");
    select->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(select);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &ReptSel::cmdCancel_Click);
    connect(select, &QPushButton::clicked, this, &ReptSel::cmdSelect_Click);

    // One option is checked from the start, so Select has a choice to read even if the user
    // touches nothing.
    m_result->setChecked(true);
    reportui::fixDialogSize(this, 3555, 2130);
    reportui::centreOverMainWindow(this);
}

// Stores the answer before accept() ends the dialog, so the caller finds it once exec() returns.
// This is the one place where cancelled turns false; Escape leaves its initial true standing.
void ReptSel::cmdSelect_Click()
{
    resultReports = m_result->isChecked();
    cancelled = false;
    accept();
}

void ReptSel::cmdCancel_Click()
{
    cancelled = true;
    reject();
}

// ---------------------------------------------------------------------------------------------
// Custom

Custom::Custom(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Custom"));
    setWindowTitle(QStringLiteral("Tessaron Reports - Custom Selection"));
    setWindowFlags(kFixedDialog);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        forms::label(this, nullptr, "Select codes to use for reporting (multiple selections allowed)"));
    m_heading = named(new QTreeWidget(this), "lblHeading");
    setColumns(m_heading);
    // The heading is a tree used as a label: without selection, focus or scroll bars it can't be
    // picked, tabbed to or moved out of step with the list.
    m_heading->setSelectionMode(QAbstractItemView::NoSelection);
    m_heading->setFocusPolicy(Qt::NoFocus);
    m_heading->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_heading->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Base is the colour a tree paints behind its rows; the button colour sets the heading apart
    // from the list below.
    QPalette grey = m_heading->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Button));
    m_heading->setPalette(grey);
    setRow(new QTreeWidgetItem(m_heading), "Code", "Type", "Description");
    // The row has to exist by now, as sizeHintForRow(0) measures it. The height is that row, the
    // frame at top and bottom, and two spare pixels.
    m_heading->setFixedHeight(m_heading->sizeHintForRow(0) + 2 * m_heading->frameWidth() + 2);
    layout->addWidget(m_heading);
    m_list = named(new QTreeWidget(this), "lstSelects");
    setColumns(m_list);
    // Extended selection allows several codes at once, with Ctrl and Shift.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = button(this, "cmdCancel", "Cancel");
    QPushButton* ok = button(this, "cmdOK", "OK");
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &Custom::cmdCancel_Click);
    connect(ok, &QPushButton::clicked, this, &Custom::cmdOK_Click);

    reportui::fixDialogSize(this, 6495, 5460);
    reportui::centreOverMainWindow(this);
}

void Custom::fillFromTable(const std::vector<std::string>& messages)
{
    m_list->clear();
    // Rows are added in table order and the tree is never sorted, because cmdOK_Click relies on
    // row i being entry i. A missing message counts as empty text.
    const std::vector<CustomCodeEntry>& table = customCodeTable();
    for (size_t i = 0; i < table.size(); ++i)
        setRow(new QTreeWidgetItem(m_list), padded(table[i].code), kindWord(table[i].resultType),
               description(table[i].code, i < messages.size() ? messages[i] : std::string()));
}

void Custom::cmdOK_Click()
{
    std::vector<CustomCodeEntry>& table = customCodeTable();
    // Writes every row's state, so a row that isn't selected also clears its entry's flag. The
    // double bound keeps the index inside both the tree and the table, should their lengths
    // differ.
    for (int i = 0; i < m_list->topLevelItemCount() && i < static_cast<int>(table.size()); ++i)
        table[static_cast<size_t>(i)].selected = m_list->topLevelItem(i)->isSelected();
    accept();
}

void Custom::cmdCancel_Click()
{
    // With all flags cleared, Report::cmdOK_Click finds nothing chosen and refuses a custom report
    // until a new selection is made.
    for (CustomCodeEntry& e : customCodeTable())
        e.selected = false;
    reject();
}

// Rebuilds the table on each call, so an earlier selection is gone and the list opens with nothing
// selected. The messages run parallel to the table, one for each entry, and live only as long as
// the dialog needs them.
bool FillCustomSelection(QWidget* owner, const std::function<void(Custom& custom)>& show)
{
    // Remembers whether this call opens the database; a database that was already open stays open
    // at the end.
    const bool opened = !program().databaseOpen;
    if (opened && !OpenDataBase())
        return true;
    bool filled = true;
    try {
        std::vector<CustomCodeEntry>& table = customCodeTable();
        table.clear();
        std::vector<std::string> messages; // the message of each entry's first row
        // Ordered by type and message as well, so "the first row" of a code is always the same one.
        dao::Recordset rs = database().openRecordset(
            "select distinct [ResultCode], [ResultType], [ResultMessage] from [UniqueURL] union select "
            "distinct [ResultCode], [ResultType], [ResultMessage] from [MiscErrors] order by [ResultCode], "
            "[ResultType], [ResultMessage]",
            dao::RecordsetType::Snapshot);
        if (rs.eof()) {
            rs.close();
            prompter().message("There are no results from which to select.", MsgIcon::Information);
        } else {
            for (; !rs.eof(); rs.moveNext()) {
                // Rows of type 0 or 1 are passed over before the duplicate test, so they never
                // become the row that stands for their code. With 404 stored as type 1 and then
                // twice as type 4, the list gets one 404 entry of type 4, shown as "Broken".
                const int type = static_cast<int>(rs.field("ResultType").toLong());
                if (type == 0 || type == 1)
                    continue;
                const std::string code = rs.field("ResultCode").toText();
                // The union drops only rows that are equal in all three columns, so one code can
                // still come back with several messages. Sorting by code puts those side by side,
                // which makes comparing with the last entry enough.
                if (!table.empty() && table.back().code == code)
                    continue;
                // Both vectors grow together; pushing to one alone would shift the messages
                // against their codes.
                table.push_back({false, code, type});
                messages.push_back(rs.field("ResultMessage").toText());
            }
            // The recordset is closed before the dialog opens, so it isn't held while the user is
            // choosing.
            rs.close();
            Custom custom(owner);
            custom.fillFromTable(messages);
            if (show)
                show(custom);
            else
                custom.exec();
        }
    } catch (const std::exception& e) {
        // Catches failures of the query and of the dialog alike. The code after the handler still
        // runs, so a database opened here is closed on this path too.
        prompter().message(joinLines({"An error has occurred setting up the selection.", ErrorLine(e),
                                      "Report preparation aborted!!"}),
                           MsgIcon::Critical);
        filled = false;
    }
    // The second test skips the close when the database has been closed in the meantime.
    if (opened && program().databaseOpen)
        CloseDataBase();
    return filled;
}

// ---------------------------------------------------------------------------------------------
// Report

Report::Report(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Report"));
    setWindowTitle(QStringLiteral("Tessaron Link Test Result Report Selector"));
    setWindowFlags(kFixedDialog);
    setModal(true);
    // The default run; showCustom stays empty, which makes FillCustomSelection show its dialog
    // with exec().
    m_seams.runReports = [] { DoReportsForEachOutput(); };

    auto* grid = new QGridLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);

    m_formatFrame = new QGroupBox(QStringLiteral("Choose Format"), this);
    auto* format = new QHBoxLayout(m_formatFrame);
    // Each group of options sits in its own frame, so choosing a format doesn't clear the sort
    // order or the grouping.
    for (auto [name, text] :
         {std::pair{"optHTML", "HTML"}, {"optPrinted", "Printed"}, {"optOnScreen", "On Screen"}})
        format->addWidget(forms::radio(m_formatFrame, name, text));
    left->addWidget(m_formatFrame);

    m_folderFrame = new QGroupBox(QStringLiteral("Select the HTML Report Directory"), this);
    auto* folder = new QGridLayout(m_folderFrame);
    m_folder = named(new QLineEdit(m_folderFrame), "txtRptDir");
    // The folder changes only through Select.
    m_folder->setReadOnly(true);
    m_folderButton = button(m_folderFrame, "cmdRptDir", "Select");
    folder->addWidget(m_folder, 0, 0);
    folder->addWidget(m_folderButton, 0, 1);
    folder->addWidget(
        forms::check(m_folderFrame, "chkMultiReports", "Allow multiple report sets in directory"), 1, 0, 1,
        2);
    left->addWidget(m_folderFrame);

    auto* sortFrame = new QGroupBox(QStringLiteral("Sort by"), this);
    auto* sort = new QVBoxLayout(sortFrame);
    sort->addWidget(forms::radio(sortFrame, "optSrtPage", "Page URL, showing referenced links"));
    sort->addWidget(forms::radio(sortFrame, "optSrtProblem", "Referenced  links, showing page URLs"));
    sort->addWidget(forms::radio(sortFrame, "optSrtError", "By Result code"));
    left->addWidget(sortFrame);

    auto* groupFrame = new QGroupBox(QStringLiteral("Report Grouping"), this);
    auto* group = new QVBoxLayout(groupFrame);
    group->addWidget(forms::radio(groupFrame, "optSeparate", "Broken, Can't Check, etc. separated"));
    group->addWidget(forms::radio(groupFrame, "optTogether", "Show all types together"));
    left->addWidget(groupFrame);

    auto* selectionFrame = new QGroupBox(QStringLiteral("Selection"), this);
    auto* selection = new QHBoxLayout(selectionFrame);
    selection->addWidget(forms::radio(selectionFrame, "optStandard", "Standard Filters"));
    selection->addWidget(forms::radio(selectionFrame, "optCustom", "Custom Selection"));
    left->addWidget(selectionFrame);
    left->addStretch(1);

    auto* standard = named(new QGroupBox(QStringLiteral("Standard Filters"), this), "fraStdFilters");
    auto* filters = new QVBoxLayout(standard);
    auto* cantFrame = new QGroupBox(QStringLiteral("Can't Check Filter"), standard);
    auto* cant = new QGridLayout(cantFrame);
    m_cantLabel = forms::label(cantFrame, nullptr, "No 'can't check' messages for:");
    cant->addWidget(m_cantLabel, 0, 0, 1, 2);
    for (size_t i = 0; i < kCantCheckBoxes.size(); ++i) {
        // Row 0 holds the label, so the boxes start at row 1. Index 4 lands in column 0, row 5;
        // index 5 starts column 1 at row 1; index 7 lands in column 1, row 3.
        const int column = i < 5 ? 0 : 1;
        const int row = 1 + static_cast<int>(i < 5 ? i : i - 5);
        cant->addWidget(forms::check(cantFrame, kCantCheckBoxes[i].name, kCantCheckBoxes[i].caption), row,
                        column);
    }
    filters->addWidget(cantFrame);
    auto* skippedFrame = new QGroupBox(QStringLiteral("Skipped Filter"), standard);
    (new QVBoxLayout(skippedFrame))
        ->addWidget(forms::check(skippedFrame, kSkippedBox.name, kSkippedBox.caption));
    filters->addWidget(skippedFrame);
    auto* warnFrame = new QGroupBox(QStringLiteral("Warning filter"), standard);
    auto* warn = new QVBoxLayout(warnFrame);
    // Broken between its tag lists, not inside a tag.
    m_warnLabel =
        forms::label(warnFrame, nullptr,
                     "No warnings for missing <html>,</html>,\n<head>,</head>,<body>, or </body> tags");
    warn->addWidget(m_warnLabel);
    warn->addWidget(forms::check(warnFrame, kWarnBox.name, kWarnBox.caption));
    filters->addWidget(warnFrame);
    right->addWidget(standard);

    auto* customFrame = new QGroupBox(QStringLiteral("Custom Selection"), this);
    m_makeSelection = button(customFrame, "cmdSelect", "Make Selection");
    (new QHBoxLayout(customFrame))->addWidget(m_makeSelection);
    right->addWidget(customFrame);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = button(this, "cmdCancel", "Cancel");
    QPushButton* ok = button(this, "cmdOK", "Do Reports");
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 0, 1, 2);

    // A change of option emits toggled twice, once for the button going off and once for the one
    // coming on. Acting only on the latter runs the handler once per change, after the new choice
    // is in place.
    for (const char* name : {"optHTML", "optPrinted", "optOnScreen"})
        connect(radio(name), &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                outputChanged();
        });
    for (const char* name : {"optStandard", "optCustom"})
        connect(radio(name), &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                selectionChanged();
        });
    connect(m_folderButton, &QPushButton::clicked, this, &Report::cmdRptDir_Click);
    connect(m_makeSelection, &QPushButton::clicked, this, &Report::cmdSelect_Click);
    connect(cancel, &QPushButton::clicked, this, &Report::cmdCancel_Click);
    connect(ok, &QPushButton::clicked, this, &Report::cmdOK_Click);

    radio("optStandard")->setChecked(true);
    selectionChanged();
    // The table outlives the dialog, so codes marked for an earlier report would otherwise pass as
    // this one's selection.
    customCodeTable().clear();
    reportui::fixDialogSize(this, 7500, 5760);
    reportui::centreOverMainWindow(this);
}

// Searches all descendants by object name and gives null when none matches. The callers here use
// the result unchecked, so a name has to be spelled exactly as in the constructor.
QRadioButton* Report::radio(const char* name) const
{
    return findChild<QRadioButton*>(QString::fromLatin1(name));
}

QCheckBox* Report::check(const char* name) const
{
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

void Report::PresetFromSettings(const TestSettings& s)
{
    // On Screen is never preset: without PrintedReport the choice is HTML. Checking the button
    // also runs outputChanged when its state changes.
    radio(s.PrintedReport ? "optPrinted" : "optHTML")->setChecked(true);
    // Of the sort settings the last one that is true wins, as the option buttons select one another
    // away; with none true none is chosen (the report is then grouped by result code).
    for (auto [on, name] : {std::pair{s.SortPage, "optSrtPage"},
                            {s.SortProblem, "optSrtProblem"},
                            {s.SortError, "optSrtError"}})
        if (on)
            radio(name)->setChecked(true);
    // When both settings are true "optTogether" wins, being set last; when both are false the
    // buttons stay as they were.
    for (auto [on, name] : {std::pair{s.SeparateReport, "optSeparate"}, {s.TogetherReport, "optTogether"}})
        if (on)
            radio(name)->setChecked(true);
    m_folder->setText(q(s.ReportDir));
    check("chkMultiReports")->setChecked(s.ReportMulti);
    radio("optStandard")->setChecked(true);
    for (const FilterBox& box : kCantCheckBoxes)
        check(box.name)->setChecked(s.*box.setting);
    check(kSkippedBox.name)->setChecked(s.*kSkippedBox.setting);
    check(kWarnBox.name)->setChecked(s.*kWarnBox.setting);
}

void Report::outputChanged()
{
    // The grid shows every kind together and sorts itself.
    const bool onScreen = radio("optOnScreen")->isChecked();
    // Only the sort and grouping buttons are disabled, not cleared. Going back to HTML or Printed
    // enables them again, with the earlier sort order kept but "Show all types together" still
    // chosen.
    if (onScreen)
        radio("optTogether")->setChecked(true);
    for (const char* name : {"optSeparate", "optSrtPage", "optSrtProblem", "optSrtError"})
        radio(name)->setEnabled(!onScreen);
}

// Disabled boxes keep their check marks, so switching to Custom Selection and back brings the same
// filters again.
void Report::selectionChanged()
{
    const bool custom = radio("optCustom")->isChecked();
    for (const FilterBox& box : kCantCheckBoxes)
        check(box.name)->setEnabled(!custom);
    check(kSkippedBox.name)->setEnabled(!custom);
    check(kWarnBox.name)->setEnabled(!custom);
    m_cantLabel->setEnabled(!custom);
    m_warnLabel->setEnabled(!custom);
    m_makeSelection->setEnabled(custom);
}

// Copies the buttons as they stand, enabled or not. If no sort option is chosen, byPage,
// byReferencedURL and byResultCode are all false.
ReportChoices Report::choices() const
{
    ReportChoices c;
    c.html = radio("optHTML")->isChecked();
    c.printed = radio("optPrinted")->isChecked();
    c.onScreen = radio("optOnScreen")->isChecked();
    c.byPage = radio("optSrtPage")->isChecked();
    c.byReferencedURL = radio("optSrtProblem")->isChecked();
    c.byResultCode = radio("optSrtError")->isChecked();
    c.separate = radio("optSeparate")->isChecked();
    c.together = radio("optTogether")->isChecked();
    c.multipleSets = check("chkMultiReports")->isChecked();
    c.reportFolder = m_folder->text().toStdString();
    return c;
}

// Reads the boxes even while they are disabled; cmdOK_Click therefore asks for filters only when
// no custom selection is in force.
ReportFilters Report::filters() const
{
    ReportFilters f;
    for (const FilterBox& box : kCantCheckBoxes)
        f.*box.filter = check(box.name)->isChecked();
    f.*kSkippedBox.filter = check(kSkippedBox.name)->isChecked();
    f.*kWarnBox.filter = check(kWarnBox.name)->isChecked();
    return f;
}

// Puts everything that can stop the request first: the empty selection, the grid already open, the
// printer. Each of these returns with the dialog still open and before the busy pointer is set or
// a report is initialised.
void Report::cmdOK_Click()
{
    const bool custom = radio("optCustom")->isChecked();
    if (custom) {
        bool chosen = false;
        // An empty table leaves chosen false as well, so choosing Custom Selection without using
        // Make Selection is refused too.
        for (const CustomCodeEntry& e : customCodeTable())
            chosen = chosen || e.selected;
        if (!chosen) {
            prompter().message("'Custom Selection' was chosen, but no selection has been made ",
                               MsgIcon::Information);
            return;
        }
    }
    const ReportChoices c = choices();
    if (c.onScreen && program().onScreenReportOpen && !ConfirmReplaceOnScreenReport())
        return;
    if (c.printed) {
        if (!SelectPrinter())
            return;
        // Lets window events left over from the printer dialog be handled before the long run
        // begins.
        reportHost().processPendingEvents();
    }
    ReportHost& host = reportHost();
    host.setBusyPointer(true);
    if (custom)
        InitCustomReports(c);
    else
        InitStandardReports(filters(), c);
    // The grid opens in the main window in place of this dialog.
    if (c.onScreen)
        hide();
    if (m_seams.runReports)
        m_seams.runReports();
    // Clears the progress text that the run may have left in the status panel, then gives back the
    // pointer before the dialog closes.
    host.setActive("");
    host.setBusyPointer(false);
    accept();
}

void Report::cmdCancel_Click()
{
    reportHost().setActive("");
    // Calls the base class by name; a plain reject() would come back here through the override and
    // never end.
    QDialog::reject();
}

// Qt calls reject() for Escape and when a visible dialog is closed, so those ways out clear the
// status panel just like the Cancel button.
void Report::reject()
{
    cmdCancel_Click();
}

void Report::cmdRptDir_Click()
{
    // A cancelled picker gives back the text passed in, so the box then keeps its folder.
    const std::string chosen = ChooseReportFolder(this, m_formatFrame, m_folderFrame, m_folderButton,
                                                  m_folder->text().toStdString());
    m_folder->setText(q(chosen));
}

// After a reported failure the table may be only partly filled, so the dialog falls back to the
// standard filters, which also disables Make Selection.
void Report::cmdSelect_Click()
{
    if (!FillCustomSelection(this, m_seams.showCustom))
        radio("optStandard")->setChecked(true);
}

// Adds up positions in pixels first and converts to twips last. The frames have to lie inside the
// dialog's window and the button inside folderFrame, since mapTo needs an ancestor as its target.
std::string ChooseReportFolder(const QWidget* dialog, const QWidget* topLeftFrame, const QWidget* folderFrame,
                               const QWidget* selectButton, const std::string& current)
{
    FolderRequest request;
    const QPoint top = topLeftFrame->mapTo(dialog->window(), QPoint(0, 0));
    const QPoint left =
        selectButton->mapTo(folderFrame, QPoint(0, 0)) + folderFrame->mapTo(dialog->window(), QPoint(0, 0));
    // The geometry leaves out the window frame, matching the zero point of mapTo. With the window
    // at y 100 and the frame 20 below its top, the picker's top is 120 pixels converted to twips.
    const QPoint origin = dialog->window()->geometry().topLeft();
    request.topTwips = reportui::twipsY(dialog, origin.y() + top.y());
    request.leftTwips = reportui::twipsX(dialog, origin.x() + left.x()) + 50;
    // With an error code is_directory doesn't throw; a folder that is gone or can't be examined
    // just leaves startFolder empty.
    std::error_code ec;
    if (!current.empty() && std::filesystem::is_directory(current, ec))
        request.startFolder = current;
    const std::string chosen = reportHost().chooseFolder(request);
    return chosen.empty() ? current : chosen;
}

} // namespace linktest
