// TCP connections: splitting host texts, finding the port and the addresses,
// connecting (through an HTTP proxy when one is set), deciding the protocol,
// conditioning the socket, starting the connection's protocol, and closing.
//
// Invariants:
// - The socket is ttyfd from its creation, so every failure after that goes
//   through netclos and leaves the state a close leaves (wasclosed 1).
// - A failed open leaves errno as the system's reason, or 0 when the failure
//   was a lookup (no service, no address), for the caller's message.
// - The name given back never holds a password; neither do progress lines.
// - Reserved local ports (for rlogin) are searched in one sweep, 1023 down to
//   513, over both the bind and the connect; the counter carries on between
//   opens.
#include "connect/tcpconn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "interp/cmdloop.h"
#include "connect/cxopen.h"
#include "connect/netlookup.h"
#include "connect/linesec.h"
#include "connect/http.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "connect/rlogin.h"
#include "connect/tcpsrv.h"
#include "connect/fwdx.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/keywords.h"

// Turns a host text into a connected TCP socket with its protocol started, and tears it down
// again. netopen drives the work: netsplit cuts up the text, vxgetservice and resolve supply port
// and addresses, a loop tries the addresses in turn, and then socket options, authentication, TLS
// and the Telnet or rlogin start follow in that order. The steps share state through globals,
// chiefly ttyfd for the socket and ttnproto for the protocol, which one step may choose and a
// later one refine. netclos resets the state of a connection and also runs at the start of a TCP
// netopen, so a new connection replaces the old one. The functions at the end read, write and
// flush an open connection.
const char *vxnetv = "Network support, 8.0.271, 24 Oct 2002";   // SHOW VERSIONS

// The target as host:port, with brackets around an IPv6 literal. netopen fills it whether or not a
// proxy is set, and hands it to the proxy as the place to connect to.
char http_host_port[1024] = "";
char *tcp_address = nullptr;
char *tcp_http_proxy = nullptr;
char *tcp_http_proxy_user = nullptr, *tcp_http_proxy_pwd = nullptr;
// 0 asks for no reverse name, 1 asks even for a numeric address, and 2 asks when the host was
// given by name or linesec.krb5() holds. A proxied or TLS-only connection skips the lookup
// whatever the value.
int tcp_rdns = 2;
int tls_norestore = 0;
int net_timeout = 0;

namespace {

constexpr size_t HOSTTEXT = 1024;   // the working copy of a host text
constexpr size_t SHOWN = 80;        // a name from the resolver is shown when name:port fits
constexpr size_t NAMEMAX = 512;     // the rewritten line name
constexpr size_t SVCMAX = 79;       // a service text
constexpr int RSV_LOW = 513, RSV_HIGH = 1023;

short rsvport = 1024;   // last reserved port used; the sweep starts below it
int closing = 0;        // netclos is running

bool ieq(const std::string &a, const char *b) { return !strcasecmp(a.c_str(), b); }

// The answer comes from the system's services database, so the way netsplit reads "word:text" can
// differ between machines.
bool known_service(const std::string &s) {
    return !s.empty() && getservbyname(s.c_str(), "tcp") != nullptr;
}

struct ai_free {
    void operator()(addrinfo *a) const { freeaddrinfo(a); }
};
using ai_ptr = std::unique_ptr<addrinfo, ai_free>;

// An empty pointer stands for both an empty host and a failed lookup. No service is passed, so the
// addresses carry no port and callers must add it with setport.
ai_ptr resolve(const std::string &host, int flags, int family = AF_UNSPEC) {
    addrinfo hints {}, *res = nullptr;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return ai_ptr();
    return ai_ptr(res);
}

}  // namespace

// A family other than IPv4 or IPv6 gives an empty string, because buf starts empty and neither
// branch fills it.
std::string netaddrtext(const sockaddr *sa) {
    char buf[IPADDRLEN] = "";
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, buf,
                  sizeof buf);
    return buf;
}

