/*
 * Puts the questions and messages of a run to the user, in one of two ways. DialogRunPrompter
 * opens the dialogs defined here, while BoxRunPrompter uses plain message boxes and, where a
 * dialog of its own would be needed, writes to standard error and gives a fixed answer. Callers
 * reach the current one through runPrompter(), which falls back to a BoxRunPrompter until
 * setRunPrompter() installs another. Each dialog is built for one question, run modally and read
 * for its answer afterwards.
 */
#include "searchtool/ui/PromptDialogs.h"

#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ResultsList.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace searchtool {

namespace {

struct HitButton
{
    int id;
    const char* text;
    HitAnswer answer;
};
// One table drives the layout, the answers and the lookup in button(). The order matters: the grid
// fills column by column, four to a column, so entry 5 (Skip Rest of File) lands in row 1, column
// 1, and the replacing answers stay together on the left.
constexpr HitButton kHitButtons[] = {
    {1025, "&Replace This", HitAnswer::ReplaceThis},
    {1026, "Repl. Re&st In File", HitAnswer::ReplaceRestInFile},
    {1031, "Repl. Rest In &Dir", HitAnswer::ReplaceRestInDir},
    {1030, "Repl. &All Remaining", HitAnswer::ReplaceAllRemaining},
    {1027, "S&kip This", HitAnswer::SkipThis},
    {1028, "Skip Rest of &File", HitAnswer::SkipRestOfFile},
    {1029, "Skip Res&t in Dir.", HitAnswer::SkipRestInDir},
    {2, "&Cancel Remaining", HitAnswer::CancelRemaining},
};

// Not owned; null selects the fallback in runPrompter().
RunPrompter* g_runPrompter = nullptr;

} // namespace

// The spool is only stored here and read in OnInitDialog, so it has to live until the dialog has
// been shown.
CReplaceConfirmDlg::CReplaceConfirmDlg(std::string promptLine, ResultsWriter* spool, int hitBox,
                                       QWidget* parent)
    : CResizableDialog(105, parent), m_strPromptLine(std::move(promptLine)), m_pSpool(spool),
      m_nHitBox(hitBox)
{
    setWindowTitle("Replace Confirmation");
    m_bSizeGrip = 1;
    setSizeGripEnabled(true);
    m_pList = new CResultsList(this);
    m_pList->setObjectName("1002");
    // The dialog's own colours and texts, whatever the options say.
    m_pList->m_crHit = 255;
    m_pList->m_crFile = 0xFF0000;
    m_pList->m_strBeforeHit.clear();
    m_pList->m_strAfterHit.clear();
    m_pList->m_bShowTree = 0;
    m_pList->m_nHitBox = m_nHitBox;

    // A double click shows the line's context, read-only; file lines are not opened from here.
    connect(m_pList, &CResultsList::openRequested, this, [this] { m_pList->OpenSelected({}, false); });

    auto* grid = new QGridLayout;
    int n = 0;
    for (const HitButton& b : kHitButtons) {
        auto* btn = new QPushButton(QString::fromUtf8(b.text), this);
        btn->setObjectName(QString::number(b.id));
        // Qt turns autoDefault on for push buttons in a dialog, which would let a focused button
        // take Enter. With it off for the others, Enter on any of these buttons goes to Replace
        // This, and Space presses the focused one.
        btn->setAutoDefault(b.id == 1025);
        btn->setDefault(b.id == 1025);
        const HitAnswer a = b.answer;
        connect(btn, &QPushButton::clicked, this, [this, a] { finish(a); });
        grid->addWidget(btn, n % 4, n / 4);
        ++n;
    }
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pList, 1);
    top->addLayout(grid);
    resize(520, 320);
}

// Goes from the answer to its id in the table, then to the child whose object name is that id; the
// names set in the constructor must therefore stay the plain ids.
QPushButton* CReplaceConfirmDlg::button(HitAnswer a) const
{
    for (const HitButton& b : kHitButtons)
        if (b.answer == a)
            return findChild<QPushButton*>(QString::number(b.id));
    return nullptr;
}

