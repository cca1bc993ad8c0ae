// The dialogs opened from the results: View Context (saves compared byte for byte), File Operations on a
// fixture tree, and Touch.
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/ResultsList.h"
#include "searchtool/ui/TouchDlg.h"
#include "searchtool/ui/ViewContextDlg.h"

#include "platform/files/FileStatus.h"
#include "platform/locale/Locale.h"
#include "platform/registry/Store.h"
#include "searchtool/engine/base/ProgramKey.h"
#include "searchtool/engine/files/WorkFiles.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/ui/DialogSupport.h"

#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

using namespace searchtool;
namespace fs = std::filesystem;
using test::slurp;
using test::spit;

namespace {

// Answers the boxes from a queue (then with their defaults) and remembers every text.
class AnsweringPrompter : public Prompter
{
public:
    MsgAnswer ask(const std::string& text, MsgIcon, MsgButtons, MsgAnswer d) override
    {
        texts.push_back(text);
        if (answers.empty())
            return d;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<MsgAnswer> answers;
    std::vector<std::string> texts;
};

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::app();
        loc::setLocale("en_US");
        root = fs::absolute("dialogs_tree");
        fs::remove_all(root);
        fs::create_directories(root);
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        setPrompter(nullptr);
        setModalRunner({});
        loc::setLocale("");
        fs::remove_all(root);
    }
    std::string path(const std::string& rel) const { return (root / rel).string(); }

    fs::path root;
    AnsweringPrompter prompts;
};

std::string numbered(int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += "line " + std::to_string(i) + " of the file\n";
    return s;
}

// Replaces the text of one line of the field, as typing would.
void editLine(CViewContextDlg& dlg, int line, const QString& text)
{
    QTextBlock b = dlg.m_pEdit->document()->findBlockByNumber(line);
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(text);
}

} // namespace

TEST_F(DialogsTest, ViewContextShowsTheWindowAroundTheHitAndSavesOnlyWhatWasEdited)
{
    const std::string file = numbered(1, 30);
    spit(root / "a.txt", file);
    CViewContextDlg dlg(path("a.txt"), 3, 5, nullptr, true, 3, 5);
    dlg.show();
    EXPECT_NE(dlg.m_pLabel->text().indexOf("(&lines 1-11)"), -1) << dlg.m_pLabel->text().toStdString();
    EXPECT_FALSE(dlg.m_pPageUp->isEnabled());
    EXPECT_TRUE(dlg.m_pPageDown->isEnabled());
    EXPECT_EQ(dlg.m_pEdit->document()->blockCount(), 11);
    EXPECT_EQ(dlg.m_pEdit->textCursor().selectedText(), "3 o"); // "line 3 of": column 5, 3 bytes

    // One line edited and saved: the file changes there and nowhere else; bare LF stays bare LF.
    editLine(dlg, 3, "the fourth line, edited");
    dlg.OnSave();
    std::string want = numbered(1, 3) + "the fourth line, edited\n" + numbered(5, 30);
    EXPECT_EQ(slurp(root / "a.txt"), want);
    // A second save after the first is as exact.
    editLine(dlg, 0, "first");
    dlg.m_pEdit->appendPlainText("");
    dlg.OnSave();
    want =
        "first\n" + numbered(2, 3) + "the fourth line, edited\n" + numbered(5, 11) + "\n" + numbered(12, 30);
    EXPECT_EQ(slurp(root / "a.txt"), want);
    EXPECT_TRUE(prompts.texts.empty());

    // Paging without a change asks nothing; with one it asks (No: nothing saved, the page turns).
    dlg.OnPageDown();
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_NE(dlg.m_pLabel->text().indexOf("(&lines 12-22)"), -1) << dlg.m_pLabel->text().toStdString();
    editLine(dlg, 1, "changed but not kept");
    dlg.OnPageDown();
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_EQ(prompts.texts[0], "Save changes?");
    EXPECT_EQ(slurp(root / "a.txt"), want);
    dlg.OnPageUp();
    dlg.OnPageUp();
    EXPECT_NE(dlg.m_pLabel->text().indexOf("(&lines 1-11)"), -1) << dlg.m_pLabel->text().toStdString();
    EXPECT_EQ(dlg.m_pEdit->document()->findBlockByNumber(0).text(), "first");
    dlg.m_pCancel->click();
    const auto stored = registry::currentUser().string(std::string(kProgramRegistryKey) + "\\Options",
                                                       "View Context Position");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(std::count(stored->begin(), stored->end(), ','), 3);
}