namespace {

std::string addrtext(const sockaddr *sa) { return netaddrtext(sa); }

// Anything that is not AF_INET is written as IPv6, so the family must be set, and be one of the
// two, before the call.
void setport(sockaddr_storage &ss, int port) {
    if (ss.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in &>(ss).sin_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in6 &>(ss).sin6_port = htons(static_cast<uint16_t>(port));
}

// Binds to the local address (tcp_address, else any) of the socket's family
// and port: 0, or -1 with errno.
int bind_local(int fd, int family, int port) {
    sockaddr_storage ss {};
    socklen_t len;
    if (tcp_address && *tcp_address) {
        // The lookup is limited to the socket's own family, since an IPv6 socket cannot be bound
        // to an IPv4 address structure or the reverse. A local address with no match in that
        // family is reported as EADDRNOTAVAIL.
        ai_ptr a = resolve(tcp_address, AI_PASSIVE, family);
        if (!a) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
        std::memcpy(&ss, a->ai_addr, a->ai_addrlen);
        len = a->ai_addrlen;
    } else {
        // The zeroed structure already is the "any" address in both families, so only the family
        // and the length remain to be set.
        ss.ss_family = static_cast<sa_family_t>(family);
        len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    }
    setport(ss, port);
    return bind(fd, reinterpret_cast<sockaddr *>(&ss), len);
}

// One reserved port of the sweep bound: 0; -1 another bind error (reported);
// -2 the sweep is used up (reported).
int bind_reserved(int fd, int family, int &swept) {
    for (;;) {
        // The range holds 1023 - 513 + 1 = 511 ports. swept belongs to the caller and lives
        // through its connect retries, so one open ends after 511 tries in all, even when the
        // binds succeed and the connects do not.
        if (swept >= RSV_HIGH - RSV_LOW + 1) {
            vxxprintf("\nNo reserved ports available.\n");
            errno = EADDRINUSE;
            return -2;
        }
        // From the initial 1024 the first port tried is 1023. After 513 the decrement gives 512,
        // which wraps back to 1023.
        if (--rsvport < RSV_LOW) rsvport = RSV_HIGH;
        swept++;
        if (bind_local(fd, family, rsvport) == 0) return 0;
        if (errno != EADDRINUSE) {
            // Printing the message may change errno, so the bind's reason is saved and put back
            // for the caller.
            int e = errno;
            vxxperror("rlogin bind");
            errno = e;
            return -1;
        }
    }
}

// Connects within net_timeout seconds (none when 0): 0, or -1 with errno
// (ETIMEDOUT when the time ran out, EINTR on an interrupt).
int tcp_connect(int fd, const sockaddr *sa, socklen_t len) {
    int fl = fcntl(fd, F_GETFL);
    // When the socket cannot be made non-blocking, a plain blocking connect is used and
    // net_timeout has no effect.
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return connect(fd, sa, len);
    int r = connect(fd, sa, len);
    if (r < 0 && errno == EINPROGRESS) {
        // intr_wait takes milliseconds, so a net_timeout of 30 becomes 30000; -1 waits without a
        // limit.
        int w = intr_wait(fd, POLLOUT, net_timeout > 0 ? net_timeout * 1000 : -1);
        if (w == 0) {
            errno = ETIMEDOUT;
        } else if (w < 0) {
            errno = w == -2 ? EINTR : errno;
        } else {
            // A writable socket only means that the attempt has ended. SO_ERROR tells how, and r,
            // still -1 from connect, becomes 0 only when no error is pending.
            int err = 0;
            socklen_t el = sizeof err;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) < 0) err = errno;
            if (err == 0) r = 0;
            else errno = err;
        }
    }
    // The rest of the code expects the socket in its former mode, so the flags are restored on
    // success and failure alike, without letting fcntl disturb errno.
    int e = errno;
    fcntl(fd, F_SETFL, fl);
    errno = e;
    return r;
}

// The reverse name of a socket address, "" when there is none.
std::string reverse_name(const sockaddr *sa, socklen_t len) {
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes a missing name an error; without it the numeric address would come back
    // and pass for a name.
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) return "";
    return host;
}

// A message for standard error, after what is waiting for standard output.
void errmsg(const char *fmt, const char *text) {
    std::fflush(stdout);
    vxxfprintf(stderr, fmt, text);
}

// Closes what was opened and fails, keeping errno.
int fail(int e) {
    // Closing makes system calls that can change errno, so the reason is taken as an argument
    // beforehand and stored again last.
    netclos();
    errno = e;
    return -1;
}

bool is_telnet(int p) { return p == NP_TELNET || p == NP_TOLVEX || p == NP_SSL_TELNET || p == NP_TLS_TELNET; }

}  // namespace

// ---- Host texts ------------------------------------------------------------------

bool is_ipv6_literal(const std::string &text) {
    if (text.find(':') == std::string::npos) return false;
    // A zone after "%" is cut off first because inet_pton does not accept one.
    std::string a = text.substr(0, text.find('%'));
    in6_addr x;
    return inet_pton(AF_INET6, a.c_str(), &x) == 1;
}

