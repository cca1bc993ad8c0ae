// qv32_draw_images: draws the search tool's own pictures with Qt's painter and writes them as PNG files. The
// build runs it and compiles the files into the program: the toolbar bitmap (one 16 by 16 image per button,
// in the order of the toolbar's buttons), the program icon at four sizes, and the View Context dialog's
// previous-hit and next-hit pictures.
//
//   qv32_draw_images <folder>
//
// Everything is drawn from lines, curves and fills, never from a font, so the pictures come out the same on
// every machine.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const QColor kInk(0x26, 0x26, 0x26);
const QColor kOutline(0x5a, 0x5a, 0x5a);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kLine(0x9a, 0xa7, 0xb8);
const QColor kBlue(0x2c, 0x6c, 0xc4);
const QColor kDarkBlue(0x1d, 0x4f, 0x96);
const QColor kGlass(0xd2, 0xe6, 0xfa);
const QColor kYellow(0xf4, 0xcb, 0x4e);
const QColor kFolder(0xee, 0xc2, 0x5a);
const QColor kFolderEdge(0xa8, 0x7a, 0x1c);
const QColor kBrown(0x8a, 0x5a, 0x2b);
const QColor kRed(0xc8, 0x3a, 0x2e);
const QColor kGreen(0x2f, 0x8f, 0x4e);
const QColor kGrey(0x8c, 0x8c, 0x8c);
const QColor kLightGrey(0xd9, 0xd9, 0xd9);

QPen pen(const QColor& c, qreal w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A sheet of paper with a folded top-right corner.
void page(QPainter& p, QRectF r, qreal fold = 3)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void textLines(QPainter& p, qreal x, qreal y, qreal w, int n, qreal step, const QColor& c = kLine)
{
    p.setPen(pen(c, 1));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
}

void magnifier(QPainter& p, QPointF c, qreal r, QPointF handleEnd, qreal handleWidth)
{
    const QPointF dir = (handleEnd - c) / std::hypot(handleEnd.x() - c.x(), handleEnd.y() - c.y());
    p.setPen(pen(kBrown, handleWidth));
    p.drawLine(c + dir * (r + 0.8), handleEnd);
    p.setPen(pen(kInk, r > 6 ? 2 : 1.4));
    p.setBrush(kGlass);
    p.drawEllipse(c, r, r);
    p.setPen(pen(kPaper, r > 6 ? 1.6 : 1));
    p.setBrush(Qt::NoBrush);
    const qreal a = r * 0.55;
    p.drawArc(QRectF(c.x() - a, c.y() - a, 2 * a, 2 * a), 100 * 16, 70 * 16);
}

void folder(QPainter& p, QRectF r)
{
    QPainterPath path;
    const qreal tab = r.width() * 0.4;
    path.moveTo(r.left(), r.top() + 1.5);
    path.lineTo(r.left() + 1, r.top());
    path.lineTo(r.left() + tab, r.top());
    path.lineTo(r.left() + tab + 1.5, r.top() + 1.5);
    path.lineTo(r.right(), r.top() + 1.5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kFolderEdge, 1));
    p.setBrush(kFolder);
    p.drawPath(path);
}

// Small letters as strokes, each given by its box (x, top of the x-height or ascender, width, baseline).
void letterA(QPainter& p, qreal x, qreal top, qreal w, qreal base)
{
    QPainterPath path;
    path.moveTo(x, base);
    path.lineTo(x + w / 2, top);
    path.lineTo(x + w, base);
    p.drawPath(path);
    const qreal barY = top + (base - top) * 0.62;
    const qreal inset = w * 0.5 * (barY - top) / (base - top);
    p.drawLine(QPointF(x + w / 2 - inset, barY), QPointF(x + w / 2 + inset, barY));
}

void letterSmallA(QPainter& p, qreal x, qreal xTop, qreal w, qreal base)
{
    const qreal h = base - xTop;
    p.drawEllipse(QRectF(x, xTop + h * 0.35, w * 0.9, h * 0.65));
    QPainterPath stem;
    stem.moveTo(x + w * 0.1, xTop + h * 0.15);
    stem.quadTo(x + w * 0.9, xTop - h * 0.15, x + w * 0.9, xTop + h * 0.4);
    stem.lineTo(x + w * 0.9, base);
    p.drawPath(stem);
}

