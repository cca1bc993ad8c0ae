/*
 * Checks how a result line travels from its marked form to the list and the output file. The line
 * builders put markers into the text, and the plain and HTML formatters turn those into hit marks
 * or tags. ResultsWriter passes a line straight to its sink and file, or holds it in a spool that
 * is later flushed, cleared or copied to another writer. The order of calls is options and run
 * header, BeginHtmlOutput, the lines, FinishOutput, then Close before the file is read back.
 */
#include "searchtool/engine/output/ResultsWriter.h"

#include "WalkTree.h"
#include "searchtool/engine/files/RunFiles.h"
#include "searchtool/engine/host/HeadlessSink.h"
#include "searchtool/engine/output/HtmlResults.h"
#include "searchtool/engine/output/ResultLine.h"
#include "searchtool/engine/records/SearchOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace searchtool;
using walktest::readAll;

namespace {

// The prefix is spelled out in the shape LinePrefix gives, so these lines do not depend on that
// function.
std::string hit(std::string_view before, std::string_view h, std::string_view after)
{
    return HitLine("Line   3 - ", before, h, after);
}

// An unset and an empty TMPDIR both fall back to /tmp. The name is used as it stands, so runs
// sharing the folder write the same files.
std::string scratch(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

} // namespace

TEST(ResultLine, KindsPlainFormsAndCounts)
{
    EXPECT_EQ(ClassifyLine(FileLine("/a.txt")), ResultLineKind::File);
    EXPECT_EQ(ClassifyLine(TotalsLine("Found 1 files in 1 directories")), ResultLineKind::Totals);
    EXPECT_EQ(ClassifyLine(hit("a", "b", "c")), ResultLineKind::Hit);
    // A status line carries an empty hit pair, which is why it classifies as a hit and shows "<>"
    // at its end in the plain form below.
    EXPECT_EQ(ClassifyLine(StatusLine("No occurrences found!")), ResultLineKind::Hit);
    EXPECT_EQ(ClassifyLine("Error reading file a.txt"), ResultLineKind::Plain);
    // The second hex escape ends at "/" because that is no hex digit. A path starting with a
    // letter from a to f would be swallowed into the escape.
    EXPECT_EQ(FileLine("/a.txt"), std::string("Processing file : \x01\x01/a.txt"));
    EXPECT_EQ(FileLinePath(FileLine("/a | b")), "/a | b");
    EXPECT_EQ(FileLinePath(TotalsLine("x")), "");

    struct Case
    {
        std::string line, plain;
    };
    const std::vector<Case> cases = {
        {FileLine("/a.txt"), "Processing file : /a.txt"},
        {TotalsLine("Found 2 files"), "Found 2 files"},
        {hit("x = ", "foo", "(1)"), "Line   3 - x = <foo>(1)"},
        {StatusLine("No occurrences found!"), "No occurrences found!<>"},
        {"plain line", "plain line"},
    };
    for (const Case& c : cases) {
        // PlainTextForm rewrites its argument in place, so it needs a copy of the const case.
        std::string s = c.line;
        PlainTextForm(s, "<", ">");
        EXPECT_EQ(s, c.plain);
    }

    EXPECT_EQ(LinePrefix(7), "Line   7 - ");
    // The number's width of three is a minimum: eleven digits widen the field and none are cut.
    EXPECT_EQ(LinePrefix(12345678901LL), "Line 12345678901 - ");
    EXPECT_EQ(OffsetPrefix(0x1f), "Offset 0x1f     - ");
    // Each %ld takes the next value, here 5 and then 40, while %% gives one percent sign and takes
    // none.
    EXPECT_EQ(FormatCounts("%ld files to process (%ld%% done)", {5, 40}), "5 files to process (40% done)");
    // A translated text with other conversions cannot make the formatting read past the values.
    EXPECT_EQ(FormatCounts("%s %ld %ld %ld %n", {1, 2}), "%s 1 2 %ld %n");
    EXPECT_EQ(FormatCounts("100%", {}), "100%");
}

TEST(FormatCounts, FillsEachConversionAsPrintfDoes)
{
    // Every flag, width and conversion the string table's formats may hold, against the C library.
    const char* specs[] = {"d", "3d", "-6d", "06d", "+d",  " d", "+5d",  "-+5d", "0-5d",
                           "u", "x",  "X",   "-6x", "08X", "1d", "999d", " +d",  "10u"};
    // 12345678901 does not fit in 32 bits, so a narrowed value would show. INT64_MIN has no
    // positive counterpart, so plain negation would overflow.
    const long long values[] = {0, 7, -7, 42, 12345678901LL, -12345678901LL, 0x1f, INT64_MAX, INT64_MIN};
    for (const char* spec : specs) {
        // The length modifier goes in just before the conversion letter: "06d" becomes "[%06ld]".
        const std::string withL =
            std::string("[%") + std::string(spec).insert(std::strlen(spec) - 1, "l") + "]";
        // The C library gets the "ll" form because v is a long long; "%ld" would not match it
        // where long has 32 bits.
        const std::string withLl =
            std::string("[%") + std::string(spec).insert(std::strlen(spec) - 1, "ll") + "]";
        for (long long v : values) {
            // The widest spec gives 999 characters, and two brackets and the terminator make 1002.
            char expected[1100];
            std::snprintf(expected, sizeof expected, withLl.c_str(), v);
            EXPECT_EQ(FormatCounts(withL, {v}), expected) << withL << " " << v;
        }
    }
}

TEST(HtmlResults, EscapesEveryTextAndLinksFilesSafely)
{
    struct Case
    {
        std::string in, out;
        HtmlCharset charset;
    };
    // With Bytes each byte is a character of its own. With Utf8 a valid sequence becomes one
    // number, so \xc3\xa9 gives 3 * 64 + 41 = 233, while a broken one falls back to its bytes:
    // \xc3 is 195 and "(" is 40.
    const std::vector<Case> cases = {
        {"a<b>&\"c d", "a&#60;b&#62;&#38;\"c d", HtmlCharset::Bytes},
        {"\xe9", "&#233;", HtmlCharset::Bytes},
        {"\x80\x9f", "\x80\x9f", HtmlCharset::Bytes}, // 128-159 stay
        {"#/:@[`{\x7f", "&#35;&#47;&#58;&#64;&#91;&#96;&#123;&#127;", HtmlCharset::Bytes},
        {"Az09", "Az09", HtmlCharset::Bytes},
        {"\xc3\xa9", "&#233;", HtmlCharset::Utf8},               // é as one character
        {"\xe2\x82\xac", "&#8364;", HtmlCharset::Utf8},          // €
        {"\xc3(", "&#195;&#40;", HtmlCharset::Utf8},             // not UTF-8: byte by byte
        {"\xed\xa0\x80", "&#237;&#160;\x80", HtmlCharset::Utf8}, // a surrogate is no character
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        HtmlEscapeText(s, c.charset);
        EXPECT_EQ(s, c.out) << c.in;
    }

    struct Line
    {
        std::string in, out;
    };
    // The file line holds its path twice, escaped differently. In the HREF a quote becomes %22, so
    // it cannot end the attribute; in the visible text it may stay.
    const std::vector<Line> lines = {
        {hit("a<", "b", ">"),
         "<NOBR>Line   3 &#45; a&#60;<B><FONT COLOR=\"#dc3403\">b</FONT></B>&#62;</NOBR><BR>"},
        {StatusLine("None"), "<NOBR>None<B><FONT COLOR=\"#dc3403\"></FONT></B></NOBR><BR>"},
        {"x & y", "<NOBR>x &#38; y</NOBR><BR>"},
        {TotalsLine("Found <1>"),
         "<BR><NOBR><B><FONT COLOR=\"#0000ff\">Found &#60;1&#62;</FONT></B></NOBR><BR>"},
        {FileLine("/d/a\"><b>.txt"), "<BR><NOBR>Processing file &#58; <A "
                                     "HREF=\"file:///d/a%22%3E%3Cb%3E.txt\"><B><FONT COLOR=\"#0000ff\">"
                                     "&#47;d&#47;a\"&#62;&#60;b&#62;&#46;txt</FONT></B></A></NOBR><BR>"},
    };
    for (const Line& l : lines) {
        std::string s = l.in;
        HtmlFormatLine(s, HtmlCharset::Bytes);
        EXPECT_EQ(s, l.out);
    }
    // Slashes are kept, and "%" itself becomes %25 so that it is not read as the start of an
    // escape.
    EXPECT_EQ(FileUrl("/a b/c#d%"), "file:///a%20b/c%23d%25");
    EXPECT_EQ(FileUrl("rel/x.txt"), "rel/x.txt");
    EXPECT_EQ(HtmlRunHeader("Search: <x>\r\nPath: /d\r\n", HtmlCharset::Bytes),
              "<NOBR>Search&#58; &#60;x&#62;</NOBR><BR><NOBR>Path&#58; &#47;d</NOBR><BR>\r\n");
}

TEST(ResultSpool, RecordsAreLengthAndBytes)
{
    ResultSpool spool;
    spool.Write("ab");
    // The length is given because a string built from the bare literal would end at its first zero
    // byte.
    spool.Write(std::string("\0\x01", 2));
    spool.Write("");
    // Each record is a 4-byte length and its bytes, so the three take 6 + 6 + 4 = 16.
    EXPECT_EQ(spool.Length(), 4u + 2 + 4 + 2 + 4);
    std::string s;
    ASSERT_TRUE(spool.Read(s));
    EXPECT_EQ(s, "ab");
    ASSERT_TRUE(spool.Read(s));
    EXPECT_EQ(s, std::string("\0\x01", 2));
    // An empty record still reads as true; false is kept for the end of the spool.
    ASSERT_TRUE(spool.Read(s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(spool.Read(s));
    spool.Clear();
    EXPECT_TRUE(spool.IsEmpty());
    ResultSpool small(10);
    // 4 + 6 bytes fill the limit of 10 exactly, so even a one-byte record no longer fits.
    small.Write("123456");
    EXPECT_THROW(small.Write("x"), std::bad_alloc);
    small.SeekToBegin();
    ASSERT_TRUE(small.Read(s)); // the records before the failed write stay
    EXPECT_EQ(s, "123456");
}

TEST(ResultsWriter, ListsWritesPlainAndSpools)
{
    RecordingSink sink;
    ResultsWriter w(&sink);
    CSearchOptions opt;
    opt.m_strBeforeHit = "<";
    opt.m_strAfterHit = ">";
    w.ApplyOptions(opt);
    const std::string name = scratch("plain.txt");
    CDownLoadFile out;
    ASSERT_TRUE(out.Open(name, CDownLoadFile::modeCreate | CDownLoadFile::modeWrite));
    w.m_strRunHeader = "Header\r\n";
    w.BeginHtmlOutput(&out);
    EXPECT_EQ(w.m_bHtml, 0);

    w.m_strPendingFile = "/d/a.txt";
    std::string header;
    ASSERT_TRUE(w.TakeFileHeader(header));
    EXPECT_FALSE(w.TakeFileHeader(header)); // once per file
    // AddLine hands the marked text to the list and leaves the output form in the caller's string,
    // so a line must be built anew before it is used again.
    w.AddLine(&out, header);
    EXPECT_EQ(header, "Processing file : /d/a.txt"); // the output form afterwards
    std::string h = hit("x", "y", "z");
    EXPECT_EQ(w.AddHitLine(&out, h, 11, 1), 1);
    ASSERT_EQ(sink.hits.size(), 1u);
    EXPECT_EQ(sink.hits[0].column, 11);

    // Spooled lines of a file that is then dropped leave nothing; the file comes back with its next line.
    w.ResetSpool();
    std::string spooled = hit("s", "t", "u");
    // A spooled line has no place in the list yet, hence -1 where the direct hit line above
    // returned 1.
    EXPECT_EQ(w.AddLine(&out, spooled), -1);
    EXPECT_EQ(w.AddHitLine(&out, spooled, 3, 1), -1);
    EXPECT_EQ(sink.hits.size(), 1u); // a spooled line carries no hit data
    // Clearing drops the records but spooling goes on: the /d/b.txt lines below wait for the next
    // flush.
    w.ClearSpool();
    w.FlushSpool(&out);
    w.m_strPendingFile = "/d/b.txt";
    ASSERT_TRUE(w.TakeFileHeader(header));
    w.AddLine(&out, header);
    std::string status = StatusLine("No occurrences found!");
    w.AddLine(&out, status);
    // The list takes only two more lines: the rest reach the output file alone.
    sink.capacity = static_cast<int64_t>(sink.lines.size()) + 1;
    w.FlushSpool(&out);
    std::string last = TotalsLine("Searched 2 file(s)");
    w.AddLine(&out, last);
    // Once the list refuses a line the flag drops to 0, and later lines go to the file only.
    EXPECT_EQ(w.m_bAddToList, 0);
    w.FinishOutput(&out);
    EXPECT_FALSE(w.HasSpool());
    out.Close();
    EXPECT_EQ(readAll(name), "Header\r\n"
                             "Processing file : /d/a.txt\r\n"
                             "Line   3 - x<y>z\r\n"
                             "Processing file : /d/b.txt\r\n"
                             "No occurrences found!<>\r\n"
                             "Searched 2 file(s)\r\n");
    // The three are the /d/a.txt header, its hit and the /d/b.txt header. The status and totals
    // lines found the list full.
    EXPECT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[2], FileLine("/d/b.txt")); // the list keeps the markers
}

TEST(ResultsWriter, HtmlOutputAndAFullSpool)
{
    RecordingSink sink;
    ResultsWriter w(&sink);
    w.m_strRunHeader = "Search <a>\r\n";
    CDownLoadFile out;
    // The upper-case name shows that the extension is matched without regard to case.
    const std::string name = scratch("RESULT.HTM");
    ASSERT_TRUE(out.Open(name, CDownLoadFile::modeCreate | CDownLoadFile::modeWrite));
    w.BeginHtmlOutput(&out);
    EXPECT_EQ(w.m_bHtml, 1);
    std::string status = StatusLine("None");
    w.AddLine(&out, status); // written directly: the empty pair goes
    // A spool that fills up is flushed and the line written again.
    w.ResetSpool(40);
    std::string a = StatusLine("From spool");
    w.AddLine(&out, a);
    std::string b = hit("", "0123456789", "");
    // The two records need 4 + 10 and 4 + 21 bytes, 39 before their markers are counted, so the
    // second does not fit in 40.
    w.AddLine(&out, b);
    EXPECT_EQ(sink.lines.size(), 2u); // the first spooled line was flushed to make room
    // The hit line still in the spool must be flushed before this one is written, or the file
    // would lose the order of the lines.
    const std::string huge(100, 'x');
    std::string hugeLine = huge;
    w.AddLine(&out, hugeLine); // larger than the empty spool: it goes straight through
    w.FinishOutput(&out);
    out.Close();
    // The status line written straight has no tags for its empty hit, while the spooled one keeps
    // them.
    std::string expected =
        "<html>\r\n<head><title>Tolvane Search Results</title></head>\r\n<body vlink=\"#ff0080\">\r\n"
        "<NOBR>Search &#60;a&#62;</NOBR><BR>\r\n"
        "<NOBR>None</NOBR><BR>\r\n"
        "<NOBR>From spool<B><FONT COLOR=\"#dc3403\"></FONT></B></NOBR><BR>\r\n"
        "<NOBR>Line   3 &#45; <B><FONT COLOR=\"#dc3403\">0123456789</FONT></B></NOBR><BR>\r\n";
    expected += "<NOBR>" + huge + "</NOBR><BR>\r\n";
    expected += "</body>\r\n</html>\r\n";
    EXPECT_EQ(readAll(name), expected);

    // "htmx" checks that the whole extension is compared, not just its beginning.
    for (const char* n : {"result.htmx", "result.txt"}) {
        CDownLoadFile other;
        ASSERT_TRUE(other.Open(scratch(n), CDownLoadFile::modeCreate | CDownLoadFile::modeWrite));
        w.BeginHtmlOutput(&other);
        EXPECT_EQ(w.m_bHtml, 0) << n;
    }
}

TEST(ResultsWriter, ArchiveHeaderAndSpoolCopies)
{
    RecordingSink sink, other;
    ResultsWriter w(&sink), confirm(&other);
    w.m_strPendingArchive = "/data/docs.zip";
    w.m_strPendingFile = "a/b.txt";
    std::string header;
    ASSERT_TRUE(w.TakeFileHeader(header));
    EXPECT_EQ(header, FileLine("/data/docs.zip | a/b.txt"));
    w.ResetSpool();
    std::string l1 = hit("1", "2", "3"), l2 = StatusLine("s");
    // Without an output file the lines still go to the spool and from there to the list.
    w.AddLine(nullptr, l1);
    w.AddLine(nullptr, l2);
    // The copy keeps the markers and leaves the spool as it was, so the same lines can still be
    // flushed to this writer's own sink.
    EXPECT_EQ(w.CopySpoolTo(confirm), 2);
    EXPECT_EQ(other.lines, (std::vector<std::string>{hit("1", "2", "3"), StatusLine("s")}));
    EXPECT_TRUE(sink.lines.empty());
    w.FlushSpool(nullptr); // the spool kept its lines
    EXPECT_EQ(sink.lines.size(), 2u);
}

// A file line that shows its path with "?" reaches the list with the real path beside it, straight, from
// the spool and in the spool's copy for the confirmation; a file whose real name is the shown text, and
// the lines of a dropped file, get none.
TEST(ResultsWriter, AFileLineShownOtherwiseTakesItsRealPathToTheList)
{
    // Both paths show as the same text, since the \x01 byte is displayed as "?". Only the path
    // kept beside the line tells them apart.
    const std::string odd = "/d/a\x01.txt", literal = "/d/a?.txt";
    enum class Route { Straight, Spooled, Copied };
    for (const Route route : {Route::Straight, Route::Spooled, Route::Copied}) {
        SCOPED_TRACE(static_cast<int>(route));
        RecordingSink sink, other;
        ResultsWriter w(&sink), confirm(&other);
        if (route != Route::Straight) {
            w.ResetSpool();
            // A file that was dropped: its odd line goes with it and lends its path to no later line.
            w.m_strPendingFile = "/d/dropped\x02.txt";
            std::string dropped;
            ASSERT_TRUE(w.TakeFileHeader(dropped));
            w.AddLine(nullptr, dropped);
            w.ClearSpool();
        }
        for (const std::string& path : {odd, literal}) {
            w.m_strPendingFile = path;
            std::string header, line = hit("1", "cat", "");
            ASSERT_TRUE(w.TakeFileHeader(header));
            w.AddLine(nullptr, header);
            w.AddLine(nullptr, line);
        }
        if (route == Route::Copied) {
            EXPECT_EQ(w.CopySpoolTo(confirm), 4);
        }
        // On the straight route there is nothing to flush. On the copied route this fills sink,
        // but the check looks at the confirming writer's list.
        w.FlushSpool(nullptr);
        const RecordingSink& listed = route == Route::Copied ? other : sink;
        ASSERT_EQ(listed.lines.size(), 4u);
        EXPECT_EQ(listed.lines[0], FileLine(literal));
        EXPECT_EQ(listed.lines[2], FileLine(literal));
        // The key is the line's index in the list. Index 2 has no entry because its real name is
        // the shown text, and the dropped file's path must not turn up at any index.
        EXPECT_EQ(listed.filePaths, (std::map<int64_t, std::string>{{0, odd}}));
    }
}
