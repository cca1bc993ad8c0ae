#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/Twips.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>

TEST(PlaceForm, PositionByMode)
{
    struct Case
    {
        int mode, left, top;
    };
    // Screen 9600 x 7200 twips, window 3000 x 2000.
    const Case cases[] = {
        {10, 0, 0},      {11, 6600, 0},    {20, 0, 5200},    {21, 6600, 5200},
        {0, 3300, 2600}, {12, 3300, 2600}, {-1, 3300, 2600},
    };
    for (const Case& c : cases) {
        linktest::TwipsPoint p = linktest::placeFormPosition(9600, 7200, 3000, 2000, c.mode);
        EXPECT_EQ(p.left, c.left) << c.mode;
        EXPECT_EQ(p.top, c.top) << c.mode;
    }
    // A window larger than the screen gets negative coordinates.
    linktest::TwipsPoint big = linktest::placeFormPosition(9600, 7200, 12000, 9000, 0);
    EXPECT_EQ(big.left, -1200);
    EXPECT_EQ(big.top, -900);
}

TEST(PlaceForm, PlacesARealWindowOnItsScreen)
{
    linktest::uitest::app();
    QWidget w;
    w.resize(200, 100);
    const QRect screen = linktest::screenOf(&w)->geometry();
    linktest::PlaceForm(&w, 21);
    EXPECT_NEAR(w.x(), screen.right() + 1 - 200, 1);
    EXPECT_NEAR(w.y(), screen.bottom() + 1 - 100, 1);
    linktest::PlaceForm(&w, 0);
    EXPECT_NEAR(w.x(), screen.left() + (screen.width() - 200) / 2, 1);
    EXPECT_NEAR(w.y(), screen.top() + (screen.height() - 100) / 2, 1);
}

TEST(Twips, FifteenToAPixelAtNinetySixDpi)
{
    linktest::uitest::app();
    QWidget w;
    const double dpi = linktest::screenOf(&w)->logicalDotsPerInchX();
    EXPECT_DOUBLE_EQ(linktest::twipsPerPixelX(&w), 1440.0 / dpi);
    EXPECT_EQ(linktest::twipsToPixelsX(linktest::pixelsToTwipsX(640, &w), &w), 640);
    if (dpi == 96.0) {
        EXPECT_EQ(linktest::twipsToPixelsX(4500, &w), 300);
        EXPECT_EQ(linktest::pixelsToTwipsY(480, &w), 7200);
    }
}
