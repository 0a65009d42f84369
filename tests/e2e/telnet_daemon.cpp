// Telnet against a real Telnet daemon started on a free loopback port under
// socat, its login replaced by a stand-in that records TERM and the window
// size once it has a name, and echoes what it reads.  The connection is opened with
// SET HOST ... /telnet in this process and the dialogue driven through ttinc
// and ttol, as INPUT and OUTPUT will; the program itself opens it with -j.
#include <gtest/gtest.h>

#include <cstdio>

#include "connect/setlin.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "net_tcp.h"
#include "scriptedpeer.h"

using namespace nettcp;

namespace {

using clk = std::chrono::steady_clock;

const char *const standin =
    "#!/bin/sh\n"
    "printf 'login: '\n"
    "read name\n"
    "echo \"TERM=$TERM SIZE=$(stty size)\" > \"$(dirname \"$0\")/seen.txt\"\n"
    "echo \"Welcome $name\"\n"
    "read line\n"
    "echo \"GOT:$line\"\n"
    "sleep 2\n";

class TelnetDaemon : public ::testing::Test {
  protected:
    Side side;
    Server srv;
    void SetUp() override {
        if (access("/usr/sbin/telnetd", X_OK) != 0) E2E_MISSING_PEER("no telnetd");
        spit(side.path("standin.sh"), standin);
        chmod(side.path("standin.sh").c_str(), 0755);
        ASSERT_TRUE(srv.start(side, false, "/usr/sbin/telnetd -h -E " + side.path("standin.sh")));
    }
};

// Runs the rest of a SET HOST command in this process: setlin's result.
int sethost(const std::string &text) {
    static bool once = [] {
        cmdini();
        tn_set_modes();   // as start-up does
        return true;
    }();
    (void)once;
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
    return setlin(44, 1, 0);
}

// Reads the line as INPUT does, handing Telnet commands to the engine, until
// the text has come or the time is up.
std::string read_until(const std::string &want, int secs = 10) {
    std::string s;
    auto end = clk::now() + std::chrono::seconds(secs);
    while (s.find(want) == std::string::npos && clk::now() < end) {
        int c = ttinc(1);
        if (c == -1) continue;
        if (c < 0) break;
        if (c == TN_IAC) {
            int x = tn_doop(c, duplex, ttinc);
            if (x == 3) s += '\xff';
            if (x == 1 || x == 2) duplex = x == 1;
            continue;
        }
        s += static_cast<char>(c);
    }
    return s;
}

TEST_F(TelnetDaemon, SetHostSettlesTheOptionsAndTheLoginDialogueRuns) {
    quiet = 1;
    tt_rows = 30;
    tt_cols = 100;
    setenv("TERM", "vt220", 1);
    auto t0 = clk::now();
    EXPECT_EQ(sethost("127.0.0.1 " + std::to_string(srv.port) + " /telnet"), 1);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count();
    ASSERT_GE(ttyfd, 0);
    EXPECT_LT(took, 10000) << "every option settled without waiting out a timeout";
    EXPECT_EQ(tn_init, 1);
    EXPECT_EQ(tn_outst(0), 0);
    EXPECT_EQ(telopt_states[TELOPT_TTYPE].me, 1) << "the daemon asked for the terminal type";

    std::string got = read_until("login: ");
    EXPECT_NE(got.find("login: "), std::string::npos) << got;
    // A line ends in CR NUL, as an NVT's does.
    EXPECT_EQ(ttol("joe\r\0", 5), 5);
    got = read_until("Welcome joe");
    EXPECT_NE(got.find("Welcome joe"), std::string::npos) << got;
    EXPECT_EQ(ttol("over telnet\r\0", 13), 13);
    got = read_until("GOT:over telnet");
    EXPECT_NE(got.find("GOT:over telnet"), std::string::npos) << got;
    std::string seen = slurp(side.path("seen.txt"));
    EXPECT_NE(seen.find("TERM=vt220"), std::string::npos) << seen;
    EXPECT_NE(seen.find("SIZE=30 100"), std::string::npos) << seen;
    ttclos(0);
}

TEST_F(TelnetDaemon, TheCommandLineHostStartsTelnetWhenTheDaemonDoes) {
    setenv("TERM", "vt220", 1);
    auto t0 = clk::now();
    Ran r = run_in(side, {build_path(), "-Y", "-d", "-j", "127.0.0.1", std::to_string(srv.port)}, 30000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clk::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_LT(took, 10000);
    std::string log = slurp(side.path("debug.log"));
    for (const char *line : {"tn_doop discovered a Telnet command", "TELNET RCVD DO TERMINAL-TYPE",
                             "TELNET SENT WILL TERMINAL-TYPE", "TELNET SENT WILL NEW-ENVIRONMENT",
                             "TELNET RCVD WILL AUTHENTICATION", "TELNET SENT DONT AUTHENTICATION"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Telnet Protocol Timeout"), std::string::npos);
}

// Closing a Telnet connection tells the peer with DO LOGOUT.
TEST(TelnetClose, ClosingSendsDoLogout) {
    quiet = 1;
    Listener l;
    ASSERT_TRUE(l.ok());
    // The connection completes in the listener's queue; nothing is awaited.
    ASSERT_EQ(sethost("/nowait 127.0.0.1 " + l.port() + " /telnet"), 1);
    int fd = accept(l.fd(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ttclos(0);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_NE(got.find(tntest::cmd(253, 18)), std::string::npos) << "IAC DO LOGOUT";
}

}  // namespace
