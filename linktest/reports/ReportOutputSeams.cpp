#include "linktest/reports/ReportOutputSeams.h"

namespace linktest {

namespace {
PrintedOutput* g_printed = nullptr;
OnScreenOutput* g_onScreen = nullptr;
} // namespace

PrintedOutput* printedOutput()
{
    return g_printed;
}

PrintedOutput* setPrintedOutput(PrintedOutput* output)
{
    PrintedOutput* previous = g_printed;
    g_printed = output;
    return previous;
}

OnScreenOutput* onScreenOutput()
{
    return g_onScreen;
}

OnScreenOutput* setOnScreenOutput(OnScreenOutput* output)
{
    OnScreenOutput* previous = g_onScreen;
    g_onScreen = output;
    return previous;
}

} // namespace linktest