// Fills the list through a second writer bound to it: first the lines copied from the spool, then
// the prompt line, so that the hit in question comes last with its preceding results above it.
void CReplaceConfirmDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    m_pList->ApplySettings();
    ResultsWriter mine(m_pList);
    int64_t copied = 0;
    if (m_pSpool)
        copied = m_pSpool->CopySpoolTo(mine);
    std::string line = m_strPromptLine;
    if (copied > 0)
        m_pList->AddString(line);
    else
        mine.AddLine(nullptr, line);
    // The flush has to come before the count, because the last row is found from it. An empty list
    // gives -1 and selects nothing.
    m_pList->resultsModel()->flushPending();
    const int64_t last = m_pList->GetCount() - 1;
    if (last >= 0) {
        const QModelIndex idx = m_pList->model()->index(int(last), 0);
        m_pList->scrollTo(idx, QAbstractItemView::PositionAtTop);
        m_pList->selectRow(int(last));
    }
    if (QPushButton* b = button(HitAnswer::ReplaceThis))
        b->setFocus();
}

// The answer is stored before the dialog closes. The result code only tells replacing from not
// replacing, so callers needing the exact choice read answer().
void CReplaceConfirmDlg::finish(HitAnswer a)
{
    m_answer = a;
    const bool replace = a == HitAnswer::ReplaceThis || a == HitAnswer::ReplaceRestInFile ||
                         a == HitAnswer::ReplaceRestInDir || a == HitAnswer::ReplaceAllRemaining;
    done(replace ? QDialog::Accepted : QDialog::Rejected);
}

// Escape and closing the window arrive here, so they count as Cancel Remaining instead of leaving
// the answer unset by the user.
void CReplaceConfirmDlg::reject()
{
    finish(HitAnswer::CancelRemaining);
}

CReadOnlyConfirmDlg::CReadOnlyConfirmDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Confirmation Required");
    m_pText = new QLabel("File is Read-Only, System or Hidden.\nReplace anyway?", this);
    m_pText->setObjectName("1052");
    auto* row = new QHBoxLayout;
    struct B
    {
        int id;
        const char* text;
    };
    for (const B& b : {B{6, "&Yes"}, B{1053, "Yes to &All"}, B{7, "&No"}, B{2, "Cancel"}}) {
        auto* btn = new QPushButton(QString::fromUtf8(b.text), this);
        btn->setObjectName(QString::number(b.id));
        btn->setDefault(b.id == 6);
        btn->setAutoDefault(b.id == 6);
        // Yes to All returns 1, the other buttons their own id. Escape returns 0
        // (QDialog::Rejected), which askQuestion treats as Cancel, like 2.
        const int result = b.id == 1053 ? 1 : b.id;
        connect(btn, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(btn);
    }
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pText);
    top->addLayout(row);
}

// The question is set after construction, so it is put into the label only now; an empty one keeps
// the built-in text. Its bytes are read in the system's local encoding.
int CReadOnlyConfirmDlg::exec()
{
    if (!m_strQuestion.empty())
        m_pText->setText(QString::fromLocal8Bit(m_strQuestion.data(), qsizetype(m_strQuestion.size())));
    return QDialog::exec();
}

// The first text is also printed alone by BoxRunPrompter::noFilesFound, so it has to stay at index
// 0.
const char* const CNoFilesFoundDlg::kTexts[5] = {
    "No files were found using the specified parameters.  This could be due to one of the following "
    "reasons:",
    "- The path you entered may be invalid.  Please use the Browse (...) button next to the Path field to "
    "ensure the path is correct.",
    "- The file mask(s) you entered may be invalid.  You could try entering *.* to verify that.  Please note "
    "that the separator for multiple masks is ; and spaces are considered valid mask characters.",
    "- The filters you used (in Options) excluded all files in the search path(s).",
    "- If you want to Search Subdirectories, check the box provided in the Main Window.",
};

