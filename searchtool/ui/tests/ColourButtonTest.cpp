// The colour button and its palette: choosing a cell, another colour through the colour dialog, the
// recency that decides which cell a new colour replaces, and where the palette opens.
#include "searchtool/ui/ColourButton.h"

#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

class ColourButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        colourPalette().Reset();
        owner = std::make_unique<QWidget>();
        owner->resize(300, 200);
        button = new CColourButton(owner.get());
        button->setGeometry(10, 10, 48, 22);
        owner->show();
        QApplication::processEvents();
    }
    void TearDown() override { CColourPopup::setChooser({}); }

    // Clicks the button and, in the palette, cell `cell` (or "Other..." for -1); returns where the palette
    // was and which cell had the focus when it opened.
    void choose(int cell, QRect* where = nullptr, QString* focused = nullptr)
    {
        test::onModal("5100", [=](QWidget* popup) {
            if (where)
                *where = popup->geometry();
            if (focused)
                *focused =
                    QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            popup->findChild<QAbstractButton*>(QString::number(cell < 0 ? 5121 : 5101 + cell))->click();
        });
        button->click();
    }

    std::unique_ptr<QWidget> owner;
    CColourButton* button = nullptr;
};

constexpr uint32_t rgb(int r, int g, int b)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

} // namespace

TEST_F(ColourButtonTest, ACellGivesItsColourAndBecomesTheMostRecent)
{
    button->m_crColour = 255; // red: cell 13
    QString focused;
    QRect where;
    choose(4, &where, &focused);
    EXPECT_EQ(button->m_crColour, rgb(0, 0, 128));
    EXPECT_EQ(colourPalette().ranks[4], 1);
    EXPECT_EQ(colourPalette().ranks[0], 2); // was 1, now one later
    // The palette hangs from the button's bottom-left corner; it reopens on the cell chosen.
    EXPECT_EQ(where.topLeft(), button->mapToGlobal(QPoint(0, button->height())));
    choose(13, nullptr, &focused);
    EXPECT_EQ(focused, "5105");
    EXPECT_EQ(button->m_crColour, 255u);
}

TEST_F(ColourButtonTest, AnotherColourReplacesTheLeastRecentCellOrSelectsItsOwn)
{
    std::vector<std::optional<uint32_t>> answers = {std::nullopt, rgb(1, 2, 3), rgb(0, 255, 0)};
    int asked = 0;
    CColourPopup::setChooser([&](QWidget*) { return answers[size_t(asked++)]; });
    // Cancelling the colour dialog brings the palette back; the second "Other..." picks a new colour.
    test::onModal("5100", [&](QWidget* popup) {
        popup->findChild<QAbstractButton*>("5121")->click();
        test::onModal("5100", [](QWidget* again) { again->findChild<QAbstractButton*>("5121")->click(); });
    });
    button->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(button->m_crColour, rgb(1, 2, 3));
    // RGB(255,251,240), rank 20 at the start, made room for it.
    EXPECT_EQ(colourPalette().colours[10], rgb(1, 2, 3));
    EXPECT_EQ(colourPalette().ranks[10], 1);
    EXPECT_EQ(colourPalette().Find(rgb(255, 251, 240)), -1);

    // A colour the palette holds selects its cell and adds none.
    const auto before = colourPalette().colours;
    choose(-1);
    EXPECT_EQ(button->m_crColour, rgb(0, 255, 0));
    EXPECT_EQ(colourPalette().colours, before);
    EXPECT_EQ(button->m_nSelected, 14);
    EXPECT_EQ(colourPalette().ranks[14], 1);
}

TEST_F(ColourButtonTest, APressOutsideLeavesTheColourAndThePaletteOpensAboveNearTheBottom)
{
    button->m_crColour = 0x123456;
    test::onModal("5100", [](QWidget* popup) { static_cast<CColourPopup*>(popup)->EndPopup(0); });
    button->click();
    EXPECT_EQ(button->m_crColour, 0x123456u);

    const QRect avail = owner->screen()->availableGeometry();
    owner->move(avail.left() + 10, avail.bottom() - owner->height() + 1);
    button->move(10, owner->height() - button->height() - 2);
    QApplication::processEvents();
    QRect where;
    choose(0, &where);
    EXPECT_EQ(where.bottom(), button->mapToGlobal(QPoint(0, 0)).y() - 1);
}
