#include "searchtool/ui/ResultsList.h"

#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/output/ResultsWriter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace searchtool;

namespace {
using searchtool::test::app;
using R = ResultsModel::Role;
} // namespace

TEST(ResultsList, ModelShowsLinesWithTheHitMarked)
{
    app();
    CResultsList list;
    list.m_bShowTree = 0;
    list.ApplySettings();
    list.AddString(FileLine("/data/a.txt"));
    list.AddString(HitLine(LinePrefix(7), "say ", "needle", " here"));
    list.AddString(StatusLine("No occurrences found!"));
    list.AddString(TotalsLine("Found 1 occurrences."));
    list.AddString("Cannot open file a.txt");
    EXPECT_EQ(list.GetCount(), 5); // the store sees the lines at once
    QApplication::processEvents(); // the view is told from the event loop
    ResultsModel* m = list.resultsModel();
    ASSERT_EQ(m->rowCount(), 5);

    struct Want
    {
        const char* display;
        ResultLineKind kind;
        QPoint hit;
    };
    const Want want[] = {
        {"Processing file : /data/a.txt", ResultLineKind::File, {-1, 0}},
        {"Line   7 - say needle here", ResultLineKind::Hit, {15, 6}},
        {"No occurrences found!", ResultLineKind::Hit, {21, 0}},
        {"Found 1 occurrences.", ResultLineKind::Totals, {-1, 0}},
        {"Cannot open file a.txt", ResultLineKind::Plain, {-1, 0}},
    };
    for (int i = 0; i < 5; ++i) {
        QModelIndex ix = m->index(i);
        EXPECT_EQ(m->data(ix, Qt::DisplayRole).toString(), want[i].display);
        EXPECT_EQ(m->data(ix, R::LineKindRole).toInt(), int(want[i].kind)) << i;
        EXPECT_EQ(m->data(ix, R::HitRangeRole).toPoint(), want[i].hit) << i;
    }
    std::string text;
    list.GetText(1, text);
    EXPECT_EQ(text, HitLine(LinePrefix(7), "say ", "needle", " here"));
    list.GetText(99, text);
    EXPECT_EQ(text, "");
    list.GetText(-1, text);
    EXPECT_EQ(text, "");

    // Hit data set by the run, and the text total.
    list.SetHitData(1, 4, 6);
    int64_t col = 0, len = 0;
    ASSERT_TRUE(list.GetHitData(1, col, len));
    EXPECT_EQ(col, 4);
    EXPECT_EQ(len, 6);
    EXPECT_FALSE(list.GetHitData(0, col, len));
    int64_t total = 0;
    for (int i = 0; i < 5; ++i) {
        list.GetText(i, text);
        total += int64_t(text.size());
    }
    EXPECT_EQ(list.m_nTotalChars, total);

    // Insert and delete keep texts, totals and hit data in step.
    list.InsertString(1, "inserted");
    list.GetText(2, text);
    EXPECT_EQ(text, HitLine(LinePrefix(7), "say ", "needle", " here"));
    ASSERT_TRUE(list.GetHitData(2, col, len));
    list.DeleteString(0);
    list.GetText(0, text);
    EXPECT_EQ(text, "inserted");
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(list.m_nTotalChars, total + 8 - int64_t(FileLine("/data/a.txt").size()));

    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.m_nTotalChars, 0);
    EXPECT_EQ(m->rowCount(), 0);
}

TEST(ResultsList, CollapsedTreeKeepsHitLinesInTheFileSubList)
{
    app();
    CResultsList list;
    list.m_bShowTree = 1;
    list.m_bTreeClosed = 1;
    list.ApplySettings();
    EXPECT_GT(list.textIndent(), 0);
    list.AddString("Plain line first");
    EXPECT_EQ(list.AddString(HitLine(LinePrefix(1), "", "orphan", "")), 1); // no file above: stays visible
    EXPECT_EQ(list.AddString(FileLine("/d/a.txt")), 2);
    EXPECT_EQ(list.AddString(HitLine(LinePrefix(2), "", "x", "")), 2);
    list.SetHitData(2, 0, 1); // the run's hit data of a folded line does not land on the file line
    int64_t col = 0, len = 0;
    EXPECT_FALSE(list.GetHitData(2, col, len));
    EXPECT_EQ(list.AddString(HitLine(LinePrefix(3), "", "y", "")), 2);
    EXPECT_EQ(list.AddString(FileLine("/d/b.txt")), 3);
    QApplication::processEvents();
    EXPECT_EQ(list.GetCount(), 4);
    ASSERT_NE(list.GetSubList(2), nullptr);
    EXPECT_EQ(list.GetSubList(2)->size(), 2u);
    EXPECT_TRUE(list.resultsModel()->data(list.resultsModel()->index(2), R::HasSubListRole).toBool());
    EXPECT_FALSE(list.resultsModel()->data(list.resultsModel()->index(1), R::HasSubListRole).toBool());
    std::string text;
    list.GetText(3, text);
    EXPECT_EQ(text, FileLine("/d/b.txt")); // visible lines only

    // The tree operations take a sub-list out and put its lines into the list.
    auto sub = list.TakeSubList(2);
    ASSERT_TRUE(sub);
    for (size_t i = 0; i < sub->size(); ++i)
        list.InsertString(3 + int64_t(i), (*sub)[i]);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetSubList(2), nullptr);
}

