#pragma once
// The one Qt application of a reports test program (fonts, printers and widgets need it).
#include <QApplication>

namespace linktest::testing {

// Never destroyed: Qt's own globals must outlive the application object at exit.
inline QApplication& qtApp()
{
    static int argc = 1;
    static char arg0[] = "linktest_reports_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

} // namespace linktest::testing
