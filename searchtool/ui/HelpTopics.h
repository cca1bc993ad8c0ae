#pragma once
// The topics of the help page QV.html: which anchor belongs to which window, and F1.
//
// Every dialog is named after its template id (the main window "102", the Touch dialog "108", an options
// page "1540"); the table maps those names to the page's anchors. A window's topic is that of the nearest
// window, itself or one of its parents, that the table knows: F1 on a field of the options sheet's Search
// page opens "options-search". The main window's topic is "contents", as its Help Contents command (F1)
// opens it.
//
// F1 anywhere in the program except the main window (whose own F1 is the Help Contents command) opens the
// topic of the window with the focus; the HelpKeyFilter the main window installs does that. A dialog's Help
// button calls ShowHelpFor(this).
//
//   searchtool::SetProgramHelpFile(programFolder + "QV.html");
//   searchtool::ShowHelpFor(this);                                  // the dialog's Help button
//   searchtool::ShowHelpTopic(this, "expression");                  // a named topic
#include <QObject>

#include <map>
#include <string>

class QWidget;

namespace searchtool {

void SetProgramHelpFile(const std::string& path);
const std::string& ProgramHelpFile();

// Window name (template id or the name of a dialog without one) -> anchor.
const std::map<std::string, std::string>& HelpTopicTable();
// The topic of `w`: the anchor of the nearest known window from `w` up; "contents" when none is known.
std::string HelpAnchorFor(const QWidget* w);
// Opens the program's help file at the topic of `w` (nothing when there is no help file).
void ShowHelpFor(QWidget* w);
void ShowHelpTopic(QWidget* owner, const std::string& anchor);

// F1 in any window but `mainWindow` (and the help window itself) opens that window's topic.
class HelpKeyFilter : public QObject
{
public:
    explicit HelpKeyFilter(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_mainWindow;
};

} // namespace searchtool
