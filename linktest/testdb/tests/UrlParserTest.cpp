#include "linktest/testdb/UrlParser.h"
#include "linktest/testdb/RunLists.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

struct UrlCase
{
    std::string url;
    bool doCGI;
    std::uint16_t code;
    ParsedURL parts; // ErrorText is checked through the code's message
};

ParsedURL parts(std::string service, std::string user = {}, std::string pw = {}, std::string host = {},
                std::string ip = {}, std::string port = {}, std::string path = {}, std::string file = {},
                std::string name = {})
{
    ParsedURL p;
    p.Service = std::move(service);
    p.UserID = std::move(user);
    p.Password = std::move(pw);
    p.Host = std::move(host);
    p.IP = std::move(ip);
    p.Port = std::move(port);
    p.Path = std::move(path);
    p.File = std::move(file);
    p.Name = std::move(name);
    return p;
}

std::string show(const ParsedURL& p)
{
    return "Service=" + p.Service + " UserID=" + p.UserID + " Password=" + p.Password + " Host=" + p.Host +
           " IP=" + p.IP + " Port=" + p.Port + " Path=" + p.Path + " File=" + p.File + " Name=" + p.Name;
}

} // namespace

TEST(UrlParser, CodesAndParts)
{
    const std::string longFile = std::string(250, 'f') + ".htm"; // 254 characters
    const std::string host255(255, 'h');
    const std::string host256(256, 'h');
    const std::string user80 = "u:" + std::string(78, 'p');
    const std::string user81 = "u:" + std::string(79, 'p');
    const std::vector<UrlCase> cases = {
        // Empty and schemes.
        {"", true, 1001, parts("")},
        {"www.example.test/", true, 1002, parts("????")},
        {"foo://x/", true, 1002, parts("????")},
        {" http://x/", true, 1002, parts("????")},
        {"http:/x/", true, 1003, parts("????")},
        {"http:", true, 1003, parts("????")},
        {"ftp:x", true, 1003, parts("????")},
        {"ftp://x/f", true, 1004, parts("ftp://")},
        {"gopher://x/", true, 1005, parts("gopher://")},
        {"mailto:a@b.test", true, 1006, parts("mailto:")},
        {"news:comp.lang", true, 1007, parts("news:")},
        {"nntp://x/g", true, 1008, parts("nntp:")},
        {"telnet://x", true, 1009, parts("telnet://")},
        {"TN3270://x", true, 1009, parts("telnet://")},
        {"wais://x/", true, 1010, parts("wais://")},
        {"file:///etc/passwd", true, 1011, parts("file://")},
        {"prospero://x/", true, 1012, parts("prospero://")},
        {"JavaScript:void(0)", true, 1013, parts("javascript:")},
        {"https://x/", true, 1022, parts("https://")},
        // HTTP host part.
        {"http://", true, 1014, parts("http://")},
        {"http:///a", true, 1015, parts("http://")},
        {"HTTP://WWW.Example.TEST", true, 0, parts("http://", "", "", "WWW.Example.TEST", "", "", "/")},
        {"http://@x/", true, 1017, parts("http://")},
        {"http://:80/", true, 1017, parts("http://")},
        {"http://id@x/", true, 1020, parts("http://")},
        {"http://:pw@x/", true, 1020, parts("http://")},
        {"http://id:pw@x.test:81/a", true, 0, parts("http://", "id", "pw", "x.test", "", "81", "/a")},
        {"http://id:pw@@x/", true, 1021, parts("http://", "id", "pw", "@x")},
        {"http://id:pw@/a", true, 1015, parts("http://", "id", "pw")},
        {"http://x:/", true, 1016, parts("http://", "", "", "x")},
        {"http://x:ab/", true, 1016, parts("http://", "", "", "x")},
        {"http://x:8a/", true, 1016, parts("http://", "", "", "x")},
        {"http://x:65535/", true, 0, parts("http://", "", "", "x", "", "65535", "/")},
        {"http://x:0080/", true, 0, parts("http://", "", "", "x", "", "0080", "/")},
        {"http://x:0/", true, 1024, parts("http://", "", "", "x")},
        {"http://x:65536/", true, 1024, parts("http://", "", "", "x")},
        {"http://x:99999999999999999999999/", true, 1024, parts("http://", "", "", "x")},
        {"http://my_host/", true, 1021, parts("http://", "", "", "my_host")},
        {"http://x?q=1", true, 1021, parts("http://", "", "", "x?q=1")},
        {"http://x#top", true, 1021, parts("http://", "", "", "x#top")},
        {"http://h\xc3\xa9.test/", true, 1021, parts("http://", "", "", "h\xc3\xa9.test")},
        {"http://" + host255 + "/", true, 0, parts("http://", "", "", host255, "", "", "/")},
        {"http://" + host256 + "/", true, 1023, parts("http://")},
        {"http://" + user80 + "@x/", true, 0, parts("http://", "u", user80.substr(2), "x", "", "", "/")},
        {"http://" + user81 + "@x/", true, 1023, parts("http://")},
        // Dotted addresses.
        {"http://192.168.001.010/", true, 0, parts("http://", "", "", "", "192.168.001.010", "", "/")},
        {"http://1.2.3/", true, 1018, parts("http://", "", "", "1.2.3")},
        {"http://1.2.3.256/", true, 1018, parts("http://", "", "", "1.2.3.256")},
        {"http://1..3.4/", true, 1018, parts("http://", "", "", "1..3.4")},
        {"http://1.2.3.4.5/", true, 1018, parts("http://", "", "", "1.2.3.4.5")},
        {"http://0001.0002.0003.0004/", true, 1018, parts("http://", "", "", "0001.0002.0003.0004")},
        {"http://99999999999999999999.1.1.1/", true, 1018,
         parts("http://", "", "", "99999999999999999999.1.1.1")},
        {"http://3com.test/", true, 0, parts("http://", "", "", "3com.test", "", "", "/")},
        {"http://www.3/", true, 0, parts("http://", "", "", "www.3", "", "", "/")},
        // Path, file, query and name.
        {"http://x/a/b", true, 0, parts("http://", "", "", "x", "", "", "/a/b")},
        {"http://x/a/b.htm", true, 0, parts("http://", "", "", "x", "", "", "/a/", "b.htm")},
        {"http://x/a/b.htm?x=1", true, 0, parts("http://", "", "", "x", "", "", "/a/", "b.htm?x=1")},
        {"http://x/a/b?x", true, 0, parts("http://", "", "", "x", "", "", "/a/b", "?x")},
        {"http://x/a?p=1?q=2", true, 0, parts("http://", "", "", "x", "", "", "/a?p=1", "?q=2")},
        {"http://x/a/b.htm#s?t", true, 0, parts("http://", "", "", "x", "", "", "/a/", "b.htm", "s?t")},
        {"http://x/a/#n#m", true, 0, parts("http://", "", "", "x", "", "", "/a/", "", "n#m")},
        {"http://x/" + longFile, true, 0, parts("http://", "", "", "x", "", "", "/", longFile)},
        {"http://x/" + longFile + "?ab", true, 0,
         parts("http://", "", "", "x", "", "", "/" + longFile + "?ab")},
        // CGI test.
        {"http://x/a?b", false, 1019, parts("http://", "", "", "x", "", "", "/a", "?b")},
        {"http://x/CGI-BIN/run", false, 1019, parts("http://", "", "", "x", "", "", "/CGI-BIN/run")},
        {"http://x/a/b#to-cgi", false, 1019, parts("http://", "", "", "x", "", "", "/a/b", "", "to-cgi")},
        {"http://x/cgi-bin/p.pl?a", true, 0, parts("http://", "", "", "x", "", "", "/cgi-bin/", "p.pl?a")},
        {"http://x/cgi/p.pl", false, 0, parts("http://", "", "", "x", "", "", "/cgi/", "p.pl")},
    };
    for (const UrlCase& c : cases) {
        ParsedURL p;
        p.Host = "left over from an earlier call";
        const std::uint16_t code = ParseURL(c.url, p, c.doCGI);
        EXPECT_EQ(code, c.code) << c.url.substr(0, 80);
        EXPECT_EQ(p.ErrorText, UrlErrorText(c.code)) << c.url.substr(0, 80);
        EXPECT_EQ(show(p), show(c.parts)) << c.url.substr(0, 80);
    }
}

