#pragma once
// Facts about this machine's own socket library and network identity, read without any network
// traffic: the program's "Winsock information" window shows the description and the status, and
// the DNS control reports them as its local-host properties.
//
// Nothing here resolves a name: the host name comes from gethostname() and the addresses from the
// machine's own interface list (getifaddrs), so calling these never sends a DNS query.
//
//   ipinfo::LocalHostInfo info = ipinfo::localHostInfo();
//   show(info.description, info.systemStatus);
#include <string>
#include <vector>

namespace ipinfo {

struct LocalHostInfo
{
    std::string
        description; // which socket library stands behind the controls, e.g. "POSIX sockets on Linux 6.1.0"
    std::string systemStatus;           // "Running", or why sockets cannot be used
    bool socketsAvailable = false;      // an IPv4 stream socket could be made
    std::string hostName;               // this machine's name as it knows itself
    std::vector<std::string> addresses; // IPv4 addresses of the interfaces that are up, loopback last
};

// Reads every fact anew (cheap: a uname, a socket made and closed, the interface list).
LocalHostInfo localHostInfo();

// The description alone: "POSIX sockets on " + system name + " " + release.
std::string socketLibraryDescription();

// "Running" when an IPv4 stream socket can be made; otherwise "Not available: " + the reason.
std::string socketLibraryStatus();

// gethostname(); empty when the system gives none.
std::string localHostName();

// Dotted IPv4 addresses of the interfaces that are up; loopback addresses come last.
std::vector<std::string> localIPv4Addresses();

} // namespace ipinfo