TEST(ResultsList, HitBoxAddsToTheItemHeightAndPaintingReadsEveryKind)
{
    app();
    CResultsList list;
    list.resize(400, 200);
    const int h0 = list.itemHeight();
    list.SetHitBox(1);
    EXPECT_EQ(list.itemHeight(), h0 + 2);
    list.SetHitBox(0);
    EXPECT_EQ(list.itemHeight(), h0);
    list.SetHitBox(1);
    list.AddString(FileLine("/d/a.txt"));
    list.AddString(HitLine(LinePrefix(1), "a", "b", "c"));
    list.AddString(std::string("broken hit ") + std::string(HitStartMarker) + "no end");
    list.AddString(TotalsLine("t"));
    list.show();
    QApplication::processEvents();
    QImage img(list.size(), QImage::Format_ARGB32);
    list.render(&img); // every kind goes through the delegate without reading outside its line
    EXPECT_FALSE(img.isNull());
}

TEST(ResultsList, ManyLinesCostLittleMoreThanTheirText)
{
    app();
    CResultsList list;
    list.m_bShowTree = 0;
    list.ApplySettings();
    const std::string line = HitLine(LinePrefix(123), "some context ", "hit", " more context");
    for (int i = 0; i < 100000; ++i)
        list.AddString(line);
    QApplication::processEvents();
    EXPECT_EQ(list.resultsModel()->rowCount(), 100000);
    // Text plus one offset a line, with the vectors' growth slack.
    EXPECT_LT(list.storeBytes(), size_t(100000) * (line.size() + 8) * 2 + 4096);
}

TEST(ResultsList, FindGoesLineByLineWithoutWrapping)
{
    app();
    CResultsList list;
    list.m_bShowTree = 0;
    list.ApplySettings();
    for (const char* t : {"alpha needle", "nothing", "Needle at start", "last needle here"})
        list.AddString(t);
    QApplication::processEvents();
    list.setCurrentIndex(list.resultsModel()->index(0));

    struct Step
    {
        bool down, matchCase;
        bool found;
        int64_t line, start;
    };
    const Step steps[] = {
        {true, false, true, 0, 6},  // from the caret line, position 0 on
        {true, false, true, 2, 0},  // case-blind: "Needle"
        {true, true, true, 3, 5},   // with case: skips nothing here
        {true, true, false, 3, 5},  // past the last line: no wrap, the match stays
        {false, false, true, 2, 0}, // up from column 5 of line 3 continues on line 2
        {false, false, true, 0, 6}, // up from column 0 goes on to the line above
        {false, false, false, 0, 6},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list.FindNext("needle", s.down, s.matchCase), s.found);
        EXPECT_EQ(list.m_nFoundItem, s.line);
        EXPECT_EQ(list.m_nFoundStart, s.start);
        EXPECT_EQ(list.currentIndex().row(), int(s.line));
    }
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);

    // The dialog opens with the matched text, and again with its text unchanged.
    list.ShowFindDialog(true);
    ASSERT_NE(list.findDialog(), nullptr);
    EXPECT_EQ(list.findDialog()->findWhat(), "needle");
    list.findDialog()->setFindWhat("typed");
    list.ShowFindDialog(true);
    EXPECT_EQ(list.findDialog()->findWhat(), "typed");
    list.findDialog()->close();
}

TEST(ResultsList, ExtentFollowsTheWidestLine)
{
    app();
    CResultsList list;
    list.m_bShowTree = 0;
    list.ApplySettings();
    list.resize(200, 100);
    list.AddString("short");
    const int small = list.extent();
    list.AddString(std::string(300, 'w'));
    EXPECT_GT(list.extent(), small);
    list.DeleteString(1);
    EXPECT_EQ(list.extent(), small);
}

