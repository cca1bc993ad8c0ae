/*
 * Draws a button with a colour swatch and runs the palette popup behind it. A click opens the
 * popup modally, and the popup's result code tells the button to take a cell's colour, to open the
 * colour dialog or to change nothing. Popup and button meet in one shared palette: the popup ranks
 * a clicked cell before it closes, while the button ranks, and if need be overwrites, a cell for a
 * colour from the dialog. Nothing locks the palette, so it belongs to the GUI thread.
 */
#include "searchtool/ui/ColourButton.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFocusRect>

namespace searchtool {

namespace {

// Red goes into the low byte: rgb(166, 202, 240) is 0x00F0CAA6. The parts are not masked, so each
// must lie in 0 to 255.
constexpr uint32_t rgb(int r, int g, int b)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

constexpr std::array<uint32_t, 20> kStartColours = {
    rgb(0, 0, 0),       rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),   rgb(0, 0, 128),
    rgb(128, 0, 128),   rgb(0, 128, 128),   rgb(192, 192, 192), rgb(192, 220, 192), rgb(166, 202, 240),
    rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),     rgb(0, 255, 0),
    rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255)};
// Each rank from 1 to 20 occurs exactly once, which Use() relies on. Cell 10 starts with rank 20,
// so it is the first to be overwritten if no cell is picked before.
constexpr std::array<int, 20> kStartRanks = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19,
                                             20, 18, 16, 14, 12, 10, 8,  6,  4,  2};

// "Other..." ended the popup: the button runs the colour dialog (a modal dialog cannot open over a
// popup that closes on every press outside it).
constexpr int kOtherResult = 3;

// While this function is empty, OnClicked() opens the real colour dialog.
CColourPopup::Chooser& chooser()
{
    static CColourPopup::Chooser c;
    return c;
}

// One cell of the palette: its colour filled to the edges, a focus frame inside when it has the focus.
class ColourCell : public QAbstractButton
{
public:
    ColourCell(int index, QWidget* parent) : QAbstractButton(parent), m_nIndex(index)
    {
        // showEvent() finds the cell to focus by this name: cell 0 is "5101", cell 19 is "5120".
        setObjectName(QString::number(5101 + index));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), fromColorRef(colourPalette().colours[size_t(m_nIndex)]));
        if (hasFocus()) {
            QStyleOptionFocusRect o;
            o.initFrom(this);
            o.rect = rect().adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
        }
    }

private:
    int m_nIndex;
};

} // namespace

// Cells ahead of this one move back by one and those behind it keep their rank. With ranks 1, 2,
// 3, 4 for four cells, using the third gives 2, 3, 1, 4. The ranks thus stay free of gaps and
// duplicates. The index is not checked.
void ColourPalette::Use(int index)
{
    const int old = ranks[size_t(index)];
    for (int& r : ranks)
        if (r < old)
            ++r;
    ranks[size_t(index)] = 1;
}

int ColourPalette::Find(uint32_t colour) const
{
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i] == colour)
            return int(i);
    return -1;
}

int ColourPalette::LeastRecent() const
{
    for (size_t i = 0; i < ranks.size(); ++i)
        if (ranks[i] == 20)
            return int(i);
    // Not reached while the ranks change through Use() and Reset() alone, because one cell then
    // has rank 20.
    return int(ranks.size()) - 1;
}

void ColourPalette::Reset()
{
    colours = kStartColours;
    ranks = kStartRanks;
}

ColourPalette& colourPalette()
{
    static ColourPalette palette{kStartColours, kStartRanks};
    return palette;
}

QColor fromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Alpha is dropped; a COLORREF has no place for it here.
uint32_t toColorRef(const QColor& c)
{
    return rgb(c.red(), c.green(), c.blue());
}

