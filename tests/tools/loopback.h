// What the one-connection test servers of this folder share: a listening socket on a
// free port of 127.0.0.1 whose number goes into a file, and whole reads and writes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace loopback {

// Listens and writes the port into `portfile` (whole, then renamed): the socket, or -1.
inline int listen_on_free_port(const std::string &portfile) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    if (l < 0 || bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) || listen(l, 1) ||
        getsockname(l, reinterpret_cast<sockaddr *>(&a), &alen))
        return -1;
    const std::string tmp = portfile + ".tmp";
    std::ofstream(tmp) << ntohs(a.sin_port) << "\n";
    std::rename(tmp.c_str(), portfile.c_str());
    return l;
}

inline int port_of(int l) {
    sockaddr_in a {};
    socklen_t alen = sizeof a;
    return getsockname(l, reinterpret_cast<sockaddr *>(&a), &alen) == 0 ? ntohs(a.sin_port) : -1;
}

// The next caller within 30 seconds that says something, or -1.  Other tests probe
// ports they believe closed; such a caller sends nothing and goes, and is passed over.
inline int accept_one(int l) {
    for (;;) {
        pollfd p {l, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return -1;
        int fd = accept(l, nullptr, nullptr);
        if (fd < 0) return -1;
        pollfd q {fd, POLLIN, 0};
        char c;
        if (poll(&q, 1, 30000) > 0 && recv(fd, &c, 1, MSG_PEEK) == 1) return fd;
        close(fd);
    }
}

inline bool read_exact(int fd, char *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, p + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

inline bool write_all(int fd, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t w = write(fd, s.data() + done, s.size() - done);
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

inline std::string be32(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

inline uint32_t get_be32(const char *p) {
    const auto *q = reinterpret_cast<const unsigned char *>(p);
    return (static_cast<uint32_t>(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
}

}  // namespace loopback
