// The icon button's three looks: flat, lit with a raised edge, pressed with a sunken edge and the icon moved.
#include "searchtool/ui/IconButton.h"

#include "searchtool/ui/Images.h"

#include "UiTestSupport.h"

#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {
// The leftmost column in which the picture differs from the background.
int firstIconColumn(const QImage& img, const QColor& back)
{
    for (int x = 2; x < img.width() - 2; ++x)
        for (int y = 2; y < img.height() - 2; ++y)
            if (img.pixel(x, y) != back.rgb())
                return x;
    return -1;
}
} // namespace

TEST(IconButton, HotAndPressedShowTheirEdgesAndThePressedIconMoves)
{
    test::app();
    CIconButton button;
    button.SetIcon(kPreviousHitIcon, 0, 32, 32);
    button.resize(44, 44);
    button.show();
    const QColor back = button.GetBackColor();
    const QColor light = button.palette().color(QPalette::Light);
    const QColor dark = button.palette().color(QPalette::Dark);

    QImage normal = button.grab().toImage();
    EXPECT_EQ(normal.pixel(0, 0), back.rgb());
    EXPECT_EQ(normal.pixel(43, 43), back.rgb());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.isHot());
    QImage hot = button.grab().toImage();
    EXPECT_EQ(hot.pixel(0, 20), light.rgb());
    EXPECT_EQ(hot.pixel(43, 20), dark.rgb());

    button.setDown(true);
    QImage pressed = button.grab().toImage();
    EXPECT_EQ(pressed.pixel(0, 20), dark.rgb());
    EXPECT_EQ(pressed.pixel(43, 20), light.rgb());
    EXPECT_EQ(firstIconColumn(pressed, back), firstIconColumn(hot, back) + 1);

    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHot());
    EXPECT_EQ(button.grab().toImage(), normal);
}