CColourPopup::CColourPopup(QPushButton* button)
    : QDialog(button, Qt::Popup | Qt::FramelessWindowHint), m_pButton(button)
{
    setObjectName("5100");
    // Template 5100 is 49 by 73 dialog units: 4 columns and 5 rows of 11 by 10 unit cells, then "Other...".
    const QFontMetrics fm(font());
    // Dialog units follow the font: a quarter of the character width across, an eighth of its
    // height down. With 8 by 16 pixels a cell of 11 by 10 units becomes 22 by 20 pixels.
    const int bx = std::max(1, fm.averageCharWidth());
    const int by = std::max(1, fm.height());
    auto du = [&](int x, int y, int w, int h) {
        return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
    };
    const int xs[] = {1, 13, 25, 37}, ys[] = {1, 12, 24, 36, 48};
    for (int i = 0; i < 20; ++i) {
        auto* cell = new ColourCell(i, this);
        // Cells fill the grid row by row: cell 6 is in column 2 of row 1, at units 25 and 12.
        cell->setGeometry(du(xs[i % 4], ys[i / 4], 11, 10));
        connect(cell, &QAbstractButton::clicked, this, [this, i] { OnColourCell(i); });
    }
    auto* other = new QPushButton("Other...", this);
    other->setObjectName("5121");
    other->setAutoDefault(false);
    other->setGeometry(du(1, 60, 47, 11));
    connect(other, &QPushButton::clicked, this, [this] { OnOther(); });
    setFixedSize(du(0, 0, 49, 73).size());
}

void CColourPopup::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

void CColourPopup::place()
{
    if (!m_pButton)
        return;
    const QPoint bottomLeft = m_pButton->mapToGlobal(QPoint(0, m_pButton->height()));
    QRect r(bottomLeft, size());
    QScreen* s = m_pButton->screen() ? m_pButton->screen() : QGuiApplication::primaryScreen();
    const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // Without room below, the popup flips to end just above the button, so it does not cover it.
    if (r.bottom() > avail.bottom())
        r.moveBottom(m_pButton->mapToGlobal(QPoint(0, 0)).y() - 1);
    if (r.right() > avail.right())
        r.moveRight(avail.right());
    move(r.topLeft());
}

void CColourPopup::showEvent(QShowEvent* e)
{
    place();
    QDialog::showEvent(e);
    // The owner sets m_nSelected before exec(); -1 means that no cell gets the focus here.
    if (m_nSelected >= 0)
        if (QWidget* cell = findChild<QWidget*>(QString::number(5101 + m_nSelected)))
            cell->setFocus();
}

void CColourPopup::paintEvent(QPaintEvent*)
{
    // A borderless popup: a thin frame keeps it apart from what lies below.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CColourPopup::mousePressEvent(QMouseEvent* e)
{
    // An open Qt popup also receives presses outside its own area, so this is where such a press
    // closes it.
    if (!rect().contains(e->position().toPoint())) {
        EndPopup(QDialog::Rejected);
        return;
    }
    QDialog::mousePressEvent(e);
}

void CColourPopup::OnColourCell(int index)
{
    m_nSelected = index;
    // Ranked here already, so OnClicked() only copies the colour of an accepted cell.
    colourPalette().Use(index);
    EndPopup(QDialog::Accepted);
}

void CColourPopup::OnOther()
{
    EndPopup(kOtherResult);
}

void CColourPopup::EndPopup(int result)
{
    done(result);
}

CColourButton::CColourButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CColourButton::OnClicked);
}

