// FTP data connections (RFC 959 section 3.2, RFC 2428 for IPv6).
//
// The server's word decides only the port of a passive connection: its host is always the
// control connection's peer (or, through the HTTP proxy, the server's host as the user gave
// it), and an active connection is accepted only from that peer.  Every wait returns on an
// interrupt; the transfer's guard then runs its clean-up.
#include "ftp/ftpdata.h"

#include "connect/conect.h"
#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpsec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// Sets up a data connection in two halves around the transfer command. initconn leaves a socket in
// ftpdata, already connected in passive mode but only listening in active mode. After the server's
// preliminary reply, dataconn swaps a listening socket for the accepted one and starts TLS where
// the session calls for it. ftp_dataclose ends the connection, while cancel_remote breaks off a
// running transfer over the control connection. ftpdata and globaldin are set together and cleared
// together, so both name the same socket.
int ftpdata = -1;
int globaldin = -1;
int dout = -1;
sockaddr_storage data_addr{};
sockaddr_storage hisdataaddr{};

namespace {

constexpr int ACCEPT_SECS = 60;    // how long an active connection is waited for
constexpr int ABORT_SECS = 10;     // how long the server has to answer ABOR

// Some systems refuse a bind or connect whose length is not that of the family's own structure, so
// the size of sockaddr_storage will not do.
socklen_t salen(const sockaddr_storage &a) {
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void setport(sockaddr_storage &a, int port) {
    if (a.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 &>(a).sin6_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in &>(a).sin_port = htons(static_cast<uint16_t>(port));
}

int getport(const sockaddr_storage &a) {
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
}

// The port is left out on purpose: an active server connects from its data port, not from the
// control port held in hisctladdr.
bool samehost(const sockaddr_storage &a, const sockaddr_storage &b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET6)
        return !std::memcmp(&reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr,
                            &reinterpret_cast<const sockaddr_in6 &>(b).sin6_addr,
                            sizeof(in6_addr));
    return reinterpret_cast<const sockaddr_in &>(a).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in &>(b).sin_addr.s_addr;
}

// Leaves dout alone. ftp_dataclose compares dout with ftpdata, so it has to do that before calling
// this.
void dropdata() {
    if (ftpdata >= 0) close(ftpdata);
    ftpdata = globaldin = -1;
}

// A failed step of the preparation: the system error, the socket closed; -1.
int datafail(const char *what) {
    // The message comes before the close, since close may change errno.
    vxxperror(what);
    dropdata();
    return -1;
}

bool ipv6ctl() { return hisctladdr.ss_family == AF_INET6; }

// Reads one decimal number of at most three digits after optional blanks.
const char *num255(const char *p, int *v) {
    while (*p == ' ') p++;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
    int n = 0, k = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Counting digits before adding them keeps a long run from overflowing n; "0255" fails at
        // its fourth digit although its value would fit.
        if (++k > 3) return nullptr;
        n = n * 10 + (*p++ - '0');
    }
    if (n > 255) return nullptr;
    *v = n;
    return p;
}

// Asks for a port with EPSV on an IPv6 control connection, else PASV, and connects to it. A
// refusal falls back to active mode.
int passivemode_init() {
    const bool v6 = ipv6ctl();
    dropdata();
    // Through the proxy no socket is made here, because ftp_proxyconnect returns one of its own.
    const bool proxy = tcp_http_proxy && *tcp_http_proxy;
    if (!proxy) {
        int s = socket(hisctladdr.ss_family, SOCK_STREAM, 0);
        if (s < 0) return datafail("ftp: socket");
        ftpdata = globaldin = s;
    }
    if (ftpcmd(v6 ? "EPSV" : "PASV", nullptr, -1, -1, ftp_vbm) != 2) {
        // No answer at all is no refusal: the connection is gone or the user stopped.
        if (intr_pending() || csocket < 0) {
            dropdata();
            return -1;
        }
        vxxprintf("Passive mode refused\n");
        // Cleared before the call, so that initconn goes on to activemode and not back here. It
        // stays cleared afterwards, so the next transfer starts in active mode as well unless the
        // setting is changed.
        passivemode = 0;
        dropdata();
        return initconn();
    }
    // ftp_scan227 reads from the first character, so pasv must begin with the address; ftp_scan229
    // finds the parenthesis in the whole reply itself.
    const int port = v6 ? ftp_scan229(ftp_reply_str) : ftp_scan227(pasv);
    if (port < 0) {
        vxxprintf("Passive mode address scan failure\n");
        dropdata();
        return -1;
    }
    if (!proxy) {
        // Copying the whole structure also keeps the IPv6 scope id, without which a link-local
        // server cannot be reached.
        data_addr = hisctladdr;
        setport(data_addr, port);
        if (ftp_connectwait(ftpdata, reinterpret_cast<sockaddr *>(&data_addr),
                            salen(data_addr)) < 0)
            return datafail("ftp: connect");
        hisdataaddr = data_addr;
        return 0;
    }
    int savetim = debtim;
    debtim = 1;
    const std::string target = std::string(ftp_user_host) + ":" + std::to_string(port);
    int s = ftp_proxyconnect(target.c_str(), &hisdataaddr);
    // Restored before the result is tested, so success and failure both leave debtim as it was.
    debtim = savetim;
    if (s < 0) {
        ftpcode = -1;
        dropdata();
        return -1;
    }
    ftpdata = globaldin = s;
    return 0;
}

// With sendport off, the socket is bound to the control connection's own local address and port,
// where the server connects by default, and no command is sent.
int activemode() {
    for (;;) {
        data_addr = myctladdr;
        // Port 0 lets the system pick a free one; getsockname below reads it back for the
        // announcement.
        if (sendport) setport(data_addr, 0);
        dropdata();
        int s = socket(data_addr.ss_family, SOCK_STREAM, 0);
        if (s < 0) return datafail("ftp: socket");
        ftpdata = globaldin = s;
        int on = 1;
        // The control connection already holds this local port, so without the option the bind
        // would fail as "address in use".
        if (!sendport && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
            return datafail("ftp: setsockopt (reuse address)");
        if (bind(s, reinterpret_cast<sockaddr *>(&data_addr), salen(data_addr)) < 0)
            return datafail("ftp: bind");
        socklen_t len = sizeof data_addr;
        if (getsockname(s, reinterpret_cast<sockaddr *>(&data_addr), &len) < 0)
            return datafail("ftp: getsockname");
        // Must come before the PORT command, or the server could connect while nothing is
        // listening.
        if (listen(s, 1) < 0) return datafail("ftp: listen");
        if (!sendport) return 0;
        const std::string cmd = ftp_porttext(data_addr);
        int r = ftpcmd(cmd.c_str(), nullptr, -1, -1, ftp_vbm);
        if (r == 2) return 0;
        if (r == 5 && !intr_pending() && csocket >= 0) {
            // Once on the default data port; the next transfer sends PORT again.
            sendport = 0;
            // The inner call sees sendport 0 and returns before it sends a command, so the
            // recursion is one level deep. Its dropdata closes the listener opened here.
            int x = activemode();
            sendport = 1;
            return x;
        }
        return 1;
    }
}

}  // namespace

// Example: "10,0,0,5,19,137" gives 19 * 256 + 137 = 5001. Text after the sixth number is ignored,
// so a closing parenthesis may follow.
int ftp_scan227(const char *text) {
    if (!text) return -1;
    int v[6];
    const char *p = text;
    for (int i = 0; i < 6; i++) {
        if (i > 0) {
            if (*p != ',') return -1;
            p++;
        }
        if (!(p = num255(p, &v[i]))) return -1;
    }
    int port = v[4] * 256 + v[5];
    return port > 0 ? port : -1;
}

int ftp_scan229(const char *text) {
    const char *p = text ? std::strchr(text, '(') : nullptr;
    if (!p) return -1;
    const char d = p[1];
    if (d < 33 || d > 126 || std::isdigit(static_cast<unsigned char>(d))) return -1;
    // The tests run left to right and stop at the first mismatch, so a text that ends early, such
    // as "(|", is not read past its terminator.
    if (p[2] != d || p[3] != d) return -1;
    p += 4;
    long port = 0;
    int k = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Five digits keep the value below 100000; the range test after the loop then turns away
        // 65536 and up.
        if (++k > 5) return -1;
        port = port * 10 + (*p++ - '0');
    }
    if (k == 0 || *p != d || p[1] != ')' || port < 1 || port > 65535) return -1;
    return static_cast<int>(port);
}

