// The FTP session: connection, log-in, the server's type and features, reset and close.
//
// Every password this module handles (prompted, given with the command, the one-time
// password of FTP OPEN) is overwritten with NULs as soon as it has been sent.
#include "ftp/ftpsession.h"

#include "charsets/csets.h"
#include "connect/locus.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsec.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "connect/netlookup.h"
#include "connect/http.h"
#include "connect/rlogin.h"
#include "connect/tcpconn.h"
#include "interp/prompted.h"
#include "interp/queries.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftplog.h"
#include "ftp/ftpset.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

// Opens, logs in to, resets and closes one FTP control connection. ftpopen settles the port and
// calls ftp_hookup, which connects, tunnels through an HTTP proxy if one is set, starts TLS if
// asked and reads the greeting; ftpopen then negotiates security and calls ftp_login, which ends
// in ftp_init. The session lives in globals such as csocket, connected, loggedin and the
// protection levels, so there is one at a time and ftpopen refuses a second. ftpclose puts that
// state back to its start values and may be called when nothing is open. Replies are judged by
// their first digit, which ftpcmd and getreply return.
const char *vxftpv = "FTP Client, 8.0.200, 24 Oct 2002";   // SHOW VERSIONS

// Replaced through makestr on each connection. ftp_hookup returns this very pointer as its success
// value, so a caller must not keep it across another connection.
char *ftp_host = nullptr;
char ftp_user_host[976] = "";
int ftp_port = 0;
char ftp_srvtyp[32] = "";
int servertype = 0;
int alike = 0;
// With an HTTP proxy in use, hisctladdr holds the proxy's address, not the server's, because
// ftp_hookup fills it from the socket it really connects.
sockaddr_storage myctladdr{}, hisctladdr{};
int anonymous = 0;
int loggedin = 0;
char *ftp_logname = nullptr;
char *ftp_tmp = nullptr;
char *ftp_acc = nullptr;
char *ftp_rdir = nullptr;
// Each flag is 1 while the command may be tried. ftpopen sets mdtmok, sizeok and stouarg back to 1
// for a new connection; ftpclose does the same and also restores featok.
int mdtmok = 1, sizeok = 1, featok = 1, mlstok = 1, stouarg = 1;
int passivemode = 1, sendport = 1;
int ssl_ftp_proxy = 0;
int okrestart = 0;
int ftp_noinit = 0;

namespace {

// What USER is answered with when the server logs in without a password.
constexpr const char *placeholder_pw = "dummy";

// Debug-log time stamps on while it lives.
struct debtim_hold {
    // The member initializer runs before the constructor body, so the old value is saved before
    // debtim becomes 1, and nested holders unwind to the right value.
    int saved = debtim;
    debtim_hold() { debtim = 1; }
    ~debtim_hold() { debtim = saved; }
    debtim_hold(const debtim_hold &) = delete;
    debtim_hold &operator=(const debtim_hold &) = delete;
};

// Clears up to the terminating NUL and keeps the buffer allocated, so afterwards s reads as an
// empty string. Null is accepted.
void wipe(char *s) {
    if (s) std::memset(s, 0, std::strlen(s));
}
// The length stays: a wiped "abc" still has size 3 and is not empty(). Code that later tests for
// an empty password must call clear() as well, as ftp_login does.
void wipe(std::string &s) { std::fill(s.begin(), s.end(), '\0'); }

// Forgets the one-time password, wiping it first.
void droptmp() {
    // The text has to be overwritten first, since after makestr there is no pointer left to reach
    // it by.
    wipe(ftp_tmp);
    makestr(&ftp_tmp, nullptr);
}

// Takes the TLS layer down before the socket, because SSL_shutdown still has to write its closing
// notice through it. Pointers and descriptor are reset, so a second call does nothing harmful to a
// descriptor reused by someone else.
void closectl() {
    if (ssl_ftp_con) {
        SSL_shutdown(ssl_ftp_con);
        SSL_free(ssl_ftp_con);
        ssl_ftp_con = nullptr;
    }
    ssl_ftp_active_flag = 0;
    ssl_ftp_proxy = 0;
    if (csocket >= 0) close(csocket);
    csocket = -1;
    ftp_rdreset();
}

// The user name already given (uidbuf) wins over the system's. The result can be null, so callers
// supply their own fallback.
const char *localuser() {
    if (uidbuf[0]) return uidbuf;
    const char *w = whoami();
    return w && *w ? w : nullptr;
}

// connect() that an unrelated signal does not break: 0 connected, -1 with errno set
// (EINTR when an interrupt came).
int connectwait(int s, const sockaddr *sa, socklen_t len) {
    if (connect(s, sa, len) == 0) return 0;
    if (errno != EINTR) return -1;
    // The attempt goes on in the background: wait for its outcome.
    for (;;) {
        // No time limit is passed. A result of -2 stands for an interrupt and is turned into
        // EINTR, which callers can tell from a network error.
        int w = intr_wait(s, POLLOUT, -1);
        if (w == -2) {
            errno = EINTR;
            return -1;
        }
        if (w < 0) return -1;
        // A writable socket tells just that the attempt has ended, not how. SO_ERROR gives the
        // outcome: 0 for connected, or a code such as ECONNREFUSED, which is handed on in errno.
        int err = 0;
        socklen_t n = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &n) < 0) return -1;
        if (err == 0) return 0;
        errno = err;
        return -1;
    }
}

