#pragma once
// CColourButton: a button that shows a colour swatch with a drop-down arrow; a click opens CColourPopup,
// a palette of 20 colour cells and "Other..." for the full colour dialog.
//
// Colours are COLORREF values, 0x00BBGGRR, as the options record keeps them. The palette is one for the
// whole process: its cells start as the 20 standard system colours, and a colour chosen in the colour
// dialog that no cell holds replaces the cell used least recently. Which cell is most recent is a rank
// from 1 to 20 per cell; nothing of it is stored.
//
//   CColourButton* found = new CColourButton(page);
//   found->m_crColour = options.m_nStringColor;
//   ... the user clicks and picks ...
//   options.m_nStringColor = found->m_crColour;
#include <QColor>
#include <QDialog>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace searchtool {

// The process-wide palette.
struct ColourPalette
{
    std::array<uint32_t, 20> colours;
    std::array<int, 20> ranks; // 1 = most recently used, 20 = least
    // The cell `index` becomes the most recent.
    void Use(int index);
    // The first cell with `colour`, or -1.
    int Find(uint32_t colour) const;
    // The cell of rank 20.
    int LeastRecent() const;
    // Back to the starting colours and ranks (tests).
    void Reset();
};
ColourPalette& colourPalette();

QColor fromColorRef(uint32_t c);
uint32_t toColorRef(const QColor& c);

class CColourPopup : public QDialog
{
    Q_OBJECT
public:
    // Template 5100: a borderless popup placed at the bottom-left corner of `button`.
    explicit CColourPopup(QPushButton* button);

    int m_nSelected = -1; // the chosen cell, 0 to 19
    void OnColourCell(int index);
    void OnOther();
    void EndPopup(int result);

    // The colour dialog behind "Other...": the chosen colour or nothing (tests replace it).
    using Chooser = std::function<std::optional<uint32_t>(QWidget* parent)>;
    static void setChooser(Chooser chooser);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void place();
    QPushButton* m_pButton;
};

class CColourButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CColourButton(QWidget* parent = nullptr);

    uint32_t m_crColour = 0xFFFFFF; // white until the owner sets it
    int m_nSelected = -1;           // the palette cell last chosen here

    void OnClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace searchtool
