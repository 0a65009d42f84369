// What SET TELNET, SET TELOPT and SET LOGIN make a real Telnet daemon see, and the SHOW
// reports on a live connection to it.  The daemon runs on a free loopback port under
// socat, its login replaced by a stand-in that records its environment and window size;
// it is told to accept each variable checked, as it drops the others.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net_tcp.h"
#include "scriptedpeer.h"

using namespace nettcp;
using e2e::PtyProcess;
using e2e::RunOptions;

namespace {

const char *const recorder =
    "#!/bin/sh\n"
    "{ env; echo \"SIZE=$(stty size)\"; } > \"$(dirname \"$0\")/seen.tmp\"\n"
    "mv \"$(dirname \"$0\")/seen.tmp\" \"$(dirname \"$0\")/seen.txt\"\n"
    "echo recorded-$((6*7))\n"
    "while read line; do echo \"got:$line\"; done\n";

// The program at its prompt on a terminal, in the side's directory, until it is told to exit.
struct Prompt {
    PtyProcess *p = nullptr;
    explicit Prompt(Side &side) {
        RunOptions o;
        o.cwd = side.dir.path();
        p = new PtyProcess({build_path(), "-Y"}, o);
    }
    ~Prompt() {
        p->sendline("exit");
        p->wait_exit(5000);
        delete p;
    }
};

class TelnetSettings : public ::testing::Test {
  protected:
    Side side;
    Server srv;
    Prompt prompt{side};
    PtyProcess *p = prompt.p;

    void SetUp() override {
        ASSERT_EQ(access("/usr/sbin/telnetd", X_OK), 0) << "telnetd missing (scripts/install-deps.sh)";
        std::string prog = side.path("recorder.sh");
        spit(prog, recorder);
        chmod(prog.c_str(), 0755);
        std::string cmd = "/usr/sbin/telnetd -h -E " + prog;
        for (const char *v : {"USER", "JOB", "ACCT", "PRINTER", "SYSTEMTYPE", "DISPLAY", "FOO"})
            cmd += std::string(" --accept-env=") + v;
        ASSERT_TRUE(srv.start(side, false, cmd));
        ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
        set("set command more-prompting off");   // the reports are longer than the screen
    }
    void set(const std::string &cmd) {
        p->sendline(cmd);
        ASSERT_TRUE(p->expect("Tolvex>", 5000)) << cmd << "\n" << p->output();
    }
    // Opens the connection, lets the daemon's stand-in record what it was given and comes
    // back to the prompt; the record.
    std::string connect() {
        p->sendline("set host 127.0.0.1 " + std::to_string(srv.port) + " /telnet");
        EXPECT_TRUE(p->expect("Tolvex>", 15000)) << p->output();
        p->sendline("connect");
        EXPECT_TRUE(p->expect("recorded-42", 15000)) << p->output();
        p->send("\x1c" "c");
        EXPECT_TRUE(p->expect("Tolvex>", 5000)) << p->output();
        return slurp(side.path("seen.txt"));
    }
    // The report's text up to the next prompt.
    std::string report(const std::string &cmd) {
        size_t from = p->output().size();
        p->sendline(cmd);
        EXPECT_TRUE(p->expect("Tolvex>", 5000)) << p->output();
        return p->output().substr(from);
    }
};

TEST_F(TelnetSettings, TerminalTypeAndEnvironmentReachTheDaemon) {
    for (const char *cmd : {"set telnet terminal-type vt-test", "set telnet environment user envuser",
                            "set telnet environment job night-shift", "set telnet environment acct acct7",
                            "set telnet environment printer lp9", "set telnet environment systemtype TESTSYS",
                            "set telnet environment display :7",   // announced with our address
                            "set telnet environment uservar FOO {bar baz}",
                            "set telopt /client naws refused", "set telnet debug on"})
        set(cmd);
    std::string seen = connect();
    for (const char *want : {"TERM=vt-test\n", "USER=envuser\n", "JOB=night-shift\n", "ACCT=acct7\n",
                             "PRINTER=lp9\n", "SYSTEMTYPE=TESTSYS\n", "DISPLAY=127.0.0.1:7\n", "FOO=bar baz\n",
                             "SIZE=0 0\n"})
        EXPECT_NE(seen.find(want), std::string::npos) << want << "\n" << seen;
    EXPECT_NE(p->output().find("TELNET SENT WILL TERMINAL-TYPE"), std::string::npos) << p->output();
    EXPECT_NE(p->output().find("TELNET RCVD DO TERMINAL-TYPE"), std::string::npos);
    EXPECT_EQ(p->output().find("TELNET SENT WILL NAWS"), std::string::npos);

    // The reports on the live connection: the state under the client columns.
    std::string topt = report("show telopt");
    EXPECT_NE(topt.find("024 TERMINAL-TYPE        REQUESTED      REFUSED      REFUSED    REQUESTED\r\n"
                        "                              WILL         DONT                          \r\n"),
              std::string::npos)
        << topt;
    EXPECT_NE(topt.find("031 NAWS                   REFUSED      REFUSED"), std::string::npos) << topt;
    std::string tel = report("show telnet");
    EXPECT_NE(tel.find(" terminal-type: vt-test\r\n"), std::string::npos) << tel;
    EXPECT_NE(tel.find("   FOO    : bar baz\r\n"), std::string::npos) << tel;
    std::string net = report("show network");
    EXPECT_NE(net.find("[127.0.0.1], via: tcp/ip\r\n TELNET protocol\r\n Echoing is currently "),
              std::string::npos)
        << net;
    EXPECT_NE(net.find("SET TELNET parameters:"), std::string::npos) << net;
    std::string tcp = report("show tcp");
    EXPECT_NE(tcp.find("SET TCP parameters:\r\n Reverse DNS lookup: "), std::string::npos) << tcp;
}

TEST_F(TelnetSettings, TheLoginUserIdIsTheUserTheDaemonSees) {
    set("set login userid loginuser");
    std::string seen = connect();
    EXPECT_NE(seen.find("USER=loginuser\n"), std::string::npos) << seen;
}

TEST_F(TelnetSettings, EnvironmentOffSendsNone) {
    for (const char *cmd : {"set telnet environment user offuser", "set telnet environment job offjob",
                            "set telnet environment uservar FOO offfoo", "set telnet environment off"})
        set(cmd);
    std::string seen = connect();
    ASSERT_NE(seen.find("SIZE="), std::string::npos) << seen;
    for (const char *absent : {"USER=offuser", "JOB=offjob", "FOO=offfoo"})
        EXPECT_EQ(seen.find(absent), std::string::npos) << absent << "\n" << seen;
}

// What the daemon does not use, against a scripted host: the program's settings decide
// what it offers and answers, checked byte for byte.
class TelnetPolicy : public ::testing::Test {
  protected:
    Side side;
    Listener l;
    Prompt prompt{side};
    PtyProcess *p = prompt.p;
    int fd = -1;
    tntest::ScriptedPeer *peer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(l.ok());
        ASSERT_TRUE(p->expect("Tolvex>", 10000)) << p->output();
    }
    void TearDown() override {
        delete peer;
        if (fd >= 0) close(fd);
    }
    // Runs the settings, opens the connection to the host and lets it answer as set up.
    void open(const std::vector<std::string> &settings,
              const std::function<void(tntest::ScriptedPeer &)> &host = {}) {
        for (const auto &c : settings) {
            p->sendline(c);
            ASSERT_TRUE(p->expect("Tolvex>", 5000)) << c << "\n" << p->output();
        }
        p->sendline("set host 127.0.0.1 " + l.port() + " /telnet");
        pollfd pf{l.fd(), POLLIN, 0};
        ASSERT_GT(poll(&pf, 1, 10000), 0);
        fd = accept(l.fd(), nullptr, nullptr);
        ASSERT_GE(fd, 0);
        peer = new tntest::ScriptedPeer(fd);
        if (host) host(*peer);
        peer->start();
        ASSERT_TRUE(p->expect("Tolvex>", 15000)) << p->output();
    }
};

