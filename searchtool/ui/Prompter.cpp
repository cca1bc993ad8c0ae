#include "searchtool/ui/Prompter.h"

#include "searchtool/engine/base/EngineText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace searchtool {

namespace {
UnattendedPrompter g_unattended;
Prompter* g_current = nullptr;
} // namespace

MsgAnswer UnattendedPrompter::ask(const std::string& text, MsgIcon, MsgButtons, MsgAnswer defaultAnswer)
{
    std::fprintf(stderr, "%s | %s\n", kProgramTitle, text.c_str());
    return defaultAnswer;
}

MsgAnswer QtPrompter::ask(const std::string& text, MsgIcon icon, MsgButtons buttons, MsgAnswer defaultAnswer)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromLatin1(kProgramTitle));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok:
        set = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(set);
    auto toButton = [](MsgAnswer a) {
        switch (a) {
        case MsgAnswer::Ok:
            return QMessageBox::Ok;
        case MsgAnswer::Cancel:
            return QMessageBox::Cancel;
        case MsgAnswer::Yes:
            return QMessageBox::Yes;
        case MsgAnswer::No:
            return QMessageBox::No;
        }
        return QMessageBox::Ok;
    };
    box.setDefaultButton(toButton(defaultAnswer));
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        return buttons == MsgButtons::Ok           ? MsgAnswer::Ok
               : (buttons == MsgButtons::OkCancel) ? MsgAnswer::Ok
                                                   : defaultAnswer;
    }
}

bool HasNoDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

Prompter& prompter()
{
    return g_current ? *g_current : g_unattended;
}

Prompter* setPrompter(Prompter* p)
{
    Prompter* old = g_current;
    g_current = p;
    setMessageHandler([](const std::string& text) { prompter().message(text); });
    return old;
}

} // namespace searchtool