TEST_F(DialogsTest, ViewContextKeepsEachLinesOwnEndingAndTheFileEnd)
{
    spit(root / "crlf.txt", "one\r\ntwo\r\nthree\nfour\r\nlast without end");
    CViewContextDlg dlg(path("crlf.txt"), 4, 0, nullptr, true, 4, 5);
    dlg.show();
    EXPECT_FALSE(dlg.m_pPageDown->isEnabled()); // the window reaches the end
    EXPECT_EQ(dlg.m_pEdit->document()->blockCount(), 5);
    EXPECT_EQ(dlg.m_pEdit->document()->findBlockByNumber(0).text(), "one"); // no CR in sight
    editLine(dlg, 1, "TWO");
    editLine(dlg, 4, "last, still without end");
    dlg.OnSave();
    EXPECT_EQ(slurp(root / "crlf.txt"), "one\r\nTWO\r\nthree\nfour\r\nlast, still without end");
}

TEST_F(DialogsTest, ViewContextAsksBeforeWritingAProtectedOrChangedFile)
{
    spit(root / "ro.txt", numbered(1, 5));
    ::chmod(path("ro.txt").c_str(), 0444);
    {
        CViewContextDlg dlg(path("ro.txt"), 2, 0, nullptr, true, 4, 5);
        dlg.show();
        editLine(dlg, 0, "edited");
        dlg.OnSave(); // "Change anyway?" answered No
        ASSERT_EQ(prompts.texts.size(), 1u);
        EXPECT_NE(prompts.texts[0].find("Change anyway?"), std::string::npos);
        EXPECT_EQ(slurp(root / "ro.txt"), numbered(1, 5));
        prompts.answers = {MsgAnswer::Yes};
        dlg.OnSave();
        EXPECT_EQ(slurp(root / "ro.txt"), "edited\n" + numbered(2, 5));
        struct stat st
        {
        };
        ::stat(path("ro.txt").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }

    // Changed on disk after it was shown: not overwritten without asking.
    spit(root / "b.txt", numbered(1, 5));
    CViewContextDlg dlg(path("b.txt"), 2, 0, nullptr, true, 4, 5);
    dlg.show();
    spit(root / "b.txt", "someone else wrote this\n" + numbered(1, 5));
    editLine(dlg, 0, "mine");
    prompts.texts.clear();
    EXPECT_FALSE(dlg.SaveContext(false));
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find("has changed on disk"), std::string::npos);
    EXPECT_EQ(slurp(root / "b.txt"), "someone else wrote this\n" + numbered(1, 5));
    // Even when told to, the lines must still stand where they were shown.
    prompts.answers = {MsgAnswer::Yes};
    EXPECT_FALSE(dlg.SaveContext(false));
    EXPECT_NE(prompts.texts.back().find("no longer at their place"), std::string::npos);
    EXPECT_EQ(slurp(root / "b.txt"), "someone else wrote this\n" + numbered(1, 5));
}

TEST_F(DialogsTest, ViewContextScrollsToAFarHitAndStepsThroughTheListsHits)
{
    spit(root / "wide.txt", std::string(100, 'x') + "HIT" + std::string(200, 'y') + "\n");
    {
        CViewContextDlg dlg(path("wide.txt"), 1, 100, nullptr, true, 3, 5);
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.m_pEdit->textCursor().selectedText(), "HIT");
        const int charWidth = dlg.m_pEdit->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        EXPECT_EQ(dlg.m_pEdit->horizontalScrollBar()->value(), 60 * charWidth);
    }

    spit(root / "a.txt", numbered(1, 40));
    spit(root / "b.txt", numbered(1, 40));
    CResultsList list;
    list.AddString(FileLine(path("a.txt")));
    list.AddString(HitLine(LinePrefix(3), "", "line 3", ""));
    list.SetHitData(1, 0, 6);
    list.AddString(FileLine(path("b.txt")));
    list.AddString(HitLine(LinePrefix(30), "", "line 30", ""));
    list.SetHitData(3, 0, 7);
    CViewContextDlg dlg(path("a.txt"), 3, 0, nullptr, true, 6, 5);
    dlg.SetHit(1, &list);
    dlg.show();
    EXPECT_FALSE(dlg.m_pPrev->isEnabled());
    EXPECT_TRUE(dlg.m_pNext->isEnabled());
    dlg.OnNextHit();
    EXPECT_EQ(dlg.m_strFile, path("b.txt"));
    EXPECT_EQ(dlg.m_nHitLine, 30);
    EXPECT_NE(dlg.m_pLabel->text().indexOf("(&lines 25-35)"), -1);
    EXPECT_EQ(dlg.m_pEdit->textCursor().selectedText(), "line 30");
    EXPECT_TRUE(dlg.m_pPrev->isEnabled());
    EXPECT_FALSE(dlg.m_pNext->isEnabled());
    dlg.OnPrevHit();
    EXPECT_EQ(dlg.m_strFile, path("a.txt"));
    EXPECT_EQ(dlg.m_nHitLine, 3);
}

