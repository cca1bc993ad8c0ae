#include "linktest/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace linktest {

QScreen* screenOf(const QWidget* widget)
{
    QScreen* s = widget ? widget->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

double twipsPerPixelX(const QWidget* widget)
{
    QScreen* s = screenOf(widget);
    double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

double twipsPerPixelY(const QWidget* widget)
{
    QScreen* s = screenOf(widget);
    double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return kTwipsPerInch / (dpi > 0 ? dpi : 96.0);
}

int twipsToPixelsX(int twips, const QWidget* widget)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelX(widget)));
}

int twipsToPixelsY(int twips, const QWidget* widget)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelY(widget)));
}

int pixelsToTwipsX(int pixels, const QWidget* widget)
{
    return static_cast<int>(std::lround(pixels * twipsPerPixelX(widget)));
}

int pixelsToTwipsY(int pixels, const QWidget* widget)
{
    return static_cast<int>(std::lround(pixels * twipsPerPixelY(widget)));
}

QSize twipsToPixels(int widthTwips, int heightTwips, const QWidget* widget)
{
    return {twipsToPixelsX(widthTwips, widget), twipsToPixelsY(heightTwips, widget)};
}

QRect twipsToPixels(int left, int top, int width, int height, const QWidget* widget)
{
    return {twipsToPixelsX(left, widget), twipsToPixelsY(top, widget), twipsToPixelsX(width, widget),
            twipsToPixelsY(height, widget)};
}

} // namespace linktest
