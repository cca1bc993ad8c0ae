#include "searchtool/ui/AboutDlg.h"

#include "platform/shell/UserFolders.h"
#include "searchtool/engine/base/EngineText.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogUnits.h"
#include "searchtool/ui/HyperLink.h"
#include "searchtool/ui/Images.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace searchtool {

namespace {

// The maker's addresses the two links lead to.
const char* const kMakerSite = "https://www.brenvik.example";
const char* const kMakerMail = "mailto:info@brenvik.example";

constexpr int kSystemIconSize = 32;

// Fills the one "%f" of a string-table text ("%.2lf MB": an optional precision, an optional "l"); "%%" is a
// percent sign. Nothing when the text holds no such conversion or another one, so a translated text can
// never make the formatting read what is not there.
std::optional<std::string> formatNumber(const std::string& format, double value)
{
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int precision = 6;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && precision < 20)
                precision = precision * 10 + (format[j++] - '0');
        }
        if (j < format.size() && format[j] == 'l')
            ++j;
        if (used || j >= format.size() || format[j] != 'f')
            return std::nullopt;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", precision, value);
        out += buf;
        used = true;
        i = j;
    }
    if (!used)
        return std::nullopt;
    return out;
}

} // namespace

bool FormatByteSize(double v, std::string& out)
{
    constexpr double kKB = 1024.0, kMB = 1048576.0, kGB = 1073741824.0;
    std::optional<std::string> text;
    if (v < kKB) {
        const std::optional<std::string> format = strings().find(2175);
        if (format)
            text = FormatCounts(*format, {int64_t(v)});
    } else if (v < kMB) {
        if (auto format = strings().find(2176))
            text = formatNumber(*format, v / kKB);
    } else if (v <= kGB) {
        if (auto format = strings().find(2177))
            text = formatNumber(*format, v / kMB);
    } else if (auto format = strings().find(2178)) {
        text = formatNumber(*format, v / kGB);
    }
    if (!text)
        return false;
    out = text->substr(0, 1024);
    return true;
}

std::string MemoryText()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const uint64_t bytes = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return FormatCounts(strings().text(2012), {int64_t(bytes >> 10)});
}

std::string DiskFreeText(const std::string& folder)
{
    struct statvfs fs
    {
    };
    std::string text;
    if (::statvfs(folder.c_str(), &fs) == 0 &&
        FormatByteSize(double(fs.f_bfree) * double(fs.f_frsize ? fs.f_frsize : fs.f_bsize), text)) {
        // The words after the number of "%lu KB Free".
        const std::string free = strings().text(2009);
        const size_t at = free.find("%lu K");
        if (at != std::string::npos && at + 6 <= free.size())
            text += free.substr(at + 6);
        return text;
    }
    return strings().text(2008);
}

CLargeIconButton::CLargeIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CLargeIconButton::SizeToIcon()
{
    resize(2 * kSystemIconSize + 8, 2 * kSystemIconSize + 8);
}

void CLargeIconButton::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, w - 5, h - 5);
    p.fillRect(QRect(QPoint(w - 4, 4), QPoint(w - 1, h - 1)), Qt::darkGray);
    p.fillRect(QRect(QPoint(4, h - 4), QPoint(w - 1, h - 1)), Qt::darkGray);
    const QIcon icon = LoadIcon(kProgramIcon);
    if (icon.isNull())
        return;
    const QRect target(2, 2, w - 8, h - 8);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, icon.pixmap(target.size()));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("About Tolvane"));
    auto at = [this](int x, int y, int w, int h) { return DialogUnitRect(font(), x, y, w, h); };
    auto label = [&](const QString& text, QRect r, Qt::Alignment align, const char* id) {
        auto* l = new QLabel(text, this);
        l->setGeometry(r);
        l->setAlignment(align | Qt::AlignTop);
        if (id)
            l->setObjectName(QString::fromUtf8(id));
        return l;
    };
    auto rule = [&](QRect r) {
        auto* line = new QFrame(this);
        line->setGeometry(r.x(), r.y(), r.width(), 1);
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, Qt::black);
        line->setPalette(pal);
    };
    m_wndIcon = new CLargeIconButton(this);
    m_wndIcon->setObjectName(QStringLiteral("1008"));
    m_wndIcon->setGeometry(at(6, 4, 38, 40));
    label(QStringLiteral("Tolvane for Linux\n Version 3.5"), at(61, 3, 153, 18), Qt::AlignHCenter, "1044");
    label(QString::fromStdString("Copyright \u00a9 " + strings().text(2139) + "\nAll rights reserved."),
          at(62, 20, 152, 18), Qt::AlignHCenter, nullptr);
    m_wndSiteLink = new CHyperLink(this);
    m_wndSiteLink->setObjectName(QStringLiteral("154"));
    m_wndSiteLink->setGeometry(at(73, 37, 141, 12));
    rule(at(10, 49, 209, 1));
    // The band between the two rules says what the program is for.
    auto* about =
        label(QStringLiteral("Finds and replaces text in many files at once: file masks and filters, "
                             "regular expressions, ZIP archives, scripts, backups and an undo file."),
              at(14, 58, 201, 36), Qt::AlignHCenter, nullptr);
    about->setWordWrap(true);
    m_wndMailLink = new CHyperLink(this);
    m_wndMailLink->setObjectName(QStringLiteral("153"));
    m_wndMailLink->setGeometry(at(44, 101, 159, 12));
    rule(at(10, 114, 209, 1));
    label(QStringLiteral("Available Memory:"), at(6, 116, 63, 8), Qt::AlignLeft, nullptr);
    m_stMemory = label(QStringLiteral("(Avail mem)"), at(78, 116, 129, 8), Qt::AlignLeft, "901");
    label(QStringLiteral("Disk Space:"), at(6, 126, 66, 8), Qt::AlignLeft, nullptr);
    m_stDisk = label(QStringLiteral("(Disk space)"), at(78, 126, 128, 8), Qt::AlignLeft, "906");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(at(6, 138, 44, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(at(0, 0, 228, 155).size());
}

void CAboutDlg::showEvent(QShowEvent* e)
{
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

void CAboutDlg::OnInitDialog()
{
    m_wndIcon->SizeToIcon();
    auto folders = [this](int id) {
        return id == kFavoritesFolder ? m_strFavoritesPath
               : id == kDesktopFolder ? shell::desktopFolder()
                                      : std::string();
    };
    m_wndSiteLink->SetLink(kMakerSite, strings().text(3014), true);
    m_wndSiteLink->SetShadow(false);
    m_wndSiteLink->m_folderOf = folders;
    m_wndMailLink->SetLink(kMakerMail, strings().text(3015), true);
    m_wndMailLink->SetShadow(false);
    m_wndMailLink->m_folderOf = folders;
    m_stMemory->setText(QString::fromStdString(MemoryText()));
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    m_stDisk->setText(QString::fromStdString(DiskFreeText(ec ? std::string(".") : here)));
}

} // namespace searchtool