int proxyasking = 0;   // a retry with the user's proxy credentials is under way

// The proxy refused the tunnel: while it wants credentials, ask for them and try once more
// with them; the configured ones are put back afterwards.
const char *proxyrefused(const std::string &host, int port, int tls) {
    // errno 0: the proxy said no, and its status line was shown; else the system's reason.
    const int why = errno;
    // ftp_hookup and this function call each other. While the nested attempt runs, proxyasking
    // keeps a second refusal from prompting one level deeper; it returns null, and this outer loop
    // asks again as long as the proxy still answers 401 or 407.
    while (!proxyasking && (tcp_http_proxy_errno == 401 || tcp_http_proxy_errno == 407)) {
        char uid[256] = "", pwd[256] = "";
        uq_textbox tb[2] = {{uid, sizeof uid, "Proxy Userid: ", 0, 1},
                            {pwd, sizeof pwd, "Proxy Passphrase: ", 0, 0}};
        // A cancelled form, an empty user id or an interrupt ends the asking and falls through to
        // the failure report.
        if (!uq_mtxt("Proxy Server Authentication Required", nullptr, 2, tb) || !uid[0] ||
            intr_pending()) {
            wipe(pwd);
            break;
        }
        // Copies are taken because makestr is about to replace both globals. The two flags
        // remember whether a setting was null, which an empty copy could not show.
        std::string su = tcp_http_proxy_user ? tcp_http_proxy_user : "";
        std::string sp = tcp_http_proxy_pwd ? tcp_http_proxy_pwd : "";
        const bool hadu = tcp_http_proxy_user, hadp = tcp_http_proxy_pwd;
        makestr(&tcp_http_proxy_user, uid);
        makestr(&tcp_http_proxy_pwd, pwd);
        wipe(pwd);
        proxyasking = 1;
        // The original host and port go in, not the proxy's, so the nested call builds the same
        // tunnel target again.
        const char *r = ftp_hookup(host.c_str(), port, tls);
        proxyasking = 0;
        // Runs whether the attempt worked or not, so the typed credentials serve this one attempt
        // and the configured ones are back before any return.
        wipe(tcp_http_proxy_pwd);
        makestr(&tcp_http_proxy_user, hadu ? su.c_str() : nullptr);
        makestr(&tcp_http_proxy_pwd, hadp ? sp.c_str() : nullptr);
        wipe(sp);
        if (r) return r;
    }
    // Uses the errno saved on entry, since the prompts and retries above may have changed it.
    if (why) {
        errno = why;
        vxxperror("ftp: connect");
    }
    ftpcode = -1;
    return nullptr;
}

// A hidden answer to a log-in question; false when Ctrl-C ended the question, which
// abandons the log-in rather than send an empty secret.
bool asksecret(const char *prompt, std::string &out) {
    // The answer is held in an 80-byte buffer, so at most 79 characters reach out. The buffer is
    // wiped even when the question was interrupted.
    setint();
    char buf[80] = "";
    readpass(prompt, buf, sizeof buf);
    out = buf;
    wipe(buf);
    return !intr_pending();
}

