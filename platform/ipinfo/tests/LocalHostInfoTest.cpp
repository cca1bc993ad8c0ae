#include "platform/ipinfo/LocalHostInfo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

// The test machine always has sockets and a loopback interface, so these facts are stable there.
TEST(LocalHostInfo, ReportsRunningSocketsAndTheLoopbackAddressLast)
{
    ipinfo::LocalHostInfo info = ipinfo::localHostInfo();
    EXPECT_EQ(info.description.rfind("POSIX sockets", 0), 0u) << info.description;
    EXPECT_EQ(info.systemStatus, "Running");
    EXPECT_TRUE(info.socketsAvailable);
    EXPECT_FALSE(info.hostName.empty());
    ASSERT_FALSE(info.addresses.empty());
    for (const auto& a : info.addresses) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
    }
    EXPECT_EQ(info.addresses.back().rfind("127.", 0), 0u) << info.addresses.back();
}
