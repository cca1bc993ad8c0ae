/*
 * Shows the search options on five tabbed pages and carries them there and back. ToSheet copies
 * the options into the pages' members, and a page's DoDataExchange moves those members to its
 * controls, or back with checks when saving. A page that refuses a value returns false, which lets
 * the sheet stay open with that page in front. FromSheet then copies the members into the options.
 * So an edit passes through the page members on its way, and a new option needs a control, an
 * exchange line in its page and a line in exchangeSheet.
 */
#include "searchtool/ui/OptSheet.h"

#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/engine/records/DateFields.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/ColourButton.h"
#include "searchtool/ui/DialogControls.h"
#include "searchtool/ui/FolderDialog.h"
#include "searchtool/ui/Prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>
#include <climits>

namespace searchtool {

namespace {

// An up-down control beside an integer edit: its arrows step the edit's number within the range.
class UpDown : public QWidget
{
public:
    // The arrows write straight into the edit and hold no number of their own, so typing and
    // stepping cannot drift apart. The buttons keep a plain pointer to the edit, which has to live
    // as long as this control.
    UpDown(int id, QLineEdit* buddy, int lo, int hi, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::number(id));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (int step : {1, -1}) {
            auto* b = new QToolButton(this);
            b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            // Holding an arrow down repeats its click, so the number keeps running until the
            // limit.
            b->setAutoRepeat(true);
            b->setFixedSize(16, 11);
            b->setObjectName(step > 0 ? "up" : "down");
            connect(b, &QToolButton::clicked, this, [buddy, step, lo, hi] {
                bool ok = false;
                int v = buddy->text().trimmed().toInt(&ok);
                // Text that is not a number counts as the lower limit before the step: with 5 to
                // 50, up gives 6 and down gives 5. A number outside the range is pulled in, so 80
                // becomes 50 with either arrow.
                if (!ok)
                    v = lo;
                buddy->setText(QString::number(std::clamp(v + step, lo, hi)));
            });
            col->addWidget(b);
        }
    }
};

// A folder field: the folder picker over its text, the answer back into it.
void browseFolder(QLineEdit* field, QWidget* owner)
{
    CFolderDialog dlg(owner);
    dlg.SetPath(field->text().toStdString());
    if (dlg.DoModal() == IDOK)
        field->setText(QString::fromStdString(dlg.GetPath()));
}

// Lays the widgets side by side. stretchAt is the index of the one that takes the spare width, as
// in an edit with a browse button; with -1 an empty stretch at the end keeps them together on the
// left.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int stretchAt = -1)
{
    auto* r = new QHBoxLayout;
    int i = 0;
    for (QWidget* w : widgets) {
        r->addWidget(w, i == stretchAt ? 1 : 0);
        ++i;
    }
    if (stretchAt < 0)
        r->addStretch(1);
    return r;
}

// One chooser for the whole process, shared by all General pages and made on first use. While it
// is empty the Qt font dialog is used.
CGenPropPage::FontChooser& fontChooser()
{
    static CGenPropPage::FontChooser c;
    return c;
}

// The sign of lfHeight is dropped, so -16 and 16 both give 16 pixels, and 0 gives 13. A weight of
// 0 means normal; others are held to 1 to 1000, the range QFont accepts.
QFont toQFont(const LogFont& f)
{
    QFont q(QString::fromStdString(f.lfFaceName));
    q.setPixelSize(f.lfHeight < 0 ? -f.lfHeight : (f.lfHeight > 0 ? f.lfHeight : 13));
    q.setWeight(f.lfWeight ? QFont::Weight(std::clamp(f.lfWeight, 1, 1000)) : QFont::Normal);
    q.setItalic(f.lfItalic != 0);
    q.setUnderline(f.lfUnderline != 0);
    q.setStrikeOut(f.lfStrikeOut != 0);
    return q;
}

// Starts from the old record, so that the members a QFont has no value for here keep what they
// had.
LogFont fromQFont(const QFont& q, const LogFont& base)
{
    LogFont f = base;
    // A font chosen by point size has no pixel size, so it is converted at 96 dots per inch: 12
    // points give 16 pixels, stored as -16. The size is held to 1 to 500, so the stored height is
    // below zero.
    const int px = q.pixelSize() > 0 ? q.pixelSize() : int(q.pointSizeF() * 96 / 72 + 0.5);
    f.lfHeight = -std::clamp(px, 1, 500);
    f.lfWeight = int32_t(q.weight());
    f.lfItalic = q.italic() ? 1 : 0;
    f.lfUnderline = q.underline() ? 1 : 0;
    f.lfStrikeOut = q.strikeOut() ? 1 : 0;
    f.lfPitchAndFamily = q.fixedPitch() ? 49 : f.lfPitchAndFamily;
    // The cut is at 31 bytes of UTF-8, not 31 characters.
    f.lfFaceName = q.family().toStdString().substr(0, 31);
    return f;
}

// Returns false in all cases, so that a caller can report the error, put the user in the field and
// refuse the page in one return statement.
bool sizeError(QLineEdit* field)
{
    prompter().message("Invalid file size!");
    field->setFocus();
    field->selectAll();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// General

CGenPropPage::CGenPropPage(registry::Store& store) : CPropertyPage(1538, "General")
{
    // The page reads this one value from the store by itself, with 5 when none is there. ToSheet
    // later replaces it with the value in the options.
    m_nNumDetailEntries = int32_t(
        store.dword(std::string(kProgramRegistryKey) + "\\Options", "Num Detail Entries").value_or(5));
    m_edItems = makeEdit("1040", this);
    m_edLines = makeEdit("1041", this);
    for (QLineEdit* e : {m_edItems, m_edLines})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance("00000") + 12);
    // The limits of both arrow controls have to equal those in DoDataExchange, or the arrows could
    // reach a number that the page then refuses.
    auto* udItems = new UpDown(1103, m_edItems, 5, 50, this);
    auto* udLines = new UpDown(1104, m_edLines, 5, 50, this);
    m_chkAutoFill = makeCheck("1115", "A&uto-complete Combo Boxes", this);
    m_btnFont = makeButton("1071", "&View Context Font", this);
    m_btnFound = new CColourButton(this);
    m_btnFound->setObjectName("1031");
    m_btnFile = new CColourButton(this);
    m_btnFile->setObjectName("1032");
    for (CColourButton* b : {m_btnFound, m_btnFile})
        b->setFixedSize(48, 22);
    m_edViewer = makeEdit("1020", this);
    m_btnViewer = makeBrowseButton("1044", this);
    m_edFavorites = makeEdit("1021", this);
    m_btnFavorites = makeBrowseButton("1024", this);
    m_chkCache = makeCheck("1101", "&Cache file list", this);
    m_chkTree = makeCheck("1116", "Sho&w results in a tree", this);
    m_chkCollapse = makeCheck("1117", "Collapse result &branches", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(makeLabel("# of &Items to save:", m_edItems, this), 0, 0);
    grid->addLayout(row({m_edItems, udItems}), 0, 1);
    grid->addWidget(m_chkAutoFill, 0, 2, 1, 2);
    grid->addWidget(makeLabel("&Lines to view:", m_edLines, this), 1, 0);
    grid->addLayout(row({m_edLines, udLines}), 1, 1);
    grid->addWidget(m_btnFont, 1, 2, 1, 2);
    grid->addWidget(makeLabel("Fo&und Color", m_btnFound, this), 2, 0);
    grid->addWidget(m_btnFound, 2, 1);
    grid->addWidget(makeLabel("&File Color", m_btnFile, this), 2, 2);
    grid->addWidget(m_btnFile, 2, 3);
    grid->addWidget(makeLabel("If no &association use:", m_edViewer, this), 3, 0, 1, 4);
    grid->addLayout(row({m_edViewer, m_btnViewer}, 0), 4, 0, 1, 4);
    grid->addWidget(makeLabel("Fa&vorites Path:", m_edFavorites, this), 5, 0, 1, 4);
    grid->addLayout(row({m_edFavorites, m_btnFavorites}, 0), 6, 0, 1, 4);
    grid->addWidget(m_chkCache, 7, 0, 1, 2);
    grid->addWidget(m_chkTree, 7, 2, 1, 2);
    grid->addWidget(m_chkCollapse, 8, 2, 1, 2);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(3, 1);

    connect(m_btnViewer, &QPushButton::clicked, this, [this] { OnBrowseViewer(); });
    connect(m_btnFavorites, &QPushButton::clicked, this, [this] { OnBrowseFavorites(); });
    connect(m_btnFont, &QPushButton::clicked, this, [this] { OnContextFont(); });
    connect(m_chkTree, &QCheckBox::clicked, this, [this] { OnShowTree(); });
}

// Replaces the font dialog for all General pages, also those already open, because the chooser is
// looked up on each click. An empty function brings the Qt dialog back.
void CGenPropPage::setFontChooser(FontChooser chooser)
{
    fontChooser() = std::move(chooser);
}

// The numbers are checked as they are met, and the first one refused ends the exchange. On saving,
// the members further down then keep their old values, so after a false result the page holds a
// mixture and should not be copied to the options.
bool CGenPropPage::DoDataExchange(bool save)
{
    if (!ExchangeInt(m_edItems, save, m_nMaxItemsSaved, 5, 50))
        return false;
    exchangeCheck(m_chkAutoFill, save, m_bAutoFill);
    if (!ExchangeInt(m_edLines, save, m_nNumDetailEntries, 5, 50))
        return false;
    ExchangeText(m_edViewer, save, m_strDefaultViewer);
    ExchangeText(m_edFavorites, save, m_strFavoritesPath);
    exchangeCheck(m_chkCache, save, m_bCacheFileList);
    exchangeCheck(m_chkTree, save, m_bShowTree);
    exchangeCheck(m_chkCollapse, save, m_bLoadTreeClosed);
    // The colour buttons carry their value in a member and not in text or a check mark, so it is
    // copied directly. On loading, a repaint is asked for, so that the new colours show.
    if (save) {
        m_crStringColor = m_btnFound->m_crColour;
        m_crFileColor = m_btnFile->m_crColour;
    } else {
        m_btnFound->m_crColour = m_crStringColor;
        m_btnFile->m_crColour = m_crFileColor;
        m_btnFound->update();
        m_btnFile->update();
    }
    return true;
}

void CGenPropPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // An empty favorites path locks the field and its button, so a first path cannot be entered
    // here.
    if (m_strFavoritesPath.empty()) {
        m_edFavorites->setEnabled(false);
        m_btnFavorites->setEnabled(false);
    }
    m_edViewer->setEnabled(m_bViewerEditable);
    m_btnViewer->setEnabled(m_bViewerEditable);
    // Called by hand because the box's clicked signal reports just the user's clicks. It reads the
    // tree box, so it has to come after the base class call.
    OnShowTree();
}

// Collapsing means something only for a tree. The box is greyed but its mark stays, and
// DoDataExchange still saves it.
void CGenPropPage::OnShowTree()
{
    m_chkCollapse->setEnabled(m_chkTree->isChecked());
}

void CGenPropPage::OnBrowseViewer()
{
    const std::string viewer = m_edViewer->text().toStdString();
    // The dialog starts from the viewer in the field and accepts existing files alone; cancelling
    // leaves the field as it was.
    CBVFileDialog dlg(true, "", viewer, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR,
                      strings().text(2135), this);
    if (dlg.DoModal() == IDOK)
        m_edViewer->setText(QString::fromStdString(dlg.GetPathName()));
}

void CGenPropPage::OnBrowseFavorites()
{
    browseFolder(m_edFavorites, this);
}

// The font has no control to hold it, so the choice goes into m_font at once and not through
// DoDataExchange. It reaches the options with FromSheet, so a sheet whose values are not copied
// back leaves the options' font alone.
void CGenPropPage::OnContextFont()
{
    std::optional<LogFont> chosen;
    if (fontChooser()) {
        chosen = fontChooser()(this, m_font);
    } else {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, toQFont(m_font), this, QString(),
                                             QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
        if (ok)
            chosen = fromQFont(f, m_font);
    }
    // Both ways of asking leave chosen empty on cancel, and the old font then stays.
    if (chosen)
        m_font = *chosen;
}

// ---------------------------------------------------------------------------------------------------
// Search

CSrchPropPage::CSrchPropPage() : CPropertyPage(1540, "Search")
{
    m_edMaxRegExpr = makeEdit("1053", this);
    m_edMaxRegExpr->setFixedWidth(m_edMaxRegExpr->fontMetrics().horizontalAdvance("0000000") + 12);
    m_edUnzip = makeEdit("1021", this);
    QPushButton* browse = makeBrowseButton("1045", this);
    m_chkOneHit = makeCheck("1100", "&Stop processing after first hit in file", this);
    m_edDisplayChars = makeEdit("1054", this);
    // The width can be read back already, since setFixedWidth resizes the edit at once and does
    // not wait for the layout.
    m_edDisplayChars->setFixedWidth(m_edMaxRegExpr->width());
    m_chkUnix = makeCheck("1102", "Unix st&yle regular expressions", this);

    auto* v = new QVBoxLayout(this);
    v->addLayout(row({makeLabel("Ma&ximum Regular Expression Size:", m_edMaxRegExpr, this), m_edMaxRegExpr}));
    v->addWidget(makeLabel("&Unzip files to:", m_edUnzip, this));
    v->addLayout(row({m_edUnzip, browse}, 0));
    v->addWidget(m_chkOneHit);
    v->addLayout(row({makeLabel("Display:", m_edDisplayChars, this), m_edDisplayChars,
                      makeLabel("maximum characters of hit line", nullptr, this)}));
    v->addWidget(m_chkUnix);
    v->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseUnzip(); });
}

