/*
 * Answers a run's questions without a window, either with fixed refusals or from queued answers,
 * and turns the answer to a hit confirmation into run flags. A prompter only returns a HitAnswer;
 * ApplyHitAnswer then records it in the RunState and tells whether the current hit is replaced.
 * The flags it sets outlast the hit, which is how one answer can cover later hits as well.
 */
#include "searchtool/engine/host/RunPrompter.h"

#include "searchtool/engine/host/RunState.h"

#include <cstdio>

namespace searchtool {

namespace {

// Each call uses up one queued answer until none is left. With No and Yes queued and a fallback of
// Yes, three calls give No, Yes, Yes.
template <class T> T takeFront(std::deque<T>& queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T answer = queue.front();
    queue.pop_front();
    return answer;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

bool ApplyHitAnswer(HitAnswer answer, RunState& rs, const std::string& currentFile)
{
    switch (answer) {
    case HitAnswer::ReplaceThis:
        return true;
    case HitAnswer::ReplaceRestInFile:
        rs.m_bReplaceRest = 1;
        return true;
    case HitAnswer::ReplaceRestInDir:
        // Both folder answers note their folder in m_strNotedFolder, so this flag tells them
        // apart: 0 here, 1 for skipping.
        rs.m_bSkipRestOfFolder = 0;
        rs.m_strNotedFolder = FolderOf(currentFile);
        rs.m_bReplaceRest = 1;
        return true;
    case HitAnswer::ReplaceAllRemaining:
        rs.m_bReplaceRestOfFolder = 1;
        return true;
    case HitAnswer::SkipThis:
        return false;
    case HitAnswer::SkipRestOfFile:
        rs.m_bSkipRestOfFile = 1;
        return false;
    case HitAnswer::SkipRestInDir:
        rs.m_bSkipRestOfFolder = 1;
        rs.m_strNotedFolder = FolderOf(currentFile);
        // The file flag is set as well, so the answer also covers the rest of the current file.
        rs.m_bSkipRestOfFile = 1;
        return false;
    case HitAnswer::CancelRemaining:
        rs.m_bIdle = 1;
        rs.StopRequested = 1;
        return false;
    }
    // Reached only by a value outside the enumerators, which leaves the hit unreplaced.
    return false;
}

void UnattendedRunPrompter::message(const std::string& text)
{
    std::fprintf(stderr, "QV32: %s\n", text.c_str());
}

bool UnattendedRunPrompter::askYesNo(const std::string& text)
{
    message(text);
    return false;
}

YesNoCancel UnattendedRunPrompter::askYesNoCancel(const std::string& text)
{
    message(text);
    return YesNoCancel::Cancel;
}

QuestionAnswer UnattendedRunPrompter::askQuestion(const std::string& text)
{
    message(text.empty() ? std::string("File is Read-Only, System or Hidden.\nReplace anyway?") : text);
    return QuestionAnswer::Cancel;
}

HitAnswer UnattendedRunPrompter::confirmHit(const std::string&, ResultsWriter&)
{
    return HitAnswer::SkipThis;
}

void UnattendedRunPrompter::noFilesFound() {}

bool ScriptedRunPrompter::askYesNo(const std::string& text)
{
    questions.push_back(text);
    return takeFront(yesNoAnswers, fallbackYesNo);
}

YesNoCancel ScriptedRunPrompter::askYesNoCancel(const std::string& text)
{
    questions.push_back(text);
    return takeFront(yesNoCancelAnswers, fallbackYesNoCancel);
}

QuestionAnswer ScriptedRunPrompter::askQuestion(const std::string& text)
{
    questions.push_back(text);
    return takeFront(questionAnswers, fallbackQuestion);
}

HitAnswer ScriptedRunPrompter::confirmHit(const std::string& promptLine, ResultsWriter&)
{
    questions.push_back(promptLine);
    return takeFront(hitAnswers, fallbackHit);
}

} // namespace searchtool
