// Program start-up and the main loop: the personality chosen by the program name, the
// pre-scan of the arguments, the initialisation of every subsystem in a fixed order, the
// service-daemon set-up, and then, each under the interrupt guard, the init file, the
// command file, the command-line action and the interactive command loop.
//
// Until the interrupt guard (cc_execute with cmjbuf) runs, an interrupt follows whatever
// handlers sysinit installed. Each guarded body returns as soon as an interrupt is pending;
// the guard then resets and runs the failure function. Every way out is doexit.
#include "app/startup.h"
#include "charsets/csets.h"
#include "commands/files/files.h"
#include "app/cmdlin.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "app/register.h"
#include "app/urlopen.h"
#include "core/url.h"
#include "app/xopts.h"
#include "core/ztvdb.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/macros.h"
#include "interp/sexpr.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "connect/cxopen.h"
#include "connect/netdir.h"
#include "connect/netlookup.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/outgather.h"
#include "core/tables.h"
#include "core/translog.h"
#include "app/ztvlogin.h"
#include "connect/telnet.h"
#include "security/telauth.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "security/authstate.h"
#include "security/tls.h"
#include "security/kerberos.h"
#include "connect/dialdir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <openssl/err.h>

namespace {

int x_prescan = 0;              // prescan has run
char tolvrcbuf[4097];           // the init-file name (tolvrc points here)
unsigned char keymapbuf[256];   // CONNECT key map
char *macrotabbuf[256];         // per-key macros
char versiobuf[128];            // the version text (versio points here)

constexpr int MAXUSERNAME = 256;   // longest user name -M accepts

// Personalities by program name, compared whole and without regard to case.
constexpr struct {
    const char *name;
    int who;
} personality_names[] = {
    {"telnet", I_AM_TELNET}, {"ttelnet", I_AM_TELNET},         {"ztvd", I_AM_ZTVD},
    {"ftp", I_AM_FTP},       {"http", I_AM_HTTP},              {"tolvex-sshsub", I_AM_SSHSUB},
};

// Personalities by URL service.
constexpr struct {
    const char *service;
    int who;
} personality_services[] = {
    {"ftp", I_AM_FTP},       {"ftps", I_AM_FTP},     {"telnet", I_AM_TELNET},
    {"telnets", I_AM_TELNET}, {"ssh", I_AM_SSH},     {"ztvd", I_AM_TOLVEX},
    {"tolvex", I_AM_TOLVEX}, {"http", I_AM_HTTP},    {"https", I_AM_HTTP},
};

// The pre-scan's 'd': opens the debug log once; a second 'd' on the line adds time stamps.
void prescan_debug(int &dcount) {
    if (++dcount > 1) debtim = 1;
    if (!deblog) debopn("debug.log", 0);
}

// With a URL or in the FTP personality only the letters d, Y and h are looked at.  In the
// FTP personality every word after -g, -p or -s is a file name, whatever it begins with.
void prescan_dyh(int argc, char **argv) {
    int dcount = 0;
    const bool ftp = howcalled == I_AM_FTP;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == '-' || a[1] == '+') continue;   // extended options are names
        for (const char *p = a + 1; *p; p++) {
            if (*p == 'd') prescan_debug(dcount);
            else if (*p == 'Y' || *p == 'h') noinit = 1;
        }
        const char last = a[std::strlen(a) - 1];
        if (ftp && a[1] && (last == 'g' || last == 'p' || last == 's')) return;
    }
}

// The fully qualified form of a name into cmdfil; the name as it stands when it cannot be
// qualified.
void setcmdfil(const char *name) {
    if (!zfnqfp(name, 4096, cmdfil)) vxstrncpy(cmdfil, name, sizeof cmdfil);
}

// Runs the command levels pushed by the caller to their end, handing each start letter to
// the protocol engine; returns early when an interrupt is pending (the guard handles it).
void runlevels(int (*more)()) {
    while (more() && !intr_pending()) {
        sstate = static_cast<char>(parser(1));
        if (sstate) proto();
    }
}
int take_open() { return tlevel > -1; }
int macro_open() { return maclvl > -1; }

// ---- Guard bodies and failure functions of the start-up phases ----