TEST_F(DialogsTest, FileOperationsMoveTheSelectedFilesAndSayWhatWasNotDone)
{
    spit(root / "web/a/b.htm", "b");
    spit(root / "web/c.htm", "c");
    spit(root / "web/d.htm", "d");
    const std::vector<std::string> files = {path("web/a/b.htm"), path("web/c.htm"), path("web/d.htm")};
    const std::vector<std::string> roots = {path("web")};
    CFileOpsDlg dlg(&files, &roots);
    dlg.show();
    EXPECT_EQ(dlg.list()->selectionModel()->selectedRows().size(), 3);
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("1108")->isChecked());

    // Copy without a destination: said, and the dialog stays.
    dlg.findChild<QRadioButton*>("1104")->setChecked(true);
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(prompts.texts.back(), "Path not found");
    EXPECT_TRUE(dlg.isVisible());

    // Move two of the three, keeping the folders below the search folder.
    dlg.findChild<QRadioButton*>("1105")->setChecked(true);
    dlg.findChild<QLineEdit*>("1107")->setText(QString::fromStdString(path("out")));
    dlg.list()->selectionModel()->select(dlg.list()->model()->index(2, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    prompts.texts.clear();
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.texts.empty());
    EXPECT_EQ(slurp(root / "out/a/b.htm"), "b");
    EXPECT_EQ(slurp(root / "out/c.htm"), "c");
    EXPECT_FALSE(fs::exists(root / "web/c.htm"));
    EXPECT_EQ(slurp(root / "web/d.htm"), "d"); // deselected: untouched
    EXPECT_FALSE(fs::exists(root / "out/d.htm"));

    // A move that fails halfway through its copy (a full disk): the file stays, and the user hears which.
    spit(root / "web/e.htm", "e");
    const std::vector<std::string> more = {path("web/e.htm"), path("web/d.htm")};
    CFileOpsDlg full(&more, &roots);
    full.m_bAlwaysCopy = true;
    full.m_nOperation = 1;
    full.m_strDest = path("out");
    full.show();
    SetWriteFaultHookForTesting([&](const std::string& dest, uint64_t, std::size_t) {
        return dest == path("out/e.htm") ? ENOSPC : 0;
    });
    full.findChild<QPushButton*>("1")->click();
    SetWriteFaultHookForTesting({});
    ASSERT_EQ(full.m_problems.size(), 1u);
    EXPECT_NE(prompts.texts.back().find(path("web/e.htm") + " is still at its old place"), std::string::npos)
        << prompts.texts.back();
    EXPECT_EQ(slurp(root / "web/e.htm"), "e");
    EXPECT_FALSE(fs::exists(root / "out/e.htm"));
    EXPECT_EQ(slurp(root / "out/d.htm"), "d");
    EXPECT_FALSE(fs::exists(root / "web/d.htm"));
}

