#pragma once
// The help engine of the programs: a small window that shows a program's HTML help file.
//
// A program keeps its help as one HTML file in its program folder, named after the old help file
// (tesshelp21.html, QV.html). Asking for the contents opens the file at its "contents" anchor (or at
// the top when it has none); a context call opens it at the anchor named for the topic. One help
// window per file is kept and brought to the front on later calls, as a help engine does.
//
// When the file is missing the engine says so itself ("Cannot find the <file> file.") through the
// message handler, which a program points at its own message-box interface; until then a plain-text
// QMessageBox shows it.
//
//   help::showContents(mainWindow, programFolder + "/tesshelp21.html");
//   help::showContext(mainWindow, programFolder + "/tesshelp21.html", "options");
#include <functional>
#include <string>

#include <QWidget>

class QTextBrowser;

namespace help {

// Shows the message of the help engine itself: title and plain text.
using MessageHandler = std::function<void(const std::string& title, const std::string& text)>;

// Installs the handler for the engine's own messages; an empty one restores the QMessageBox.
void setMessageHandler(MessageHandler handler);

// The text shown when the help file cannot be found.
std::string cannotFindText(const std::string& helpFile);

// Opens the file's contents. False (after the "cannot find" message) when the file is missing.
bool showContents(QWidget* owner, const std::string& helpFile);

// Opens the file at `anchor` (an HTML id or name); an empty anchor means the top of the file.
bool showContext(QWidget* owner, const std::string& helpFile, const std::string& anchor);

// Closes every help window (a program's shut-down; tests).
void closeAll();

// The help window: a QTextBrowser ("txtHelp") over one help file, titled from the file's <title>.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(const QString& helpFile, QWidget* parent = nullptr);

    QString helpFile() const { return m_file; }
    QTextBrowser* browser() const { return m_browser; }

    // Shows the file at the anchor (empty: the top).
    void openAt(const QString& anchor);
    // The anchor of the last openAt (empty: the top).
    QString currentAnchor() const { return m_anchor; }

    // The open help window for `helpFile`, or nullptr.
    static HelpWindow* find(const std::string& helpFile);

private:
    QString m_file;
    QTextBrowser* m_browser;
    QString m_anchor;
};

} // namespace help
