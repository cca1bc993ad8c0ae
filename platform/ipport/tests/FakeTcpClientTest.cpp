#include "platform/ipport/FakeTcpClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder : ipport::TcpEvents
{
    std::vector<std::string> events;
    void onConnected(int code, const std::string&) override
    {
        events.push_back("connected " + std::to_string(code));
    }
    void onReadyToSend() override { events.push_back("ready"); }
    void onDataIn(const std::string& data) override { events.push_back("data " + data); }
    void onDisconnected(int code, const std::string&) override
    {
        events.push_back("disconnected " + std::to_string(code));
    }
    void onError(int code, const std::string&) override { events.push_back("error " + std::to_string(code)); }
};

TEST(FakeTcpClientTest, ScriptedTransactionAndSilenceAfterTheProgramCloses)
{
    ipport::FakeTcpClient tcp;
    Recorder recorder;
    tcp.setEventSink(&recorder);
    tcp.setEnabled(true);
    tcp.setRemoteHost("127.0.0.1");
    tcp.setRemotePort("8080");
    tcp.setConnected(true);
    ASSERT_EQ(tcp.connects().size(), 1u);
    EXPECT_EQ(tcp.connects()[0].port, "8080");

    tcp.fireConnected(0);
    tcp.fireReadyToSend();
    tcp.setSendCapacity(4);
    try {
        tcp.send("GET / HTTP/1.0\r\n\r\n");
        FAIL();
    } catch (const ipport::Error& e) {
        EXPECT_EQ(e.number(), ipport::kWouldBlockError);
    }
    EXPECT_EQ(tcp.bytesSent(), 4u);
    tcp.send("/ HTTP/1.0\r\n\r\n");
    EXPECT_EQ(tcp.sent(), "GET / HTTP/1.0\r\n\r\n");
    tcp.fireDataIn("HTTP/1.0 200 OK\r\n\r\n");
    tcp.fireDisconnected(0);
    tcp.fireDataIn("late"); // nothing: the connection has ended
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected 0", "ready",
                                                         "data HTTP/1.0 200 OK\r\n\r\n", "disconnected 0"}));

    recorder.events.clear();
    tcp.setConnected(true);
    tcp.failConnect(10061);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error 10061", "connected 10061"}));

    recorder.events.clear();
    tcp.setConnected(true);
    tcp.setConnected(false);
    tcp.fireConnected(0);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(tcp.closes(), 1);
}

} // namespace
