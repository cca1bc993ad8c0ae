#include "searchtool/engine/host/Interrupts.h"

#include "searchtool/engine/host/RunState.h"

namespace searchtool {

namespace {

// The run the handler stops, and the signal it took. Only the handler and the guards (on the one thread
// that runs) touch them.
RunState* volatile g_run = nullptr;
volatile sig_atomic_t g_signal = 0;

extern "C" void stopRun(int signal)
{
    g_signal = signal;
    if (RunState* rs = g_run) {
        *static_cast<volatile int32_t*>(&rs->m_bIdle) = 1;
        *static_cast<volatile int32_t*>(&rs->StopRequested) = 1;
    }
}

} // namespace

InterruptGuard::InterruptGuard(RunState& rs) : m_pOuter(g_run), m_nOuterSignal(g_signal)
{
    g_signal = 0;
    g_run = &rs;
    for (int i = 0; i < 3; ++i) {
        struct sigaction now
        {
        };
        if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction stop
        {
        };
        stop.sa_handler = stopRun;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        m_installed[i] = ::sigaction(kSignals[i], &stop, &m_old[i]) == 0;
    }
}

InterruptGuard::~InterruptGuard()
{
    for (int i = 0; i < 3; ++i)
        if (m_installed[i])
            ::sigaction(kSignals[i], &m_old[i], nullptr);
    const int taken = g_signal;
    g_run = m_pOuter;
    g_signal = m_nOuterSignal;
    if (taken != 0)
        ::raise(taken); // as it would have gone without the run: now that the run has cleaned up
}

int InterruptGuard::Received()
{
    return g_signal;
}

} // namespace searchtool