// The expression size has to be 50 to 32767 and the display length 128 to 4096. A refused number
// returns at once, so a bad display length leaves m_bUnixRegExp unsaved, though the settings above
// it have been taken.
bool CSrchPropPage::DoDataExchange(bool save)
{
    if (!ExchangeInt(m_edMaxRegExpr, save, m_nMaxRegExpr, 50, 32767))
        return false;
    ExchangeText(m_edUnzip, save, m_strUnzipDir);
    exchangeCheck(m_chkOneHit, save, m_bOneHit);
    if (!ExchangeInt(m_edDisplayChars, save, m_nMaxDisplayChars, 128, 4096))
        return false;
    exchangeCheck(m_chkUnix, save, m_bUnixRegExp);
    return true;
}

void CSrchPropPage::OnBrowseUnzip()
{
    browseFolder(m_edUnzip, this);
}

// ---------------------------------------------------------------------------------------------------
// Replace

CReplPropPage::CReplPropPage() : CPropertyPage(1539, "Replace")
{
    m_edBackup = makeEdit("1019", this);
    // Some control ids occur on more than one page: "1024" is also the favorites button on the
    // General page, and "1117" and "1021" are shared in the same way. A search by object name has
    // to start from the page, not from the sheet.
    QPushButton* browse = makeBrowseButton("1024", this);
    m_chkWriteToBackup = makeCheck("1066", "Write &Output files to Backup Path", this);
    auto* frame = new QGroupBox(" Replace Prompts ", this);
    const char* texts[] = {"Prompt on &all", "Prompt on &each file", "No &Prompts"};
    auto* fv = new QVBoxLayout(frame);
    // The position in the array is the value kept in m_nPromptFlag: 0 prompts on all, 1 on each
    // file, 2 not at all. Changing the order of the texts would change what stored settings mean.
    for (int i = 0; i < 3; ++i) {
        m_rbPrompt[i] = new QRadioButton(QString::fromUtf8(texts[i]), frame);
        m_rbPrompt[i]->setObjectName(QString::number(1004 + i));
        fv->addWidget(m_rbPrompt[i]);
    }
    m_chkKeepTime = makeCheck("1085", "&Do not change file date/time", this);

    auto* v = new QVBoxLayout(this);
    v->addWidget(makeLabel("&Backup File Path:", m_edBackup, this));
    v->addLayout(row({m_edBackup, browse}, 0));
    v->addWidget(m_chkWriteToBackup);
    v->addWidget(frame);
    v->addWidget(m_chkKeepTime);
    v->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseBackup(); });
}

