#pragma once
// What the search tool's own dialogs share: how a modal dialog is run, and the help behind their Help
// buttons.
//
// Every dialog that a command opens runs through RunModal(), so tests install a runner that fills the
// dialog and accepts it (or cancels it) without anyone at the screen; the program's runner is exec().
//
//   searchtool::setModalRunner([](QDialog& d) { d.show(); ... d.accept(); return d.result(); });
//   int r = searchtool::RunModal(dialog);
#include <QDialog>

#include <functional>
#include <string>

namespace searchtool {

using ModalRunner = std::function<int(QDialog&)>;

int RunModal(QDialog& dlg);
// Installs a runner (an empty one restores exec()); returns the previous one.
ModalRunner setModalRunner(ModalRunner runner);

// The program's help file ("" shows nothing) and a topic of it for a dialog's Help button.
void setDialogHelpFile(const std::string& path);
void ShowDialogHelp(QWidget* owner, const std::string& topic);

} // namespace searchtool
