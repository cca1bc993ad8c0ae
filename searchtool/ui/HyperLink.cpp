#include "searchtool/ui/HyperLink.h"

#include "platform/shell/InternetShortcut.h"
#include "platform/shell/Open.h"
#include "platform/shell/UserFolders.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace searchtool {

CHyperLink::CHyperLink(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_opener = [](const std::string& url) { return shell::openDocument(url); };
    m_folderOf = [](int id) { return id == kDesktopFolder ? shell::desktopFolder() : std::string(); };
}

void CHyperLink::SetLink(const std::string& target, const std::string& text, bool adjustToFit)
{
    m_bAdjustToFit = adjustToFit;
    SetTarget(target);
    SetText(text);
}

void CHyperLink::SetText(const std::string& text)
{
    m_strText = text;
    setToolTip(QString::fromStdString(m_strTarget));
    if (m_bAdjustToFit)
        SizeToText();
    update();
}

QFont CHyperLink::linkFont() const
{
    QFont f = font();
    f.setUnderline(m_bUnderline != 0);
    return f;
}

QSize CHyperLink::sizeHint() const
{
    const QFontMetrics fm(linkFont());
    return QSize(fm.horizontalAdvance(QString::fromStdString(m_strText)) + 2, fm.height() + 2);
}

void CHyperLink::SizeToText()
{
    if (!parentWidget())
        return;
    const int w = sizeHint().width();
    if (w != width())
        setGeometry(x(), y(), w, height());
    update();
}

void CHyperLink::SetShadow(bool shadow)
{
    m_bShadow = shadow;
    update();
}

QColor CHyperLink::textColour() const
{
    return m_nState == 2 ? m_crHover : m_nState == 1 ? m_crVisited : m_crUnvisited;
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setFont(linkFont());
    const QString text = QString::fromStdString(m_strText);
    if (m_nState == 2 && m_bShadow) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(rect().translated(2, 2), Qt::AlignLeft | Qt::AlignTop, text);
    }
    p.setPen(textColour());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text);
}

void CHyperLink::beginHover()
{
    if (!m_bTrackHover || m_nState == 2)
        return;
    m_nStateBeforeHover = m_nState;
    m_nState = 2;
    update();
}

void CHyperLink::endHover()
{
    if (m_nState != 2)
        return;
    m_nState = m_nStateBeforeHover;
    update();
}

void CHyperLink::enterEvent(QEnterEvent* e)
{
    beginHover();
    QWidget::enterEvent(e);
}

void CHyperLink::leaveEvent(QEvent* e)
{
    endHover();
    QWidget::leaveEvent(e);
}

void CHyperLink::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    // Opened from the event loop, so the press has ended when the browser takes the focus.
    QMetaObject::invokeMethod(
        this, [this] { Open(); }, Qt::QueuedConnection);
}

bool CHyperLink::Open()
{
    const bool ok = !m_strTarget.empty() && m_opener && m_opener(shell::guessProtocol(m_strTarget));
    if (ok) {
        m_nStateBeforeHover = 1;
        if (m_nState != 2)
            m_nState = 1;
        update();
    }
    return ok;
}

std::string CHyperLink::ShortcutName(const std::string& text)
{
    size_t cut = text.rfind('/');
    if (cut == std::string::npos)
        cut = text.rfind(':');
    if (cut == std::string::npos)
        cut = text.rfind('\\');
    std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
    // "More information: info@x.example" names its file "info@x.example", not " info@x.example".
    const size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return {};
    return name + ".url";
}

bool CHyperLink::CreateShortcut(int folderId)
{
    const std::string folder = m_folderOf ? m_folderOf(folderId) : std::string();
    const std::string name = ShortcutName(m_strText);
    if (folder.empty() || name.empty())
        return false;
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    return shell::saveInternetShortcut(path, shell::guessProtocol(m_strTarget));
}

void CHyperLink::CopyShortcut() const
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(QString::fromStdString(m_strTarget));
}

void CHyperLink::contextMenuEvent(QContextMenuEvent* e)
{
    endHover();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("103"));
    auto item = [&menu](const char* text, const char* id) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(id));
        return a;
    };
    QAction* open = item("&Open", "32776");
    QAction* copy = item("Copy Shor&tcut", "32771");
    QAction* favorites = item("Add to &Favorites", "32774");
    QAction* desktop = item("Add to &Desktop", "32775");
    const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : mapToGlobal(QPoint(5, 5));
    m_bMenuShowing = 1;
    setCursor(Qt::ArrowCursor);
    QAction* chosen = menu.exec(at);
    m_bMenuShowing = 0;
    setCursor(Qt::PointingHandCursor);
    if (chosen == open)
        Open();
    else if (chosen == copy)
        CopyShortcut();
    else if (chosen == favorites)
        CreateShortcut(kFavoritesFolder);
    else if (chosen == desktop)
        CreateShortcut(kDesktopFolder);
    e->accept();
}

} // namespace searchtool