// The log-in command sent with the protection level private for it alone.
int sendpass(const char *pw) {
    // The old level is put back just when it is still 3. If the session was closed during the
    // command, ftpclose has set the level to 1, and restoring the saved one would carry the dead
    // session's protection into the next.
    int save = ftp_cpl;
    ftp_cpl = 3;
    int r = ftpcmd("PASS", pw, -1, -1, ftp_vbm);
    if (ftp_cpl == 3) ftp_cpl = save;
    return r;
}

}  // namespace

// Picks the pair of character sets for file names. A specific choice (ftp_csl, ftp_csx) wins when
// it is not negative; otherwise the general file set and the server set apply. With translation on
// and both choices at -1, the result is fcharset and ftp_csr.
void ftp_namecs(int *lcs, int *rcs) {
    if (ftp_xla) {
        *lcs = ftp_csl >= 0 ? ftp_csl : fcharset;
        *rcs = ftp_csx >= 0 ? ftp_csx : ftp_csr;
    } else {
        *lcs = *rcs = -1;
    }
}

int ftpisopen() { return connected; }

const char *ftp_authtype() { return connected && auth_type ? auth_type : "NULL"; }

// The numbers are those of the ftppro keyword table in the settings module. Level 0 has no name
// here and gives "(error)".
static const char *plname(int level) {
    switch (level) {
    case 1: return "clear";
    case 2: return "safe";
    case 3: return "private";
    case 4: return "confidential";
    default: return "(error)";
    }
}
const char *ftp_cpl_mode() { return plname(ftp_cpl); }
const char *ftp_dpl_mode() { return plname(ftp_dpl); }

int ftp_connectwait(int s, const sockaddr *sa, socklen_t len) { return connectwait(s, sa, len); }

// Looks the host up, copies the usable addresses with the port filled in, then tries them in order
// until one connects. The caller owns the returned socket; peer is written on success alone, canon
// as soon as the lookup succeeds.
int ftp_tcpconnect(const char *hostarg, int port, sockaddr_storage *peer, std::string *canon) {
    std::string host = hostarg ? hostarg : "";
    // Brackets around a numeric IPv6 address are removed for the lookup: "[::1]" has 5 characters,
    // and substr(1, 3) leaves "::1". A bare "[]" is too short and stays as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the lookup would list the same address once for each type, and each
    // would be tried again.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *res = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
        vxxfprintf(stderr, "ftp: %s: Unknown host\n", hostarg ? hostarg : "");
        ftpcode = -1;
        return -1;
    }
    // The canonical name is delivered in the first result entry only; the typed host stands in
    // when there is none.
    if (canon) *canon = res->ai_canonname ? res->ai_canonname : host;
    std::vector<sockaddr_storage> addrs;
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        sockaddr_storage ss{};
        std::memcpy(&ss, ai->ai_addr, ai->ai_addrlen);
        // The lookup was given no service, so its addresses carry no port. It is stored here in
        // network byte order, at the place each family keeps it.
        if (ss.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6 &>(ss).sin6_port = htons(static_cast<uint16_t>(port));
        else
            reinterpret_cast<sockaddr_in &>(ss).sin_port = htons(static_cast<uint16_t>(port));
        addrs.push_back(ss);
    }
    freeaddrinfo(res);
    auto text = [](const sockaddr_storage &ss) {
        char t[INET6_ADDRSTRLEN] = "";
        if (ss.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(ss).sin6_addr, t, sizeof t);
        else
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(ss).sin_addr, t, sizeof t);
        return std::string(t);
    };
    int s = -1;
    for (size_t i = 0; i < addrs.size(); i++) {
        s = socket(addrs[i].ss_family, SOCK_STREAM, 0);
        if (s < 0) {
            vxxperror("ftp: socket");
            ftpcode = -1;
            return -1;
        }
        // The default data port is this connection's own port: it must be reusable.
        int on = 1;
        (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The length must fit the address family, not the larger sockaddr_storage the address is
        // kept in.
        const socklen_t len =
            addrs[i].ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (connectwait(s, reinterpret_cast<sockaddr *>(&addrs[i]), len) == 0) {
            if (peer) *peer = addrs[i];
            return s;
        }
        // close() may change errno, and the message below needs the reason the connection failed.
        int e = errno;
        close(s);
        s = -1;
        if (intr_pending()) break;
        errno = e;
        // With three addresses, the first two failures are reported here along with the address
        // tried next; the third is left to the final message after the loop.
        if (i + 1 < addrs.size()) {
            vxxfprintf(stderr, "ftp: connect to address %s: ", text(addrs[i]).c_str());
            vxxperror("");
            vxxprintf("Trying %s...\n", text(addrs[i + 1]).c_str());
        }
    }
    vxxperror("ftp: connect");
    ftpcode = -1;
    return -1;
}