bool CReplPropPage::DoDataExchange(bool save)
{
    ExchangeText(m_edBackup, save, m_strBackupPath);
    exchangeCheck(m_chkWriteToBackup, save, m_bWriteToBackupDir);
    if (save) {
        // Starts from -1, so a page with no button checked saves "no choice" and not the first
        // one.
        m_nPromptFlag = -1;
        for (int i = 0; i < 3; ++i)
            if (m_rbPrompt[i]->isChecked())
                m_nPromptFlag = i;
    } else {
        // Buttons under one parent exclude each other and do not let the checked one be cleared.
        // With that switched off for the moment, a flag of -1 can show all three unchecked; it is
        // switched on again before the user can click.
        for (QRadioButton* b : m_rbPrompt)
            b->setAutoExclusive(false);
        for (int i = 0; i < 3; ++i)
            m_rbPrompt[i]->setChecked(m_nPromptFlag == i);
        for (QRadioButton* b : m_rbPrompt)
            b->setAutoExclusive(true);
    }
    exchangeCheck(m_chkKeepTime, save, m_bKeepFileTimeStamp);
    return true;
}

void CReplPropPage::OnBrowseBackup()
{
    browseFolder(m_edBackup, this);
}

// ---------------------------------------------------------------------------------------------------
// Output

