#pragma once
// Dialog units, the measure the program's dialog templates are laid out in: a quarter of the font's average
// character width across, an eighth of its height down.
//
//   button->setGeometry(searchtool::DialogUnitRect(dialog->font(), 6, 138, 44, 14));
#include <QFont>
#include <QFontMetrics>
#include <QRect>

#include <algorithm>

namespace searchtool {

inline QRect DialogUnitRect(const QFont& font, int x, int y, int w, int h)
{
    const QFontMetrics fm(font);
    const int bx = std::max(
        1, fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
    const int by = std::max(1, fm.height());
    return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
}

} // namespace searchtool
