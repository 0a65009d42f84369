// The HTTP connection: opening (straight or through the proxy), reopening, closing, the
// byte I/O with its time limits, and the CONNECT tunnel that the line and the FTP client
// use too.
//
// Replies are read through a 64 KiB buffer (http_inc keeps its byte interface over it);
// http_connect reads its reply one byte at a time straight from the socket so that no
// byte of the tunnel is taken.  The buffer belongs to the open connection and is emptied
// at every close.
#include "connect/http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interp/cmdloop.h"
#include "connect/httpread.h"
#include "connect/linesec.h"
#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/prompted.h"
#include "interp/variables.h"

int httpfd = -1;
char http_ip[IPADDRLEN] = "";
unsigned short http_port = 0;
int http_ssl = 0;
int http_code = 0;
char http_reply_str[1024] = "";
int tcp_http_proxy_errno = 0;

namespace {

std::string lasthost;      // the host name of the last http_open, for http_reopen
char rbuf[65536];          // bytes read ahead of http_inc
int rpos = 0, rlen = 0;


struct ai_free {
    void operator()(addrinfo *a) const { freeaddrinfo(a); }
};
using ai_list = std::unique_ptr<addrinfo, ai_free>;

ai_list lookup(const std::string &host, int flags) {
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return nullptr;
    return ai_list(res);
}

void setport(sockaddr_storage &ss, int port) {
    if (ss.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in *>(&ss)->sin_port = htons(static_cast<uint16_t>(port));
}

// SET TCP ADDRESS for an outgoing socket.
int bind_tcp_address(int fd, int family) {
    if (!tcp_address || !*tcp_address) return 0;
    ai_list a = lookup(tcp_address, AI_NUMERICHOST | AI_PASSIVE);
    if (!a) a = lookup(tcp_address, AI_PASSIVE);
    for (addrinfo *p = a.get(); p; p = p->ai_next)
        if (p->ai_family == family) return bind(fd, p->ai_addr, p->ai_addrlen);
    errno = EADDRNOTAVAIL;
    return -1;
}

// Waits for fd to be ready for events: 1 ready, 0 time passed, -1 error, -2 Ctrl-C.
int waitfd(int fd, int events, int ms) {
    int w = intr_wait(fd, events, ms);
    if (w == -2 || (w < 0 && errno == EINTR && intr_pending())) return -2;
    return w;
}

// Fills rbuf from the connection after it was found readable.
int refill() {
    rpos = rlen = 0;
    if (ssl_st *tls = linesec.httptls()) {
        int r = SSL_read(tls, rbuf, sizeof rbuf);
        if (r > 0) {
            rlen = r;
            return r;
        }
        int e = SSL_get_error(tls, r);
        switch (e) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: return -1;
        case SSL_ERROR_SSL: return -2;
        case SSL_ERROR_SYSCALL:
            if (r != 0 && errno == EINTR) return -1;
            http_close();
            return -2;
        default: http_close(); return -2;
        }
    }
    ssize_t r = read(httpfd, rbuf, sizeof rbuf);
    if (r > 0) {
        rlen = static_cast<int>(r);
        return rlen;
    }
    if (r < 0 && errno == EINTR && !intr_pending()) return -1;
    http_close();
    return -2;
}

// Waits until a byte can be read (timo as for http_inc): 1, -1, -2.
int await(int timo) {
    if (httpfd < 0) return -2;
    if (rpos < rlen) return 1;
    if (ssl_st *tls = linesec.httptls(); tls && SSL_pending(tls) > 0) return 1;
    if (timo == 0) {
        for (;;) {
            int w = waitfd(httpfd, POLLIN, 30000);
            if (w == -2) {
                http_close();
                return -2;
            }
            if (w > 0) return 1;
            if (w < 0) return -1;
            // A long silence: is the connection still there?
            if (send(httpfd, "", 0, MSG_NOSIGNAL) < 0) return -1;
        }
    }
    const int ms = timo > 0 ? timo * 1000 : -timo;
    int w = waitfd(httpfd, POLLIN, ms);
    if (w == -2) {
        http_close();
        return -2;
    }
    return w > 0 ? 1 : -1;
}

// The byte sources of the reply reader on the connection: http_inc with no time limit,
// and blocks straight from the buffer or the connection.
int conn_inc(void *) {
    // A passing error (a TLS record with no data, a session ticket) is no end of the reply.
    for (int tries = 0; tries < 100; tries++) {
        int c = http_inc(0);
        if (c >= 0) return c;
        if (intr_pending()) return -4;
        if (c == -2 || httpfd < 0) return -2;
    }
    return -2;
}
int conn_read(void *, char *buf, int n) {
    for (;;) {
        if (await(0) < 0) return intr_pending() ? -4 : -2;
        if (rpos < rlen) {
            int k = std::min(n, rlen - rpos);
            std::memcpy(buf, rbuf + rpos, k);
            rpos += k;
            return k;
        }
        int r = refill();
        if (r == -1) continue;
        if (r < 0) return intr_pending() ? -4 : -2;
    }
}

// The proxy's reply source: single bytes straight from the socket.
struct rawsrc {
    int fd;
};
int raw_inc(void *ctx) {
    int fd = static_cast<rawsrc *>(ctx)->fd;
    for (;;) {
        int w = waitfd(fd, POLLIN, -1);
        if (w == -2) return -4;
        if (w < 0) return -2;
        unsigned char c;
        ssize_t r = read(fd, &c, 1);
        if (r == 1) return c;
        if (r < 0 && errno == EINTR) {
            if (intr_pending()) return -4;
            continue;
        }
        if (r == 0) errno = ECONNRESET;
        return -2;
    }
}
int raw_read(void *ctx, char *buf, int) {
    int c = raw_inc(ctx);
    if (c < 0) return c;
    *buf = static_cast<char>(c);
    return 1;
}

std::string unbracket(const char *h) {
    std::string s = h ? h : "";
    if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

void http_wipe(std::string &s) {
    if (!s.empty()) {
        volatile char *p = s.data();
        for (size_t i = 0; i < s.size(); i++) p[i] = 0;
    }
    s.clear();
}
void http_wipe(char *p, size_t n) {
    volatile char *v = p;
    for (size_t i = 0; i < n; i++) v[i] = 0;
}

int http_basic(const char *user, const char *pwd, const char *who, char *b64, size_t n) {
    if (!user || !*user) return 0;
    char pbuf[65] = "";
    if (!pwd) {
        readpass("Password: ", pbuf, sizeof pbuf);
        pwd = pbuf;
    }
    std::string up = std::string(user) + ":" + pwd;
    http_wipe(pbuf, sizeof pbuf);
    if (up.size() > 127) {
        http_wipe(up);
        vxxprintf("?%s and password too long\n", who);
        return -1;
    }
    int k = b8tob64(up.c_str(), static_cast<int>(up.size()), b64, static_cast<int>(n));
    http_wipe(up);
    if (k < 0) {
        http_wipe(b64, n);
        return -1;
    }
    return 0;
}

http_src http_connsrc() { return http_src {conn_inc, conn_read, nullptr}; }

int http_isconnected() { return httpfd != -1; }
const char *http_host() { return httpfd != -1 ? http_host_port : ""; }
const char *http_security() {
    static char buf[128];
    ssl_st *tls = httpfd == -1 ? nullptr : linesec.httptls();
    if (!tls) return "NULL";
    const SSL_CIPHER *c = SSL_get_current_cipher(tls);
    if (!c) return "NULL";
    SSL_CIPHER_description(c, buf, sizeof buf);
    size_t n = std::strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = '\0';
    return buf;
}

int http_close() {
    rpos = rlen = 0;
    if (httpfd == -1) return 0;
    if (httpfd < 0) {
        httpfd = -1;
        return 0;
    }
    if (ssl_st *tls = linesec.httptls()) {
        if (linesec.tlsdebug()) vxxprintf("calling SSL_shutdown\n");
        SSL_shutdown(tls);
        linesec.httpend();
    }
    int r = close(httpfd);
    httpfd = -1;
    return r;
}

int http_open(const char *hostarg, const char *svc, int ssl, char *rdns, int rdnslen) {
    if (!rdns || rdnslen <= 0) {
        rdns = nullptr;
        rdnslen = 0;
    }
    http_ip[0] = '\0';
    std::string host = unbracket(hostarg);
    if (host.empty() || !svc || !*svc) return -1;
    if (httpfd != -1) http_close();

    char srvaddr[IPADDRLEN] = "";
    servent *se = vxgetservice(host.c_str(), svc, srvaddr, sizeof srvaddr);
    if (!se) {
        if (!quiet) vxxprintf("?Invalid service: %s\r\n", svc);
        return -1;
    }
    const int port = ntohs(static_cast<uint16_t>(se->s_port));
    const std::string portstr = std::to_string(port);
    vxstrncpy(http_host_port, (nethostshown(host) + ":" + portstr).c_str(),
              sizeof http_host_port);
    http_port = static_cast<unsigned short>(port);
    http_ssl = ssl;
    lasthost = host;

    // Through the proxy the connection goes to the proxy; the target is named to it.
    const bool proxied = tcp_http_proxy && *tcp_http_proxy;
    std::string target, connhost = srvaddr[0] ? srvaddr : host;
    int connport = port;
    if (proxied) {
        target = http_host_port;
        std::string ph, prest;
        bool pbr;
        netsplit_host(tcp_http_proxy, ph, prest, pbr);
        std::string psvc = prest.size() > 1 ? prest.substr(1) : "http";
        servent *ps = vxgetservice(ph.c_str(), psvc.c_str(), nullptr, 0);
        if (!ps) {
            std::fflush(stdout);
            vxxfprintf(stderr, "Can't find port for service %s\n", psvc.c_str());
            return -1;
        }
        connhost = ph;
        connport = ntohs(static_cast<uint16_t>(ps->s_port));
    }

    ai_list list = lookup(connhost, AI_NUMERICHOST);
    if (!list) {
        if (!quiet) vxxprintf(" DNS Lookup... ");
        list = lookup(connhost, AI_CANONNAME);
        if (!list) {
            std::fflush(stdout);
            vxxfprintf(stderr, "Can't get address for %s\n", connhost.c_str());
            return -1;
        }
        if (!proxied && rdns) {
            const char *cn = list->ai_canonname && *list->ai_canonname ? list->ai_canonname
                                                                       : connhost.c_str();
            std::snprintf(rdns, rdnslen, "%s:%s", cn, svc);
        }
    }
    const addrinfo *ai = list.get();
    vxstrncpy(http_ip, netaddrtext(ai->ai_addr).c_str(), sizeof http_ip);
    if (!quiet) vxxprintf(" Trying %s... ", http_ip);

    for (;;) {
        int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            vxxperror("TCP socket error");
            return -1;
        }
        if (bind_tcp_address(fd, ai->ai_family) < 0) {
            int e = errno;
            close(fd);
            errno = e;
            vxxperror("TCP bind error");
            return -1;
        }
        sockaddr_storage to {};
        std::memcpy(&to, ai->ai_addr, ai->ai_addrlen);
        setport(to, connport);
        int r;
        while ((r = connect(fd, reinterpret_cast<sockaddr *>(&to), ai->ai_addrlen)) < 0 &&
               errno == EINTR && !intr_pending()) {
        }
        if (r == 0) {
            httpfd = fd;
            break;
        }
        int e = errno;
        close(fd);
        if (!ai->ai_next || intr_pending()) {
            if (!quiet) {
                errno = e;
                vxxperror("Failed");
            }
            errno = e;
            return -1;
        }
        vxxprintf("%s\n", std::strerror(e));
        ai = ai->ai_next;
        vxstrncpy(http_ip, netaddrtext(ai->ai_addr).c_str(), sizeof http_ip);
        if (!quiet) vxxprintf(" Trying %s... ", http_ip);
    }

    if (proxied && http_connect(httpfd, "Tolvex", nullptr, tcp_http_proxy_user,
                                tcp_http_proxy_pwd, 0, target.c_str()) < 0) {
        http_close();
        return -1;
    }

    int on = 1;
    setsockopt(httpfd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    tcp_sockopts(httpfd, false);
    sockaddr_storage me {};
    socklen_t mlen = sizeof me;
    if (getsockname(httpfd, reinterpret_cast<sockaddr *>(&me), &mlen) == 0)
        vxstrncpy(myipaddr, netaddrtext(reinterpret_cast<sockaddr *>(&me)).c_str(),
                  sizeof myipaddr);

    if (tcp_rdns == 1) {
        if (!quiet) vxxprintf(" Reverse DNS Lookup... ");
        char name[NI_MAXHOST];
        if (getnameinfo(ai->ai_addr, ai->ai_addrlen, name, sizeof name, nullptr, 0,
                        NI_NAMEREQD) == 0) {
            if (!quiet) vxxprintf("(OK)\n");
            if (rdns) {
                const char *shown = *name ? name : http_ip[0] ? http_ip : http_host_port;
                std::snprintf(rdns, rdnslen, "%s:%s", shown, svc);
            }
            if (!quiet && !doconx) vxxprintf(" %s connected on port %s\n", name, portstr.c_str());
        } else if (!quiet) {
            vxxprintf("Failed.\n");
        }
    } else if (!quiet) {
        vxxprintf("(OK)\n");
    }
    vxstrncpy(http_ip, netaddrtext(ai->ai_addr).c_str(), sizeof http_ip);

    if (ssl && linesec.tlslib()) {
        if (!linesec.httpinit(host.c_str())) {
            vxxprintf("ssl_tn_init() failed\n");
            unsigned long e;
            char eb[256];
            while ((e = ERR_get_error()) != 0) {
                ERR_error_string_n(e, eb, sizeof eb);
                vxxprintf("%s\n", eb);
            }
            http_close();
            return -1;
        }
        if (linesec.httpclient(httpfd, host.c_str()) < 0) {
            http_close();
            return -1;
        }
    }
    return 0;
}

int http_reopen() {
    // By name, not by address: the Host line and the certificate check need the name.
    const std::string host = !lasthost.empty() ? lasthost : std::string(http_ip);
    const std::string port = std::to_string(http_port);
    return http_open(host.c_str(), port.c_str(), http_ssl, nullptr, 0);
}

int http_tol(const char *buf, int n) {
    if (httpfd < 0) return -1;
    if (ssl_st *tls = linesec.httptls()) {
        int done = 0;
        while (done < n) {
            int r = SSL_write(tls, buf + done, n - done);
            if (r > 0) {
                done += r;
                continue;
            }
            int e = SSL_get_error(tls, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -1;
            if (e == SSL_ERROR_SYSCALL && r != 0 && !intr_pending()) return -1;
            http_close();
            return -2;
        }
        return n;
    }
    int done = 0;
    for (int tries = 0; tries < 25; tries++) {
        int w;
        for (;;) {
            w = waitfd(httpfd, POLLOUT, 30000);
            if (w == 0 && streaming) continue;
            break;
        }
        if (w == -2) {
            http_close();
            return -2;
        }
        if (w <= 0) return -1;
        ssize_t r = send(httpfd, buf + done, n - done, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR && !intr_pending()) continue;
            if (intr_pending()) {
                http_close();
                return -2;
            }
            return -1;
        }
        done += static_cast<int>(r);
        if (done >= n) return n;
    }
    dodebug(DEB_LABEL, "http_tol tried more than 25 times");
    return -1;
}

int http_inc(int timo) {
    if (httpfd < 0) return -2;
    for (;;) {
        if (rpos < rlen) return static_cast<unsigned char>(rbuf[rpos++]);
        int a = await(timo);
        if (a < 0) return a;
        int r = refill();
        if (r < 0) return r;
    }
}

long http_get_chunk_len() {
    http_src s = http_connsrc();
    long long n = 0;
    if (http_chunksize(s, &n) != HR_OK) return 0;
    return static_cast<long>(n);
}

int http_mkarray(char **lines, int n, char array) {
    if (!array || !lines || n < 1) return 0;
    int x = dclarray(static_cast<unsigned char>(array), n);
    if (x < 0) {
        vxxprintf("?Array declaration failure\n");
        return -9;
    }
    char **ap = a_ptr[x];
    for (int i = 1; i <= n; i++) {
        std::free(ap[i]);
        ap[i] = lines[i - 1];
        lines[i - 1] = nullptr;
    }
    return n;
}

int http_connect(int fd, const char *agent, char **headers, const char *user, const char *pwd,
                 char array, const char *target) {
    errno = 0;
    tcp_http_proxy_errno = 0;
    if (fd == -1 || fd < 0) return -1;
    const char *bad = !http_clean(target) ? "CONNECT target"
                      : !http_clean(agent) ? "user agent"
                      : !http_clean(user)  ? "proxy user name"
                                           : nullptr;
    for (char **h = headers; !bad && h && *h; h++)
        if (!http_clean(*h)) bad = "header";
    if (bad || !target || !*target) {
        vxxprintf("?Bad %s for the HTTP proxy\n", bad ? bad : "CONNECT target");
        return -1;
    }

    char b64[256] = "";
    if (http_basic(user, pwd, "Proxy user name", b64, sizeof b64) < 0) return -1;

    std::string req = std::string("CONNECT ") + target + " HTTP/1.1\r\n";
    req += std::string("Date: ") + http_now() + "\r\n";
    req += std::string("Host: ") + http_host_port + "\r\n";
    if (agent && *agent) req += std::string("User-agent: ") + agent + "\r\n";
    if (b64[0]) {
        req += std::string("Proxy-authorization: Basic ") + b64 + "\r\n";
        req += "Extension: Security/Remote-Passphrase\r\n";
    }
    http_wipe(b64, sizeof b64);
    req += "Proxy-Connection: Keep-Alive\r\n";
    for (char **h = headers; h && *h; h++) req += std::string(*h) + "\r\n";
    req += "\r\n";
    dodebug(DEB_TEXT, "http_connect target", target);

    size_t done = 0;
    while (done < req.size()) {
        ssize_t w = send(fd, req.data() + done, req.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR && !intr_pending()) continue;
        if (w <= 0) {
            int e = errno;
            http_wipe(req);
            errno = e;
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    http_wipe(req);

    rawsrc raw {fd};
    http_src s {raw_inc, raw_read, &raw};
    std::vector<std::string> lines;
    int r = http_proxyreply(s, array ? &lines : nullptr);
    const int e = r == HR_LOST ? (errno ? errno : ECONNRESET) : 0;
    if (array && !lines.empty()) {
        std::vector<char *> v;
        for (auto &l : lines) v.push_back(strdup(l.c_str()));
        http_mkarray(v.data(), static_cast<int>(v.size()), array);
        for (char *p : v) std::free(p);
    }
    if (r == 0) return 0;
    if (fd == ttyfd) ttclos(0);
    else if (fd == httpfd) http_close();
    errno = e;
    return -1;
}
