#include "linktest/ui/QtPrompter.h"

#include "linktest/testdb/ProgramValues.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace linktest {

std::string toWidgetLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

MsgAnswer QtPrompter::ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                          MsgAnswer defaultAnswer)
{
    if (program().unattended)
        return m_unattended.ask(text, icon, buttons, title, defaultAnswer);

    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical:
        qicon = QMessageBox::Critical;
        break;
    case MsgIcon::Exclamation:
        qicon = QMessageBox::Warning;
        break;
    case MsgIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MsgIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox box(qicon, QString::fromStdString(title.empty() ? program().programTitle : title),
                    QString::fromStdString(toWidgetLines(text)), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // The first button is the default one, as in the boxes these texts were written for.
    struct Choice
    {
        QMessageBox::StandardButton button;
        MsgAnswer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case MsgButtons::Ok:
        choices = {{QMessageBox::Ok, MsgAnswer::Ok}};
        break;
    case MsgButtons::OkCancel:
        choices = {{QMessageBox::Ok, MsgAnswer::Ok}, {QMessageBox::Cancel, MsgAnswer::Cancel}};
        break;
    case MsgButtons::YesNo:
        choices = {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}};
        break;
    case MsgButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, MsgAnswer::Yes},
                   {QMessageBox::No, MsgAnswer::No},
                   {QMessageBox::Cancel, MsgAnswer::Cancel}};
        break;
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    box.setDefaultButton(choices.front().button);
    // Closing the box without a button counts as its last button (Cancel or No), or OK alone.
    box.setEscapeButton(choices.back().button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices) {
        if (c.button == clicked)
            return c.answer;
    }
    return choices.back().answer;
}

bool QtPrompter::input(const std::string& prompt, const std::string& title, std::string& value)
{
    if (program().unattended)
        return m_unattended.input(prompt, title, value);
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(QString::fromStdString(title.empty() ? program().programTitle : title));
    dlg.setLabelText(QString::fromStdString(toWidgetLines(prompt)));
    dlg.setTextValue(QString::fromStdString(value));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue().toStdString();
    return true;
}

} // namespace linktest