TEST_F(DialogsTest, TouchSetsTimesAndAttributesAsChosen)
{
    spit(root / "x.txt", "x");
    spit(root / "y.txt", "y");
    ::chmod(path("y.txt").c_str(), 0444);
    const std::vector<std::string> names = {path("x.txt"), path("y.txt")};
    auto mtime = [&](const std::string& p) {
        files::FileStatus st;
        files::readStatus(p, st);
        return st.lastWriteTime;
    };
    auto attributes = [&](const std::string& p) { return files::readAttributes(p).value_or(0); };
    files::FileTime entered = 0;
    files::calendarToFileTime({2024, 1, 2, 10, 30, 0, 0}, entered);
    const files::FileTime enteredUtc = files::localToUtc(entered);

    // Each run of the dialog: what the test does in it, then OK.
    std::function<void(CTouchDlg&)> fill;
    CTouchDlg* seen = nullptr;
    setModalRunner([&](QDialog& d) {
        auto* t = dynamic_cast<CTouchDlg*>(&d);
        if (!t)
            return int(QDialog::Rejected);
        seen = t;
        d.show();
        fill(*t);
        t->findChild<QPushButton*>("1")->click();
        return d.result();
    });

    // Preset: read-only differs between the files; none is hidden or system. Choice 0 sets the time and
    // leaves every attribute, whatever the boxes say.
    fill = [&](CTouchDlg& t) {
        EXPECT_EQ(t.m_pReadOnly->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(t.m_pHidden->checkState(), Qt::Unchecked);
        EXPECT_EQ(t.m_pSystem->checkState(), Qt::Unchecked);
        EXPECT_TRUE(t.m_pMode[0]->isChecked());
        EXPECT_FALSE(t.m_pCreation->isEnabled());
        EXPECT_NE(t.m_pCreation->toolTip().indexOf("cannot be set"), -1);
        t.m_pDate->setText(QString::fromStdString(loc::formatDate(2024, 1, 2)));
        t.m_pTime->setText(QString::fromStdString(loc::formatTime(10, 30, 0)));
        t.m_pReadOnly->setCheckState(Qt::Unchecked);
        t.m_pMode[0]->setChecked(true); // the click on the box above switched it to choice 1
    };
    EXPECT_EQ(TouchSelectedFiles(names, nullptr), 2);
    EXPECT_EQ(mtime(path("x.txt")), enteredUtc);
    EXPECT_EQ(mtime(path("y.txt")), enteredUtc);
    EXPECT_TRUE(attributes(path("y.txt")) & files::AttrReadOnly);

    // Clicking an attribute box under choice 0 switches to choice 1; all four left open changes nothing.
    fill = [&](CTouchDlg& t) {
        t.findChild<QCheckBox*>("1095")->click();
        EXPECT_TRUE(t.m_pMode[1]->isChecked());
        for (QCheckBox* b : {t.m_pReadOnly, t.m_pArchive, t.m_pHidden, t.m_pSystem})
            b->setCheckState(Qt::PartiallyChecked);
    };
    EXPECT_EQ(TouchSelectedFiles(names, nullptr), 2);
    EXPECT_EQ(mtime(path("x.txt")), enteredUtc);
    EXPECT_TRUE(attributes(path("y.txt")) & files::AttrReadOnly);
    EXPECT_FALSE(attributes(path("x.txt")) & files::AttrReadOnly);

    // Seconds move each file's own time (the entered date must still be valid); the access time too when
    // asked. Attributes: read-only cleared on both.
    fill = [&](CTouchDlg& t) {
        t.m_pMode[2]->setChecked(true);
        t.m_pSeconds->setText("3600");
        t.m_pAccess->setChecked(true);
        t.m_pReadOnly->setCheckState(Qt::Unchecked);
    };
    EXPECT_EQ(TouchSelectedFiles(names, nullptr), 2);
    EXPECT_EQ(mtime(path("x.txt")), enteredUtc + 3600 * files::kTicksPerSecond);
    EXPECT_FALSE(attributes(path("y.txt")) & files::AttrReadOnly);

    // A bad date keeps the dialog open with its message; Update puts today back and the other boxes as
    // they were at opening.
    fill = [&](CTouchDlg& t) {
        t.m_pDate->setText("13/45/2024");
        t.findChild<QPushButton*>("1")->click();
        EXPECT_TRUE(t.isVisible());
        EXPECT_EQ(prompts.texts.back().rfind("Invalid", 0), 0u) << prompts.texts.back();
        t.m_pHidden->setCheckState(Qt::Checked);
        t.findChild<QPushButton*>("3")->click();
        EXPECT_EQ(t.m_pHidden->checkState(), Qt::Unchecked);
        EXPECT_NE(t.m_pDate->text().toStdString(), "13/45/2024");
        t.m_pMode[1]->setChecked(true);
    };
    EXPECT_EQ(TouchSelectedFiles(names, nullptr), 2);

    // Files gone since the search: passed over without a word, and nothing preset from them.
    prompts.texts.clear();
    fill = [&](CTouchDlg& t) {
        EXPECT_EQ(t.m_pHidden->checkState(), Qt::PartiallyChecked);
        t.m_pMode[0]->setChecked(true);
    };
    EXPECT_EQ(TouchSelectedFiles({path("gone.txt")}, nullptr), 1);
    EXPECT_TRUE(prompts.texts.empty());
    seen = nullptr;
    EXPECT_EQ(TouchSelectedFiles({}, nullptr), 0);
    EXPECT_EQ(seen, nullptr);
}
