// Draws the seven picture files of the HTML report sets into a folder (the program folder at build
// time): backgrnd.jpg, the page background, and six small icons as GIF files. The pictures are our
// own, drawn here from shapes, with no text so that no font is needed.
//
//   make_report_pictures OUTPUT_FOLDER
//
// Qt writes the JPEG; it reads GIF but does not write it, so the GIF writer (GIF89a, one frame, a
// colour table of the picture's own colours, fully transparent pixels as the transparent colour, LZW)
// is here.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Codes of `bits` bits, packed from the low end, in sub-blocks of up to 255 bytes.
class CodeWriter
{
public:
    void write(int code, int bits)
    {
        m_acc |= static_cast<std::uint32_t>(code) << m_filled;
        m_filled += bits;
        while (m_filled >= 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(m_acc & 0xFF));
            m_acc >>= 8;
            m_filled -= 8;
        }
    }
    std::vector<std::uint8_t> finish()
    {
        if (m_filled > 0)
            m_bytes.push_back(static_cast<std::uint8_t>(m_acc & 0xFF));
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < m_bytes.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, m_bytes.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), m_bytes.begin() + static_cast<long>(i),
                       m_bytes.begin() + static_cast<long>(i + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::uint32_t m_acc = 0;
    int m_filled = 0;
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> lzw(const std::vector<std::uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    CodeWriter out;
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    int bits = minCodeSize + 1;
    out.write(clear, bits);
    int prefix = -1;
    for (std::uint8_t px : pixels) {
        if (prefix < 0) {
            prefix = px;
            continue;
        }
        const auto found = table.find({prefix, px});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.write(prefix, bits);
        if (next < 4096) {
            table[{prefix, px}] = next++;
            if (next > (1 << bits) && bits < 12)
                ++bits;
        } else {
            out.write(clear, bits);
            table.clear();
            next = end + 1;
            bits = minCodeSize + 1;
        }
        prefix = px;
    }
    if (prefix >= 0)
        out.write(prefix, bits);
    out.write(end, bits);
    return out.finish();
}

bool writeGif(const QImage& source, const std::string& path)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> colours;
    std::map<QRgb, std::uint8_t> index;
    int transparent = -1;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            if (qAlpha(c) < 128)
                c = 0;
            else
                c |= 0xFF000000u;
            auto it = index.find(c);
            if (it == index.end()) {
                if (colours.size() == 256)
                    return false;
                if (c == 0)
                    transparent = static_cast<int>(colours.size());
                it = index.emplace(c, static_cast<std::uint8_t>(colours.size())).first;
                colours.push_back(c);
            }
            pixels.push_back(it->second);
        }
    }
    int sizeBits = 1;
    while ((1 << sizeBits) < static_cast<int>(colours.size()))
        ++sizeBits;
    colours.resize(static_cast<std::size_t>(1) << sizeBits, 0);

    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&gif](int v) {
        gif.push_back(static_cast<std::uint8_t>(v & 0xFF));
        gif.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    word(image.width());
    word(image.height());
    gif.push_back(static_cast<std::uint8_t>(0x80 | ((sizeBits - 1) << 4) | (sizeBits - 1)));
    gif.push_back(0);
    gif.push_back(0);
    for (QRgb c : colours) {
        gif.push_back(static_cast<std::uint8_t>(qRed(c)));
        gif.push_back(static_cast<std::uint8_t>(qGreen(c)));
        gif.push_back(static_cast<std::uint8_t>(qBlue(c)));
    }
    if (transparent >= 0) {
        for (int b : {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00})
            gif.push_back(static_cast<std::uint8_t>(b));
        gif.push_back(static_cast<std::uint8_t>(transparent));
        gif.push_back(0);
    }
    gif.push_back(0x2C);
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    gif.push_back(0);
    const int minCodeSize = std::max(2, sizeBits);
    gif.push_back(static_cast<std::uint8_t>(minCodeSize));
    const std::vector<std::uint8_t> data = lzw(pixels, minCodeSize);
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0x3B);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    return static_cast<bool>(out);
}

QImage canvas(int w = 20, int h = 20)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Hard edges only: a GIF of few colours keeps them exactly.
void begin(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
}

QImage drawBackground()
{
    QImage image(96, 96, QImage::Format_RGB32);
    // A pale paper with a faint, regular weave: quiet behind text.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int weave = ((x / 3 + y / 3) % 2) * 3 + ((x * 7 + y * 13) % 11 == 0 ? 4 : 0);
            image.setPixel(x, y, qRgb(250 - weave, 248 - weave, 238 - weave));
        }
    return image;
}

QImage drawBrokenLink()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(1, 6, 8, 6, 3, 3);
    p.drawRoundedRect(11, 8, 8, 6, 3, 3);
    p.setPen(QPen(QColor(200, 20, 20), 2));
    p.drawLine(9, 2, 11, 18);
    return image;
}

QImage drawFolder()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QColor(150, 110, 10));
    p.setBrush(QColor(240, 200, 60));
    p.drawPolygon(
        QPolygon({QPoint(1, 4), QPoint(7, 4), QPoint(9, 6), QPoint(18, 6), QPoint(18, 16), QPoint(1, 16)}));
    p.setBrush(QColor(250, 220, 100));
    p.drawRect(1, 8, 17, 8);
    return image;
}

QImage drawHtmlPage()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(12, 1), QPoint(16, 5), QPoint(16, 18), QPoint(3, 18)}));
    p.drawPolyline(QPolygon({QPoint(12, 1), QPoint(12, 5), QPoint(16, 5)}));
    p.setPen(QColor(30, 70, 200));
    for (int y = 8; y <= 15; y += 2)
        p.drawLine(5, y, y % 4 ? 14 : 11, y);
    return image;
}

QImage drawImages()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(170, 210, 250));
    p.drawRect(1, 3, 17, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(12, 5, 4, 4);
    p.setBrush(QColor(40, 150, 60));
    p.drawPolygon(QPolygon({QPoint(2, 16), QPoint(7, 9), QPoint(11, 13), QPoint(13, 11), QPoint(18, 16)}));
    return image;
}

QImage drawSkipped()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QPen(QColor(110, 110, 110), 2));
    p.drawArc(3, 5, 12, 12, 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 110, 110));
    p.drawPolygon(QPolygon({QPoint(12, 11), QPoint(18, 11), QPoint(15, 15)}));
    p.setBrush(QColor(200, 120, 20));
    p.drawRect(2, 16, 4, 2);
    p.drawRect(13, 16, 4, 2);
    return image;
}

QImage drawQuestion()
{
    QImage image = canvas();
    QPainter p(&image);
    begin(p);
    p.setPen(QColor(20, 60, 160));
    p.setBrush(QColor(60, 110, 220));
    p.drawEllipse(1, 1, 17, 17);
    // The question mark from strokes: a hook and a dot.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(6, 4, 7, 6, -60 * 16, 240 * 16);
    p.drawLine(10, 10, 10, 12);
    p.drawPoint(10, 15);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_report_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = drawBackground().save(QString::fromStdString(folder + "/backgrnd.jpg"), "JPG", 90);
    const std::pair<const char*, QImage> icons[] = {
        {"broke.gif", drawBrokenLink()}, {"folder.gif", drawFolder()},   {"htmlpage.gif", drawHtmlPage()},
        {"images.gif", drawImages()},    {"skipped.gif", drawSkipped()}, {"question.gif", drawQuestion()}};
    for (const auto& [name, image] : icons)
        ok = writeGif(image, folder + "/" + name) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_report_pictures: cannot write the pictures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
