// SHOW VERSIONS and SHOW FEATURES: the version text of every module, what this build can
// do, the host it runs on and the build options.
//
// The option list is built once, on the first SHOW FEATURES, and kept sorted without
// regard to case; it holds heap texts that live to the end of the run.
#include "commands/show/showver.h"

#include "charsets/csets.h"
#include "interp/filechan.h"
#include "commands/ftpsetops.h"
#include "commands/show/showcmd.h"
#include "connect/conect.h"
#include "connect/loginscript.h"
#include "connect/dial.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "protocol/statemachine.h"
#include "protocol/xferfile.h"
#include "security/encrypt.h"
#include "security/tls.h"
#include "security/telauth.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Prints the version texts and the feature report. shover writes its list straight through, while
// shofea pages: one line counter goes by address to shomore and prtopt, and the first refusal ends
// the report. The build options come from optlist, which initoptlist must fill and sort before
// shofea walks it. In server mode shofea shows only the version line.
const char *vx_patch = "";   // the patches applied to this build: none

// Room for the option texts; once the table is full, further options are dropped silently.
constexpr int NOPTLIST = 1024;
// Entries 0 to noptlist - 1 hold texts and the rest stay null, so loops run to noptlist.
char *optlist[NOPTLIST];
// Also tells whether the list has been built: any value but 0 makes initoptlist return at once.
int noptlist = 0;

// The build, as the compiler saw it.
constexpr const char *buildtarget = "linux-ssl+pam+krb";
#ifdef __VERSION__
constexpr const char *compiler = __VERSION__;
#else
constexpr const char *compiler = "(unknown)";
#endif
// Date and time are fixed when this source file is compiled, so rebuilding other modules alone
// does not change them.
constexpr const char *builddate = __DATE__;
constexpr const char *buildtime = __TIME__;

// A module's line: its text, followed by the system it was built for unless the text
// already begins with it.
void sysline(const char *text, const char *sys) {
    // Compares only as many bytes as sys has, so text may go on after the system name. An empty
    // sys matches any text, which then prints alone.
    if (std::strncmp(text, sys, std::strlen(sys)) == 0) vxxprintf(" %s\n", text);
    else vxxprintf(" %s for%s\n", text, sys);
}

// Covers a null pointer as well as an empty text, so the host lines always have something after
// their label.
const char *known(const char *s) { return s && *s ? s : "(unknown)"; }

}  // namespace

