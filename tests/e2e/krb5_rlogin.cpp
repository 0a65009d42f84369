// Kerberized rlogin against tests/tools/k5rlogind with the test realm: the handshake's
// strings and checksum, the encrypted and the clear stream, the window size, the server's
// refusal text, a bad inner length, stray bytes before a record and an in-band flush.
#include "krb5realm.h"
#include "ptydriver.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char **environ;

namespace {

std::string slurp(const std::string &f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The server for one connection; the port once it listens.
struct Server {
    e2e::TempDir d;
    pid_t pid = -1;
    int port = 0;
    Server(krbtest::Realm &r, const std::string &stream, const std::string &mode) {
        r.apply();
        const std::string tool = e2e::build_path("k5rlogind");
        std::vector<std::string> args{tool, stream, mode, d.file("port"), d.file("log")};
        std::vector<char *> av;
        for (auto &a : args) av.push_back(a.data());
        av.push_back(nullptr);
        if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, av.data(), environ) != 0) pid = -1;
        for (int i = 0; pid > 0 && i < 1000 && !port; i++) {
            port = std::atoi(slurp(d.file("port")).c_str());
            if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Its exit status once it ended, -1 when it does not end in time.
    int wait() {
        for (int i = 0; pid > 0 && i < 1000; i++) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string log() const { return slurp(d.file("log")); }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Our program at a terminal of 30 rows and 100 columns, with alice's tickets.
struct Client {
    e2e::TempDir d;
    std::unique_ptr<e2e::PtyProcess> p;
    explicit Client(krbtest::Realm &r, const std::string &init = "/password:alice_pw alice") {
        e2e::RunOptions o;
        o.home = d.path();
        o.cwd = d.path();
        o.rows = 30;
        o.cols = 100;
        o.env = r.env();
        o.env.push_back("KRB5CCNAME=FILE:" + d.file("cc"));
        o.env.push_back("USER=alice");
        o.env.push_back("TERM=vt100");
        p = std::make_unique<e2e::PtyProcess>(std::vector<std::string>{e2e::build_path(), "-Y"}, o);
        EXPECT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
        p->sendline("set exit warning off");
        p->sendline("authenticate kerberos5 initialize " + init);
        EXPECT_TRUE(p->expect("Result from realm TEST.LOCAL: OK", 10000)) << p->output();
    }
};

krbtest::Realm *realm() {
    std::string why;
    krbtest::Realm *r = krbtest::shared_realm(why);
    if (!r) ADD_FAILURE() << why;
    return r;
}

TEST(K5Rlogin, EncryptedAndClearSessions) {
    auto *r = realm();
    ASSERT_TRUE(r);
    for (std::string stream : {"enc", "plain"}) {
        SCOPED_TRACE(stream);
        Server s(*r, stream, "echo");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host /userid:bob localhost " + std::to_string(s.port) +
                   (stream == "enc" ? " /ek5login" : " /k5login"));
        p.sendline("if success connect");
        ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
        EXPECT_TRUE(p.expect("window 30x100", 10000)) << p.output();
        p.send("hi");
        EXPECT_TRUE(p.expect("hi", 10000)) << p.output();
        p.send("q");   // the server ends the session; CONNECT returns by itself
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
        const std::string log = s.log();
        EXPECT_NE(log.find("ruser=bob term=vt100/"), std::string::npos) << log;
        EXPECT_NE(log.find(" luser=alice client=alice@TEST.LOCAL cksum=ok fwd=0"), std::string::npos) << log;
        EXPECT_NE(log.find("window 30 100"), std::string::npos) << log;
        EXPECT_NE(log.find("data h"), std::string::npos) << log;
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
}

TEST(K5Rlogin, RefusalTextAndBadRecords) {
    auto *r = realm();
    ASSERT_TRUE(r);
    {
        Server s(*r, "enc", "refuse");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        EXPECT_TRUE(p.expect("Permission denied by the test server.", 10000)) << p.output();
        p.sendline("echo STATUS=\\v(status)");
        EXPECT_TRUE(p.expect("STATUS=1", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
    }
    {
        // The record lies about its length: the connection is given up, nothing shown.
        Server s(*r, "enc", "inner");
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        p.sendline("if success connect");
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
        EXPECT_EQ(p.output().find("cut short"), std::string::npos) << p.output();
        p.sendline("exit");
        EXPECT_EQ(p.wait_exit(10000), 0) << p.output();
    }
}

TEST(K5Rlogin, StrayBytesAndAnInBandFlush) {
    auto *r = realm();
    ASSERT_TRUE(r);
    for (std::string mode : {"junk", "ctrl"}) {
        SCOPED_TRACE(mode);
        Server s(*r, "enc", mode);
        ASSERT_GT(s.port, 0);
        Client c(*r);
        auto &p = *c.p;
        p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
        p.sendline("if success connect");
        ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
        if (mode == "ctrl") {
            EXPECT_NE(p.output().find("shown text"), std::string::npos) << p.output();
            EXPECT_EQ(p.output().find("lost text"), std::string::npos) << p.output();
        }
        p.send("q");
        EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
        EXPECT_EQ(s.wait(), 0) << s.log();
    }
}

TEST(K5Rlogin, ForwardedTickets) {
    auto *r = realm();
    ASSERT_TRUE(r);
    Server s(*r, "enc", "echo");
    ASSERT_GT(s.port, 0);
    Client c(*r, "/forwardable /password:alice_pw alice");
    auto &p = *c.p;
    p.sendline("set telnet authentication forwarding on");
    p.sendline("set host localhost " + std::to_string(s.port) + " /ek5login");
    p.sendline("if success connect");
    ASSERT_TRUE(p.expect("k5rlogind ready", 10000)) << p.output();
    p.send("q");
    EXPECT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    EXPECT_EQ(s.wait(), 0) << s.log();
    EXPECT_NE(s.log().find("cksum=ok fwd="), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("fwd=0"), std::string::npos) << "credentials went with the login: " << s.log();
}

}  // namespace
