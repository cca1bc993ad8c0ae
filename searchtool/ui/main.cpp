#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setWindowTitle("QV32");
    return dlg.exec() == QDialog::Accepted ? 0 : 0;
}
