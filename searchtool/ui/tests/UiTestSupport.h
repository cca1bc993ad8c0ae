#pragma once
// What the window tests share: one QApplication for a whole test program, a prompter that answers every
// box with its default and remembers the texts, and whole-file read and write for fixtures.
//
// The application is made on first use and kept to the process's end (tearing it down from a static
// destructor would run after Qt's own globals are gone).
//
//   test::app();
//   test::RecordingPrompter prompts;
//   setPrompter(&prompts);
//   test::spit(root / "data/a.txt", "needle\n");
#include "searchtool/ui/Prompter.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace searchtool::test {
inline QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "searchtool_ui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Answers every box with the next of `answers`, or with its default when none is left, and remembers the
// texts.
class RecordingPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon, MsgButtons, MsgAnswer d) override
    {
        texts.push_back(text);
        if (answers.empty())
            return d;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> texts;
    std::deque<MsgAnswer> answers;
};

// Runs `act` on the modal dialog (or popup) named `name` once it is up, from inside its own event loop;
// gives up after about two seconds.
inline void onModal(const QString& name, std::function<void(QWidget*)> act, int tries = 200)
{
    QTimer::singleShot(tries == 200 ? 0 : 10, [name, act, tries] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w || w->objectName() != name)
            w = QApplication::activeModalWidget();
        if (w && w->objectName() == name && w->isVisible()) {
            act(w);
            return;
        }
        if (tries > 0)
            onModal(name, act, tries - 1);
    });
}

// The whole file as bytes (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes `text` as the whole file, making its folders first.
inline void spit(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
} // namespace searchtool::test
