#pragma once
// The seams between the HTTP code of the engine and the main window: what it shows on the control
// screen, and the multiplexed timer `tmrMisc` it drives while a transaction runs.
//
// The window implements both; tests implement TransactionHost with a virtual timer and leave HttpView
// at its defaults (every write ignored).
//
//   class Window : public linktest::TransactionHost { ... };   // setTimerInterval -> tmrMisc ...
//   linktest::HttpTransaction transaction(&tcp, &window, &view);
#include <cstdint>
#include <string>

namespace linktest {

// Control-screen writes of the transaction and the answer reader. "Repainted" texts are set at once.
class HttpView
{
public:
    virtual ~HttpView() = default;
    virtual void showOperation(const std::string& text) { (void)text; }  // lblOperation
    virtual void showTimer(int countdown) { (void)countdown; }           // lblTimer
    virtual void showRetry(int retries) { (void)retries; }               // lblRetry
    virtual void showDocProc(const std::string& text) { (void)text; }    // lblDocProc
    virtual void showBytesCount(const std::string& text) { (void)text; } // lblBytesCount
};

// The main window's timer `tmrMisc` as the transaction uses it. The timer is single-shot: every tick
// disables it first, and the handler re-arms it. While `TimerMode` is 4 each tick must call
// HttpTransaction::StepRequestState().
class TransactionHost
{
public:
    virtual ~TransactionHost() = default;
    virtual void setTimerInterval(int milliseconds) = 0;
    virtual void enableTimer() = 0;
    virtual void disableTimer() = 0;
    // Hands the timer back to the engine (`ScheduleEngineStep`: interval, `TimerMode` 3, enabled).
    // The transaction calls it exactly once, as its last act.
    virtual void scheduleEngineStep(int milliseconds) = 0;
};

} // namespace linktest
