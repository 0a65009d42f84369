// Connections through the HTTP proxy of SET TCP HTTP-PROXY: what the proxy is asked (the
// logging proxy of tests/tools/httppeer.py), credentials given and refused (tinyproxy with
// BasicAuth), a file moved over SET HOST through tinyproxy to the program serving behind
// socat, and FTP OPEN through tinyproxy to vsftpd, control and passive data connections.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "ftpservers.h"
#include "net_tcp.h"

using namespace nettcp;

namespace {

bool has(const std::string &out, const std::string &what) {
    return out.find(what) != std::string::npos;
}

// A server started for a test, ended with it.
struct Daemon {
    Proc p;
    int port = -1;
    ~Daemon() {
        if (p.pid > 0) {
            kill(p.pid, SIGTERM);
            finish(p, 10000);
        }
    }
    // Waits until the log shows `ready`; false when the program ended or time ran out.
    bool wait_for(const std::string &ready) {
        for (int i = 0; i < 1000; i++) {
            if (has(slurp(p.log), ready)) return true;
            if (waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
                p.pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// tests/tools/httppeer.py with the arguments; its port from its "PORT n" line.
bool httppeer(Daemon &d, Side &side, std::vector<std::string> args) {
    std::vector<std::string> av {"/usr/bin/python3", e2e::source_path("tests/tools/httppeer.py")};
    av.insert(av.end(), args.begin(), args.end());
    d.p = spawn(av, side.dir.path(), side.home.path(), side.nextlog());
    if (!d.wait_for("PORT ")) return false;
    d.port = std::atoi(slurp(d.p.log).substr(slurp(d.p.log).find("PORT ") + 5).c_str());
    return d.port > 0;
}

// tinyproxy on 127.0.0.1, in the foreground: CONNECT allowed to the ports given (to every
// port when none is), with Basic credentials when auth is "user password".
bool tinyproxy(Daemon &d, Side &side, const std::vector<int> &ports, const std::string &auth = "") {
    if (access("/usr/bin/tinyproxy", X_OK) != 0) return false;
    for (int attempt = 0; attempt < 5; attempt++) {
        d.port = free_port();
        std::string conf = "Port " + std::to_string(d.port) +
                           "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nLogLevel Info\n";
        for (int p : ports) conf += "ConnectPort " + std::to_string(p) + "\n";
        if (!auth.empty()) conf += "BasicAuth " + auth + "\n";
        const std::string file = side.home.file("tinyproxy" + std::to_string(attempt) + ".conf");
        spit(file, conf);
        d.p = spawn({"/usr/bin/tinyproxy", "-d", "-c", file}, side.dir.path(), side.home.path(),
                    side.nextlog());
        if (d.wait_for("listening on fd")) return true;
    }
    return false;
}

struct Script {
    int status = -1;
    std::string out;
};
Script script(Side &side, const std::string &text) {
    spit(side.path("main.tv"), text);
    e2e::RunOptions o;
    o.cwd = side.dir.path();
    o.home = side.home.path();
    e2e::RunResult r = e2e::run({build_path(), "-Y", "+", side.path("main.tv")}, "", o, 60000);
    return {r.status, r.output};
}

// A line connection through the proxy to the httppeer server: one request and its answer.
std::string fetch_over_line(int proxy, int target, const std::string &proxyopts = "") {
    return "set tcp http-proxy " + proxyopts + "127.0.0.1:" + std::to_string(proxy) +
           "\nset host 127.0.0.1 " + std::to_string(target) +
           " /raw-socket\nif fail exit 3\n"
           "output GET /f.txt HTTP/1.1\\13\\10Host: t\\13\\10\\13\\10\n"
           "input 10 through-the-tunnel\nif fail exit 4\nexit 0\n";
}

TEST(HttpProxy, TheLoggingProxyIsAskedForTheTargetAndTheTunnelCarriesTheLine) {
    Side side;
    spit(side.path("f.txt"), "through-the-tunnel\n");
    Daemon web, proxy, authproxy;
    ASSERT_TRUE(httppeer(web, side, {"--root", side.dir.path()})) << slurp(web.p.log);
    const std::string log = side.home.file("proxy.bytes"), authlog = side.home.file("auth.bytes");
    ASSERT_TRUE(httppeer(proxy, side, {"--proxy", "--log", log})) << slurp(proxy.p.log);
    ASSERT_TRUE(httppeer(authproxy, side, {"--proxy", "--log", authlog, "--proxy-auth", "u:p"}));

    Script s = script(side, fetch_over_line(proxy.port, web.port));
    EXPECT_EQ(s.status, 0) << s.out;
    const std::string asked = slurp(log);
    const std::string first = "CONNECT 127.0.0.1:" + std::to_string(web.port) + " HTTP/1.1\r\n";
    EXPECT_EQ(asked.substr(0, first.size()), first) << asked;
    EXPECT_TRUE(has(asked, "\r\nUser-agent: Tolvex\r\n")) << asked;
    EXPECT_TRUE(has(asked, "\r\nHost: 127.0.0.1:" + std::to_string(web.port) + "\r\n")) << asked;
    EXPECT_FALSE(has(asked, "Proxy-authorization")) << asked;
    EXPECT_EQ(asked.substr(asked.size() - 4), "\r\n\r\n");

    // SET TCP HTTP-PROXY /USER and /PASSWORD go to the proxy, and nowhere else.
    s = script(side, fetch_over_line(authproxy.port, web.port, "/user:u /password:p "));
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_TRUE(has(slurp(authlog), "\r\nProxy-authorization: Basic dTpw\r\n")) << slurp(authlog);
    EXPECT_FALSE(has(s.out, "dTpw")) << s.out;
}

TEST(HttpProxy, TinyproxyRefusesWithoutCredentialsAndPassesWithThem) {
    Side side;
    spit(side.path("f.txt"), "through-the-tunnel\n");
    Daemon web, proxy;
    ASSERT_TRUE(httppeer(web, side, {"--root", side.dir.path()})) << slurp(web.p.log);
    if (!tinyproxy(proxy, side, {web.port}, "u p")) E2E_MISSING_PEER("tinyproxy did not start");

    Script s = script(side, fetch_over_line(proxy.port, web.port));
    EXPECT_EQ(s.status, 3) << s.out;
    EXPECT_TRUE(has(s.out, "Failure: Server reports 407 Proxy Authentication Required\n")) << s.out;
    EXPECT_FALSE(has(s.out, "Success")) << s.out;

    s = script(side, fetch_over_line(proxy.port, web.port, "/user:u /password:p "));
    EXPECT_EQ(s.status, 0) << s.out;

    // A port the proxy does not allow.
    const e2e::ClosedPort other;
    s = script(side, fetch_over_line(proxy.port, other.number(), "/user:u /password:p "));
    EXPECT_EQ(s.status, 3) << s.out;
    EXPECT_TRUE(has(s.out, "Failure: Server reports 403")) << s.out;
}

TEST(HttpProxy, AFileGoesByteIdenticalThroughTinyproxyToTheServer) {
    Side client, server;
    spit(client.path("big.bin"), random_bytes(1 << 20, 50));
    Server srv;
    ASSERT_TRUE(srv.start(server));
    Daemon proxy;
    if (!tinyproxy(proxy, client, {srv.port})) E2E_MISSING_PEER("tinyproxy did not start");
    spit(client.path("init.tv"), "set tcp http-proxy 127.0.0.1:" + std::to_string(proxy.port) +
                                     "\nset host 127.0.0.1 " + std::to_string(srv.port) + "\n");
    Ran r = run_in(client, {build_path(), "-y", client.path("init.tv"), "-s", "big.bin"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(srv.wait(), 0);
    EXPECT_TRUE(slurp(server.path("big.bin")) == slurp(client.path("big.bin")));
}

TEST(HttpProxy, FtpLogsInAndListsThroughTinyproxy) {
    std::string why = ftpsrv::Vsftpd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    ftpsrv::Vsftpd srv;
    ASSERT_TRUE(srv.start(why)) << why;
    spit(srv.user.home + "/listed-file", "x\n");
    chown((srv.user.home + "/listed-file").c_str(), 0, 0);
    Side side;
    Daemon proxy, strict;
    if (!tinyproxy(proxy, side, {})) E2E_MISSING_PEER("tinyproxy did not start");
    ASSERT_TRUE(tinyproxy(strict, side, {srv.port}, "u p"));
    const std::string open = "ftp open 127.0.0.1 " + std::to_string(srv.port) + " /user:" +
                             srv.user.name + " /password:" + srv.user.password;
    Script s = script(side, "set tcp http-proxy 127.0.0.1:" + std::to_string(proxy.port) +
                                "\nset ftp passive on\n" + open +
                                "\nif fail exit 3\nftp dir\nif fail exit 4\nftp bye\nexit 0\n");
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_TRUE(has(s.out, "listed-file")) << s.out;
    auto cmds = srv.commands();
    bool user = false;
    for (const auto &c : cmds) user = user || has(c, "USER " + srv.user.name);
    EXPECT_TRUE(user) << srv.logtext();

    // Refused by the proxy: its status is the report, with no system error made up.
    s = script(side, "set tcp http-proxy 127.0.0.1:" + std::to_string(strict.port) + "\n" + open +
                         "\nif fail exit 3\nexit 0\n");
    EXPECT_EQ(s.status, 3) << s.out;
    EXPECT_TRUE(has(s.out, "Failure: Server reports 407 Proxy Authentication Required\n")) << s.out;
    EXPECT_FALSE(has(s.out, "ftp: connect: Success")) << s.out;
}

}  // namespace
