#pragma once
// Places a top-level window on its screen, in twips of the screen:
//   10 top-left, 11 top-right, 20 bottom-left, 21 bottom-right corner; any other mode centres it.
// A window larger than the screen gets negative coordinates, as the arithmetic gives.
//
//   linktest::PlaceForm(splash, 0);
class QWidget;

namespace linktest {

void PlaceForm(QWidget* form, int mode);

// The left and top, in twips, that PlaceForm gives a window of the given size on a screen of the
// given size (all in twips).
struct TwipsPoint
{
    int left = 0;
    int top = 0;
};
TwipsPoint placeFormPosition(int screenWidth, int screenHeight, int formWidth, int formHeight, int mode);

// Centres `window` over `owner` (the message window over the main window).
void centreOver(QWidget* window, const QWidget* owner);

} // namespace linktest