// The brackets keep the literal's own colons apart from the one before a port, so netsplit_host
// can split the text again.
std::string nethostshown(const std::string &host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Only a text that netsplit reads as a URL with a user is changed. In "telnet:user:pw@host" the
// search starts after the scheme, finds the colon before "pw" and erases up to the "@", leaving
// "telnet:user@host". Without a password the next colon lies behind the "@" or is missing, and
// nothing is erased.
std::string netnopass(const char *text) {
    std::string t = text ? text : "";
    host_parts p;
    netsplit(t.c_str(), p);
    if (!p.url || !p.has_user) return t;
    size_t r = t.find(':') + 1;
    while (r < t.size() && (t[r] == ':' || t[r] == '/')) r++;
    size_t at = t.find('@', r), c = t.find(':', r);
    if (at != std::string::npos && c < at) t.erase(c, at - c);
    return t;
}

// rest keeps its leading colon, so callers can tell "host" (rest empty) from "host:" (rest ":"). A
// bracketed literal followed by ":23" gives the bare literal and ":23". A literal without brackets
// is taken whole as the host, because its last group could not be told from a port.
void netsplit_host(const char *text, std::string &host, std::string &rest, bool &bracketed) {
    std::string t = text ? text : "";
    bracketed = false;
    rest.clear();
    if (!t.empty() && t[0] == '[') {
        size_t rb = t.find(']');
        if (rb != std::string::npos && (rb + 1 == t.size() || t[rb + 1] == ':')) {
            host = t.substr(1, rb - 1);
            rest = t.substr(rb + 1);
            bracketed = true;
            return;
        }
    }
    if (is_ipv6_literal(t)) {
        host = t;
        return;
    }
    size_t c = t.find(':');
    host = t.substr(0, c);
    if (c != std::string::npos) rest = t.substr(c);
}

void netsplit(const char *text, host_parts &p) {
    p = host_parts();
    std::string t = text ? text : "";
    // user@host[:port], the form the line is shown (and opened again) under.
    if (size_t at = t.find('@'); at != std::string::npos && at > 0 &&
                                 t.find_first_of(":/") > at) {
        // In "user@host:23" the "@" comes before any colon or slash, which sets it apart from a
        // URL, where the scheme's colon comes first.
        p.user = t.substr(0, at);
        t.erase(0, at + 1);
    }
    const std::string user = p.user;
    std::string rest;
    netsplit_host(t.c_str(), p.host, rest, p.bracketed);
    p.user = user;
    p.has_user = !user.empty();
    if (p.bracketed || is_ipv6_literal(t) || rest.empty()) {
        // No port means telnet here. Otherwise the colon is dropped and at most 79 characters are
        // kept.
        p.service = rest.empty() ? "telnet" : rest.substr(1, SVCMAX);
        return;
    }
    // host:service or scheme:..., cut at the first colon.
    std::string before = p.host;
    size_t r = 1;
    if (r < rest.size() && rest[r] == ':') r++;
    while (r < rest.size() && rest[r] == '/') r++;
    std::string after = rest.substr(r);
    if (!after.empty() && after.back() == '/') after.pop_back();
    // The first word decides the reading: a service name or one of three extra schemes makes the
    // text a URL, anything else makes it host:service. The three are accepted even where the
    // services database lacks them.
    if (!(known_service(before) || ieq(before, "rlogin") || ieq(before, "telnets") ||
          ieq(before, "ztvd"))) {
        p.service = after.substr(0, SVCMAX);
        return;
    }
    if (p.has_user) {   // a user before a scheme is no URL
        p.service = after.substr(0, SVCMAX);
        return;
    }
    p.url = true;
    p.scheme = before;
    std::string hp = after;
    if (size_t at = hp.find('@'); at != std::string::npos) {
        std::string who = hp.substr(0, at);
        // has_user is set by the "@" alone, so the user can still be empty. The password starts at
        // the first colon and may itself contain further colons.
        p.has_user = true;
        size_t c = who.find(':');
        p.user = who.substr(0, c);
        if (c != std::string::npos) p.password = who.substr(c + 1);
        hp.erase(0, at + 1);
    }
    size_t end;
    p.bracketed = false;
    if (!hp.empty() && hp[0] == '[' && hp.find(']') != std::string::npos) {
        end = hp.find(']');
        p.host = hp.substr(1, end - 1);
        p.bracketed = true;
        end++;
    } else {
        // When neither a colon nor a slash follows, end is npos and the whole text is the host;
        // the tests against hp.size() below then find no port and no path.
        end = hp.find_first_of(":/");
        p.host = hp.substr(0, end);
    }
    std::string port;
    if (end < hp.size() && hp[end] == ':') {
        size_t slash = hp.find('/', end);
        port = hp.substr(end + 1, slash == std::string::npos ? std::string::npos : slash - end - 1);
        if (slash != std::string::npos) p.path = hp.substr(slash);
    } else if (end < hp.size() && hp[end] == '/') {
        p.path = hp.substr(end);
    }
    if (!port.empty()) {
        p.service = port.substr(0, SVCMAX);
    } else if (!p.bracketed && known_service(p.host)) {
        // host:service after all, both words being service names.
        p.service = p.host.substr(0, SVCMAX);
        // Where both words are known services, "telnet:http" ends as host "telnet" and service
        // "http".
        p.host = before;
    } else {
        // Without a port the scheme supplies the service. Two schemes are renamed because their
        // service goes by another name: rlogin uses "login" and ztvd uses "tolvex".
        p.service = ieq(p.scheme, "rlogin") ? "login" : ieq(p.scheme, "ztvd") ? "tolvex" : p.scheme;
    }
}

// Sets ttnproto from a service name or number and returns it; NULL just returns the current value.
// Names are compared exactly, and a name outside the table leaves port 0 and so gives NP_NONE, as
// does a number like 2323. The services 151, 443 and 992 also switch linesec to TLS only, an
// effect beyond ttnproto.
int setnproto(const char *service) {
    if (!service) return ttnproto;
    struct row { int port; const char *name; };
    static constexpr row known[] = {
        {23, "telnet"}, {80, "http"},    {151, "ssl-telnet"}, {443, "https"}, {513, "login"},
        {543, "klogin"}, {992, "telnets"}, {1649, "tolvex"},  {2105, "eklogin"},
    };
    int port = 0;
    if (*service >= '0' && *service <= '9') {
        port = std::atoi(service);
    } else {
        for (const auto &k : known)
            if (!std::strcmp(service, k.name)) port = k.port;
    }
    int k5 = linesec.krb5(), k4 = linesec.krb4();
    switch (port) {
    case 23: ttnproto = NP_TELNET; break;
    case 80: ttnproto = NP_RAW_SOCKET; break;
    case 151: ttnproto = NP_TELNET; linesec.settlsonly(); break;
    case 443: ttnproto = NP_SSL; linesec.settlsonly(); break;
    case 513: ttnproto = NP_RLOGIN; break;
    // Kerberos 5 is preferred, then Kerberos 4; with neither, the connection is treated as plain
    // rlogin.
    case 543: ttnproto = k5 ? NP_K5LOGIN : k4 ? NP_K4LOGIN : NP_RLOGIN; break;
    case 992: ttnproto = NP_TELNET; linesec.settlsonly(); break;
    case 1649: ttnproto = NP_TOLVEX; break;
    case 2105: ttnproto = k5 ? NP_EK5LOGIN : k4 ? NP_EK4LOGIN : NP_RLOGIN; break;
    default: ttnproto = NP_NONE; break;
    }
    return ttnproto;
}

// ---- Opening ------------------------------------------------------------------------

int netopen(char *name, int *lcl, int nettype_) {
    if (nettype_ != 1) return -1;
    // The old connection goes before the name is looked at, so even an empty or overlong name
    // closes it. A network type other than 1 returns earlier and closes nothing.
    netclos();
    ipaddr[0] = '\0';
    errno = 0;
    if (!name || !*name) return -1;
    // With this limit the host copies of HOSTTEXT bytes below can hold the typed name in full.
    if (std::strlen(name) >= HOSTTEXT) {
        vxxprintf("?Host name too long - max = %d\n", static_cast<int>(HOSTTEXT - 1));
        return -1;
    }
    // A leading "*" passes the whole name to tcpsrv_open, and none of the steps below run for it.
    if (name[0] == '*') return tcpsrv_open(name, lcl, nettype_, 0);

    host_parts hp;
    netsplit(name, hp);
    if (hp.url) {
        if (ttnproto == NP_DEFAULT) setnproto(hp.scheme.c_str());
        if (hp.has_user) {
            // The stored password survives only when the URL names the same user and brings no
            // password. A different user without one gets an empty password, so the previous
            // user's is not sent under the new name.
            if (hp.user != uidbuf || !hp.password.empty()) {
                vxstrncpy(pwbuf, hp.password.c_str(), sizeof pwbuf);
                pwcrypt = 0;
                pwflg = 1;
            }
            vxstrncpy(uidbuf, hp.user.c_str(), sizeof uidbuf);
        }
        std::fill(hp.password.begin(), hp.password.end(), '\0');
    } else if (hp.has_user) {
        vxstrncpy(uidbuf, hp.user.c_str(), sizeof uidbuf);
    }
    if (ttnproto == NP_DEFAULT) setnproto(hp.service.c_str());

    // The port, and the host a DNS SRV record may have put in place of the typed one.
    const std::string typed = hp.host;
    std::string svc = hp.service;
    char hbuf[HOSTTEXT];
    vxstrncpy(hbuf, typed.c_str(), sizeof hbuf);
    servent *sv = vxgetservice(hbuf, svc.c_str(), hbuf, sizeof hbuf);
    if (!sv) {
        errmsg("Can't find port for service %s\n", svc.c_str());
        errno = 0;
        return -1;
    }
    // s_port is in network byte order and has to be converted before it is compared or printed.
    int port = ntohs(static_cast<uint16_t>(sv->s_port));
    // Kept apart because port is overwritten with the proxy's port below, while the line name must
    // show the target's.
    const int target_port = port;
    std::string host = hbuf;
    const bool srvhost = host != typed;
    if (svc == "login" && port != 513) {
        std::fflush(stdout);
        vxxfprintf(stderr, "  Warning: login service on port %d instead of port 513\n", port);
        vxxfprintf(stderr, "  Edit SERVICES file if RLOGIN fails to connect.\n");
    }
    vxstrncpy(http_host_port, (nethostshown(host) + ":" + std::to_string(port)).c_str(),
              sizeof http_host_port);

    // Through a proxy the connection goes to the proxy's host and port.
    const bool proxied = tcp_http_proxy && *tcp_http_proxy;
    std::string target, targethost;
    if (proxied) {
        target = http_host_port;
        targethost = host;
        std::string ph, prest;
        bool pbr;
        netsplit_host(tcp_http_proxy, ph, prest, pbr);
        // "proxy:8080" leaves ":8080" in prest and gives "8080"; a missing port, or a colon with
        // nothing after it, gives "http".
        std::string psvc = prest.size() > 1 ? prest.substr(1) : "http";
        char pbuf[HOSTTEXT];
        vxstrncpy(pbuf, ph.c_str(), sizeof pbuf);
        servent *ps = vxgetservice(pbuf, psvc.c_str(), pbuf, sizeof pbuf);
        if (!ps) {
            errmsg("Can't find port for service %s\n", psvc.c_str());
            errno = 0;
            return -1;
        }
        host = pbuf;
        port = ntohs(static_cast<uint16_t>(ps->s_port));
        svc = std::to_string(port);
    }

    // The addresses: a literal as it stands, a name through the resolver.
    bool byname = false;
    std::string canon;
    // The numeric attempt does no lookup, so a literal prints no DNS message and leaves byname
    // false, which the reverse lookup rule depends on.
    ai_ptr list = resolve(host, AI_NUMERICHOST);
    if (!list) {
        if (!quiet) vxxprintf(" DNS Lookup... ");
        list = resolve(host, AI_CANONNAME);
        if (!list) {
            errmsg("Can't get address for %s\n", host.c_str());
            errno = 0;
            return -1;
        }
        byname = true;
        // Behind a proxy the list describes the proxy, whose canonical name must not be shown as
        // the target's.
        if (!proxied && list->ai_canonname && *list->ai_canonname) canon = list->ai_canonname;
    }
    std::string shown = nethostshown(proxied ? targethost : host);
    const std::string portstr = std::to_string(target_port);
    // The limit covers name, colon and port together: with port 23 a name of up to 77 characters
    // is shown, and a longer one leaves the typed host in place.
    if (!canon.empty() && canon.size() + 1 + portstr.size() <= SHOWN) shown = canon;

    const addrinfo *ai = list.get();
    vxstrncpy(ipaddr, addrtext(ai->ai_addr).c_str(), sizeof ipaddr);
    if (!quiet) vxxprintf(" Trying %s... ", ipaddr);

    int swept = 0;
    int fd;
    for (;;) {
        // SOCK_CLOEXEC keeps programs started later from inheriting the connection, which would
        // hold it open after netclos.
        fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            int e = errno;
            vxxperror("TCP socket error");
            errno = e;
            return -1;
        }
        ttyfd = fd;
        sockaddr_storage to {};
        std::memcpy(&to, ai->ai_addr, ai->ai_addrlen);
        // The resolver's addresses have no port, so each attempt fills one into its own copy.
        setport(to, port);
        // rlogin servers trust only reserved ports; one is taken for the login port, and
        // for an rlogin elsewhere when the privilege to bind one is there.
        if (port == 513 || (ttnproto == NP_RLOGIN && geteuid() == 0)) {
            int e = 0;
            if (bind_reserved(fd, ai->ai_family, swept) < 0) {
                e = errno;
                return fail(e);
            }
            // Port 513 makes this an rlogin connection whatever protocol was chosen. This has to
            // happen before the connect, because the retry with another reserved port tests for
            // NP_RLOGIN.
            ttnproto = NP_RLOGIN;
        } else if (tcp_address && *tcp_address && bind_local(fd, ai->ai_family, 0) < 0) {
            // Port 0 in the bind lets the system choose the local port; only the local address is
            // fixed.
            return fail(errno);
        }
        if (tcp_connect(fd, reinterpret_cast<sockaddr *>(&to), ai->ai_addrlen) == 0) break;
        int e = errno;
        // EADDRINUSE from a connect means that this local port is already paired with the same
        // peer. The same address is then tried again from the next reserved port.
        const bool nextport = e == EADDRINUSE && ttnproto == NP_RLOGIN;
        // An interrupt ends the whole open even if addresses remain; any other error gives up only
        // after the last address.
        if (!nextport && (!ai->ai_next || e == EINTR)) {
            netclos();
            ttnproto = NP_NONE;
            if (!quiet) {
                errno = e;
                vxxperror("Failed");
            }
            errno = e;
            return -1;
        }
        // A direct close, not netclos, since the open is still under way and netclos would also
        // reset connection state and mark the line as closed.
        close(fd);
        ttyfd = -1;
        if (nextport) continue;
        vxxprintf("%s\n", std::strerror(e));
        ai = ai->ai_next;
        vxstrncpy(ipaddr, addrtext(ai->ai_addr).c_str(), sizeof ipaddr);
        if (!quiet) vxxprintf(" Trying %s... ", ipaddr);
    }

    ttnet = 1;
    if (proxied) {
        if (http_connect(fd, "Tolvex", nullptr, tcp_http_proxy_user, tcp_http_proxy_pwd, 0,
                         target.c_str()) < 0)
            return fail(errno);
        // From here on the socket carries the target's data, so the target's name takes the place
        // of the proxy's.
        host = targethost;
    }

    // The port connected to can correct the protocol: 513 does so in every case, 23 leaves a raw
    // socket or NP_NONE alone, and 1649 only fills in NP_NONE.
    switch (port) {
    case 23:
        if (ttnproto != NP_RAW_SOCKET && ttnproto != NP_NONE) ttnproto = NP_TELNET;
        break;
    case 513: ttnproto = NP_RLOGIN; break;
    case 543:
        if (ttnproto != NP_K4LOGIN && ttnproto != NP_K5LOGIN)
            ttnproto = linesec.krb5() && linesec.krb5tgt() ? NP_K5LOGIN : NP_K4LOGIN;
        break;
    case 2105:
        if (ttnproto != NP_EK4LOGIN && ttnproto != NP_EK5LOGIN)
            ttnproto = linesec.krb5() && linesec.krb5tgt() ? NP_EK5LOGIN : NP_EK4LOGIN;
        break;
    case 1649:
        if (ttnproto == NP_NONE) ttnproto = NP_TOLVEX;
        break;
    }

    int on = 1;
    // rlogin receives its control bytes as urgent data, announced by SIGURG, and F_SETOWN is what
    // directs that signal to this process. For the other protocols urgent bytes stay inline, so
    // that a Telnet command sent as urgent data keeps its place in the stream.
    if (np_rlogin(ttnproto)) {
        vxsignal(SIGURG, rlogoobh);
        fcntl(fd, F_SETOWN, getpid());
        ttoobhook = rlog_urgent;
    } else {
        std::signal(SIGURG, SIG_DFL);
        ttoobhook = nullptr;
        setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    }
    tcp_sockopts(fd, true);
    sockaddr_storage me {}, peer {};
    socklen_t melen = sizeof me, plen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&me), &melen) == 0) {
        vxstrncpy(myipaddr, addrtext(reinterpret_cast<sockaddr *>(&me)).c_str(), sizeof myipaddr);
        // Holds an IPv4 address in host byte order; an IPv6 connection leaves it 0, and only
        // myipaddr has the address.
        myxipaddr = me.ss_family == AF_INET
                        ? ntohl(reinterpret_cast<sockaddr_in &>(me).sin_addr.s_addr)
                        : 0;
    }
    bool havepeer = getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen) == 0;

    // With the default of 2, a typed name is looked up in reverse but a typed number is not,
    // unless linesec.krb5() holds. Behind a proxy the peer is the proxy, so its name would say
    // nothing about the target.
    bool rdns = ((tcp_rdns && byname) || tcp_rdns == 1 ||
                 (tcp_rdns == 2 && linesec.krb5())) &&
                !proxied && !linesec.tlsonly();
    if (rdns) {
        if (!quiet) vxxprintf(" Reverse DNS Lookup... ");
        std::string rn = havepeer ? reverse_name(reinterpret_cast<sockaddr *>(&peer), plen) : "";
        if (!rn.empty()) {
            if (!quiet) vxxprintf("(OK)\n");
            if (rn.size() + 1 + portstr.size() <= SHOWN) shown = rn;
            if (!quiet && doconx <= 0) vxxprintf(" %s connected on port %s\n", rn.c_str(), hp.service.c_str());
        } else if (!quiet) {
            vxxprintf("Failed.\n");
        }
    } else if (!quiet) {
        vxxprintf("(OK)\n");
    }
    // Replaces the address that was tried with the one the socket reports, ahead of authinit,
    // which is given it.
    if (havepeer) vxstrncpy(ipaddr, addrtext(reinterpret_cast<sockaddr *>(&peer)).c_str(), sizeof ipaddr);

    // Authentication and host checks get the forward name, never a reverse one.
    std::string authhost = proxied ? targethost : !canon.empty() ? canon : srvhost ? typed
                         : !host.empty() ? host : std::string(ipaddr);
    linesec.authinit(authhost.c_str(), ipaddr, uidbuf, fd);

    // A raw socket never speaks Telnet, so never starts TLS inside it: its connection
    // makes no TLS context (which reads the system's whole certificate bundle) unless it
    // is a TLS connection itself.
    const bool tlsless = ttnproto == NP_RAW_SOCKET && !linesec.tlsonly();
    // A Telnet client that will not ask for START-TLS itself makes its context only if
    // the peer offers or asks for TLS (ssl_tn_client_need), as most peers never do.
    const telopt_state &stls = telopt_states[TELOPT_START_TLS];
    const bool tlslater = (ttnproto == NP_TELNET || ttnproto == NP_TOLVEX) && !linesec.tlsonly() &&
                          stls.def_me_mode < TN_NG_RQ && stls.def_u_mode < TN_NG_RQ && linesec.tls();
    // Set on each open that gets this far, false included, so that a true from an earlier
    // connection does not carry over.
    linesec.tlslater(tlslater);
    // Both branches without a context require tlsonly to be false, so a TLS-only connection always
    // reaches tlsinit or the refusal at the end of this chain.
    if (tlsless) {
        linesec.tlsnoctx();
    } else if (tlslater) {
        linesec.tlsnoctx();
    } else if (linesec.tls()) {
        if (!linesec.tlsinit(0)) {
            vxxfprintf(stderr, "ssl_tn_init() failed\n");
            ERR_print_errors_fp(stderr);
            // A TLS-only connection cannot go on without a context. Others continue, with
            // START-TLS turned to TN_NG_RF so that Telnet does not agree to something it cannot
            // do; modes at TN_NG_MU are kept, as the demand for TLS must not be dropped silently.
            if (linesec.tlsonly()) return fail(0);
            telopt_state &t = telopt_states[TELOPT_START_TLS];
            for (int *m : {&t.def_server_me_mode, &t.def_server_u_mode, &t.def_me_mode,
                           &t.def_u_mode})
                if (*m != TN_NG_MU) *m = TN_NG_RF;
        } else if (linesec.tlsonly() && linesec.tlsout(fd) < 0) {
            return fail(0);
        }
    } else if (linesec.tlsonly()) {
        vxxprintf("?SSL/TLS connections are not available\n");
        return fail(0);
    }

    // The login or Telnet start comes after the TLS set-up, because on a TLS-only connection the
    // handshake has to come before any protocol data.
    if (np_rlogin(ttnproto)) {
        std::string peername = !canon.empty() ? canon : std::string(ipaddr);
        // A Kerberos failure can be a library code of either sign.
        if (rlog_ini(peername.c_str(), port, &me, &peer) != 0) return fail(0);
    } else if (tn_ini() < 0) {
        return fail(0);
    }
    if (ttchk() < 0 || (ttnproto == NP_K5USER2USER && linesec.u2uclient() < 0))
        return fail(0);
    // A negative value means the caller has not decided; 0 or a positive value is left as it is.
    if (lcl && *lcl < 0) *lcl = 1;

    std::string user = hp.has_user && !hp.user.empty() ? hp.user + "@" : "";
    std::string full = user + shown + ":" + portstr;
    // An overlong name loses its user part first, since host and port are what a later open needs.
    if (full.size() > NAMEMAX) full = shown + ":" + portstr;
    // name is rewritten in place, so the caller's buffer needs room for NAMEMAX + 1 = 513 bytes
    // however short the text it passed in.
    vxstrncpy(name, full.c_str(), NAMEMAX + 1);
    dodebug(DEB_TEXTNUM, "netopen connected", name, fd);
    errno = 0;
    return 0;
}

