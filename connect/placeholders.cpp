// Placeholders for the connections subsystem.
#include "connect/placeholders.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cerrno>
#include <sys/socket.h>

#include "core/vxstring.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include <unistd.h>

// Least behaviour until the connections subsystem is built: the canonical
// name the resolver gives, or NULL.
const char *vxgetfqhostname(const char *name) {
    static char fq[1024];
    if (!name || !*name) return nullptr;
    struct addrinfo hints = {}, *res = nullptr;
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return nullptr;
    const char *r = nullptr;
    if (res->ai_canonname && *res->ai_canonname) {
        vxstrncpy(fq, res->ai_canonname, sizeof fq);
        r = fq;
    }
    freeaddrinfo(res);
    return r;
}

// Least behaviour until APC handling is built: never active.
int apcactive = 0;
// Least behaviour until the dialer is built: no modem to hang up.
int mdmhup() { return 0; }
// Least behaviour until rlogin is built: no window-size messages.
int rlog_naws() { return 0; }


// Least behaviour until connections are built: the automatic flow control of the type.
void setflow() {
    if (cxtype >= 0 && cxtype <= CXT_MAX) flow = cxflow[cxtype];
}

// Least behaviour until the dialer and network directories are built: no defaults read.
void getdialenv() {}
void ndinit() {}
void getnetenv() {}

// Least behaviour until CONNECT is built: there is no terminal session to run.
int doconect(int) { return 0; }

// Least behaviour until the network layer is built: the addresses of the line's socket
// (the service connection), dotted; no name lookups.
char myipaddr[20] = "";
unsigned long myxipaddr = 0;
unsigned long peerxipaddr = 0;
static int sockaddr4(bool peer, unsigned long *addr, char *text, size_t size) {
    int fd = ttyfd >= 0 ? ttyfd : 0;
    struct sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    int r = peer ? getpeername(fd, reinterpret_cast<sockaddr *>(&ss), &len)
                 : getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    if (r < 0 || ss.ss_family != AF_INET) return -1;
    const auto *in = reinterpret_cast<const sockaddr_in *>(&ss);
    *addr = ntohl(in->sin_addr.s_addr);
    inet_ntop(AF_INET, &in->sin_addr, text, static_cast<socklen_t>(size));
    return 0;
}
int getlocalipaddr() { return sockaddr4(false, &myxipaddr, myipaddr, sizeof myipaddr); }
const char *vxgetpeer() {
    static char name[80];
    return sockaddr4(true, &peerxipaddr, name, sizeof name) < 0 ? nullptr : name;
}

int tcp_nodelay = 0, tcp_keepalive = 1, tcp_linger = 0, tcp_linger_tmo = 0, tcp_dontroute = 0;
int tcp_sendbuf = -1, tcp_recvbuf = -1;

// Least behaviour until the network layer is built: the settings are only recorded, but
// no-delay is applied to the service daemon's connection.
int no_delay(int sock, int on) {
    tcp_nodelay = on;
    if (!inserver) return 1;
    int v = on ? 1 : 0;
    return setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0 || errno == ENOTSOCK ||
                   errno == EOPNOTSUPP
               ? 1
               : 0;
}
// Least behaviour until the network layer is built: the settings are only recorded.
int keepalive(int, int on) { tcp_keepalive = on; return 1; }
int vx_linger(int, int on, int timo) { tcp_linger = on; tcp_linger_tmo = timo; return 1; }
int dontroute(int, int on) { tcp_dontroute = on; return 1; }
int sendbuf(int, int size) { tcp_sendbuf = size; return 1; }
int recvbuf(int, int size) { tcp_recvbuf = size; return 1; }

#include "commands/docmd.h"
// Least behaviour until TRANSLATE and HTTP are built: refused.
int doxlate() { return notyet(XXTRANSLATE); }
int dohttp() { return notyet(XXHTTP); }

// Least behaviour until the network layer is built: no network connection can be made.
int netopen(const char *name, int *, int) {
    vxxprintf("?Network connections are not available: %s\n", name ? name : "");
    return -1;
}
// Least behaviour until the network layer is built: the descriptor is closed.
int netclos() {
    if (ttyfd < 0) return 0;
    int x = close(ttyfd);
    ttyfd = -1;
    wasclosed = 1;
    return x;
}
// Least behaviour until Telnet is built: the waiting bytes are read and dropped.
int netflui() {
    char buf[4096];
    for (int n = ttchk(); n > 0 && ttyfd >= 0; n = ttchk())
        if (ttxin(n < static_cast<int>(sizeof buf) - 1 ? n : static_cast<int>(sizeof buf) - 1, buf) <= 0)
            break;
    return 0;
}
// Least behaviour until Telnet is built: IAC BREAK on a Telnet connection, untraced.
int netbreak() {
    if (nettype != 1 || ttnproto != 1) return 0;
    static const char brk[2] = {'\xff', '\xf3'};
    return ttol(brk, 2) == 2 ? 1 : -1;
}
// Least behaviour until COM-PORT control is built: it is never in effect.
int istncomport() { return 0; }
int tnc_set_baud(long) { return -1; }
int tnc_get_baud() { return -1; }
int tnc_set_datasize(int) { return -1; }
int tnc_set_stopsize(int) { return -1; }
int tnc_set_parity(int) { return -1; }
int tnc_set_dtr_state(int) { return -1; }
int tngmdm() { return -2; }
int tnsetflow(int) { return -1; }
int tnsndb(int) { return -1; }

