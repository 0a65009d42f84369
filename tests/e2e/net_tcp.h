// What the network tests share: a file-transfer server (the program serving on the socket
// socat accepts, as a service started per connection), free loopback ports, a bounded
// resolver, and a run of the program under a hosts file of the test's own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstdlib>
#include <string>

#include "closedport.h"
#include "transfer_link.h"

namespace nettcp {

using namespace tlink;

// A port of 127.0.0.1 or ::1 for a server the test starts, held for it (see held_port).
inline int free_port(bool v6 = false) { return e2e::held_port(v6); }

inline bool have_ipv6() {
    int s = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return ok;
}

// A listening socket of the test's own on a loopback address (port 0: a free one).
class Listener {
  public:
    explicit Listener(const std::string &addr = "127.0.0.1", int port = 0, int backlog = 8) {
        bool v6 = addr.find(':') != std::string::npos;
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage ss {};
        socklen_t len;
        if (v6) {
            auto &a = reinterpret_cast<sockaddr_in6 &>(ss);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET6, addr.c_str(), &a.sin6_addr);
            len = sizeof a;
        } else {
            auto &a = reinterpret_cast<sockaddr_in &>(ss);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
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
        if (peer_ >= 0) close(peer_);
        if (fd_ >= 0) close(fd_);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }   // the listening socket, for a test that accepts itself
    std::string port() const { return std::to_string(port_); }
    // The address the first caller came from ("" when none came in time).
    std::string caller(int timeout_ms = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return "";
        sockaddr_storage ss {};
        socklen_t len = sizeof ss;
        peer_ = accept(fd_, reinterpret_cast<sockaddr *>(&ss), &len);
        char buf[64] = "";
        if (ss.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in &>(ss).sin_addr, buf, sizeof buf);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 &>(ss).sin6_addr, buf, sizeof buf);
        return buf;
    }

  private:
    int fd_ = -1, port_ = 0, peer_ = -1;
};

// Only loopback is reachable: a name that is not in the hosts file fails at once.
inline void bound_resolver() { setenv("RES_OPTIONS", "timeout:1 attempts:1", 1); }

// socat accepting one connection on a loopback port and running `command` on it (in the
// side's directory, with its HOME), or, with no command, the program serving transfers.
struct Server {
    Proc socat;
    int port = -1;
    std::string log;
    bool start(Side &side, bool v6 = false, const std::string &command = "") {
        std::string cmd = command.empty() ? build_path() + " -Y -l 0 -x" : command;
        for (int attempt = 0; attempt < 5; attempt++) {
            port = free_port(v6);
            std::string listen = v6 ? "TCP6-LISTEN:" + std::to_string(port) + ",bind=[::1]"
                                    : "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1";
            log = side.nextlog();
            socat = spawn({"/usr/bin/socat", "-d", "-d", listen + ",reuseaddr",
                           "EXEC:" + cmd + ",nofork"},
                          side.dir.path(), side.home.path(), log);
            for (int i = 0; i < 500; i++) {
                std::string said = slurp(log);
                if (said.find("listening on") != std::string::npos) return true;
                if (waitpid(socat.pid, nullptr, WNOHANG) == socat.pid) {
                    socat.pid = -1;
                    break;   // the port was taken meanwhile: another one
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return false;
    }
    int wait(int timeout_ms = 60000) { return finish(socat, timeout_ms); }
    ~Server() {
        if (socat.pid > 0) {
            kill(socat.pid, SIGTERM);
            finish(socat, 10000);
        }
    }
};

// Runs argv to its end in the side's directory; its status and its output.
struct Ran {
    int status = -1;
    std::string out;
};
inline Ran run_in(Side &side, const std::vector<std::string> &argv, int timeout_ms = 60000) {
    Proc p = spawn(argv, side.dir.path(), side.home.path(), side.nextlog());
    Ran r;
    r.status = finish(p, timeout_ms);
    r.out = slurp(p.log);
    return r;
}

// The same under a hosts file of the test's own, in a mount namespace of its own; false
// when that cannot be had here.
inline bool run_with_hosts(Side &side, const std::string &hosts,
                           const std::vector<std::string> &argv, Ran &r) {
    std::string file = side.home.file("hosts");
    spit(file, hosts);
    std::string cmd = "mount --bind " + file + " /etc/hosts && exec";
    for (const auto &a : argv) cmd += " '" + a + "'";
    Ran probe = run_in(side, {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                              "mount --bind " + file + " /etc/hosts"});
    if (probe.status != 0) return false;
    r = run_in(side, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", cmd});
    return true;
}

}  // namespace nettcp