void dotakeini(void *) {
    cmdini();
    doinit();
    runlevels(take_open);
}

void failtakeini(void *) {
    if (!cfilef) {
        vxxprintf("Interrupt during initialization or command-line processing.\n");
        vxxprintf("Tolvex quitting...\n");
    }
    doexit(1, -1);
}

void docmdfile(void *) {
    addmac("\\%0", cmdfil);
    dotake(cmdfil);
    runlevels(take_open);
    if (!intr_pending()) cfilef = 1;   // an interrupted file did not finish: its guard says so
}

void failcmdfile(void *p) { failtakeini(p); }

void docmdline(void *) {
    proto();
    if (!quiet) vxxprintf("\n");
    if (cnflg) {
        cnflg = 0;
        doconect(0);
        if (ttchk() < 0) dologend();
    }
}

void failcmdline(void *) {
    if (cnflg) doconect(0);
    if (ttchk() < 0) dologend();
}

void doicp(void *) {
    if (clcmds && *clcmds) {
        int x = addmac("cl_commands", clcmds);
        if (x >= 0 && dodo(x, nullptr, 4) > 0) runlevels(macro_open);
        if (intr_pending()) return;
        herald();
    }
    while (!intr_pending()) {
        sstate = static_cast<char>(parser(0));
        if (sstate) proto();
    }
}

void failicp(void *) {
    fixcmd();
    makestr(&clcmds, nullptr);   // an interrupt never reruns the -C commands
}

// ---- Service and Telnet-server set-up ----