CNoFilesFoundDlg::CNoFilesFoundDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("No Files Were Found");
    auto* top = new QVBoxLayout(this);
    for (const char* t : kTexts) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        l->setWordWrap(true);
        top->addWidget(l);
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    top->addWidget(ok, 0, Qt::AlignHCenter);
    resize(520, 280);
}

namespace {

// Only Yes gives true; any other answer counts as no.
bool boxYesNo(const std::string& text)
{
    return prompter().ask(text, MsgIcon::Question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
}

YesNoCancel boxYesNoCancel(const std::string& text)
{
    switch (prompter().ask(text, MsgIcon::Question, MsgButtons::YesNoCancel, MsgAnswer::Cancel)) {
    case MsgAnswer::Yes:
        return YesNoCancel::Yes;
    case MsgAnswer::No:
        return YesNoCancel::No;
    // Anything but a plain Yes or No ends as Cancel.
    default:
        return YesNoCancel::Cancel;
    }
}

} // namespace

void DialogRunPrompter::message(const std::string& text)
{
    prompter().message(text);
}

bool DialogRunPrompter::askYesNo(const std::string& text)
{
    return boxYesNo(text);
}

YesNoCancel DialogRunPrompter::askYesNoCancel(const std::string& text)
{
    return boxYesNoCancel(text);
}

QuestionAnswer DialogRunPrompter::askQuestion(const std::string& text)
{
    CReadOnlyConfirmDlg dlg(m_parent);
    dlg.m_strQuestion = text;
    switch (dlg.exec()) {
    case 6:
        return QuestionAnswer::Yes;
    case 1:
        return QuestionAnswer::YesToAll;
    case 7:
        return QuestionAnswer::No;
    default:
        return QuestionAnswer::Cancel;
    }
}

// The results so far serve as the dialog's spool, so the user sees the hit in context. The value
// of exec() is ignored because it cannot tell the eight answers apart.
HitAnswer DialogRunPrompter::confirmHit(const std::string& promptLine, ResultsWriter& results)
{
    CReplaceConfirmDlg dlg(promptLine, &results, hitBox, m_parent);
    dlg.exec();
    return dlg.answer();
}

void DialogRunPrompter::noFilesFound()
{
    CNoFilesFoundDlg dlg(m_parent);
    dlg.exec();
}

void BoxRunPrompter::message(const std::string& text)
{
    prompter().message(text);
}

bool BoxRunPrompter::askYesNo(const std::string& text)
{
    return boxYesNo(text);
}

YesNoCancel BoxRunPrompter::askYesNoCancel(const std::string& text)
{
    return boxYesNoCancel(text);
}

// Shows nothing on screen: the question goes to standard error with the answer given, and that
// answer is Cancel whatever the question.
QuestionAnswer BoxRunPrompter::askQuestion(const std::string& text)
{
    std::cerr << kProgramTitle << ": " << (text.empty() ? "File is Read-Only, System or Hidden." : text)
              << " (Cancel)\n";
    return QuestionAnswer::Cancel;
}

HitAnswer BoxRunPrompter::confirmHit(const std::string& promptLine, ResultsWriter& results)
{
    // PlainText works on a copy, as the caller's prompt line is const. Every hit is then answered
    // with Skip This, so this prompter never approves a replacement here.
    std::string line = promptLine;
    results.PlainText(line);
    std::cerr << kProgramTitle << ": " << line << " (Skip This)\n";
    return HitAnswer::SkipThis;
}

void BoxRunPrompter::noFilesFound()
{
    std::cerr << kProgramTitle << ": " << CNoFilesFoundDlg::kTexts[0] << "\n";
}

// The fallback is created on the first call and lives until the program ends, so the returned
// reference is valid even when no prompter is installed.
RunPrompter& runPrompter()
{
    static BoxRunPrompter fallback;
    return g_runPrompter ? *g_runPrompter : fallback;
}

// Returns the previous prompter so that a caller can put it back later. Ownership does not move:
// the installed object must outlive its use, and null brings the fallback back.
RunPrompter* setRunPrompter(RunPrompter* p)
{
    RunPrompter* old = g_runPrompter;
    g_runPrompter = p;
    return old;
}

} // namespace searchtool
