/*
 * Shows a window of lines around a text hit in an editable field, pages and steps that window
 * through the file and the results list, and writes edits back. The first show sets the position,
 * loads the window and lays out the controls, so the hit and its list must be given before then.
 * Paging and stepping save first, then set the first line and start offset and load again; loading
 * fills the field, selects the hit and updates the buttons. The line numbers, byte offsets and
 * window contents are shared state that each load brings back into step. Offsets and hit columns
 * count bytes of the file, while field positions count characters.
 */
#include "searchtool/ui/ViewContextDlg.h"

#include "platform/files/FileStatus.h"
#include "platform/registry/Store.h"
#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ResizableDialog.h"
#include "searchtool/ui/ResultsList.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace searchtool {

namespace {

constexpr const char* kPositionValue = "View Context Position";

std::string optionsKey()
{
    return std::string(kProgramRegistryKey) + "\\Options";
}

// A line as the field shows it. Characters the field would take for line breaks are shown by their
// visible symbols, so the field has exactly one line per line of the window.
QString decodeLine(std::string_view bytes)
{
    // Bytes that are not valid UTF-8 become replacement characters here, so a decoded line need
    // not encode back to the bytes it came from.
    QString s = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    s.replace(QChar('\r'), QChar(0x240D));
    s.replace(QChar(0x2028), QChar(0x2424));
    s.replace(QChar(0x2029), QChar(0x2424));
    return s;
}

// Turns only the carriage return's symbol back. The symbol standing for U+2028 and U+2029 stays as
// it is, which is one reason edits are compared with m_shown and not with the raw window lines.
std::string encodeLine(QString s)
{
    s.replace(QChar(0x240D), QChar('\r'));
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// The label has a buddy, so a single "&" would be taken as a shortcut mark: "a&b.txt" must be
// passed as "a&&b.txt" to be shown with its ampersand.
QString escapeMnemonics(QString s)
{
    return s.replace('&', QStringLiteral("&&"));
}

} // namespace

// Builds the font from the description field by field; a height or weight that fails its test
// leaves Qt's default for that property.
QFont FontFromLogFont(const LogFont& lf)
{
    if (lf.lfFaceName.empty())
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont f(QString::fromStdString(lf.lfFaceName));
    // The sign of the height is dropped and its size used as pixels: -13 and 13 both give 13
    // pixels.
    if (lf.lfHeight != 0)
        f.setPixelSize(std::max(1, lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight));
    if (lf.lfWeight >= 100 && lf.lfWeight <= 900)
        f.setWeight(QFont::Weight(lf.lfWeight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    // The hint steers Qt to a typewriter-like substitute when the named face is not installed.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

// ---- the field ----

CContextEdit::CContextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName("1038");
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The page keys are consumed here and not passed to the base class, which would scroll the field,
// nor on to the dialog, which would page a second time.
void CContextEdit::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_PageUp) {
        emit(ctrl ? prevHit() : pageUp());
        return;
    }
    if (e->key() == Qt::Key_PageDown) {
        emit(ctrl ? nextHit() : pageDown());
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// The dialog answers the signal with SelectHit, so gaining the focus puts the selection back on
// the hit.
void CContextEdit::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    emit focused();
}

// ---- the dialog ----

CViewContextDlg::CViewContextDlg(const std::string& path, int64_t hitLine, int64_t column, QWidget* parent,
                                 bool editable, int64_t length, int detailLines, const LogFont* font)
    : QDialog(parent), m_strFile(path), m_bEditable(editable), m_nHitLine(std::max<int64_t>(hitLine, 1)),
      m_nHitColumn(std::max<int64_t>(column, 0)), m_nHitLength(std::max<int64_t>(length, 0)),
      m_nDetail(std::max(detailLines, 0)), m_bEditableAsked(editable)
{
    setObjectName("111");
    setWindowTitle("View Context");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(550, 400);
    m_nFirstLine = std::max<int64_t>(m_nHitLine - m_nDetail, 1);
    m_nLastLine = m_nFirstLine + 2 * m_nDetail;

    int l = 0, t = 0, r = 0, b = 0;
    const std::string stored = registry::currentUser().string(optionsKey(), kPositionValue).value_or("");
    // The stored right and bottom lie one past the edge, while QRect's two corner points are
    // inclusive, hence the - 1: "100,50,740,510" gives 640 by 460. Missing, malformed or inverted
    // values leave the rectangle empty, and OnInitDialog centres the dialog instead.
    if (std::sscanf(stored.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) == 4 && r > l && b > t)
        m_rcPosition = QRect(QPoint(l, t), QPoint(r - 1, b - 1));

    m_pLabel = new QLabel(this);
    m_pLabel->setObjectName("1039");
    // Keeps a path that looks like markup from being rendered as rich text.
    m_pLabel->setTextFormat(Qt::PlainText);
    m_pEdit = new CContextEdit(this);
    m_pLabel->setBuddy(m_pEdit);
    auto hitButton = [this](const char* id, QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(id);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setFixedSize(32, 32);
        b->setToolTip(tip);
        return b;
    };
    m_pPrev = hitButton("1102", QStyle::SP_ArrowUp, QStringLiteral("Previous hit (Ctrl+Page Up)"));
    m_pNext = hitButton("1103", QStyle::SP_ArrowDown, QStringLiteral("Next hit (Ctrl+Page Down)"));
    auto button = [this](const char* id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(id);
        // Push buttons in a dialog are auto-default unless told otherwise, and would take over
        // Enter while they have the focus; this leaves Save as the one default button.
        b->setAutoDefault(false);
        return b;
    };
    m_pSave = button("1", "&Save");
    m_pSave->setDefault(true);
    m_pCancel = button("2", "&Cancel");
    m_pPageUp = button("1042", "Page &Up");
    m_pPageDown = button("1043", "Page &Down");
    m_pHelp = button("57670", "&Help");

    if (font) {
        const QFont f = FontFromLogFont(*font);
        m_pEdit->setFont(f);
    } else {
        m_pEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    // One tab stop of 8 dialog units: two average characters.
    m_pEdit->setTabStopDistance(2.0 * m_pEdit->fontMetrics().averageCharWidth());

    connect(m_pSave, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pPageUp, &QPushButton::clicked, this, [this] { OnPageUp(); });
    connect(m_pPageDown, &QPushButton::clicked, this, [this] { OnPageDown(); });
    connect(m_pHelp, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, "view_context"); });
    connect(m_pPrev, &QToolButton::clicked, this, [this] { OnPrevHit(); });
    connect(m_pNext, &QToolButton::clicked, this, [this] { OnNextHit(); });
    connect(m_pEdit, &CContextEdit::pageUp, this, [this] { OnPageUp(); });
    connect(m_pEdit, &CContextEdit::pageDown, this, [this] { OnPageDown(); });
    connect(m_pEdit, &CContextEdit::prevHit, this, [this] { OnPrevHit(); });
    connect(m_pEdit, &CContextEdit::nextHit, this, [this] { OnNextHit(); });
    connect(m_pEdit, &CContextEdit::focused, this, [this] { SelectHit(); });
    resize(640, 460);
}

// Must run before the dialog is first shown, because it does not reload and the load reads
// m_bEditable. The list is not owned and is used again at each step, so it must outlive the
// dialog's use. A neighbour of -1 means there is none.
void CViewContextDlg::SetHit(int64_t index, CResultsList* list)
{
    m_pList = list;
    m_nCurHit = index;
    m_nNextHit = list ? list->NextHitLine(index) : -1;
    m_nPrevHit = list ? list->PrevHitLine(index) : -1;
    // The copy of an archive member is a scratch file: what is saved there would be lost.
    if (list && list->IsInArchive(index))
        m_bEditable = false;
}

// Show events can come again, for instance after the window was hidden; the flag keeps a later one
// from reloading the window over the user's edits.
void CViewContextDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
}

void CViewContextDlg::OnInitDialog()
{
    if (!m_rcPosition.isEmpty()) {
        setGeometry(clampToScreens(m_rcPosition));
    } else if (QWidget* owner = parentWidget()) {
        QRect g = geometry();
        g.moveCenter(owner->window()->geometry().center());
        setGeometry(clampToScreens(g));
    }
    m_nHitOffset = -1;
    // A start offset of 0 makes LoadContext count lines from the beginning of the file, as the
    // byte place of m_nFirstLine is not yet known.
    m_nStartOffset = m_nEndOffset = 0;
    LoadContext();
    LayoutControls();
    m_pEdit->setFocus();
}

// Expects m_nFirstLine and m_nStartOffset to be set as a pair: the offset is either 0 or the first
// byte of that line. It reads into a local window, so a failed read leaves m_window and the text
// in the field untouched.
bool CViewContextDlg::LoadContext()
{
    ContextWindow w;
    const int64_t count = 2 * int64_t(m_nDetail) + 1;
    const bool fromStart = m_nStartOffset == 0;
    if (!ReadContextWindow(m_strFile, m_nFirstLine, count, w, fromStart ? 0 : m_nStartOffset,
                           fromStart ? 1 : m_nFirstLine)) {
        prompter().message("Error opening " + m_strFile);
        UpdateButtons();
        return false;
    }
    m_window = std::move(w);
    m_nStartOffset = m_window.startOffset;
    m_nEndOffset = m_window.endOffset;
    m_bAtEnd = m_window.atEnd;
    m_nLastLine = m_window.lines.empty() ? m_nFirstLine : m_window.lastLine();
    m_nHitOffset = -1;
    if (m_nHitLine >= m_nFirstLine && m_nHitLine <= m_nLastLine && !m_window.lines.empty()) {
        // Adds up the lines and endings before the hit's line. With a window starting at 100,
        // lines of 10 + 2 and 5 + 1 bytes and a hit at column 4 of the third line, the offset is
        // 100 + 12 + 6 + 4 = 122. It stays -1 when the hit's line is outside the window.
        int64_t at = m_nStartOffset;
        for (int64_t i = 0; i < m_nHitLine - m_nFirstLine; ++i)
            at += int64_t(m_window.lines[size_t(i)].size() + m_window.endings[size_t(i)].size());
        m_nHitOffset = at + m_nHitColumn;
    }
    ShowContext();
    return true;
}

void CViewContextDlg::ShowContext()
{
    m_shown.clear();
    QString text;
    for (size_t i = 0; i < m_window.lines.size(); ++i) {
        const QString line = decodeLine(m_window.lines[i]);
        // Keeps the line after a trip through both conversions, exactly as EditedLines would
        // return it untouched. Comparing with the raw bytes would make some unedited lines look
        // changed.
        m_shown.push_back(encodeLine(line));
        if (i)
            text += QChar('\n');
        text += line;
    }
    m_pEdit->setPlainText(text);
    m_pEdit->document()->setModified(false);
    // A window the field could not show line for line, or one cut short, is only shown.
    const bool whole = !m_window.truncated && (m_window.lines.empty() || m_pEdit->document()->blockCount() ==
                                                                             int(m_window.lines.size()));
    // SaveContext also tests this button's state, so disabling it blocks the saves made by paging
    // and stepping too.
    m_pSave->setEnabled(m_bEditable && whole);
    m_pEdit->setReadOnly(!(m_bEditable && whole));
    // The numbers are filled into the literal before it is joined to the path, so a "%1" in a file
    // name is left alone.
    m_pLabel->setText(escapeMnemonics(QString::fromLocal8Bit(m_strFile.c_str())) +
                      QStringLiteral(" (&lines %1-%2)").arg(m_nFirstLine).arg(m_nLastLine));
    SelectHit();
    UpdateButtons();
}

void CViewContextDlg::SelectHit()
{
    QTextCursor c(m_pEdit->document());
    // Also catches the -1 of a hit outside the window, as after paging away: the caret then goes
    // to the start of the field.
    if (m_nHitOffset < m_nStartOffset || m_nHitOffset >= m_nEndOffset || m_window.lines.empty()) {
        c.movePosition(QTextCursor::Start);
        m_pEdit->setTextCursor(c);
        m_pEdit->ensureCursorVisible();
        return;
    }
    // Byte places of the window become places in the field, where each line ending is one character.
    auto positionOf = [this](int64_t offset) -> int64_t {
        // Walks the lines with a byte count and a character count side by side. With a window at
        // 100 and a first line of 10 + 2 bytes, offset 115 is byte 3 of the second line; if those
        // 3 bytes hold "éx", the position is 10 + 1 + 2 = 13 for a plain ASCII first line.
        int64_t pos = 0, at = m_nStartOffset;
        for (size_t i = 0; i < m_window.lines.size(); ++i) {
            const std::string& line = m_window.lines[i];
            const int64_t next = at + int64_t(line.size() + m_window.endings[i].size());
            if (offset < next || i + 1 == m_window.lines.size()) {
                // The clamp puts an offset that falls inside a line ending at the end of that
                // line's text.
                const int64_t col = std::clamp<int64_t>(offset - at, 0, int64_t(line.size()));
                return pos + decodeLine(std::string_view(line).substr(0, size_t(col))).size();
            }
            pos += decodeLine(line).size() + 1;
            at = next;
        }
        return pos;
    };
    const int64_t from = positionOf(m_nHitOffset);
    // Start and end are converted separately, so a hit may span lines; the end is cut at the
    // window's last byte.
    const int64_t to = positionOf(std::min(m_nHitOffset + m_nHitLength, m_nEndOffset));
    c.setPosition(int(from));
    c.setPosition(int(std::max(to, from)), QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(c);
    m_pEdit->ensureCursorVisible();
    // Leaves some text visible before a hit far to the right: column 100 scrolls to 60 widths of
    // "x", about 40 columns short of the hit.
    if (m_nHitColumn % 1024 > 80)
        m_pEdit->horizontalScrollBar()->setValue(
            int((m_nHitColumn - 40) * m_pEdit->fontMetrics().horizontalAdvance(QLatin1Char('x'))));
}

// Relies on the paging state and the hit neighbours being set already, so callers change those
// before loading.
void CViewContextDlg::UpdateButtons()
{
    m_pPageUp->setEnabled(m_nFirstLine > 1);
    m_pPageDown->setEnabled(!m_bAtEnd);
    m_pPrev->setEnabled(m_nPrevHit != -1);
    m_pNext->setEnabled(m_nNextHit != -1);
}

// Gives one entry per text block, converted like m_shown so that the two can be compared entry by
// entry. The result has at least one entry.
std::vector<std::string> CViewContextDlg::EditedLines() const
{
    std::vector<std::string> out;
    for (QTextBlock b = m_pEdit->document()->begin(); b.isValid(); b = b.next())
        out.push_back(encodeLine(b.text()));
    if (out.empty())
        out.emplace_back();
    return out;
}

bool CViewContextDlg::SaveContext(bool ask)
{
    if (!m_bEditable || !m_pSave->isEnabled())
        return true;
    const std::vector<std::string> edited = EditedLines();
    if (ask) {
        // Compares the text itself, so a change typed and then taken back by hand counts as none.
        // An empty window has no shown lines, but the field still yields one empty line; the
        // second test treats that as unchanged.
        if (edited == m_shown || (m_shown.empty() && edited.size() == 1 && edited[0].empty()))
            return true;
        // Declining returns true: the caller goes on, and the next load replaces the edits in the
        // field.
        if (prompter().ask("Save changes?", MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) !=
            MsgAnswer::Yes)
            return true;
    }
    // If the attributes cannot be read, the question is skipped and the save itself reports any
    // failure.
    if (const auto attributes = files::readAttributes(m_strFile);
        attributes && (*attributes & (files::AttrReadOnly | files::AttrHidden | files::AttrSystem))) {
        // The new content keeps the file's permissions and attributes; the question is the warning.
        if (prompter().ask("File is read only, hidden or system.\nChange anyway?", MsgIcon::Question,
                           MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
            return true;
    }
    const std::string bytes = EditedWindowBytes(m_window, m_shown, edited);
    // Two levels are needed because the second save runs inside a handler, and what it throws is
    // not caught by handlers of the same try. The outer level catches the errors of both saves.
    try {
        try {
            SaveContextWindow(m_strFile, m_window, bytes);
        } catch (const FileChangedError&) {
            if (prompter().ask(m_strFile + "\nhas changed on disk since these lines were shown.\n"
                                           "Save your changes over it anyway?",
                               MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
                return false;
            SaveContextWindow(m_strFile, m_window, bytes, true);
        }
    } catch (const WindowMovedError&) {
        prompter().message(
            "The lines shown are no longer at their place in " + m_strFile +
            ", so nothing was saved.\nCancel and open View Context again to see the file as it "
            "is now.");
        return false;
    } catch (const CFileException& e) {
        prompter().message("Error saving " + m_strFile + "\n" + e.what());
        return false;
    }
    // The window is shown again from the file as it is now, so later saves start from true offsets.
    m_nHitOffset = -1;
    // The edits may have changed the window's length, and OnPageDown goes on from m_nEndOffset.
    // The file is already written, so a failed reload does not change the answer.
    LoadContext();
    return true;
}

void CViewContextDlg::OnSave()
{
    SaveContext(false);
    StorePosition();
}

void CViewContextDlg::OnPageUp()
{
    // Saving comes first because it can reload the window; the line numbers and offsets below must
    // be read after that.
    if (!SaveContext(true) || m_nFirstLine <= 1)
        return;
    const int64_t count = 2 * int64_t(m_nDetail) + 1;
    const int64_t first = m_nFirstLine - count;
    if (first <= 1) {
        m_nFirstLine = 1;
        m_nStartOffset = 0;
        LoadContext();
        return;
    }
    int64_t start = 0, back = 0;
    // Searches backwards from the window's first byte, so the file need not be counted from its
    // start. The line number then moves by the lines reported in back, not by the number asked
    // for.
    if (!FindLineStartBefore(m_strFile, m_nStartOffset, count, start, back)) {
        prompter().message("Error opening " + m_strFile);
        return;
    }
    m_nFirstLine = std::max<int64_t>(m_nFirstLine - back, 1);
    m_nStartOffset = m_nFirstLine == 1 ? 0 : start;
    LoadContext();
}

// The next window begins at the byte and line right after this one, without overlap: 7 to 17 is
// followed by 18. Both values come from the last load.
void CViewContextDlg::OnPageDown()
{
    if (!SaveContext(true) || m_bAtEnd)
        return;
    m_nFirstLine = m_nLastLine + 1;
    m_nStartOffset = m_nEndOffset;
    LoadContext();
}

// Sets the same starting state as the constructor. The offsets must go back to 0 because the path
// may name another file, where the old ones mean nothing.
void CViewContextDlg::StartHit(const std::string& path, int64_t line, int64_t column, int64_t length)
{
    m_strFile = path;
    m_nHitLine = std::max<int64_t>(line, 1);
    m_nHitColumn = std::max<int64_t>(column, 0);
    m_nHitLength = std::max<int64_t>(length, 0);
    m_nHitOffset = -1;
    m_nFirstLine = std::max<int64_t>(m_nHitLine - m_nDetail, 1);
    m_nLastLine = m_nFirstLine + 2 * m_nDetail;
    m_bAtEnd = false;
    m_nStartOffset = m_nEndOffset = 0;
    // Worked out afresh from what the caller allowed, so leaving an archive member makes editing
    // possible again. It reads m_nCurHit, which StepHit must have moved already.
    m_bEditable = m_bEditableAsked && !(m_pList && m_pList->IsInArchive(m_nCurHit));
    LoadContext();
}

void CViewContextDlg::OnPrevHit()
{
    StepHit(false);
}

void CViewContextDlg::OnNextHit()
{
    StepHit(true);
}

void CViewContextDlg::StepHit(bool forward)
{
    if (!SaveContext(true) || !m_pList)
        return;
    // The index goes in as the hit to step to and comes back as the neighbour beyond it. Stepping
    // forward from previous 10, current 20, next 30, with 40 coming back, leaves 20, 30, 40. When
    // nothing is taken, all three stay as they were.
    int64_t index = forward ? m_nNextHit : m_nPrevHit, length = 0, column = 0, line = 0;
    std::string path;
    const int taken = forward ? m_pList->TakeNextHit(index, path, length, column, line)
                              : m_pList->TakePrevHit(index, path, length, column, line);
    if (!taken)
        return;
    // The hit shown moves one step; the one it leaves becomes its neighbour on the other side.
    if (forward) {
        m_nPrevHit = m_nCurHit;
        m_nCurHit = m_nNextHit;
        m_nNextHit = index;
    } else {
        m_nNextHit = m_nCurHit;
        m_nCurHit = m_nPrevHit;
        m_nPrevHit = index;
    }
    StartHit(path, line, column, length);
}

// Serves the page keys while another control has the focus; the field handles its own. Ctrl makes
// no difference here.
void CViewContextDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_PageUp) {
        OnPageUp();
        return;
    }
    if (e->key() == Qt::Key_PageDown) {
        OnPageDown();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CViewContextDlg::LayoutControls()
{
    const QRect C = rect();
    QPushButton* buttons[] = {m_pSave, m_pCancel, m_pPageUp, m_pPageDown, m_pHelp};
    int bw = 0, bh = 0;
    for (QPushButton* b : buttons) {
        bw = std::max(bw, b->sizeHint().width());
        bh = std::max(bh, b->sizeHint().height());
    }
    // Five buttons of equal width leave six equal gaps: 640 wide with 80-pixel buttons gives (640
    // - 400) / 6 = 40, so they start at 40, 160, 280, 400 and 520. A narrow window keeps at least
    // 3 pixels.
    const int gap = std::max((C.width() - 5 * bw) / 6, 3);
    const int top = C.height() - bh - bh / 3;
    int x = gap;
    for (QPushButton* b : buttons) {
        b->setGeometry(x, top, bw, bh);
        x += bw + gap;
    }
    const int margin = 8;
    const int hitTop = margin;
    const int editTop = hitTop + 32 + 6;
    // The field fills the space between the hit buttons and the bottom row, and never gets less
    // than 40 pixels of height.
    m_pEdit->setGeometry(margin, editTop, C.width() - 2 * margin, std::max(top - gap / 2 - editTop, 40));
    const int right = margin + m_pEdit->width();
    m_pNext->move(right - 32, hitTop);
    m_pPrev->move(right - 32 - 16 - 32, hitTop);
    m_pLabel->setGeometry(margin, hitTop, m_pPrev->x() - margin - 4, 32);
}

void CViewContextDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayoutControls();
}

void CViewContextDlg::StorePosition()
{
    // A maximized or minimized window stores the rectangle it would return to, so the next opening
    // does not take the full screen as its normal size.
    const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    if (r.isEmpty())
        return;
    // Four ints of up to 11 characters, three commas and the terminator need 48 bytes at most.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left(), r.top(), r.left() + r.width(),
                  r.top() + r.height());
    registry::currentUser().setString(optionsKey(), kPositionValue, buf);
}

void CViewContextDlg::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMaximized())
        StorePosition();
}

// Cancel and Esc come straight here, while closing the window passes through closeEvent, whose
// base class calls reject in turn. The shared flag makes the position be stored once on either
// path.
void CViewContextDlg::reject()
{
    if (!m_bStored) {
        m_bStored = true;
        StorePosition();
    }
    QDialog::reject();
}

void CViewContextDlg::closeEvent(QCloseEvent* e)
{
    if (!m_bStored) {
        m_bStored = true;
        StorePosition();
    }
    QDialog::closeEvent(e);
}

} // namespace searchtool