COutputPropPage::COutputPropPage() : CPropertyPage(1541, "Output")
{
    auto* frame = new QGroupBox(" Hit Line Display ", this);
    m_chkWithoutHits = makeCheck("1015", "Display Files &Without Hits", frame);
    m_chkFirstHit = makeCheck("1076", "Display &First Hit Line", frame);
    m_chkReplaceString = makeCheck("1078", "Display &Replace String", frame);
    m_chkStats = makeCheck("1077", "Display &Number of Hits in File", frame);
    auto* fg = new QGridLayout(frame);
    fg->addWidget(m_chkWithoutHits, 0, 0);
    fg->addWidget(m_chkFirstHit, 0, 1);
    fg->addWidget(m_chkReplaceString, 1, 0);
    fg->addWidget(m_chkStats, 1, 1);
    m_edOutput = makeEdit("1018", this);
    QPushButton* browse = makeBrowseButton("1043", this);
    m_chkAppend = makeCheck("1117", "A&ppend to Output File", this);
    m_edBefore = makeEdit("1051", this);
    m_edAfter = makeEdit("1052", this);

    auto* v = new QVBoxLayout(this);
    v->addWidget(frame);
    v->addWidget(makeLabel("Write &Output to File:", m_edOutput, this));
    v->addLayout(row({m_edOutput, browse}, 0));
    v->addWidget(m_chkAppend);
    auto* g = new QGridLayout;
    g->addWidget(makeLabel("&Before Hit String:", m_edBefore, this), 0, 0);
    g->addWidget(m_edBefore, 0, 1);
    g->addWidget(makeLabel("&After Hit String:", m_edAfter, this), 1, 0);
    g->addWidget(m_edAfter, 1, 1);
    v->addLayout(g);
    v->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
}

