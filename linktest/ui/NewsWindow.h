#pragma once
// The news window ("Updates"): Check runs the news check (NewsCheck.h) and shows its status and the
// news as plain text; Exit (Abort while a check runs) stops a check and closes the window. A newer
// version is also announced with a beep and the message window.
//
//   linktest::NewsCheck check(tcp, engine.transaction(), parseFile);
//   linktest::NewsWindow window(check, &main);
//   window.exec();
#include "linktest/ui/NewsCheck.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace linktest {

class NewsWindow : public QDialog, private NewsView
{
    Q_OBJECT
public:
    explicit NewsWindow(NewsCheck& check, QWidget* parent = nullptr);

    void cmdCheck_Click();
    void cmdCancel_Click();
    void reject() override; // Esc and the window's close button act as Exit

    QLabel* lblStatus() const { return m_status; }
    QPlainTextEdit* txtUpdate() const { return m_text; }
    QPushButton* cmdCheck() const { return m_check; }
    QPushButton* cmdCancel() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus(const std::string& text) override;
    void setBusyPointer(bool busy) override;

    NewsCheck& m_newsCheck;
    QLabel* m_status;
    QPlainTextEdit* m_text;
    QPushButton* m_check;
    QPushButton* m_cancel;
    bool m_busy = false;
};

} // namespace linktest
