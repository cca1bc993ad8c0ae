/*
 * Resolves the host in use from one static pointer, with a function-local plain host standing in
 * for null.
 */
#include "linktest/reports/ReportHost.h"

namespace linktest {

namespace {

ReportHost*& installed()
{
    static ReportHost* host = nullptr;
    return host;
}

} // namespace

ReportHost::ReportHost() : m_random(std::random_device{}()) {}

ReportHost& reportHost()
{
    static ReportHost plain;
    return installed() ? *installed() : plain;
}

// Handing back the earlier pointer lets a caller restore it afterwards.
ReportHost* setReportHost(ReportHost* host)
{
    ReportHost* previous = installed();
    installed() = host;
    return previous;
}

} // namespace linktest
