#pragma once
// What the report windows share: their sizes and places are given in twips (1,440 to the inch) and
// become pixels here, through the logical dots per inch of the widget's screen; and the report
// dialogs open centred over the main window (the report host's window, ReportHost.h).
//
//   linktest::reportui::fixDialogSize(dialog, 7500, 5760);
//   linktest::reportui::centreOverMainWindow(dialog);
class QWidget;

namespace linktest::reportui {

int pixelsX(const QWidget* widget, int twips);
int pixelsY(const QWidget* widget, int twips);
int twipsX(const QWidget* widget, int pixels);
int twipsY(const QWidget* widget, int pixels);

// Fixes the size of `window` at its design size in twips, or larger where its contents need more.
void fixDialogSize(QWidget* window, int widthTwips, int heightTwips);

// Centres `window` over the main window, or on its screen when there is none.
void centreOverMainWindow(QWidget* window);

} // namespace linktest::reportui
