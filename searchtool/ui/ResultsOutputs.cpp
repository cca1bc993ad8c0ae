// The results list's outputs: clipboard, printer and HTML page.
#include "searchtool/ui/ResultsOutputs.h"

#include "platform/shell/Open.h"
#include "searchtool/engine/base/Folders.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/output/HtmlResults.h"
#include "searchtool/engine/output/ResultsWriter.h"
#include "searchtool/ui/Prompter.h"
#include "searchtool/ui/ResultsList.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace searchtool {

namespace {

constexpr int kLeft = 50;

// Lays a text out with its tabs expanded to the four stops (past the last stop a tab is one blank):
// hands each run between tabs to `place` with its x, and returns the width of the whole.
template <class Place> int layOutTabs(const QFontMetrics& fm, const QString& text, int W, Place&& place)
{
    const int stops[] = {W / 4, 2 * W / 5, 3 * W / 5, W};
    int x = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype tab = text.indexOf('\t', start);
        const QString part = text.mid(start, tab < 0 ? -1 : tab - start);
        place(x, part);
        x += fm.horizontalAdvance(part);
        if (tab < 0)
            return x;
        int next = x + fm.horizontalAdvance(' ');
        for (int s : stops)
            if (s > x) {
                next = s;
                break;
            }
        x = next;
        start = tab + 1;
    }
}

int expandedWidth(const QFontMetrics& fm, const QString& text, int W)
{
    return layOutTabs(fm, text, W, [](int, const QString&) {});
}

void drawExpanded(QPainter& p, const QFontMetrics& fm, int x0, int y, const QString& text, int W)
{
    layOutTabs(fm, text, W, [&](int x, const QString& part) { p.drawText(x0 + x, y, part); });
}

std::string plainLine(const CResultsList& list, int64_t i)
{
    std::string line;
    list.GetText(i, line);
    ResultsWriter w;
    w.m_strBeforeHit = list.m_strBeforeHit;
    w.m_strAfterHit = list.m_strAfterHit;
    w.PlainText(line);
    return line;
}

} // namespace

int PrintTextFile(const std::string& path, QPrinter& printer)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        prompter().message(std::string("Cannot open ") + path + ": " + std::strerror(errno),
                           MsgIcon::Critical);
        return 1;
    }
    printer.setDocName(QString::fromLocal8Bit(path.c_str()));
    QPainter p;
    if (!p.begin(&printer)) {
        std::fclose(f);
        return 0;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QFontMetrics fm(p.font(), &printer);
    const int H = std::max(1, fm.height() + fm.leading());
    const int W = printer.width();
    const int linesPerPage = std::max(1, printer.height() / H - 1);
    int lineNo = 1;
    auto put = [&](const QString& text) {
        if (lineNo > linesPerPage) {
            printer.newPage();
            lineNo = 1;
        }
        drawExpanded(p, fm, kLeft, lineNo * H, text, W);
        ++lineNo;
    };
    std::string line;
    char buf[1025];
    int rc = 0;
    while (std::fgets(buf, sizeof buf, f)) {
        line = buf;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        QString rest = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
        while (rest.size() > 1 && expandedWidth(fm, rest, W) + kLeft > W) {
            // The longest front part that fits, at least one character.
            qsizetype lo = 1, hi = rest.size() - 1;
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (expandedWidth(fm, rest.left(mid), W) + kLeft < W)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            put(rest.left(lo));
            rest = rest.mid(lo);
        }
        put(rest);
    }
    if (std::ferror(f)) {
        prompter().message(std::string("Error reading ") + path, MsgIcon::Critical);
        rc = 1;
    }
    std::fclose(f);
    p.end();
    QApplication::restoreOverrideCursor();
    return rc;
}

size_t GetClipboardText(std::string& out, int mode)
{
    out.clear();
    const QClipboard* cb = QApplication::clipboard();
    const QString text = cb ? cb->text() : QString();
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = text.toLocal8Bit();
    out.assign(bytes.constData(), size_t(bytes.size()));
    if (mode == 1) {
        const size_t nul = out.find('\0');
        if (nul != std::string::npos)
            out.erase(nul);
    }
    return out.size();
}

bool SetClipboardText(const std::string& text, int64_t length)
{
    const size_t n = length < 0 ? text.size() : std::min(size_t(length), text.size());
    QApplication::clipboard()->setText(QString::fromLocal8Bit(text.data(), qsizetype(n)));
    return true;
}