void letterSmallB(QPainter& p, qreal x, qreal top, qreal xTop, qreal w, qreal base)
{
    p.drawLine(QPointF(x, top), QPointF(x, base));
    p.drawEllipse(QRectF(x, xTop, w, base - xTop));
}

using Draw = std::function<void(QPainter&)>;

// The toolbar's buttons, in the toolbar's order (the image index is the position here).
std::vector<Draw> toolbarImages()
{
    return {
        // Search
        [](QPainter& p) {
            magnifier(p, {6.5, 6.5}, 4.5, {14.2, 14.2}, 3);
        },
        // Replace: the magnifier and a pencil
        [](QPainter& p) {
            magnifier(p, {5.5, 5.5}, 3.6, {9.2, 9.2}, 2.2);
            QPainterPath body;
            body.moveTo(15, 8.2);
            body.lineTo(11.8, 5);
            body.lineTo(6.8, 10);
            body.lineTo(10, 13.2);
            body.closeSubpath();
            p.setPen(pen(kFolderEdge, 0.8));
            p.setBrush(kYellow);
            p.drawPath(body);
            QPainterPath tip;
            tip.moveTo(6.8, 10);
            tip.lineTo(10, 13.2);
            tip.lineTo(5.6, 14.4);
            tip.closeSubpath();
            p.setBrush(QColor(0xf2, 0xd9, 0xb0));
            p.drawPath(tip);
            p.setPen(pen(kInk, 1.2));
            p.drawPoint(QPointF(6.2, 13.8));
        },
        // Touch: a page and a clock
        [](QPainter& p) {
            page(p, {1.5, 0.5, 9, 12});
            textLines(p, 3.5, 4, 5, 3, 2.2);
            p.setPen(pen(kInk, 1.1));
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(10.8, 10.8), 4.4, 4.4);
            p.setPen(pen(kBlue, 1.3));
            p.drawLine(QPointF(10.8, 10.8), QPointF(10.8, 7.9));
            p.drawLine(QPointF(10.8, 10.8), QPointF(13, 10.8));
        },
        // File Operations: two pages
        [](QPainter& p) {
            page(p, {1.5, 0.5, 8, 10});
            textLines(p, 3.2, 3.5, 4.5, 3, 2);
            page(p, {6.5, 5.5, 8, 10});
            textLines(p, 8.2, 8.5, 4.5, 3, 2);
        },
        // Case Sensitive: A and a
        [](QPainter& p) {
            p.setPen(pen(kInk, 1.5));
            p.setBrush(Qt::NoBrush);
            letterA(p, 0.8, 2.5, 7, 13.5);
            p.setPen(pen(kBlue, 1.5));
            letterSmallA(p, 9.5, 7, 5.2, 13.5);
        },
        // Search Subdirectories: a folder and the folders below it
        [](QPainter& p) {
            folder(p, {0.5, 0.5, 9, 6});
            p.setPen(pen(kOutline, 1));
            p.drawLine(QPointF(3.5, 6.5), QPointF(3.5, 13));
            p.drawLine(QPointF(3.5, 9), QPointF(6.5, 9));
            p.drawLine(QPointF(3.5, 13), QPointF(6.5, 13));
            folder(p, {7.5, 7.5, 7, 3.8});
            folder(p, {7.5, 11.5, 7, 3.8});
        },
        // Whole Word: a word between two boundaries
        [](QPainter& p) {
            p.setPen(pen(kBlue, 1.2));
            p.drawLine(QPointF(1.5, 2.5), QPointF(1.5, 14));
            p.drawLine(QPointF(14.5, 2.5), QPointF(14.5, 14));
            p.setPen(pen(kInk, 1.4));
            p.setBrush(Qt::NoBrush);
            letterSmallA(p, 3.4, 7.5, 4.6, 13.3);
            letterSmallB(p, 9, 3, 8.2, 4, 13.3);
        },
        // Regular Expression: .*
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawEllipse(QPointF(3.5, 12.5), 1.7, 1.7);
            p.setPen(pen(kRed, 1.8));
            const QPointF c(10.5, 6.5);
            for (int k = 0; k < 3; ++k) {
                const qreal a = M_PI / 2 + k * M_PI / 3;
                const QPointF d(std::cos(a) * 4.2, std::sin(a) * 4.2);
                p.drawLine(c - d, c + d);
            }
        },
        // Search ZIPs: a box with a zipper
        [](QPainter& p) {
            p.setPen(pen(kFolderEdge, 1));
            p.setBrush(QColor(0xe6, 0xc0, 0x7a));
            p.drawRect(QRectF(1.5, 3.5, 13, 11));
            p.setBrush(QColor(0xd4, 0xa5, 0x55));
            p.drawRect(QRectF(1.5, 1.5, 13, 3));
            p.setPen(pen(kInk, 1));
            for (qreal y = 2.5; y < 11; y += 2)
                p.drawLine(QPointF(7, y), QPointF(9, y));
            p.setBrush(kGrey);
            p.drawRect(QRectF(6.5, 10.5, 3, 3.5));
        },
        // Ignore Whitespace: a, the blank's mark, b
        [](QPainter& p) {
            p.setPen(pen(kInk, 1.3));
            p.setBrush(Qt::NoBrush);
            letterSmallA(p, 0.6, 7.5, 4.2, 13);
            letterSmallB(p, 11.2, 3, 8, 4, 13);
            p.setPen(pen(kBlue, 1.3));
            QPainterPath blank;
            blank.moveTo(5.8, 10.5);
            blank.lineTo(5.8, 13.5);
            blank.lineTo(9.8, 13.5);
            blank.lineTo(9.8, 10.5);
            p.drawPath(blank);
        },
        // HTML Mode: </>
        [](QPainter& p) {
            p.setPen(pen(QColor(0xc2, 0x57, 0x12), 1.6));
            p.setBrush(Qt::NoBrush);
            QPainterPath lt;
            lt.moveTo(5, 4);
            lt.lineTo(1.3, 8);
            lt.lineTo(5, 12);
            p.drawPath(lt);
            QPainterPath gt;
            gt.moveTo(11, 4);
            gt.lineTo(14.7, 8);
            gt.lineTo(11, 12);
            p.drawPath(gt);
            p.setPen(pen(kInk, 1.4));
            p.drawLine(QPointF(9.5, 2.5), QPointF(6.5, 13.5));
        },
        // View Context: a page with a marked line
        [](QPainter& p) {
            page(p, {2.5, 0.5, 11, 15});
            p.setPen(Qt::NoPen);
            p.setBrush(kYellow);
            p.drawRect(QRectF(3.6, 7, 8.8, 2.6));
            textLines(p, 4.5, 3.5, 6.5, 1, 0);
            textLines(p, 4.5, 5.5, 7, 1, 0);
            textLines(p, 4.5, 8.3, 7, 1, 0, kRed);
            textLines(p, 4.5, 11, 6, 2, 2);
        },
        // View as HTML: a page and a globe
        [](QPainter& p) {
            page(p, {0.5, 0.5, 10, 13});
            textLines(p, 2.5, 3.5, 5, 3, 2);
            const QPointF c(10.5, 10.5);
            p.setPen(pen(kDarkBlue, 1));
            p.setBrush(QColor(0x9c, 0xcb, 0xf2));
            p.drawEllipse(c, 4.8, 4.8);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 2, 4.8);
            p.drawLine(QPointF(c.x() - 4.8, c.y()), QPointF(c.x() + 4.8, c.y()));
        },
        // Copy Results: a clipboard
        [](QPainter& p) {
            p.setPen(pen(kBrown, 1));
            p.setBrush(QColor(0xc8, 0x95, 0x5c));
            p.drawRoundedRect(QRectF(1.5, 2.5, 13, 13), 1.5, 1.5);
            p.setPen(pen(kOutline, 0.8));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3.5, 4.5, 9, 9.5));
            textLines(p, 5, 7, 6, 3, 2.2);
            p.setPen(pen(kInk, 1));
            p.setBrush(kLightGrey);
            p.drawRoundedRect(QRectF(5.5, 0.8, 5, 3.2), 1, 1);
        },
        // Print: a printer
        [](QPainter& p) {
            p.setPen(pen(kOutline, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 0.5, 7, 6));
            p.setBrush(QColor(0xb4, 0xb4, 0xb4));
            p.drawRoundedRect(QRectF(0.5, 5.5, 15, 6.5), 1.5, 1.5);
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 10, 7, 5.5));
            textLines(p, 6, 12, 4, 2, 2);
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawEllipse(QPointF(13, 7.8), 0.9, 0.9);
        },
        // Script: a page with a numbered list
        [](QPainter& p) {
            page(p, {2.5, 0.5, 11, 15});
            for (int i = 0; i < 3; ++i) {
                const qreal y = 4.5 + i * 3.6;
                p.setPen(Qt::NoPen);
                p.setBrush(kBlue);
                p.drawRect(QRectF(4.2, y - 1.1, 2.2, 2.2));
                textLines(p, 7.8, y, 3.8, 1, 0, kInk);
            }
        },
        // Options: three sliders
        [](QPainter& p) {
            const qreal knobs[] = {5, 11, 7.5};
            for (int i = 0; i < 3; ++i) {
                const qreal y = 3.5 + i * 4.5;
                p.setPen(pen(kGrey, 1.2));
                p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
                p.setPen(pen(kDarkBlue, 0.8));
                p.setBrush(kBlue);
                p.drawRect(QRectF(knobs[i] - 1.5, y - 2, 3, 4));
            }
        },
        // Help: a question mark
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(8, 8), 7.3, 7.3);
            p.setPen(pen(kPaper, 1.9));
            p.setBrush(Qt::NoBrush);
            QPainterPath q;
            q.moveTo(5.4, 6.1);
            q.cubicTo(5.4, 2.6, 10.8, 2.6, 10.8, 5.8);
            q.cubicTo(10.8, 7.8, 8, 7.8, 8, 10);
            p.drawPath(q);
            p.setPen(Qt::NoPen);
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(8, 12.6), 1.2, 1.2);
        },
        // About: an i
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(8, 8), 7.3, 7.3);
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(8, 4.6), 1.3, 1.3);
            p.setPen(pen(kPaper, 2.2));
            p.drawLine(QPointF(8, 7.4), QPointF(8, 12.3));
        },
    };
}

