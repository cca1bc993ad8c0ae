#pragma once
// Builds the bytes of one HTTP/1.0 request of the link test and where to connect for it: the server
// itself, or the proxy, which then gets the absolute URL in the request line.
//
// Guarantees: every line ends with CR LF and the header ends with an empty line; port "80" never appears
// in the request line or the Host field; the request target (path and file) carries only bytes 0x21 to
// 0x7E (others are percent-encoded there, the stored URL keeps them); a referer, If-Modified-Since or
// e-mail text that holds a control byte is left out rather than sent, so no outside text can add a line.
// Credentials go only where the starter put them (the Basic value is sent as given, never logged).
//
//   linktest::RequestInputs in;
//   in.Host = "www.example.test"; in.IP = "192.0.2.7"; in.Port = "80";
//   in.Path = "/dir/"; in.File = "page.html"; in.Method = "HEAD";
//   linktest::HttpRequest r = linktest::BuildHTTPRequest(in, options, "Tessaron Link Test", "2.1.12");
//   // r.text == "HEAD /dir/page.html HTTP/1.0\r\nHost: www.example.test\r\nConnection: close\r\n..."
#include "linktest/engine/HttpOptions.h"

#include <cstdint>
#include <string>

namespace linktest {

// The request inputs a starter fills before a transaction.
struct RequestInputs
{
    std::string Service = "http://";
    std::string Host;        // host name as in the URL
    std::string IP;          // dotted address; empty for hosts reached through the proxy
    std::string Port = "80"; // never empty
    std::string Path;        // "/dir/"
    std::string File;        // "page.html?query"
    std::string Name;        // always empty: the name anchor is never sent
    std::string Method = "GET";
    std::string Version = "1.0";
    std::string Referer;
    std::string IfModifiedSince;
    std::string AuthorizationBasic;   // Base64 of ID ":" password, after a 401 for this host only
    std::string Operation;            // the control-screen text of the operation
    std::uint64_t MaxAnswerBytes = 0; // a cap of this request below the run's; 0: the run's
};

struct ConnectTarget
{
    std::string IP;
    std::string Host;
    std::string Port;
    // What the TCP control connects to: the IP, or the host name when the IP is empty.
    const std::string& remoteHost() const { return IP.empty() ? Host : IP; }
};

struct HttpRequest
{
    std::string text;
    ConnectTarget target;
    bool viaProxy = false;
};

// True when a no-proxy entry has exactly the request IP (non-empty) and either the same port text or
// no port while the request port is 80.
bool isDontProxy(const HttpOptions& options, const std::string& ip, const std::string& port);

// The request target with every byte outside 0x21-0x7E written as %XX.
std::string encodeRequestTarget(const std::string& target);

HttpRequest BuildHTTPRequest(const RequestInputs& in, const HttpOptions& options,
                             const std::string& programTitle, const std::string& programVersion);

} // namespace linktest
