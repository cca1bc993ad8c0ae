#include "platform/ipinfo/IPInfo.h"
#include "platform/ipinfo/FakeDnsLookup.h"

#include "platform/ipinfo/tests/EventPump.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using ipinfo::testing::app;
using ipinfo::testing::pumpFor;
using ipinfo::testing::pumpUntil;

struct Recorder : ipinfo::DnsEvents
{
    struct Event
    {
        std::string kind;
        int request;
        int code;
        std::string text;
    };
    std::vector<Event> events;
    void onRequestComplete(int request, int code, const std::string& text) override
    {
        events.push_back({"complete", request, code, text});
    }
    void onError(int code, const std::string& text) override { events.push_back({"error", -1, code, text}); }
};

class IPInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        fixture = std::make_shared<ipinfo::FixtureResolver>();
        dns.setResolver(fixture);
        dns.setEventSink(&recorder);
        dns.setEnabled(true);
    }
    void TearDown() override { fixture->release(); }

    std::shared_ptr<ipinfo::FixtureResolver> fixture;
    ipinfo::IPInfo dns;
    Recorder recorder;
};

TEST_F(IPInfoTest, EachLookupGivesExactlyOneEventAfterTheCall)
{
    fixture->addHost("www.site.invalid", "127.0.0.2");
    fixture->addFailure("gone.invalid", ipinfo::kHostNotFound);
    fixture->addFailure("noaddress.invalid", ipinfo::kNoData);
    fixture->addFailure("flaky.invalid", ipinfo::kTryAgain);

    struct Case
    {
        std::string name;
        std::string kind;
        int code;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"www.site.invalid", "complete", 0, "127.0.0.2"},
        {"WWW.Site.Invalid", "complete", 0, "127.0.0.2"},
        {"127.0.0.9", "complete", 0, "127.0.0.9"},
        {"gone.invalid", "error", 11001, ""},
        {"unlisted.invalid", "error", 11001, ""},
        {"noaddress.invalid", "error", 11004, ""},
        {"flaky.invalid", "error", 11002, ""},
    };
    int request = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        dns.setRequest(++request);
        dns.setHostName(c.name);
        EXPECT_TRUE(recorder.events.empty()) << "an event fired inside the call";
        ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
        pumpFor(50); // a second event would show up here
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].kind, c.kind);
        EXPECT_EQ(recorder.events[0].code, c.code);
        EXPECT_FALSE(recorder.events[0].text.empty());
        if (c.kind == "complete") {
            EXPECT_EQ(recorder.events[0].request, request);
        }
        EXPECT_EQ(dns.hostAddress(), c.address);
    }
    EXPECT_EQ(fixture->queries("www.site.invalid"), 2);
}

TEST_F(IPInfoTest, DeadlineEndsASlowLookupOnceAndTheLateAnswerIsDropped)
{
    fixture->addHost("slow.invalid", "127.0.0.3", 600ms);
    dns.setDeadline(100ms);
    dns.setHostName("slow.invalid");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events[0].kind, "error");
    EXPECT_EQ(recorder.events[0].code, ipinfo::kTryAgain);
    // Let the resolver's late answer arrive: it must not become a second event.
    pumpFor(900);
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(dns.hostAddress(), "");
}

TEST_F(IPInfoTest, AbandonedLookupsReportNothing)
{
    fixture->addHost("slow.invalid", "127.0.0.3", 300ms);
    fixture->addHost("quick.invalid", "127.0.0.4");

    // A new name replaces the pending one: only the new one answers.
    dns.setHostName("slow.invalid");
    dns.setHostName("quick.invalid");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
    pumpFor(500);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(dns.hostAddress(), "127.0.0.4");

    // Disabling abandons it too; a call on a disabled control is refused.
    recorder.events.clear();
    dns.setHostName("slow.invalid");
    dns.setEnabled(false);
    pumpFor(500);
    EXPECT_TRUE(recorder.events.empty());
    try {
        dns.setHostName("quick.invalid");
        FAIL() << "no error raised";
    } catch (const ipinfo::Error& e) {
        EXPECT_EQ(e.number(), ipinfo::kNotEnabledError);
    }

    // Destroying the control with a lookup pending is safe and silent.
    {
        ipinfo::IPInfo shortLived;
        shortLived.setResolver(fixture);
        shortLived.setEventSink(&recorder);
        shortLived.setEnabled(true);
        shortLived.setHostName("slow.invalid");
    }
    pumpFor(500);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(IPInfoTest, LocalhostThroughTheMachinesOwnResolver)
{
    dns.setResolver(std::make_shared<ipinfo::SystemResolver>());
    dns.setHostName("localhost");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
    ASSERT_EQ(recorder.events[0].kind, "complete") << recorder.events[0].text;
    EXPECT_EQ(dns.hostAddress().rfind("127.", 0), 0u) << dns.hostAddress();
}

TEST(SystemResolverTest, ImpossibleNamesNeverReachTheLibrary)
{
    ipinfo::SystemResolver resolver;
    for (const std::string& name : {std::string(), std::string(300, 'a'), std::string("bad name"),
                                    std::string("nul\0.invalid", 12), std::string("tab\there")}) {
        EXPECT_EQ(resolver.resolve(name).code, ipinfo::kHostNotFound) << name;
    }
    EXPECT_EQ(resolver.resolve("127.0.0.1").address, "127.0.0.1");
}

TEST(DottedAddressTest, OnlyFourDecimalParts)
{
    for (const char* yes : {"127.0.0.1", "0.0.0.0", "255.255.255.255"}) {
        EXPECT_TRUE(ipinfo::isDottedAddress(yes)) << yes;
    }
    for (const char* no :
         {"", "127.1", "127.0.0.256", "1.2.3.4.5", "localhost", " 127.0.0.1", "0x7f.0.0.1"}) {
        EXPECT_FALSE(ipinfo::isDottedAddress(no)) << no;
    }
}

TEST(FakeDnsLookupTest, AnswersOnlyWhenTold)
{
    ipinfo::FakeDnsLookup fake;
    Recorder recorder;
    fake.setEventSink(&recorder);
    fake.setEnabled(true);
    fake.setRequest(7);
    fake.setHostName("a.invalid");
    EXPECT_TRUE(recorder.events.empty());
    fake.complete("127.0.0.5");
    fake.complete("127.0.0.6"); // nothing pending any more
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].request, 7);
    EXPECT_EQ(fake.hostAddress(), "127.0.0.5");
    fake.setHostName("b.invalid");
    fake.fail(ipinfo::kHostNotFound);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1].text, "Host not found");
}

} // namespace
