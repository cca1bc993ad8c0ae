#pragma once
// The questions a search or replace run asks, as small modal dialogs, and the window's RunPrompter that
// shows them.
//
// - CReplaceConfirmDlg (template 105, resizable): the current file's lines gathered so far and the hit in
//   question; its buttons answer with a HitAnswer (what the answer does to the run is the engine's
//   ApplyHitAnswer, so the folder noted for the "Dir" answers is always the current file's folder). Escape
//   is "&Cancel Remaining".
// - CReadOnlyConfirmDlg (template 114): Yes / Yes to All / No / Cancel; an empty question shows the
//   read-only question of the template. Escape is Cancel.
// - CNoFilesFoundDlg (template 115): why a run may have found no file.
//
// runPrompter() is what the main window hands its runs. The program installs a DialogRunPrompter (the
// dialogs above, boxes through prompter()); until then, and in tests, the default one sends the boxes
// through prompter() and gives the dialogs their unattended answers, so nothing waits for a person.
//
//   searchtool::DialogRunPrompter dialogs;
//   searchtool::setRunPrompter(&dialogs);
//   searchtool::CReadOnlyConfirmDlg dlg(parent);
//   dlg.m_strQuestion = "Append the replace string to file?";
//   if (dlg.exec() == 6) ...                       // Yes
#include "searchtool/engine/host/RunPrompter.h"
#include "searchtool/ui/ResizableDialog.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace searchtool {

class CResultsList;

class CReplaceConfirmDlg : public CResizableDialog
{
    Q_OBJECT
public:
    // `spool`: the run's results, whose spooled lines (the current file's header and lines) the dialog
    // shows above the prompt line; may be null.
    CReplaceConfirmDlg(std::string promptLine, ResultsWriter* spool, int hitBox, QWidget* parent = nullptr);

    HitAnswer answer() const { return m_answer; }
    CResultsList* list() const { return m_pList; }
    // The button of an answer (object names are the control ids).
    QPushButton* button(HitAnswer a) const;

protected:
    void OnInitDialog() override;
    void reject() override; // Escape: Cancel Remaining

private:
    void finish(HitAnswer a);
    std::string m_strPromptLine;
    ResultsWriter* m_pSpool;
    int m_nHitBox;
    CResultsList* m_pList = nullptr;
    HitAnswer m_answer = HitAnswer::CancelRemaining;
};

class CReadOnlyConfirmDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CReadOnlyConfirmDlg(QWidget* parent = nullptr);
    std::string m_strQuestion; // empty: the template's read-only question
    QLabel* questionLabel() const { return m_pText; }
    // exec() answers 6 (Yes), 1 (Yes to All), 7 (No) or 2 (Cancel, Escape).
    int exec() override;

protected:
    void reject() override { done(2); }

private:
    QLabel* m_pText;
};

class CNoFilesFoundDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CNoFilesFoundDlg(QWidget* parent = nullptr);
    // The texts the dialog shows, in order.
    static const char* const kTexts[5];
};

// The window's prompter: the dialogs above over `parent`, boxes through prompter().
class DialogRunPrompter : public RunPrompter
{
public:
    explicit DialogRunPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    int hitBox = 0;

    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    YesNoCancel askYesNoCancel(const std::string& text) override;
    QuestionAnswer askQuestion(const std::string& text) override;
    HitAnswer confirmHit(const std::string& promptLine, ResultsWriter& results) override;
    void noFilesFound() override;

private:
    QWidget* m_parent;
};

// Boxes through prompter(); the dialogs' questions are written to standard error and get the unattended
// answers (Cancel, Skip This), so that nothing is replaced without a yes. The program's prompter without a
// display.
class BoxRunPrompter : public RunPrompter
{
public:
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    YesNoCancel askYesNoCancel(const std::string& text) override;
    QuestionAnswer askQuestion(const std::string& text) override;
    HitAnswer confirmHit(const std::string& promptLine, ResultsWriter& results) override;
    void noFilesFound() override;
};

RunPrompter& runPrompter();
// Installs `p` (not owned; nullptr restores the default). Returns the previous one.
RunPrompter* setRunPrompter(RunPrompter* p);

} // namespace searchtool
