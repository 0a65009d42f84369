// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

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
// Least behaviour until the connections subsystem is built: only the value kept.
int whyclosed = 0;
// Least behaviour until the service login is built: nobody logs in.
int x_logged = 0;
int zvlogout() { return 0; }
// Least behaviour until the session database is built: never open.
int ztvdbopen = 0;
FILE *dbfp = nullptr;
int mydbslot = 0;
int freeslot(int) { return 0; }
// Least behaviour until the transfer display is built: never up; in local mode (or for
// FTP) it shows errors and warnings on lines of their own, nothing else.
int ft_win = 0;
int fdispla = 2;
void vxscreen(int f, char, long, const char *s) {
    if (!local && !(what & 128)) return;
    if (f == SCR_ERROR) vxxprintf("\n?%s\n", s ? s : "");
    else if (f == SCR_WARN) vxxprintf("\n%s\n", s ? s : "");
}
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

// Least behaviour until the session database is built: no slot is taken.
int dbinit() { return 0; }

// Least behaviour until the session database is built: it is never open.
int slotdir(const char *, const char *) { return -1; }
// Least behaviour until the transfer display is built: no key is ever taken.
int chkint() { return 0; }

// Least behaviour until the transfer display is built: the error goes to the display.
void ermsg(const char *text) { vxscreen(SCR_ERROR, 0, 0, text); }
// Least behaviour until the transfer display is built: no key help.
void intmsg(long) {}
// Least behaviour until the session database is built: it is never open.
int slotstate(int, const char *, const char *, const char *) { return -1; }

// Least behaviour until the Telnet personality's options are built: help, the debug log,
// the values of k, l and T taken off the line (so that no value is taken for the host);
// the other letters are accepted without effect.
#include "core/cmdlin.h"
#include "core/debuglog.h"
int dotnarg(char) {
    const char *arg = *xargv;
    for (const char *p = arg + 1; *p; p++) {
        switch (*p) {
        case 'h': usage(); doexit(0, -1);
        case 'd':
            if (!deblog) debopn("debug.log", 0);
            break;
        case '-':
        case '+': return clerr("Extended options not configured");
        case 'k':
        case 'l':
        case 'T':
            if (p[1]) return clerr("invalid argument bundling");
            if (xargc < 2 || xargv[1][0] == '-')
                return clerr(*p == 'k' ? "missing realm"
                             : *p == 'l' ? "missing username"
                                         : "missing cert=, key=, crlfile=, crldir=, or cipher=");
            xargv++;
            xargc--;
            return 0;
        case '8': case 'a': case 'D': case 'E': case 'f': case 'K': case 'L': case 'x': break;
        default:
            fatal2(arg, "invalid command-line option, type \"telnet -h\" for help");
            return -1;
        }
    }
    return 0;
}
// Least behaviour until the extended options are built: no help texts.
void inixopthlp() {}
// Least behaviour until the FTP client is built: a host cannot be reached.
int xx_ftp(const char *host, const char *) { return host && *host ? -1 : 0; }

// Least behaviour until the transfer display is built: the rate it shows is kept.
long cps = 0, oldcps = 0;

// Least behaviour until SET DEBUG SESSION is built: off.
int debses = 0;