TEST_F(TelnetPolicy, BinaryRequiredIsAskedForBothWays) {
    using tntest::cmd;
    open({"set telnet binary required"}, [](tntest::ScriptedPeer &h) {
        h.accept_will = {0};
        h.accept_do = {0};
    });
    EXPECT_TRUE(peer->wait_for(cmd(251, 0))) << "WILL BINARY";
    EXPECT_TRUE(peer->wait_for(cmd(253, 0))) << "DO BINARY";
}

TEST_F(TelnetPolicy, BinaryRefusedIsRefusedToTheHost) {
    using tntest::cmd;
    open({"set telopt /client binary-mode refused refused"},
         [](tntest::ScriptedPeer &h) { h.say(cmd(253, 0) + cmd(251, 0)); });
    EXPECT_TRUE(peer->wait_for(cmd(252, 0))) << "WONT BINARY";
    EXPECT_TRUE(peer->wait_for(cmd(254, 0))) << "DONT BINARY";
    for (const auto &c : peer->commands()) {
        EXPECT_NE(c, "WILL 0");
        EXPECT_NE(c, "DO 0");
    }
}

TEST_F(TelnetPolicy, EchoRequiredAndRefusedEndsTheConnection) {
    using tntest::cmd;
    // The client asks for the host to echo when it starts with remote echo; the host
    // refuses every request.
    open({"set telnet echo remote", "set telopt /client echo required"});
    EXPECT_TRUE(peer->wait_for(cmd(253, 1))) << "DO ECHO";
    EXPECT_NE(p->output().find("Peer refuses TELNET DO ECHO negotiations - terminating connection"),
              std::string::npos)
        << p->output();
    p->sendline("echo [\\v(status)]");
    EXPECT_TRUE(p->expect("[1]", 5000)) << p->output();
}

TEST_F(TelnetPolicy, TheLocationGoesToAHostThatAsksForIt) {
    using tntest::cmd;
    using tntest::sbf;
    open({"set telnet location Lab 3"}, [](tntest::ScriptedPeer &h) { h.accept_will = {23}; });
    EXPECT_TRUE(peer->wait_for(cmd(251, 23))) << "WILL SEND-LOCATION";
    EXPECT_TRUE(peer->wait_for(sbf(23, "Lab 3"))) << "the location itself";
}

TEST_F(TelnetPolicy, OptionFortySevenRefusedIsNeitherOfferedNorAccepted) {
    using tntest::cmd;
    open({"set telnet tolvex refused refused"},
         [](tntest::ScriptedPeer &h) { h.say(cmd(251, 47) + cmd(253, 47)); });
    EXPECT_TRUE(peer->wait_for(cmd(254, 47))) << "DONT 47";
    EXPECT_TRUE(peer->wait_for(cmd(252, 47))) << "WONT 47";
    for (const auto &c : peer->commands()) {
        EXPECT_NE(c, "WILL 47");
        EXPECT_NE(c, "DO 47");
    }
}

}  // namespace
