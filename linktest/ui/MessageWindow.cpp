#include "linktest/ui/MessageWindow.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/Prompter.h"
#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/QtPrompter.h"
#include "linktest/ui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

namespace linktest {
namespace {

// The main window the message window centres over: the first visible top-level main window.
QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MasterMDI"))
            return w;
    }
    return nullptr;
}

} // namespace

MessageWindow::MessageWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_label(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("Message"));
    setWindowTitle(QStringLiteral("Tessaron Link Test Message"));
    setModal(true);
    setFixedSize(twipsToPixels(4500, 1755, this));
    m_label->setObjectName(QStringLiteral("lblMessage"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setGeometry(twipsToPixels(120, 60, 4215, 1095, this));
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_ok->setGeometry(twipsToPixels((4500 - 1215) / 2, 1215, 1215, 375, this));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void MessageWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOver(this, parentWidget() ? parentWidget() : mainWindow());
}

void ShowMessage(const std::string& text)
{
    if (program().unattended) {
        prompter().message(text, MsgIcon::Information);
        return;
    }
    MessageWindow window(mainWindow());
    window.setWindowTitle(QString::fromStdString(program().programTitle));
    window.lblMessage()->setText(QString::fromStdString(toWidgetLines(text)));
    window.exec();
}

} // namespace linktest
