#include "linktest/engine/PageParser.h"

#include "linktest/engine/AttributeReader.h"
#include "linktest/testdb/RunCounters.h"
#include "linktest/testdb/UrlParser.h"

namespace linktest {

namespace {

constexpr const char* kNoTitleYet = "***No Title Yet***";
constexpr std::size_t kMaxStoredURL = 1275;
constexpr std::size_t kMaxStoredName = 255; // "#" and the name

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A "<" begins a tag only when a letter, "!", "/" or ">" follows; otherwise it is text, and taking it
// for a tag would swallow the next real one.
bool opensTag(std::string_view window)
{
    if (window.size() < 2)
        return false;
    const unsigned char c = static_cast<unsigned char>(window[1]);
    return isAsciiLetter(c) || c == '!' || c == '/' || c == '>';
}

// A problem with a `name` attribute or http-equiv is broken unless merely unquoted or space-led; with
// any other attribute a backslash is only a warning too.
bool isBrokenAttributeCode(int code, bool nameAttribute)
{
    if (code == attrcode::Unquoted || code == attrcode::LeadingSpace)
        return false;
    if (code == attrcode::Backslash)
        return nameAttribute;
    return true;
}

} // namespace

PageParser::PageParser(PageWindow& window, PageSink& sink, const PageParserSettings& settings,
                       PageProgress* progress)
    : m_window(window), m_sink(sink), m_settings(settings), m_progress(progress)
{
}

void PageParser::showBytes(std::uint64_t extra)
{
    if (m_progress)
        m_progress->showBytesLeft(m_window.bytesToRead() + extra);
}

void PageParser::yield()
{
    if (m_progress)
        m_progress->yieldToWindowSystem();
}

bool PageParser::ParseDocument(const PageRecord& page)
{
    m_page = &page;
    m_base = page.parts;
    m_title = kNoTitleYet;
    m_flags = {};
    const bool selects = m_settings.selectAbsolute || m_settings.selectRelative;
    bool yieldDue = true;
    for (;;) {
        if (yieldDue)
            yield();
        yieldDue = false;
        bool found = false;
        if (!m_window.find("<", found))
            return false;
        showBytes();
        if (!found)
            return CheckDocumentStructure(m_flags, tagcode::EndOfPage, *this);
        if (!m_window.ensure(5))
            return false;
        if (!opensTag(m_window.text())) {
            m_window.consume(1);
            continue;
        }
        if (m_flags.endHtml == 1)
            return RecordDocumentWarning("Data appears after the </html> tag - data ignored!!");

        std::string tag;
        ScanStatus status = ScanStatus::Found;
        if (m_window.text().starts_with("<!-- ")) {
            tag = "<!-- ";
            m_window.consume(5);
        } else if (!ScanToEndOf(m_window, ">", status, tag)) {
            return false;
        }

        switch (status) {
        case ScanStatus::EndOfPage:
            if (!RecordLinkProblem(false, "???", tag, 3002, "End of document without finding end of tag"))
                return false;
            break;
        case ScanStatus::TooLong:
            if (!RecordLinkProblem(false, "???", tag, 3002,
                                   "Over " + std::to_string(kScanLimit) +
                                       " characters scanned without finding end of tag"))
                return false;
            break;
        case ScanStatus::Garbage:
            if (!RecordLinkProblem(false, "???", tag, 3003,
                                   "Non-printable garbage characters found in document"))
                return false;
            break;
        case ScanStatus::Found: {
            const int code = ClassifyTag(tag, selects);
            if (!CheckDocumentStructure(m_flags, code, *this))
                return false;
            if (!tagAction(code, tag))
                return false;
            break;
        }
        }
        ShowCounters();
        yield();
        yieldDue = true;
    }
}

bool PageParser::tagAction(int code, const std::string& tag)
{
    using namespace tagcode;
    switch (code) {
    case BodyWithAttributes:
        return linkAttribute("background", "<BODY BACKGROUND", tag, m_base);
    case Anchor:
        return anchorTag(tag);
    case Image:
        return linkAttribute("src", "<IMG SRC", tag, m_base) &&
               linkAttribute("lowsrc", "<IMG LOWSRC", tag, m_base) &&
               linkAttribute("usemap", "<IMG USEMAP", tag, m_page->parts);
    case Map: {
        std::string value, message;
        const int c = GetAttributeValue("name", tag, value, message);
        if (c != attrcode::Ok && !attributeProblem(c, true, "<MAP NAME", tag, message))
            return false;
        return value.empty() || nameAnchorRow(value);
    }
    case Area:
        return linkAttribute("href", "<AREA HREF", tag, m_base);
    case Comment:
        return commentTag(tag);
    case Base:
        return baseTag(tag);
    case Link:
        return linkAttribute("href", "<LINK HREF", tag, m_base);
    case FrameWithAttributes:
        return linkAttribute("src", "<FRAME SRC", tag, m_base);
    case Title:
        return titleTag();
    case IFrameWithAttributes:
        return linkAttribute("src", "<IFRAME SRC", tag, m_base);
    case Meta:
        return metaTag(tag);
    case Object:
        return linkAttribute("codebase", "<OBJECT CODEBASE", tag, m_base, true);
    case Embed:
        return linkAttribute("src", "<EMBED SRC", tag, m_base);
    case Script:
    case ScriptWithAttributes:
        return scriptTag();
    case Select:
    case SelectWithAttributes:
        return selectList(tag);
    case BadTag:
        return RecordDocumentWarning("Bad tag encountered - check '" + tag + "'");
    default:
        return true;
    }
}

bool PageParser::attributeProblem(int code, bool nameAttribute, const char* referenceType,
                                  const std::string& tag, const std::string& message)
{
    return RecordLinkProblem(isBrokenAttributeCode(code, nameAttribute), referenceType, tag, code, message);
}

bool PageParser::linkAttribute(const char* name, const char* referenceType, const std::string& tag,
                               const LinkBase& base, bool cutAtHash)
{
    std::string value, message;
    const int code = GetAttributeValue(name, tag, value, message);
    if (code != attrcode::Ok && !attributeProblem(code, false, referenceType, tag, message))
        return false;
    if (value.empty())
        return true;
    if (cutAtHash)
        value.resize(value.find('#') == std::string::npos ? value.size() : value.find('#'));
    return StoreFoundLink(referenceType, value, base);
}

bool PageParser::anchorTag(const std::string& tag)
{
    std::string href, message;
    const int hrefCode = GetAttributeValue("href", tag, href, message);
    if (hrefCode != attrcode::Ok && !attributeProblem(hrefCode, false, "<A HREF", tag, message))
        return false;
    if (href == "#") {
        if (!RecordLinkProblem(false, "<A HREF", tag, 3009,
                               "HREF contains only a '#' without a 'name' reference"))
            return false;
    } else if (!href.empty() && href.back() == '#') {
        if (!RecordLinkProblem(true, "<A HREF", tag, 3014,
                               "HREF content ends '#' but does not include the 'name' reference"))
            return false;
    } else if (!href.empty()) {
        if (!StoreFoundLink("<A HREF", href, m_base))
            return false;
    }

    std::string name;
    const int nameCode = GetAttributeValue("name", tag, name, message);
    if (nameCode != attrcode::Ok && !attributeProblem(nameCode, true, "<A NAME", tag, message))
        return false;
    if (!name.empty() && !nameAnchorRow(name))
        return false;

    const bool hasHref = hrefCode != attrcode::Ok || !href.empty();
    const bool hasName = nameCode != attrcode::Ok || !name.empty();
    if (!hasHref && !hasName)
        return RecordLinkProblem(false, "<A", tag, 3011, "Anchor does not contain an 'href' or a 'name'");
    return true;
}

bool PageParser::baseTag(const std::string& tag)
{
    std::string value, message;
    const int code = GetAttributeValue("href", tag, value, message);
    if (code != attrcode::Ok && !attributeProblem(code, false, "<BASE HREF", tag, message))
        return false;
    if (value.empty())
        return true;
    if (!AsciiStartsWithNoCase(value, "http://"))
        return RecordLinkProblem(true, "<BASE HREF", tag, 3012, "Complete URL required, including 'http://'");
    ParsedURL parsed;
    if (ParseURL(value, parsed, m_settings.doCGI) != urlcode::Ok)
        return RecordLinkProblem(true, "<BASE HREF", tag, 3012, "Bad URL: " + parsed.ErrorText);
    if (!StoreFoundLink("<BASE HREF", value, m_base))
        return false;
    m_base.Host = parsed.Host;
    m_base.IP = parsed.IP;
    m_base.Port = parsed.Port;
    m_base.Path = parsed.Path;
    return true;
}

bool PageParser::metaTag(const std::string& tag)
{
    std::string equiv, message;
    int code = GetAttributeValue("http-equiv", tag, equiv, message);
    if (code != attrcode::Ok && !attributeProblem(code, true, "<META HTTP_EQUIV", tag, message))
        return false;
    if (!AsciiEqualNoCase(equiv, "refresh"))
        return true;

    static const char* kContentType = "<META HTTP_EQUIV=\"Refresh\" CONTENT";
    std::string content;
    code = GetAttributeValue("content", tag, content, message);
    if (code != attrcode::Ok && !attributeProblem(code, false, kContentType, tag, message))
        return false;
    if (content.empty())
        return true;
    std::size_t pos = AsciiFindNoCase(content, "url");
    if (pos == std::string::npos)
        return true;
    pos += 3;
    while (pos < content.size() && content[pos] == ' ')
        ++pos;
    if (pos >= content.size() || content[pos] != '=')
        return true;
    ++pos;
    while (pos < content.size() && content[pos] == ' ')
        ++pos;
    std::string target = content.substr(pos);
    // url='target' is a common way to write it; the quotes are not part of the target.
    if (!target.empty() && target.front() == '\'') {
        target.erase(0, 1);
        target.resize(std::min(target.size(), target.find('\'')));
    }
    target.resize(std::min(target.size(), target.find_first_of("\">")));
    if (target.empty())
        return true;
    return StoreFoundLink("<META HTTP_EQUIV=\"Refresh\"", target, m_base);
}

bool PageParser::commentTag(const std::string& tag)
{
    if (tag.ends_with("-->"))
        return true;
    std::string body;
    ScanStatus status;
    if (!ScanToEndOf(m_window, "-->", status, body))
        return false;
    if (status == ScanStatus::EndOfPage)
        return RecordDocumentWarning("Document has incomplete comment sequence - missing the --> tag!");
    if (status == ScanStatus::Garbage)
        return RecordDocumentWarning("Garbage characters found in a comment (<!--) sequence");
    return true;
}

bool PageParser::titleTag()
{
    std::string body;
    ScanStatus status;
    if (!ScanToEndOf(m_window, "</title>", status, body))
        return false;
    switch (status) {
    case ScanStatus::Found:
        body.resize(body.size() - 8);
        m_title = WebTextToUTF8(body);
        return true;
    case ScanStatus::EndOfPage:
        return RecordDocumentWarning("Document has <title> tag but is missing the </title> tag!");
    case ScanStatus::TooLong:
        return RecordDocumentWarning("Found <title> but scanned over " + std::to_string(kScanLimit) +
                                     " characters without finding the </title> tag!");
    case ScanStatus::Garbage:
        return RecordDocumentWarning("Garbage characters found in <title>");
    }
    return true;
}

bool PageParser::scriptTag()
{
    std::string body;
    ScanStatus status;
    if (!ScanToEndOf(m_window, "</script>", status, body))
        return false;
    if (status == ScanStatus::EndOfPage)
        return RecordDocumentWarning(
            "A <script> tag was found, but the corresponding </script> tag is missing!");
    if (status == ScanStatus::Garbage)
        return RecordDocumentWarning("Garbage characters found within a <script> sequence");
    return true;
}

bool PageParser::selectList(const std::string& tag)
{
    bool marked = false;
    if (m_settings.selectRelative) {
        std::string name, message;
        const int code = GetAttributeValue("name", tag, name, message);
        if (code != attrcode::Ok && !attributeProblem(code, true, "<SELECT NAME", tag, message))
            return false;
        // The marker word the options dialog names for relative option values.
        marked = AsciiStartsWithNoCase(name, "veltro");
    }
    std::string body;
    ScanStatus status;
    if (!ScanToEndOf(m_window, "</select>", status, body))
        return false;
    if (status == ScanStatus::EndOfPage)
        return RecordDocumentWarning(
            "A <select tag was found, but the corresponding </select> tag is missing!");
    if (status == ScanStatus::Garbage)
        return RecordDocumentWarning("Garbage characters found within a <select> sequence");
    if (status != ScanStatus::Found)
        return true;
    body.resize(body.size() - 9);
    return examineOptions(body, marked);
}

bool PageParser::examineOptions(std::string_view body, bool marked)
{
    std::size_t pos = 0;
    std::size_t nextComment = AsciiFindNoCase(body, "<!--", 0);
    for (;;) {
        const std::size_t option = AsciiFindNoCase(body, "<option ", pos);
        if (option == std::string_view::npos)
            return true;
        if (nextComment != std::string_view::npos && nextComment < pos)
            nextComment = AsciiFindNoCase(body, "<!--", pos);
        if (nextComment != std::string_view::npos && nextComment < option) {
            const std::size_t close = body.find("-->", nextComment + 4);
            if (close == std::string_view::npos) {
                return RecordDocumentWarning("Incomplete comment within a <SELECT - starts with '" +
                                             std::string(body.substr(nextComment, 15)) +
                                             "' but is missing the --> tag!");
            }
            pos = close + 3;
            continue;
        }
        const std::size_t end = body.find('>', option);
        if (end == std::string_view::npos)
            return true;
        const std::string optionTag(body.substr(option, end + 1 - option));
        pos = end + 1;
        showBytes(body.size() - pos);

        std::string value, message;
        const int code = GetAttributeValue("value", optionTag, value, message);
        if (code == attrcode::Empty && m_settings.emptyValues) {
            value.clear();
        } else if (code != attrcode::Ok) {
            const bool warning =
                code == attrcode::Unquoted || code == attrcode::LeadingSpace || code == attrcode::Backslash;
            if (!RecordLinkProblem(!warning, "<OPTION VALUE", optionTag, code, message))
                return false;
        }
        if (value.empty())
            continue;
        if (marked || (m_settings.selectAbsolute && AsciiStartsWithNoCase(value, "http://"))) {
            if (!StoreFoundLink("<OPTION VALUE", value, m_base))
                return false;
        }
    }
}

bool PageParser::nameAnchorRow(const std::string& name)
{
    const std::string encoded = PercentEncodeInvalidUTF8(name);
    // The store keeps "#" and the name in one 255-character field; a longer name cannot be found
    // again, so it is not stored and a link to it reads as a missing anchor.
    if (encoded.size() + 1 > kMaxStoredName)
        return true;
    return m_sink.addNameAnchor({m_page->URL, m_page->URL + "#" + encoded, encoded});
}

bool PageParser::StoreFoundLink(const std::string& referenceType, std::string& referenceText,
                                const LinkBase& base)
{
    std::string full;
    ResolveLink(referenceText, full, base);
    full = PercentEncodeInvalidUTF8(full);
    if (full.size() > kMaxStoredURL)
        return RecordLinkProblem(false, referenceType, full, 3013,
                                 "Reference URL is too long (more than " + std::to_string(kMaxStoredURL) +
                                     " characters) to store for checking.");
    if (AsciiStartsWithNoCase(full, "http://")) {
        const std::size_t hash = full.find('#');
        if (hash != std::string::npos && full.size() - hash > kMaxStoredName)
            return RecordLinkProblem(false, referenceType, full, 3013,
                                     "Reference URL name part is too long (more than " +
                                         std::to_string(kMaxStoredName) +
                                         " characters) to store for checking.");
    }
    FoundLink link;
    link.PageURL = m_page ? m_page->URL : std::string();
    link.PageTitle = m_title;
    link.ReferenceType = referenceType;
    link.ReferenceURL = WebTextToUTF8(referenceText);
    link.FullRefURL = std::move(full);
    return m_sink.addLink(link);
}

bool PageParser::RecordLinkProblem(bool broken, const std::string& referenceType,
                                   const std::string& referenceText, int code, const std::string& message)
{
    PageProblem problem;
    problem.PageURL = m_page ? m_page->URL : std::string();
    problem.PageTitle = m_title;
    problem.ReferenceType = referenceType;
    problem.ReferenceURL = WebTextToUTF8(referenceText);
    problem.ResultCode = std::to_string(code);
    problem.ResultType = broken ? 4 : 6;
    problem.ResultMessage = WebTextToUTF8(message);
    if (!m_sink.addPageProblem(problem))
        return false;
    RunCounters& counters = runCounters();
    if (broken) {
        ++counters.BrokenCount;
        ++counters.CheckedCount;
    } else {
        ++counters.WarnCount;
    }
    return true;
}

bool PageParser::RecordDocumentWarning(const std::string& message)
{
    PageProblem problem;
    problem.PageURL = m_page ? m_page->URL : std::string();
    problem.PageTitle = m_title;
    problem.ResultCode = "3004";
    problem.ResultType = 6;
    problem.ResultMessage = WebTextToUTF8(message);
    if (!m_sink.addPageProblem(problem))
        return false;
    ++runCounters().WarnCount;
    return true;
}

bool PageParser::CollectNameAnchors(const PageRecord& page)
{
    m_page = &page;
    m_base = page.parts;
    m_title = kNoTitleYet;
    const bool selects = m_settings.selectAbsolute || m_settings.selectRelative;
    bool yieldDue = true;
    for (;;) {
        if (yieldDue)
            yield();
        yieldDue = false;
        bool found = false;
        if (!m_window.find("<", found))
            return false;
        if (!found)
            return true;
        showBytes();
        if (!m_window.ensure(2))
            return false;
        if (!opensTag(m_window.text())) {
            m_window.consume(1);
            continue;
        }
        yieldDue = true;
        std::string tag;
        ScanStatus status;
        if (!ScanToEndOf(m_window, ">", status, tag))
            return false;
        const int code = ClassifyTag(tag, selects);
        if (code != tagcode::Anchor && code != tagcode::Map)
            continue;
        std::string name, message;
        const int nameCode = GetAttributeValue("name", tag, name, message);
        if ((nameCode == attrcode::Ok || nameCode == attrcode::Unquoted ||
             nameCode == attrcode::LeadingSpace) &&
            !name.empty() && !nameAnchorRow(name))
            return false;
    }
}

} // namespace linktest