TEST(UrlParser, EveryCodeHasItsMessage)
{
    EXPECT_EQ(UrlErrorText(0), "");
    EXPECT_EQ(UrlErrorText(1009), "Can't check 'telnet:' (or 'tn3270:') - not supported");
    EXPECT_EQ(UrlErrorText(1021), "Host name contains an invalid character (or is missing trailing slash)");
    EXPECT_EQ(UrlErrorText(1023), "URL is too long for this program to check");
    EXPECT_EQ(UrlErrorText(1024), "The port number in this URL is out of range");
    for (std::uint16_t code = 1001; code <= 1024; ++code)
        EXPECT_FALSE(UrlErrorText(code).empty()) << code;
    std::string message;
    EXPECT_TRUE(ValidateURL("http://x/", message, false));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(ValidateURL("http://x/?q", message, false));
    EXPECT_EQ(message, "This is probably a 'cgi' script URL");
}

TEST(UrlParser, NumericTestAndDottedAddress)
{
    EXPECT_TRUE(IsNumericText("0"));
    EXPECT_TRUE(IsNumericText("123456789012345678901234567890"));
    for (const char* text : {"", " 1", "1 ", "+1", "-1", "1.5", "1e3", "a", ":", "\xd9\xa1"})
        EXPECT_FALSE(IsNumericText(text)) << text;

    std::string host = "010.0.0.255", address = "x";
    EXPECT_TRUE(ParseDottedIP(host, address));
    EXPECT_EQ(host, "");
    EXPECT_EQ(address, "010.0.0.255");
    for (const char* bad : {"1.2.3", "1.2.3.", "1.2.3.4.5", ".1.2.3", "1.2.3.-4", "1.2.3.4 ",
                            "255.255.255.256", "1000.1.1.1", "0000000001.1.1.1"}) {
        host = bad;
        address = "kept";
        EXPECT_FALSE(ParseDottedIP(host, address)) << bad;
        EXPECT_EQ(host, bad);
        EXPECT_EQ(address, "kept");
    }
}

