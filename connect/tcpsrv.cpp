// The listening TCP server.  Who may call is whoever reaches the address it
// listens on (SET TCP ADDRESS, else all); what a caller may do is what the
// server permissions allow an accepted connection (the Telnet and file-transfer
// servers check tcp_incoming), so nothing here grants more.
//
// Invariants: tcpsrfd and tcpsrv_port change together; every failure from the
// bind on closes the listener, except an interrupted wait, which keeps it for
// the next attempt.  A connection that must be SSL or TLS (SET HOST * /TLS,
// /SSL) is never served in clear: without TLS ready nothing waits for it.
#include "connect/tcpsrv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/err.h>

#include "interp/cmdloop.h"
#include "connect/netlookup.h"
#include "connect/linesec.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"

uint16_t tcpsrv_port = 0;

namespace {

constexpr size_t HOSTTEXT = 1024;
constexpr size_t NAMELEN = 80;      // the rewritten line name
constexpr int BACKLOG = 15;
constexpr int DEFAULT_PORT = 1649;  // our service, when the services database lacks it

std::string addrtext(const sockaddr_storage &ss) {
    return netaddrtext(reinterpret_cast<const sockaddr *>(&ss));
}

int portof(const sockaddr_storage &ss) {
    return ntohs(ss.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in &>(ss).sin_port
                                         : reinterpret_cast<const sockaddr_in6 &>(ss).sin6_port);
}

// The port of a service text: a number, a name the services database knows,
// or our own service's default; -1 none.
int service_port(const std::string &svc) {
    if (!svc.empty() && svc[0] >= '0' && svc[0] <= '9') {
        int p = std::atoi(svc.c_str());
        return p > 0 && p < 65536 ? p : -1;
    }
    if (servent *s = getservbyname(svc.c_str(), "tcp")) return ntohs(static_cast<uint16_t>(s->s_port));
    return svc == "tolvex" ? DEFAULT_PORT : -1;
}

// The socket address to listen on: SET TCP ADDRESS, else every IPv4 address.
bool listen_address(int port, sockaddr_storage &ss, socklen_t &len) {
    ss = {};
    if (tcp_address && *tcp_address) {
        addrinfo hints {}, *res = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        if (getaddrinfo(tcp_address, nullptr, &hints, &res) != 0 || !res) return false;
        std::memcpy(&ss, res->ai_addr, res->ai_addrlen);
        len = res->ai_addrlen;
        freeaddrinfo(res);
    } else {
        ss.ss_family = AF_INET;
        len = sizeof(sockaddr_in);
    }
    if (ss.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in &>(ss).sin_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in6 &>(ss).sin6_port = htons(static_cast<uint16_t>(port));
    return true;
}

int bind_listener(int port) {
    sockaddr_storage ss;
    socklen_t len = 0;
    if (!listen_address(port, ss, len)) {
        vxxprintf("?Unable to bind to socket (errno = %d)\n", EADDRNOTAVAIL);
        return -1;
    }
    int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        vxxperror("TCP socket error");
        return -1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    vxxprintf("\nBinding socket to port %d ...\n", port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&ss), len) < 0) {
        int e = errno;
        close(fd);
        wasclosed = 1;
        vxxprintf("?Unable to bind to socket (errno = %d)\n", e);
        return -1;
    }
    vxxprintf("Listening ...\n");
    if (listen(fd, BACKLOG) < 0) {
        vxxperror("listen");
        close(fd);
        return -1;
    }
    tcpsrfd = fd;
    tcpsrv_port = static_cast<uint16_t>(port);
    return 0;
}

// Ends the accepted connection and the listener after a failure.
int fail_all() {
    netclos();
    tcpsrv_close();
    wasclosed = 1;
    ttyfd = -1;
    return -1;
}

// START_TLS modes a failed TLS set-up turned to REFUSED, given back once TLS is ready
// again, so a certificate set after one plain listen is offered on the next.
struct refused_mode {
    int *mode;
    int was;
};
std::vector<refused_mode> tls_refused;

// The server side of SSL/TLS, made before the wait: 1 ready for this connection, 0 none
// (START_TLS is then refused unless required), -1 the connection must be SSL or TLS and
// cannot be.  Without a certificate of its own a plain listener offers no TLS; it says so
// only when SSL or TLS was asked for or the TLS debug is on.
int tls_listen() {
    const bool only = linesec.tlsonly();
    if (!linesec.tls()) {
        if (only) vxxprintf("?SSL/TLS connections are not available\n");
        return only ? -1 : 0;
    }
    if (linesec.tlsinit(1)) {
        // (A mode the user set meanwhile is the user's.)
        for (const refused_mode &r : tls_refused)
            if (*r.mode == TN_NG_RF) *r.mode = r.was;
        tls_refused.clear();
        return 1;
    }
    if (only || linesec.tlsdebug()) {
        std::fflush(stdout);
        vxxfprintf(stderr, "do_ssleay_init() failed\n");
        ERR_print_errors_fp(stderr);
    }
    ERR_clear_error();
    if (only) return -1;
    telopt_state &t = telopt_states[TELOPT_START_TLS];
    for (int *m : {&t.def_server_me_mode, &t.def_server_u_mode, &t.def_me_mode, &t.def_u_mode})
        if (*m != TN_NG_MU && *m != TN_NG_RF) {
            tls_refused.push_back({m, *m});
            *m = TN_NG_RF;
        }
    return 0;
}

}  // namespace

