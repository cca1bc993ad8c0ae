#pragma once
// The lexical layer of the HTML page parser: the window it reads a page through, the scan that
// collects a tag (or the body of a title, comment, script or select element), and the tag classifier.
//
// The page is read through a window of at most 10,000 characters that slides over the answer's body:
// PageWindow is that window's face. The engine's parse-file reader implements it over the parse file;
// MemoryPageWindow implements it over bytes in memory (tests, fuzzing, benchmarks). A scan tops the
// window up whenever it runs dry, so a tag cut by the window's end is collected whole.
//
// Guarantees: every byte is looked at once; no scan holds more than 1,276 characters of a tag or
// title, or more than 10 of a comment or script; only a select body is kept whole. Bytes are bytes: only
// bytes below 0x20 other than CR, LF and TAB are "garbage", bytes from 0x80 up are text.
//
//   linktest::MemoryPageWindow window("<A\r\nHREF=\"x.htm\">rest");
//   std::string tag;
//   linktest::ScanStatus status;
//   linktest::ScanToEndOf(window, ">", status, tag);          // tag "<A HREF=\"x.htm\">", status Found
//   int code = linktest::ClassifyTag(tag, false);             // 9 (anchor)
#include <cstdint>
#include <string>
#include <string_view>

namespace linktest {

// A sliding window over a page's bytes.
class PageWindow
{
public:
    static constexpr std::size_t kCapacity = 10000;

    virtual ~PageWindow() = default;

    // The characters read and not yet consumed, front first; at most kCapacity.
    virtual std::string_view text() const = 0;
    // Drops `n` characters (n <= text().size()) from the front.
    virtual void consume(std::size_t n) = 0;
    // Tops the window up to kCapacity from what is left of the page. False only when reading failed;
    // the reader has then reported it.
    virtual bool refill() = 0;
    // Characters of the page not yet read into the window.
    virtual std::uint32_t charactersLeft() const = 0;

    // Characters still to read: charactersLeft() plus the window's length (the byte count display).
    std::uint64_t bytesToRead() const { return std::uint64_t(charactersLeft()) + text().size(); }
    bool exhausted() const { return text().empty() && charactersLeft() == 0; }

    // Moves the window front to the next occurrence of `needle`, ignoring ASCII case. `found` false
    // means the page holds no further occurrence; the window is then empty. Returns false only when
    // reading failed. An occurrence that straddles the window's end is found.
    bool find(std::string_view needle, bool& found);

    // Tops the window up when it holds fewer than `n` characters and more are left (so that a look
    // at the next `n` characters sees them even across the window's end). False when reading failed.
    bool ensure(std::size_t n);
};

// A PageWindow over bytes in memory (not owned: they must outlive the window). A smaller capacity than
// kCapacity makes tests cross many window ends; below kMinCapacity it reads as kMinCapacity, since the
// parser looks up to 5 characters ahead of a "<".
class MemoryPageWindow : public PageWindow
{
public:
    static constexpr std::size_t kMinCapacity = 16;
    explicit MemoryPageWindow(std::string_view page, std::size_t capacity = kCapacity);

    std::string_view text() const override { return m_page.substr(m_front, m_length); }
    void consume(std::size_t n) override;
    bool refill() override;
    std::uint32_t charactersLeft() const override;

private:
    std::string_view m_page;
    std::size_t m_capacity;
    std::size_t m_front = 0;
    std::size_t m_length = 0;
};

enum class ScanStatus : std::uint16_t {
    Found = 0,     // the end text was found; the collected text ends with it
    EndOfPage = 1, // the page ended first; everything collected is given
    TooLong = 2,   // 1,276 characters passed without the end text (">" and "</title>" only)
    Garbage = 3,   // a control character; the window now begins at it
};

// Characters a tag or title may take before the scan gives up.
constexpr std::size_t kScanLimit = 1275;
// How much of a tag, title or garbage stretch is kept for a problem report.
constexpr std::size_t kReportedTextLength = 50;

// Collects from the window's front up to and including `endText` (">", "-->", "</title>", "</script>"
// or "</select>", matched ignoring case). Runs of CR, LF and TAB become one blank. Comments and scripts
// have no length limit and keep only their last characters; a select body has none and is kept whole.
// Returns false only when topping the window up failed.
bool ScanToEndOf(PageWindow& window, std::string_view endText, ScanStatus& status, std::string& collected);

// Tag codes.
namespace tagcode {
constexpr int Other = 0;
constexpr int Html = 1, HtmlWithAttributes = 2, EndHtml = 3, Head = 4, EndHead = 5;
constexpr int Body = 6, BodyWithAttributes = 7, EndBody = 8;
constexpr int Anchor = 9, Image = 10, Map = 11, Area = 12, Comment = 13, Doctype = 14, Base = 15, Link = 16;
constexpr int Frame = 17, FrameWithAttributes = 18, Title = 19, Frameset = 20, FramesetWithAttributes = 21;
constexpr int EndFrameset = 22, IFrame = 23, IFrameWithAttributes = 24, Meta = 25, Object = 26, Embed = 27;
constexpr int Script = 28, ScriptWithAttributes = 29, EndScript = 30;
constexpr int Select = 31, SelectWithAttributes = 32, EndSelect = 33;
constexpr int BadTag = 34;
constexpr int EndOfPage = -1; // not a tag: the page has no tag left
} // namespace tagcode

// The code of a collected tag text. The select tags (31 to 33) are told apart only when
// `selectsRecognised` (the SelectAbsolute or SelectRelative setting is on); otherwise they are 0.
int ClassifyTag(std::string_view tagText, bool selectsRecognised);

} // namespace linktest
