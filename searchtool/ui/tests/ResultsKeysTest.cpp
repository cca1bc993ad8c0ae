// The results list towards the user: its key table and mouse, recognising hits, opening a line's file
// (every program started from an argument vector), the tree and the files collected for other commands.
#include "searchtool/ui/ResultsList.h"

#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/walk/FileList.h"
#include "searchtool/res/StringTable.h"
#include "searchtool/ui/DialogSupport.h"
#include "searchtool/ui/FileOpsDlg.h"
#include "searchtool/ui/ViewContextDlg.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace searchtool;

namespace {

using test::RecordingPrompter;

struct AppFirst
{
    AppFirst() { test::app(); }
};

// A list of two files with hits, a status line and a totals line, drawn with its tree.
struct Fixture : AppFirst
{
    CResultsList list;
    RecordingPrompter prompts;
    std::vector<std::vector<std::string>> started; // every argument vector the list started
    std::vector<std::string> openedDocuments;
    bool startWorks = true;

    Fixture()
    {
        setPrompter(&prompts);
        list.resize(600, 300);
        list.show();
        list.AddString("Search String: needle");                            // 0
        list.AddString(FileLine("/d/My Files/a $(rm -rf x) \"q\".txt"));    // 1
        list.AddString(HitLine(LinePrefix(12), "say ", "needle", " here")); // 2
        list.SetHitData(2, 4, 6);
        list.AddString(HitLine(LinePrefix(20), "", "needle", ""));    // 3
        list.AddString(StatusLine("No occurrences found!"));          // 4
        list.AddString(FileLine("/d/b.bat"));                         // 5
        list.AddString(HitLine(OffsetPrefix(0x1A0), "", "1234", "")); // 6
        list.SetHitData(6, 0, 4);
        list.AddString(TotalsLine("Searched 2 file(s), found 3 occurrences in 2 file(s)")); // 7
        list.resultsModel()->flushPending();
        list.m_launcher.start = [this](const std::vector<std::string>& argv, int* code) {
            started.push_back(argv);
            *code = startWorks ? 0 : 2;
            return startWorks;
        };
        list.m_launcher.association = [](const std::string& path) {
            return path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0 ? "viewer.desktop" : "";
        };
        list.m_launcher.launchable = [](const std::string&) { return false; };
        list.m_launcher.open = [this](const std::string& path) {
            openedDocuments.push_back(path);
            return true;
        };
    }
    ~Fixture()
    {
        setPrompter(nullptr);
        setModalRunner({});
    }
    void caret(int row)
    {
        list.selectionModel()->setCurrentIndex(
            list.model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&list, &e);
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& ix : list.selectionModel()->selectedRows())
            rows.push_back(ix.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int64_t i = 0; i < list.GetCount(); ++i) {
            std::string t;
            list.GetText(i, t);
            out.push_back(t);
        }
        return out;
    }
    QPoint rowPoint(int row, int x) const
    {
        return QPoint(x, list.visualRect(list.model()->index(row, 0)).center().y());
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(type, at, list.viewport()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &e);
    }
};

} // namespace