// The proxy's host and port from SET TCP HTTP-PROXY.
static void proxyparts(std::string &host, int &port) {
    // "gate:3128" gives host "gate" and service "3128", which is normally no service name, so atoi
    // yields 3128. Plain "gate" looks up "http" and falls back to 80.
    const std::string p = tcp_http_proxy ? tcp_http_proxy : "";
    const size_t colon = p.find(':');
    host = p.substr(0, colon);
    const std::string svc = colon == std::string::npos ? "http" : p.substr(colon + 1);
    servent *se = getservbyname(svc.c_str(), "tcp");
    port = se ? ntohs(static_cast<uint16_t>(se->s_port))
              : colon == std::string::npos ? 80 : std::atoi(svc.c_str());
}

// Opens an extra connection through the same proxy. Unlike ftp_hookup it does not ask for
// credentials when refused; it reports and returns -1. peer receives the proxy's address.
int ftp_proxyconnect(const char *target, sockaddr_storage *peer) {
    std::string host;
    int port = 0;
    proxyparts(host, port);
    int s = ftp_tcpconnect(host.c_str(), port, peer, nullptr);
    if (s < 0) return -1;
    if (http_connect(s, "Tolvex", nullptr, tcp_http_proxy_user, tcp_http_proxy_pwd, 0, target) < 0) {
        if (errno) vxxperror("ftp: connect");
        close(s);
        ftpcode = -1;
        return -1;
    }
    return s;
}

const char *ftp_hookup(const char *hostarg, int port, int tls) {
    debtim_hold stamps;
    // The caller's text may be ftp_host itself, which is replaced below.
    const std::string given = hostarg ? hostarg : "";
    const char *host = given.c_str();
    std::string chost = given;
    if (chost.size() > 511) chost.resize(511);
    int cport = port;
    // Through the HTTP proxy the connection goes to the proxy; the server is its target.
    std::string target;
    // For server "files" on port 990 the target becomes "files:990", while chost and cport now
    // name the proxy that is really dialled.
    if (tcp_http_proxy && *tcp_http_proxy) {
        target = chost + ":" + std::to_string(port);
        proxyparts(chost, cport);
    }
    std::string canon;
    int s = ftp_tcpconnect(chost.c_str(), cport, &hisctladdr, &canon);
    if (s < 0) return nullptr;
    if (canon.size() > 511) canon.resize(511);
    // With a proxy this is at first the proxy's name; once the tunnel stands it is replaced by the
    // target.
    makestr(&ftp_host, canon.c_str());
    socklen_t len = sizeof myctladdr;
    if (getsockname(s, reinterpret_cast<sockaddr *>(&myctladdr), &len) < 0) {
        vxxperror("ftp: getsockname");
        close(s);
        ftpcode = -1;
        return nullptr;
    }
    if (!target.empty()) {
        // The tunnel request goes out in the clear, ahead of TLS: the handshake below is meant for
        // the server at the far end, which cannot be reached before the proxy agrees.
        if (http_connect(s, "Tolvex", nullptr, tcp_http_proxy_user, tcp_http_proxy_pwd, 0,
                         target.c_str()) < 0) {
            close(s);
            return proxyrefused(given, port, tls);
        }
        makestr(&ftp_host, target.c_str());
    }
    ftp_rdreset();
    // ssl_auth takes no arguments and works on the global socket, so csocket has to be set first.
    // From here on failures go through closectl rather than a plain close.
    csocket = s;
    // TLS from the start means the handshake comes before the greeting; reading the reply first
    // would wait for text the server does not send yet.
    if (tls) {
        if (!ssl_auth()) {
            auth_type = nullptr;
            ftpcode = -1;
            closectl();
            return nullptr;
        }
        ssl_ftp_proxy = 1;
    }
    if (!quiet) vxxprintf("Connected to %s.\n", host ? host : "");
    int r = getreply(0, ftp_csl, ftp_csr, ftp_vbm, 0);
    // A greeting such as 220 gives 2 and is accepted; 421 gives 4 and closes the connection.
    // csocket is tested too because the connection may have gone while the reply was read.
    if (r > 0 && r <= 2 && csocket >= 0) {
        int on = 1;
        if (setsockopt(csocket, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) < 0)
            vxxperror("ftp: setsockopt");
        return ftp_host;
    }
    closectl();
    ftpcode = -1;
    return nullptr;
}

