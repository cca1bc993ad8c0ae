#pragma once
// InterruptGuard: while a run lives, SIGINT, SIGTERM and SIGHUP stop it instead of ending the process at
// once, so that nothing it made is left behind: the run ends at its next stop test (a file being committed
// is finished first, so no file is half replaced) and cleans up its work files, its extraction folders and
// its temporaries; when the guard goes, the signal takes its course as it would have without the run (by
// default the process then ends by that signal). A signal that the process ignores stays ignored.
//
// Guards nest (a run started inside another's pause): the inner one hands the signal on to the outer.
//
//   {
//       searchtool::InterruptGuard guard(runState);   // after the run has cleared its stop flag
//       ...                                           // the run, its clean-up
//   }                                                 // a signal that came is raised again here
#include <csignal>

namespace searchtool {

struct RunState;

class InterruptGuard
{
public:
    explicit InterruptGuard(RunState& rs);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // The signal that stopped the run, or 0.
    static int Received();

    // The signals that stop a run.
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction m_old[3];
    bool m_installed[3] = {false, false, false};
    RunState* m_pOuter;
    int m_nOuterSignal;
};

} // namespace searchtool
