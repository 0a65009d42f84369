// rlogin against a scripted server: the handshake's bytes, a bad first byte, the
// window-size message on the urgent 0x80 (once), and the urgent flush; then a real
// login against in.rlogind behind socat.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <linux/sockios.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "net_tcp.h"
#include "ptydriver.h"

using namespace nettcp;

namespace {

// Reads until the handshake's four NULs are in, or the time runs out.
std::string read_hello(int fd) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (std::count(got.begin(), got.end(), '\0') < 4 && poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fd, &c, 1) != 1) break;
        got += c;
    }
    return got;
}

std::string read_n(int fd, size_t n, int timeout_ms = 10000) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (got.size() < n && poll(&p, 1, timeout_ms) > 0) {
        char buf[64];
        ssize_t k = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (k <= 0) break;
        got.append(buf, static_cast<size_t>(k));
    }
    return got;
}

void urgent(int fd, unsigned char c) { send(fd, &c, 1, MSG_OOB); }
void say(int fd, const std::string &s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

int accept_one(Listener &l) {
    pollfd p{l.fd(), POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return -1;
    return accept(l.fd(), nullptr, nullptr);
}

// The state letter of a process in /proc ('T' stopped), or 0.
char proc_state(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t paren = all.rfind(')');
    return paren != std::string::npos && paren + 2 < all.size() ? all[paren + 2] : 0;
}

struct Case {
    const char *what;
    std::vector<std::string> env;
    std::string userid;      // SET LOGIN USERID, "" none
    char first;              // the server's first byte
    std::string hello;       // what the server must get
    int status;              // the script's exit status
    std::string said;        // what the program must print
};

TEST(Rlogin, HandshakeBytesAndTheServersFirstByte) {
    const Case cases[] = {
        {"users and terminal", {"USER=alice", "TERM=VT100"}, "bob", 0,
         std::string("\0alice\0bob\0vt100/19200\0", 23), 0, ""},
        {"no USER", {"USER=", "TERM=vt100"}, "bob", 0,
         std::string("\0unknown\0bob\0vt100/19200\0", 25), 0, ""},
        {"a wrong first byte", {"USER=alice", "TERM=vt100"}, "alice", 1,
         std::string("\0alice\0alice\0vt100/19200\0", 25), 1,
         "Rlogin protocol error - 0x1 received instead of 0x00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Listener l;
        ASSERT_TRUE(l.ok());
        Side s;
        std::string script;
        if (!c.userid.empty()) script += "set login userid " + c.userid + "\n";
        script += "set host 127.0.0.1:" + l.port() + " /rlogin\nif fail exit 1\nexit 0\n";
        spit(s.path("go.tlv"), script);
        std::string hello;
        std::thread server([&] {
            int fd = accept_one(l);
            if (fd < 0) return;
            hello = read_hello(fd);
            say(fd, std::string(1, c.first));
            read_n(fd, 1, 5000);   // until the client goes
            close(fd);
        });
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {build_path(), s.path("go.tlv"), "-Y"});
        Ran r = run_in(s, argv);
        server.join();
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(hello, c.hello);
        if (!c.said.empty()) {
            EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        }
    }
}

// The server's first byte, the bytes of a flush and the urgent byte all there before the
// client reads the first byte (the client is stopped while they arrive): the flush discards
// the bytes before the mark, never that first byte.
TEST(Rlogin, AFlushBeforeTheFirstByteIsReadKeepsThatByte) {
    Listener l;
    ASSERT_TRUE(l.ok());
    Side s;
    spit(s.path("go.tlv"), "set exit warning off\nset host 127.0.0.1:" + l.port() +
                               " /rlogin\nif fail exit 1\ninput 20 after the mark\nif fail exit 2\n"
                               "exit 0\n");
    e2e::RunOptions o;
    o.env = {"USER=alice", "TERM=vt100"};
    o.cwd = s.dir.path();
    e2e::PtyProcess p({build_path(), s.path("go.tlv"), "-Y"}, o);
    ASSERT_TRUE(p.started());
    std::string hello;
    bool stopped = false, delivered = false;
    std::thread server([&] {
        int fd = accept_one(l);
        if (fd < 0) return;
        hello = read_hello(fd);
        kill(p.pid(), SIGSTOP);
        for (int i = 0; i < 2000 && !stopped; i++) {
            stopped = proc_state(p.pid()) == 'T';
            if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        say(fd, std::string("\0", 1) + "junk before the mark");
        urgent(fd, 0x02);
        // Every byte taken in by the client's side of the connection.
        for (int i = 0; i < 2000 && !delivered; i++) {
            int unacked = -1;
            delivered = ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked == 0;
            if (!delivered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(p.pid(), SIGCONT);
        say(fd, "after the mark\r\n");
        read_n(fd, 1, 20000);   // until the client goes
        close(fd);
    });
    int st = p.wait_exit(60000);
    server.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(st, 0) << p.output();
    EXPECT_EQ(p.output().find("protocol error"), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("junk"), std::string::npos) << p.output();
    EXPECT_EQ(hello.rfind(std::string("\0alice\0alice\0vt100/", 19), 0), 0u) << hello;
}

// In CONNECT on a terminal of 30 rows and 100 columns.  Each step waits for the
// program's answer to the one before, so nothing races.
TEST(Rlogin, UrgentBytesFlushAndAskForTheSizeOnce) {
    Listener l;
    ASSERT_TRUE(l.ok());
    std::atomic<bool> flushsent{false};
    std::string typed, size1, after;
    std::thread server([&] {
        int fd = accept_one(l);
        if (fd < 0) return;
        read_hello(fd);
        say(fd, std::string("\0", 1));
        say(fd, "junk before the mark");
        urgent(fd, 0x02);
        flushsent = true;
        typed = read_n(fd, 1);          // CONNECT is running: the flush is behind it
        say(fd, "after the mark\r\n");
        urgent(fd, 0x80);
        size1 = read_n(fd, 12);
        urgent(fd, 0x80);               // a second request: nothing more is sent
        say(fd, "ready\r\n");
        after = read_n(fd, 1);
        close(fd);
    });
    e2e::RunOptions o;
    o.rows = 30;
    o.cols = 100;
    o.env = {"USER=alice", "TERM=vt100"};
    e2e::PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set exit warning off");
    p.sendline("set host 127.0.0.1:" + l.port() + " /rlogin");
    // The prompt echoed before SET HOST's line is no sign that SET HOST ended; this is.
    p.sendline("echo [host \\v(status)]");
    EXPECT_TRUE(p.expect("[host 0]", 20000)) << p.output();
    for (int i = 0; i < 1000 && !flushsent; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p.sendline("connect");
    EXPECT_TRUE(p.expect("----\r\n", 10000)) << p.output();
    p.send("k");
    EXPECT_TRUE(p.expect("after the mark", 10000)) << p.output();
    EXPECT_TRUE(p.expect("ready", 10000)) << p.output();
    p.send("x");
    server.join();
    EXPECT_EQ(typed, "k");
    EXPECT_EQ(p.output().find("junk"), std::string::npos) << p.output();
    EXPECT_EQ(size1, std::string("\xff\xff" "ss" "\x00\x1e\x00\x64" "\0\0\0\0", 12));
    EXPECT_EQ(after, "x") << "the second 0x80 sent no second message";
    // The server has gone: CONNECT ends by itself.
    EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
}

// A throw-away account with a password, made and removed under the account lock.
struct RloginAccount {
    TempDir home;
    std::string name = "tvrl" + e2e::unique_tag(), password = "Rl-" + e2e::unique_tag() + "-7";
    bool made = false;
    RloginAccount() {
        e2e::AccountLock l;
        chmod(home.path().c_str(), 0755);
        made = std::system(("userdel -f " + name + " 2>/dev/null; useradd -M -d " + home.path() +
                            " -s /bin/sh " + name + " && chown " + name + " " + home.path() +
                            " && echo '" + name + ":" + password + "' | chpasswd").c_str()) == 0;
    }
    ~RloginAccount() {
        e2e::AccountLock l;
        if (made) (void)std::system(("userdel -f " + name + " 2>/dev/null").c_str());
    }
};

// In CONNECT: the password prompt, a shell, the terminal type, the console's size once
// the server's urgent 0x80 asked for it, and the new size after the window changes.
TEST(Rlogin, LogsInToInRlogindAndReportsTheWindowSize) {
    if (access("/usr/sbin/in.rlogind", X_OK) != 0) E2E_MISSING_PEER("in.rlogind (rsh-redone-server)");
    if (access("/usr/bin/socat", X_OK) != 0) E2E_MISSING_PEER("socat");
    if (geteuid() != 0) GTEST_SKIP() << "needs root: a reserved port and a local account";
    RloginAccount acct;
    ASSERT_TRUE(acct.made);
    const std::string port = std::to_string(free_port());
    TempDir run;
    Proc socat = spawn({"/usr/bin/socat", "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr,fork",
                        "EXEC:/usr/sbin/in.rlogind,nofork"},
                       run.path(), run.path(), run.file("socat.log"));
    bool up = false;
    for (int i = 0; i < 500 && !up; i++) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up) << slurp(run.file("socat.log"));
    e2e::RunOptions o;
    o.rows = 30;
    o.cols = 100;
    o.env = {"USER=root", "TERM=vt100"};
    e2e::PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set exit warning off");
    p.sendline("rlogin 127.0.0.1:" + port + " " + acct.name);
    ASSERT_TRUE(p.expect("Password: ", 20000)) << p.output();
    p.sendline(acct.password);
    p.sendline("echo T=$TERM; stty size; echo DONE1");
    ASSERT_TRUE(p.expect("T=vt100", 20000)) << p.output();
    EXPECT_TRUE(p.expect("30 100", 10000)) << p.output();
    ASSERT_TRUE(p.expect("DONE1", 10000)) << p.output();
    winsize ws {};
    ws.ws_row = 40;
    ws.ws_col = 120;
    ASSERT_EQ(ioctl(p.master_fd(), TIOCSWINSZ, &ws), 0);
    // The new size goes out when the program sees the change; the shell reads it then.
    std::string seen;
    for (int i = 0; i < 50 && seen.find("40 120") == std::string::npos; i++) {
        p.sendline("stty size; echo DONE2");
        p.expect("DONE2", 10000);
        p.expect("DONE2", 10000);
        seen = p.output();
    }
    EXPECT_NE(seen.find("40 120"), std::string::npos) << p.output();
    p.sendline("exit");
    EXPECT_TRUE(p.expect("Tolvex>", 20000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    kill(socat.pid, SIGTERM);
    finish(socat, 10000);
}

}  // namespace