TEST(UrlParser, ProxyHost)
{
    struct Case
    {
        std::string text;
        std::uint16_t code;
        std::string host, ip, port, message;
    };
    const std::vector<Case> cases = {
        {"", 1001, "", "", "", "The Proxy Host name is empty!!"},
        {":8080", 1017, "", "", "", "The Proxy Host name is bad - can't start with a ':'"},
        {"proxy:", 1016, "", "", "", "The port number for this Proxy Host is not numeric"},
        {"proxy:x1", 1016, "", "", "", "The port number for this Proxy Host is not numeric"},
        {"proxy:70000", 1024, "", "", "", "The port number for this Proxy Host is out of range"},
        {"proxy.test", 0, "proxy.test", "", "80", ""},
        {"Proxy_Host:3128", 0, "Proxy_Host", "", "3128", ""},
        {"10.0.0.1:8080", 0, "", "10.0.0.1", "8080", ""},
        {"proxy1", 1018, "", "", "", "The form of this Proxy Host IP address is bad"},
        {std::string(256, 'p'), 1023, "", "", "", "The Proxy Host name is too long"},
    };
    for (const Case& c : cases) {
        ProxyHostEntry e;
        std::string message;
        EXPECT_EQ(ParseProxyHost(c.text, e, message), c.code) << c.text;
        EXPECT_EQ(e.Host, c.host) << c.text;
        EXPECT_EQ(e.IP, c.ip) << c.text;
        EXPECT_EQ(e.Port, c.port) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(UrlParser, HomeSiteTests)
{
    runLists().StartURLs = {"http://www.Example.test/dir/", "http://10.0.0.5:8080/"};
    runLists().HomeSiteList = {{"www.example.test", "192.0.2.7", "80", "/dir/"},
                               {"", "10.0.0.5", "8080", "/"}};

    struct Case
    {
        std::string host, ip, port, path;
        bool home;
    };
    const std::vector<Case> cases = {
        {"WWW.EXAMPLE.TEST", "", "", "/DIR/sub/", true},
        {"www.example.test", "", "80", "/dir/", true},
        {"www.example.test", "", "", "/other/", false},
        {"www.example.test", "", "", "/di", false},
        {"www.example.test", "", "8080", "/dir/", false},
        {"", "192.0.2.7", "", "/dir/x", true}, // same address as the looked-up start host
        {"", "10.0.0.5", "8080", "/any/", true},
        {"", "10.0.0.6", "8080", "/any/", false}, // empty host names never match each other
        {"other.test", "", "8080", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHomeSiteURL(c.host, c.ip, c.port, c.path), c.home) << c.host << c.ip << c.port << c.path;

    EXPECT_TRUE(IsStartURL("http://www.Example.test/dir/"));
    EXPECT_TRUE(IsStartURL("http://www.example.test/dir/")); // normalised form of the same start URL
    EXPECT_TRUE(IsStartURL("HTTP://WWW.EXAMPLE.TEST/dir/"));
    EXPECT_FALSE(IsStartURL("http://www.example.test/DIR/")); // paths stay exact
    EXPECT_FALSE(IsStartURL("http://www.example.test/dir"));
    EXPECT_TRUE(IsStartURL("http://10.0.0.5:8080/"));
    EXPECT_FALSE(IsStartURL(""));

    runLists().StartURLs = {"http://Id:Pw@Host.test/"};
    EXPECT_TRUE(IsStartURL("http://Id:Pw@host.test/"));
    EXPECT_FALSE(IsStartURL("http://id:pw@host.test/")); // user information is exact
    runLists() = {};
}

TEST(UrlParser, ByteHelpers)
{
    EXPECT_TRUE(IsValidUTF8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    for (const char* bad : {"\x80", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe0\x80\xaf"})
        EXPECT_FALSE(IsValidUTF8(bad)) << bad;
    EXPECT_EQ(PercentEncodeInvalidUTF8("/caf\xe9.htm"), "/caf%E9.htm");
    EXPECT_EQ(PercentEncodeInvalidUTF8("/caf\xc3\xa9%20.htm"), "/caf\xc3\xa9%20.htm");
    EXPECT_EQ(PercentEncodeInvalidUTF8("\xc3"), "%C3");
    EXPECT_EQ(WebTextToUTF8("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(WebTextToUTF8("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(AsciiFindNoCase("abcABC", "Bc", 2), 4u);
    EXPECT_EQ(AsciiFindNoCase("ab", "abc"), std::string::npos);
    EXPECT_EQ(AsciiLower("A\xc3\x89Z"), "a\xc3\x89z");
}
