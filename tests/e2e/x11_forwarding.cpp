// X11 forwarding over Telnet against a real X server (Xvfb on a free display,
// reachable only through its socket and only with its cookie): the client role
// against a scripted Telnet server, and one instance serving X clients to
// another's display.  An X client is xdpyinfo with no authority file of its
// own, so it gets through only with the cookie the client side puts in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <random>

#include "net_tcp.h"
#include "ptydriver.h"

using namespace nettcp;

namespace {

bool installed(const char *path) { return access(path, X_OK) == 0; }

// 32 hex digits make the 16 bytes of a MIT-MAGIC-COOKIE-1 key.
std::string hex_cookie() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; i++) s += digits[rd() % 16];
    return s;
}

// The authority file is always passed explicitly: with /dev/null the client finds no cookie to
// send, whatever the user running the tests has at home.
e2e::RunResult xdpyinfo(const std::string &display, const std::string &xauthority) {
    e2e::RunOptions o;
    o.env = {"DISPLAY=" + display, "XAUTHORITY=" + xauthority};
    return e2e::run({"/usr/bin/xdpyinfo"}, "", o, 30000);
}

// An X server on a display nobody uses, with a cookie only its authority file holds.
struct Xvfb {
    // Must stay ahead of auth, whose initializer uses it; members are initialized in the order of
    // declaration.
    TempDir dir;
    std::string auth = dir.file("xauthority");
    int display = -1;
    Proc proc;