// Later calls return at once. A second pass would append every option again, since add only ever
// moves noptlist forward.
void initoptlist() {
    if (noptlist) return;
    for (auto &p : optlist) p = nullptr;
    // Splitting the options into two tables only leaves a place for the two run-time values
    // between them; the sort at the end decides the final order.
    static constexpr const char *fixed1[] = {
        "IFDEBUG", "TLOG", "BIGBUFOK", "INPBUFSIZ=4096", "INBUFSIZE=32768", "OBUFSIZE=32768",
        "FD_SETSIZE=1024", "XFRCAN", "XPRINT", "PIPESEND", "VX_SPEED", "VX_FAST", "VX_APC",
        "VX_AUTODL", "VX_MKDIR", "WHATAMI", "DYNAMIC", "CMDDEP=64", "MAXPATHLEN=4096",
        "DEVNAMLEN=4096", "INCL_PARAM_H", "VXMAXPATH=4096", "VXMAXOPEN=16", "Z_MAXCHAN=-2",
        "_POSIX_OPEN_MAX=16",
    };
    static constexpr const char *fixed2[] = {
        "FOPEN_MAX=16", "MAXGETPATH=128", "CMDBL=32763", "VNAML=4096", "ARRAYREFLEN=1024",
        "UIDBUFLEN=256", "FORDEPTH=32", "MAXTAKE=54", "MACLEVEL=128", "MAC_MAX=16384",
        "MAXWLD=102400", "MSENDMAX=1024", "MAXDDIR=32", "MAXDNUMS=4095", "UNIX", "DIRENT",
        "RENAME", "VX_TMPDIR", "NOCOTFMC", "PARSENSE", "TIMEH", "SYSTIMEH", "UTIMEH", "VX_TTYFD",
        "NETCONN", "TCPSOCKET", "VX_DNS_SRV", "SOL_SOCKET", "SO_OOBINLINE", "SO_DONTROUTE",
        "SO_KEEPALIVE", "SO_LINGER", "TCP_NODELAY", "SO_SNDBUF", "SO_RCVBUF", "h_addr",
        "HADDRLIST", "RLOGCODE", "NETCMD", "NETPTY", "VX_ENVIRONMENT", "TNCODE", "VX_FORWARD_X",
        "TN_COMPORT", "TTLEBUF", "ZTV_OPTION", "ZTVDB", "ZTVDCONF", "VX_LOGIN", "VX_PAM",
        "VX_SHADOW", "CONGSPD", "SELECT", "NOFILEH", "NOSETBUF", "PATTERNS", "VXEXEC",
        "NOTVERBS", "__linux__", "POSIX", "BSD44ORPOSIX", "SVORPOSIX", "SVR4ORPOSIX",
        "OS2ORUNIX", "VMSORUNIX", "_POSIX_SOURCE", "i386", "__STDC__", "__GNUC__", "VX_ANSIC",
        "VX_ANSILIBS", "__GLIBC__", "_SC_JOB_CONTROL", "_POSIX_JOB_CONTROL", "SIG_V",
        "VX_POSIX_SIG", "USE_MEMCPY", "USE_LSTAT", "VX_CURSES", "VX_PCT_BAR", "VX_RTSCTS",
        "POSIX_CRTSCTS", "HWPARITY", "VX_TTGWSIZ", "VX_NAWS", "MDMHUP", "DCMDBUF", "VX_RECALL",
        "BROWSER", "VX_TIMERS", "TTSPDLIST", "VX_PERMS", "VXTUNING", "NEWFTP", "VXHTTP",
        "VXROOT", "VXREALPATH", "STREAMING", "UNPREFIXZERO", "VXREGEX", "ZXREWIND", "VXSYSLOG",
        "VXLEARN", "GFTIMER", "VXFLOAT=double", "VX_SSL",
    };
    // makestr gives the list a copy of the text. That matters for buf, which is filled twice: bare
    // pointers to it would both show the second value and dangle after the return.
    auto add = [](const char *text) {
        if (noptlist < NOPTLIST) makestr(&optlist[noptlist++], text);
    };
    for (const char *t : fixed1) add(t);
    char buf[64];
    // This limit is read at run time, unlike the literal options: a vxmaxfiles of 1024 is listed
    // as "vxmaxfiles=1024".
    std::snprintf(buf, sizeof buf, "vxmaxfiles=%d", vxmaxfiles);
    add(buf);
    std::snprintf(buf, sizeof buf, "z_maxchan=%d", z_maxchan);
    add(buf);
    for (const char *t : fixed2) add(t);
    // Only the filled entries are passed, so the sort never meets the null ones behind them.
    sh_sort(optlist, nullptr, noptlist, 0, 0, 0);
    dodebug(DEB_NUM, "initoptlist noptlist", "", noptlist);
}

// There is no pause here, however short the screen. The module lines come out in the order written
// below, so moving a name in a list moves its line.
void shover() {
    vxxprintf("\nVersions:\n %s\n", versio ? versio : "");
    vxxprintf(" Numeric: %ld\n", vernum);
    vxxprintf(" Built for: %s\n", vxxsys);
    // The host line is left out whole when no system name is known.
    if (unm_nam[0]) vxxprintf(" Running on: %s %s %s %s\n", unm_nam, unm_ver, unm_rel, unm_mch);
    vxxprintf(" Patches: %s\n", *vx_patch ? vx_patch : "(none)");
    sysline(vxxv, vxxsys);
    sysline(vxzv, vxzsys);
    for (const char *v : {vxlibv, protv, fnsv}) vxxprintf(" %s\n", v);
    // These two texts share one call, each on its own line after a blank.
    vxxprintf(" %s\n %s\n", cmdv, userv);
    for (const char *v : {xlav, connv, dialv, loginv, vxnetv, vxtelv, ftpsetops.version(), vxathv,
                          vxcrpv, vxsslv})
        vxxprintf(" %s\n", v);
    vxxprintf("\n");
}