TEST(ResultsKeys, TheKeyTable)
{
    Fixture f;
    const std::vector<std::string> all = f.texts();

    // F4 and F5: the next and previous file line becomes the only selected line; none further does nothing.
    struct Move
    {
        int key;
        int from;
        int to;
    };
    for (const Move& m : {Move{Qt::Key_F4, 2, 5}, Move{Qt::Key_F4, 5, 5}, Move{Qt::Key_F5, 6, 5},
                          Move{Qt::Key_F5, 1, 1}, Move{Qt::Key_F4, 0, 1}}) {
        f.caret(m.from);
        f.key(m.key);
        EXPECT_EQ(f.list.CaretLine(), m.to) << m.key << " from " << m.from;
        EXPECT_EQ(f.selectedRows(), std::vector<int>{m.to});
    }

    // Keypad - and + close and open the caret line's file; the hit data survives the trip.
    f.caret(1);
    f.key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(f.list.GetCount(), 5);
    ASSERT_NE(f.list.GetSubList(1), nullptr);
    EXPECT_EQ(f.list.GetSubList(1)->size(), 3u); // two hits and the status line
    f.key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(f.texts(), all);
    int64_t column = 0, length = 0;
    ASSERT_TRUE(f.list.GetHitData(2, column, length));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(length, 6);
    // Space toggles; a plain "-" is no tree key.
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.list.GetCount(), 5);
    f.caret(1);
    f.key(Qt::Key_Space);
    EXPECT_EQ(f.texts(), all);
    f.caret(1);
    f.key(Qt::Key_Minus);
    EXPECT_EQ(f.texts(), all);
    // With Ctrl: every file at once.
    f.key(Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_EQ(f.list.GetCount(), 4);
    EXPECT_NE(f.list.GetSubList(2), nullptr);
    f.key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_EQ(f.texts(), all);
    ASSERT_TRUE(f.list.GetHitData(6, column, length));
    EXPECT_EQ(length, 4);

    // Ctrl+C copies the selected lines.
    f.caret(2);
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), f.list.ClipboardText());

    // Delete, F7 and F8 open File Operations preset to delete, move and copy, over the selected files.
    std::vector<int> operations;
    std::vector<std::string> files;
    setModalRunner([&](QDialog& d) {
        auto* ops = dynamic_cast<CFileOpsDlg*>(&d);
        if (ops) {
            operations.push_back(ops->m_nOperation);
            files = *ops->m_pFiles;
        }
        return int(QDialog::Rejected);
    });
    f.list.m_fileOperationRoots = [] { return std::vector<std::string>{"/d/"}; };
    f.caret(6);
    for (int k : {Qt::Key_Delete, Qt::Key_F7, Qt::Key_F8})
        f.key(k);
    EXPECT_EQ(operations, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(files, std::vector<std::string>{"/d/b.bat"});
    // Not while a run is active.
    f.list.m_canAct = [] { return false; };
    f.key(Qt::Key_Delete);
    EXPECT_EQ(operations.size(), 3u);

    // Ctrl+A selects every line.
    f.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.selectedRows().size(), all.size());
}

TEST(ResultsKeys, FilesLoadedClosedKeepTheirHitsForWhenTheyOpen)
{
    AppFirst app;
    CResultsList list;
    list.m_bTreeClosed = 1;
    list.ApplySettings();
    list.AddString(FileLine("/d/a.txt"));
    const int64_t at = list.AddString(HitLine(LinePrefix(9), "x ", "needle", ""));
    list.SetHitData(at, 2, 6);
    ASSERT_EQ(list.GetCount(), 1);
    ASSERT_EQ(list.Expand(0), 1);
    int64_t column = 0, length = 0;
    ASSERT_TRUE(list.GetHitData(1, column, length));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(length, 6);
}

TEST(ResultsKeys, TheMouse)
{
    Fixture f;
    int opens = 0;
    QPoint menuAt;
    QObject::connect(&f.list, &CResultsList::openRequested, [&] { ++opens; });
    QObject::connect(&f.list, &CResultsList::contextMenuRequested, [&](const QPoint& p) { menuAt = p; });
    const int tree = f.list.textIndent();
    ASSERT_GT(tree, 0);

    // A click into the tree column closes and opens that file.
    f.mouse(QEvent::MouseButtonPress, f.rowPoint(1, tree / 2));
    f.mouse(QEvent::MouseButtonRelease, f.rowPoint(1, tree / 2));
    EXPECT_NE(f.list.GetSubList(1), nullptr);
    f.mouse(QEvent::MouseButtonPress, f.rowPoint(1, tree / 2));
    f.mouse(QEvent::MouseButtonRelease, f.rowPoint(1, tree / 2));
    EXPECT_EQ(f.list.GetSubList(1), nullptr);

    // A double click on the text opens the line; in the tree column it does not.
    f.mouse(QEvent::MouseButtonDblClick, f.rowPoint(2, tree + 40));
    EXPECT_EQ(opens, 1);
    f.mouse(QEvent::MouseButtonDblClick, f.rowPoint(3, tree / 2));
    EXPECT_EQ(opens, 1);

    // A right click moves the caret and keeps the selection; below the last line nothing happens.
    f.caret(2);
    const QPoint at = f.rowPoint(6, tree + 40);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.list.viewport(), &menu);
    EXPECT_EQ(f.list.CaretLine(), 6);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{2});
    EXPECT_EQ(menuAt, f.list.viewport()->mapToGlobal(at));
    menuAt = QPoint();
    const QPoint below(tree + 40, f.list.viewport()->height() - 2);
    QContextMenuEvent none(QContextMenuEvent::Mouse, below, f.list.viewport()->mapToGlobal(below));
    QApplication::sendEvent(f.list.viewport(), &none);
    EXPECT_TRUE(menuAt.isNull());
}

