#pragma once
// One QApplication for a whole test program, made on first use and kept to the process's end (tearing it
// down from a static destructor would run after Qt's own globals are gone).
#include <QApplication>

namespace searchtool::test {
inline QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "searchtool_ui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}
} // namespace searchtool::test
