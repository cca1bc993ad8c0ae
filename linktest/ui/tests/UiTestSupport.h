#pragma once
// What the window tests share: one QApplication for the test program, a scripted prompter that
// records every box, fresh program-wide values, and a way to answer a modal window.
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace linktest::uitest {

// Never destroyed: Qt's own globals must outlive the application object at exit.
inline QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "linktest_ui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct Box
{
    std::string text;
    MsgIcon icon;
    MsgButtons buttons;
    std::string title;
};

class ScriptedPrompter : public Prompter
{
public:
    ScriptedPrompter() { m_previous = setPrompter(this); }
    ~ScriptedPrompter() override { setPrompter(m_previous); }
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                  MsgAnswer defaultAnswer) override
    {
        boxes.push_back({text, icon, buttons, title});
        if (answers.empty())
            return defaultAnswer;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<Box> boxes;
    std::deque<MsgAnswer> answers;

private:
    Prompter* m_previous = nullptr;
};

// Program-wide values as a fresh start has them.
inline void resetProgramValues()
{
    program() = ProgramValues{};
}

// Runs `onModal` with the modal window as soon as one is up, then lets `start` (which opens it) return.
inline void whenModalAppears(const std::function<void(QWidget*)>& onModal)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, onModal] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            onModal(w);
        }
    });
    poll->start();
}

} // namespace linktest::uitest
