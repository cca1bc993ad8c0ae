#pragma once
// The transaction's host for tests over real sockets: tmrMisc as the main window has it, a
// single-shot QTimer re-armed by whoever handles the tick. `ends` counts the transaction handing
// control back to the engine.
#include "linktest/engine/HttpTransaction.h"
#include "linktest/testdb/ProgramValues.h"

#include <QTimer>

namespace linktest::testing {

class TimerHost : public TransactionHost
{
public:
    TimerHost()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (program().timerMode == TimerMode::TransactionStep && m_http != nullptr)
                m_http->StepRequestState();
        });
    }
    void attach(HttpTransaction* http) { m_http = http; }
    void setTimerInterval(int ms) override { m_timer.setInterval(ms); }
    void enableTimer() override
    {
        if (!m_timer.isActive())
            m_timer.start();
    }
    void disableTimer() override { m_timer.stop(); }
    void scheduleEngineStep(int) override
    {
        m_timer.stop();
        program().timerMode = TimerMode::EngineStep;
        ++ends;
    }
    int ends = 0;

private:
    QTimer m_timer;
    HttpTransaction* m_http = nullptr;
};

} // namespace linktest::testing
