// The fixture server itself, through plain blocking sockets: other tests build on what it promises.
#include "platform/ipport/tests/FixtureServer.h"

#include "platform/ipinfo/tests/EventPump.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

using ipport::testing::FixtureServer;

namespace {

using ipinfo::testing::app;

// Sends request and reads until the server closes; errno of a failed connect in *connectError.
std::string fetch(const FixtureServer::Listener& where, const std::string& request,
                  int* connectError = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    timeval limit{20, 0}; // a broken server must not hang the test
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(where.port);
    ::inet_pton(AF_INET, where.host.c_str(), &target.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (connectError != nullptr) {
            *connectError = errno;
        }
        ::close(fd);
        return {};
    }
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

TEST(FixtureServerTest, RoutesLogsProxyAndRefusal)
{
    app();
    FixtureServer server(R"({
      "routes": [
        {"target": "/page", "method": "GET", "actions": [{"response": 200, "reason": "OK",
          "headers": [["Content-Type", "text/html"]], "body": "<p>\u00e9</p>", "length": true}]},
        {"listener": "b", "prefix": "/old", "actions": [{"send": "just a body, no status line"}]},
        {"listener": "proxy", "target": "http://scripted.invalid/", "actions": [{"response": 403}]}
      ]})");
    ASSERT_TRUE(server.start()) << server.errorText();
    EXPECT_EQ(server.host("a"), "127.0.0.1");
    EXPECT_EQ(server.host("b"), "127.0.0.2");

    const std::string get = "GET /page HTTP/1.0\r\nHost: x\r\n\r\n";
    EXPECT_EQ(fetch(server.listener("a"), get),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 8\r\n\r\n<p>\xe9</p>");
    EXPECT_EQ(fetch(server.listener("a"), "HEAD /page HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404", 0), 0u);
    EXPECT_EQ(fetch(server.listener("b"), "GET /older/x HTTP/1.0\r\n\r\n"), "just a body, no status line");
    EXPECT_EQ(server.requests("a"), (std::vector<std::string>{get, "HEAD /page HTTP/1.0\r\n\r\n"}));
    EXPECT_EQ(server.requests("b").size(), 1u);

    // The proxy: scripted answers first, then forwarding by its host table, never off the machine.
    ASSERT_TRUE(server.setHosts(R"({"news.invalid": "a"})")) << server.errorText();
    const std::string viaProxy = "GET http://news.invalid/page HTTP/1.0\r\nHost: news.invalid\r\n"
                                 "Proxy-Authorization: Basic eDp5\r\nProxy-Connection: close\r\n\r\n";
    EXPECT_EQ(fetch(server.listener("proxy"), viaProxy).rfind("HTTP/1.0 200 OK", 0), 0u);
    EXPECT_EQ(server.requests("proxy").back(), viaProxy);
    EXPECT_EQ(server.requests("a").back(), "GET /page HTTP/1.0\r\nHost: news.invalid\r\n\r\n");
    EXPECT_EQ(fetch(server.listener("proxy"), "GET http://scripted.invalid/ HTTP/1.0\r\n\r\n")
                  .rfind("HTTP/1.0 403", 0),
              0u);
    EXPECT_EQ(
        fetch(server.listener("proxy"), "GET http://example.com/ HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 502", 0),
        0u);

    // Routes can be replaced while it runs; a bad command is refused and changes nothing.
    ASSERT_TRUE(server.setRoutes(R"([{"target": "/page", "actions": [{"send": "new"}]}])"));
    EXPECT_EQ(fetch(server.listener("a"), get), "new");
    EXPECT_FALSE(server.setRoutes(R"({"not": "a list"})"));
    EXPECT_EQ(fetch(server.listener("a"), get), "new");

    int error = 0;
    EXPECT_EQ(fetch(server.listener("refused"), get, &error), "");
    EXPECT_EQ(error, ECONNREFUSED);

    server.stop();
    EXPECT_FALSE(server.running());
}

TEST(FixtureServerTest, BadScriptIsReportedNotHung)
{
    app();
    FixtureServer server(R"({"listeners": {"outside": {"host": "192.0.2.1"}}})");
    EXPECT_FALSE(server.start());
    EXPECT_FALSE(server.errorText().empty());
}

} // namespace