int ftpopen(const char *hostarg, const char *service, int tls) {
    // The copy keeps the host for the messages further down, even if the caller passed ftp_host,
    // which ftp_hookup replaces.
    const std::string given = hostarg ? hostarg : "";
    const char *host = given.c_str();
    if (connected) {
        vxxprintf("?Already connected to %s, use FTP CLOSE first.\n", ftp_host ? ftp_host : "");
        ftpcode = -1;
        return 0;
    }
    ftp_srvtyp[0] = 0;
    alike = 0;
    std::string svc = service && *service ? service : tls ? "ftps" : "ftp";
    int port = 0;
    // A leading digit means a number. Names go to the services database first; 21 and 990 are
    // fallbacks for a system whose database lacks "ftp" or "ftps".
    if (std::isdigit(static_cast<unsigned char>(svc[0]))) {
        port = std::atoi(svc.c_str());
    } else if (servent *se = getservbyname(svc.c_str(), "tcp")) {
        port = ntohs(static_cast<uint16_t>(se->s_port));
    } else if (!strcasecmp(svc.c_str(), "ftp")) {
        port = 21;
    } else if (!strcasecmp(svc.c_str(), "ftps")) {
        port = 990;
    } else {
        vxxprintf("?Bad port name - \"%s\"\n", svc.c_str());
        ftpcode = -1;
        return 0;
    }
    // Ports 1 to 65535 pass. Zero or 70000 stops here, before the conversion to 16 bits could turn
    // it into another port.
    if (port <= 0 || port > 65535) {
        vxxprintf("?Bad port name - \"%s\"\n", svc.c_str());
        ftpcode = -1;
        return 0;
    }
    vxstrncpy(ftp_user_host, host ? host : "", sizeof ftp_user_host);
    if (!ftp_hookup(host, port, tls)) {
        vxxprintf("?Can't FTP connect to %s:%s\n", host ? host : "", svc.c_str());
        ftpcode = -1;
        return 0;
    }
    ftp_port = port;
    connected = 1;
    // A new connection starts unprotected and with the text type, so these must be set before
    // ftp_auth and the commands after it change them.
    ftp_cpl = ftp_dpl = ftp_dpl_want = 1;
    curtype = 0;
    // Negative means the negotiation failed, 0 that no mechanism is in force, positive that one
    // is. The connection may already be gone on failure, hence the test before lostpeer.
    const int mech = ftp_aut ? ftp_auth() : 0;
    if (mech < 0) {
        if (connected) lostpeer();
        vxxprintf("?Can't FTP connect to %s:%s\n", host ? host : "", svc.c_str());
        ftpcode = -1;
        return 0;
    }
    if (mech > 0) {
        if (ftp_cry) {
            if (!quiet) vxxprintf("FTP Command channel is Private (encrypted)\n");
            // Raised before PBSZ so that PBSZ and PROT themselves travel encrypted. The protocol
            // wants PBSZ ahead of PROT.
            ftp_cpl = 3;
            if (setpbsz(8192) < 0) {
                vxxprintf("?Protection buffer size negotiation failed\n");
                return 0;
            }
            ftp_dpl_want = 3;
            // A refused PROT does not end the session: commands stay private, ftp_dpl stays 1 and
            // the user is told.
            if (ftpcmd("PROT", "P", -1, -1, ftp_vbm) == 2) {
                if (!quiet) vxxprintf("FTP Data channel is Private (encrypted)\n");
                ftp_dpl = 3;
            } else {
                vxxprintf("?Unable to enable encryption on data channel\n");
            }
        } else {
            ftp_cpl = 2;
        }
        if (!connected) {
            vxxprintf("?Can't FTP connect to %s:%s\n", host ? host : "", svc.c_str());
            ftpcode = -1;
            return 0;
        }
    }
    // The result is not looked at: after a failed log-in the connection stays up for FTP USER.
    // Just the loss of the connection makes the open fail.
    if (ftp_log) ftp_login(host);
    if (!connected) {
        vxxprintf("?Can't FTP connect to %s:%s\n", host ? host : "", svc.c_str());
        ftpcode = -1;
        return 0;
    }
    dologftp();
    passivemode = ftp_psv;
    sendport = ftp_spc;
    mdtmok = sizeok = stouarg = 1;
    typesent = 0;
    ftp_ucbufinit();
    return 1;
}

