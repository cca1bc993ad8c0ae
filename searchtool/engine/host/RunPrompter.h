#pragma once
// RunPrompter: every question and message box a search or replace run shows, as operations the window
// implements with its dialogs and tests answer from a script. The engine never links a widget; a run that
// has no prompter installed takes the unattended answers of UnattendedRunPrompter (no box waits for
// anyone, nothing is replaced without a yes).
//
// The replace questions are never suppressed by "Quiet Mode"; only "Prompt_flag" decides whether they are
// asked. Message boxes (per-file errors, the size mismatch, notes) are the caller's to suppress.
//
//   struct Dialogs : searchtool::RunPrompter { ... };          // the window: CReplaceConfirmDlg and friends
//   searchtool::ScriptedRunPrompter p;                         // tests
//   p.questionAnswers = {searchtool::QuestionAnswer::YesToAll};
//   if (p.askQuestion("") == searchtool::QuestionAnswer::Yes) ...   // the read-only question
#include <deque>
#include <string>
#include <vector>

namespace searchtool {

class ResultsWriter;
struct RunState;

// The buttons of the per-hit replace confirmation.
enum class HitAnswer {
    ReplaceThis,         // "&Replace This"
    ReplaceRestInFile,   // "Repl. Re&st In File"
    ReplaceRestInDir,    // "Repl. Rest In &Dir"
    ReplaceAllRemaining, // "Repl. &All Remaining"
    SkipThis,            // "S&kip This"
    SkipRestOfFile,      // "Skip Rest of &File"
    SkipRestInDir,       // "Skip Res&t in Dir."
    CancelRemaining,     // "&Cancel Remaining" and Escape
};

// The confirmation question (read-only file, prepend, append, reformat, character conversion); the values
// are the dialog's results.
enum class QuestionAnswer { Yes = 6, YesToAll = 1, No = 7, Cancel = 2 };

enum class YesNoCancel { Yes, No, Cancel };

class RunPrompter
{
public:
    virtual ~RunPrompter() = default;

    // An OK box titled "QV32".
    virtual void message(const std::string& text) = 0;
    // A Yes/No question ("No backup directory was selected in Options\nDo you want to continue?").
    virtual bool askYesNo(const std::string& text) = 0;
    // A Yes/No/Cancel question ("Replace %ld occurences in file %s?").
    virtual YesNoCancel askYesNoCancel(const std::string& text) = 0;
    // The Yes / Yes to All / No / Cancel confirmation; an empty text asks the dialog's own read-only
    // question ("File is Read-Only, System or Hidden." / "Replace anyway?").
    virtual QuestionAnswer askQuestion(const std::string& text) = 0;
    // The per-hit confirmation: `promptLine` is the hit line with the replacement in place of the hit;
    // `results` holds the current file's spooled lines, which the dialog shows above it.
    virtual HitAnswer confirmHit(const std::string& promptLine, ResultsWriter& results) = 0;
    // The "No Files Were Found" dialog.
    virtual void noFilesFound() = 0;
};

// What an answer of the per-hit confirmation does to the run: sets the run flags (and, for the two "Dir"
// answers, notes `currentFile`'s folder, ending with "/") and returns whether this hit is replaced.
bool ApplyHitAnswer(HitAnswer answer, RunState& rs, const std::string& currentFile);

// The folder of a path with its trailing "/"; the whole path when it has no "/".
std::string FolderOf(const std::string& path);

// Answers nothing with yes: OK boxes are written to standard error, questions get No (Yes/No), Cancel
// (Yes/No/Cancel and the confirmation) and "Skip This".
class UnattendedRunPrompter : public RunPrompter
{
public:
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    YesNoCancel askYesNoCancel(const std::string& text) override;
    QuestionAnswer askQuestion(const std::string& text) override;
    HitAnswer confirmHit(const std::string& promptLine, ResultsWriter& results) override;
    void noFilesFound() override;
};

// Answers from queues and records every text it was shown. An empty queue gives the fallback answer.
class ScriptedRunPrompter : public RunPrompter
{
public:
    std::deque<bool> yesNoAnswers;
    std::deque<YesNoCancel> yesNoCancelAnswers;
    std::deque<QuestionAnswer> questionAnswers;
    std::deque<HitAnswer> hitAnswers;
    bool fallbackYesNo = true;
    YesNoCancel fallbackYesNoCancel = YesNoCancel::Yes;
    QuestionAnswer fallbackQuestion = QuestionAnswer::Yes;
    HitAnswer fallbackHit = HitAnswer::ReplaceThis;

    std::vector<std::string> messages;  // OK boxes
    std::vector<std::string> questions; // every question's text, in order (hit prompts included)
    int noFilesFoundShown = 0;

    void message(const std::string& text) override { messages.push_back(text); }
    bool askYesNo(const std::string& text) override;
    YesNoCancel askYesNoCancel(const std::string& text) override;
    QuestionAnswer askQuestion(const std::string& text) override;
    HitAnswer confirmHit(const std::string& promptLine, ResultsWriter& results) override;
    void noFilesFound() override { ++noFilesFoundShown; }
};

} // namespace searchtool
