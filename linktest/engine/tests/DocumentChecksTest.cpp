#include "linktest/engine/DocumentChecks.h"
#include "linktest/engine/TagScanner.h"

#include <gtest/gtest.h>

using namespace linktest;
using namespace linktest::tagcode;

namespace {

struct Recorder : DocumentWarnings
{
    std::vector<std::string> messages;
    int failAfter = -1;
    bool RecordDocumentWarning(const std::string& message) override
    {
        if (failAfter >= 0 && static_cast<int>(messages.size()) >= failAfter)
            return false;
        messages.push_back(message);
        return true;
    }
};

std::vector<std::string> run(const std::vector<int>& codes)
{
    Recorder r;
    StructureFlags flags;
    for (int code : codes)
        EXPECT_TRUE(CheckDocumentStructure(flags, code, r));
    EXPECT_TRUE(CheckDocumentStructure(flags, EndOfPage, r));
    return r.messages;
}

} // namespace

TEST(DocumentChecks, RuleTable)
{
    const std::string titleMissingHead =
        "<title> tag should be contained within the <head> and </head> tags - the <head> tag is missing!";
    struct Case
    {
        std::string what;
        std::vector<int> codes;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"well formed", {Doctype, Html, Head, Title, EndHead, Body, EndBody, EndHtml}, {}},
        {"frameset page", {Html, Head, EndHead, Frameset, Frame, EndFrameset, EndHtml}, {}},
        {"no tags", {}, {"Document is missing <html>, </html>, <head>, </head>, <body>, </body> tags!"}},
        {"no end of body", {Html, Head, EndHead, Body, EndHtml}, {"Document is missing </body> tag!"}},
        {"comment first",
         {Comment, Html, Head, EndHead, Body, EndBody, EndHtml},
         {"The document is missing the <html> tag!", "The <html> tag is in the wrong location!"}},
        {"two html tags",
         {Html, HtmlWithAttributes, Head, EndHead, Body, EndBody, EndHtml},
         {"Document has more than one <html> tag!"}},
        {"doctype late",
         {Html, Doctype, Doctype, Head, EndHead, Body, EndBody, EndHtml},
         {"The <!DOCTYPE tag must be the first tag in the document!",
          "The <!DOCTYPE tag must be the first tag in the document!",
          "Document has more than one <!DOCTYPE tag!"}},
        {"title before head",
         {Html, Title, Head, EndHead, Body, EndBody, EndHtml},
         {titleMissingHead, "The <head> tag is in the wrong location!"}},
        {"title after head",
         {Html, Head, EndHead, Title, Body, EndBody, EndHtml},
         {"<title> tag should be contained within the <head>  and </head> tags!"}},
        {"base after head",
         {Html, Head, EndHead, Base, Body, EndBody, EndHtml},
         {"<base tag should be contained within the <head>  and </head> tags!"}},
        {"base without head",
         {Html, Base, EndHead, Body, EndBody, EndHtml},
         {"<base tag should be contained within the <head> and </head> tags - the <head> tag is missing!"}},
        {"anchor before body",
         {Html, Head, EndHead, Anchor, Body, EndBody, EndHtml},
         {"Document is missing <body> or <frameset> tag!",
          "The <body> or <frameset> tag is in the wrong location!"}},
        {"body with open head",
         {Html, Head, Body, EndBody, EndHtml},
         {"Document has a <head> tag but is apparently missing the </head> tag!"}},
        {"end of body with open head",
         {Html, Head, EndBody, EndHtml},
         {"Document has a <head> tag but is apparently missing the </head> tag.",
          "Document is missing the <body> or <frameset> tag!"}},
        {"no head at all",
         {Html, Body, Image, EndBody, EndHtml},
         {"Document has no <head> or </head> tags!"}},
        {"image with open head",
         {Html, Head, Image, Body, EndBody, EndHtml},
         {"Document is missing the </head> tag!", "Document is missing <body> or <frameset> tag!",
          "The <body> or <frameset> tag is in the wrong location!"}},
        {"two heads and end heads",
         {Html, Head, Head, EndHead, EndHead, Body, Body, EndBody, EndBody, EndHtml},
         {"Document contains more than one <head> tag!", "Document has more than one </head> tag!",
          "The document has more than one <body> or <frameset> tag!",
          "The document has more than one </body> or </frameset> tag!"}},
        {"end head without head",
         {Html, EndHead, Body, EndBody, EndHtml},
         {"Document is missing the <head> tag!"}},
        {"link and bad tag before html",
         {Link, BadTag},
         {"The document is missing the <html> tag!",
          "Document is missing </html>, <head>, </head>, <body>, </body> tags!"}},
        {"second text of the html check",
         {Head, EndHead, Body, EndBody, EndHtml},
         {"Document is missing the <html> tag!"}},
        {"meta script object before html",
         {Meta, Script, EndScript, Object, Embed, Html, Head, EndHead, Body, EndBody, EndHtml},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.codes), c.warnings) << c.what;
}

TEST(DocumentChecks, AFailedRecordStopsAtOnce)
{
    Recorder r;
    r.failAfter = 0;
    StructureFlags flags;
    EXPECT_FALSE(CheckDocumentStructure(flags, Anchor, r));
    EXPECT_TRUE(r.messages.empty());
    StructureFlags done;
    done.html = done.endHtml = done.head = done.endHead = done.body = done.endBody = 1;
    EXPECT_TRUE(CheckDocumentStructure(done, EndOfPage, r));
}