// Returns 1 only for the short server-mode report. Both the full report and one the user stopped
// return 0, so a caller cannot tell these two apart.
int shofea() {
    int n = 1;
    // Prints the text, then lets shomore count it and pause if need be; false means the user
    // stopped. n is captured by reference, so these lines and the options printed later share one
    // count.
    auto line = [&](const char *fmt, auto... args) {
        vxxprintf(fmt, args...);
        return shomore(&n) != 0;
    };
    if (!line("%s\n", versio ? versio : "")) return 0;
    // Must come after the version line, which server users do see, and before the option list,
    // which is then not built for them.
    if (inserver) return 1;
    initoptlist();
    dodebug(DEB_NUM, "shofea NOPTLIST", "", NOPTLIST);
    dodebug(DEB_NUM, "shofea noptlist", "", noptlist);
    static constexpr const char *included[] = {
        " Network support (type SHOW NET for further info)\n",
        " Telnet Tolvex Option\n",
        " Telnet Authentication Option\n",
        " Kerberos(TM) V authentication\n",
        " Secure Sockets Layer (SSL)\n",
        " Transport Layer Security (TLS)\n",
        " Secure Shell (SSH) [external]\n",
        " Telnet Encryption Option\n",
        " DES Encryption\n",
        " CAST Encryption\n",
        " X Windows forwarding\n",
        " Telnet Remote Com Port Control Option\n",
        " Built-in FTP client\n",
        " Built-in HTTP client\n",
        " Hardware flow control\n",
        " External XYZMODEM protocol support\n",
        " Latin-1 (West European) character-set translation\n",
        " Latin-2 (East European) character-set translation\n",
        " Cyrillic (Russian, Ukrainian, etc) character-set translation\n",
        " Greek character-set translation\n",
        " Hebrew character-set translation\n",
        " Japanese character-set translation\n",
        " Unicode character-set translation\n",
        " Pseudoterminal control\n",
        " REDIRECT command\n",
        " RESEND command\n",
        " Fullscreen file transfer display\n",
        " Control-character unprefixing\n",
        " Streaming\n",
        " Autodownload\n",
        " Internet Tolvex Service with user login support\n",
    };
    static constexpr const char *excluded[] = {
        " No Kerberos(TM) IV authentication\n",
        " No SRP(TM) (Secure Remote Password) authentication\n",
        " No SOCKS\n",
    };
    // The || chains run from left to right and end at the first refusal, so one "no" keeps all
    // later lines from printing. The host and compiler lines below rely on this too.
    if (!line("\n") || !line("Major optional features included:\n")) return 0;
    for (const char *t : included)
        if (!line("%s", t)) return 0;
    if (!line("\n") || !line("Major optional features not included:\n")) return 0;
    for (const char *t : excluded)
        if (!line("%s", t)) return 0;
    n++;   // the blank line counts twice
    if (!line("\n") || !line("Host info:\n")) return 0;
    if (!line(" Machine:    %s\n", known(unm_mch)) || !line(" Model:      %s\n", known("")) ||
        !line(" OS:         %s\n", known(unm_nam)) || !line(" OS Release: %s\n", known(unm_rel)) ||
        !line(" OS Version: %s\n", known(unm_ver)) || !line("\n") || !line("\n"))
        return 0;
    if (!line("Target: %s\n", buildtarget) || !line("GCC version: %s\n", compiler) ||
        !line("Compiled %s %s, options:\n", builddate, buildtime))
        return 0;
    // Options go through prtopt instead of line, with the same counter, so paging carries on from
    // the lines above. A result of 0 means the user stopped.
    for (int i = 0; i < noptlist; i++)
        if (!prtopt(&n, optlist[i])) return 0;
    // An empty text follows each group: the options, the byte order and the type sizes.
    if (!prtopt(&n, "")) return 0;
    char word[64];
    // Any byteorder value but 0 reads as little endian.
    std::snprintf(word, sizeof word, "byte order: %s endian", byteorder ? "little" : "big");
    if (!prtopt(&n, word) || !prtopt(&n, "")) return 0;
    // The sizes are widened to long so that one snprintf call serves every row. The first format
    // also carries the heading, so a 4-byte int gives "sizeofs: int=4".
    const struct {
        const char *fmt;
        long size;
    } sizes[] = {
        {"sizeofs: int=%ld", static_cast<long>(sizeof(int))},
        {"long=%ld", static_cast<long>(sizeof(long))},
        {"short=%ld", static_cast<long>(sizeof(short))},
        {"char=%ld", static_cast<long>(sizeof(char))},
        {"char*=%ld", static_cast<long>(sizeof(char *))},
        {"float=%ld", static_cast<long>(sizeof(float))},
        {"double=%ld", static_cast<long>(sizeof(double))},
    };
    for (const auto &s : sizes) {
        // The format comes from the table, so the compiler may not check it: a new row needs
        // exactly one %ld. The finished text must also fit the 64 bytes of word, or it is cut.
        std::snprintf(word, sizeof word, s.fmt, s.size);
        if (!prtopt(&n, word)) return 0;
    }
    // The answer is not tested, as the report ends here either way.
    prtopt(&n, "");
    return 0;
}
