#include "linktest/ui/NewsWindow.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/ui/MessageWindow.h"
#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

namespace linktest {

namespace {

// Twips of the window's inside: the form is 6690 x 5115 with its border and caption.
constexpr int kWidth = 6570;
constexpr int kHeight = 4710;

QFrame* line(QWidget* parent, int top, const QColor& colour)
{
    auto* l = new QFrame(parent);
    l->setFrameShape(QFrame::NoFrame);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, colour);
    l->setPalette(p);
    l->setGeometry(twipsToPixels(60, top, kWidth - 120, 30, parent));
    return l;
}

} // namespace

NewsWindow::NewsWindow(NewsCheck& check, QWidget* parent)
    : QDialog(parent), m_newsCheck(check), m_status(new QLabel(this)), m_text(new QPlainTextEdit(this)),
      m_check(new QPushButton(QStringLiteral("Check"), this)),
      m_cancel(new QPushButton(QStringLiteral("Exit"), this))
{
    setObjectName(QStringLiteral("Updates"));
    setWindowTitle(QString::fromStdString(program().programTitle + " - Update Check"));
    setModal(true);
    setFixedSize(twipsToPixels(kWidth, kHeight, this));
    // The form's face; where it is not installed, one of the same widths.
    QFont face;
    face.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    face.setStyleHint(QFont::SansSerif);
    face.setPointSizeF(8.25);
    setFont(face);

    auto* label1 = new QLabel(QStringLiteral("If you are connected to the Internet, click 'Check' to check\n"
                                             "Tessaron's Web site for the latest news and program updates."),
                              this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setTextFormat(Qt::PlainText);
    label1->setAlignment(Qt::AlignCenter);
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);
    label1->setGeometry(twipsToPixels(30, 120, 5595, 435, this));

    m_check->setObjectName(QStringLiteral("cmdCheck"));
    m_check->setDefault(true);
    m_check->setGeometry(twipsToPixels(kWidth - 60 - 900, 180, 900, 315, this));

    line(this, 660, palette().color(QPalette::Mid));
    line(this, 690, Qt::white);

    auto* label2 = new QLabel(QStringLiteral("Retrieval Status:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label2->setGeometry(twipsToPixels(60, 840, 1440, 285, this));

    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_status->setAutoFillBackground(true);
    QPalette statusColours = m_status->palette();
    statusColours.setColor(QPalette::Window, Qt::white);
    statusColours.setColor(QPalette::WindowText, Qt::red);
    m_status->setPalette(statusColours);
    m_status->setGeometry(twipsToPixels(1590, 840, 4875, 285, this));

    // The news is outside text: shown as plain text and never followed.
    m_text->setObjectName(QStringLiteral("txtUpdate"));
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setTabStopDistance(8 * m_text->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    m_text->setGeometry(twipsToPixels((kWidth - 6315) / 2, 1260, 6315, 3075, this));

    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);
    m_cancel->setGeometry(twipsToPixels((kWidth - 900) / 2, 4380, 900, 315, this));

    connect(m_check, &QPushButton::clicked, this, &NewsWindow::cmdCheck_Click);
    connect(m_cancel, &QPushButton::clicked, this, &NewsWindow::cmdCancel_Click);
}

void NewsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_status->setText(QStringLiteral("Idle"));
    PlaceForm(this, 0);
}

void NewsWindow::cmdCheck_Click()
{
    m_check->setEnabled(false);
    m_cancel->setText(QStringLiteral("Abort"));
    m_text->clear();
    const NewsOutcome out = m_newsCheck.CheckForUpdates(*this);
    m_text->setPlainText(QString::fromStdString(out.newsText));
    m_check->setEnabled(true);
    m_cancel->setText(QStringLiteral("Exit"));
    if (out.newerVersion) {
        QApplication::beep();
        ShowMessage("NEW VERSION AVAILABLE!\r\nYou are running Version " + program().programVersion +
                    "\r\nThe latest is Version " + out.latestVersion);
    }
}

void NewsWindow::cmdCancel_Click()
{
    m_newsCheck.abort();
    QCoreApplication::processEvents();
    QDialog::reject();
}

void NewsWindow::reject()
{
    cmdCancel_Click();
}

void NewsWindow::showStatus(const std::string& text)
{
    m_status->setText(QString::fromStdString(text));
}

void NewsWindow::setBusyPointer(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace linktest