TEST(ResultsKeys, HitsAreKnownByTheirPrefixAtTheStartOfTheLine)
{
    Fixture f;
    f.list.AddString("Cannot open Line 12 - x.txt");   // 8: mentions a prefix, is none
    f.list.AddString(FileLine("/d/Line 3 - odd.txt")); // 9
    f.list.AddString(HitLine(LinePrefix(123456), "", "x", ""));
    struct Want
    {
        int row;
        int kind;
        int64_t number;
    };
    for (const Want& w : {Want{2, 1, 12}, Want{3, 1, 20}, Want{4, 3, 1}, Want{6, 2, 0x1A0}, Want{7, 3, 1},
                          Want{8, 3, 1}, Want{9, 3, 1}, Want{10, 1, 123456}, Want{0, 3, 1}}) {
        int64_t n = -5;
        EXPECT_EQ(f.list.GetHitPosition(w.row, n), w.kind) << w.row;
        EXPECT_EQ(n, w.number) << w.row;
    }
    // Stepping goes over text hits only.
    EXPECT_EQ(f.list.NextHitLine(2), 3);
    EXPECT_EQ(f.list.NextHitLine(3), 10);
    EXPECT_EQ(f.list.PrevHitLine(10), 3);
    EXPECT_EQ(f.list.PrevHitLine(2), -1);
    int64_t index = 2, length = 0, column = 0, line = 0;
    std::string path;
    EXPECT_EQ(f.list.TakeNextHit(index, path, length, column, line), 1);
    EXPECT_EQ(path, "/d/My Files/a $(rm -rf x) \"q\".txt");
    EXPECT_EQ(line, 12);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(index, 3);
    // A line without hit data: column 0 and the search text's length.
    f.list.m_nSearchLength = 6;
    EXPECT_EQ(f.list.TakePrevHit(index, path, length, column, line), 1);
    EXPECT_EQ(line, 20);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(index, 2);
    index = -1;
    EXPECT_EQ(f.list.TakeNextHit(index, path, length, column, line), 0);
}

