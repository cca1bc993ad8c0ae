// Feeds arbitrary bytes to the page parser as a page body, through windows of several sizes, and
// checks what reaches the sink: stored URLs fit the store, texts are UTF-8, codes are page problems.
#include "linktest/engine/PageParser.h"
#include "linktest/testdb/UrlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace linktest;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct CheckingSink : PageSink
{
    bool addLink(const FoundLink& l) override
    {
        check(l.FullRefURL.size() <= 1275);
        check(IsValidUTF8(l.FullRefURL) && IsValidUTF8(l.ReferenceURL) && IsValidUTF8(l.PageTitle));
        return true;
    }
    bool addPageProblem(const PageProblem& p) override
    {
        const int code = std::atoi(p.ResultCode.c_str());
        check(code >= 3002 && code <= 3015);
        check(p.ResultType == 4 || p.ResultType == 6);
        check(IsValidUTF8(p.ReferenceURL) && IsValidUTF8(p.ResultMessage) && IsValidUTF8(p.PageTitle));
        return true;
    }
    bool addNameAnchor(const NameAnchor& a) override
    {
        check(a.Name.size() < 255 && a.URL == a.PageURL + "#" + a.Name);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the settings and the window size; the rest is the page.
    const std::uint8_t choice = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    PageParserSettings settings{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0, (choice & 8) != 0};
    const std::size_t capacities[] = {MemoryPageWindow::kMinCapacity, 17, 64, PageWindow::kCapacity};
    const std::size_t capacity = capacities[(choice >> 4) & 3];

    const PageRecord page{"http://fuzz.test/dir/page.htm",
                          {"http://", "fuzz.test", "", "", "/dir/", "page.htm"}};
    CheckingSink sink;
    {
        MemoryPageWindow window(body, capacity);
        PageParser parser(window, sink, settings);
        check(parser.ParseDocument(page));
    }
    {
        MemoryPageWindow window(body, capacity);
        PageParser parser(window, sink, settings);
        check(parser.CollectNameAnchors(page));
        check(window.exhausted());
    }
    return 0;
}
