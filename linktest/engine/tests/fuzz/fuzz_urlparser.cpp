// Feeds arbitrary bytes to the URL parser, the proxy-host parser, the home-site test and the link
// resolver, and checks the promises the records rely on: a known code, and no part wider than its column.
#include "linktest/engine/LinkResolver.h"
#include "linktest/testdb/RunLists.h"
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool doCGI : {false, true}) {
        ParsedURL p;
        const std::uint16_t code = ParseURL(text, p, doCGI);
        check(code == 0 || (code >= 1001 && code <= 1024));
        check(p.ErrorText == UrlErrorText(code));
        check(p.Host.size() <= kMaxHostLength);
        check(p.IP.size() <= kMaxDottedIPLength);
        check(p.UserID.size() + p.Password.size() < kMaxUserInfoLength);
        check(p.Port.empty() || (IsNumericText(p.Port) && code != 1016));
        if (code == 0) {
            check(!p.Path.empty() && p.Path.front() == '/');
            check(p.Host.empty() != p.IP.empty());
            check(p.File.size() < kLongFileLength);
            std::string host = p.Host, ip;
            if (!p.IP.empty()) {
                std::string copy = p.IP;
                check(ParseDottedIP(copy, ip) && copy.empty());
            }
            runLists().HomeSiteList = {{AsciiLower(p.Host), p.IP, p.Port.empty() ? "80" : p.Port, p.Path}};
            check(IsHomeSiteURL(p.Host, p.IP, p.Port, p.Path));
            runLists().StartURLs = {std::string(text)};
            check(IsStartURL(text));

            std::string reference(text), full;
            ResolveLink(reference, full, LinkBase{p.Service, p.Host, p.IP, p.Port, p.Path, p.File});
        }
    }
    ProxyHostEntry proxy;
    std::string message;
    const std::uint16_t proxyCode = ParseProxyHost(text, proxy, message);
    check(proxyCode == 0 || !message.empty());
    check(proxy.Host.size() <= kMaxHostLength);

    check(IsValidUTF8(PercentEncodeInvalidUTF8(text)));
    check(IsValidUTF8(WebTextToUTF8(text)));
    return 0;
}
