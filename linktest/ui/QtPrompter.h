#pragma once
// The link-test program's message boxes on screen: a QMessageBox (and QInputDialog) behind the
// Prompter interface, always in plain text so paths, URLs and server texts never render as markup.
// While the program runs unattended (program().unattended: a command-line or delayed start) every box
// goes to the unattended prompter instead: written to standard error, default answer taken.
//
//   static linktest::QtPrompter boxes;
//   linktest::setPrompter(&boxes);
#include "linktest/testdb/Prompter.h"

class QWidget;

namespace linktest {

class QtPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& title,
                  MsgAnswer defaultAnswer) override;
    bool input(const std::string& prompt, const std::string& title, std::string& value) override;

private:
    UnattendedPrompter m_unattended;
};

// CR LF (and lone CR) line ends become "\n" for a Qt widget.
std::string toWidgetLines(const std::string& text);

} // namespace linktest
