/*
 * Hands out the printed and on-screen outputs in use. The two pointers hold replacements only, so
 * null stands for the program's own output, and passing a setter's return value back to it
 * restores the earlier state.
 */
#include "linktest/reports/ReportOutputSeams.h"

#include "linktest/reports/OnScreen.h"
#include "linktest/reports/PrintedReport.h"

namespace linktest {

namespace {

// The grid window of the program; it reports its own failures.
class GridOutput final : public OnScreenOutput
{
public:
    void ShowOnScreenReport(const std::string& baseQuery, const std::vector<dao::Value>& params) override
    {
        // The qualifier is needed: the bare name would find this method and call itself.
        linktest::ShowOnScreenReport(baseQuery, params);
    }
};

PrintedOutput* g_printed = nullptr;
OnScreenOutput* g_onScreen = nullptr;

} // namespace

PrintedOutput* printedOutput()
{
    return g_printed ? g_printed : &printedReport();
}

PrintedOutput* setPrintedOutput(PrintedOutput* output)
{
    PrintedOutput* previous = g_printed;
    g_printed = output;
    return previous;
}

OnScreenOutput* onScreenOutput()
{
    static GridOutput grid;
    return g_onScreen ? g_onScreen : &grid;
}

OnScreenOutput* setOnScreenOutput(OnScreenOutput* output)
{
    OnScreenOutput* previous = g_onScreen;
    g_onScreen = output;
    return previous;
}

} // namespace linktest
