/*
 * Lets the user choose a time and attribute states in a modal dialog, then applies them to a run
 * of files. Both entry points at the end combine the files' attributes and hand runTouch a
 * callback that yields one name at a time; runTouch presets the dialog, shows it, and passes each
 * name to TouchFile with the accepted values. The dialog's members are the meeting point: they are
 * set before it is shown, copied to the controls on first show, and read back and validated on OK.
 * A time of 0 means "set no time" throughout, and an attribute state of 2 means "leave as it is".
 */
#include "searchtool/ui/TouchDlg.h"

#include "platform/files/FileStatus.h"
#include "platform/locale/Locale.h"
#include "searchtool/engine/records/DateFields.h"
#include "searchtool/engine/walk/FileInfo.h"
#include "searchtool/engine/walk/FileList.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>

namespace searchtool {

namespace {

constexpr const char* kNoCreationTime = "The creation time of a file cannot be set on this system.";

// Maps a box to the state numbers shared by the dialog members, runTouch and applyState: 0 clears
// the attribute, 1 sets it, 2 (partially checked) keeps what each file has.
int32_t stateOf(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    default:
        return 2;
    }
}

// Inverse of stateOf. A number other than 0 or 1 shows as partially checked, so an unexpected
// value falls back to changing nothing.
void setState(QCheckBox* box, int32_t state)
{
    box->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

// Touches only the given bit, so the results for several attributes can be chained. State 2
// returns the attributes untouched, which lets files with differing values keep their own.
uint32_t applyState(uint32_t attributes, uint32_t bit, int32_t state)
{
    if (state == 0)
        return attributes & ~bit;
    if (state == 1)
        return attributes | bit;
    return attributes;
}

} // namespace

// Builds and wires the controls but puts no values in them; showEvent does that, so a caller can
// set the members between construction and display. The index of a mode button in m_pMode is the
// value of m_nMode: 0 times only, 1 attributes only, 2 both.
CTouchDlg::CTouchDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("108");
    setWindowTitle("Touch");
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    const char* modes[][2] = {{"1091", "Set Files' Date/Time &Only"},
                              {"1092", "Set Files' Attri&butes Only"},
                              {"1097", "Set Date/Time a&nd Attributes"}};
    for (int i = 0; i < 3; ++i) {
        m_pMode[i] = new QRadioButton(QString::fromUtf8(modes[i][1]), this);
        m_pMode[i]->setObjectName(modes[i][0]);
        left->addWidget(m_pMode[i]);
    }

    auto* times = new QGroupBox(" Date/Time ", this);
    auto* tg = new QGridLayout(times);
    m_pCreation = new QCheckBox("Also Set &Creation Date", times);
    m_pCreation->setObjectName("1098");
    // Nothing on this system can set a creation time: the box stays off and says why.
    m_pCreation->setEnabled(false);
    m_pCreation->setToolTip(kNoCreationTime);
    auto* creationNote = new QLabel("(creation times cannot be set on this system)", times);
    creationNote->setObjectName("creationNote");
    creationNote->setEnabled(false);
    creationNote->setToolTip(kNoCreationTime);
    m_pAccess = new QCheckBox("Also Set Acc&ess Date", times);
    m_pAccess->setObjectName("1099");
    m_pDate = new QLineEdit(times);
    m_pDate->setObjectName("1003");
    m_pTime = new QLineEdit(times);
    m_pTime->setObjectName("1001");
    m_pSeconds = new QLineEdit(times);
    m_pSeconds->setObjectName("1002");
    // The buddy makes the label's Alt shortcut move the focus to the field beside it.
    auto label = [times](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), times);
        l->setBuddy(buddy);
        return l;
    };
    tg->addWidget(m_pCreation, 0, 0, 1, 3);
    tg->addWidget(creationNote, 1, 0, 1, 3);
    tg->addWidget(m_pAccess, 2, 0, 1, 3);
    tg->addWidget(label("&Date:", m_pDate), 3, 0);
    tg->addWidget(m_pDate, 3, 1, 1, 2);
    tg->addWidget(label("&Time:", m_pTime), 4, 0);
    tg->addWidget(m_pTime, 4, 1, 1, 2);
    tg->addWidget(label("or Add to File Ti&me:", m_pSeconds), 5, 0);
    tg->addWidget(m_pSeconds, 5, 1);
    tg->addWidget(new QLabel("seconds", times), 5, 2);
    left->addWidget(times);

    auto* attrs = new QGroupBox(" Attributes ", this);
    auto* ag = new QGridLayout(attrs);
    auto tri = [attrs, this](const char* id, const char* text) {
        auto* b = new QCheckBox(QString::fromUtf8(text), attrs);
        b->setObjectName(id);
        b->setTristate(true);
        // The clicked signal comes from user action and not from setCheckState, so filling the
        // boxes in DoDataExchange does not trigger the mode switch in OnAttributeClicked.
        connect(b, &QCheckBox::clicked, this, [this] { OnAttributeClicked(); });
        return b;
    };
    m_pReadOnly = tri("1093", "&Read Only");
    m_pArchive = tri("1094", "&Archive");
    m_pHidden = tri("1095", "&Hidden");
    m_pSystem = tri("1096", "&System");
    ag->addWidget(m_pReadOnly, 0, 0);
    ag->addWidget(m_pArchive, 0, 1);
    ag->addWidget(m_pHidden, 1, 0);
    ag->addWidget(m_pSystem, 1, 1);
    left->addWidget(attrs);
    body->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(id);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press whichever one has the focus. With this off, OK stays the default button even after
        // Update was clicked.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* ok = button("1", "OK");
    ok->setDefault(true);
    QPushButton* cancel = button("2", "Cancel");
    QPushButton* update = button("3", "&Update");
    QPushButton* help = button("57670", "Help");
    buttons->addStretch(1);
    body->addLayout(buttons);
    top->addLayout(body);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(update, &QPushButton::clicked, this, [this] { OnUpdate(); });
    connect(help, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, "touch"); });
}

