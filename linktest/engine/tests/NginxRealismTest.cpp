// The transaction and the answer reader against a real web server: nginx, started by the test on
// 127.0.0.1 on a free port with a configuration of its own in the test's scratch folder (no daemon,
// one process, pid, logs and temporary files in the scratch folder), serving a small static site. It
// answers the program's HTTP/1.0 requests in HTTP/1.1, which the reader must read as such. Skipped
// when nginx is not installed.
#include "linktest/engine/HttpTransaction.h"
#include "linktest/engine/ResponseReader.h"
#include "linktest/engine/tests/TimerHost.h"
#include "linktest/testdb/ProgramValues.h"
#include "linktest/testdb/tests/RecordingPrompter.h"
#include "platform/ipport/IPPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace linktest;
namespace fs = std::filesystem;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "NginxRealismTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

std::string nginxBinary()
{
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
        if (::access(p, X_OK) == 0)
            return p;
    }
    return {};
}

// A port on 127.0.0.1 that nobody listens on at the moment of asking.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// nginx in the foreground, one process, everything it writes inside `dir`.
class Nginx
{
public:
    bool start(const std::string& binary, const fs::path& dir)
    {
        m_dir = dir;
        for (const char* sub : {"logs", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi", "temp/scgi"})
            fs::create_directories(dir / sub);
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = freePort();
            if (m_port <= 0)
                continue;
            writeFile(dir / "nginx.conf", config());
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(QString::fromStdString(binary),
                            {"-p", QString::fromStdString(dir.string() + "/"), "-c",
                             QString::fromStdString((dir / "nginx.conf").string()), "-e",
                             QString::fromStdString((dir / "logs/error.log").string())});
            if (!m_process.waitForStarted(5000))
                return false;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
                if (accepts(m_port))
                    return true;
                m_process.waitForFinished(50);
            }
            m_output += m_process.readAll().toStdString();
            stop();
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // nginx's fast shutdown
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    ~Nginx() { stop(); }

    std::string port() const { return std::to_string(m_port); }
    std::string output() const
    {
        std::ifstream in(m_dir / "logs/error.log");
        return m_output + std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string config() const
    {
        const std::string d = m_dir.string();
        std::string c;
        if (::geteuid() == 0)
            c += "user root;\n"; // as root nginx would otherwise switch to an account that may be missing
        c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
        c += "pid " + d + "/logs/nginx.pid;\nerror_log " + d + "/logs/error.log info;\n";
        c += "events { worker_connections 32; }\n";
        c += "http {\n"
             "  access_log " +
             d + "/logs/access.log;\n";
        c += "  client_body_temp_path " + d + "/temp/body;\n  proxy_temp_path " + d + "/temp/proxy;\n";
        c += "  fastcgi_temp_path " + d + "/temp/fastcgi;\n  uwsgi_temp_path " + d + "/temp/uwsgi;\n";
        c += "  scgi_temp_path " + d + "/temp/scgi;\n";
        c += "  types { text/html html htm; text/plain txt; text/css css; image/gif gif; }\n"
             "  default_type application/octet-stream;\n"
             "  server {\n"
             "    listen 127.0.0.1:" +
             std::to_string(m_port) +
             ";\n"
             "    server_name localhost;\n"
             "    root " +
             d +
             "/site;\n"
             "    location = /old.html { return 301 /new.html; }\n"
             "  }\n"
             "}\n";
        return c;
    }

    fs::path m_dir;
    int m_port = -1;
    QProcess m_process;
    std::string m_output;
};

using linktest::testing::TimerHost;

const std::string kIndex = "<html><head><title>Fixture site</title></head><body><a href=\"new.html\">new</a>"
                           "</body></html>\n";

class NginxRealismTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        app();
        const std::string binary = nginxBinary();
        if (binary.empty())
            return;
        const fs::path dir = fs::current_path() / "scratch" / "nginx";
        fs::remove_all(dir);
        writeFile(dir / "site/index.html", kIndex);
        writeFile(dir / "site/new.html", "<html><body>moved here</body></html>");
        writeFile(dir / "site/notes.txt", "plain text\n");
        writeFile(dir / "site/style.css", "body { color: black }\n");
        writeFile(dir / "site/pixel.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
        writeFile(dir / "site/sub/index.html", "<html>sub</html>");
        std::string big = "<html><body>";
        while (big.size() < 60000)
            big += "<p>A longer page, over the reader's window of ten thousand characters.</p>\n";
        writeFile(dir / "site/big.html", big + "</body></html>");
        bigSize = big.size() + 14;
        server = new Nginx;
        if (!server->start(binary, dir)) {
            startError = "nginx did not start: " + server->output();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server; // stops it
        server = nullptr;
    }

    void SetUp() override
    {
        if (nginxBinary().empty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_NE(server, nullptr) << startError;
        parseFile.setPath((fs::current_path() / "scratch" / "parse-nginx.tmp").string());
        host.attach(&http);
        options.Retries = 0;
        options.WaitConnect = 5;
        options.WaitResponse = 5;
    }

    void TearDown() override { parseFile.close(); }

    RequestInputs request(const std::string& path, const std::string& file, const std::string& method = "GET")
    {
        RequestInputs in;
        in.Host = "localhost";
        in.IP = "127.0.0.1";
        in.Port = server->port();
        in.Path = path;
        in.File = file;
        in.Method = method;
        in.Operation = "Test";
        return in;
    }

    // Runs one transaction to its end and reads the answer's header back.
    ResponseHeader run(const RequestInputs& in)
    {
        http.setOptions(options);
        const int before = host.ends;
        http.startRequest(in);
        QElapsedTimer clock;
        clock.start();
        while (host.ends == before && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        EXPECT_EQ(host.ends, before + 1) << "the transaction did not end";
        EXPECT_EQ(http.lastErrorCode(), 0) << http.lastErrorText();
        ResponseHeader h;
        EXPECT_TRUE(ReadResponseHeader(parseFile, in.Method, false, nullptr, h));
        return h;
    }

    // The rest of the body through the window.
    std::string body()
    {
        std::string all;
        for (;;) {
            all += parseFile.text();
            parseFile.consume(parseFile.text().size());
            if (parseFile.charactersLeft() == 0 || !parseFile.refill())
                break;
        }
        return all;
    }

    static Nginx* server;
    static std::string startError;
    static std::size_t bigSize;
    linktest::testing::RecordingPrompter boxes;
    ipport::IPPort tcp;
    TimerHost host;
    ParseFile parseFile;
    HttpOptions options;
    HttpTransaction http{&tcp, &host, &parseFile};
};

Nginx* NginxRealismTest::server = nullptr;
std::string NginxRealismTest::startError;
std::size_t NginxRealismTest::bigSize = 0;

TEST_F(NginxRealismTest, HeadAndGetOfAPage)
{
    const ResponseHeader head = run(request("/", "index.html", "HEAD"));
    EXPECT_EQ(head.code, "200");
    EXPECT_EQ(head.reason, "OK");
    EXPECT_EQ(head.mediaType, "text/html");
    EXPECT_EQ(head.length, kIndex.size());
    EXPECT_NE(head.lastModified.find(" GMT"), std::string::npos) << head.lastModified;
    EXPECT_FALSE(parseFile.reading()); // a HEAD answer is done with
    EXPECT_EQ(http.request().text.rfind("HEAD /index.html HTTP/1.0\r\n", 0), 0u);

    const ResponseHeader get = run(request("/", "index.html"));
    EXPECT_EQ(get.code, "200");
    EXPECT_EQ(get.mediaType, "text/html");
    EXPECT_EQ(get.length, kIndex.size());
    EXPECT_EQ(get.lastModified, head.lastModified);
    EXPECT_EQ(body(), kIndex);
    // What the reader took apart: nginx answers the HTTP/1.0 request in HTTP/1.1.
    std::ifstream raw(parseFile.path(), std::ios::binary);
    std::string statusLine;
    std::getline(raw, statusLine);
    EXPECT_EQ(statusLine, "HTTP/1.1 200 OK\r");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(NginxRealismTest, ALargePageIsReadWholeThroughTheWindow)
{
    const ResponseHeader h = run(request("/", "big.html"));
    EXPECT_EQ(h.code, "200");
    EXPECT_EQ(h.length, bigSize);
    const std::string all = body();
    EXPECT_EQ(all.size(), bigSize);
    EXPECT_EQ(all.substr(all.size() - 14), "</body></html>");
}

TEST_F(NginxRealismTest, IfModifiedSinceGivesARealNotModified)
{
    const ResponseHeader first = run(request("/", "index.html", "HEAD"));
    ASSERT_FALSE(first.lastModified.empty());
    RequestInputs in = request("/", "index.html");
    in.IfModifiedSince = first.lastModified;
    const ResponseHeader h = run(in);
    EXPECT_NE(http.request().text.find("\r\nIf-Modified-Since: " + first.lastModified + "\r\n"),
              std::string::npos)
        << http.request().text;
    EXPECT_EQ(h.code, "304");
    EXPECT_EQ(h.reason, "Not Modified");
    EXPECT_EQ(body(), "");

    in.IfModifiedSince = "Mon, 01 Jan 1990 00:00:00 GMT"; // older than the file: the page itself
    EXPECT_EQ(run(in).code, "200");
    EXPECT_EQ(body(), kIndex);
}

TEST_F(NginxRealismTest, RedirectsCarryTheirLocation)
{
    const ResponseHeader moved = run(request("/", "old.html"));
    EXPECT_EQ(moved.code, "301");
    EXPECT_EQ(moved.reason, "Moved Permanently");
    EXPECT_EQ(moved.location, "http://localhost:" + server->port() + "/new.html");

    // A folder named without its "/" is sent to the folder.
    const ResponseHeader folder = run(request("/", "sub"));
    EXPECT_EQ(folder.code, "301");
    EXPECT_EQ(folder.location, "http://localhost:" + server->port() + "/sub/");
}

TEST_F(NginxRealismTest, AMissingPageIsA404)
{
    for (const char* method : {"HEAD", "GET"}) {
        const ResponseHeader h = run(request("/nowhere/", "missing.html", method));
        EXPECT_EQ(h.code, "404") << method;
        EXPECT_EQ(h.reason, "Not Found") << method;
        EXPECT_EQ(h.mediaType, "text/html") << method;
        EXPECT_EQ(h.location, "") << method;
    }
}

TEST_F(NginxRealismTest, ContentTypesOfTheFiles)
{
    const std::pair<const char*, const char*> cases[] = {{"notes.txt", "text/plain"},
                                                         {"style.css", "text/css"},
                                                         {"pixel.gif", "image/gif"},
                                                         {"", "text/html"}};
    for (const auto& [file, type] : cases) {
        const ResponseHeader h = run(request("/", file, "HEAD"));
        EXPECT_EQ(h.code, "200") << file;
        EXPECT_EQ(h.mediaType, type) << file;
    }
}

} // namespace
