#pragma once
// The program's own message window ("Message"): a modal box with one plain-text label and OK,
// centred over the main window. The program shows informational texts in it (the refusal to close
// during a run, the Winsock information, the news), always as plain text.
//
//   linktest::ShowMessage("You must stop the test before closing the screen or ending the program");
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace linktest {

class MessageWindow : public QDialog
{
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* parent = nullptr);

    QLabel* lblMessage() const { return m_label; }
    QPushButton* cmdOK() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label;
    QPushButton* m_ok;
};

// Shows `text` (CR LF line ends) modally with the program title as caption; returns after OK.
// In an unattended run the text goes to the prompter (standard error) and nothing waits.
void ShowMessage(const std::string& text);

} // namespace linktest