// "215 UNIX Type: L8" gives "UNIX", and "215 TOPS20." gives "TOPS20". Requiring more than 4
// characters keeps reply + 4 inside the string.
std::string ftp_systword(const char *reply) {
    // The text after the code is empty on a line too short to have one.
    const char *t = reply && std::strlen(reply) > 4 ? reply + 4 : "";
    std::string w;
    while (*t && *t != ' ' && *t != '\r' && *t != '\n') w += *t++;
    if (!w.empty() && w.back() == '.') w.pop_back();
    return w;
}

void ftp_init() {
    if (!ftp_noinit && ftpcmd("REST", "0", -1, -1, 0) == 2) okrestart = 1;
    if (ftpcmd("SYST", nullptr, -1, -1, ftp_vbm) == 2) {
        std::string w = ftp_systword(ftp_reply_str);
        if (!quiet) vxxprintf("Remote system type is %s.\n", w.c_str());
        vxstrncpy(ftp_srvtyp, w.c_str(), sizeof ftp_srvtyp);
    }
    alike = !strcasecmp(ftp_srvtyp, "UNIX");
    static const struct { const char *name; int type; } types[] = {
        {"UNIX", 1}, {"WIN32", 2}, {"OS/2", 2}, {"VMS", 3}, {"DOS", 5}, {"TOPS10", 6},
        {"TOPS20", 7},
    };
    for (const auto &t : types)
        if (!strcasecmp(ftp_srvtyp, t.name)) servertype = t.type;
    int type;
    // A command line with a fixed transfer mode decides by its binary flag. Otherwise a server
    // reporting "UNIX" gets binary, since text needs no conversion between like systems, and
    // others get text.
    if (ftp_cmdlin && xfermode == 1) type = binary ? 1 : 0;
    else type = alike ? 1 : 0;
    changetype(type, ftp_vbm);
    // Both are set because shoftp copies g_ftp_typ over ftp_typ; a change to ftp_typ alone would
    // be undone there.
    ftp_typ = g_ftp_typ = type;
    if (!quiet) vxxprintf("Default transfer mode is %s\n", type ? "BINARY" : "TEXT (\"ASCII\")");
    // Clears what was noted about an earlier server before FEAT is asked. With ftp_noinit set no
    // FEAT is sent and the table stays empty.
    std::memset(sfttab, 0, sizeof sfttab);
    if (!ftp_noinit) {
        ftpcmd("MODE", "S", -1, -1, 0);
        ftpcmd("STRU", "F", -1, -1, 0);
        if (featok && ftpcmd("FEAT", nullptr, -1, -1, ftp_vbm) == 2 && ftp_deb) {
            for (int i = 1; i < nfeattab; i++)
                vxxprintf("  Server %s %s\n", sfttab[feattab[i].value] ? "supports" : "does not support",
                          feattab[i].word);
        }
    }
}