void tcpsrv_close() {
    if (tcpsrfd >= 0) close(tcpsrfd);
    tcpsrfd = -1;
    tcpsrv_port = 0;
}

int tcpsrv_open(char *name, int *lcl, int nettype_, int /*timo*/) {
    if (nettype_ != 1) return -1;
    ipaddr[0] = '\0';
    netclos();
    std::string text = std::string(name).substr(0, HOSTTEXT - 1);
    size_t colon = text.find(':');
    std::string svc = colon == std::string::npos ? "tolvex" : text.substr(colon + 1);
    int port = service_port(svc);
    if (port < 0) {
        std::fflush(stdout);
        vxxfprintf(stderr, "Cannot find port for service: %s\n", svc.c_str());
        return -1;
    }
    if (svc == "login" && port != 513) {
        std::fflush(stdout);
        vxxfprintf(stderr, "  Warning: login service on port %d instead of port 513\n", port);
        vxxfprintf(stderr, "  Edit SERVICES file if RLOGIN fails to connect.\n");
    }
    if (tcpsrfd >= 0 && tcpsrv_port != port) tcpsrv_close();
    if (tcpsrfd < 0 && bind_listener(port) < 0) return -1;

    const int tls = tls_listen();
    if (tls < 0) {
        tcpsrv_close();
        wasclosed = 1;
        return -1;
    }

    vxxprintf("\nWaiting to Accept a TCP/IP connection on port %d ...\n", port);
    // The wait may be long: a log file or pipe shows what was said before it.
    std::fflush(stdout);
    sockaddr_storage peer {};
    socklen_t plen = sizeof peer;
    int fd = -1;
    for (;;) {
        int w = intr_wait(tcpsrfd, POLLIN, -1);
        if (w == -2) {   // the keyboard interrupt: the listener stays for the next try
            ttyfd = -1;
            return -1;
        }
        if (w == 1) {
            plen = sizeof peer;
            fd = accept4(tcpsrfd, reinterpret_cast<sockaddr *>(&peer), &plen, SOCK_CLOEXEC);
            if (fd >= 0) break;
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        } else if (w < 0 && errno == EINTR) {
            continue;
        }
        vxxperror("accept");
        tcpsrv_close();
        wasclosed = 1;
        ttyfd = -1;
        return -1;
    }
    ttyfd = fd;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    tcp_sockopts(fd, false);

    tcp_incoming = 1;
    ttnet = 1;
    sstelnet = 1;
    if (servent *tel = getservbyname("telnet", "tcp");
        tel && ntohs(static_cast<uint16_t>(tel->s_port)) == port && ttnproto != NP_RAW_SOCKET)
        ttnproto = NP_TELNET;
    // Unless told otherwise, the caller gets a Telnet server: an undecided protocol
    // would leave the engine unable to answer the caller's negotiations.
    if (ttnproto == NP_DEFAULT) ttnproto = NP_TELNET;

    // Authentication learns the peer by its address: no name is trusted yet.
    const std::string peeraddr = addrtext(peer);
    linesec.authinit(peeraddr.c_str(), peeraddr.c_str(), uidbuf, fd);
    if (tls > 0 && linesec.tlsin(fd) < 0) return fail_all();

    sockaddr_storage me {};
    socklen_t melen = sizeof me;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&me), &melen) == 0) {
        vxstrncpy(myipaddr, addrtext(me).c_str(), sizeof myipaddr);
        myxipaddr = me.ss_family == AF_INET ? ntohl(reinterpret_cast<sockaddr_in &>(me).sin_addr.s_addr) : 0;
    }
    if (tn_ini() < 0 && ttchk() < 0) return fail_all();
    if (lcl && *lcl < 0) *lcl = 1;
    if (ttnproto == NP_K5USER2USER && linesec.u2userver() < 0) return fail_all();
    vxstrncpy(ipaddr, peeraddr.c_str(), sizeof ipaddr);

    const bool show = !quiet && doconx <= 0;
    std::string rname;
    if (tcp_rdns) {
        if (!quiet) vxxprintf(" Reverse DNS Lookup... ");
        char host[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<sockaddr *>(&peer), plen, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) == 0)
            rname = host;
        if (!quiet) vxxprintf(rname.empty() ? "Failed.\n" : "(OK)\n");
    } else if (!quiet) {
        vxxprintf("(OK)\n");
    }
    if (!rname.empty()) {
        std::string full = "*" + rname.substr(0, NAMELEN - 3) + ":" + svc;
        vxstrncpy(name, full.substr(0, NAMELEN).c_str(), NAMELEN + 1);
        if (show) vxxprintf("%s connected on port %s\n", rname.c_str(), svc.c_str());
    } else {
        std::string full = peeraddr + ":" + std::to_string(portof(peer));
        vxstrncpy(name, full.substr(0, NAMELEN).c_str(), NAMELEN + 1);
        if (show) vxxprintf("%s connected on port %d\n", peeraddr.c_str(), portof(peer));
    }
    dodebug(DEB_TEXTNUM, "tcpsrv_open accepted", name, fd);
    return 0;
}
