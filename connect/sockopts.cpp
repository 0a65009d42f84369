// The TCP socket-option setters and the settings they remember.
//
// One pattern for all six: with no TCP socket at hand (no socket, not a TCP
// network type, a serial line) the value is only stored; otherwise the
// socket's value is read first, and the setting always ends as what the
// socket really has.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "connect/netlookup.h"
#include "core/debuglog.h"
#include "core/globals.h"

// Applies TCP socket options and keeps in these globals the values for later connections. The
// single-value setters all go through setint; linger repeats the same steps itself because it
// carries two values. tcp_sockopts replays the stored values onto a given socket, which is how
// settings made before a connection exists take effect. Each setter returns 1 when the value was
// stored or is in force, and 0 when a socket call failed.
int tcp_keepalive = 1;
int tcp_linger = 0, tcp_linger_tmo = 0;
// -1 asks for no particular size. On a live socket setint then makes no setsockopt call and
// replaces the -1 with the reported size, which later sockets are asked for in turn.
int tcp_sendbuf = -1, tcp_recvbuf = -1;
int tcp_dontroute = 0;
int tcp_nodelay = 0;

namespace {

bool store_only(int sock) {
    return (!inserver && sock == -1) || (nettype != 1 && nettype != 2 && nettype != 16) ||
           ttmdm >= 0;
}

void deb(const char *who, const char *what, const char *opt, long n = 0) {
    if (!deblog) return;
    std::string label = std::string("TCP ") + who + " " + what + " " + opt;
    dodebug(DEB_NUM, label.c_str(), nullptr, n);
}

// An int option.  size: 1 for the buffer sizes, whose value 0 or less takes
// the size the system reports.
int setint(int sock, int level, int opt, int value, int &setting, const char *who,
           const char *optname, bool size) {
    if (store_only(sock)) {
        setting = value;
        return 1;
    }
    int cur = 0;
    socklen_t len = sizeof cur;
    // A failed read leaves the setting untouched, because nothing is known then about what the
    // socket has.
    if (getsockopt(sock, level, opt, &cur, &len) < 0) {
        deb(who, "getsockopt error", optname, errno);
        return 0;
    }
    if (len != sizeof cur) {
        deb(who, "getsockopt length", optname, static_cast<long>(len));
        return 0;
    }
    if (size && value <= 0) {
        setting = cur;
        deb(who, "system", optname, cur);
        return 1;
    }
    if (cur == value) {
        setting = value;
        deb(who, "unchanged", optname, value);
        return 1;
    }
    // After a refusal the socket still has its earlier value, so the setting falls back to cur and
    // not to the value asked for.
    if (setsockopt(sock, level, opt, &value, sizeof value) < 0) {
        setting = cur;
        deb(who, "can't set", optname, errno);
        return 0;
    }
    setting = value;
    deb(who, "new", optname, value);
    return 1;
}

}  // namespace

int keepalive(int sock, int on) {
    return setint(sock, SOL_SOCKET, SO_KEEPALIVE, on, tcp_keepalive, "keepalive", "SO_KEEPALIVE",
                  false);
}

int dontroute(int sock, int on) {
    return setint(sock, SOL_SOCKET, SO_DONTROUTE, on, tcp_dontroute, "dontroute",
                  "SO_DONTROUTE", false);
}

int no_delay(int sock, int on) {
    return setint(sock, IPPROTO_TCP, TCP_NODELAY, on, tcp_nodelay, "nodelay", "TCP_NODELAY",
                  false);
}

int sendbuf(int sock, int size) {
    return setint(sock, SOL_SOCKET, SO_SNDBUF, size, tcp_sendbuf, "sendbuf", "SO_SNDBUF", true);
}

int recvbuf(int sock, int size) {
    return setint(sock, SOL_SOCKET, SO_RCVBUF, size, tcp_recvbuf, "recvbuf", "SO_RCVBUF", true);
}

int vx_linger(int sock, int on, int timo) {
    if (store_only(sock)) {
        tcp_linger = on;
        tcp_linger_tmo = timo;
        return 1;
    }
    linger cur {};
    socklen_t len = sizeof cur;
    if (getsockopt(sock, SOL_SOCKET, SO_LINGER, &cur, &len) < 0) {
        deb("linger", "getsockopt error", "SO_LINGER", errno);
        return 0;
    }
    if (len != sizeof cur) {
        deb("linger", "getsockopt length", "SO_LINGER", static_cast<long>(len));
        return 0;
    }
    // On and off are compared as truth values, since the system may report any nonzero number for
    // on. The timeout must match exactly even when lingering is off: off with 5 against off with 0
    // still leads to a setsockopt call.
    if ((cur.l_onoff != 0) == (on != 0) && cur.l_linger == timo) {
        tcp_linger = on;
        tcp_linger_tmo = timo;
        deb("linger", "unchanged", "SO_LINGER", on);
        return 1;
    }
    linger want {on, timo};
    if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &want, sizeof want) < 0) {
        tcp_linger = cur.l_onoff;
        tcp_linger_tmo = cur.l_linger;
        deb("linger", "can't set", "SO_LINGER", errno);
        return 0;
    }
    tcp_linger = on;
    tcp_linger_tmo = timo;
    deb("linger", "new", "SO_LINGER", on);
    return 1;
}

// The results are ignored on purpose of continuing: one refused option neither stops the others
// nor fails the connection. Each setting is passed by value and may be rewritten by its setter.
// With route false, SO_DONTROUTE is not touched.
void tcp_sockopts(int sock, bool route) {
    no_delay(sock, tcp_nodelay);
    keepalive(sock, tcp_keepalive);
    vx_linger(sock, tcp_linger, tcp_linger_tmo);
    if (route) dontroute(sock, tcp_dontroute);
    sendbuf(sock, tcp_sendbuf);
    recvbuf(sock, tcp_recvbuf);
}