// Least behaviour until network directories are built: none exist, a lookup finds nothing.
int nnetdir = 0;
int nhcount = 0;
char *nh_p[NHMAX] = {};
char *nh_p2[NHMAX] = {};
char *nh_px[4][NHMAX] = {};
int lunet(const char *) { return nhcount = 0; }
// Least behaviour until the network layer is built: TCP/IP is the one network type.
const keyword_entry netcmd[] = {{"tcp/ip", 1, 0}};
const int nnets = 1;
// Least behaviour until the dialer is built: no modem, or the user-defined type, whose
// index becomes the modem type.
const keyword_entry mdmtab[] = {{"none", 0, 0}, {"user-defined", 1, 0}};
const int nmdm = 2;
int dialudt = 1;
int usermdm = 0;
void initmdm(int x) { mdmtyp = x; }
// Least behaviour until the HTTP client is built: no connection can be made.
int http_open(const char *, const char *, int, char *rdns, int rdnslen) {
    if (rdns && rdnslen > 0) *rdns = '\0';
    return -1;
}
int http_get(const char *, char **, const char *, const char *, char, const char *, const char *,
             int) {
    return -1;
}
int http_head(const char *, char **, const char *, const char *, char, const char *,
              const char *, int) {
    return -1;
}
int http_put(const char *, char **, const char *, const char *, const char *, char, const char *,
             const char *, const char *, int) {
    return -1;
}
int http_close() { return 0; }

#include <string>
// Least behaviour until OUTPUT is built: the text goes to the open line unchanged.
int dooutput(const char *text, int cx) {
    if (ttyfd < 0 || !text) return 0;
    std::string t = text;
    if (cx == 204) t += '\r';
    return ttol(t.c_str(), static_cast<int>(t.size())) >= 0;
}

// Least behaviour until COM-PORT control is built: not available, so the Telnet reset
// refuses the option both ways and nothing of it is ever sent or read.
int tnc_available() { return 0; }
int tnc_init() { return 0; }
int tn_sndcomport() { return 0; }
int tnc_tn_sb(const unsigned char *, int) {
    dodebug(DEB_LABEL, "tnc_tn_sb COM-PORT-CONTROL not available");
    return -1;
}
// Least behaviour until X11 forwarding is built: not available, refused both ways.
int fwdx_available() { return 0; }
int fwdx_server_avail() { return 0; }
int fwdx_tn_sb(const unsigned char *, int) {
    dodebug(DEB_LABEL, "fwdx_tn_sb FORWARD-X not available");
    return -1;
}
int fwdx_send_options() { return -1; }
// Least behaviour until rlogin is built: user names are sent as they are.
int vx_lcname = 0;
// Least behaviour until SET HOST is built: no modem type was ever put aside.
int mdmsav = -1;
// Least behaviour until INPUT, CONNECT, dialing, COM-PORT, host lookups and the HTTP
// client are built: nothing has happened yet, and no modem, connection or server is there.
char inchar[2] = "";
int incount = 0;
char *inpmatch = nullptr;
int instatus = 0;
int inetime = -1;
int inwait = 0;
int m_found = 0;
int cx_status = 0;
char *triggerval = nullptr;
char *slmsg = nullptr;
MDMINF *modemp[] = {nullptr, nullptr};
char *dialini = nullptr, *dialcmd = nullptr, *dialdcon = nullptr, *dialdcoff = nullptr;
char *dialecon = nullptr, *dialecoff = nullptr, *dialaaon = nullptr, *dialaaoff = nullptr;
char *dialhcmd = nullptr, *dialhwfc = nullptr, *dialswfc = nullptr, *dialnofc = nullptr;
char *dialpulse = nullptr, *dialtone = nullptr, *dialname = nullptr;
char *diallcc = nullptr, *diallac = nullptr, *dialixp = nullptr, *dialldp = nullptr;
char *diallcp = nullptr, *matchpxx = nullptr, *pdsfx = nullptr, *dialnum = nullptr;
char *modemmsg = nullptr;
int dialsta = -1;
int dialcount = 0, dialtype = -1;
const char *getdm(int) { return ""; }
// No dialing rules are set, so a number is dialed as it is written.
const char *pncvt(const char *number) { return number; }
const char *tnc_get_signature() { return nullptr; }
const char *vxaddr2name(const char *) { return ""; }
const char *vxname2addr(const char *) { return ""; }
int http_isconnected() { return 0; }
const char *http_host() { return ""; }
const char *http_security() { return "NULL"; }
int http_code = 0;
char http_reply_str[1024] = "";