// Fills only the two text members, in the locale's format and in local time. The controls change
// when DoDataExchange(false) follows, and m_ftTime stays as it was until the texts are parsed on
// OK.
void CTouchDlg::SetNow()
{
    files::CalendarTime c;
    files::fileTimeToCalendar(files::utcToLocal(files::nowUtc()), c);
    m_strDate = loc::formatDate(c.year, c.month, c.day).substr(0, 80);
    m_strTime = loc::formatTime(c.hour, c.minute, c.second).substr(0, 255);
}

void CTouchDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The members are copied to the controls on the first show only; repeating it on a later show
    // would overwrite what the user has typed.
    if (m_bInitDone)
        return;
    m_bInitDone = true;
    // An empty date means the caller gave no preset. SetNow replaces the time text too, so a
    // preset time without a date is not kept.
    if (m_strDate.empty())
        SetNow();
    DoDataExchange(false);
    if (QWidget* owner = parentWidget()) {
        QRect g = geometry();
        g.moveCenter(owner->window()->geometry().center());
        move(g.topLeft());
    }
}

// With save false, copies the members to the controls and returns true. With save true, reads and
// validates the controls, and on the first bad field shows a message, puts the focus there and
// returns false. Members read before that point keep their new values, so the members are a
// consistent set only after a true return.
bool CTouchDlg::DoDataExchange(bool save)
{
    // The two arrays are paired by index; a box and its state must keep the same position in both.
    QCheckBox* boxes[] = {m_pArchive, m_pHidden, m_pSystem, m_pReadOnly};
    int32_t* states[] = {&m_nArchive, &m_nHidden, &m_nSystem, &m_nReadOnly};
    if (!save) {
        for (int i = 0; i < 4; ++i)
            setState(boxes[i], *states[i]);
        m_pMode[std::clamp(m_nMode, 0, 2)]->setChecked(true);
        m_pCreation->setChecked(false);
        m_pAccess->setChecked(m_bAccess != 0);
        m_pSeconds->setText(QString::number(m_nAddSeconds));
        m_pDate->setText(QString::fromLocal8Bit(m_strDate.c_str()));
        m_pTime->setText(QString::fromLocal8Bit(m_strTime.c_str()));
        return true;
    }
    for (int i = 0; i < 4; ++i)
        *states[i] = stateOf(boxes[i]);
    for (int i = 0; i < 3; ++i)
        if (m_pMode[i]->isChecked())
            m_nMode = i;
    m_bCreation = 0;
    m_bAccess = m_pAccess->isChecked() ? 1 : 0;
    const std::string seconds = m_pSeconds->text().trimmed().toStdString();
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The whole text must be one 32-bit decimal number. "-3600" passes; an empty field, "12x"
    // (parsing stops before the end), "+5" (from_chars takes no plus sign) and "2147483648" (out
    // of range) are refused.
    if (seconds.empty() || ec != std::errc() || end != seconds.data() + seconds.size()) {
        prompter().message(strings().text(61712));
        m_pSeconds->setFocus();
        m_pSeconds->selectAll();
        return false;
    }
    m_nAddSeconds = value;
    // The date and the time must be valid whatever is to be set.
    m_strDate = m_pDate->text().toLocal8Bit().toStdString();
    CDateFields date;
    std::string message;
    if (!date.ParseAndValidateDate(m_strDate, &message)) {
        prompter().message(message);
        m_pDate->setFocus();
        return false;
    }
    m_strTime = m_pTime->text().toLocal8Bit().toStdString();
    message.clear();
    // The time goes into the same CDateFields object that already holds the parsed date, so the
    // conversion below combines both into one file time.
    if (!ParseTimeText(m_strTime, date.m_nHour, date.m_nMinute, date.m_nSecond, &message)) {
        prompter().message(message);
        m_pTime->setFocus();
        return false;
    }
    m_ftTime = date.SystemTimeToFileTimeChecked();
    // Zero signals a failed conversion here. It must not get through, because TouchFile would read
    // a write time of 0 as "set no times".
    if (m_ftTime == 0) {
        prompter().message(DateMessageText(IDS_INVALID_DATE));
        m_pDate->setFocus();
        return false;
    }
    return true;
}

