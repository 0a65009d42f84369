// What the network tests share: loopback listeners on free ports, output
// capture, and parsing a command's fields the way the command loop does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "connect/cxopen.h"
#include "connect/netdir.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"
#include "connect/rlogin.h"
#include "core/console.h"
#include "core/globals.h"
#include "commands/transfer/xfersave.h"
#include "core/tables.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "security/tls.h"
#include "security/k5rlogin.h"
#include "core/keywords.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"

namespace nettest {

// A listening socket on a free port of a loopback address.
class Listener {
  public:
    explicit Listener(const char *addr = "127.0.0.1", int backlog = 8, int port = 0) {
        bool v6 = std::strchr(addr, ':') != nullptr;
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage ss {};
        socklen_t len;
        if (v6) {
            auto &a = reinterpret_cast<sockaddr_in6 &>(ss);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET6, addr, &a.sin6_addr);
            len = sizeof a;
        } else {
            auto &a = reinterpret_cast<sockaddr_in &>(ss);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, addr, &a.sin_addr);
            len = sizeof a;
        }
        if (bind(fd_, reinterpret_cast<sockaddr *>(&ss), len) < 0 || listen(fd_, backlog) < 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        getsockname(fd_, reinterpret_cast<sockaddr *>(&ss), &len);
        port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6 &>(ss).sin6_port
                         : reinterpret_cast<sockaddr_in &>(ss).sin_port);
    }
    ~Listener() {
        for (int c : accepted_) close(c);
        if (fd_ >= 0) close(fd_);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    std::string portstr() const { return std::to_string(port_); }
    // Accepts one waiting connection: its descriptor (kept and closed here), or -1.
    int accept_one(int timeout_ms = 3000, sockaddr_storage *peer = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return -1;
        sockaddr_storage ss {};
        socklen_t len = sizeof ss;
        int c = accept(fd_, reinterpret_cast<sockaddr *>(&ss), &len);
        if (c >= 0) accepted_.push_back(c);
        if (peer) *peer = ss;
        return c;
    }

  private:
    int fd_ = -1, port_ = 0;
    std::vector<int> accepted_;
};

// A port nothing listens on (bound, then released).
inline int closed_port(const char *addr = "127.0.0.1") {
    Listener l(addr);
    return l.port();
}

// Standard output and standard error while it lives.
class Capture {
  public:
    Capture() {
        std::fflush(nullptr);
        file_ = std::tmpfile();
        out_ = dup(1);
        err_ = dup(2);
        dup2(fileno(file_), 1);
        dup2(fileno(file_), 2);
    }
    ~Capture() { text(); }
    std::string text() {
        if (out_ < 0) return got_;
        std::fflush(nullptr);
        dup2(out_, 1);
        dup2(err_, 2);
        close(out_);
        close(err_);
        out_ = err_ = -1;
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) got_.append(buf, n);
        std::fclose(file_);
        return got_;
    }

  private:
    std::FILE *file_ = nullptr;
    int out_ = -1, err_ = -1;
    std::string got_;
};

// Puts text in the command buffer so that the next field parsers read it.
inline void command(const std::string &text) {
    cmini(0);
    std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
    cmres();
}

// Every network test starts and ends with no line and the default settings.
class NetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        cmdini();
        reset();
    }
    void TearDown() override {
        ttclos(0);
        reset();
    }
    static void reset() {
        ttclos(0);
        ftreset();
        ttnproto = NP_DEFAULT;
        nettype = 1;
        mdmtyp = 0;
        mdmsav = -1;
        ttmdm = -1;   // as ttopen leaves it for netopen
        local = 0;
        quiet = 1;
        nolocal = nopush = 0;
        tcp_address = nullptr;
        tcp_rdns = 0;
        net_timeout = 0;
        netsave = -1;
        ssl_only_flag = tls_only_flag = 0;
        uidbuf[0] = '\0';
        pwbuf[0] = '\0';
        pwflg = 0;
        nnetdir = 0;
        haveline = 0;
        wasclosed = 0;
    }
};

}  // namespace nettest
