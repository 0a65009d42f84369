// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

// Least behaviour until the line layer is built: no line is open.
int ttchk() { return -2; }

// Least behaviour until the line-modes module is built: no line to read.
int ttgmdm() { return -1; }

// Least behaviour until the line layer is built: a descriptor opened elsewhere
// (descriptor 0 in service mode) read and written plainly, no lock, no echo queue.
#include "core/interrupts.h"
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/vxstring.h"
#include <cstring>
#include <string>
#include <strings.h>
int ttyfd = -1;
int xlocal = 0;
int haslock = 0;
int wasclosed = 0;
int whyclosed = 0;
int ttpush = -1;
int ttinctimo = 0;
// Least behaviour until the line layer is built: one plain byte, timed by poll.
int ttinc(int timo) {
    ttinctimo = 0;
    if (ttyfd < 0) return -2;
    int r = intr_wait(ttyfd, POLLIN, timo > 0 ? timo * 1000 : -1);
    if (r == 0 || r == -2) {
        ttinctimo = r == 0;
        return -1;
    }
    unsigned char c;
    ssize_t n = r > 0 ? read(ttyfd, &c, 1) : -1;
    return n == 1 ? c : -3;
}
// Least behaviour until the line layer is built: plain writes.
int ttol(const char *s, int n) {
    if (ttyfd < 0) return -3;
    int done = 0;
    while (done < n) {
        ssize_t w = write(ttyfd, s + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR && !chkintr()) continue;
        if (w <= 0) return -1;
        done += static_cast<int>(w);
    }
    return n;
}
// Least behaviour until the line layer is built: one plain byte.
int ttoc(char c) { return ttol(&c, 1) == 1 ? 0 : -1; }
// Least behaviour until the line layer is built: close the descriptor.
int ttclos(int) {
    if (ttyfd >= 0) {
        close(ttyfd);
        ttyfd = -1;
        wasclosed = 1;
    }
    return 0;
}
// Least behaviour until the line layer is built: FIONREAD on the descriptor.
int in_chk(int which, int fd) {
    if (which == 1 && fd < 0) return -2;
    int n = 0;
    if (ioctl(which == 0 ? 0 : fd, FIONREAD, &n) < 0) return which == 1 ? -2 : 0;
    return n;
}
// Least behaviour until the line layer is built: no local-echo queue.
void le_init() {}
int le_getchar(char *) { return 0; }
// Least behaviour until the service login is built: nobody logs in.
int x_logged = 0;
int zvlogout() { return 0; }
// Least behaviour until the session database is built: never open.
int ztvdbopen = 0;
FILE *dbfp = nullptr;
int mydbslot = 0;
int freeslot(int) { return 0; }
// Least behaviour until the transfer display is built: never up, shows nothing.
int ft_win = 0;
int fdispla = 2;
void vxscreen(int, char, long, const char *) {}
// Least behaviour until the file layer defines them: directories are not accepted.
int zchkod = 0;
int zchkid = 0;

url_info g_url = {};

// Least behaviour until URLs are built: the parse itself, which the pre-scan needs to choose
// the personality.
int urlparse(const char *text, url_info *u) {
    if (!u || !text || !*text) return 0;
    for (char **f : {&u->saved, &u->service, &u->usr, &u->psw, &u->hos, &u->port, &u->path})
        makestr(f, nullptr);
    std::string s(text);
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return 0;
    std::string service = s.substr(0, colon);
    size_t i = colon + 1;
    if (i < s.size() && s[i] == ':') i++;
    while (i < s.size() && s[i] == '/') i++;
    std::string rest = s.substr(i);
    makestr(&u->service, service.c_str());
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        std::string up = rest.substr(0, at);
        size_t c = up.find(':');
        makestr(&u->usr, up.substr(0, c).c_str());
        if (c != std::string::npos) makestr(&u->psw, up.substr(c + 1).c_str());
        rest = rest.substr(at + 1);
    }
    size_t end = rest.find_first_of(":/");
    std::string host = rest.substr(0, end);
    if (!host.empty()) makestr(&u->hos, host.c_str());
    if (end != std::string::npos && rest[end] == ':') {
        size_t slash = rest.find('/', end + 1);
        std::string port = rest.substr(end + 1, slash == std::string::npos ? std::string::npos
                                                                        : slash - end - 1);
        if (!port.empty()) makestr(&u->port, port.c_str());
        end = slash;
    }
    if (end != std::string::npos) makestr(&u->path, rest.substr(end).c_str());
    makestr(&u->saved, text);
    return 1;
}

// Least behaviour until extended options are built: the option must exist, be used in its
// pass and have a value exactly when it needs one; nothing is acted on.
int doxarg(const char *arg, int prescan) {
    struct xopt { const char *name; int flags; };   // 8 value required, 32 pre-scan only
    static constexpr xopt xargs_known[] = {
        {"anonymous", 40}, {"bannerfile", 8}, {"cdfile", 8},   {"cdmessage", 8},
        {"cdmsg", 9},      {"charset", 40},   {"database", 40}, {"dbfile", 40},
        {"help", 0},       {"helpfile", 8},   {"initfile", 40}, {"nointerrupts", 32},
        {"noperms", 0},    {"privid", 40},    {"rcharset", 41}, {"root", 40},
        {"syslog", 40},    {"termtype", 40},  {"timeout", 40},  {"user", 8},
        {"userfile", 40},  {"version", 0},    {"wtmpfile", 40}, {"wtmplog", 40},
        {"xferfile", 40},  {"xferlog", 40},
    };
    if (!arg || arg[0] != '-' || (arg[1] != '-' && arg[1] != '+')) return -1;
    const bool plus = arg[1] == '+';
    const char *p = arg + 2;
    size_t n = 0;
    while (p[n] && static_cast<unsigned char>(p[n]) > ' ' && p[n] != ':' && p[n] != '=') n++;
    if (n == 0 || n > 31) return -1;
    const bool hasval = p[n] == ':' || p[n] == '=';
    const xopt *hit = nullptr;
    int matches = 0;
    for (const auto &x : xargs_known) {
        if (strncasecmp(x.name, p, n) != 0) continue;
        if (std::strlen(x.name) == n) { hit = &x; matches = 1; break; }
        hit = &x;
        matches++;
    }
    if (matches != 1) return -1;
    const bool prescan_only = (hit->flags & 32) || plus;
    if (prescan_only != (prescan != 0)) return 0;
    if (((hit->flags & 8) != 0) != hasval) return -1;
    return 0;
}

// Least behaviour until URLs are built: the URL has been parsed; nothing more is done.
void dourl() {}

// Least behaviour until the service login is built: no login can be checked, so service
// mode ends here rather than open the command language to an unchecked peer.
void ztvlogin() {
    if (!inserver && !sstelnet) return;
    vxxprintf("?Service login is not available\r\n");
    doexit(1, -1);
}

// Least behaviour until the service login is built: syslog opens on first use.
void zsyslog() {}

// Least behaviour until the line layer is built: descriptor 0 ("0") can be the line;
// nothing else can be opened.
int ttopen(const char *name, int *lcl, int, int) {
    if (name && std::strcmp(name, "0") == 0) {
        ttyfd = 0;
        if (lcl) *lcl = 0;
        return 0;
    }
    return -1;
}

// Least behaviour until the line layer is built: the speed is unknown.
long ttgspd() { return -1; }

// Least behaviour until the session database is built: no slot is taken.
int dbinit() { return 0; }

// Least behaviour until the session database is built: it is never open.
int slotdir(const char *, const char *) { return -1; }
// Least behaviour until the transfer display is built: no key is ever taken.
int chkint() { return 0; }
