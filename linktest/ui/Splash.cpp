#include "linktest/ui/Splash.h"

#include "linktest/testdb/ProgramValues.h"
#include "linktest/ui/PlaceForm.h"
#include "linktest/ui/Twips.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace linktest {
namespace {

QFont faceFont(const char* family, double points, bool bold)
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setBold(bold);
    // The old bitmap faces are seldom installed; fontconfig's fallback keeps the sizes.
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// The program's picture: two chain links over a globe, drawn rather than shipped.
QPixmap programPicture(QSize size)
{
    QPixmap pix(size);
    pix.fill(QColor(0x00, 0x00, 0x80));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(pix.rect());
    p.setPen(QPen(QColor(0x40, 0x80, 0xff), 1.5));
    QRectF globe(r.width() * 0.30, r.height() * 0.08, r.height() * 0.84, r.height() * 0.84);
    p.drawEllipse(globe);
    p.drawEllipse(globe.adjusted(globe.width() * 0.3, 0, -globe.width() * 0.3, 0));
    p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    p.setPen(QPen(QColor(0xff, 0xd7, 0x00), 3));
    p.setBrush(Qt::NoBrush);
    const double w = r.width() * 0.20, h = r.height() * 0.22, y = r.height() * 0.70;
    p.drawRoundedRect(QRectF(r.width() * 0.08, y, w, h), h / 2, h / 2);
    p.drawRoundedRect(QRectF(r.width() * 0.08 + w * 0.6, y, w, h), h / 2, h / 2);
    return pix;
}

} // namespace

QLabel* Splash::addLabel(const char* name, const QString& text, int top, int height, const QFont& f)
{
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setFont(f);
    l->setGeometry(twipsToPixels(60, top, kWidthTwips - 120, height, this));
    return l;
}

Splash::Splash(QWidget* parent, Use use)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_use(use)
{
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Tessaron"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    addLabel("lblTitle", QStringLiteral("Tessaron"), 120, 720, faceFont("Terminal", 27, true));
    QLabel* tm = new QLabel(QStringLiteral("TM"), this);
    tm->setObjectName(QStringLiteral("lblTM"));
    tm->setFont(faceFont("Small Fonts", 6, true));
    tm->setGeometry(twipsToPixels(3780, 150, 300, 180, this));
    addLabel("lblLinkTest", QStringLiteral("Link Test"), 840, 600, faceFont("MS Sans Serif", 24, true));
    addLabel("Label10", QString::fromStdString("Version " + program().programVersion), 1470, 285,
             faceFont("MS Sans Serif", 8.25, false));
    addLabel("Label3",
             QStringLiteral("Tessaron checks all your Web links\nand reports the broken ones to you."), 1770,
             480, faceFont("MS Sans Serif", 8.25, false));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    const QRect pr = twipsToPixels((kWidthTwips - 3000) / 2, 2310, 3000, 1170, this);
    picture->setGeometry(pr);
    picture->setPixmap(programPicture(pr.size()));
    auto* pictureTitle = new QLabel(QStringLiteral("Tessaron "), picture);
    pictureTitle->setObjectName(QStringLiteral("lblPictureTitle"));
    pictureTitle->setFont(faceFont("Arial", 12, true));
    pictureTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    pictureTitle->setGeometry(twipsToPixels(120, 90, 1800, 375, this));
    auto* pictureText = new QLabel(QStringLiteral("A WWW helper"), picture);
    pictureText->setObjectName(QStringLiteral("lblPictureText"));
    pictureText->setFont(faceFont("Arial", 9, false));
    pictureText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    pictureText->setGeometry(twipsToPixels(120, 450, 1800, 285, this));

    addLabel("lblBy", QStringLiteral("by "), 3570, 285, faceFont("MS Sans Serif", 8.25, false));
    QLabel* maker =
        addLabel("lblMaker", QStringLiteral("Quendal Software"), 3840, 660, faceFont("Arial", 26.25, true));
    QPalette blue = maker->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    maker->setPalette(blue);

    const char* details[] = {"Tools for the people who keep Web sites", "Link Test for Linux",
                             "Made with Qt, SQLite and the C++ standard library",
                             "Questions and help: see the Help menu"};
    int top = 4530;
    int n = 1;
    for (const char* d : details) {
        const std::string name = "lblDetail" + std::to_string(n++);
        addLabel(name.c_str(), QString::fromLatin1(d), top, 240, faceFont("MS Sans Serif", 8.25, false));
        top += 255;
    }

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_ok->setGeometry(twipsToPixels((kWidthTwips - 1215) / 2, kSplashHeightTwips + 45, 1215, 375, this));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    const int height = use == StartUp ? kSplashHeightTwips : kFullHeightTwips;
    setFixedSize(twipsToPixels(kWidthTwips, height, this));
    setModal(use == About);
    PlaceForm(this, 0);
}

} // namespace linktest
