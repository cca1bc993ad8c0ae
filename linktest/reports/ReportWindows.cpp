/*
 * Converts between twips and pixels one axis at a time, rounding to the nearest whole number, and
 * sizes and places the report dialogs with the result.
 */
#include "linktest/reports/ReportWindows.h"

#include "linktest/reports/ReportHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace linktest::reportui {
namespace {

double twipsPerPixel(const QWidget* w, bool horizontal)
{
    const double dpi = horizontal ? w->logicalDpiX() : w->logicalDpiY();
    // At 96 dots per inch this is 15, so 7500 twips become 500 pixels. A resolution of zero or
    // less counts as 96, which keeps the result finite and positive.
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

int pixelsX(const QWidget* widget, int twips)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel(widget, true)));
}

int pixelsY(const QWidget* widget, int twips)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel(widget, false)));
}

int twipsX(const QWidget* widget, int pixels)
{
    return static_cast<int>(std::lround(pixels * twipsPerPixel(widget, true)));
}

int twipsY(const QWidget* widget, int pixels)
{
    return static_cast<int>(std::lround(pixels * twipsPerPixel(widget, false)));
}

void fixDialogSize(QWidget* window, int widthTwips, int heightTwips)
{
    const QSize design(pixelsX(window, widthTwips), pixelsY(window, heightTwips));
    // The larger value wins for width and height separately. A widget without a layout has an
    // invalid size hint of -1 by -1, which leaves the design size.
    window->setFixedSize(design.expandedTo(window->sizeHint()));
}

void centreOverMainWindow(QWidget* window)
{
    QRect over;
    if (const QWidget* owner = reportHost().parentWindow())
        over = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->geometry();
    else
        return;
    const QRect w = window->frameGeometry();
    window->move(over.left() + (over.width() - w.width()) / 2, over.top() + (over.height() - w.height()) / 2);
}

} // namespace linktest::reportui
