#pragma once
// What the window tests share: one QApplication for the test program, a scripted prompter that
// records every box, and a way to answer a modal window. Each test begins from ResetProgramState().
#include "linktest/testdb/ProgramState.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <type_traits>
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

// The link-test programs share one scripted prompter (records every box, answers from a script).
using Box = linktest::testing::RecordedBox;
using ScriptedPrompter = linktest::testing::RecordingPrompter;

// Runs the event loop until `done` (false after `limitMs`, so a broken test fails instead of hanging).
inline bool waitFor(const std::function<bool()>& done, int limitMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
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

// Counts the emissions of one signal; wait() runs the event loop until the next one (false after a
// generous limit, so a broken test fails instead of hanging).
class SignalCounter
{
public:
    template <typename Sender, typename Signal> SignalCounter(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this](auto&&... args) {
            ++m_count;
            m_lastInt = firstInt(args...);
            if (m_loop)
                m_loop->quit();
        });
    }
    int count() const { return m_count; }
    int lastInt() const { return m_lastInt; }
    bool wait(int limitMs = 10000)
    {
        const int before = m_count;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return m_count > before;
    }

private:
    static int firstInt() { return 0; }
    template <typename T, typename... Rest> static int firstInt(T&& first, Rest&&...)
    {
        if constexpr (std::is_convertible_v<T, int>)
            return static_cast<int>(first);
        else
            return 0;
    }

    QObject m_context;
    QEventLoop* m_loop = nullptr;
    int m_count = 0;
    int m_lastInt = 0;
};

} // namespace linktest::uitest