// These are plain texts and check marks with nothing to refuse, so this page does not hold the
// sheet open.
bool COutputPropPage::DoDataExchange(bool save)
{
    exchangeCheck(m_chkWithoutHits, save, m_bShowFilesWithoutHits);
    exchangeCheck(m_chkFirstHit, save, m_bShowFiles);
    exchangeCheck(m_chkReplaceString, save, m_bDisplayReplaceString);
    exchangeCheck(m_chkStats, save, m_bDisplayFileStats);
    ExchangeText(m_edOutput, save, m_strOutputFile);
    exchangeCheck(m_chkAppend, save, m_bAppendToOutputFile);
    ExchangeText(m_edBefore, save, m_strBeforeHit);
    ExchangeText(m_edAfter, save, m_strAfterHit);
    return true;
}

void COutputPropPage::OnBrowseOutput()
{
    // Always "results.txt", whatever the field holds, and no question before overwriting.
    CBVFileDialog dlg(false, "txt", "results.txt", OFN_NOCHANGEDIR, "All Files|*.*||", this);
    if (dlg.DoModal() == IDOK)
        m_edOutput->setText(QString::fromStdString(dlg.GetPathName()));
}

// ---------------------------------------------------------------------------------------------------
// Filter

const int32_t CFilterPropPage::kAttrBits[5] = {SkipReadOnly, SkipArchive, SkipHidden, SkipSystem,
                                               SkipDirectory};