TEST(ResultsKeys, OpeningStartsArgumentVectorsAndNeverRunsAFile)
{
    Fixture f;
    const std::string a = "/d/My Files/a $(rm -rf x) \"q\".txt";
    CViewContextDlg* shownDialog = nullptr;
    int64_t shownLine = 0;
    std::string shownFile;
    bool shownEditable = false;
    setModalRunner([&](QDialog& d) {
        if (auto* v = dynamic_cast<CViewContextDlg*>(&d)) {
            shownDialog = v;
            shownLine = v->m_nHitLine;
            shownFile = v->m_strFile;
            shownEditable = v->m_bEditable;
        }
        return int(QDialog::Rejected);
    });

    // Enter on a text hit of line 12 opens View Context at line 12, editable.
    f.caret(2);
    f.list.OpenSelected("gedit", true);
    ASSERT_NE(shownDialog, nullptr);
    EXPECT_EQ(shownLine, 12);
    EXPECT_EQ(shownFile, a);
    EXPECT_TRUE(shownEditable);
    // On the totals line nothing happens.
    shownDialog = nullptr;
    f.caret(7);
    f.list.OpenSelected("gedit", true);
    EXPECT_EQ(shownDialog, nullptr);
    EXPECT_TRUE(f.started.empty());

    // A ".bat" file line goes to the fallback viewer, never to the opener.
    f.caret(5);
    f.list.OpenSelected("/opt/Ed %PATH% -l%LINE%", true);
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0], (std::vector<std::string>{"/opt/Ed", "/d/b.bat"}));
    EXPECT_TRUE(f.openedDocuments.empty());
    // A document type the desktop knows goes to the opener.
    f.list.AddString(FileLine("/d/report.pdf"));
    f.list.resultsModel()->flushPending();
    f.caret(8);
    f.list.OpenWithAssociatedViewer("gedit");
    EXPECT_EQ(f.openedDocuments, std::vector<std::string>{"/d/report.pdf"});
    // No association and no fallback: said so.
    f.caret(1);
    f.list.OpenWithAssociatedViewer("");
    EXPECT_EQ(f.prompts.texts.back(), strings().text(2044));

    // The default viewer with the path and the line inside their own arguments; the path is one argument
    // whatever it holds.
    f.started.clear();
    f.caret(2);
    f.list.OpenWithDefaultViewer("\"/opt/My Ed/ed\" %PATH% -l%LINE%");
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0], (std::vector<std::string>{"/opt/My Ed/ed", a, "-l12"}));
    f.list.OpenWithDefaultViewer("less");
    EXPECT_EQ(f.started.back(), (std::vector<std::string>{"less", a}));
    f.list.OpenWithDefaultViewer("view --file=%path% +%line%");
    EXPECT_EQ(f.started.back(), (std::vector<std::string>{"view", "--file=" + a, "+12"}));

    // Binary hits: the hex viewer with start and end; a failed start says where to get it.
    f.started.clear();
    f.caret(6);
    f.list.m_strBinaryEditor.clear();
    f.list.OpenSelected("", true);
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0], (std::vector<std::string>{"NIBBLET", "/d/b.bat", "-S416", "-E420"}));
    f.startWorks = false;
    f.list.ViewContext("", true);
    EXPECT_EQ(f.prompts.texts.back(), strings().text(2162));
    f.startWorks = true;
    f.list.ViewContext("hexed --from=%START% --len=%LENGTH% --to=%end% %PATH%", true);
    EXPECT_EQ(f.started.back(),
              (std::vector<std::string>{"hexed", "--from=416", "--len=4", "--to=420", "/d/b.bat"}));

    // Open with: the chosen program and the path; a failure names the command.
    f.list.m_launcher.chooseViewer = [](QWidget*) { return std::string("/usr/bin/less"); };
    f.caret(2);
    f.list.OpenWith();
    EXPECT_EQ(f.started.back(), (std::vector<std::string>{"/usr/bin/less", a}));
    f.startWorks = false;
    f.list.OpenWith();
    EXPECT_EQ(f.prompts.texts.back().substr(0, 16), "Error 2 shelling");
    f.list.m_launcher.chooseViewer = [](QWidget*) { return std::string(); };
    const size_t count = f.started.size();
    f.list.OpenWith();
    EXPECT_EQ(f.started.size(), count);
}

TEST(ResultsKeys, FilesOfTheSelectedOrOfAllLines)
{
    Fixture f;
    f.list.AddString(FileLine("/d/arch.zip | sub/x.txt"));
    f.list.AddString(HitLine(LinePrefix(1), "", "needle", ""));
    f.list.resultsModel()->flushPending();
    auto select = [&](std::initializer_list<int> rows) {
        f.list.clearSelection();
        for (int r : rows)
            f.list.selectionModel()->select(f.list.model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    const std::string a = "/d/My Files/a $(rm -rf x) \"q\".txt";
    std::vector<std::string> names;
    select({9, 2, 3, 6});
    EXPECT_EQ(f.list.CollectSelectedFileNames(names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{a, "/d/b.bat", "/d/arch.zip | sub/x.txt"}));
    select({0});
    EXPECT_EQ(f.list.CollectSelectedFileNames(names), 0); // the header belongs to no file
    select({6});
    EXPECT_EQ(f.list.CollectSelectedFileNames(names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"/d/b.bat"});
    EXPECT_EQ(f.list.CollectAllFileNames(names), 3);

    CFileList list;
    select({4, 5});
    EXPECT_EQ(f.list.CollectSelectedFiles(list), 2);
    std::string first;
    ASSERT_TRUE(list.Pool().Next(first));
    EXPECT_EQ(first, a);
    EXPECT_EQ(f.list.CollectAllFiles(list), 3);
}