    // Tries up to 20 random displays from :200 to :899 and returns true once one answers a client.
    // Until then display stays at -1, which is also what keeps the loop going.
    bool start() {
        std::mt19937 pick(std::random_device {}());
        for (int tries = 0; tries < 20 && display < 0; tries++) {
            const int n = 200 + static_cast<int>(pick() % 700);
            const std::string d = ":" + std::to_string(n);
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (exists(sock) || exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            // Drops the entry of a failed try, so the file holds the cookie of the current display
            // only.
            unlink(auth.c_str());
            e2e::run({"/usr/bin/xauth", "-q", "-f", auth, "add", d, "MIT-MAGIC-COOKIE-1",
                      hex_cookie()});
            proc = spawn({"/usr/bin/Xvfb", d, "-auth", auth, "-nolisten", "tcp", "-screen", "0",
                          "800x600x24"},
                         dir.path(), dir.path(), dir.file("xvfb" + std::to_string(tries) + ".log"));
            // Up to 500 rounds with a pause of 20 ms, so at least 10 seconds for a server that
            // stays silent.
            for (int i = 0; i < 500; i++) {
                int st;
                // The server may exit at once, for instance when another process took the display
                // after the check above. It is reaped here, and pid becomes -1 so that neither the
                // code below nor the destructor signals a process id that is no longer ours.
                if (waitpid(proc.pid, &st, WNOHANG) == proc.pid) {
                    proc.pid = -1;
                    break;
                }
                // The socket alone doesn't prove that the server is ready, so a client must get
                // through with the cookie as well.
                if (exists(sock) && xdpyinfo(d, auth).status == 0) {
                    display = n;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Still running but never answered: it is ended before the next try overwrites proc.
            if (display < 0 && proc.pid > 0) {
                kill(proc.pid, SIGTERM);
                finish(proc, 5000);
            }
        }
        return display >= 0;
    }
    std::string name() const { return ":" + std::to_string(display); }
    ~Xvfb() {
        if (proc.pid > 0) {
            kill(proc.pid, SIGTERM);
            finish(proc, 10000);
        }
    }
};

class X11Forwarding : public ::testing::Test {
  protected:
    Xvfb x;
    void SetUp() override {
        // A write to a connection whose other end has gone then returns an error instead of
        // killing the test process.
        std::signal(SIGPIPE, SIG_IGN);
        for (const char *p : {"/usr/bin/Xvfb", "/usr/bin/xauth", "/usr/bin/xdpyinfo"})
            if (!installed(p)) E2E_MISSING_PEER(std::string(p) + " is not installed");
        ASSERT_TRUE(x.start()) << "Xvfb did not start";
        // Without the cookie the display is closed to X clients.
        EXPECT_NE(xdpyinfo(x.name(), "/dev/null").status, 0);
    }
};

// The scripted server: its Telnet port and display number, once it prints them.
struct ScriptedServer {
    TempDir dir;
    Proc proc;
    int port = -1, display = -1;
    bool start() {
        proc = spawn({"/usr/bin/python3", e2e::source_path("tests/tools/fwdxpeer.py"), "--log",
                      dir.file("events")},
                     dir.path(), dir.path(), dir.file("out"));
        // The port is printed to a file, so the file is read again every 20 ms, for about 10
        // seconds; port stays at -1 until the line parses.
        for (int i = 0; i < 500 && port < 0; i++) {
            std::sscanf(slurp(dir.file("out")).c_str(), "PORT %d DISPLAY %d", &port, &display);
            if (port < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return port > 0;
    }
    std::string events() { return slurp(dir.file("events")); }
    // Searches the whole log each time, so a word written before the call counts too. The default
    // of 20000 ms gives 1000 looks.
    bool wait_for(const std::string &word, int ms = 20000) {
        for (int i = 0; i < ms / 20; i++) {
            if (events().find(word) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Also ends the server when a failed ASSERT leaves the test early.
    ~ScriptedServer() {
        if (proc.pid > 0) {
            kill(proc.pid, SIGTERM);
            finish(proc, 5000);
        }
    }
};

TEST_F(X11Forwarding, ClientRelaysAnXClientOfTheServerToTheRealDisplay) {
    for (bool protect : {true, false}) {
        SCOPED_TRACE(protect ? "no-encryption on" : "unprotected");
        ScriptedServer s;
        ASSERT_TRUE(s.start()) << slurp(s.dir.file("out"));
        TempDir work;
        // The script exits with 2 if the connection fails, so status 0 also proves that it was
        // made. Only the protected pass runs CONNECT, which keeps the session going while the X
        // client is relayed.
        work.write("go.tlv", std::string("set exit warning off\n") +
                                 (protect ? "set telnet forward-x no-encryption on\n" : "") +
                                 "set telnet forward-x xauthority-file " + x.auth +
                                 "\nset host 127.0.0.1 " + std::to_string(s.port) +
                                 " /telnet\nif fail exit 2\n" + (protect ? "connect\n" : "") +
                                 "exit 0\n");
        e2e::RunOptions o;
        // The client gets no cookie from its environment; it can only take it from the
        // xauthority-file setting in the script.
        o.env = {"DISPLAY=" + x.name(), "XAUTHORITY=/dev/null"};
        e2e::PtyProcess p({build_path(), work.file("go.tlv"), "-Y"}, o);
        if (!protect) {
            // FORWARD-X is refused on a connection nothing protects.
            EXPECT_TRUE(s.wait_for("DONT")) << s.events();
            EXPECT_EQ(p.wait_exit(30000), 0) << p.output();
            EXPECT_EQ(finish(s.proc, 10000), 0);
            continue;
        }
        ASSERT_TRUE(s.wait_for("READY")) << s.events() << p.output();
        EXPECT_EQ(s.events(), "DO\nOPTIONS 00\nSCREEN 0\nREADY\n");
        // This client comes in through the scripted server's display and has no cookie, so success
        // means that one was put in on the way.
        e2e::RunResult r = xdpyinfo("127.0.0.1:" + std::to_string(s.display), "/dev/null");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("screen #0:"), std::string::npos) << r.output;
        // The size Xvfb was started with, which shows that the answer came from the real display.
        EXPECT_NE(r.output.find("800x600 pixels"), std::string::npos) << r.output;
        EXPECT_TRUE(s.wait_for("DONE")) << s.events();
        EXPECT_EQ(finish(s.proc, 10000), 0);
        EXPECT_EQ(p.wait_exit(30000), 0) << p.output();
    }
}

TEST_F(X11Forwarding, OneInstanceServesXClientsToAnothersDisplay) {
    TempDir aw, bw;
    const std::string port = std::to_string(free_port());
    e2e::RunOptions ao;
    ao.cwd = aw.path();
    e2e::PtyProcess a({build_path(), "-Y"}, ao);
    ASSERT_TRUE(a.expect("Tolvex>", 10000));
    for (const char *l : {"set exit warning off", "set tcp reverse-dns-lookup off",
                          "set telnet forward-x no-encryption on", "set telopt /server forward-x accepted"})
        a.sendline(l);
    a.sendline("set host * " + port);
    // A must be listening before B is started and dials the port.
    ASSERT_TRUE(a.expect("Waiting to Accept", 10000)) << a.output();

    e2e::RunOptions bo;
    bo.env = {"DISPLAY=" + x.name(), "XAUTHORITY=/dev/null"};
    bo.cwd = bw.path();
    e2e::PtyProcess b({build_path(), "-Y"}, bo);
    ASSERT_TRUE(b.expect("Tolvex>", 10000));
    for (const std::string &l : {std::string("set exit warning off"), std::string("set telnet forward-x no-encryption on"),
                                 "set telnet forward-x xauthority-file " + x.auth,
                                 std::string("set telopt /client forward-x requested"),
                                 // Option 47 off: A's prompt would look like a server to B.
                                 std::string("set telopt /client tolvex refused refused")})
        b.sendline(l);
    b.sendline("set host 127.0.0.1 " + port + " /telnet");
    ASSERT_TRUE(b.expect("connected on port", 20000)) << b.output();
    ASSERT_TRUE(b.expect("Tolvex>", 20000)) << b.output();
    // B's CONNECT answers what A still waits for.
    b.sendline("connect");
    ASSERT_TRUE(b.expect("get back", 20000)) << b.output();
    ASSERT_TRUE(a.expect("connected on port", 20000)) << a.output() << b.output();
    ASSERT_TRUE(a.expect("Tolvex>", 20000)) << a.output();

    // A's display exists once B's SCREEN has been read from the line.
    bool shown = false;
    // While the variable is not set, A goes into CONNECT for a while to read the line, then
    // returns to the prompt and asks again. The echo of the typed command shows the variable's
    // name, so only the expanded value can match.
    for (int i = 0; i < 50 && !shown; i++) {
        a.sendline("echo [\\$(DISPLAY)]");
        shown = a.expect("[127.0.0.1:", 2000);
        if (!shown) {
            a.sendline("connect");
            a.expect("get back", 5000);
            // The literal is split because c is a hex digit and would otherwise be read as part of
            // the \x escape. The two characters bring A back from CONNECT to its prompt.
            a.send("\x1c" "c");
            a.expect("Back at", 5000);
        }
    }
    ASSERT_TRUE(shown) << a.output();
    // Runs in the background, because A has to be in CONNECT to carry the client's traffic.
    a.sendline("! xdpyinfo > " + aw.file("out") + " 2>&1 &");
    a.sendline("connect");
    ASSERT_TRUE(a.expect("get back", 10000)) << a.output();
    bool done = false;
    for (int i = 0; i < 1000 && !done; i++) {
        // xdpyinfo prints this after the screen dimensions, so the size checked below is already
        // in the file.
        done = slurp(aw.file("out")).find("number of visuals") != std::string::npos;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(done) << slurp(aw.file("out"));
    EXPECT_NE(slurp(aw.file("out")).find("800x600 pixels"), std::string::npos) << slurp(aw.file("out"));
    // Both must be back at their prompts before either is told to exit, or the command would be
    // typed into the session.
    for (e2e::PtyProcess *p : {&b, &a}) {
        p->send("\x1c" "c");
        EXPECT_TRUE(p->expect("Back at", 10000)) << p->output();
    }
    for (e2e::PtyProcess *p : {&a, &b}) {
        p->sendline("exit");
        EXPECT_EQ(p->wait_exit(10000), 0) << p->output();
    }
}

}  // namespace