CFilterPropPage::CFilterPropPage() : CPropertyPage(1542, "Filter")
{
    auto* frame = new QGroupBox(" Exclude Files ", this);
    // The text keeps its "%s" as a template. Each load fills in a copy, so the date in the caption
    // can be made anew.
    m_strTodayTemplate = "Modified Date (today is %s):";
    m_stToday = new QLabel(m_strTodayTemplate, frame);
    m_stToday->setObjectName("1083");
    m_edBefore = makeEdit("1079", frame);
    m_edAfter = makeEdit("1080", frame);
    m_edLess = makeEdit("1081", frame);
    m_edGreater = makeEdit("1082", frame);
    auto* attrs = new QGroupBox(" with attributes: ", frame);
    // The ids and texts follow the order of kAttrBits, since the box at index i sets and shows the
    // bit at index i.
    const char* ids[] = {"1093", "1094", "1095", "1096", "1097"};
    const char* texts[] = {"&Read Only", "&Archive", "&Hidden", "&System", "&Directory"};
    auto* ag = new QGridLayout(attrs);
    for (int i = 0; i < 5; ++i) {
        m_chkAttr[i] = makeCheck(ids[i], texts[i], attrs);
        // Fills the grid downwards: the first three boxes stand in column 0 and the other two in
        // column 1.
        ag->addWidget(m_chkAttr[i], i % 3, i / 3);
    }
    auto* g = new QGridLayout(frame);
    g->addWidget(m_stToday, 0, 0, 1, 4);
    g->addWidget(makeLabel("Before date:", m_edBefore, frame), 1, 0);
    g->addWidget(m_edBefore, 1, 1);
    g->addWidget(makeLabel("After date:", m_edAfter, frame), 1, 2);
    g->addWidget(m_edAfter, 1, 3);
    g->addWidget(makeLabel("Size in bytes:", nullptr, frame), 2, 0, 1, 4);
    g->addWidget(makeLabel("Less than:", m_edLess, frame), 3, 0);
    g->addWidget(m_edLess, 3, 1);
    g->addWidget(makeLabel("Greater than:", m_edGreater, frame), 3, 2);
    g->addWidget(m_edGreater, 3, 3);
    g->addWidget(attrs, 4, 0, 1, 4);
    auto* v = new QVBoxLayout(this);
    v->addWidget(frame);
    v->addStretch(1);
}

// Reads a size with an optional K or M in either case: "10K" gives 10240 and "2m" gives 2097152.
// Empty text gives 0, which stands for no limit. On failure the caller's size is not touched.
bool CFilterPropPage::ParseSizeText(const std::string& text, int64_t& size)
{
    if (text.empty()) {
        size = 0;
        return true;
    }
    size_t p = 0;
    int64_t v = 0;
    if (!readDecimal(text, p, v))
        return false;
    int64_t factor = 1;
    // Just the one character after the number is looked at, so "10KB" is read like "10K", while
    // "10B" is refused.
    if (p < text.size()) {
        const char unit = text[p];
        if (unit == 'K' || unit == 'k')
            factor = 1024;
        else if (unit == 'M' || unit == 'm')
            factor = 1048576;
        else
            return false;
    }
    // Tested by division before multiplying, because signed overflow is undefined. With M the
    // largest number accepted is 8796093022207.
    if (v > INT64_MAX / factor || v < -(INT64_MAX / factor))
        return false;
    size = v * factor;
    return true;
}

// A disabled box still shows its bit, and saving reads it like the others, so a bit that was set
// stays set although the user cannot change it.
void CFilterPropPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < 5; ++i)
        if (m_nDisabledMask & kAttrBits[i])
            m_chkAttr[i]->setEnabled(false);
}

