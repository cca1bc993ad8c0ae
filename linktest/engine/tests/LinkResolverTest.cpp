#include "linktest/engine/LinkResolver.h"

#include <gtest/gtest.h>

using namespace linktest;

TEST(LinkResolver, RelativeReferences)
{
    const LinkBase base{"http://", "www.example.test", "", "", "/dir/sub/", "a.html"};
    const std::string site = "http://www.example.test";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"b.html", "/dir/sub/b.html"},
        {"./b.html", "/dir/sub/b.html"},
        {"../b.html", "/dir/b.html"},
        {"../../../b.html", "/b.html"},
        {"./../b.html", "/dir/b.html"},
        {".", "/dir/sub/"},
        {"img/.", "/dir/sub/img/"},
        {"..", "/dir/"},
        {"../..", "/"},
        {"/top.html", "/top.html"},
        {"", "/dir/sub/"},
        {"#part", "/dir/sub/a.html#part"},
        {"#", "/dir/sub/#"},
        {"?q=1", "/dir/sub/?q=1"},
        {"x.html?a=1&amp;b=2", "/dir/sub/x.html?a=1&b=2"},
        {"x?a=&amp;amp;amp;b&lt;&gt;&quot;", "/dir/sub/x?a=&b<>\""},
        {"x?&AMP;", "/dir/sub/x?&AMP;"},
        {"/x.html?a=1&amp;b=2", "/x.html?a=1&amp;b=2"},
        {"a/../b.html", "/dir/sub/a/../b.html"},
        {".../x", "/dir/sub/.../x"},
    };
    for (const auto& [ref, tail] : cases) {
        std::string reference = ref, full;
        ResolveLink(reference, full, base);
        EXPECT_EQ(full, site + tail) << ref;
    }
}

TEST(LinkResolver, BackslashesAbsoluteAndOtherSchemes)
{
    const LinkBase base{"http://", "www.example.test", "", "", "/dir/sub/", "a.html"};
    std::string reference = "img\\pic.gif", full;
    ResolveLink(reference, full, base);
    EXPECT_EQ(full, "http://www.example.test/dir/sub/img/pic.gif");
    EXPECT_EQ(reference, "img/pic.gif");

    for (const char* unchanged :
         {"HTTP://Other.test/A&amp;B", "ftp://f.test/x", "TN3270://h", "https://s.test/", "mailto:a@b.test",
          "news:comp.x", "x javascript:alert(1)", "http:/odd", "JavaScript:void(0)"}) {
        std::string ref = unchanged;
        ResolveLink(ref, full, base);
        EXPECT_EQ(full, unchanged);
    }
}

TEST(LinkResolver, ProtocolRelativeTakesTheBaseScheme)
{
    const LinkBase base{"http://", "www.example.test", "", "8080", "/dir/", ""};
    std::string reference = "//cdn.example.test/lib.js", full;
    ResolveLink(reference, full, base);
    EXPECT_EQ(full, "http://cdn.example.test/lib.js");
    reference = "\\\\cdn.example.test\\x.css";
    ResolveLink(reference, full, base);
    EXPECT_EQ(full, "http://cdn.example.test/x.css");
}

TEST(LinkResolver, PortsAddressesAndEmptyBases)
{
    std::string reference = "b.html", full;
    ResolveLink(reference, full, LinkBase{"http://", "h.test", "", "8080", "/d/", ""});
    EXPECT_EQ(full, "http://h.test:8080/d/b.html");
    reference = "/x";
    ResolveLink(reference, full, LinkBase{"http://", "", "10.0.0.1", "", "/d/", ""});
    EXPECT_EQ(full, "http://10.0.0.1/x");
    reference = "../../x";
    ResolveLink(reference, full, LinkBase{"http://", "", "", "", "/", ""});
    EXPECT_EQ(full, "http:///x");
}

TEST(LinkResolver, LongChainsStayLinear)
{
    std::string reference = "x?";
    reference += "&amp;";
    for (int i = 0; i < 200000; ++i)
        reference += "amp;";
    std::string full;
    ResolveLink(reference, full, LinkBase{"http://", "h", "", "", "/", ""});
    EXPECT_EQ(full, "http://h/x?&");
}
