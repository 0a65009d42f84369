// The HTTP command against nginx as scripts and users run it: GET into files with the
// server's times, chunked replies, failures that write nothing, /ARRAY, PUT and POST with
// the exact bytes they send, HEAD and DELETE, INDEX refused, OPEN's remembered agent and
// credentials (sent only where OPEN connected), a connection the server closes, CLOSE,
// https verified with the test CA and a wrong name questioned, HTTP CONNECT through a
// proxy, and the program started as "http" or with a URL.
#include "httpservers.h"
#include "ptydriver.h"
#include "closedport.h"
#include "script_run.h"
#include "script_steps.h"
#include "tlscerts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;
using tlscerts::slurp;
using tlscerts::wait_for;

namespace {

using strings = std::vector<std::string>;

bool has(const std::string &out, const std::string &text) {
    return out.find(text) != std::string::npos;
}

// 2020-01-02 03:04:05 UTC: the served files' modification time.
constexpr time_t kServedTime = 1577934245;

tlscerts::Certs *certs = nullptr;
httpsrv::Nginx *srv = nullptr;
std::string skipping;

class Http : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skipping = httpsrv::Nginx::skip_reason();
        if (!skipping.empty()) return;
        certs = new tlscerts::Certs;
        if (!certs->ok()) {
            skipping = "test certificates: " + certs->why();
            return;
        }
        srv = new httpsrv::Nginx;
        httpsrv::NginxOptions o;
        o.cert = certs->file("localhost.pem");
        o.key = certs->file("localhost-key.pem");
        if (!srv->start(skipping, o)) skipping = "nginx: " + skipping;
    }
    static void TearDownTestSuite() {
        delete srv;
        delete certs;
        srv = nullptr;
        certs = nullptr;
    }
    void SetUp() override {
        if (!skipping.empty()) E2E_MISSING_PEER(skipping);
    }

    // A file served by nginx, with the served time.
    static std::string serve(const std::string &name, const std::string &body) {
        std::string path = srv->root() + "/" + name;
        if (size_t k = name.rfind('/'); k != std::string::npos)
            std::system(("mkdir -p " + srv->root() + "/" + name.substr(0, k)).c_str());
        std::ofstream(path, std::ios::binary) << body;
        utimbuf t{kServedTime, kServedTime};
        utime(path.c_str(), &t);
        return path;
    }
    static std::string p(int port) { return std::to_string(port); }

    struct Steps {
        std::string output;
        int status = -1;
        e2e::Steps s;
    };
    Steps script(e2e::ScriptRun &run, const strings &cmds, const std::string &setup = "") {
        std::string text = setup + e2e::stepscript(cmds) + "exit 0\n";
        auto r = run.run(text, "", 60000);
        return {r.output, r.status, e2e::splitsteps(r.output, cmds.size())};
    }
    // Waits for the access log to hold n lines (nginx writes them after the reply).
    static strings requests(size_t n) {
        wait_for([n] { return srv->requests().size() >= n; });
        return srv->requests();
    }
};

std::string random_bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// ---- GET ------------------------------------------------------------------------------