void CTouchDlg::OnUpdate()
{
    SetNow();
    DoDataExchange(false);
}

// Clicking an attribute while only times are to be set switches to attributes only, since the
// click would otherwise have no effect. Modes 1 and 2 already apply attributes and are left alone.
void CTouchDlg::OnAttributeClicked()
{
    if (m_pMode[0]->isChecked())
        m_pMode[1]->setChecked(true);
}

// The dialog closes only when every field is valid; otherwise it stays open with the focus on the
// field at fault.
void CTouchDlg::accept()
{
    if (DoDataExchange(true))
        QDialog::accept();
}

// Reads the file's current information, changes the copy and writes it back. With addSeconds other
// than 0, writeTime serves only as a switch that times are wanted: each file's own times are
// shifted, so -3600 moves a file stamped 15:00 to 14:00 whatever date the dialog shows. Returns
// Gone when the information cannot be read and Failed when it cannot be written.
TouchResult TouchFile(const std::string& path, files::FileTime writeTime, files::FileTime creationTime,
                      files::FileTime accessTime, int32_t addSeconds, int32_t archive, int32_t hidden,
                      int32_t system, int32_t readOnly, bool applyAttributes)
{
    (void)creationTime; // no file system here lets a creation time be set
    CFileInfo info;
    if (!info.Get(path))
        return TouchResult::Gone;
    const uint32_t read = info.m_nAttributes;
    // Folders never get new times. A protected file takes its times directly: owner and root may set the
    // times of a read-only file here.
    const bool times = writeTime != 0 && !(read & files::AttrDirectory);
    if (times && addSeconds != 0) {
        const files::FileTime delta = files::FileTime(addSeconds) * files::kTicksPerSecond;
        info.m_ftLastWrite += delta;
        // accessTime is likewise just a switch here: the file's own access time is shifted when it
        // is not 0, and no access time is set when it is.
        info.m_ftLastAccess = accessTime != 0 ? info.m_ftLastAccess + delta : 0;
    } else if (times) {
        info.m_ftLastWrite = writeTime;
        info.m_ftLastAccess = accessTime;
    } else {
        info.m_ftLastWrite = info.m_ftLastAccess = 0;
    }
    info.m_ftCreation = 0;
    uint32_t attributes = read;
    if (applyAttributes) {
        attributes = applyState(attributes, files::AttrReadOnly, readOnly);
        attributes = applyState(attributes, files::AttrArchive, archive);
        attributes = applyState(attributes, files::AttrHidden, hidden);
        attributes = applyState(attributes, files::AttrSystem, system);
    }
    info.m_nAttributes = attributes;
    return info.Set(path) ? TouchResult::Done : TouchResult::Failed;
}

