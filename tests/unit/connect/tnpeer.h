// The Telnet engine's tests: the line is one end of a socket pair, opened as
// an inherited Telnet descriptor; the test (or a scripted peer on a thread of
// its own) is the other end.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connect/telnet.h"
#include "scriptedpeer.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"

namespace tntest {

class TnLine : public ::testing::Test {
  protected:
    int peer = -1;   // the far end
    int mine = -1;   // the line
    std::string logpath;

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        mine = sv[0];
        peer = sv[1];
        sstelnet = inserver = 0;
        quiet = 1;
        hints = 0;
        open_line();
        tn_set_modes();
        tn_reset();
        tn_init = tn_begun = 1;   // negotiation as if settled: commands are only answered
    }
    void TearDown() override {
        ttclos(0);
        // Nothing negotiated on this line outlives it (a later test's line is no
        // Telnet connection that agreed to anything).
        for (auto &t : telopt_states) t.me = t.u = 0;
        telnetfd = 0;
        ttnproto = 0;
        close(mine);
        if (peer >= 0) close(peer);
        sstelnet = inserver = 0;
        tn_init = tn_begun = 0;
        tn_deb = 0;
        if (!logpath.empty()) {
            zclose(ZDEBUGLOG);
            deblog = 0;
            unlink(logpath.c_str());
        }
    }
    void open_line() {
        telnetfd = 1;
        ttnproto = 1;
        int lcl = 0;
        ASSERT_EQ(ttopen(std::to_string(mine).c_str(), &lcl, -1, 0), 1);
        ASSERT_EQ(ttyfd, mine);
    }
    // The role of this side, with the policy of that role.
    void role(bool server) {
        sstelnet = server;
        tn_set_modes();
        tn_reset();
    }
    void send(const std::string &s) {
        ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Everything the line has written so far.
    std::string out(int ms = 0) {
        std::string s;
        char buf[4096];
        for (;;) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            ssize_t n = read(peer, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<size_t>(n));
        }
        return s;
    }
    // The peer sends a command (from its IAC on); the engine handles it.
    int doop(const std::string &command, int echo = 0) {
        send(command);
        int c = ttinc(5);
        EXPECT_EQ(c, 255);
        return tn_doop(c, echo, ttinc);
    }
    // The debug log, opened for the test.
    void debuglog() {
        char t[] = "/tmp/tntestXXXXXX";
        int fd = mkstemp(t);
        ASSERT_GE(fd, 0);
        close(fd);
        logpath = t;
        ASSERT_NE(debopn(logpath.c_str(), 0), 0);
    }
    // The debug log so far; it is closed.
    std::string logtext() {
        zclose(ZDEBUGLOG);
        deblog = 0;
        std::ifstream f(logpath);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

}  // namespace tntest