// The inverse of ftp_scan227: port 5001 is split into 5001 >> 8 = 19 and 5001 & 0xFF = 137. The
// address bytes are taken in memory order, which is already network order.
std::string ftp_porttext(const sockaddr_storage &a) {
    const int port = getport(a);
    if (a.ss_family == AF_INET) {
        const auto *b = reinterpret_cast<const unsigned char *>(
            &reinterpret_cast<const sockaddr_in &>(a).sin_addr);
        return "PORT " + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
               std::to_string(b[2]) + "," + std::to_string(b[3]) + "," +
               std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
    }
    if (a.ss_family == AF_INET6) {
        char t[INET6_ADDRSTRLEN] = "";
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr, t, sizeof t);
        return std::string("EPRT |2|") + t + "|" + std::to_string(port) + "|";
    }
    return "";
}

int initconn() {
    if (!ftp_dplok()) return -1;
    return passivemode ? passivemode_init() : activemode();
}

// Reads passivemode afresh, because a refused PASV may have switched it off since initconn was
// called.
int dataconn() {
    if (!passivemode) {
        const int ls = ftpdata;
        int got = -1;
        // The deadline is fixed once, so connections from other hosts and retried accepts do not
        // lengthen the wait.
        const unsigned long end = gmstimer() + ACCEPT_SECS * 1000UL;
        while (got < 0) {
            const unsigned long now = gmstimer();
            int w = now >= end ? 0 : intr_wait(ls, POLLIN, static_cast<int>(end - now));
            // A time-out sets no errno of its own, and the message below would otherwise show a
            // stale one.
            if (w == 0) errno = ETIMEDOUT;
            if (w <= 0) {
                if (w != -2) vxxperror("ftp: accept");
                dropdata();
                return -1;
            }
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            int s = accept(ls, reinterpret_cast<sockaddr *>(&from), &len);
            if (s < 0) {
                // The connection that ended the wait may be gone again by now; that is no reason
                // to give up on the server.
                if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
                vxxperror("ftp: accept");
                dropdata();
                return -1;
            }
            // Only the server may connect: anyone else is turned away and the wait goes on.
            if (!samehost(from, hisctladdr)) {
                if (deblog) dodebug(DEB_LABEL, "ftp: data connection from another host refused");
                close(s);
                continue;
            }
            hisdataaddr = from;
            got = s;
        }
        close(ls);
        ftpdata = globaldin = got;
    }
    // Cleared first, so that cancel_remote does not read a clear-text connection through an SSL
    // object.
    ssl_ftp_data_active_flag = 0;
    if (ssl_ftp_active_flag && (ssl_ftp_proxy || ftp_dpl >= 3)) return ssl_dataconn();
    return ftpdata;
}

