// What the event-driven network tests share: one QCoreApplication for the test program and two ways of
// running its event loop, until a condition holds or for a while.
//
//     ipinfo::testing::app();
//     ASSERT_TRUE(ipinfo::testing::pumpUntil([&] { return recorder.ended(); }));
//     ipinfo::testing::pumpFor(100);   // nothing more may arrive
//
// The limit of pumpUntil only keeps a broken build from hanging; no test depends on how fast anything is.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace ipinfo::testing {

inline QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "network_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until done() holds; false when the limit passes first.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 15000)
{
    app();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void pumpFor(int ms)
{
    app();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

} // namespace ipinfo::testing
