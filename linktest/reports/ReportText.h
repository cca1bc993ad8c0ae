#pragma once
// The texts every report page is made of, in one place so that no outside text (a title, a URL, a
// message a server sent, a test name) can become markup, end a comment early or run a script:
//
//   HTMLEncode       "<", ">", "&" and the double quote as entities; for element text and for
//                    attribute values, which the pages always quote.
//   LinkOrText       a URL as a live link (<a href="...">...</a>, both encoded) when its scheme is
//                    http, https, ftp or mailto, else as encoded text; credentials masked first.
//   MarkerValue      a value for a marker comment ("<!-- **Tessaron** - Info: " + value + " -->"):
//                    "&", "<", ">", CR and LF as entities and every "-" that a "-" follows as
//                    "&#45;", so the value can neither close the comment nor break its line;
//                    DecodeMarkerValue gives the value back.
//   GeneralDateText  a moment as the locale writes a date and time ("12/21/2026 3:04:05 PM").
//   RunTimeText      a stored RunStarted/RunFinished text as the summary shows it: the locale's
//                    date and time for the "2026-12-21 15:04:05" form, any other text as stored.
//
// Page files are CR LF text: ReportPage writes one line at a time and throws ReportFileError when the
// file cannot be opened or written, which the routine that owns the page turns into its message.
//
//   page << "<b>" + linktest::HTMLEncode(title) + "</b>";
//   std::string link = linktest::LinkOrText("http://me:pw@host/a?b=\"c\"");
//   // <a href="http://me:***@host/a?b=&quot;c&quot;">http://me:***@host/a?b=&quot;c&quot;</a>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linktest {

std::string HTMLEncode(std::string_view value);
// True for the schemes that get a live link (ignoring case).
bool IsLiveLinkScheme(std::string_view url);
std::string LinkOrText(std::string_view url);

std::string MarkerValue(std::string_view value);
std::string DecodeMarkerValue(std::string_view value);

std::string GeneralDateText(std::chrono::system_clock::time_point when);
std::string RunTimeText(const std::string& stored);

// Whole numbers as the pages write them: plain decimal, no grouping.
std::string NumberText(double value);

// A failure of a report file operation: the system's error number and its text.
class ReportFileError : public std::runtime_error
{
public:
    ReportFileError(int number, std::string description)
        : std::runtime_error(description), number(number), description(std::move(description))
    {
    }
    // From errno (EIO when it is 0).
    static ReportFileError fromErrno(int err);

    int number;
    std::string description;
};

// The number and text of any failure a report routine catches: a database error, a file error, or
// anything else (number 0, its what()).
void ErrorParts(const std::exception& e, int& number, std::string& description);
// "Error: " + number + " " + description, the second line of every report failure box.
std::string ErrorLine(const std::exception& e);

// One page file, opened for output (a present file is replaced) and written line by line, each line
// ended by CR LF. Open and write failures throw ReportFileError; the destructor closes quietly.
class ReportPage
{
public:
    ReportPage() = default;
    ~ReportPage();
    ReportPage(const ReportPage&) = delete;
    ReportPage& operator=(const ReportPage&) = delete;

    void open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }
    void writeLine(std::string_view line);
    ReportPage& operator<<(std::string_view line)
    {
        writeLine(line);
        return *this;
    }
    // Flushes and closes; throws when the last bytes could not be written.
    void close();
    const std::string& path() const { return m_path; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};

} // namespace linktest
