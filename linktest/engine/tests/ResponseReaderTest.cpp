#include "linktest/engine/ResponseReader.h"
#include "linktest/testdb/tests/RecordingPrompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace linktest;

namespace {

struct Case
{
    const char* what;
    std::string answer;
    std::string method;
    std::string code, reason, mediaType;
    std::uint32_t length;
    std::string location, lastModified;
    std::string body; // what the window holds after the header (GET only)
};

struct CountingView : HttpView
{
    std::string docProc;
    std::string bytes;
    void showDocProc(const std::string& text) override { docProc = text; }
    void showBytesCount(const std::string& text) override { bytes = text; }
};

std::string rest(PageWindow& w)
{
    std::string out;
    while (!w.exhausted()) {
        out.append(w.text());
        w.consume(w.text().size());
        if (!w.refill()) {
            break;
        }
    }
    return out;
}

TEST(ResponseReader, ReadsStatusLineAndHeaderFields)
{
    const std::string unknown = "??Unknown??";
    const std::vector<Case> cases = {
        {"empty answer", "", "GET", "2003", "Can't identify response from server or no data returned",
         unknown, 0, "", "", ""},
        {"blank lines, lower-case 1.1", "\r\n \r\nhttp/1.1 200 OK\r\n\r\nbody", "GET", "200", "OK", unknown,
         4, "", "", "body"},
        {"no reason phrase", "HTTP/1.0 200\r\nContent-Length: 3\r\n\r\nabc", "GET", "200", "", unknown, 3, "",
         "", "abc"},
        {"no reason, bare LF right after the code", "HTTP/1.0 200\n\nabc", "GET", "200", "", unknown, 3, "",
         "", "abc"},
        {"version 2 is not read", "HTTP/2 200 OK\r\n\r\n", "GET", "2003",
         "Can't identify response from server or no data returned", unknown, 0, "", "", ""},
        {"HTTP followed by the code", "HTTP 404 Not Found\r\n\r\nx", "GET", "404", "Not Found", unknown, 0,
         "", "", "x"},
        {"HTTP/0.9 page", "<HtMl><body>hi</body></html>", "GET", "2004",
         "Appears to be HTTP/0.9 response - test manually", unknown, 0, "", "", ""},
        {"HTTP/0.9 error", "Error: no such page", "GET", "2004",
         "Appears to be HTTP/0.9 response - test manually", unknown, 0, "", "", ""},
        {"code not numeric", "HTTP/1.0 2x0 OK\r\n\r\n", "GET", "2003",
         "Apparent invalid HTTP Header returned - test manually", unknown, 0, "", "", ""},
        {"code of more than three digits", "HTTP/1.0 99999999999 Big\r\n\r\n", "GET", "2003",
         "Apparent invalid HTTP Header returned - test manually", unknown, 0, "", "", ""},
        {"media type bare and lower case",
         "HTTP/1.0 200 OK\r\nContent-Type: Text/HTML; charset=UTF-8\r\n\r\n<p>", "GET", "200", "OK",
         "text/html", 3, "", "", "<p>"},
        {"404 keeps length 0", "HTTP/1.0 404 Not Found\r\n\r\nnot here", "GET", "404", "Not Found", unknown,
         0, "", "", "not here"},
        {"Location only for 301 and 302",
         "HTTP/1.1 302 Found\r\nLocation:  http://a.test/b  \r\nContent-Length: 0\r\n\r\n", "HEAD", "302",
         "Found", unknown, 0, "http://a.test/b", "", ""},
        {"no Location for 200", "HTTP/1.0 200 OK\r\nLocation: http://a.test/b\r\n\r\n", "HEAD", "200", "OK",
         unknown, 0, "", "", ""},
        {"Content-Location is not Location",
         "HTTP/1.0 301 Moved\r\nContent-Location: /wrong\r\nLocation: /right\r\n\r\n", "HEAD", "301", "Moved",
         unknown, 0, "/right", "", ""},
        {"fields in the body are not header fields",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nContent-Type: text/html\r\nLast-Modified: x\r\n",
         "GET", "200", "OK", "text/plain", 43, "", "", "Content-Type: text/html\r\nLast-Modified: x\r\n"},
        {"field names in any case, first one wins",
         "HTTP/1.0 200 OK\r\nlast-MODIFIED: Tue, 01 Dec 2026 10:00:00 GMT \r\nLast-Modified: later\r\n\r\n",
         "HEAD", "200", "OK", unknown, 0, "", "Tue, 01 Dec 2026 10:00:00 GMT", ""},
        {"Content-Length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", "HEAD",
         "200", "OK", unknown, 0, "", "", ""},
        {"bare line feeds end the header", "HTTP/1.0 200 OK\nContent-Type: text/html\n\n<html>", "GET", "200",
         "OK", "text/html", 6, "", "", "<html>"},
        {"header without an empty line", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", "GET", "200", "OK",
         "text/html", 0, "", "", ""},
    };
    for (std::size_t capacity : {std::size_t(16), PageWindow::kCapacity}) {
        for (const Case& c : cases) {
            MemoryPageWindow window(c.answer, capacity);
            ResponseHeader h;
            bool closeFile = false;
            CountingView view;
            ASSERT_TRUE(readResponseHeaderFrom(window, c.method, c.method == "GET", &view, h, closeFile))
                << c.what;
            EXPECT_EQ(h.code, c.code) << c.what;
            EXPECT_EQ(h.reason, c.reason) << c.what;
            if (c.code.size() == 3) {
                // Fields are read only from the first window: a 16-character one holds few.
                if (capacity == PageWindow::kCapacity) {
                    EXPECT_EQ(h.mediaType, c.mediaType) << c.what;
                    EXPECT_EQ(h.location, c.location) << c.what;
                    EXPECT_EQ(h.lastModified, c.lastModified) << c.what;
                    EXPECT_EQ(h.length, c.length) << c.what;
                }
                EXPECT_EQ(closeFile, c.method == "HEAD") << c.what;
                if (c.method == "GET") {
                    EXPECT_EQ(rest(window), c.body) << c.what;
                }
            } else {
                EXPECT_TRUE(closeFile) << c.what;
            }
        }
    }
}

class ParseFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = (std::filesystem::temp_directory_path() / "parse-reader.tmp").string();
        std::filesystem::remove(path);
        parseFile.setPath(path);
    }
    void write(const std::string& bytes)
    {
        ASSERT_TRUE(parseFile.startWriting());
        ASSERT_TRUE(parseFile.append(bytes));
        parseFile.close();
    }
    std::string path;
    ParseFile parseFile;
    linktest::testing::RecordingPrompter boxes_;
};

