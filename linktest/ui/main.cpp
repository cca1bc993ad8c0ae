#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Tessaron Link Test Version 2.1.12");
    w.show();
    return app.exec();
}