// Loading turns the filters into texts, and saving parses the texts back. The frame says which
// files to exclude, so the names cross over: "Before date" and "Less than" fill the minimum
// filters, "After date" and "Greater than" the maximum ones.
bool CFilterPropPage::DoDataExchange(bool save)
{
    if (!save) {
        QString caption = m_strTodayTemplate;
        caption.replace("%s", QString::fromStdString(FileTimeToDateText(0)));
        m_stToday->setText(caption);
        // A filter of 0 means none and has to give an empty field. It is kept away from
        // FileTimeToDateText, which the caption above calls with 0 to get today's date.
        m_strBeforeDate = m_nMinDateFilter ? FileTimeToDateText(m_nMinDateFilter) : std::string();
        m_strAfterDate = m_nMaxDateFilter ? FileTimeToDateText(m_nMaxDateFilter) : std::string();
        // Sizes come back in plain bytes, so a limit typed as "10K" shows as "10240" the next
        // time.
        m_strLessThan = m_nMinSizeFilter > 0 ? std::to_string(m_nMinSizeFilter) : std::string();
        m_strGreaterThan = m_nMaxSizeFilter > 0 ? std::to_string(m_nMaxSizeFilter) : std::string();
        ExchangeText(m_edBefore, false, m_strBeforeDate);
        ExchangeText(m_edAfter, false, m_strAfterDate);
        ExchangeText(m_edLess, false, m_strLessThan);
        ExchangeText(m_edGreater, false, m_strGreaterThan);
        for (int i = 0; i < 5; ++i)
            m_chkAttr[i]->setChecked((m_nSkipFilesMask & kAttrBits[i]) != 0);
        return true;
    }
    ExchangeText(m_edBefore, true, m_strBeforeDate);
    ExchangeText(m_edAfter, true, m_strAfterDate);
    ExchangeText(m_edLess, true, m_strLessThan);
    ExchangeText(m_edGreater, true, m_strGreaterThan);
    // Turns one date field into a file time, with empty text as 0 for no filter. A date that does
    // not parse puts the user in the field and gives false.
    auto date = [](QLineEdit* field, const std::string& text, bool endOfDay, int64_t& out) {
        if (text.empty()) {
            out = 0;
            return true;
        }
        CDateFields d;
        if (!d.ParseAndValidateDate(text)) {
            field->setFocus();
            field->selectAll();
            return false;
        }
        // Set for the "After date" field alone, so that the day typed there is counted to its end
        // and its own files are not taken as later.
        d.m_bEndOfDay = endOfDay ? 1 : 0;
        out = d.SystemTimeToFileTimeChecked();
        return true;
    };
    // The results are gathered in locals and stored together at the end, so one bad field leaves
    // all the filters as they were. The text members have changed by then, but the next load
    // writes them again from the filters.
    int64_t minDate = 0, maxDate = 0, minSize = 0, maxSize = 0;
    if (!date(m_edBefore, m_strBeforeDate, false, minDate) || !date(m_edAfter, m_strAfterDate, true, maxDate))
        return false;
    if (!ParseSizeText(m_strLessThan, minSize))
        return sizeError(m_edLess);
    if (!ParseSizeText(m_strGreaterThan, maxSize))
        return sizeError(m_edGreater);
    // The two limits exclude, so "Less than" 5000 with "Greater than" 100 would leave no size at
    // all. Equal limits pass, and a limit of 0 is not compared because it is not set.
    if (minSize > 0 && maxSize > 0 && minSize > maxSize)
        return sizeError(m_edLess);
    m_nMinDateFilter = minDate;
    m_nMaxDateFilter = maxDate;
    m_nMinSizeFilter = minSize;
    m_nMaxSizeFilter = maxSize;
    // The mask is built from the five boxes alone, so other bits it held before are not kept.
    int32_t mask = 0;
    for (int i = 0; i < 5; ++i)
        if (m_chkAttr[i]->isChecked())
            mask |= kAttrBits[i];
    m_nSkipFilesMask = mask;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The sheet

COptSheet::COptSheet(int captionId, QWidget* parent, int firstPage, registry::Store& store)
    : CModalDialog(parent), m_genPage(store), m_store(store)
{
    setObjectName("COptSheet");
    setWindowTitle(loadString(captionId));
    m_pTabs = new CPropertySheet(this);
    // The order here fixes the tab numbers, and the last one used is stored as such a number.
    // Moving a page would make a stored number open a different one.
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&m_genPage, &m_srchPage, &m_replPage,
                                                                  &m_outputPage, &m_filterPage})
        m_pTabs->AddPage(p);
    // Set before the page is initialised, since its OnInitDialog is where the mask greys the
    // boxes.
    m_filterPage.m_nDisabledMask |= SkipDirectory;
    // A stored tab goes before the caller's firstPage, which counts only when nothing has been
    // stored yet.
    const int last = int(store.dword(std::string(kProgramRegistryKey) + "\\Settings", "Last Tab")
                             .value_or(uint32_t(firstPage)));
    // A stored number can lie outside the pages there are now, or turn negative in the conversion
    // to int; the first page is opened then.
    m_pTabs->SetActivePage(last >= 0 && last < m_pTabs->GetPageCount() ? last : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &COptSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptSheet::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_pTabs);
    v->addWidget(buttons);
}

COptSheet::~COptSheet()
{
    // The pages are members: take them out of the tab widget before they go.
    while (m_pTabs->count())
        m_pTabs->removeTab(0);
    // removeTab leaves a page with its parent inside the tab widget, and a QObject deletes its
    // children. These pages are members that the sheet destroys itself, so they must have no
    // parent by then.
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&m_genPage, &m_srchPage, &m_replPage,
                                                                  &m_outputPage, &m_filterPage})
        p->setParent(nullptr);
}

void COptSheet::OnInitDialog()
{
    m_pTabs->ActivateCurrent();
}

