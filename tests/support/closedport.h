// A loopback port that refuses every connection for as long as the object lives: the port
// is bound and never listened on. A port merely found free and then released can be taken
// by another test's listener before the program under test connects to it; one held bound
// (without SO_REUSEADDR) cannot be bound by anyone else, nor handed out as an ephemeral port,
// and a connect to it is refused.
//
// held_port() is for a server the test starts on a port of its choosing: the port stays
// bound with SO_REUSEADDR (and never listened on) for the rest of the test process, so no
// other test gets it from a bind to port 0 or an outgoing connect, while the server, which
// binds with SO_REUSEADDR too, can still listen on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace e2e {

class ClosedPort {
  public:
    explicit ClosedPort(bool v6 = false, bool shared = false) {
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (shared && fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage ss {};
        socklen_t len;
        if (v6) {
            auto &a = reinterpret_cast<sockaddr_in6 &>(ss);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            len = sizeof a;
        } else {
            auto &a = reinterpret_cast<sockaddr_in &>(ss);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof a;
        }
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&ss), len) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&ss), &len) == 0)
            port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6 &>(ss).sin6_port
                             : reinterpret_cast<sockaddr_in &>(ss).sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) close(fd_);
    }
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    bool ok() const { return port_ > 0; }
    int number() const { return port_; }
    std::string port() const { return std::to_string(port_); }

    // Keeps the port bound until the process ends.
    void keep() { fd_ = -1; }

  private:
    int fd_ = -1, port_ = -1;
};

// A loopback port for a server the test starts (-1 when none could be bound).
inline int held_port(bool v6 = false) {
    ClosedPort p(v6, true);
    if (!p.ok()) return -1;
    p.keep();
    return p.number();
}

}  // namespace e2e
