#pragma once
// CIconButton: a flat button that shows an icon (and its text, when it has one) and lights up while the
// mouse is over it.
//
// Normal, it is only its background and its icon. While the mouse is over it (hot) it shows a raised edge
// and its hot icon; pressed, a sunken edge with the icon one pixel right and down. Disabled, the icon and
// the text are greyed. The colours are the desktop's button colours unless set; each can be put back to
// them. Qt paints every widget off screen first, so the button never flickers.
//
//   auto* next = new searchtool::CIconButton(dialog);
//   next->SetIcon(searchtool::kNextHitIcon, 0, 32, 32);
#include <QAbstractButton>
#include <QColor>
#include <QIcon>

namespace searchtool {

class CIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);

    // The icon shown while hot or pressed and, when `normalId` is not 0, another one shown otherwise (the
    // program's icons, Images.h), at `cx` by `cy` pixels. A missing icon leaves the button without one.
    void SetIcon(int hotId, int normalId, int cx, int cy);

    void SetDefaultBackColor(bool repaint = true);
    void SetDefaultTextColor(bool repaint = true);
    void SetDefaultBackHotColor(bool repaint = true);
    void SetDefaultTextHotColor(bool repaint = true);
    QColor GetBackColor() const { return m_crBack; }
    QColor GetTextColor() const { return m_crText; }
    QColor GetBackHotColor() const { return m_crBackHot; }
    QColor GetTextHotColor() const { return m_crTextHot; }

    bool isHot() const { return m_bHot != 0; }

    const int32_t m_nAlign = 0;      // the icon left of the text
    const int32_t m_bShowText = 1;   // the text is drawn
    const int32_t m_bFlatBorder = 1; // an edge while hot or pressed
    const int32_t m_bFlat = 1;
    int32_t m_bHot = 0;
    const int32_t m_bFlatFocus = 0; // no focus rectangle

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    QSize sizeHint() const override;

private:
    QIcon m_hIconHot;
    QIcon m_hIconNormal;
    uint8_t m_cyIcon = 0, m_cxIcon = 0;
    QColor m_crBack, m_crText, m_crBackHot, m_crTextHot;
};

} // namespace searchtool