TEST_F(Http, GetStoresTheBodyWithTheServersTimes) {
    const std::string body = random_bytes(70000, 1);
    serve("data/f.bin", body);
    e2e::ScriptRun run;
    time_t before = time(nullptr);
    auto r = script(run, {"http open 127.0.0.1 " + p(srv->port),
                          "http get /data/f.bin",
                          "http get data/f.bin copy.bin",
                          "echo code=\\v(http_code)",
                          "http get /chunks",
                          "http get /data/nosuch.txt",
                          "echo code=\\v(http_code)",
                          "http /array:&x get /data/f.bin",
                          "echo [\\&x[1]] n=\\fdimension(&x)",
                          "http close"});
    time_t after = time(nullptr);
    EXPECT_EQ(r.status, 0) << r.output;
    for (int i : {0, 1, 2, 4, 7, 9}) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    EXPECT_TRUE(has(r.s.said[0], "Connected to 127.0.0.1")) << r.output;
    EXPECT_TRUE(run.dir.read("f.bin") == body) << "f.bin differs";
    EXPECT_TRUE(run.dir.read("copy.bin") == body) << "copy.bin differs";
    EXPECT_TRUE(has(r.s.said[3], "code=200")) << r.s.said[3];
    // A chunked body of chunks 5 and 3.
    EXPECT_EQ(run.dir.read("chunks"), "helloabc");
    // A failing status writes no file.
    EXPECT_EQ(r.s.ok[5], 0) << r.output;
    EXPECT_TRUE(has(r.s.said[5], "Failure: Server reports 404 Not Found")) << r.s.said[5];
    EXPECT_TRUE(has(r.s.said[6], "code=404")) << r.s.said[6];
    EXPECT_NE(access(run.dir.file("nosuch.txt").c_str(), F_OK), 0) << "a 404 left a file";
    // The reply's head lines in the array, the status line first.
    EXPECT_TRUE(has(r.s.said[8], "[HTTP/1.1 200 OK] n=")) << r.s.said[8];
    EXPECT_FALSE(has(r.s.said[8], "n=0")) << r.s.said[8];
    // Modified as the server's file, accessed at the server's Date.
    struct stat st{};
    ASSERT_EQ(stat(run.dir.file("f.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kServedTime);
    EXPECT_GE(st.st_atime, before - 2);
    EXPECT_LE(st.st_atime, after + 2);
    // One connection for all of them: nginx keeps it alive.
    std::set<std::string> conns;
    for (const auto &l : requests(5)) conns.insert(l.substr(0, l.find(' ')));
    EXPECT_EQ(conns.size(), 1u);
}

// A URL brings its own connection, closed afterwards; without OPEN and without a URL,
// after CLOSE, a request has nowhere to go once the server has gone.
TEST_F(Http, UrlsAndNoConnection) {
    serve("u/page.txt", "page text\n");
    auto gone = std::make_unique<httpsrv::Nginx>();
    std::string why;
    ASSERT_TRUE(gone->start(why)) << why;
    std::ofstream(gone->root() + "/g.txt") << "from the second server\n";
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess t({build_path(), "-Y"}, o);
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http get http://127.0.0.1:" + p(srv->port) + "/u/page.txt");
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("echo [\\v(http_connected)]");
    EXPECT_TRUE(t.expect("[0]")) << t.output();
    EXPECT_EQ(dir.read("page.txt"), "page text\n");
    t.sendline("http open 127.0.0.1 " + p(gone->port));
    ASSERT_TRUE(t.expect("Connected to 127.0.0.1")) << t.output();
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http get /g.txt");
    ASSERT_TRUE(t.expect("Tolvex>"));
    EXPECT_EQ(dir.read("g.txt"), "from the second server\n");
    t.sendline("http close");
    ASSERT_TRUE(t.expect("Tolvex>"));
    gone.reset();
    t.sendline("http get /g.txt again.txt");
    EXPECT_TRUE(t.expect("?No connection")) << t.output();
    t.sendline("if fail echo [failed]");
    EXPECT_TRUE(t.expect("[failed]")) << t.output();
    t.sendline("exit");
    EXPECT_EQ(t.wait_exit(), 0);
}

// keepalive_timeout 0: every reply closes the connection, and the next request opens a
// new one by itself.
TEST_F(Http, AClosedConnectionIsReopened) {
    serve("k.txt", "keep\n");
    e2e::ScriptRun run;
    size_t before = srv->requests().size();
    auto r = script(run, {"http open 127.0.0.1 " + p(srv->close_port), "http get /k.txt a.txt",
                          "http get /k.txt b.txt", "http get /k.txt c.txt"});
    for (int i = 0; i < 4; i++) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    for (const char *f : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(run.dir.read(f), "keep\n") << f;
    auto log = requests(before + 3);
    std::set<std::string> conns;
    for (size_t i = before; i < log.size(); i++) conns.insert(log[i].substr(0, log[i].find(' ')));
    EXPECT_EQ(conns.size(), 3u) << "one connection per request";
}

// ---- PUT, POST, HEAD, DELETE, INDEX ---------------------------------------------------

TEST_F(Http, PutAndPostSendExactlyTheFile) {
    e2e::ScriptRun run;
    const std::string body = random_bytes(2500, 7);
    run.dir.write("report.txt", body);
    auto r = script(run, {"http open 127.0.0.1 " + p(srv->port),
                          "http put report.txt",
                          "http put /mime-type:text/plain report.txt /up/r2.txt",
                          "http post report.txt /echo/x posted.txt",
                          "http open 127.0.0.1 " + p(srv->echo_port),
                          "http put report.txt /report.txt put.raw",
                          "http post report.txt /report.txt post.raw",
                          "http put nosuch.txt"});
    for (int i = 0; i < 7; i++) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    EXPECT_TRUE(slurp(srv->root() + "/report.txt") == body) << "the stored file differs";
    EXPECT_TRUE(slurp(srv->root() + "/up/r2.txt") == body) << "the stored file differs";
    EXPECT_TRUE(run.dir.read("posted.txt") == body) << "the echoed body differs";
    const std::string host = "Host: 127.0.0.1:" + p(srv->echo_port) + "\r\n";
    for (const char *m : {"PUT", "POST"}) {
        std::string raw = run.dir.read(std::string(m) == "PUT" ? "put.raw" : "post.raw");
        SCOPED_TRACE(m);
        EXPECT_EQ(raw.rfind(std::string(m) + " /report.txt HTTP/1.1\r\nDate: ", 0), 0u) << raw.substr(0, 200);
        const std::string tail = "Content-type: text/HTML\r\nContent-length: 2500\r\n\r\n" + body;
        ASSERT_GE(raw.size(), tail.size());
        EXPECT_TRUE(raw.compare(raw.size() - tail.size(), tail.size(), tail) == 0)
            << raw.substr(0, raw.size() - body.size());
        std::string head = raw.substr(0, raw.size() - body.size());
        EXPECT_TRUE(has(head, host)) << head;
        EXPECT_TRUE(has(head, "User-agent: Tolvex\r\n")) << head;
        EXPECT_EQ(head.find("\r\n\r\n"), head.size() - 4) << "one empty line, at the end";
    }
    EXPECT_EQ(r.s.ok[7], 0) << r.output;
}

TEST_F(Http, HeadDeleteAndIndex) {
    serve("docs/page.html", "<p>page</p>\n");
    serve("docs/gone.txt", "bye\n");
    e2e::ScriptRun run;
    auto r = script(run, {"http open 127.0.0.1 " + p(srv->port), "http head /docs/page.html",
                          "http delete /docs/gone.txt", "http get /docs/gone.txt",
                          "http index /docs/", "echo code=\\v(http_code)",
                          "http /toscreen get /docs/page.html"});
    for (int i : {0, 1, 2}) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    std::string head = run.dir.read("page.html.head");
    EXPECT_EQ(head.rfind("HTTP", 0), std::string::npos) << "no status line: " << head;
    EXPECT_TRUE(has(head, "Content-Length: 12\r\n")) << head;
    EXPECT_TRUE(has(head, "Last-Modified: Thu, 02 Jan 2020 03:04:05 GMT\r\n")) << head;
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
    for (size_t i = 0; i < head.size(); i++) {
        if (head[i] == '\n') {
            EXPECT_TRUE(i > 0 && head[i - 1] == '\r') << "a bare LF at " << i;
        }
    }
    EXPECT_NE(access((srv->root() + "/docs/gone.txt").c_str(), F_OK), 0) << "not deleted";
    EXPECT_EQ(r.s.ok[3], 0);
    EXPECT_EQ(r.s.ok[4], 0);
    EXPECT_TRUE(has(r.s.said[4], "Failure: Server reports 405 Not Allowed")) << r.s.said[4];
    EXPECT_TRUE(has(r.s.said[5], "code=405")) << r.s.said[5];
    // On the screen only.
    EXPECT_EQ(r.s.ok[6], 1) << r.output;
    EXPECT_TRUE(has(r.s.said[6], "<p>page</p>")) << r.s.said[6];
    EXPECT_NE(access(run.dir.file("page.html").c_str(), F_OK), 0) << "/TOSCREEN wrote a file";
}

// A line break in anything that goes into the request never reaches the wire: the
// command line ends a value at it, and what the engine is handed with one it refuses.
TEST_F(Http, LineBreaksInWhatWouldBeSentGoNowhere) {
    e2e::ScriptRun run;
    run.dir.write("report.txt", "r\n");
    auto r = script(run, {"http open 127.0.0.1 " + p(srv->echo_port),
                          "http /agent:{a\\13\\10X-Evil: 1} get /i1 i1.txt",
                          "http /header:{X-A: 1\\10X-Evil: 2} get /i2 i2.txt",
                          "http put /mime-type:{text/plain\\13\\10X-Evil: 3} report.txt /i3 i3.txt",
                          "http /user:{bob\\10X-Evil: 4} /password:pw get /i4 i4.txt",
                          "http get /ok ok.txt"});
    EXPECT_EQ(r.s.ok[0], 1) << r.output;
    EXPECT_EQ(r.s.ok[5], 1) << r.output;
    for (const char *f : {"i1.txt", "i2.txt", "i3.txt", "i4.txt", "ok.txt"}) {
        std::string t = run.dir.read(f);
        EXPECT_FALSE(has(t, "X-Evil")) << f << ": " << t;
    }
}

// ---- OPEN's defaults -------------------------------------------------------------------

// What OPEN remembers goes with later requests to the same scheme, host and port, and to
// no other; none of it reaches the screen or the debug log.
TEST_F(Http, OpenRemembersAgentAndCredentialsForItsTargetOnly) {
    e2e::ScriptRun run;
    const std::string e = p(srv->echo_port);
    auto r = script(run,
                    {"http /agent:probe /user:alice /password:Pw-Secret-9 open 127.0.0.1 " + e,
                     "http get /one r1.txt",
                     "http get http://127.0.0.1:" + e + "/two r2.txt",
                     "http get http://localhost:" + e + "/three r3.txt",
                     "http get /four r4.txt",
                     "http /header:{{X-One: 1}{X-Two: 2}} get http://bob:Bob-Pw-3@127.0.0.1:" + e + "/five r5.txt",
                     "http close",
                     "http get http://127.0.0.1:" + e + "/six r6.txt"},
                    "log debug dbg.log\n");
    for (int i = 0; i < 8; i++) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    const std::string alice = "Authorization: Basic YWxpY2U6UHctU2VjcmV0LTk=\r\n";   // alice:Pw-Secret-9
    std::string r1 = run.dir.read("r1.txt"), r2 = run.dir.read("r2.txt");
    EXPECT_EQ(r1.rfind("GET /one HTTP/1.1\r\n", 0), 0u) << r1;
    EXPECT_TRUE(has(r1, "User-agent: probe\r\n")) << r1;
    EXPECT_TRUE(has(r1, alice)) << r1;
    EXPECT_TRUE(has(r2, alice) && has(r2, "User-agent: probe\r\n")) << r2;
    // Another host name, then the connection that name left: no credentials.
    for (const char *f : {"r3.txt", "r4.txt"}) {
        std::string t = run.dir.read(f);
        EXPECT_TRUE(has(t, "GET /")) << f << ": " << t;
        EXPECT_FALSE(has(t, "Authorization")) << f << ": " << t;
    }
    std::string r5 = run.dir.read("r5.txt");
    EXPECT_TRUE(has(r5, "Authorization: Basic Ym9iOkJvYi1Qdy0z\r\n")) << r5;   // bob:Bob-Pw-3
    EXPECT_TRUE(has(r5, "X-One: 1\r\nX-Two: 2\r\n")) << r5;
    // CLOSE forgets them.
    std::string r6 = run.dir.read("r6.txt");
    EXPECT_FALSE(has(r6, "Authorization")) << r6;
    EXPECT_TRUE(has(r6, "User-agent: Tolvex\r\n")) << r6;
    const std::string dbg = run.dir.read("dbg.log");
    EXPECT_TRUE(has(dbg, "http get /one")) << "the log was written";
    for (const char *secret : {"Pw-Secret-9", "Bob-Pw-3", "YWxpY2U6UHctU2VjcmV0LTk", "Ym9iOkJvYi1Qdy0z"}) {
        EXPECT_FALSE(has(r.output, secret)) << secret << "\n" << r.output;
        EXPECT_FALSE(has(dbg, secret)) << secret << " in the debug log";
    }
}

// A failed OPEN still names the target a later request reopens: what the OPEN before it
// remembered does not go there.
TEST_F(Http, AFailedOpenTakesTheCredentialsNowhere) {
    const int later = e2e::held_port();
    TempDir dir;
    RunOptions ro;
    ro.cwd = dir.path();
    PtyProcess t({build_path(), "-Y"}, ro);
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http /user:alice /password:Pw-Open-5 open 127.0.0.1 " + p(srv->port));
    ASSERT_TRUE(t.expect("Connected to")) << t.output();
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http get /ka.txt");
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http open 127.0.0.1 " + p(later));
    ASSERT_TRUE(t.expect("?HTTP Connection failed.")) << t.output();
    ASSERT_TRUE(t.expect("Tolvex>"));
    httpsrv::Nginx next;
    httpsrv::NginxOptions o;
    o.port = later;
    std::string why;
    ASSERT_TRUE(next.start(why, o)) << why;
    std::ofstream(next.root() + "/kb.txt") << "next\n";
    t.sendline("http get /kb.txt");
    ASSERT_TRUE(t.expect("Tolvex>"));
    EXPECT_EQ(dir.read("kb.txt"), "next\n") << t.output();
    auto first = requests(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(has(first[0], " /ka.txt 404 alice")) << first[0] << ": OPEN's credentials went";
    wait_for([&] { return !next.requests().empty(); });
    ASSERT_EQ(next.requests().size(), 1u);
    EXPECT_TRUE(has(next.requests()[0], " /kb.txt 200 -")) << next.requests()[0];
    t.sendline("exit");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Typed at the prompt: a line with a URL password, /USER or /PASSWORD is kept out of the
// history, LEARN's script and the debug log; the others are recorded.
TEST_F(Http, TypedCredentialsStayOutOfHistoryLearnAndLog) {
    serve("lt.txt", "typed\n");
    TempDir dir;
    RunOptions ro;
    ro.cwd = dir.path();
    PtyProcess t({build_path(), "-d", "-Y"}, ro);
    ASSERT_TRUE(t.expect("Tolvex>"));
    const std::string hp = "127.0.0.1:" + p(srv->port);
    for (const std::string &line :
         {std::string("learn learned.tv"), "http get http://alice:Pw-Typed-8@" + hp + "/lt.txt a.txt",
          "http /user:bob /password:Pw-Typed-9 open 127.0.0.1 " + p(srv->port),
          std::string("http get /lt.txt b.txt"), std::string("learn /close"),
          std::string("show history")}) {
        t.sendline(line);
        ASSERT_TRUE(t.expect("Tolvex>")) << line << "\n" << t.output();
    }
    t.sendline("exit");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(dir.read("a.txt"), "typed\n");
    EXPECT_EQ(dir.read("b.txt"), "typed\n");
    const std::string shown = t.output();
    size_t h = shown.rfind("Tolvex>show history");
    ASSERT_NE(h, std::string::npos);
    const std::string listed = shown.substr(h);
    const std::string learned = dir.read("learned.tv"), log = dir.read("debug.log");
    for (const std::string *where : {&listed, &learned, &log}) {
        EXPECT_TRUE(has(*where, "http get /lt.txt b.txt")) << *where;
        EXPECT_FALSE(has(*where, "Pw-Typed-8") || has(*where, "Pw-Typed-9") || has(*where, "/user:bob"))
            << *where;
    }
}

// ---- https -----------------------------------------------------------------------------

TEST_F(Http, HttpsVerifiesWithTheTestCa) {
    serve("s/secure.txt", "over TLS\n");
    e2e::ScriptRun run;
    const std::string t = p(srv->tls_port);
    auto r = script(run,
                    {"http get https://localhost:" + t + "/s/secure.txt",
                     "echo [\\v(http_connected)]",
                     "http open /tls localhost " + t,
                     "echo [\\v(http_connected)] [\\v(http_host)] [\\v(http_security)]",
                     "http get /s/secure.txt again.txt",
                     "http close",
                     "echo [\\v(http_connected)] [\\v(http_security)]"},
                    "set auth tls verify-file " + certs->file("ca.pem") + "\n");
    for (int i : {0, 2, 4, 5}) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    EXPECT_EQ(run.dir.read("secure.txt"), "over TLS\n");
    EXPECT_EQ(run.dir.read("again.txt"), "over TLS\n");
    EXPECT_TRUE(has(r.s.said[1], "[0]")) << r.s.said[1];
    EXPECT_TRUE(has(r.s.said[3], "[1] [localhost:" + t + "] [")) << r.s.said[3];
    EXPECT_FALSE(has(r.s.said[3], "[NULL]")) << r.s.said[3];
    EXPECT_TRUE(has(r.s.said[6], "[0] [NULL]")) << r.s.said[6];
}

TEST_F(Http, HttpsWithAWrongNameAsks) {
    httpsrv::Nginx other;
    httpsrv::NginxOptions o;
    o.cert = certs->file("other.pem");
    o.key = certs->file("other-key.pem");
    std::string why;
    ASSERT_TRUE(other.start(why, o)) << why;
    std::ofstream(other.root() + "/w.txt") << "wrong name\n";
    TempDir dir;
    RunOptions ro;
    ro.cwd = dir.path();
    PtyProcess t({build_path(), "-Y"}, ro);
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("set auth tls verify-file " + certs->file("ca.pem"));
    ASSERT_TRUE(t.expect("Tolvex>"));
    t.sendline("http get https://localhost:" + p(other.tls_port) + "/w.txt");
    EXPECT_TRUE(t.expect("Warning: Hostname (\"localhost\") does not match server's certificate (\"other.test\")"))
        << t.output();
    ASSERT_TRUE(t.expect("Continue? (Y/N) ")) << t.output();
    t.send("n\r");
    ASSERT_TRUE(t.expect("Tolvex>")) << t.output();
    t.sendline("if fail echo [refused]");
    EXPECT_TRUE(t.expect("[refused]")) << t.output();
    EXPECT_NE(access(dir.file("w.txt").c_str(), F_OK), 0) << "fetched after a no";
    t.sendline("http get https://localhost:" + p(other.tls_port) + "/w.txt");
    ASSERT_TRUE(t.expect("Continue? (Y/N) ")) << t.output();
    t.send("y\r");
    ASSERT_TRUE(t.expect("Tolvex>")) << t.output();
    EXPECT_EQ(dir.read("w.txt"), "wrong name\n");
    t.sendline("exit");
    EXPECT_EQ(t.wait_exit(), 0);
}

// ---- HTTP CONNECT ------------------------------------------------------------------------

// tinyproxy on a free port, tunnelling to one port only.
struct Tinyproxy {
    TempDir dir;
    int port = e2e::held_port();
    pid_t pid = -1;
    bool start(int target, std::string &why) {
        if (access("/usr/bin/tinyproxy", X_OK) != 0) {
            why = "tinyproxy is not installed";
            return false;
        }
        dir.write("tp.conf", "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 60\n"
                             "Allow 127.0.0.1\nConnectPort " + std::to_string(target) + "\n"
                             "MaxClients 20\nLogLevel Info\nLogFile \"" + dir.file("tp.log") + "\"\n"
                             "PidFile \"" + dir.file("tp.pid") + "\"\n");
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", dir.file("tp.conf").c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        if (wait_for([this] {
                int s = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(static_cast<uint16_t>(port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
                close(s);
                return ok;
            }))
            return true;
        why = "tinyproxy did not listen: " + slurp(dir.file("tp.log"));
        return false;
    }
    ~Tinyproxy() {
        if (pid > 0) {
            kill(-pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST_F(Http, ConnectMakesATunnelThroughAnOpenProxy) {
    serve("t/tunnel.txt", "through the tunnel\n");
    Tinyproxy tp;
    std::string why;
    if (!tp.start(srv->port, why)) E2E_MISSING_PEER(why);
    e2e::ScriptRun run;
    auto r = script(run, {"http open 127.0.0.1 " + p(tp.port),
                          "http connect 127.0.0.1:" + p(srv->port),
                          "echo code=\\v(http_code)",
                          "http get /t/tunnel.txt",
                          "http close",
                          "http open 127.0.0.1 " + p(tp.port),
                          "http connect 127.0.0.1:" + p(srv->echo_port)});
    for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(r.s.ok[i], 1) << "step " << i << "\n" << r.output;
    EXPECT_TRUE(has(r.s.said[2], "code=200")) << r.s.said[2];
    EXPECT_EQ(run.dir.read("tunnel.txt"), "through the tunnel\n");
    EXPECT_EQ(r.s.ok[6], 0) << "a port the proxy does not tunnel to\n" << r.output;
    EXPECT_TRUE(has(r.s.said[6], "Failure: Server reports 403")) << r.s.said[6];
}

// ---- The program as "http" and with a URL -------------------------------------------------

TEST_F(Http, ThePersonalityGetsPutsAndHeads) {
    const std::string body = random_bytes(30000, 3);
    serve("pp/f.txt", body);
    TempDir dir;
    dir.write("report.txt", "uploaded by the personality\n");
    RunOptions o;
    o.cwd = dir.path();
    const std::string port = p(srv->port);
    struct Case {
        strings args;
        int status;
    } cases[] = {
        {{"127.0.0.1", port, "-g", "/pp/f.txt"}, 0},
        {{"127.0.0.1", port, "-g", "pp/f.txt", "-l", "named.txt"}, 0},
        {{"127.0.0.1", port, "-g", "/pp/nosuch.txt"}, 1},
        {{"127.0.0.1", port, "-p", "/pp/up.txt", "-l", "report.txt"}, 0},
        {{"127.0.0.1", port, "-H", "/pp/f.txt", "-l", "f.head"}, 0},
        {{"127.0.0.1", port, "-p", "/pp/x.txt", "-l", "nosuch.txt"}, 1},
        // TLS on the port given, not on 443.
        {{"localhost", p(srv->tls_port), "-z", "secure", "-z", "verify=0", "-g", "/pp/f.txt", "-l", "tls.txt"}, 0},
    };
    for (const auto &c : cases) {
        strings argv{build_path("http"), "-Y"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = e2e::run(argv, "", o);
        EXPECT_EQ(r.status, c.status) << c.args[3] << ": " << r.output;
        EXPECT_FALSE(has(r.output, "Tolvex>")) << r.output;
    }
    EXPECT_TRUE(dir.read("f.txt") == body) << "-g differs";
    EXPECT_TRUE(dir.read("named.txt") == body) << "-g -l differs";
    EXPECT_NE(access(dir.file("nosuch.txt").c_str(), F_OK), 0);
    EXPECT_EQ(slurp(srv->root() + "/pp/up.txt"), "uploaded by the personality\n");
    EXPECT_TRUE(has(dir.read("f.head"), "Content-Length: 30000\r\n")) << dir.read("f.head");
    EXPECT_NE(access((srv->root() + "/pp/x.txt").c_str(), F_OK), 0);
    EXPECT_TRUE(dir.read("tls.txt") == body) << "-z secure differs";
    // A URL as the first argument fetches it.
    std::remove(dir.file("f.txt").c_str());
    auto u = e2e::run({build_path(), "http://127.0.0.1:" + port + "/pp/f.txt", "-Y"}, "", o);
    EXPECT_EQ(u.status, 0) << u.output;
    EXPECT_TRUE(dir.read("f.txt") == body) << "the URL's file differs";
}

}  // namespace
