// The request settings and the robots.txt sink as a run's set-up leaves them, on a real test database.
#include "linktest/engine/RunHttpOptions.h"
#include "linktest/engine/HttpRequest.h"
#include "linktest/testdb/Base64.h"
#include "linktest/testdb/RunLists.h"
#include "linktest/testdb/TestSettings.h"
#include "linktest/testdb/TestSetup.h"
#include "linktest/testdb/tests/TestDbFixture.h"
#include "platform/ipinfo/FakeDnsLookup.h"

#include <gtest/gtest.h>

#include <map>

namespace linktest::testing {
namespace {

class FakeSetupHost : public SetupHost
{
public:
    ipinfo::DnsLookup& dnsControl() override { return dns; }
    void yieldToEvents() override
    {
        auto it = answers.find(dns.hostName());
        if (it == answers.end())
            dns.fail(ipinfo::kHostNotFound);
        else
            dns.complete(it->second);
    }
    void yieldOnce() override {}
    std::string nowText() override { return "now"; }

    ipinfo::FakeDnsLookup dns;
    std::map<std::string, std::string> answers{{"proxy.test", "127.0.0.8"}, {"intra.test", "127.0.0.9"}};
};

class RunHttpOptionsTest : public TestDbFixture
{
protected:
    void SetUp() override
    {
        TestDbFixture::SetUp();
        SetConfigDefaults();
        ASSERT_TRUE(CreateDataBase());
    }
    FakeSetupHost host;
};

TEST_F(RunHttpOptionsTest, ProxySettingsOfTheSetUpReachTheRequest)
{
    TestSettings& s = testSettings();
    s.URLTest = {"http://www.home.test/,,"};
    s.UseProxy = true;
    s.ProxyServer = "proxy.test:3128";
    s.ProxyUserID = "pu";
    s.ProxyPassword = "pp";
    s.DontProxy = {"intra.test"};
    s.Retries = 4;
    s.EMail = "me@example.test";
    ASSERT_TRUE(PutINIDBData());
    ASSERT_TRUE(NewTestSetup(host, true));

    const HttpOptions o = RunHttpOptions();
    EXPECT_TRUE(o.UseProxy);
    EXPECT_EQ(o.Retries, 4);
    EXPECT_EQ(o.EMail, "me@example.test");
    EXPECT_EQ(o.Proxy.IP, "127.0.0.8");
    EXPECT_EQ(o.Proxy.Port, "3128");
    std::string basic;
    BasicCredentials("pu", "pp", basic);
    EXPECT_EQ(o.ProxyBasic, basic);

    RequestInputs direct;
    direct.Host = "intra.test";
    direct.IP = "127.0.0.9";
    direct.Path = "/";
    const HttpRequest toIntranet = BuildHTTPRequest(direct, o, "T", "1");
    EXPECT_FALSE(toIntranet.viaProxy);
    EXPECT_EQ(toIntranet.target.IP, "127.0.0.9");

    RequestInputs home;
    home.Host = "www.home.test"; // no address behind the proxy
    home.Path = "/";
    const HttpRequest toHome = BuildHTTPRequest(home, o, "T", "1");
    EXPECT_TRUE(toHome.viaProxy);
    EXPECT_EQ(toHome.target.IP, "127.0.0.8");
    EXPECT_EQ(toHome.target.Port, "3128");
    EXPECT_NE(toHome.text.find("Proxy-Authorization: Basic " + basic + "\r\n"), std::string::npos);
}

TEST_F(RunHttpOptionsTest, RobotRulesAreStoredAndInForce)
{
    testSettings().URLTest = {"http://127.0.0.2/,,"};
    ASSERT_TRUE(PutINIDBData());
    ASSERT_TRUE(NewTestSetup(host, true));
    RunExclusionSink sink;
    ASSERT_TRUE(sink.addRobotRule("http://127.0.0.2:80", "/private/"));
    ASSERT_EQ(runLists().ExclusionList.size(), 1u);
    EXPECT_TRUE(runLists().ExclusionList[0].FromRobot);

    // A continued test finds it again in the table.
    runLists().ExclusionList.clear();
    ASSERT_TRUE(InterruptedTestSetup(host));
    ASSERT_EQ(runLists().ExclusionList.size(), 1u);
    EXPECT_EQ(runLists().ExclusionList[0].ServiceHost, "http://127.0.0.2:80");
    EXPECT_EQ(runLists().ExclusionList[0].ExclusionURL, "/private/");
    EXPECT_TRUE(runLists().ExclusionList[0].FromRobot);
    EXPECT_TRUE(prompter.boxes.empty());
}

} // namespace
} // namespace linktest::testing
