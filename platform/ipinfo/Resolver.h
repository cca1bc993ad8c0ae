// Name resolution behind a seam: the DNS control and the TCP control ask a Resolver for the IPv4 address
// of a host name, and tests put a FixtureResolver in its place so that no query ever leaves the machine.
//
// A Resolver answers one name at a time, blocking; callers run it on a worker thread (see LookupRunner),
// so an implementation must be safe to call from several threads at once. Codes are the socket library's
// raw numbers (11001 host not found, 11002 try again, 11004 no address record, ...); the program adds
// 15001 where its own numbering asks for it.
//
//     auto fixture = std::make_shared<ipinfo::FixtureResolver>();
//     fixture->addHost("www.example.invalid", "127.0.0.2");
//     fixture->addFailure("gone.invalid", ipinfo::kHostNotFound);
//     ipinfo::setDefaultResolver(fixture);   // every IPInfo and IPPort made afterwards uses it
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ipinfo {

// Raw socket-library codes of name lookups.
constexpr int kHostNotFound = 11001; // authoritative: no such host
constexpr int kTryAgain = 11002;     // no answer in time, or a non-authoritative "not found"
constexpr int kNoRecovery = 11003;   // the resolver failed for good
constexpr int kNoData = 11004;       // the name exists but has no IPv4 address
constexpr int kNoBuffers = 10055;    // the lookup could not even be started

// The program numbers a socket-library error as its raw number + this (25036 would block, 26001 host not
// found ...). Errors raised by calls are numbered so already; events carry raw numbers.
constexpr int kCallErrorOffset = 15001;

// An event's code in the program's numbering: 0 (no error) stays 0, and a number past 25000 is taken for
// one numbered so already.
constexpr int programErrorNumber(int code)
{
    return (code != 0 && code < 25000) ? code + kCallErrorOffset : code;
}

// Short description of a lookup code; empty when the code is not one of the above.
std::string lookupErrorText(int code);

struct LookupResult
{
    int code = 0;        // 0 found, else one of the codes above
    std::string text;    // "OK" when found, else the code's description
    std::string address; // dotted IPv4 address when found
};

class Resolver
{
public:
    virtual ~Resolver() = default;
    // Blocking; may run on any thread.
    virtual LookupResult resolve(const std::string& host) = 0;
};

// The machine's own resolver (getaddrinfo, IPv4 addresses only, first address wins).
class SystemResolver : public Resolver
{
public:
    LookupResult resolve(const std::string& host) override;
};

// A table of names for tests. Dotted IPv4 addresses answer as themselves; every name not in the table is
// "host not found", so a mistyped name in a test never reaches the network. Entries may be slow: a delay
// makes resolve() wait that long (or until release()), which is how tests reach the lookup deadlines.
class FixtureResolver : public Resolver
{
public:
    void addHost(const std::string& name, const std::string& address,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    void addFailure(const std::string& name, int code,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Ends every delay now and for good (tests call it before they finish so no worker thread lingers).
    void release();
    // How many times resolve() was asked about a name (ignoring case).
    int queries(const std::string& name) const;

    LookupResult resolve(const std::string& host) override;

private:
    struct Entry
    {
        LookupResult result;
        std::chrono::milliseconds delay{0};
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_isReleased = false;
    std::map<std::string, Entry> m_entries;
    std::map<std::string, int> m_queries;
};

// The resolver every new IPInfo and IPPort starts with: a SystemResolver unless a test replaced it.
std::shared_ptr<Resolver> defaultResolver();
void setDefaultResolver(std::shared_ptr<Resolver> resolver);

// True when text is a dotted IPv4 address of exactly four decimal parts ("127.0.0.1").
bool isDottedAddress(const std::string& text);

} // namespace ipinfo