namespace {

// The dialog preset from the files' attributes, then every name; the number processed.
int runTouch(uint32_t attributesOr, uint32_t attributesAnd, QWidget* parent,
             const std::function<bool(std::string&)>& next, const int32_t* stop,
             const std::function<void()>& pump, const std::string& presetTime)
{
    CTouchDlg dlg(parent);
    // All ones is the value an AND starts from, so it means no file contributed attributes; the
    // dialog then keeps its own initial states.
    if (attributesAnd != 0xFFFFFFFFu) {
        int32_t* states[] = {&dlg.m_nReadOnly, &dlg.m_nArchive, &dlg.m_nHidden, &dlg.m_nSystem};
        const uint32_t bits[] = {files::AttrReadOnly, files::AttrArchive, files::AttrHidden,
                                 files::AttrSystem};
        // A bit no file has gives 0, one that all have gives 1, and a mixed one gives 2. For one
        // file with read-only and another with read-only and archive, OR holds both bits and AND
        // only read-only: read-only is checked, archive partially checked, hidden and system
        // unchecked.
        for (int i = 0; i < 4; ++i)
            *states[i] = !(attributesOr & bits[i]) ? 0 : (attributesAnd & bits[i]) ? 1 : 2;
    }
    if (!presetTime.empty() && presetTime != "Now") {
        // Splits at the first blank only, so "1/31/2024 2:30 PM" gives the date "1/31/2024" and
        // the time "2:30 PM". Without a blank, the whole text is the date.
        const size_t blank = presetTime.find(' ');
        dlg.m_strDate = presetTime.substr(0, blank);
        dlg.m_strTime = blank == std::string::npos ? std::string() : presetTime.substr(blank + 1);
        if (dlg.m_strTime.empty()) {
            // A second dialog, never shown, supplies the current time, because calling SetNow on
            // dlg would overwrite the preset date as well.
            CTouchDlg now;
            now.SetNow();
            dlg.m_strTime = now.m_strTime;
        }
    }
    if (RunModal(dlg) != QDialog::Accepted)
        return 0;

    files::FileTime write = 0, creation = 0, access = 0;
    if (dlg.m_nMode == 0 || dlg.m_nMode == 2) {
        write = dlg.m_ftTime;
        creation = dlg.m_bCreation ? dlg.m_ftTime : 0;
        access = dlg.m_bAccess ? dlg.m_ftTime : 0;
    }
    bool applyAttributes = dlg.m_nMode != 0;
    // With every box partially checked no bit would change, so the attribute step is dropped.
    if (applyAttributes && dlg.m_nArchive == 2 && dlg.m_nHidden == 2 && dlg.m_nSystem == 2 &&
        dlg.m_nReadOnly == 2)
        applyAttributes = false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    int processed = 0;
    std::vector<std::string> failed;
    std::string name;
    // The stop flag is tested before a name is fetched, so a stop takes effect between files and
    // uses up no further name. It is read through the pointer each time round, so a change made
    // while pump runs is seen.
    while ((!stop || !*stop) && next(name)) {
        const TouchResult r = TouchFile(name, write, creation, access, dlg.m_nAddSeconds, dlg.m_nArchive,
                                        dlg.m_nHidden, dlg.m_nSystem, dlg.m_nReadOnly, applyAttributes);
        // A file that is Gone is not reported as a failure, yet it counts as processed like the
        // others.
        if (r == TouchResult::Failed)
            failed.push_back(name);
        ++processed;
        if (pump)
            pump();
    }
    // Restored before the message, so the wait cursor does not stay on while the user reads it.
    QApplication::restoreOverrideCursor();
    if (!failed.empty()) {
        std::string text =
            "The times or attributes of " + std::to_string(failed.size()) +
            " file(s) could not all be set (hidden, system and archive need a file system with "
            "extended attributes):\n";
        // Lists at most ten names to keep the message box small: with 12 failures, ten are named
        // and the text ends with "... and 2 more."
        const size_t shown = std::min<size_t>(failed.size(), 10);
        for (size_t i = 0; i < shown; ++i)
            text += "\n" + failed[i];
        if (shown < failed.size())
            text += "\n... and " + std::to_string(failed.size() - shown) + " more.";
        prompter().message(text);
    }
    return processed;
}

} // namespace

int TouchSearchFiles(CFileList& list, QWidget* parent, const int32_t* stop, const std::function<void()>& pump,
                     const std::string& presetTime)
{
    if (list.Count() == 0)
        return 0;
    // Names are drawn from the pool one after another, so it has to be back at its start before
    // runTouch asks for the first.
    list.Pool().Rewind();
    return runTouch(
        list.AttributesOr(), list.AttributesAnd(), parent,
        [&list](std::string& name) { return list.Pool().Next(name); }, stop, pump, presetTime);
}

int TouchSelectedFiles(const std::vector<std::string>& names, QWidget* parent, const int32_t* stop,
                       const std::function<void()>& pump)
{
    if (names.empty())
        return 0;
    uint32_t any = 0, all = 0xFFFFFFFFu;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const std::string& n : names) {
        // A file gone since the search counts as having every attribute, so none is preset to "clear".
        const uint32_t a = files::readAttributes(n).value_or(0xFFFFFFFFu);
        any |= a;
        // A file that could not be read is left out of the AND but fills the OR. With one such
        // file and one that has only archive, archive is preset to checked and the other three to
        // partially checked. If none can be read, the AND stays all ones and runTouch skips the
        // preset.
        if (a != 0xFFFFFFFFu)
            all &= a;
    }
    QApplication::restoreOverrideCursor();
    size_t i = 0;
    // The callback holds i and names by reference, which is sound because runTouch finishes with
    // it before returning. The empty last argument means no preset time, so the dialog opens with
    // the current one.
    return runTouch(any, all, parent,
                    [&](std::string& name) {
                        if (i >= names.size())
                            return false;
                        name = names[i++];
                        return true;
                    },
                    stop, pump, {});
}

} // namespace searchtool
