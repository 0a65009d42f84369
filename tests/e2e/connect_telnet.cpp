// CONNECT over Telnet as a user runs it on a terminal: to a real Telnet daemon on a free
// loopback port (under socat, its login replaced by a small shell program), and to
// scripted Telnet hosts that switch echo, log out and start their transfer server.
#include <gtest/gtest.h>

#include "net_tcp.h"
#include "scriptedpeer.h"

using namespace nettcp;
using e2e::PtyProcess;
using e2e::RunOptions;

namespace {

struct Term {
    Side side;
    PtyProcess *p = nullptr;
    Term() {
        RunOptions o;
        o.cwd = side.dir.path();
        p = new PtyProcess({build_path(), "-Y"}, o);
    }
    ~Term() {
        p->sendline("exit");
        p->wait_exit(5000);
        delete p;
    }
    std::string value(const std::string &v) {
        p->sendline("echo [" + v + "]");
        p->expect("[" + v + "]");
        p->expect("[");
        std::string rest = p->pending();
        p->expect("Tolvex>");
        return rest.substr(0, rest.find(']'));
    }
    // SET HOST ... /TELNET, then CONNECT; false when the host could not be opened.
    bool open(int port) {
        p->sendline("set host 127.0.0.1 " + std::to_string(port) + " /telnet");
        if (!p->expect("Tolvex>", 15000) || value("\\v(status)") != "0") return false;
        p->sendline("connect");
        return p->expect("Connecting to host", 5000);
    }
};

// In place of a log-in: a greeting, then each line read sent back marked.
const char *const session_sh =
    "#!/bin/sh\n"
    "echo hello-$((6*7))\n"
    "while read line; do echo \"got:$line\"; done\n";

class TelnetDaemon : public ::testing::Test {
  protected:
    Term t;
    Server srv;
    void SetUp() override {
        if (access("/usr/sbin/telnetd", X_OK) != 0) E2E_MISSING_PEER("no telnetd");
        ASSERT_TRUE(t.p->expect("Tolvex>", 10000));
        std::string prog = t.side.path("session.sh");
        spit(prog, session_sh);
        chmod(prog.c_str(), 0755);
        ASSERT_TRUE(srv.start(t.side, false, "/usr/sbin/telnetd -h -E " + prog));
        ASSERT_TRUE(t.open(srv.port)) << t.p->output();
        ASSERT_TRUE(t.p->expect("hello-42", 10000)) << t.p->output();
    }
};

TEST_F(TelnetDaemon, TheServerEchoesAndEscapeCommandsSpeakTelnet) {
    // The daemon takes over echo: what is typed shows once, from the far end.
    t.p->send("abc\r");
    ASSERT_TRUE(t.p->expect("got:abc", 10000)) << t.p->output();
    EXPECT_EQ(t.p->output().find("aabbcc"), std::string::npos) << t.p->output();
    EXPECT_EQ(t.p->output().find("abcabc"), std::string::npos) << t.p->output();
    t.p->send("\x1c" "a");   // Are You There
    EXPECT_TRUE(t.p->expect("[Yes]", 10000)) << t.p->output();
    t.p->send("\x1c?");
    EXPECT_TRUE(t.p->expect("A to send Telnet Are-You-There")) << t.p->output();
    t.p->send(" ");
    t.p->send("\x1c" "c");
    ASSERT_TRUE(t.p->expect("Tolvex>")) << t.p->output();
    EXPECT_EQ(t.value("\\v(cx_status)"), "1");
}

TEST_F(TelnetDaemon, TheServerEndingEndsTheSession) {
    t.p->send("\x04");   // end of file for the program's read: it exits and telnetd closes
    ASSERT_TRUE(t.p->expect("Tolvex>", 15000)) << t.p->output();
    std::string v = t.value("\\v(cx_status)");
    EXPECT_TRUE(v == "103" || v == "102") << v;
    EXPECT_EQ(srv.wait(10000), 0) << slurp(srv.log);
}

// A scripted Telnet host: it switches echo, sends IAC IAC, and ends with DO LOGOUT.
TEST(TelnetConnect, EchoFollowsTheHostAndLogoutEndsTheSession) {
    using namespace tntest;
    Listener l;
    ASSERT_TRUE(l.ok());
    Term t;
    ASSERT_TRUE(t.p->expect("Tolvex>", 10000));
    t.p->sendline("set host 127.0.0.1 " + l.port() + " /telnet");
    pollfd pf{l.fd(), POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 10000), 0);
    int fd = accept(l.fd(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ScriptedPeer peer(fd);
    peer.accept_do = {1};   // so that it does not refuse the DO ECHO its own WILL ECHO asks for
    peer.start();
    ASSERT_TRUE(t.p->expect("Tolvex>", 15000)) << t.p->output();
    t.p->sendline("connect");
    ASSERT_TRUE(t.p->expect("Connecting to host")) << t.p->output();
    ASSERT_TRUE(t.p->expect("-----\r\n")) << t.p->output();

    // The host will echo: nothing typed shows here.
    peer.say(cmd(251, 1) + "ready1\r\n");
    ASSERT_TRUE(t.p->expect("ready1")) << t.p->output();
    ASSERT_TRUE(peer.wait_for(cmd(253, 1))) << "DO ECHO answers WILL ECHO";
    t.p->send("quiet");
    ASSERT_TRUE(peer.wait_for("quiet"));
    // The host stops echoing: what is typed shows again; IAC IAC is one 255 on the screen.
    peer.say(cmd(252, 1) + "ready2\xff\xff" "end\r\n");
    ASSERT_TRUE(t.p->expect("ready2\xff" "end")) << t.p->output();
    ASSERT_TRUE(peer.wait_for(cmd(254, 1)));
    t.p->send("loud");
    ASSERT_TRUE(peer.wait_for("loud"));
    EXPECT_TRUE(t.p->expect("loud")) << t.p->output();
    EXPECT_EQ(t.p->output().find("quiet"), std::string::npos) << t.p->output();

    peer.say(cmd(253, 18));   // DO LOGOUT
    EXPECT_TRUE(t.p->expect("Remote Logout")) << t.p->output();
    ASSERT_TRUE(t.p->expect("Tolvex>", 10000)) << t.p->output();
    EXPECT_TRUE(peer.wait_for(cmd(251, 18))) << "WILL LOGOUT before the close";
    EXPECT_EQ(t.value("\\v(cx_status)"), "2");
    peer.stop();
    close(fd);
}

// A host that agrees to option 47: CONNECT asks its server to stop first, and the host
// announcing that its server runs ends the session.
TEST(TelnetConnect, TheHostStartingItsServerEndsTheSession) {
    using namespace tntest;
    Listener l;
    ASSERT_TRUE(l.ok());
    Term t;
    ASSERT_TRUE(t.p->expect("Tolvex>", 10000));
    t.p->sendline("set host 127.0.0.1 " + l.port() + " /telnet");
    pollfd pf{l.fd(), POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 10000), 0);
    int fd = accept(l.fd(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ScriptedPeer peer(fd);
    peer.accept_will = {47};
    peer.accept_do = {47};
    peer.on_seen = {{cmd(253, 47), sbf(47, bytes({4, 1}))},
                    {sbf(47, bytes({3})), sbf(47, bytes({9}))}};   // REQ-STOP: RESP-STOP
    peer.start();
    ASSERT_TRUE(t.p->expect("Tolvex>", 15000)) << t.p->output();
    t.p->sendline("connect");
    ASSERT_TRUE(t.p->expect("-----\r\n")) << t.p->output();
    ASSERT_TRUE(peer.wait_for(sbf(47, bytes({3})))) << "REQ-STOP before terminal mode";
    peer.say("text\r\n" + sbf(47, bytes({0})));   // START
    ASSERT_TRUE(t.p->expect("Tolvex>", 10000)) << t.p->output();
    EXPECT_EQ(t.value("\\v(cx_status)"), "3");
    peer.stop();
    close(fd);
}

}  // namespace

namespace {

// A host that offers Kerberos to a user who has no ticket: nothing about Kerberos is
// shown unless the user asked for it, required authentication or debugs.
TEST(TelnetKerberosNoise, ShownOnlyToWhoAskedForIt) {
    if (access("/usr/sbin/telnetd", X_OK) != 0) E2E_MISSING_PEER("no telnetd");
    struct Case {
        const char *before;   // commands before the connection
        bool shown;
    } const cases[] = {
        {"", false},
        {"set telnet authentication type kerberos5", true},
        {"set telnet debug on", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(*k.before ? k.before : "the defaults");
        Term t;
        ASSERT_TRUE(t.p->expect("Tolvex>", 10000));
        std::string prog = t.side.path("session.sh");
        spit(prog, session_sh);
        chmod(prog.c_str(), 0755);
        Server srv;
        ASSERT_TRUE(srv.start(t.side, false, "/usr/sbin/telnetd -h -E " + prog));
        if (*k.before) t.p->sendline(k.before);
        ASSERT_TRUE(t.open(srv.port)) << t.p->output();
        ASSERT_TRUE(t.p->expect("hello-42", 10000)) << t.p->output();
        const std::string o = t.p->output();
        const bool said = o.find("Kerberos") != std::string::npos || o.find("Authentication failed") != std::string::npos;
        EXPECT_EQ(said, k.shown) << o;
        t.p->send("\x1c" "c");
        ASSERT_TRUE(t.p->expect("Tolvex>")) << t.p->output();
    }
}

}  // namespace

// What the host sends while the opening negotiation is awaited is shown by CONNECT as it
// was meant: a doubled 255 is one 255, and the byte after it is kept.
TEST(TelnetConnect, DataSentDuringTheNegotiationIsShownOnce) {
    using namespace tntest;
    Listener l;
    ASSERT_TRUE(l.ok());
    Term t;
    ASSERT_TRUE(t.p->expect("Tolvex>", 10000));
    t.p->sendline("set host 127.0.0.1 " + l.port() + " /telnet");
    pollfd pf{l.fd(), POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 10000), 0);
    int fd = accept(l.fd(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ScriptedPeer peer(fd);
    peer.start("early\xff\xff" "`ok\xff\xff\xff\xff" "done\r\n");
    ASSERT_TRUE(t.p->expect("Tolvex>", 15000)) << t.p->output();
    t.p->sendline("connect");
    ASSERT_TRUE(t.p->expect("-----\r\n")) << t.p->output();
    EXPECT_TRUE(t.p->expect("early\xff" "`ok\xff\xff" "done")) << t.p->output();
    t.p->send("\x1c" "c");
    EXPECT_TRUE(t.p->expect("Tolvex>", 10000)) << t.p->output();
    peer.stop();
    close(fd);
}
