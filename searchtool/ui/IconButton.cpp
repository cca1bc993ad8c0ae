/*
 * Paints a button from two icons and two pairs of colours, one set for the normal look and one for
 * the hot look. The mouse and focus handlers flip m_bHot and ask for a repaint; paintEvent() joins
 * that flag with isDown(), so a pressed button uses the hot set as well. The colours are copies
 * taken from the palette, and the icon size given to SetIcon() drives both sizeHint() and the
 * painting.
 */
#include "searchtool/ui/IconButton.h"

#include "searchtool/ui/Images.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace searchtool {

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent)
{
    // Nothing is on screen yet, so the colours are filled in without asking for a repaint.
    SetDefaultBackColor(false);
    SetDefaultTextColor(false);
    SetDefaultBackHotColor(false);
    SetDefaultTextHotColor(false);
}

void CIconButton::SetIcon(int hotId, int normalId, int cx, int cy)
{
    m_hIconHot = LoadIcon(hotId);
    m_hIconNormal = normalId ? LoadIcon(normalId) : m_hIconHot;
    // Each side is kept in one byte, so cx and cy must lie within 0 to 255: 256 would become 0,
    // and paintEvent() draws no icon when a side is 0.
    m_cxIcon = uint8_t(cx);
    m_cyIcon = uint8_t(cy);
    // The size hint depends on the icon size, so a layout has to ask for it again.
    updateGeometry();
    repaint();
}

void CIconButton::SetDefaultBackColor(bool repaint)
{
    // This is a copy: a later palette change reaches the button only when the colour is set again.
    m_crBack = palette().color(QPalette::Button);
    if (repaint)
        update();
}

void CIconButton::SetDefaultTextColor(bool repaint)
{
    m_crText = palette().color(QPalette::ButtonText);
    if (repaint)
        update();
}

void CIconButton::SetDefaultBackHotColor(bool repaint)
{
    m_crBackHot = palette().color(QPalette::Button);
    if (repaint)
        update();
}

void CIconButton::SetDefaultTextHotColor(bool repaint)
{
    m_crTextHot = palette().color(QPalette::ButtonText);
    if (repaint)
        update();
}

QSize CIconButton::sizeHint() const
{
    // Four pixels are left free on each side of the icon, so a 32 by 32 icon asks for 40 by 40.
    QSize s(m_cxIcon + 8, m_cyIcon + 8);
    if (m_bShowText && !text().isEmpty()) {
        const QSize t = fontMetrics().size(Qt::TextShowMnemonic, text());
        s = QSize(s.width() + t.width() + 6, std::max(s.height(), t.height() + 8));
    }
    return s;
}

void CIconButton::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    // A press that began elsewhere and is dragged over the button does not light it.
    if (m_bFlat && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        m_bHot = 1;
        update();
    }
}

void CIconButton::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    if (m_bHot) {
        m_bHot = 0;
        update();
    }
}

void CIconButton::focusOutEvent(QFocusEvent* e)
{
    QAbstractButton::focusOutEvent(e);
    // Once the focus goes, the hot look ends even with the mouse still over the button; the next
    // enter event can bring it back.
    if (m_bFlat && m_bHot) {
        m_bHot = 0;
        update();
    }
}

void CIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect item = rect();
    const bool pressed = isDown();
    const bool lit = m_bHot || pressed;
    p.fillRect(item, lit ? m_crBackHot : m_crBack);

    if (m_bFlat && m_bFlatBorder && (pressed || m_bHot)) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // Light on the top and left edges looks raised; swapping the two colours makes the same
        // edge look sunken.
        const QColor topLeft = pressed ? dark : light;
        const QColor bottomRight = pressed ? light : dark;
        p.setPen(topLeft);
        p.drawLine(item.topLeft(), item.topRight());
        p.drawLine(item.topLeft(), item.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(item.bottomLeft(), item.bottomRight());
        p.drawLine(item.topRight(), item.bottomRight());
    }

    const bool withText = m_bShowText && !text().isEmpty();
    QRect textRect = item;
    QRect iconRect(0, (item.height() - m_cyIcon) / 2, m_cxIcon, m_cyIcon);
    if (withText && m_nAlign == 0) {
        iconRect.moveLeft(3);
        // Only the left edge moves, so the text is centred in what remains beside the icon: with a
        // 32 pixel icon it starts at 35.
        textRect.setLeft(textRect.left() + m_cxIcon + 3);
    } else {
        iconRect.moveLeft((item.width() - m_cxIcon) / 2);
    }
    if (pressed)
        iconRect.translate(1, 1);
    const QIcon& icon = lit ? m_hIconHot : m_hIconNormal;
    if (!icon.isNull() && m_cxIcon && m_cyIcon)
        icon.paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

    if (withText) {
        QPalette pal = palette();
        // drawItemText() takes its pen from a palette role, so the chosen colour travels in a copy
        // of the palette.
        pal.setColor(QPalette::ButtonText, lit ? m_crTextHot : m_crText);
        style()->drawItemText(&p, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, pal, isEnabled(), text(),
                              QPalette::ButtonText);
    }
}

} // namespace searchtool
