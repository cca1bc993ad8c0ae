#include "platform/help/HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace help {
namespace {

MessageHandler& handler()
{
    static MessageHandler h;
    return h;
}

// Help windows by absolute file name; QPointer forgets a window the user closed.
std::map<QString, QPointer<HelpWindow>>& windows()
{
    static std::map<QString, QPointer<HelpWindow>> w;
    return w;
}

QString keyFor(const std::string& helpFile)
{
    return QFileInfo(QString::fromStdString(helpFile)).absoluteFilePath();
}

void showMessage(const std::string& text)
{
    const std::string title = "Help";
    if (handler()) {
        handler()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool open(QWidget* owner, const std::string& helpFile, const QString& anchor)
{
    QFileInfo info(QString::fromStdString(helpFile));
    if (helpFile.empty() || !info.isFile() || !info.isReadable()) {
        showMessage(cannotFindText(helpFile));
        return false;
    }
    QPointer<HelpWindow>& slot = windows()[keyFor(helpFile)];
    if (!slot) {
        // A top-level window of its own, like a help engine's; the owner only places it.
        slot = new HelpWindow(info.absoluteFilePath());
        slot->setAttribute(Qt::WA_DeleteOnClose);
        if (owner) {
            QRect g = owner->frameGeometry();
            slot->move(g.left() + 40, g.top() + 40);
        }
    }
    slot->openAt(anchor);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return true;
}

} // namespace

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

std::string cannotFindText(const std::string& helpFile)
{
    return "Cannot find the " + helpFile + " file.";
}

bool showContents(QWidget* owner, const std::string& helpFile)
{
    return open(owner, helpFile, QStringLiteral("contents"));
}

bool showContext(QWidget* owner, const std::string& helpFile, const std::string& anchor)
{
    return open(owner, helpFile, QString::fromStdString(anchor));
}

void closeAll()
{
    for (auto& [file, w] : windows()) {
        if (w)
            delete w.data();
    }
    windows().clear();
}

HelpWindow::HelpWindow(const QString& helpFile, QWidget* parent)
    : QWidget(parent), m_file(helpFile), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    // Only the file's own anchors are help topics; links to anything else are not followed.
    m_browser->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(600, 480);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QUrl here = QUrl::fromLocalFile(m_file);
        if (url.hasFragment() &&
            (url.isRelative() ? url.path().isEmpty() : url.adjusted(QUrl::RemoveFragment) == here))
            openAt(url.fragment());
    });
    m_browser->setSource(QUrl::fromLocalFile(m_file));
    QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QFileInfo(m_file).fileName() : title);
}

void HelpWindow::openAt(const QString& anchor)
{
    QUrl url = QUrl::fromLocalFile(m_file);
    if (m_browser->source().adjusted(QUrl::RemoveFragment) != url)
        m_browser->setSource(url);
    m_anchor = anchor;
    if (anchor.isEmpty()) {
        m_browser->moveCursor(QTextCursor::Start);
        m_browser->ensureCursorVisible();
    } else {
        m_browser->scrollToAnchor(anchor);
    }
}

HelpWindow* HelpWindow::find(const std::string& helpFile)
{
    auto it = windows().find(keyFor(helpFile));
    return it == windows().end() ? nullptr : it->second.data();
}

} // namespace help
