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
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/placeholders.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"

namespace tntest {

inline std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
inline std::string cmd(int c, int opt) { return bytes({255, c, opt}); }
inline std::string sbf(int opt, const std::string &data) {
    return bytes({255, 250, opt}) + data + bytes({255, 240});
}

// A peer on its own thread: it answers every WILL and DO (agreeing to those
// it is told to), can write fixed bytes when it has seen others, and keeps
// everything it received.
class ScriptedPeer {
  public:
    std::set<int> accept_will, accept_do;   // options whose WILL / DO it agrees to
    std::vector<std::pair<std::string, std::string>> on_seen;   // seen -> write (once each)
    bool answer = true;                     // false: never answers a request

    explicit ScriptedPeer(int fd) : fd_(fd) {}
    ~ScriptedPeer() { stop(); }
    void start(const std::string &first = "") {
        if (!first.empty()) put(first);
        th_ = std::thread([this] { run(); });
    }
    void stop() {
        done_ = true;
        if (th_.joinable()) th_.join();
    }
    std::string received() {
        std::lock_guard<std::mutex> l(m_);
        return raw_;
    }
    // The negotiation commands received, as "WILL 31" and so on, in order.
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> l(m_);
        return cmds_;
    }

  private:
    void put(const std::string &s) {
        if (!s.empty() && write(fd_, s.data(), s.size()) < 0) return;
    }
    void run() {
        size_t at = 0;
        std::vector<bool> fired(on_seen.size());
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                if (done_) break;   // stopped, and nothing more came
                continue;
            }
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            std::string out;
            {
                std::lock_guard<std::mutex> l(m_);
                raw_.append(buf, static_cast<size_t>(n));
                while (at + 2 < raw_.size() || (at + 1 < raw_.size() && raw_[at] != '\xff')) {
                    if (raw_[at] != '\xff') {
                        at++;
                        continue;
                    }
                    int c = static_cast<unsigned char>(raw_[at + 1]);
                    if (c < 250) {
                        at += 2;
                        continue;
                    }
                    int opt = static_cast<unsigned char>(raw_[at + 2]);
                    if (c == 250) {
                        size_t e = raw_.find("\xff\xf0", at);
                        if (e == std::string::npos) break;
                        cmds_.push_back("SB " + std::to_string(opt));
                        at = e + 2;
                        continue;
                    }
                    static const char *const names[] = {"WILL", "WONT", "DO", "DONT"};
                    cmds_.push_back(std::string(names[c - 251]) + " " + std::to_string(opt));
                    at += 3;
                    if (!answer) continue;
                    if (c == 251) out += cmd(accept_will.count(opt) ? 253 : 254, opt);
                    if (c == 253) out += cmd(accept_do.count(opt) ? 251 : 252, opt);
                }
                for (size_t i = 0; i < on_seen.size(); i++)
                    if (!fired[i] && raw_.find(on_seen[i].first) != std::string::npos) {
                        fired[i] = true;
                        out += on_seen[i].second;
                    }
            }
            put(out);
        }
    }
    int fd_;
    std::thread th_;
    std::atomic<bool> done_{false};
    std::mutex m_;
    std::string raw_;
    std::vector<std::string> cmds_;
};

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
