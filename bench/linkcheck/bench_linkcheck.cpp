// bench_linkcheck: one new link test of a generated site from start to completion, with the real TCP
// control against nginx on 127.0.0.1 (started here with a scratch configuration: foreground, one
// process, everything it writes in the scratch folder).
//
//   bench_linkcheck [--pages 2000] [--links 20] [--folder /tmp/bench_linkcheck]
//
// Each page links to the next `links` pages (wrapping), so every page is reached and the queue holds
// pages × links link rows. Prints URLs (queued rows taken) per second, link rows per second, the peak
// resident memory, and the floor the engine's own timer intervals allow: every tick of the step timer
// waits at least 20 ms, so the run can take no less than ticks × 20 ms.
#include "linktest/engine/tests/driver/HeadlessRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace linktest;

namespace {

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(s);
    return port;
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::string pageName(int i)
{
    return "p" + std::to_string(i) + ".html";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int pages = 2000;
    int links = 20;
    fs::path dir = fs::temp_directory_path() / "bench_linkcheck";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--pages") {
            pages = std::atoi(argv[i + 1]);
        } else if (a == "--links") {
            links = std::atoi(argv[i + 1]);
        } else if (a == "--folder") {
            dir = argv[i + 1];
        }
    }
    fs::remove_all(dir);
    for (const char* sub :
         {"logs", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi", "temp/scgi", "site"}) {
        fs::create_directories(dir / sub);
    }
    for (int i = 0; i < pages; ++i) {
        std::ofstream out(dir / "site" / pageName(i), std::ios::binary);
        out << "<html><head><title>Page " << i << "</title></head><body>\n";
        for (int k = 1; k <= links; ++k) {
            out << "<a href=\"" << pageName((i + k) % pages) << "\">link " << k << "</a><br>\n";
        }
        out << "</body></html>\n";
    }
    const int port = freePort();
    const std::string d = dir.string();
    std::ofstream(dir / "nginx.conf")
        << (::geteuid() == 0 ? "user root;\n" : "")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << d << "/logs/nginx.pid;\nerror_log " << d << "/logs/error.log warn;\n"
        << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << d << "/temp/body;\n  proxy_temp_path " << d << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << d << "/temp/fastcgi;\n  uwsgi_temp_path " << d << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << d << "/temp/scgi;\n"
        << "  types { text/html html; }\n  server {\n    listen 127.0.0.1:" << port << ";\n    root " << d
        << "/site;\n  }\n}\n";
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start("/usr/sbin/nginx",
                {"-p", QString::fromStdString(d + "/"), "-c", QString::fromStdString(d + "/nginx.conf"), "-e",
                 QString::fromStdString(d + "/logs/error.log")});
    if (!nginx.waitForStarted(5000)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    for (int i = 0; i < 200 && !accepts(port); ++i) {
        nginx.waitForFinished(50);
    }

    const std::string db = (dir / "bench.mdb").string();
    if (!headless::HeadlessRun::prepareProgramFolders(d) ||
        !headless::HeadlessRun::createTest(
            db, {"http://127.0.0.1:" + std::to_string(port) + "/" + pageName(0)})) {
        return 1;
    }
    headless::HeadlessRun run;
    run.deadlineMs = 4 * 3600 * 1000;
    const headless::RunOutcome out = run.run(db, headless::RunKind::New);
    nginx.terminate();
    nginx.waitForFinished(5000);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long linkRows = static_cast<long>(pages) * links + 1;
    const double floor = out.steps * 0.020;
    std::printf("pages=%d links_per_page=%d state=%d rows_taken=%lld ticks=%lld seconds=%.1f\n", pages, links,
                out.stateNumber(), out.rowsTaken, out.steps, out.seconds);
    std::printf("urls_per_s=%.2f link_rows_per_s=%.2f peak_rss_mb=%.1f\n", out.rowsTaken / out.seconds,
                linkRows / out.seconds, usage.ru_maxrss / 1024.0);
    std::printf("floor_seconds=%.1f (ticks x 20 ms) ratio=%.2f\n", floor, out.seconds / floor);
    return out.engineState == EngineState::Completed ? 0 : 1;
}
