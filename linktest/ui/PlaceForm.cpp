#include "linktest/ui/PlaceForm.h"

#include "linktest/ui/Twips.h"

#include <QScreen>
#include <QWidget>

namespace linktest {

TwipsPoint placeFormPosition(int screenWidth, int screenHeight, int formWidth, int formHeight, int mode)
{
    switch (mode) {
    case 10:
        return {0, 0};
    case 11:
        return {screenWidth - formWidth, 0};
    case 20:
        return {0, screenHeight - formHeight};
    case 21:
        return {screenWidth - formWidth, screenHeight - formHeight};
    default:
        return {screenWidth / 2 - formWidth / 2, screenHeight / 2 - formHeight / 2};
    }
}

void PlaceForm(QWidget* form, int mode)
{
    if (!form)
        return;
    QScreen* screen = screenOf(form);
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    const QRect frame = form->frameGeometry();
    TwipsPoint p =
        placeFormPosition(pixelsToTwipsX(area.width(), form), pixelsToTwipsY(area.height(), form),
                          pixelsToTwipsX(frame.width(), form), pixelsToTwipsY(frame.height(), form), mode);
    form->move(area.left() + twipsToPixelsX(p.left, form), area.top() + twipsToPixelsY(p.top, form));
}

void centreOver(QWidget* window, const QWidget* owner)
{
    if (!window)
        return;
    if (!owner) {
        PlaceForm(window, 0);
        return;
    }
    const QRect o = owner->frameGeometry();
    const QRect w = window->frameGeometry();
    window->move(o.left() + (o.width() - w.width()) / 2, o.top() + (o.height() - w.height()) / 2);
}

} // namespace linktest
