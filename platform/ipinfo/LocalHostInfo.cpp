#include "platform/ipinfo/LocalHostInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace ipinfo {

std::string socketLibraryDescription()
{
    struct utsname u;
    if (uname(&u) != 0)
        return "POSIX sockets";
    return std::string("POSIX sockets on ") + u.sysname + " " + u.release;
}

std::string socketLibraryStatus()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("Not available: ") + std::strerror(errno);
    ::close(fd);
    return "Running";
}

std::string localHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    name[sizeof name - 1] = '\0';
    return name;
}

std::vector<std::string> localIPv4Addresses()
{
    std::vector<std::string> outer, loopback;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    for (struct ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        ((a->ifa_flags & IFF_LOOPBACK) ? loopback : outer).push_back(text);
    }
    freeifaddrs(list);
    outer.insert(outer.end(), loopback.begin(), loopback.end());
    return outer;
}

LocalHostInfo localHostInfo()
{
    LocalHostInfo info;
    info.description = socketLibraryDescription();
    info.systemStatus = socketLibraryStatus();
    info.socketsAvailable = info.systemStatus == "Running";
    info.hostName = localHostName();
    info.addresses = localIPv4Addresses();
    return info;
}

} // namespace ipinfo