void CColourButton::OnClicked()
{
    ColourPalette& palette = colourPalette();
    // Looks up the owner's colour so that the popup opens with the focus on its cell. It stays -1
    // if no cell holds that colour.
    if (m_nSelected < 0)
        m_nSelected = palette.Find(m_crColour);
    for (;;) {
        // Each round needs a fresh popup: the previous one has ended before the colour dialog
        // opens, and a cancelled dialog leads back here.
        CColourPopup popup(this);
        popup.m_nSelected = m_nSelected;
        const int r = popup.exec();
        if (r == QDialog::Accepted && popup.m_nSelected >= 0) {
            m_nSelected = popup.m_nSelected;
            m_crColour = palette.colours[size_t(m_nSelected)];
            update();
            return;
        }
        if (r != kOtherResult)
            return; // a press outside or Escape: the colour stays
        std::optional<uint32_t> c;
        if (chooser()) {
            c = chooser()(this);
        } else {
            const QColor q = QColorDialog::getColor(Qt::black, window());
            if (q.isValid())
                c = toColorRef(q);
        }
        if (!c)
            continue; // the palette opens again
        // Reusing a matching cell keeps the colour from appearing twice. Otherwise the cell of
        // rank 20 is overwritten, and Use() must come after that choice because it gives the cell
        // rank 1.
        int cell = palette.Find(*c);
        if (cell < 0) {
            cell = palette.LeastRecent();
            palette.colours[size_t(cell)] = *c;
        }
        palette.Use(cell);
        m_nSelected = cell;
        m_crColour = *c;
        update();
        return;
    }
}

void CColourButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // R and B lie one past the last pixel, hence the many R - 1 and B - 1.
    int L = 0, T = 0, R = width(), B = height();
    const QColor black(0, 0, 0), grey(128, 128, 128), white(255, 255, 255);
    p.fillRect(rect(), palette().color(QPalette::Button));
    auto line = [&p](const QColor& c, int x1, int y1, int x2, int y2) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    if (!isDown()) {
        line(black, L, B - 1, R - 1, B - 1);
        line(black, R - 1, B - 1, R - 1, T);
        line(grey, L + 1, B - 2, R - 2, B - 2);
        line(grey, R - 2, B - 2, R - 2, T + 1);
        line(white, R - 2, T + 1, L + 1, T + 1);
        line(white, L + 1, T + 1, L + 1, B - 2);
    } else {
        line(grey, L, B - 1, L, T);
        line(grey, L, T, R - 1, T);
        line(white, R - 1, T, R - 1, B - 1);
        line(white, R - 1, B - 1, L + 1, B - 1);
        line(black, L + 1, B - 2, L + 1, T + 1);
        line(black, L + 1, T + 1, R - 2, T + 1);
        // Shifting all four edges moves the separator, the swatch and the focus frame by one
        // pixel, so the face seems to sink when pressed.
        ++L, ++T, ++R, ++B;
    }
    // Separator and arrow are measured from the right edge. With R = 60 the separator takes
    // columns 49 and 50, the arrow 51 to 56, and the swatch rectangle runs from 5 to 44.
    line(white, R - 10, T + 4, R - 10, B - 4);
    line(grey, R - 11, T + 4, R - 11, B - 4);
    const int M = B / 2;
    const bool enabled = isEnabled();
    line(enabled ? black : grey, R - 4, M - 1, R - 9, M - 1);
    line(enabled ? black : grey, R - 5, M, R - 8, M);
    p.setPen(enabled ? black : white);
    p.drawPoint(R - 6, M + 1);
    // White pixels along the grey arrow's slanted edge give it the etched look of a disabled
    // control; the swatch is left out then.
    if (!enabled) {
        p.setPen(white);
        p.drawPoint(R - 4, M - 1);
        p.drawPoint(R - 5, M);
    }
    if (enabled) {
        p.setPen(black);
        p.setBrush(fromColorRef(m_crColour));
        p.drawRect(QRect(QPoint(L + 5, T + 4), QPoint(R - 16, B - 5)));
        p.setBrush(Qt::NoBrush);
    }
    if (hasFocus()) {
        p.setPen(black);
        // Steps of two pixels make the focus frame dotted.
        for (int x = L + 3; x < R - 4; x += 2) {
            p.drawPoint(x, T + 3);
            p.drawPoint(x, B - 4);
        }
        for (int y = T + 3; y < B - 4; y += 2) {
            p.drawPoint(L + 3, y);
            p.drawPoint(R - 4, y);
        }
    }
}

} // namespace searchtool