TEST_F(ParseFileTest, GetAnswerLeavesTheWindowAtTheBody)
{
    const std::string body(25000, 'b');
    write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body);
    ResponseHeader h;
    CountingView view;
    ASSERT_TRUE(ReadResponseHeader(parseFile, "GET", false, &view, h));
    EXPECT_EQ(h.code, "200");
    EXPECT_EQ(h.length, 25000u);
    EXPECT_EQ(view.docProc, "Process Document: Bytes Left");
    EXPECT_EQ(view.bytes, "25000");
    EXPECT_TRUE(parseFile.reading());
    EXPECT_LE(parseFile.windowLength(), 10000);
    EXPECT_EQ(rest(parseFile), body);
    parseFile.close();

    // HEAD and the news check: the file is closed after a HEAD, the screen left alone for the news.
    CountingView quiet;
    ASSERT_TRUE(ReadResponseHeader(parseFile, "HEAD", false, &quiet, h));
    EXPECT_FALSE(parseFile.reading());
    ASSERT_TRUE(ReadResponseHeader(parseFile, "GET", true, &quiet, h));
    EXPECT_EQ(h.length, 0u) << "the news check's length is the header's";
    EXPECT_TRUE(quiet.bytes.empty());
    EXPECT_TRUE(quiet.docProc.empty());
    std::string news;
    ASSERT_TRUE(parseFile.ReadParseText(news));
    EXPECT_EQ(news, body.substr(0, 10000));
    EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ParseFileTest, FindsATextAcrossTheWindowEndInAnyCase)
{
    std::string content(9995, '.');
    content += "<TiTle>x";
    content += std::string(30000, '-') + "end";
    write(content);
    ASSERT_TRUE(parseFile.OpenParseBuffer());
    int position = 0;
    ASSERT_TRUE(parseFile.FindInParseBuffer("<title>", position));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(parseFile.text().substr(0, 8), "<TiTle>x");
    ASSERT_TRUE(parseFile.FindInParseBuffer("END", position));
    EXPECT_EQ(position, 1);
    ASSERT_TRUE(parseFile.FindInParseBuffer("absent", position));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(parseFile.exhausted());
}

TEST_F(ParseFileTest, AFileThatCannotBeReadIsReportedOnce)
{
    ResponseHeader h;
    EXPECT_FALSE(ReadResponseHeader(parseFile, "GET", false, nullptr, h)); // never written
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].icon, MsgIcon::Critical);
    EXPECT_EQ(boxes_.lines(0),
              (std::vector<std::string>{"An error has occurred while reading the temporary 'parse file'",
                                        "Error: 53 File not found"}));
    EXPECT_FALSE(parseFile.reading());

    // A write that failed: the earlier answer in the file is not read for this one.
    write("HTTP/1.0 200 OK\r\n\r\nold answer");
    parseFile.setPath(path + ".d/none/parse.tmp");
    EXPECT_FALSE(parseFile.startWriting());
    EXPECT_FALSE(parseFile.append("HTTP/1.0 404"));
    parseFile.setPath(path); // the same object, as if the folder came back
    EXPECT_TRUE(parseFile.writeFailed());
    EXPECT_FALSE(parseFile.OpenParseBuffer());
    ASSERT_EQ(boxes_.boxes.size(), 2u);
    EXPECT_EQ(boxes_.lines(1)[1], "Error: 57 Device I/O error");
}

} // namespace