// Asks the page in front to give up its values, and a refusal keeps the sheet open. A page that
// was not initialised is passed over, as its controls have not been filled from its members.
void COptSheet::accept()
{
    if (CPropertyPage* p = m_pTabs->GetActivePage(); p && p->initialised() && !p->OnKillActive())
        return;
    QDialog::accept();
}

// Both accept and reject end here in QDialog, so the tab is remembered after Cancel as well as
// after OK. The index is read before the base class closes the dialog.
void COptSheet::done(int r)
{
    m_store.setDword(std::string(kProgramRegistryKey) + "\\Settings", "Last Tab",
                     uint32_t(m_pTabs->GetActiveIndex()));
    QDialog::done(r);
}

namespace {

// The sheet's table of fields, once for both directions: each option beside the page value it shows as.
void exchangeSheet(CSearchOptions& o, COptSheet& sheet, bool toSheet)
{
    // The direction is tested at run time, so both assignments are compiled for each pair. An
    // option and its page member therefore have to convert to each other both ways.
    auto x = [toSheet](auto& option, auto& page) {
        if (toSheet)
            page = option;
        else
            option = page;
    };
    // The page's favorites path, auto-complete, tree and collapse values are not in this table.
    // Whoever opens the sheet has to set them and read them back directly.
    CGenPropPage& g = sheet.m_genPage;
    x(o.m_nStringColor, g.m_crStringColor);
    x(o.m_nFileColor, g.m_crFileColor);
    x(o.m_nMaxItemsSaved, g.m_nMaxItemsSaved);
    x(o.m_nNumDetailEntries, g.m_nNumDetailEntries);
    x(o.m_strDefaultViewer, g.m_strDefaultViewer);
    x(o.m_bCacheFileList, g.m_bCacheFileList);
    x(o.m_font, g.m_font);
    CSrchPropPage& s = sheet.m_srchPage;
    x(o.m_strUnzipDir, s.m_strUnzipDir);
    x(o.m_nMaxRegExpr, s.m_nMaxRegExpr);
    x(o.m_bOneHit, s.m_bOneHit);
    x(o.m_nMaxDisplayChars, s.m_nMaxDisplayChars);
    x(o.m_bUnixRegExp, s.m_bUnixRegExp);
    CReplPropPage& r = sheet.m_replPage;
    x(o.m_strBackupPath, r.m_strBackupPath);
    x(o.m_nPromptFlag, r.m_nPromptFlag);
    x(o.m_bWriteToBackupDir, r.m_bWriteToBackupDir);
    x(o.m_bKeepFileTimeStamp, r.m_bKeepFileTimeStamp);
    COutputPropPage& out = sheet.m_outputPage;
    x(o.m_strBeforeHit, out.m_strBeforeHit);
    x(o.m_strAfterHit, out.m_strAfterHit);
    x(o.m_strOutputFile, out.m_strOutputFile);
    x(o.m_bDisplayFileStats, out.m_bDisplayFileStats);
    x(o.m_bShowFilesWithoutHits, out.m_bShowFilesWithoutHits);
    x(o.m_bShowFiles, out.m_bShowFiles);
    x(o.m_bDisplayReplaceString, out.m_bDisplayReplaceString);
    x(o.m_bAppendToOutputFile, out.m_bAppendToOutputFile);
    CFilterPropPage& f = sheet.m_filterPage;
    // These are the parsed filters and not the texts of the fields, so what is copied has already
    // passed the page's checks.
    x(o.m_nMinDateFilter, f.m_nMinDateFilter);
    x(o.m_nMaxDateFilter, f.m_nMaxDateFilter);
    x(o.m_nMinSizeFilter, f.m_nMinSizeFilter);
    x(o.m_nMaxSizeFilter, f.m_nMaxSizeFilter);
    x(o.m_nSkipFilesMask, f.m_nSkipFilesMask);
}

} // namespace

void ToSheet(const CSearchOptions& options, COptSheet& sheet)
{
    // The shared table takes options it may write to, so a copy is passed and the caller's const
    // object needs no cast.
    CSearchOptions copy = options;
    exchangeSheet(copy, sheet, true);
}

// Writes over the options passed in, and those the table does not name keep their values. So the
// caller should pass its current options and not a fresh set.
void FromSheet(const COptSheet& sheet, CSearchOptions& options)
{
    // The exchange only reads the pages in this direction.
    exchangeSheet(options, const_cast<COptSheet&>(sheet), false);
}

} // namespace searchtool