// A service whose configuration REQUIRES what it has no means to offer refuses every
// connection, saying why in the system log whatever its logging level: serving in clear
// text instead would give away what the operator asked for.
void ztvcanoffer(bool tlsready) {
    tn_reset();   // the server's modes, and what the engines present can do
    auto must = [](int opt) {
        const telopt_state &t = telopt_rec(opt);
        return t.def_server_me_mode == TN_NG_MU || t.def_server_u_mode == TN_NG_MU;
    };
    const bool tlsfirst = ssl_only_flag || tls_only_flag;
    const telopt_state &st = telopt_rec(TELOPT_START_TLS);
    const bool tls = tlsready && (tlsfirst || st.def_server_u_mode != TN_NG_RF || st.def_server_me_mode != TN_NG_RF);
    const telopt_state &au = telopt_rec(TELOPT_AUTHENTICATION);
    const bool authok = vx_tn_auth_available() && (au.def_server_u_mode != TN_NG_RF || au.def_server_me_mode != TN_NG_RF);
    const char *what = nullptr, *why = nullptr;
    if (must(TELOPT_START_TLS) && !tlsready && !tlsfirst) {
        what = "START-TLS", why = "no usable certificate";
    } else if (must(TELOPT_AUTHENTICATION) && !authok) {
        what = "AUTHENTICATION", why = "no authentication method (keytab or certificate)";
    } else if (must(TELOPT_ENCRYPTION) && !tls && !(authok && vx_krb5_is_installed_as_server())) {
        what = "ENCRYPTION", why = "no keytab";
    }
    if (!what) return;
    openlog("ztvd", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    const char *peer = vxgetpeer();
    syslog(LOG_ERR, "required Telnet %s cannot be offered (%s): connection from %s refused", what, why,
           logclean(peer && *peer ? peer : "(unknown host)").c_str());
    vxxprintf("Sorry, this service requires Telnet %s and cannot offer it.\r\n", what);
    ztvended();
}

void ztvdsetup() {
    if (isatty(0)) {
        // Not a service after all: the terminal is no connection, so say it there.
        inserver = 0;
        fatal("Internet Tolvex Service cannot be started at a terminal.");
    }
    xreliable = reliable = 1;
    flow = 0;
    cmdmsk = cmask = 255;
    bgset = 0;
    nopush = 1;
    parity = 0;
    if (inserver) {
        doztvdinit();
        while (tlevel > -1 && !intr_pending()) parser(1);
        ztvdcf = 1;
    }
    if (!ztvlogopen) doztvlog();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    vxstrncpy(ttname, "0", sizeof ttname);
    local = 0;
    vxxech = 1;
    if (ttopen(ttname, &local, mdmtyp, 0) < 0) fatal("can't initialize i/o");
    network = 0;
    ttmdm = -1;
    sstelnet = 1;
    ttnet = 1;
    ttnproto = 1;
    dbinit();
    const char *peer = vxgetpeer();
    vx_auth_init(peer ? peer : "", "", "", 0);

    int on = 1;
    setsockopt(0, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    no_delay(0, tcp_nodelay);
    keepalive(0, tcp_keepalive);
    vx_linger(0, tcp_linger, tcp_linger_tmo);
    dontroute(0, tcp_dontroute);
    sendbuf(0, tcp_sendbuf);
    recvbuf(0, tcp_recvbuf);

    bool tlsready = false;
    if (vx_ssleay_is_installed()) {
        // A connection inside TLS from its first byte needs the contexts now; otherwise
        // they cost more than a plain session and wait for a client that asks for TLS.
        if (!(ssl_only_flag || tls_only_flag ? ssl_tn_init(1) : ssl_tn_server_ready())) {
            // A connection that must be encrypted never goes on in clear text.
            if (ssl_only_flag || tls_only_flag) {
                dodebug(DEB_LABEL, "do_ssleay_init() failed: SSL/TLS required");
                doexit(1, -1);
            }
            if (ssl_debug_flag) {
                std::fputs("do_ssleay_init() failed\r\n", stderr);
                ERR_print_errors_fp(stderr);
            }
            telopt_state &t = telopt_states[TELOPT_START_TLS];
            for (int *m : {&t.def_server_me_mode, &t.def_server_u_mode, &t.def_me_mode,
                           &t.def_u_mode})
                if (*m != TN_NG_MU) *m = TN_NG_RF;
        } else if (vx_ssl_incoming(0) < 0) {
            doexit(1, -1);
        } else {
            tlsready = true;
        }
    }
    if (inserver) {
        ztvcanoffer(tlsready);
        // A client holding the negotiation open is inside the login as much as one at the
        // prompt: the one limit covers both.
        ztvlimit();
        tn_endhook = ztvended;
    }
    tn_ini();
    if (inserver && tn_required_unmet() >= 0) ztvended();
}

// The line at start: the default device unless in service mode.
void startline() {
    vxstrncpy(ttname, dftty, sizeof ttname);
    local = nolocal ? 0 : dfloc;
    parity = dfprty;
    myindex = getsysix(vxsysid);
    if (local) {
        if (ttopen(ttname, &local, mdmtyp, 0) < 0) {
            conol("Can't open device: ");
            conoll(ttname);
            local = 0;
            vxstrncpy(ttname, "/dev/tty", sizeof ttname);
        }
    }
    setflow();
    speed = ttgspd();
}

// The command line after the init and command files: its action, then the exits it asks.
void runcmdline() {
    sstate = static_cast<char>(cmdlin() & 0xff);
    if (haveurl) dourl();
    zstate = sstate;
    if (cflg) {
        doconect(0);
        if (ttchk() < 0) dologend();
        cflg = 0;
    }
    if (sstate) {
        if (displa) concb(static_cast<char>(escape));
        setint();
        cc_execute(cmjbuf, docmdline, failcmdline);
    }
    if ((cnflg || zstate) && !stayflg) doexit(0, xitsta);
    if (local) {
        if (cnflg && tn_exit && ttchk() < 0) doexit(0, xitsta);
        if (exitonclose) {
            if (!network && carrier) {
                int m = ttgmdm();
                if (m >= 0 && !(m & 4)) doexit(0, xitsta);
            }
            if (network && ttchk() < 0) doexit(0, xitsta);
        }
    }
}

// The first directory-message file that exists, or NULL.
const char *cdmsgfound() {
    for (char *f : cdmsgfile)
        if (f && zchki(f) >= 0) return f;
    return nullptr;
}

void typecdmsg(const char *f) {
    if (f) dotype(f, xaskmore, 0, 0, nullptr, 0, nullptr, fcharset, -1, nullptr, 0);
}

// Shows the first directory-message file that exists.
void showcdmsg() { typecdmsg(cdmsgfound()); }

}  // namespace

int vxpersonality(const char *name) {
    if (!name) return I_AM_TOLVEX;
    for (const auto &n : personality_names)
        if (vxstrcmp(n.name, name, -1, 0) == 0) return n.who;
    return I_AM_TOLVEX;
}

// A command file named on the command line must not be a directory.
bool notadir(const char *found, const char *given) {
    if (!isdir(found)) return false;
    vxxprintf("?Can't execute a directory - \"%s\"\n", given);
    return true;
}

void prescan() {
    if (x_prescan) return;
    x_prescan = 1;
    if (!tolvrc) tolvrc = tolvrcbuf;
    vxstrncpy(tolvrc, ".tolvrc", 4097);
    if (howcalled == I_AM_ZTVD) inserver = 1;

    // Work on copies: what is consumed here is looked at again by cmdlin.
    int argc = xargc > 0 ? xargc - 1 : 0;
    char **argv = xargv ? xargv + 1 : nullptr;

    const bool word = argc > 0 && argv[0][0] && !std::strchr("-=+", argv[0][0]);
    if (word && howcalled != I_AM_ZTVD && urlparse(argv[0], &g_url)) {
        for (const auto &s : personality_services) {
            if (vxstrcmp(s.service, g_url.service, -1, 0) == 0) {
                haveurl = 1;
                howcalled = s.who;
                break;
            }
        }
        if (haveurl) {
            prescan_dyh(argc - 1, argv + 1);
            return;
        }
    }
    if (word && (howcalled == I_AM_TOLVEX || howcalled == I_AM_SSHSUB)) {
        const char *name = argv[0];
        const char *found = isabsolute(name) ? name : findinpath(name);
        if (!found || notadir(found, name)) doexit(1, xitsta);
        setcmdfil(found);
        argc--;
        argv++;
    }
    if (howcalled == I_AM_FTP) {
        prescan_dyh(argc, argv);
        return;
    }
    if (howcalled != I_AM_TOLVEX && howcalled != I_AM_SSHSUB && howcalled != I_AM_ZTVD) return;

    int dcount = 0;
    for (; argc > 0; argc--, argv++) {
        const char *a = argv[0];
        if (a[0] == '=' || std::strcmp(a, "--") == 0) break;
        if (a[0] == '+' && static_cast<unsigned char>(a[1]) <= ' ') {
            noinit = 1;
            if (argc > 1) {
                cfilef = 1;
                const char *found = findinpath(argv[1]);
                if (!found || notadir(found, argv[1])) doexit(1, xitsta);
                setcmdfil(found);
            }
            break;
        }
        if (a[0] != '-') continue;
        for (const char *p = a + 1; *p; p++) {
            bool next_arg = false;
            switch (*p) {
            case '-':
            case '+':
                if (doxarg(a, 1) < 0) fatal("Extended argument error");
                next_arg = true;   // the rest of the word is the option's name and value
                break;
            case '7': sstelnet = 1; break;
            case 'A': inserver = 1; srvcdmsg = 2; break;
            case 'B': bgset = backgrd = 1; break;
            case 'z': bgset = backgrd = 0; break;
            case 'R': remonly = 1; break;
            case 'S': stayflg = 1; break;
            case 'x': arg_x = 1; break;
            case 'Y':
            case 'h': noinit = 1; break;
            case 'd': prescan_debug(dcount); break;
            case 'y':
                noinit = 0;
                if (argc < 2) fatal("missing name in -y");
                argc--;
                argv++;
                vxstrncpy(tolvrc, argv[0], 4096);
                rcflag = 1;
                break;
            case 'M':
                if (p[1]) fatal("invalid argument bundling");
                if (argc < 2 || argv[1][0] == '-') fatal("missing username");
                if (std::strlen(argv[1]) > MAXUSERNAME) fatal("username too long");
                argc--;
                argv++;
                break;
            default: break;
            }
            if (next_arg) break;
        }
    }
}

void makever() {
    versio = versiobuf;
    std::string v = std::string(vx_s_name) + " " + vx_s_ver;
    if (v.size() >= sizeof versiobuf) {
        vxstrncpy(versiobuf, "Tolvex", sizeof versiobuf);
    } else {
        auto add = [&v](const std::string &piece) {
            if (v.size() + piece.size() < sizeof versiobuf) v += piece;
        };
        if (*vx_s_who) add(std::string("-") + vx_s_who);
        if (*vx_s_test) add(std::string(" ") + vx_s_test + (*vx_s_tver ? "." : "") + vx_s_tver);
        if (*vx_s_date) add(std::string(", ") + vx_s_date);
        vxstrncpy(versiobuf, v.c_str(), sizeof versiobuf);
    }
    vernum = vx_l_ver;
    xvernum = vx_l_xver;
}

void getexedir() {
    char buf[ZMAXPATH + 1];
    std::string dir;
    if (xarg0 && std::strchr(xarg0, '/')) {
        const char *name = xarg0;
        if (!isabsolute(name)) {
            fnfp_info *fi = zfnqfp(xarg0, sizeof buf, buf);
            name = fi ? fi->path : nullptr;
        }
        if (name && zchki(name) >= 0) {
            dir = name;
            dir.erase(dir.rfind('/') + 1);
        }
    } else if (xarg0 && *xarg0) {
        if (const char *path = std::getenv("PATH")) {
            std::string p(path);
            size_t b = 0;
            while (dir.empty() && b <= p.size()) {
                size_t e = p.find(':', b);
                if (e == std::string::npos) e = p.size();
                std::string elem = p.substr(b, e - b);
                b = e + 1;
                if (elem.empty()) continue;
                if (elem.back() != '/') elem += '/';
                if (zchki((elem + xarg0).c_str()) < 0) continue;
                fnfp_info *fi = zfnqfp(elem.c_str(), sizeof buf, buf);
                dir = fi ? fi->path : elem;
            }
        }
        if (dir.empty() && zchki(xarg0) >= 0) dir = zgtdir();
    }
    if (dir.empty()) dir = "/";
    if (dir.back() != '/') dir += '/';
    makestr(&exedir, dir.c_str());
}

char *findinpath(const char *name) {
    static char result[ZMAXPATH + 1];
    if (!name || !*name) return nullptr;
    char home[1024] = "";
    if (xxstring) {
        char *out = home;
        int room = sizeof home - 1;
        if (xxstring("\\v(home)", &out, &room) < 0) home[0] = '\0';
    } else if (const char *h = zhome()) {
        vxstrncpy(home, h, sizeof home);
    }
    cmdini();
    cmini(0);
    std::string text = std::string("{") + name + "}\r\r";
    if (text.size() > CMDBL) return nullptr;
    vxstrncpy(cmdbuf, text.c_str(), CMDBL + 1);
    char *s = nullptr;
    int several = 0;
    if (cmifip("Commands from file", "", &s, &several, 0, home, xxstring) < 0 || !s)
        return nullptr;
    vxstrncpy(result, s, sizeof result);
    cmres();
    return result;
}

int getiobs() {
    zinbuffer = static_cast<char *>(std::malloc(ZINBUFSIZ));
    zoutbuffer = static_cast<char *>(std::malloc(zobufsize));
    return (zinbuffer && zoutbuffer) ? 0 : -1;
}

void herald() {
    if (bannerfile) {
        concb(static_cast<char>(escape));
        if (dotype(bannerfile, 1, 0, 0, nullptr, 0, nullptr, fcharset, -1, nullptr, 0) > 0) {
            if (srvcdmsg) {
                vxxprintf("\n");
                showcdmsg();
            }
            return;
        }
    }
    if (noherald || bgset > 0 || (bgset < 0 && backgrd > 0)) return;
    const bool help = !quiet && !backgrd;
    // A message file may be paged and wait for the reader, so it is found first: the
    // greeting around it leaves in one write only when nothing is typed in between.
    const char *msg = help && srvcdmsg ? cdmsgfound() : nullptr;
    {
        std::optional<gather_output> together;
        if (inserver) together.emplace();
        vxxprintf("%s, for%s\n\r", versio, vxxsys);
        if (help && srvcdmsg) vxxprintf("\n");
        if (help && !msg) vxxprintf("Type ? or HELP for help.\n");
    }
    if (msg) {
        typecdmsg(msg);
        vxxprintf("Type ? or HELP for help.\n");
    }
}

int vxmain(int argc, char **argv) {
    vxregister();   // before anything can exit or be interrupted
    // 1. Arguments and personality.
    xargc = xargs = argc;
    xargv = argv;
    xarg0 = argc > 0 ? argv[0] : const_cast<char *>("tolvex");
    char *base = nullptr;
    zstrip(xarg0, &base);
    makestr(&myname, base);
    howcalled = vxpersonality(myname);

    cmdini();    // 2.
    makever();   // 4., first: a debug log that the early pass opens heads itself with it
    prescan();   // 3.

    // 5. Key map and key macros.
    keymap = keymapbuf;
    macrotab = macrotabbuf;
    for (int i = 0; i < 256; i++) {
        keymap[i] = static_cast<unsigned char>(i);
        macrotab[i] = nullptr;
    }

    // 6. Byte order.
    const std::uint16_t probe = 0xABCD;
    const bool little = *reinterpret_cast<const unsigned char *>(&probe) == 0xCD;
    byteorder = little ? 1 : 0;
    bigendian = little ? 0 : 1;

    // 7-8. System start-up, the program's directory, the service's system log.
    if (sysinit() < 0) fatal("Can't initialize!");
    initflg = 1;
    getexedir();
    if (inserver) zsyslog();

    // 9. Security and Telnet defaults.
    ini_kerb();
    ssl_once_init();
    tn_set_modes();

    // 10. Window size.
    if (ttgwsiz() > 0 && tt_rows > 0 && tt_cols > 0) {
        cmd_rows = tt_rows;
        cmd_cols = tt_cols;
    }

    // 11-12. Flow control, S-expressions, exception lists; the external protocols, then ours
    // last so that it is current with its settings applied.
    initflow();
    initfloat();
    initxlist();
    for (int p : {PROTO_X, PROTO_XC, PROTO_Y, PROTO_G, PROTO_Z, PROTO_K}) {
        const char *const *c = ptab_commands[p];
        initproto(p, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }

    // 13-14. No interrupts yet; file patterns; character sets; directory-message files.
    connoi();
    initpat();
    initcsets();
    makestr(&cdmsgstr, "{{./.readme}{README.TXT}{READ.ME}}");
    makelist(cdmsgstr, cdmsgfile, 8);

    // 15-17. File buffers, the random seed (for script use only; nothing that needs secrecy
    // draws from rand()), the host name.
    sstate = 0;
    if (getiobs() < 0) fatal("Can't allocate i/o buffers!");
    std::srand(static_cast<unsigned>(std::time(nullptr) * getpid()));
    vxhost(myhost, sizeof myhost);

    // 18-20. The default line, packet buffers, control prefixing.
    if (!inserver) startline();
    if (inibufs(290000, 290000) < 0) fatal("Can't allocate packet buffers!");
    setprefix(prefixing);

    // 21-23. Service set-up, dialing and network-directory defaults, the service login.
    if (sstelnet || inserver) ztvdsetup();
    getdialenv();
    ndinit();
    getnetenv();
    dofast();
    ztvlogin();

    // 24. The SSH subsystem serves one transaction on standard input and output.
    if (howcalled == I_AM_SSHSUB) {
        reliable = xreliable = 1;
        mdmtyp = 0;
        setreliable = 1;
        xfinish = 1;
        vxstrncpy(ttname, "0", sizeof ttname);
        local = 0;
        ttopen(ttname, &local, mdmtyp, 0);
        sstate = 'x';
        proto();
        doexit(0, xitsta);
    }

    // 25-26. Init file, then the command file; their HELP needs the option help, filled
    // first (27).
    iniopthlp();
    setint();
    cc_execute(cmjbuf, dotakeini, failtakeini);
    if (*cmdfil) {
        setint();
        cc_execute(cmjbuf, docmdfile, failcmdfile);
    }
    cmdfil[0] = '\0';
    what = 0;

    // 28. The command-line action.
    if (xargc > 1) runcmdline();

    // 29-30. Banner and the interactive loop, restarted after every interrupt.
    if (!clcmds) herald();
    do {
        setint();
    } while (cc_execute(cmjbuf, doicp, failicp) < 0);
    doexit(0, xitsta);
}