TEST(ResultsList, TheRunsWriterListsAcceptedFilesOnly)
{
    app();
    CResultsList list;
    list.m_bShowTree = 0;
    list.ApplySettings();
    ResultsWriter writer(&list);
    writer.ResetSpool(); // a file is undecided until the run accepts it

    writer.m_strPendingFile = "/d/rejected.txt";
    std::string header, hit = HitLine(LinePrefix(1), "", "x", "");
    ASSERT_TRUE(writer.TakeFileHeader(header));
    writer.AddLine(nullptr, header);
    writer.AddLine(nullptr, hit);
    EXPECT_EQ(list.GetCount(), 0);
    writer.ClearSpool(); // rejected: nothing reaches the list

    writer.m_strPendingFile = "/d/accepted.txt";
    ASSERT_TRUE(writer.TakeFileHeader(header));
    writer.AddLine(nullptr, header);
    hit = HitLine(LinePrefix(2), "a ", "y", " b");
    writer.AddLine(nullptr, hit);
    writer.FinishOutput(nullptr);
    ASSERT_EQ(list.GetCount(), 2);
    std::string text;
    list.GetText(0, text);
    EXPECT_EQ(text, FileLine("/d/accepted.txt"));

    // Without a spool a hit line goes straight in, with its column and length.
    std::string direct = HitLine(LinePrefix(3), "12", "hit", "");
    const int64_t at = writer.AddHitLine(nullptr, direct, 2, 3);
    ASSERT_EQ(at, 2);
    int64_t col = 0, len = 0;
    ASSERT_TRUE(list.GetHitData(at, col, len));
    EXPECT_EQ(col, 2);
    EXPECT_EQ(len, 3);
    QApplication::processEvents();
    EXPECT_EQ(list.resultsModel()->data(list.resultsModel()->index(2), Qt::DisplayRole).toString(),
              "Line   3 - 12hit");
}

// The real path of a file line that shows it otherwise stays with that line while lines come and go and
// the tree closes and opens, and goes with the line when it is deleted.
TEST(ResultsList, ARealFilePathStaysWithItsLine)
{
    app();
    CResultsList list;
    list.m_bShowTree = 1;
    list.ApplySettings();
    ResultsWriter writer(&list);
    const std::string odd = "/d/b\x01.txt";
    for (const std::string path : {"/d/a.txt", odd.c_str(), "/d/b?.txt"}) {
        writer.m_strPendingFile = path;
        std::string header, one = HitLine(LinePrefix(1), "", "x", ""),
                            two = HitLine(LinePrefix(2), "", "x", "");
        ASSERT_TRUE(writer.TakeFileHeader(header));
        writer.AddLine(nullptr, header);
        writer.AddLine(nullptr, one);
        writer.AddLine(nullptr, two);
    }
    auto files = [&] {
        std::vector<std::string> out;
        list.CollectAllFileNames(out);
        return out;
    };
    auto fileOfLastLine = [&] {
        std::string path;
        list.GetHitFile(path, list.GetCount() - 1);
        return path;
    };
    auto oddLine = [&] {
        for (int64_t i = 0; i < list.GetCount(); ++i) {
            std::string text;
            list.GetText(i, text);
            if (text == FileLine(odd))
                return i;
        }
        return int64_t(-1);
    };
    const std::vector<std::string> all = {"/d/a.txt", odd, "/d/b?.txt"};
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"as listed", [] {}},
        {"first file closed", [&] { list.Collapse(0); }},
        {"all closed", [&] { list.CollapseAll(); }},
        {"first file open", [&] { list.Expand(0); }},
        {"all open", [&] { list.ExpandAll(); }},
        {"a line inserted above", [&] { list.InsertString(0, "a plain line"); }},
        {"a line deleted above", [&] { list.DeleteString(0); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_EQ(files(), all) << what;
        std::string path;
        EXPECT_EQ(list.GetHitFile(path, oddLine() + (list.GetSubList(oddLine()) ? 0 : 2)), 0) << what;
        EXPECT_EQ(path, odd) << what;
    }
    EXPECT_EQ(fileOfLastLine(), "/d/b?.txt");
    list.DeleteString(oddLine());
    EXPECT_EQ(files(), (std::vector<std::string>{"/d/a.txt", "/d/b?.txt"}));
}
