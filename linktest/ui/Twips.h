#pragma once
// Window and control sizes of the link-test program are given in twips (1,440 to the inch, so 15
// to a pixel on a 96-dpi screen). Every twips value becomes pixels here and nowhere else, through
// the logical dots per inch of the screen the window is on.
//
//   widget->resize(linktest::twipsToPixels(4500, 1755, widget));
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;
class QScreen;

namespace linktest {

constexpr double kTwipsPerInch = 1440.0;

// The screen a widget is on (the primary screen for nullptr or a widget not yet placed).
QScreen* screenOf(const QWidget* widget);

// Twips per pixel on that screen: 15 at 96 dpi.
double twipsPerPixelX(const QWidget* widget = nullptr);
double twipsPerPixelY(const QWidget* widget = nullptr);

int twipsToPixelsX(int twips, const QWidget* widget = nullptr);
int twipsToPixelsY(int twips, const QWidget* widget = nullptr);
int pixelsToTwipsX(int pixels, const QWidget* widget = nullptr);
int pixelsToTwipsY(int pixels, const QWidget* widget = nullptr);

QSize twipsToPixels(int widthTwips, int heightTwips, const QWidget* widget = nullptr);
QRect twipsToPixels(int left, int top, int width, int height, const QWidget* widget = nullptr);

} // namespace linktest
