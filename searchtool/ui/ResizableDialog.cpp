#include "searchtool/ui/ResizableDialog.h"

#include "platform/registry/Store.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>

namespace searchtool {

CResizableDialog::CResizableDialog(unsigned templateId, QWidget* parent)
    : QDialog(parent), m_nTemplateId(templateId)
{
    setObjectName(QString::number(templateId));
}

void CResizableDialog::AddAnchor(QWidget* control, unsigned flags)
{
    if (!control || flags == 0)
        return;
    m_aAnchors.push_back({control, flags});
}

std::string CResizableDialog::GetSectionName() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", m_nTemplateId);
    return buf;
}

std::string CResizableDialog::sectionKey() const
{
    return std::string(kProgramRegistryKey) + "\\" + GetSectionName();
}

QRect clampToScreens(const QRect& r)
{
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty() || r.isEmpty())
        return r;
    QScreen* target = nullptr;
    for (QScreen* s : screens)
        if (s->availableGeometry().intersects(r))
            target = s;
    QRect out = r;
    if (!target) {
        target = QGuiApplication::primaryScreen();
        out.moveTopLeft(target->availableGeometry().topLeft());
    }
    const QRect a = target->availableGeometry();
    if (out.width() > a.width())
        out.setWidth(a.width());
    if (out.height() > a.height())
        out.setHeight(a.height());
    if (out.right() > a.right())
        out.moveRight(a.right());
    if (out.bottom() > a.bottom())
        out.moveBottom(a.bottom());
    if (out.left() < a.left())
        out.moveLeft(a.left());
    if (out.top() < a.top())
        out.moveTop(a.top());
    return out;
}

void CResizableDialog::OnInitDialog()
{
    // The first size is the template's: the dialog never becomes smaller.
    m_nMinWidth = width();
    m_nMinHeight = height();
    if (QScreen* s = screen()) {
        const QSize desk = s->availableGeometry().size();
        if (m_nMinWidth > desk.width())
            m_nMinWidth = desk.width() - 2;
        if (m_nMinHeight > desk.height())
            m_nMinHeight = desk.height() - 2;
    }
    setMinimumSize(m_nMinWidth, m_nMinHeight);
    m_nLastWidth = width();
    m_nLastHeight = height();
    if (!m_bRememberPosition)
        return;
    registry::Store& reg = registry::currentUser();
    const std::string key = sectionKey();
    auto read = [&](const char* name) { return int32_t(reg.dword(key, name).value_or(0)); };
    QRect r(QPoint(read("left"), read("top")), QPoint(read("right") - 1, read("bottom") - 1));
    if (r.width() <= 0 || r.height() <= 0)
        return; // nothing stored: the template size at the window's own place
    if (r.width() < width())
        r.setWidth(width());
    if (r.height() < height())
        r.setHeight(height());
    setGeometry(clampToScreens(r));
}

void CResizableDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_bInitDone) {
        m_bInitDone = true;
        setSizeGripEnabled(m_bSizeGrip != 0);
        OnInitDialog();
    }
    m_bStored = false;
}

void CResizableDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (!m_bInitDone || m_nLastWidth == 0 || isMinimized())
        return;
    const int dx = width() - m_nLastWidth;
    const int dy = height() - m_nLastHeight;
    if (m_aAnchors.empty())
        return;
    layoutAnchors(dx, dy);
    m_nLastWidth = width();
    m_nLastHeight = height();
}

void CResizableDialog::layoutAnchors(int dx, int dy)
{
    for (const AnchorEntry& a : m_aAnchors) {
        QWidget* w = a.control.data();
        if (!w || a.nFlags == 0)
            continue;
        QRect g = w->geometry();
        if (a.nFlags & ANCHOR_SIZE_X)
            g.setRight(g.right() + dx);
        else if (a.nFlags & ANCHOR_MOVE_X)
            g.translate(dx, 0);
        if (a.nFlags & ANCHOR_SIZE_Y)
            g.setBottom(g.bottom() + dy);
        else if (a.nFlags & ANCHOR_MOVE_Y)
            g.translate(0, dy);
        if (g.left() < 0)
            g.moveLeft(1);
        if (g.top() < 0)
            g.moveTop(1);
        if (g.right() > rect().right())
            g.setRight(rect().right() - 1);
        if (g.bottom() > rect().bottom())
            g.setBottom(rect().bottom() - 1);
        w->setGeometry(g);
    }
    update();
}

void CResizableDialog::SaveRectangle()
{
    // The normal geometry, also for a maximised or minimised dialog, so the next opening is a normal one.
    QRect r = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
    if (r.isEmpty())
        r = geometry();
    const std::string key = sectionKey();
    registry::currentUser().update([&](registry::Hive& h) {
        h.set(key, "top", registry::Value::dword(uint32_t(r.top())));
        h.set(key, "left", registry::Value::dword(uint32_t(r.left())));
        h.set(key, "right", registry::Value::dword(uint32_t(r.left() + r.width())));
        h.set(key, "bottom", registry::Value::dword(uint32_t(r.top() + r.height())));
    });
}

void CResizableDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized() && m_bInitDone)
        SaveRectangle();
}

void CResizableDialog::done(int r)
{
    if (m_bRememberPosition && m_bInitDone && !m_bStored) {
        SaveRectangle();
        m_bStored = true;
    }
    QDialog::done(r);
}

void CResizableDialog::closeEvent(QCloseEvent* e)
{
    if (m_bRememberPosition && m_bInitDone && !m_bStored) {
        SaveRectangle();
        m_bStored = true;
    }
    QDialog::closeEvent(e);
}

} // namespace searchtool
