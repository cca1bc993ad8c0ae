#pragma once
// What an HTTP request of the link test needs from the test's settings and the run's set-up, gathered in
// one plain struct so the request code does not depend on how those are stored.
//
// The set-up fills it once per run from the test settings (the keys named beside each field) and the
// in-memory lists it builds (proxy entry, no-proxy list, proxy Basic value); the request code only reads
// it. Values that would hang a run are clamped by normalized(), which the transaction applies itself.
//
//   linktest::HttpOptions options;
//   options.UseProxy = true;
//   options.Proxy = {"proxy.example.test", "192.0.2.1", "3128"};
//   options.DontProxyList = {{"intranet.example.test", "192.0.2.9", ""}};
//   options.ProxyBasic = basicValue;            // never shown or logged
#include <cstdint>
#include <string>
#include <vector>

namespace linktest {

// A proxy or no-proxy host as the options dialog parsed it and the set-up completed it.
struct HttpHostEntry
{
    std::string Host; // host name as typed (compared ignoring case); empty for a dotted address
    std::string IP;   // dotted address, looked up by the set-up
    std::string Port; // decimal text; empty when none was given
};

struct HttpOptions
{
    int Retries = 2;       // `Retries`: retries per transaction (attempts = Retries + 1)
    int WaitConnect = 30;  // `WaitConnect`: seconds to wait for the connection and for ready-to-send
    int WaitResponse = 30; // `WaitResponse`: seconds of silence before an answer counts as lost
    bool UseProxy = false; // `UseProxy`
    HttpHostEntry Proxy;   // the `ProxyServer` entry
    std::vector<HttpHostEntry> DontProxyList; // the `DontProxy`n entries
    std::string ProxyBasic;                   // Base64 of proxy ID ":" password; empty without an ID
    bool NoEMail = false;                     // `NoEMail`: send no address
    std::string EMail;                        // `EMail`
    bool NoSpeedLimit = true;                 // `NoSpeedLimit`
    int MaxPerMin = 12;                       // `MaxPerMin`: requests per minute to one server
    // The most bytes one answer may put in the parse file; an answer that reaches it is cut there and
    // counts as complete (a server that never stops sending cannot fill the disk).
    std::uint64_t MaxAnswerBytes = 64ull * 1024 * 1024;
    // The most seconds one answer may take from its connection to its end, however steadily it comes:
    // a server that drips its answer cannot hold the run for ever.
    int AnswerDeadline = 300;

    // A copy with waits and a deadline of at least 1 second, retries of at least 0, a request limit of
    // at least 1 and an answer cap of at least 1 byte.
    HttpOptions normalized() const
    {
        HttpOptions o = *this;
        if (o.Retries < 0) {
            o.Retries = 0;
        }
        if (o.WaitConnect < 1) {
            o.WaitConnect = 1;
        }
        if (o.WaitResponse < 1) {
            o.WaitResponse = 1;
        }
        if (o.MaxPerMin < 1) {
            o.MaxPerMin = 1;
        }
        if (o.MaxAnswerBytes < 1) {
            o.MaxAnswerBytes = 1;
        }
        if (o.AnswerDeadline < 1) {
            o.AnswerDeadline = 1;
        }
        return o;
    }
};

} // namespace linktest
