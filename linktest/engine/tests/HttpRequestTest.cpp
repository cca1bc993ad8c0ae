#include "linktest/engine/HttpRequest.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

const char* const kAgent = "User-Agent: Tessaron Link Test/2.1.12";

RequestInputs inputs(const std::string& method, const std::string& host, const std::string& ip,
                     const std::string& port, const std::string& path, const std::string& file)
{
    RequestInputs in;
    in.Method = method;
    in.Host = host;
    in.IP = ip;
    in.Port = port;
    in.Path = path;
    in.File = file;
    return in;
}

struct Case
{
    const char* what;
    RequestInputs in;
    HttpOptions options;
    std::string expected;
    ConnectTarget target;
};

TEST(HttpRequest, BuildsTheRequestByteForByte)
{
    HttpOptions direct;
    HttpOptions withMail;
    withMail.EMail = "me@example.test";
    HttpOptions anonymous = withMail;
    anonymous.NoEMail = true;
    HttpOptions proxy;
    proxy.UseProxy = true;
    proxy.Proxy = {"proxy.example.test", "192.0.2.1", "3128"};
    HttpOptions proxyAuth = proxy;
    proxyAuth.ProxyBasic = "dXNlcjpzZWNyZXQ=";
    HttpOptions noProxy = proxy;
    noProxy.DontProxyList = {{"intra.example.test", "192.0.2.9", ""},
                             {"other.example.test", "192.0.2.10", "81"}};

    RequestInputs recheck = inputs("GET", "www.example.test", "192.0.2.7", "80", "/dir/", "page.html");
    recheck.Referer = "http://www.example.test/";
    recheck.IfModifiedSince = "Tue, 01 Dec 2026 10:00:00 GMT";
    recheck.AuthorizationBasic = "aWQ6cHc=";
    RequestInputs badHeaders = inputs("HEAD", "www.example.test", "192.0.2.7", "80", "/", "");
    badHeaders.Referer = "http://x/\r\nX-Injected: 1";
    badHeaders.IfModifiedSince = "x\ny";
    HttpOptions badMail;
    badMail.EMail = "me@example.test\r\nX: 1";

    const std::vector<Case> cases = {
        {"direct, port 80 never written",
         inputs("HEAD", "www.example.test", "192.0.2.7", "80", "/dir/", "a.html"),
         direct,
         "HEAD /dir/a.html HTTP/1.0\r\nHost: www.example.test\r\nConnection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.7", "www.example.test", "80"}},
        {"direct, other port in the Host field only",
         inputs("GET", "www.example.test", "192.0.2.7", "8080", "/", "x?a=1"),
         withMail,
         "GET /x?a=1 HTTP/1.0\r\nHost: www.example.test:8080\r\nConnection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + " (me@example.test)\r\n\r\n",
         {"192.0.2.7", "www.example.test", "8080"}},
        {"dotted address: Host is the IP",
         inputs("GET", "", "192.0.2.7", "80", "/", ""),
         anonymous,
         "GET / HTTP/1.0\r\nHost: 192.0.2.7\r\nConnection: close\r\nAccept: */*\r\n" + std::string(kAgent) +
             "\r\n\r\n",
         {"192.0.2.7", "", "80"}},
        {"recheck with referer, credentials and If-Modified-Since",
         recheck,
         direct,
         "GET /dir/page.html HTTP/1.0\r\nHost: www.example.test\r\nReferer: http://www.example.test/\r\n"
         "Connection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) +
             "\r\nAuthorization: Basic aWQ6cHc=\r\nIf-Modified-Since: Tue, 01 Dec 2026 10:00:00 GMT\r\n\r\n",
         {"192.0.2.7", "www.example.test", "80"}},
        {"proxy: absolute URL with the host name",
         inputs("GET", "www.example.test", "", "8000", "/d/", "f"),
         proxy,
         "GET http://www.example.test:8000/d/f HTTP/1.0\r\nHost: www.example.test:8000\r\n"
         "Proxy-Connection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.1", "proxy.example.test", "3128"}},
        {"proxy with its credentials",
         inputs("HEAD", "www.example.test", "", "80", "/", ""),
         proxyAuth,
         "HEAD http://www.example.test/ HTTP/1.0\r\nHost: www.example.test\r\n"
         "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\nProxy-Connection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.1", "proxy.example.test", "3128"}},
        {"no-proxy entry without a port matches port 80",
         inputs("HEAD", "intra.example.test", "192.0.2.9", "80", "/", ""),
         noProxy,
         "HEAD / HTTP/1.0\r\nHost: intra.example.test\r\nConnection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.9", "intra.example.test", "80"}},
        {"no-proxy entry without a port does not match 8080",
         inputs("HEAD", "intra.example.test", "192.0.2.9", "8080", "/", ""),
         noProxy,
         "HEAD http://192.0.2.9:8080/ HTTP/1.0\r\nHost: intra.example.test:8080\r\nProxy-Connection: "
         "close\r\n"
         "Accept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.1", "proxy.example.test", "3128"}},
        {"no-proxy entry with its port",
         inputs("HEAD", "other.example.test", "192.0.2.10", "81", "/", ""),
         noProxy,
         "HEAD / HTTP/1.0\r\nHost: other.example.test:81\r\nConnection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.10", "other.example.test", "81"}},
        {"blanks and high bytes percent-encoded in the target only",
         inputs("GET", "www.example.test", "192.0.2.7", "80", "/a dir/", "caf\xc3\xa9.html"),
         direct,
         "GET /a%20dir/caf%C3%A9.html HTTP/1.0\r\nHost: www.example.test\r\nConnection: close\r\n"
         "Accept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.7", "www.example.test", "80"}},
        {"header values with line breaks are left out",
         badHeaders,
         badMail,
         "HEAD / HTTP/1.0\r\nHost: www.example.test\r\nConnection: close\r\nAccept: */*\r\n" +
             std::string(kAgent) + "\r\n\r\n",
         {"192.0.2.7", "www.example.test", "80"}},
    };
    for (const Case& c : cases) {
        const HttpRequest r = BuildHTTPRequest(c.in, c.options, "Tessaron Link Test", "2.1.12");
        EXPECT_EQ(r.text, c.expected) << c.what;
        EXPECT_EQ(r.target.IP, c.target.IP) << c.what;
        EXPECT_EQ(r.target.Host, c.target.Host) << c.what;
        EXPECT_EQ(r.target.Port, c.target.Port) << c.what;
    }
}

TEST(HttpRequest, AnEmptyNoProxyEntryNeverSendsAProxiedHostDirect)
{
    HttpOptions options;
    options.UseProxy = true;
    options.Proxy = {"proxy.example.test", "192.0.2.1", "3128"};
    options.DontProxyList = {{}}; // what the options dialog leaves when the list is emptied
    EXPECT_FALSE(isDontProxy(options, "", "80"));
    const HttpRequest r =
        BuildHTTPRequest(inputs("GET", "www.example.test", "", "80", "/", ""), options, "T", "1");
    EXPECT_TRUE(r.viaProxy);
    EXPECT_EQ(r.target.remoteHost(), "192.0.2.1");
}

TEST(HttpRequest, ConnectTargetFallsBackToTheHostName)
{
    HttpOptions options;
    options.UseProxy = true;
    options.Proxy = {"proxy.example.test", "", "3128"};
    const HttpRequest r = BuildHTTPRequest(inputs("GET", "a.test", "", "80", "/", ""), options, "T", "1");
    EXPECT_EQ(r.target.remoteHost(), "proxy.example.test");
}

} // namespace
