#include "linktest/engine/LinkResolver.h"

#include "linktest/testdb/UrlParser.h"

#include <string_view>

namespace linktest {

namespace {

// Replaces every `entity` by `ch`, again and again until none is left. Only "&amp;" can make a new
// occurrence (its "&" followed by "amp;"), so one pass that swallows such chains is enough.
std::string decodeEntity(const std::string& text, std::string_view entity, char ch)
{
    std::string out;
    out.reserve(text.size());
    const std::string_view rest = entity.substr(1); // "amp;" for "&amp;"
    const bool chains = ch == '&';
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, entity.size(), entity) == 0) {
            out += ch;
            i += entity.size();
            if (chains)
                while (text.compare(i, rest.size(), rest) == 0)
                    i += rest.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

void ResolveLink(std::string& reference, std::string& fullURL, const LinkBase& base)
{
    for (char& c : reference)
        if (c == '\\')
            c = '/';

    static constexpr std::string_view kAbsolute[] = {"ftp://",  "http://",    "https://",  "gopher://",
                                                     "nntp://", "telnet://",  "tn3270://", "wais://",
                                                     "file://", "prospero://"};
    if (reference.find("://") != std::string::npos) {
        for (std::string_view scheme : kAbsolute)
            if (AsciiStartsWithNoCase(reference, scheme)) {
                fullURL = reference;
                return;
            }
    }
    const std::string lower = AsciiLower(reference);
    if (lower.find("mailto:") != std::string::npos || lower.find("news:") != std::string::npos ||
        lower.find("javascript:") != std::string::npos || lower.starts_with("http:/")) {
        fullURL = reference;
        return;
    }

    // A protocol-relative reference names its own host: it takes only the base's scheme.
    if (reference.starts_with("//")) {
        std::string_view scheme = base.Service;
        if (scheme.ends_with("//"))
            scheme.remove_suffix(2);
        fullURL = std::string(scheme) + reference;
        return;
    }

    std::string_view t = reference;
    if (t == ".")
        t = {};
    else if (t.ends_with("/."))
        t.remove_suffix(1);

    std::string prefix = base.Service + (base.Host.empty() ? base.IP : base.Host);
    if (!base.Port.empty())
        prefix += ":" + base.Port;

    if (t.empty() || t.front() == '/') {
        fullURL = prefix + std::string(t.empty() ? std::string_view(base.Path) : t);
        return;
    }

    std::string_view path = base.Path;
    for (;;) {
        if (t.starts_with("../") || t == "..") {
            t.remove_prefix(t.size() >= 3 ? 3 : 2);
            // Up one directory: drop characters until the path ends with "/" again; the root stays.
            if (path.size() > 1)
                path.remove_suffix(1);
            while (path.size() > 1 && path.back() != '/')
                path.remove_suffix(1);
        } else if (t.starts_with("./")) {
            t.remove_prefix(2);
        } else {
            break;
        }
    }
    if (t.starts_with("/"))
        t.remove_prefix(1);

    std::string full = prefix;
    full += path;
    if (t.size() >= 2 && t.front() == '#')
        full += base.File;
    full += t;

    full = decodeEntity(full, "&lt;", '<');
    full = decodeEntity(full, "&gt;", '>');
    full = decodeEntity(full, "&amp;", '&');
    full = decodeEntity(full, "&quot;", '"');
    fullURL = std::move(full);
}

} // namespace linktest