// ---- Closing and the rest of the interface -----------------------------------------------

int netclos() {
    // The shutdown steps below do input and output of their own. With closing set, a call that
    // comes back here from one of them returns at once, and the descriptor is not closed twice.
    if (ttyfd < 0 || closing) return 0;
    closing = 1;
    if (!tls_norestore) slrestor();
    if (nettype == 1 && is_telnet(ttnproto)) {
        // The logout request and the TLS shutdown both need a working socket, so they come before
        // close, and the request comes before TLS ends.
        tn_push();
        if (tn_sopt(TN_DO, TELOPT_LOGOUT) > 0) telopt_states[TELOPT_LOGOUT].unanswered_do = 1;
    }
    linesec.tlsclose();
    int x = close(ttyfd);
    ttoobhook = nullptr;
    wasclosed = 1;
    ttyfd = -1;
    fwdx_close_all();
    tn_reset();
    ipaddr[0] = '\0';
    tn_init = 0;
    sstelnet = 0;
    tcp_incoming = 0;
    linesec.krbclose();
    closing = 0;
    return x;
}

// Throws away waiting input. On a Telnet connection the bytes are read singly, because option
// requests among them must still be answered or the two sides would disagree about their modes.
int netflui() {
    if (ttyfd <= 0) return 0;
    int n = ttchk();
    if (nettype == 1 && is_telnet(ttnproto)) {
        while (n > 0) {
            int c = ttinc(1);
            n--;
            if (c < 0) break;
            // 255 starts a Telnet command; any other byte is data and is dropped. tn_doop fetches
            // the rest of the command through netgetc, and its results 1 and 2 switch duplex on
            // and off.
            if (c != 255) continue;
            int x = tn_doop(c, duplex, netgetc);
            if (x == 1) duplex = 1;
            else if (x == 2) duplex = 0;
            // tn_doop has used up a number of bytes that n does not reflect, so the count is taken
            // afresh.
            n = ttchk();
        }
        return 0;
    }
    char buf[4096];
    while (n > 0 && ttyfd > 0) {
        // Each read asks for at most 4095 bytes, one less than the buffer holds. With 10000
        // waiting and full reads, the rounds take 4095, 4095 and 1810.
        int k = ttxin(n < static_cast<int>(sizeof buf) - 1 ? n : static_cast<int>(sizeof buf) - 1, buf);
        if (k <= 0) break;
        n -= k;
    }
    return 0;
}