size_t ClipboardToFile(const std::string& path, int mode)
{
    std::string text;
    GetClipboardText(text, mode);
    try {
        CDownLoadFile out(path, CDownLoadFile::modeCreate | CDownLoadFile::modeReadWrite |
                                    CDownLoadFile::shareExclusive | CDownLoadFile::typeBinary);
        out.Write(text);
        out.Close();
    } catch (const CFileException& e) {
        prompter().message(e.what(), MsgIcon::Critical);
        return 0;
    }
    return text.size();
}

bool FileToClipboard(const std::string& path)
{
    std::string text;
    try {
        CDownLoadFile in(path,
                         CDownLoadFile::modeRead | CDownLoadFile::shareDenyNone | CDownLoadFile::typeBinary);
        text.resize(size_t(in.GetLength()));
        text.resize(in.Read(text.data(), text.size()));
    } catch (const CFileException& e) {
        prompter().message(e.what(), MsgIcon::Critical);
        return false;
    }
    return SetClipboardText(text, int64_t(text.size()));
}

std::string CResultsList::ClipboardText() const
{
    if (GetCount() == 0)
        return {};
    std::vector<int64_t> rows;
    if (selectionModel())
        for (const QModelIndex& ix : selectionModel()->selectedRows())
            rows.push_back(ix.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        for (int64_t i = 0; i < GetCount(); ++i)
            rows.push_back(i);
    std::string text = m_strRunHeader;
    for (int64_t i : rows) {
        text += plainLine(*this, i);
        text += "\r\n";
    }
    return text;
}

bool CResultsList::CopyToClipboard()
{
    if (GetCount() == 0)
        return false;
    const std::string text = ClipboardText();
    QApplication::clipboard()->setText(QString::fromLocal8Bit(text.data(), qsizetype(text.size())));
    return true;
}

bool CResultsList::PrintResults(QPrinter* printer)
{
    if (GetCount() == 0)
        return false;
    std::string temp;
    if (!MakeTempFileName(temp))
        return false;
    bool printed = false;
    try {
        {
            CDownLoadFile out(temp, CDownLoadFile::modeCreate | CDownLoadFile::modeWrite |
                                        CDownLoadFile::shareDenyNone | CDownLoadFile::typeBinary);
            out.Write(m_strRunHeader);
            for (int64_t i = 0; i < GetCount(); ++i) {
                out.Write(plainLine(*this, i));
                out.Write("\r\n");
            }
            out.Close();
        }
        if (printer) {
            printed = PrintTextFile(temp, *printer) == 0;
        } else {
            QPrinter chosen(QPrinter::HighResolution);
            QPrintDialog dlg(&chosen, this);
            dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
            dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
            dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
            if (dlg.exec() == QDialog::Accepted)
                printed = PrintTextFile(temp, chosen) == 0;
        }
    } catch (const CFileException&) {
        printed = false; // the temporary file's errors are silent
    }
    ::unlink(temp.c_str());
    return printed;
}

std::string CResultsList::ViewResultsAsHtml(const std::string& workFolder,
                                            const std::function<bool(const std::string&)>& open)
{
    if (GetCount() == 0)
        return {};
    std::string folder = workFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string path = folder + "QvOut.htm";
    std::string temp = folder + ".QvOut-XXXXXX.htm";
    const int fd = ::mkstemps(temp.data(), 4);
    if (fd < 0) {
        prompter().message("Cannot create " + path + ": " + std::strerror(errno), MsgIcon::Critical);
        return {};
    }
    ::close(fd);
    try {
        CDownLoadFile out(temp,
                          CDownLoadFile::modeCreate | CDownLoadFile::modeWrite | CDownLoadFile::typeBinary);
        ResultsWriter w;
        w.m_strRunHeader = m_strRunHeader;
        w.BeginHtmlOutput(&out); // the name ends ".htm": the head and the run header
        const HtmlCharset cs = CurrentHtmlCharset();
        for (int64_t i = 0; i < GetCount(); ++i) {
            std::string line;
            GetText(i, line);
            HtmlFormatLine(line, cs);
            line += "\r\n";
            out.Write(line);
        }
        w.FinishOutput(&out);
        out.Close();
    } catch (const CFileException& e) {
        ::unlink(temp.c_str());
        prompter().message(e.what(), MsgIcon::Critical);
        return {};
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        prompter().message("Cannot create " + path + ": " + std::strerror(err), MsgIcon::Critical);
        return {};
    }
    if (open)
        open(path);
    else
        shell::openDocument(path);
    return path;
}

} // namespace searchtool