int empty(int fd, int fd2, int secs) {
    pollfd p[2] = {{fd, POLLIN, 0}, {fd2, POLLIN, 0}};
    const int n = fd2 >= 0 ? 2 : 1;
    for (;;) {
        int r = poll(p, static_cast<nfds_t>(n), secs < 0 ? -1 : secs * 1000);
        if (r < 0 && errno == EINTR) {
            if (chkintr()) return -2;
            continue;
        }
        if (r <= 0) return r;
        int mask = 0;
        // Any event counts, a hang-up or error included, so the caller's next read reports it.
        // Both descriptors ready gives 3.
        if (p[0].revents) mask |= 1;
        if (n > 1 && p[1].revents) mask |= 2;
        return mask;
    }
}

void ftp_dataclose() {
    // TLS is ended while its socket is still open. dout may be the same descriptor as ftpdata, and
    // must then be closed only once.
    ftp_tls_dataclose();
    if (dout >= 0 && dout != ftpdata) close(dout);
    dout = -1;
    dropdata();
}

void cancel_remote(int sock) {
    int savetim = debtim;
    debtim = 1;
    // TLS carries no urgent data, so there the Telnet bytes travel within the stream; in the clear
    // the first three go out of band and the data mark follows in line.
    if (ssl_ftp_active_flag && ssl_ftp_con) {
        static const unsigned char ipdm[4] = {255, 244, 255, 242};
        if (SSL_write(ssl_ftp_con, ipdm, 4) <= 0) {
            lostpeer();
            debtim = savetim;
            return;
        }
    } else if (csocket >= 0) {
        static const unsigned char ip[3] = {255, 244, 255};
        static const unsigned char dm = 242;
        if (send(csocket, ip, 3, MSG_OOB | MSG_NOSIGNAL) != 3) vxxperror("cancel");
        (void)send(csocket, &dm, 1, MSG_NOSIGNAL);
    }
    scommand("ABOR");
    int r = csocket < 0 ? -1 : empty(csocket, sock > 0 ? sock : -1, ABORT_SECS);
    if (r < 0) vxxperror("cancel");
    // With no answer, the replies can no longer be matched to commands, so the connection is given
    // up.
    if (r <= 0) {
        lostpeer();
        debtim = savetim;
        return;
    }
    // Unless the data is drained, the server may stay blocked in its write and not get to the
    // ABOR.
    if (r & 2) {
        // The rest of the data is read and thrown away, each piece within the ABOR limit.
        char junk[10240];
        for (;;) {
            if (empty(sock, -1, ABORT_SECS) <= 0) break;
            ssize_t n = ssl_ftp_data_active_flag && ssl_ftp_data_con
                            ? SSL_read(ssl_ftp_data_con, junk, sizeof junk)
                            : recv(sock, junk, sizeof junk, 0);
            if (n <= 0) break;
        }
    }
    // An aborted transfer normally brings two replies, one for the transfer and one for ABOR. One
    // left unread would be taken as the answer to the next command.
    if (getreply(0, -1, -1, ftp_vbm, 0) == 5 && ftpcode == 552) getreply(0, -1, -1, ftp_vbm, 0);
    if (csocket >= 0) getreply(0, -1, -1, ftp_vbm, 0);
    debtim = savetim;
}
