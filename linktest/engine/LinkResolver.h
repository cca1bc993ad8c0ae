#pragma once
// Turns a reference as written in a page (or in a Location header) into the full URL the engine
// queues and tests.
//
// Absolute URLs and other schemes are left as written; a protocol-relative "//host/path" takes the
// base's scheme; everything else is joined to the base: "/x" to its site, "#name" to its document,
// any other relative text (a bare "?query" too) to its directory, with leading "../" and "./" resolved
// and the entities &lt; &gt; &amp; &quot; decoded. Never fails; linear in the text's length.
//
//   linktest::LinkBase base{"http://", "www.example.test", "", "", "/dir/sub/", "a.html"};
//   std::string ref = "..\\b.html", full;
//   linktest::ResolveLink(ref, full, base);   // ref "../b.html", full "http://www.example.test/dir/b.html"
#include <string>

namespace linktest {

// What the resolver reads of a base URL's record (the URL parser's parts of it).
struct LinkBase
{
    std::string Service; // scheme in lower case with "://", such as "http://"
    std::string Host;    // empty for a dotted address
    std::string IP;
    std::string Port; // empty when the URL named none
    std::string Path; // always ends with "/"
    std::string File;
};

// `reference` is changed in place: its backslashes become "/".
void ResolveLink(std::string& reference, std::string& fullURL, const LinkBase& base);

} // namespace linktest
