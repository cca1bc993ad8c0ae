#include "searchtool/ui/FolderDialog.h"

#include "searchtool/res/StringTable.h"

#include <QFileDialog>

namespace searchtool {

namespace {
CFolderDialog::Chooser& folderChooser()
{
    static CFolderDialog::Chooser c;
    return c;
}
CBVFileDialog::Chooser& fileChooser()
{
    static CBVFileDialog::Chooser c;
    return c;
}
} // namespace

void CFolderDialog::setChooser(Chooser chooser)
{
    folderChooser() = std::move(chooser);
}

void CFolderDialog::SetPath(const std::string& text)
{
    m_strListHead.clear();
    m_strFolder = text;
    size_t semi = text.rfind(';');
    if (semi == std::string::npos)
        return;
    m_strListHead = text.substr(0, semi);
    m_strFolder = text.substr(semi + 1);
    if (m_strFolder.empty()) {
        // A final ";": add a folder, starting at the last entry, which stays in the list.
        size_t prev = m_strListHead.rfind(';');
        m_strFolder = prev == std::string::npos ? m_strListHead : m_strListHead.substr(prev + 1);
    }
}

int CFolderDialog::DoModal()
{
    std::string start = m_strFolder;
    if (start.size() > 1 && start.back() == '/')
        start.pop_back();
    const QString title = loadString(3016);
    std::optional<std::string> chosen;
    if (folderChooser()) {
        chosen = folderChooser()(m_pOwner, title, start);
    } else {
        QString dir = QFileDialog::getExistingDirectory(m_pOwner, title, QString::fromStdString(start),
                                                        QFileDialog::ShowDirsOnly);
        if (!dir.isEmpty())
            chosen = dir.toStdString();
    }
    if (!chosen || chosen->empty())
        return IDCANCEL;
    m_strFolder = *chosen;
    return IDOK;
}

std::string CFolderDialog::GetPath()
{
    if (!m_strListHead.empty())
        m_strFolder = m_strListHead + ";" + m_strFolder;
    return m_strFolder;
}

CBVFileDialog::CBVFileDialog(bool open, const std::string& defaultExt, const std::string& initialName,
                             unsigned flags, const std::string& filter, QWidget* parent)
    : m_bOpen(open), m_strDefaultExt(defaultExt), m_nFlags(flags), m_strFilter(filter), m_pParent(parent)
{
    size_t slash = initialName.rfind('/');
    if (slash == std::string::npos) {
        m_strFileName = initialName;
    } else {
        m_strInitialDir = initialName.substr(0, slash + 1);
        m_strFileName = initialName.substr(slash + 1);
    }
}

void CBVFileDialog::setChooser(Chooser chooser)
{
    fileChooser() = std::move(chooser);
}

QStringList CBVFileDialog::NameFilters(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out;
}

int CBVFileDialog::DoModal()
{
    Request req{m_bOpen,
                QString::fromStdString(m_strInitialDir),
                QString::fromStdString(m_strFileName),
                QString::fromStdString(m_strDefaultExt),
                NameFilters(m_strFilter),
                (m_nFlags & OFN_OVERWRITEPROMPT) != 0};
    std::optional<std::string> chosen;
    if (fileChooser()) {
        chosen = fileChooser()(m_pParent, req);
    } else {
        QFileDialog dlg(m_pParent);
        dlg.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dlg.setFileMode(m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!req.folder.isEmpty())
            dlg.setDirectory(req.folder);
        if (!req.filters.isEmpty())
            dlg.setNameFilters(req.filters);
        if (!req.defaultExt.isEmpty())
            dlg.setDefaultSuffix(req.defaultExt);
        if (!req.open && !req.confirmOverwrite)
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        dlg.selectFile(req.fileName);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first().toStdString();
    }
    if (!chosen || chosen->empty())
        return IDCANCEL;
    m_strChosen = *chosen;
    return IDOK;
}

} // namespace searchtool
