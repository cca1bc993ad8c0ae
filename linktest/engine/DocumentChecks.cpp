#include "linktest/engine/DocumentChecks.h"

#include "linktest/engine/TagScanner.h"

#include <vector>

namespace linktest {

namespace {

class Rules
{
public:
    Rules(StructureFlags& flags, DocumentWarnings& warnings) : f(flags), w(warnings) {}

    bool run(int code)
    {
        using namespace tagcode;
        switch (code) {
        case Other:
        case Link:
        case BadTag:
        case Comment:
            return htmlCheck(kFirst);
        case Html:
        case HtmlWithAttributes:
            if (f.html == 1 && !warn("Document has more than one <html> tag!"))
                return false;
            if (f.html == -1 && !warn("The <html> tag is in the wrong location!"))
                return false;
            f.html = 1;
            return true;
        case EndHtml:
            if (!htmlCheck(kFirst))
                return false;
            f.endHtml = 1;
            return true;
        case Head:
            if (!htmlCheck(kSecond))
                return false;
            if (f.head == -1 && !warn("The <head> tag is in the wrong location!"))
                return false;
            if (f.head == 1 && !warn("Document contains more than one <head> tag!"))
                return false;
            f.head = 1;
            return true;
        case EndHead:
            if (!htmlCheck(kSecond))
                return false;
            if (f.head == 0) {
                if (!warn("Document is missing the <head> tag!"))
                    return false;
                f.head = -1;
            }
            if (f.endHead == -1 && !warn("The </head> tag is in the wrong location!"))
                return false;
            if (f.endHead == 1 && !warn("Document has more than one </head> tag!"))
                return false;
            f.endHead = 1;
            return true;
        case Body:
        case BodyWithAttributes:
        case Frameset:
        case FramesetWithAttributes:
            if (!htmlCheck(kSecond) || !headRuleA('!'))
                return false;
            if (f.body == -1 && !warn("The <body> or <frameset> tag is in the wrong location!"))
                return false;
            if (f.body == 1 && !warn("The document has more than one <body> or <frameset> tag!"))
                return false;
            f.body = 1;
            return true;
        case EndBody:
        case EndFrameset:
            if (!htmlCheck(kSecond) || !headRuleA('.'))
                return false;
            if (f.body == 0) {
                if (!warn("Document is missing the <body> or <frameset> tag!"))
                    return false;
                f.body = -1;
            }
            if (f.endBody == 1 && !warn("The document has more than one </body> or </frameset> tag!"))
                return false;
            f.endBody = 1;
            return true;
        case Anchor:
        case Image:
        case Map:
        case Area:
        case Frame:
        case FrameWithAttributes:
        case IFrame:
        case IFrameWithAttributes:
            if (!htmlCheck(kSecond) || !headRuleB())
                return false;
            if (f.body == 0) {
                if (!warn("Document is missing <body> or <frameset> tag!"))
                    return false;
                f.body = -1;
            }
            return true;
        case Doctype:
            if (f.html != 0 && !warn("The <!DOCTYPE tag must be the first tag in the document!"))
                return false;
            if (f.doctype != 0 && !warn("Document has more than one <!DOCTYPE tag!"))
                return false;
            f.doctype = 1;
            return true;
        case Base:
            return insideHead("<base");
        case Title:
            return insideHead("<title>");
        case EndOfPage:
            return endOfPage();
        default: // meta, object, embed, script and select tags
            return true;
        }
    }

private:
    static constexpr const char* kFirst = "The document is missing the <html> tag!";
    static constexpr const char* kSecond = "Document is missing the <html> tag!";

    bool warn(const std::string& message) { return w.RecordDocumentWarning(message); }

    bool htmlCheck(const char* text)
    {
        if (f.html != 0)
            return true;
        f.html = -1;
        return warn(text);
    }

    bool headRuleA(char ending)
    {
        if (f.head == 1 && f.endHead == 0) {
            f.endHead = -1;
            return warn(std::string("Document has a <head> tag but is apparently missing the </head> tag") +
                        ending);
        }
        if (f.head == 0 && f.endHead == 0) {
            f.head = f.endHead = -1;
            return warn("Document has no <head> or </head> tags!");
        }
        return true;
    }

    bool headRuleB()
    {
        if (f.head != 0 && f.endHead == 0) {
            f.endHead = -1;
            return warn("Document is missing the </head> tag!");
        }
        if (f.head == 0 && f.endHead == 0) {
            f.head = f.endHead = -1;
            return warn("Document has no <head> or </head> tags!");
        }
        return true;
    }

    bool insideHead(const std::string& tag)
    {
        if (!htmlCheck(kSecond))
            return false;
        if (f.head == 0) {
            f.head = -1;
            return warn(tag + " tag should be contained within the <head> and " +
                        "</head> tags - the <head> tag is missing!");
        }
        if (f.endHead != 0)
            return warn(tag + " tag should be contained within the <head> " + " and </head> tags!");
        return true;
    }

    bool endOfPage()
    {
        const std::pair<std::int16_t, const char*> tags[] = {
            {f.html, "<html>"},     {f.endHtml, "</html>"}, {f.head, "<head>"},
            {f.endHead, "</head>"}, {f.body, "<body>"},     {f.endBody, "</body>"},
        };
        std::vector<const char*> missing;
        for (const auto& [flag, name] : tags)
            if (flag == 0)
                missing.push_back(name);
        if (missing.empty())
            return true;
        std::string list;
        for (const char* name : missing) {
            if (!list.empty())
                list += ", ";
            list += name;
        }
        return warn("Document is missing " + list + (missing.size() == 1 ? " tag!" : " tags!"));
    }

    StructureFlags& f;
    DocumentWarnings& w;
};

} // namespace

bool CheckDocumentStructure(StructureFlags& flags, int tagCode, DocumentWarnings& warnings)
{
    return Rules(flags, warnings).run(tagCode);
}

} // namespace linktest