// Blocks until n bytes have arrived. At end of file it closes the connection and returns the
// shorter count, possibly 0. netclos acts on ttyfd, so fd is expected to be that same socket.
int net_read(int fd, char *buf, int n) {
    int got = 0;
    while (got < n) {
        ssize_t k = read(fd, buf + got, static_cast<size_t>(n - got));
        if (k == 0) {
            netclos();
            return got;
        }
        if (k < 0) {
            // A signal alone does not end the read; it is repeated unless chkintr reports an
            // interrupt. The -1 drops the count of bytes already stored in buf.
            if (errno == EINTR && !chkintr()) continue;
            return -1;
        }
        got += static_cast<int>(k);
    }
    return got;
}

// A write may take only part of the data, so the loop sends the remainder. A result of -1 does not
// mean that nothing was sent, as earlier rounds may have succeeded.
int net_write(int fd, const char *buf, int n) {
    int put = 0;
    while (put < n) {
        ssize_t k = write(fd, buf + put, static_cast<size_t>(n - put));
        if (k < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        put += static_cast<int>(k);
    }
    return put;
}

// Returns 1 when the break was sent, 0 when the connection is not an open Telnet one and nothing
// was sent, and -1 when the two bytes did not both go out.
int netbreak() {
    if (nettype != 1 || !is_telnet(ttnproto) || ttyfd < 0) return 0;
    static const char brk[2] = {'\xff', '\xf3'};
    if (ttol(brk, 2) < 2) return -1;
    dodebug(DEB_LABEL, "TELNET SENT BRK");
    if (tn_deb || debses) tn_debug("TELNET SENT BRK");
    return 1;
}

int nettchk() { return ttchk(); }
int nettoc(char c) { return ttoc(c); }
int netgetc(int timo) { return ttinc(timo); }
int netinc(int) { return -1; }
int nettol(const char *, int) { return -2; }
int netxin(int n, char *buf) {
    // Only these two protocols have a reader here; for the others the result is netinc's constant
    // -1.
    if (ttnproto == NP_EK5LOGIN) return ttstream.des_read(ttyfd, buf, n, 0);
    if (ttnproto == NP_K5USER2USER) return ttstream.u2u_read(ttyfd, buf, n);
    return netinc(0);
}
