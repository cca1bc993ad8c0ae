#pragma once
// The splash window ("Splash"), which is also the about window.
//
// As the start-up splash it is shown without blocking and cut to kSplashHeightTwips, so its OK
// button lies below the window and only the start-up closes it. As the about window it is shown
// modally at full height, and OK closes it.
//
//   linktest::Splash about(mainWindow, linktest::Splash::About);
//   about.exec();
#include <QDialog>

class QLabel;
class QPushButton;

namespace linktest {

class Splash : public QDialog
{
    Q_OBJECT
public:
    enum Use { StartUp, About };

    // Sizes of the window's inside, in twips. The OK button begins at kSplashHeightTwips.
    static constexpr int kWidthTwips = 4725;
    static constexpr int kFullHeightTwips = 6135;
    static constexpr int kSplashHeightTwips = 5670;

    explicit Splash(QWidget* parent, Use use);

    Use use() const { return m_use; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* addLabel(const char* name, const QString& text, int top, int height, const QFont& font);

    Use m_use;
    QPushButton* m_ok = nullptr;
};

} // namespace linktest