// The program's icon, drawn on a 32 by 32 grid: a page of text with a found word and the magnifier.
void programIcon(QPainter& p)
{
    page(p, {3.5, 1.5, 19, 27}, 6);
    textLines(p, 7, 7.5, 11, 2, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawRect(QRectF(6.5, 12.2, 8, 3.6));
    textLines(p, 7.5, 14, 6, 1, 0, kRed);
    textLines(p, 7, 19.5, 9, 2, 3.5);
    magnifier(p, {20, 19}, 7, {30, 30}, 4.5);
}

// The hit buttons of View Context, on a 32 by 32 grid: a marked line and an arrow up (previous) or down.
void hitArrow(QPainter& p, bool up)
{
    p.save();
    if (!up) {
        p.translate(0, 32);
        p.scale(1, -1);
    }
    QPainterPath arrow;
    arrow.moveTo(16, 3);
    arrow.lineTo(27, 15);
    arrow.lineTo(20.5, 15);
    arrow.lineTo(20.5, 22);
    arrow.lineTo(11.5, 22);
    arrow.lineTo(11.5, 15);
    arrow.lineTo(5, 15);
    arrow.closeSubpath();
    p.setPen(pen(kDarkBlue, 1.5));
    p.setBrush(kBlue);
    p.drawPath(arrow);
    p.restore();
    const qreal y = up ? 25 : 3;
    p.setPen(pen(kFolderEdge, 1));
    p.setBrush(kYellow);
    p.drawRect(QRectF(6.5, y + 0.5, 19, 4));
}

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

bool save(const QImage& img, const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name;
    if (!img.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "qv32_draw_images: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

QImage drawn(int size, qreal grid, const std::function<void(QPainter&)>& draw)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / grid, size / grid);
    draw(p);
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv32_draw_images <folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    bool ok = true;

    const std::vector<Draw> images = toolbarImages();
    QImage strip = canvas(int(images.size()) * 16, 16);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < images.size(); ++i) {
            p.save();
            p.translate(qreal(i) * 16, 0);
            p.setClipRect(QRectF(0, 0, 16, 16));
            images[i](p);
            p.restore();
        }
    }
    ok &= save(strip, out, "toolbar133.png");
    ok &= save(drawn(16, 32, programIcon), out, "icon2-16.png");
    ok &= save(drawn(32, 32, programIcon), out, "icon2-32.png");
    ok &= save(drawn(48, 32, programIcon), out, "icon2-48.png");
    ok &= save(drawn(64, 32, programIcon), out, "icon2-64.png");
    ok &= save(drawn(32, 32, [](QPainter& p) { hitArrow(p, false); }), out, "icon31235.png");
    ok &= save(drawn(32, 32, [](QPainter& p) { hitArrow(p, true); }), out, "icon31236.png");
    return ok ? 0 : 1;
}
