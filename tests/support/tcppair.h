// Two connected ends of a TCP connection on 127.0.0.1, for tests that need a real stream
// socket (shutdown, unread input, reset) without a server of their own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// false (nothing left open) when the loopback connection cannot be made.
inline bool tcp_pair(int *connecting, int *accepted) {
    *connecting = *accepted = -1;
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    if (ls < 0) return false;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int c = -1;
    if (bind(ls, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(ls, 1) == 0 &&
        getsockname(ls, reinterpret_cast<sockaddr *>(&a), &len) == 0 &&
        (c = socket(AF_INET, SOCK_STREAM, 0)) >= 0 &&
        connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        *accepted = accept(ls, nullptr, nullptr);
    }
    close(ls);
    if (*accepted < 0) {
        if (c >= 0) close(c);
        return false;
    }
    *connecting = c;
    return true;
}