int ftp_login(const char *host) {
    // The identity comes from the first source that fits: anonymous, the given log-in name, the
    // program's own user name if a password goes with it, and last a prompt.
    const bool anon = anonymous || (ftp_logname && (!strcasecmp(ftp_logname, "anonymous") ||
                                                    !strcasecmp(ftp_logname, "ftp")));
    std::string user, pass;
    char buf[256];
    if (anon) {
        anonymous = 1;
        user = "anonymous";
        if (ftp_tmp && *ftp_tmp) pass = ftp_tmp;
        else if (ftp_apw && *ftp_apw) pass = ftp_apw;
        else pass = std::string(localuser() ? localuser() : "") + "@" + myhost;
        if (pass.size() > 255) pass.resize(255);
    } else if (ftp_logname && *ftp_logname) {
        user = ftp_logname;
        if (ftp_tmp) pass = ftp_tmp;
    } else if (uidbuf[0] && ((ftp_tmp && *ftp_tmp) || (pwflg && pwbuf[0]))) {
        user = uidbuf;
        pass = ftp_tmp && *ftp_tmp ? ftp_tmp : std::string(pwbuf).substr(0, 79);
    } else {
        const char *lu = localuser();
        std::string prompt = std::string(" Name (") + (host ? host : "");
        prompt += lu ? std::string(":") + lu + "): " : "): ";
        // Asked again while nothing is typed, unless the input ends or is interrupted.
        for (int tries = 0; user.empty() && tries < 3 && !intr_pending(); tries++) {
            buf[0] = 0;
            readtext(prompt.c_str(), buf, 80);
            user = buf;
            // An empty answer accepts the local name shown in the prompt. The three tries
            // therefore matter when there is no local name to fall back on.
            if (user.empty() && lu && !intr_pending()) user = lu;
        }
        if (user.empty()) {
            vxxfprintf(stderr, "FTP login failed.\n");
            if (haveurl || ftp_cmdlin > 1) doexit(1, -1);
            return 0;
        }
    }
    std::string acct = ftp_acc ? ftp_acc : "";
    bool acctsent = false;
    int n = ftpcmd("USER", user.c_str(), -1, -1, ftp_vbm);
    if (n == 2) {
        // A server may answer USER with 2 and still want PASS. PWD tests this quietly: if it is
        // refused, the placeholder is sent and its reply decides.
        if (ftpcmd("PWD", nullptr, -1, -1, 0) != 2) n = ftpcmd("PASS", placeholder_pw, -1, -1, ftp_vbm);
    } else if (n == 3) {
        // An interrupted question gives 0, which takes the failure path below without sending
        // PASS.
        n = pass.empty() && !asksecret(" Password: ", pass) ? 0 : sendpass(pass.c_str());
        // The anonymous password is kept a little longer, because the log-in message further down
        // still uses it.
        if (!anon) {
            wipe(pass);
            pass.clear();
            droptmp();
        }
    }
    if (n == 3) {
        n = acct.empty() && !asksecret(" Account: ", acct) ? 0
                                                           : ftpcmd("ACCT", acct.c_str(), -1, -1, ftp_vbm);
        acctsent = true;
    }
    if (n != 2) {
        wipe(pass);
        wipe(acct);
        // The personality shows no replies while it has files to move: this one says why.
        if (ftp_cmdlin > 1 && (ftp_reply_str[0] == '4' || ftp_reply_str[0] == '5'))
            vxxfprintf(stderr, "%s\n", ftp_reply_str);
        vxxfprintf(stderr, "FTP login failed.\n");
        // The command line's transfers cannot be made: nothing more goes to the server.
        if (haveurl || ftp_cmdlin > 1) doexit(1, -1);
        return 0;
    }
    // An account that was given but not asked for is sent anyway; its reply does not affect the
    // log-in.
    if (!acct.empty() && !acctsent) ftpcmd("ACCT", acct.c_str(), -1, -1, ftp_vbm);
    wipe(acct);
    makestr(&ftp_logname, user.c_str());
    loggedin = 1;
    if (autolocus && howcalled != I_AM_FTP) setlocus(0, 1);
    ftp_init();
    if (anon) {
        if (!quiet) vxxprintf(" Logged in as anonymous (%s)\n", pass.c_str());
        wipe(pass);
        // The text that gave the password is used up with it.
        if (ftp_tmp && *ftp_tmp) droptmp();
        else if (ftp_apw && *ftp_apw) wipe(ftp_apw);
    }
    // A start directory that cannot be entered ends the program with status 1, whichever way the
    // log-in was begun.
    if (ftp_rdir && *ftp_rdir && doftpcwd(ftp_rdir, -1) < 1) {
        if (ftp_cmdlin > 1 && (ftp_reply_str[0] == '4' || ftp_reply_str[0] == '5'))
            vxxfprintf(stderr, "%s\n", ftp_reply_str);
        doexit(1, -1);
    }
    return 1;
}

