#include "searchtool/ui/FileOpsDlg.h"

#include "searchtool/engine/files/FileOperations.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/FindListBox.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/Prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringListModel>

namespace searchtool {

// The dialog's list of file names, with the find dialog (F3) and Ctrl+A of the find list box.
class CFileNameList : public CFindListBox
{
public:
    CFileNameList(const std::vector<std::string>& names, QWidget* parent)
        : CFindListBox(parent), m_names(names)
    {
        QStringList rows;
        for (const std::string& n : names)
            rows << QString::fromLocal8Bit(n.c_str());
        auto* model = new QStringListModel(rows, this);
        setModel(model);
        horizontalHeader()->hide();
        verticalHeader()->hide();
        horizontalHeader()->setStretchLastSection(true);
        verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        setShowGrid(false);
        setWordWrap(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    int64_t GetCount() const override { return int64_t(m_names.size()); }
    void GetText(int64_t index, std::string& out) const override
    {
        out = index >= 0 && index < GetCount() ? m_names[size_t(index)] : std::string();
    }

private:
    std::vector<std::string> m_names;
};

CFileOpsDlg::CFileOpsDlg(const std::vector<std::string>* files, const std::vector<std::string>* roots,
                         QWidget* parent)
    : CResizableDialog(124, parent), m_pFiles(files), m_pRoots(roots)
{
    setWindowTitle("File Operations");
    m_bSizeGrip = 1;
    m_pStatus = new QLabel("Selected files will be processed", this);
    m_pStatus->setObjectName("65535");
    m_pStatus->setGeometry(10, 8, 420, 20);
    m_pList = new CFileNameList(*files, this);
    m_pList->setObjectName("1103");
    m_pList->setGeometry(10, 30, 420, 200);

    m_pOperation = new QButtonGroup(this);
    const char* radios[][2] = {{"1104", "&Copy to:"}, {"1105", "&Move to:"}, {"1106", "&Delete"}};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(radios[i][1]), this);
        r->setObjectName(radios[i][0]);
        r->setGeometry(10, 242 + 28 * i, 100, 24);
        m_pOperation->addButton(r, i);
        AddAnchor(r, ANCHOR_MOVE_Y);
    }
    m_pDest = new QLineEdit(this);
    m_pDest->setObjectName("1107");
    m_pDest->setGeometry(110, 242, 282, 24);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("1024");
    browse->setAutoDefault(false);
    browse->setGeometry(398, 242, 32, 24);
    m_pPreserveBox = new QCheckBox("&Preserve directory structure", this);
    m_pPreserveBox->setObjectName("1108");
    m_pPreserveBox->setGeometry(110, 272, 320, 24);

    m_pOk = new QPushButton("OK", this);
    m_pOk->setObjectName("1");
    m_pOk->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    auto* help = new QPushButton("&Help", this);
    help->setObjectName("57670");
    help->setAutoDefault(false);
    int x = 110;
    for (QPushButton* b : {m_pOk, cancel, help}) {
        b->setGeometry(x, 340, 96, 28);
        x += 106;
        AddAnchor(b, ANCHOR_MOVE_Y);
    }
    AddAnchor(m_pList, ANCHOR_SIZE_X | ANCHOR_SIZE_Y);
    AddAnchor(m_pDest, ANCHOR_MOVE_Y | ANCHOR_SIZE_X);
    AddAnchor(browse, ANCHOR_MOVE_X | ANCHOR_MOVE_Y);
    AddAnchor(m_pPreserveBox, ANCHOR_MOVE_Y);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this, [this] { ShowDialogHelp(this, "file_operations"); });
    resize(440, 380);
}

CFileOpsDlg::~CFileOpsDlg() = default;

CFindListBox* CFileOpsDlg::list() const
{
    return m_pList;
}

void CFileOpsDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    if (QWidget* owner = parentWidget()) {
        QRect g = geometry();
        g.moveCenter(owner->window()->geometry().center());
        setGeometry(clampToScreens(g));
    }
    DoDataExchange(false);
    m_pList->selectAll();
}

bool CFileOpsDlg::DoDataExchange(bool save)
{
    if (!save) {
        if (QAbstractButton* b = m_pOperation->button(m_nOperation < 0 ? 0 : m_nOperation))
            b->setChecked(m_nOperation >= 0);
        m_pPreserveBox->setChecked(m_bPreserve != 0);
        m_pDest->setText(QString::fromLocal8Bit(m_strDest.c_str()));
        return true;
    }
    m_nOperation = m_pOperation->checkedId();
    m_bPreserve = m_pPreserveBox->isChecked() ? 1 : 0;
    m_strDest = m_pDest->text().toLocal8Bit().toStdString();
    if (m_nOperation != 2 && m_strDest.empty()) {
        prompter().message("Path not found");
        m_pDest->setFocus();
        return false;
    }
    return true;
}

void CFileOpsDlg::OnBrowse()
{
    m_strDest = m_pDest->text().toLocal8Bit().toStdString();
    CFolderDialog dlg(this);
    dlg.SetPath(m_strDest);
    if (dlg.DoModal() != IDOK)
        return;
    m_strDest = dlg.GetPath();
    m_pDest->setText(QString::fromLocal8Bit(m_strDest.c_str()));
}

void CFileOpsDlg::accept()
{
    if (m_bWorking || !DoDataExchange(true))
        return;
    std::vector<int> rows;
    for (const QModelIndex& ix : m_pList->selectionModel()->selectedRows())
        rows.push_back(ix.row());
    std::sort(rows.begin(), rows.end());

    FileOperations ops;
    ops.operation = FileOperation(m_nOperation < 0 ? 0 : m_nOperation);
    ops.destination = m_strDest;
    ops.preserveStructure = m_bPreserve != 0;
    ops.roots = *m_pRoots;
    ops.unzipDir = m_strUnzipDir;
    ops.alwaysCopy = m_bAlwaysCopy;

    m_problems.clear();
    m_bWorking = true;
    m_bStop = false;
    m_pOk->setEnabled(false);
    m_pList->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    size_t processed = 0;
    for (int row : rows) {
        if (m_bStop)
            break;
        const std::string& name = (*m_pFiles)[size_t(row)];
        m_pStatus->setText(QStringLiteral("%1 of %2: %3")
                               .arg(processed + 1)
                               .arg(rows.size())
                               .arg(QString::fromLocal8Bit(name.c_str())));
        // Between files the window answers, and Cancel stops the work before the next one.
        QApplication::processEvents();
        const FileOpReport r = ops.Process(name);
        if (r.outcome != FileOpReport::Done)
            m_problems.push_back(r.message);
        ++processed;
    }
    QApplication::restoreOverrideCursor();
    m_bWorking = false;
    if (!m_problems.empty() || processed < rows.size()) {
        std::string text;
        if (processed < rows.size())
            text = "Stopped after " + std::to_string(processed) + " of " + std::to_string(rows.size()) +
                   " files; the others were left alone.\n";
        if (!m_problems.empty()) {
            text += std::to_string(m_problems.size()) + " of the files were not done:\n";
            const size_t shown = std::min<size_t>(m_problems.size(), 12);
            for (size_t i = 0; i < shown; ++i)
                text += "\n" + m_problems[i];
            if (shown < m_problems.size())
                text += "\n\n... and " + std::to_string(m_problems.size() - shown) + " more.";
        }
        prompter().message(text, MsgIcon::Exclamation);
    }
    done(IDOK);
}

void CFileOpsDlg::reject()
{
    if (m_bWorking) {
        m_bStop = true;
        return;
    }
    CResizableDialog::reject();
}

} // namespace searchtool