// Logs in on a connection that is already open. When the server asks for a password, the caller's
// own buffer is overwritten after use, so password must be writable and is gone when this returns.
int ftp_user(const char *user, char *password, const char *account) {
    int n = ftpcmd("USER", user, -1, -1, ftp_vbm);
    if (n == 2) {
        if (ftpcmd("PWD", nullptr, -1, -1, 0) != 2) n = ftpcmd("PASS", placeholder_pw, -1, -1, ftp_vbm);
    } else if (n == 3) {
        std::string pw = password ? password : "";
        if (pw.empty() && !asksecret(" Password: ", pw)) {
            n = 0;
        } else {
            int save = ftp_cpl;
            // A command channel at level 2 is raised to 3 for PASS; levels 1, 3 and 4 are left as
            // they are.
            if (ftp_cpl == 2) ftp_cpl = 3;
            n = ftpcmd("PASS", pw.c_str(), -1, -1, ftp_vbm);
            ftp_cpl = save;
        }
        wipe(pw);
        wipe(password);
    }
    std::string acct = account ? account : "";
    bool acctsent = false;
    if (n == 3) {
        n = acct.empty() && !asksecret(" Account: ", acct) ? 0
                                                           : ftpcmd("ACCT", acct.c_str(), -1, -1, ftp_vbm);
        acctsent = true;
    }
    if (n != 2) {
        wipe(acct);
        vxxprintf("Login failed.\n");
        return 0;
    }
    if (!acct.empty() && !acctsent) {
        int r = ftpcmd("ACCT", acct.c_str(), -1, -1, ftp_vbm);
        wipe(acct);
        // Here, unlike in ftp_login, a refused account fails the command, before loggedin is set.
        if (r != 2) return 0;
    }
    makestr(&ftp_logname, user);
    loggedin = 1;
    ftp_init();
    return 1;
}

int ftpclose() {
    if (connected || csocket >= 0) {
        // With verbose mode off the server's goodbye would not be seen; printlines shows it for
        // this one command unless quiet is set.
        if (!ftp_vbm && !quiet) printlines = 1;
        if (csocket >= 0) ftpcmd("QUIT", nullptr, -1, -1, ftp_vbm);
        printlines = 0;
        closectl();
    }
    // The rest runs even when nothing was open. The protection levels go back to 1 after QUIT,
    // which still had to be sent at the negotiated level.
    csocket = -1;
    loggedin = 0;
    mdtmok = sizeok = featok = stouarg = 1;
    typesent = 0;
    connected = 0;
    anonymous = 0;
    cpend = 0;
    auth_type = nullptr;
    ftp_cpl = ftp_dpl = ftp_dpl_want = 1;
    ftp_dataclose();
    ftplogend();
    if (autolocus && howcalled != I_AM_FTP && !quitting) setlocus(1, 1);
    return 0;
}

int ftp_reset() {
    for (;;) {
        // Reads replies that are already waiting, without blocking, so that the answer to REIN is
        // not mistaken for an older one. A closed socket counts as nothing waiting.
        pollfd p{csocket, POLLIN, 0};
        int r = csocket < 0 ? 0 : poll(&p, 1, 0);
        if (r < 0) {
            // A signal that is not the user's interrupt repeats the poll; other errors give up the
            // connection.
            if (errno == EINTR && !chkintr()) continue;
            vxxperror("reset");
            ftpcode = -1;
            lostpeer();
            return 0;
        }
        if (r == 0) break;
        if (getreply(0, -1, -1, ftp_vbm, 0) < 1 || csocket < 0) break;
    }
    if (ftpcmd("REIN", nullptr, -1, -1, ftp_vbm) == 2) {
        loggedin = 0;
        // The server is back at its defaults, so is its transfer type.
        curtype = 0;
        typesent = 0;
        return 1;
    }
    return 0;
}

int ftp_rename(const char *from, const char *to) {
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    // The server answers RNFR with 3 when it waits for the new name. RNTO must follow at once,
    // with no other command between them.
    if (ftpcmd("RNFR", from, lcs, rcs, ftp_vbm) != 3) return 0;
    return ftpcmd("RNTO", to, lcs, rcs, ftp_vbm) == 2;
}

// The last argument is 1 rather than ftp_vbm, so the server's answer is shown even with verbose
// mode off.
int ftp_umask(const char *mask) { return ftpcmd("SITE UMASK", mask, -1, -1, 1) == 2; }
