// Command-line options: `cmdlin` by personality, the option letters of the normal
// personality (one table, `opttab`, holding each letter's value rules, handler and help),
// the HTTP and FTP personalities' command lines and the host part of the Telnet
// personality.
//
// xargv/xargc walk the arguments: xargv points at the argument being processed and xargc
// counts it and those after it.  A letter that takes a value consumes the next argument;
// the letters after it in the same argument are still processed unless the letter must
// stand last.  The -s file list keeps only the names that can be sent (see sendlist).
#include "app/cmdlin.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/transfer/transfer.h"
#include "app/urlopen.h"
#include "core/url.h"
#include "app/xopts.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpsession.h"
#include "interp/cmdloop.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "connect/http.h"
#include "connect/cxopen.h"
#include "connect/netdir.h"
#include "connect/setlin.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/tables.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "security/tls.h"
#include "core/keywords.h"
#include "connect/modem.h"


namespace {

// Holds pointers to the argument strings, not copies of them. Since cmlist points into the
// vector's storage, adding to it or clearing it after o_send has finished would leave cmlist
// invalid.
std::vector<char *> sendlist;      // the names -s keeps; cmlist points into it

// Reports an error of a personality's command line; 0, for the caller to return at the
// prompt (elsewhere the report ends the program).
int stop(const char *text) {
    clerr(text);
    return 0;
}

// Null and empty both give false, so a caller that goes on to strtol has at least one digit. A
// sign or a blank is refused too. The cast is needed because isdigit is undefined for a negative
// char.
bool alldigits(const char *s) {
    if (!s || !*s) return false;
    for (; *s; s++)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

// A decimal value of at most nine digits; false for anything else.
bool decimal(const char *s, long &v) {
    // Nine digits give at most 999999999, which fits a 32-bit int, so callers can cast the result
    // without a range check. Leading zeros count towards the nine: "0000000012" is refused.
    if (!alldigits(s) || std::strlen(s) > 9) return false;
    v = std::strtol(s, nullptr, 10);
    return true;
}

// The first action stays and a second one is an error, even if it is the same letter again. cmdlin
// sets action to 0 before the options are read, so a conflict can only come from within one
// command line.
int setaction(int a) {
    if (action) return clerr("conflicting actions");
    action = a;
    return 0;
}

// Runs the "on_open" hook with the line's name, to its end.
void run_on_open() {
    if (!local) return;
    int x = mlook(mactab, "on_open", nmac);
    if (x < 0) return;
    // The level before the macro starts is the mark for its end: the loop runs parser until maclvl
    // has dropped back to it, or an interrupt is pending. Without the mark, macros already active
    // further out would be run as well.
    int level = maclvl;
    if (dodo(x, ttname, 0) < 1) return;
    while (maclvl > level && !intr_pending()) {
        // A nonzero result from parser is a start state for the protocol, so a transfer command
        // inside the hook is carried out here before the hook goes on.
        sstate = static_cast<char>(parser(1));
        if (sstate) proto();
    }
    clchkint();
}

// ---- Lines and hosts: -l, -j, -J ----

// The controlling terminal and descriptor 0 keep the program in remote mode.
int islocalname(const char *name) {
    // The match is exact: "/dev/tty" gives 0, but "/dev/ttyS0" gives 1.
    return std::strcmp(name, "/dev/tty") && std::strcmp(name, "0") ? 1 : 0;
}

// Opens a network connection for -j and -J. The name is joined with an optional port word, split
// again into host and port, looked up in the network directory if there is one, and the resulting
// addresses are tried in order until one opens. The result is negative on failure; ttname then
// holds the last address tried.
int openhost(char *value) {
    reliable = xreliable = setreliable = 1;
    // Stays 0 until an open has succeeded, so a failed attempt doesn't leave the program believing
    // it has a network connection.
    network = 0;
    local = islocalname(value);
    std::string name = value;
    // The next word is taken as the port unless it starts with '-' or '='. For "-j myhost 2000"
    // both words are used up here and name becomes "myhost:2000".
    if (xargc > 1 && xargv[1][0] != '-' && xargv[1][0] != '=') {
        xargv++;
        xargc--;
        // An IPv6 address takes its port after brackets, or the port joins the address.
        if (is_ipv6_literal(name)) name = "[" + name + "]";
        name += ":";
        name += *xargv;
    }
    nettype = 1;
    mdmtyp = -1;
    telnetfd = 1;
    std::string host, port;
    bool bracketed;
    netsplit_host(name.c_str(), host, port, bracketed);
    // The port part comes back with its separator in front, so ":2000" becomes "2000".
    if (!port.empty()) port.erase(0, 1);
    bool looked = false;
    // A leading '=' means the name is to be used as it stands, without a directory lookup; blanks
    // after it are dropped, so "= myhost" gives "myhost". A name that starts with a digit isn't
    // looked up either.
    if (!host.empty() && host[0] == '=') {
        size_t b = host.find_first_not_of(' ', 1);
        host = b == std::string::npos ? "" : host.substr(b);
    } else if (!host.empty() && !std::isdigit(static_cast<unsigned char>(host[0])) &&
               nnetdir > 0) {
        if (lunet(host.c_str()) < 0)
            return clerr(("?Fatal network directory lookup error - " + host).c_str());
        looked = true;
    }
    // Whether a port was named decides ttnproto as well as the default service, so this has to be
    // settled before "telnet" is filled in; afterwards the two cases could not be told apart.
    if (port.empty()) {
        port = "telnet";
        ttnproto = 1;
    } else {
        ttnproto = 255;
    }
    // nhcount is read only when a lookup was made just now, since otherwise it could hold the
    // count of an earlier one.
    int n = looked ? nhcount : 0;
    if (n > 1 && !quiet && !backgrd) {
        vxxprintf("%d entr%s found for \"%s\"%s\n", n, n == 1 ? "y" : "ies", host.c_str(), ":");
        for (int i = 0; i < n; i++)
            vxxprintf("%3d. %s %-12s => %s\n", i + 1, host.c_str(), nh_p2[i] ? nh_p2[i] : "",
                      nh_p[i] ? nh_p[i] : "");
    }
    bool opened = false;
    // With no directory entries the loop still runs once, using the host as typed. With entries it
    // stops at the first that opens.
    for (int i = 0; i < (n > 0 ? n : 1) && !opened; i++) {
        std::string addr = n > 0 && nh_p[i] ? nh_p[i] : host;
        std::string ahost, aport;
        netsplit_host(addr.c_str(), ahost, aport, bracketed);
        // An entry that carries its own port keeps it; otherwise it gets the port from the command
        // line, or "telnet".
        if (aport.empty()) addr = nethostshown(ahost) + ":" + port;
        if (n > 0) {
            // A network type that isn't in netcmd skips this entry and not the whole search, so a
            // later entry can still connect.
            int t = lookup(netcmd, nh_p2[i] ? nh_p2[i] : "", nnets, nullptr);
            if (t < 0) {
                vxxprintf("Error - network type \"%s\" not supported\n", nh_p2[i] ? nh_p2[i] : "");
                continue;
            }
            // Network types are kept in mdmtyp as negated table codes; openline reads a positive
            // value as a modem.
            mdmtyp = -t;
        }
        vxstrncpy(ttname, addr.c_str(), sizeof ttname);
        // cxtype is set before setflow and the open, so that the flow control setting is made for
        // a TCP/IP connection and not for whatever was in use before.
        cxtype = CXT_TCPIP;
        setflow();
        opened = ttopen(ttname, &local, mdmtyp, 0) >= 0;
        clchkint();
    }
    if (opened) vxstrncpy(ttname, ttgname(), sizeof ttname);
    if (!opened) return clerr("can't open host connection");
    network = 1;
    dolognet();
    return 0;
}

// Opens a serial device for -l. mdmtyp is used as it stands at this moment, so an option that is
// to affect it has to come before -l on the command line.
int openline(char *value) {
    network = 0;
    vxstrncpy(ttname, value, sizeof ttname);
    local = islocalname(value);
    int r = ttopen(ttname, &local, mdmtyp, 0);
    clchkint();
    if (r < 0) return clerr("can't open device");
    dologline();
    cxtype = mdmtyp > 0 ? CXT_MODEM : CXT_DIRECT;
    // Read back from the device after the open, so speed is what the line really has.
    speed = ttgspd();
    return 0;
}

// The common end of -j, -J and -l, called only once the open has succeeded. The on_open hook runs
// to its end before haveline is set.
int haveopened() {
    setflow();
    run_on_open();
    haveline = 1;
    return 0;
}

// ---- -s: the files to send ----

int o_send(char *) {
    // The action is claimed before a name is read, so a conflict leaves the old send list and
    // cmlist untouched.
    if (int r = setaction('s'); r < 0) return r;
    // Keeps the setting of an earlier -L. The recursion flag is also used further down to test
    // wildcards, so -L has to come before -s for a pattern that matches only in subdirectories to
    // be accepted.
    if (!recursive) nolinks = 0;
    sendlist.clear();
    int dashes = 0;
    bool pipe = false;
    std::vector<const char *> unusable;
    // The list ends at the next option, or where the script's own arguments begin.
    while (xargc > 1 && !(xargv[1][0] == '-' && xargv[1][1]) && xargv[1][0] != '=') {
        xargv++;
        xargc--;
        char *a = *xargv;
        if (!std::strcmp(a, "-")) {
            // Counted and not stored: standard input can't be mixed with file names, and the
            // checks after the loop need to know how often it was asked for.
            dashes++;
        } else if (usepipes && protocol == PROTO_K && a[0] == '!') {
            dashes++;   // a command is a source like standard input: it stands alone
            pipe = true;
            // Points past the '!' inside the argument itself, so "!ls" leaves "ls" as the command.
            cmarg = a + 1;
        } else if (!std::strcmp(a, ".")) {
            // Naming the current directory asks for its whole tree, so "." turns recursion on
            // without -L.
            recursive = 1;
            nolinks = 2;
            sendlist.push_back(a);
        } else if (long z = zchki(a); z >= 0 || (z == -2 && isdir(a))) {
            // A code of -2 from zchki counts as usable only if isdir confirms that the name is a
            // directory.
            sendlist.push_back(a);
        } else if (iswild(a) && nzxpand(a, recursive ? ZX_RECURSE : 0) > 0) {
            // The pattern is kept as it was typed; nzxpand is called only to see that something
            // matches. One pattern therefore counts as one entry in nfils, however many files it
            // stands for.
            sendlist.push_back(a);
        } else {
            // Remembered only for the error message. With at least one usable name the others are
            // left out: "-s a.txt nosuch" sends a.txt.
            unusable.push_back(a);
        }
    }
    if (sendlist.empty() && dashes == 0) {
        // Never standard input by default: only a "-" asks for it.
        if (unusable.size() == 1 && iswild(unusable[0])) {
            // A lone pattern without a match gets a message that names it; other cases get the
            // general one below.
            fatal2(unusable[0], "No files match");
            return -1;
        }
        return clerr("No files for -s");
    }
    if (dashes > 1) return clerr("-s: too many -'s");
    if (dashes == 1 && !sendlist.empty())
        return clerr("invalid mixture of filenames and '-' in -s");
    // Tested before the empty list, because a command leaves sendlist empty too and would
    // otherwise be taken for standard input.
    if (pipe) {
        nfils = -1;
        pipesend = 1;
        cmlist = nullptr;
    } else if (sendlist.empty()) {
        if (is_a_tty(0)) return clerr("sending from terminal not allowed");
        stdinf = 1;
        nfils = 0;
        cmlist = nullptr;
    } else {
        // The count is taken before the null terminator goes in, so two names give nfils 2
        // although the vector holds three pointers.
        nfils = static_cast<int>(sendlist.size());
        sendlist.push_back(nullptr);
        // Taken after the last push_back, which may move the storage.
        cmlist = sendlist.data();
    }
    return 0;
}

// ---- The other letters ----

int o_none(char *) { return 0; }

int o_eight(char *) {
    parity = 0;
    cmdmsk = cmask = 255;
    return 0;
}

// Sets everything to pass data through untouched: no escape character, no flow control, no
// autodownload, no character set translation, and last, through o_eight, no parity and eight-bit
// masks. Letters further along can still change single settings.
int o_zero(char *) {
    tt_escape = 0;
    apcstatus = 0;
    flow = 0;
    lscapr = lscapu = 0;
    autodl = 0;
    tcsl = tcsr = 0;
    telopt_state &t = telopt_states[TELOPT_TOLVEX];
    t.def_server_me_mode = t.def_server_u_mode = t.def_me_mode = t.def_u_mode = TN_NG_RF;
    return o_eight(nullptr);
}

int o_ftphost(char *v) {
    makestr(&ftp_host, v);
    return 0;
}

int o_fast(char *) {
    dofast();
    return 0;
}

// Writes the same two flags as o_foreground, so of -B and -z the later one wins.
int o_batch(char *) {
    bgset = backgrd = 1;
    return 0;
}

int o_foreground(char *) {
    bgset = backgrd = 0;
    return 0;
}

int o_cmds(char *v) {
    // doarg makes sure that a value is there, but an empty string gets past its test for '-', so
    // it is caught here.
    if (!*v) return clerr("No commands given for -C");
    std::string s = v;
    for (char &c : s)
        if (c == '\t') c = ' ';
    // The tabs are replaced in a copy, which leaves the argument itself unchanged.
    makestr(&clcmds, s.c_str());
    return 0;
}

int o_delay(char *v) {
    long n;
    if (!decimal(v, n)) return clerr("bad delay value");
    vxdelay = static_cast<int>(n);
    return 0;
}

int o_exitclose(char *) {
    tn_exit = exitonclose = 1;
    return 0;
}

// Records the descriptor as the line's name and marks it as an open Telnet connection. Unlike -j
// it calls neither ttopen nor haveopened, so the on_open hook doesn't run and haveline isn't set
// here.
int o_fd(char *v) {
    network = 1;
    vxstrncpy(ttname, v, sizeof ttname);
    nettype = 1;
    mdmtyp = -1;
    telnetfd = 1;
    local = 1;
    return 0;
}

int o_get(char *v) {
    if (int r = setaction('r'); r < 0) return r;
    // Keeps a pointer to the argument, not a copy. The action is claimed first, so a conflict
    // leaves cmarg as it was.
    cmarg = v;
    return 0;
}

// The same action as -g, with the data going to standard output; normal_args later turns off the
// display and the messages because of stdouf.
int o_getstdout(char *v) {
    if (int r = o_get(v); r < 0) return r;
    stdouf = 1;
    return 0;
}

int o_noherald(char *) {
    noherald = 1;
    return 0;
}

int o_reliable(char *) {
    reliable = xreliable = setreliable = clearrq = 1;
    flow = 0;
    return 0;
}

int o_host(char *v) {
    if (openhost(v) < 0) return -1;
    return haveopened();
}

int o_telnetlike(char *v) {
    if (o_host(v) < 0) return -1;
    // Set only after the host has been opened, so a failed -J leaves none of these behind.
    tn_exit = cflg = stayflg = exitonclose = 1;
    return 0;
}

int o_line(char *v) {
    if (openline(v) < 0) return -1;
    return haveopened();
}

int o_recursive(char *) {
    // A value of 2 tells -L apart from the 1 that o_send sets for "."; both count as recursive
    // there.
    recursive = 2;
    nolinks = 2;
    fnspath = 1;
    return 0;
}

int o_user(char *v) {
    // A name of 63 characters passes, one of 64 is refused. The check also applies when inserver
    // is set, although the name is then ignored.
    if (std::strlen(v) > 63) return clerr("username too long");
    if (!inserver) {
        vxstrncpy(uidbuf, v, sizeof uidbuf);
        haveftpuid = 1;
    }
    return 0;
}

// Claims the same action as -x, so the two together are a conflict; justone is what sets this one
// apart.
int o_one(char *) {
    if (int r = setaction('x'); r < 0) return r;
    justone = 1;
    xfinish = 1;
    return 0;
}

int o_literal(char *) {
    fncnv = f_save = 0;
    return 0;
}

int o_stay(char *) {
    stayflg = 1;
    // -x and -O set this flag and -S clears it, so order counts: "-x -S" leaves 0, "-S -x" leaves
    // 1.
    xfinish = 0;
    return 0;
}

// The transfer mode as given, never chosen per file.
int o_nopeek(char *) {
    patterns = 0;
    xfermode = 1;
    filepeek = 0;
    return 0;
}

int o_text(char *) {
    binary = 0;
    return o_nopeek(nullptr);
}

int o_binary(char *) {
    binary = 1;
    return o_nopeek(nullptr);
}

int o_noinit(char *) {
    noinit = 1;
    return 0;
}

int o_asname(char *v) {
    // Not checked here, since the action it belongs to may come later on the line; cmdlin_checks
    // tests it once the options have been read.
    cmarg2 = v;
    return 0;
}

int o_speed(char *v) {
    long bps;
    // ttsspd takes a tenth of the rate: 9600 is passed as 960. The division drops the last digit,
    // so 9605 asks for the same speed.
    if (!decimal(v, bps) || ttsspd(static_cast<int>(bps / 10)) < 0)
        return clerr("unsupported transmission rate");
    speed = ttgspd();
    return 0;
}

int o_connect_before(char *) {
    cflg = 1;
    return 0;
}

int o_connect_after(char *) {
    cnflg = 1;
    return 0;
}

int o_pktlen(char *v) {
    long n;
    if (!decimal(v, n) || n < 11 || n > maxrps) return clerr("Unsupported packet length");
    urpsiz = static_cast<int>(n);
    // urpsiz keeps the length asked for, while rpsiz is held to 94: "-e 4000" gives 4000 and 94,
    // "-e 80" gives 80 for both.
    rpsiz = urpsiz > 94 ? 94 : urpsiz;
    return 0;
}

// The code setgen returns becomes the action; the mask keeps it in 0 to 255, so a negative char
// can't turn into a negative action. setgen runs before the conflict test.
int o_finish(char *) { return setaction(setgen('F', "", "", "") & 0xff); }

int o_help(char *) {
    usage();
    // Help ends the program at once unless the prompt is wanted or already there, so "-S -h" goes
    // on and "-h -S" never reaches the S.
    if (!stayflg && what != 32) doexit(0, -1);
    return 0;
}

// The same action as -r, with the files going to standard output. cmdlin_checks refuses it when
// that is a terminal and no line is open.
int o_recv_stdout(char *) {
    if (int r = setaction('v'); r < 0) return r;
    stdouf = 1;
    return 0;
}

int o_receive(char *) { return setaction('v'); }

int o_modem(char *v) {
    int x = lookup(mdmtab, v, nmdm, nullptr);
    if (x < 0) return clerr("unknown modem type");
    if (x == dialudt) usermdm = 0;
    initmdm(x);
    return 0;
}

// Only the first letter counts, in either case: "even", "E" and "e" all store 'e'. An empty value
// falls to the error.
int o_parity(char *v) {
    switch (std::tolower(static_cast<unsigned char>(*v))) {
    case 'e':
    case 'm':
    case 'o':
    case 's': parity = std::tolower(static_cast<unsigned char>(*v)); return 0;
    case 'n': parity = 0; return 0;
    default: return clerr("invalid parity");
    }
}

int o_quiet(char *) {
    quiet = 1;
    return 0;
}

int o_turn(char *) {
    turn = 1;
    // 17 is XON in ASCII. As that character now hands the line over, it can't also serve for flow
    // control, which is why flow goes to 0.
    turnch = 17;
    duplex = 1;
    flow = 0;
    return 0;
}

int o_window(char *v) {
    long n;
    if (!decimal(v, n) || n > 31) return clerr("missing or bad window size");
    wslotr = static_cast<int>(n);
    // A window above one slot also needs the sliding window capability: "-v 4" sets it, "-v 1"
    // leaves it as it was.
    if (wslotr > 1) swcapr = 1;
    return 0;
}

int o_overwrite(char *) {
    vxwarn = 0;
    fncact = 1;
    return 0;
}

int o_server(char *) {
    if (int r = setaction('x'); r < 0) return r;
    xfinish = 1;
    return 0;
}

int o_initfile(char *) {
    // This also undoes an earlier -Y, so "-Y -y file" leaves the initialization file in use.
    noinit = 0;   // the pre-scan took the name
    return 0;
}

// ---- The option table ----

enum : int {
    OV = 1,     // the next argument is the option's value
    OL = 2,     // the option must be the last letter of its argument
    OACT = 4,   // an action option (marked so in the help)
};

// One row per letter. A row with OV must have a text in missing, since doarg passes it to clerr
// without a test; bundling may be null. A letter has to be below 128, because iniopthlp uses it as
// an index.
struct optdef {
    char letter;
    int flags;
    const char *bundling;   // not the last letter: NULL for "invalid argument bundling"
    const char *missing;    // the value is missing or begins with "-"
    int (*fn)(char *value);
    const char *help;       // NULL: not listed
    const char *arghelp;    // NULL: takes no argument
};

constexpr const char *BNDLJ = "invalid argument bundling after -l or -j";
constexpr const char *NOLINE = "communication line device name missing";

// A handler gets a value that isn't null when its row has OV, and null otherwise. 's' has OL
// without OV because o_send walks its list of names itself. Letters that point to o_none are
// accepted in this pass and change nothing here; '7' also has no help text and so isn't listed.
constexpr optdef opttab[] = {
    {'0', 0, nullptr, nullptr, o_zero,
     "100% transparent CONNECT mode for \"in-the-middle\" operation", nullptr},
    {'7', 0, nullptr, nullptr, o_none, nullptr, nullptr},
    {'8', 0, nullptr, nullptr, o_eight, "Connection is 8-bit clean", nullptr},
    {'9', OV | OL, "invalid argument bundling after -9", "FTP server address missing",
     o_ftphost, "Make a connection to an FTP server",
     "IP-address-or-hostname[:optional-TCP-port]"},
    {'A', 0, nullptr, nullptr, o_fast, "Tolvex is to be started as an Internet service",
     nullptr},
    {'B', 0, nullptr, nullptr, o_batch,
     "Tolvex is running in Batch or Background (no controlling terminal)", nullptr},
    {'C', OV, nullptr, "No commands given for -C", o_cmds,
     "Interactive-mode Commands to be executed",
     "Commands separated by commas, list in doublequotes"},
    {'D', OV | OL, nullptr, "missing delay value", o_delay, "Delay before starting to send",
     "Number of seconds"},
    {'E', 0, nullptr, nullptr, o_exitclose, "Exit automatically when connection closes",
     nullptr},
    {'F', OV | OL, "invalid argument bundling after -F", "network file descriptor missing",
     o_fd, "Make a TCP connection", "Numeric file descriptor of open TCP connection"},
    {'G', OV | OL | OACT, "invalid argument bundling after -g", "missing filename for -g",
     o_getstdout, "GET from server, send to standard output", "Remote file specification"},
    {'H', 0, nullptr, nullptr, o_noherald, "Suppress program startup Herald and greeting",
     nullptr},
    {'I', 0, nullptr, nullptr, o_reliable, "Connection is reliable, streaming is allowed",
     nullptr},
    {'J', OV | OL, BNDLJ, NOLINE, o_telnetlike, "'Be like Telnet'",
     "IP hostname/address optionally followed by service"},
    {'L', 0, nullptr, nullptr, o_recursive, "Recursive directory descent for files in -s option",
     nullptr},
    {'M', OV | OL, nullptr, "missing username", o_user,
     "My user name (for use with Telnet, Rlogin, etc)", "Username string"},
    {'O', OACT, nullptr, nullptr, o_one, "Be a server for One command only", nullptr},
    {'P', 0, nullptr, nullptr, o_literal, "Don't convert file (Path) names", nullptr},
    {'Q', 0, nullptr, nullptr, o_fast, "Quick (FAST) Tolvex protocol settings", nullptr},
    {'R', 0, nullptr, nullptr, o_none, "Remote-only (makes IF REMOTE true)", nullptr},
    {'S', 0, nullptr, nullptr, o_stay, "Stay (enter command parser after action options)",
     nullptr},
    {'T', 0, nullptr, nullptr, o_text, "Transfer files in Text mode", nullptr},
    {'V', 0, nullptr, nullptr, o_nopeek, "Disable automatic per-file text/binary switching",
     nullptr},
    {'Y', 0, nullptr, nullptr, o_noinit, "Skip initialization file", nullptr},
    {'a', OV | OL, "invalid argument bundling after -a", "missing name in -a", o_asname,
     "As-name for file(s) in -s, -r, or -g", "As-name string (alternative filename)"},
    {'b', OV | OL, nullptr, "missing bps", o_speed, "Speed for serial device",
     "Numeric Bits per second"},
    {'c', OACT, nullptr, nullptr, o_connect_before, "CONNECT before transferring files",
     nullptr},
    {'d', 0, nullptr, nullptr, o_none, "Create debug.log file (a second -d adds timestamps)",
     nullptr},
    {'e', OV | OL, "invalid argument bundling after -e", "missing length", o_pktlen,
     "Maximum length for incoming file-transfer packets", "Length in bytes"},
    {'f', OACT, nullptr, nullptr, o_finish, "Send Finish command to a Tolvex server", nullptr},
    {'g', OV | OL | OACT, "invalid argument bundling after -g", "missing filename for -g", o_get,
     "GET file(s) from a Tolvex server", "Remote file specification"},
    {'h', OACT, nullptr, nullptr, o_help,
     "Print this message (pipe thru 'more' to prevent scrolling)", nullptr},
    {'i', 0, nullptr, nullptr, o_binary, "Transfer files in binary mode", nullptr},
    {'j', OV | OL, BNDLJ, NOLINE, o_host, "Make a TCP connection",
     "TCP host name/address and optional service name or number"},
    {'k', OACT, nullptr, nullptr, o_recv_stdout, "RECEIVE file(s) to standard output", nullptr},
    {'l', OV | OL, BNDLJ, NOLINE, o_line, "Make connection on serial communications device",
     "Serial device name"},
    {'m', OV | OL, "invalid argument bundling after -m", "modem type missing", o_modem,
     "Modem type for use with -l device", "Modem name as in SET MODEM TYPE command"},
    {'n', OACT, nullptr, nullptr, o_connect_after, "CONNECT after transferring files", nullptr},
    {'p', OV | OL, nullptr, "missing parity", o_parity, "Parity",
     "One of the following: even, odd, mark, none, space"},
    {'q', 0, nullptr, nullptr, o_quiet, "Quiet (suppress most messages)", nullptr},
    {'r', OACT, nullptr, nullptr, o_receive, "RECEIVE file(s)", nullptr},
    {'s', OL | OACT, "invalid argument bundling after -s", nullptr, o_send, "SEND file(s)",
     "One or more file specifications"},
    {'t', 0, nullptr, nullptr, o_turn, "XON Turnaround character for half-duplex connections",
     nullptr},
    {'v', OV, nullptr, "missing or bad window size", o_window, "Window size", "Number, 1 to 32"},
    {'w', 0, nullptr, nullptr, o_overwrite, "Incoming files Write over existing files", nullptr},
    {'x', OACT, nullptr, nullptr, o_server, "Be a Tolvex SERVER", nullptr},
    {'y', OV | OL, "invalid argument bundling after -y", "missing filename in -y", o_initfile,
     "Alternative initialization file", "File specification"},
    {'z', 0, nullptr, nullptr, o_foreground, "Force foreground behavior", nullptr},
};

// Returns a pointer into the static table, or null for an unknown letter. The first match wins, so
// a second row for a letter would never be reached.
const optdef *findopt(char c) {
    for (const auto &o : opttab)
        if (o.letter == c) return &o;
    return nullptr;
}

// ---- Personalities ----

// A lone "+" (or "+" and a control or blank): the rest of the line belongs to a script.
bool isplus(const char *a) { return a[0] == '+' && static_cast<unsigned char>(a[1]) <= ' '; }

// The last component of a remote path, or "index.html" when it has none.
std::string localname(const char *path) {
    // "/pub/a.txt" gives "a.txt", a name without a slash is returned whole, and "/pub/" or "/"
    // gives "index.html".
    const char *s = std::strrchr(path, '/');
    s = s ? s + 1 : path;
    return *s ? s : "index.html";
}

[[noreturn]] void http_connfail() {
    if (!quiet) vxxprintf("?HTTP Connection failed.\r\n");
    doexit(1, -1);
}

void http_connected(const char *host, const char *addr) {
    if (quiet) return;
    if (*addr) vxxprintf("Connected to %s [%s]\r\n", host, addr);
    else vxxprintf("Connected to %s\r\n", host);
}

// Closes the connection and ends the program: 0 only when the request and the close both
// succeeded (a failed request is a failure).
[[noreturn]] void http_finish(int rc) {
    int c = http_close();
    doexit(rc == 0 && c == 0 ? 0 : 1, -1);
}

// One -z security suboption; -1 after an error at the prompt.  "secure" asks for TLS on
// whatever port the command line names (the port of "https" when it names none).
int http_secopt(const char *text, bool &secure) {
    std::string sub = text, val;
    bool hasval = false;
    // Split at the first '=' only, so a value may hold further ones. hasval stays false for a bare
    // "cert", while "cert=" has a value that is empty.
    if (size_t eq = sub.find('='); eq != std::string::npos) {
        val = sub.substr(eq + 1);
        sub.erase(eq);
        hasval = true;
    }
    static const char *const known[] = {"cert", "certsok", "key", "secure", "verify"};
    int k = -1;
    for (int i = 0; i < 5; i++)
        if (sub == known[i]) k = i;
    // An unknown name is reported but isn't an error to the caller, so the rest of the command
    // line is still read.
    if (k < 0) {
        vxxprintf("?Invalid security option: \"%s\"\n", sub.c_str());
        return 0;
    }
    // The indices of cert, key and verify in known. They and the case labels below depend on the
    // order of that array and have to change with it.
    bool needsval = k == 0 || k == 2 || k == 4;
    if (needsval && (!hasval || val.empty())) return clerr("?Missing required value");
    vxxprintf("Security option: \"%s", sub.c_str());
    switch (k) {
    case 0: makestr(&ssl_rsa_cert_file, val.c_str()); break;
    case 1: ssl_certsok_flag = 1; break;
    case 2: makestr(&ssl_rsa_key_file, val.c_str()); break;
    case 3: secure = true; break;
    case 4:
        // A typo must not leave the connection unverified: only a number is taken.
        if (!alldigits(val.c_str())) return clerr(("?Bad number: " + val).c_str());
        // strtol stops at LONG_MAX on overflow and min brings that down to INT_MAX, so a huge
        // number stays large and can't wrap to 0, which would mean no verification.
        ssl_verify_flag = static_cast<int>(
            std::min(std::strtol(val.c_str(), nullptr, 10), static_cast<long>(INT_MAX)));
        break;
    }
    return 0;
}

[[noreturn]] void http_usage(int status) {
    vxxprintf("Usage: %s host [ options... ]\n", xarg0);
    std::fflush(stdout);
    conola(http_hlp);
    doexit(status, -1);
}

// Works in one of two ways. With a URL it connects, gets the document and ends the program.
// Otherwise it reads the words and options, connects, and carries out at most one action, which
// also ends the program. It returns 0 after an error at the prompt or when it has connected
// without an action.
int http_cmdlin() {
    constexpr const char *agent = "Tolvex";
    char addr[128] = "";
    if (haveurl) {
        // The codes serve only to tell the services apart here: a negative one is refused and 3
        // turns on TLS.
        int svc = -1;
        if (g_url.service) {
            if (!vxstrcmp(g_url.service, "http", -1, 0)) svc = 2;
            if (!vxstrcmp(g_url.service, "https", -1, 0)) svc = 3;
        }
        if (svc < 0) {
            vxxprintf("?Internal Error: HTTP command line processing\n");
            doexit(1, -1);
        }
        const char *host = g_url.hos ? g_url.hos : "";
        if (http_open(host, g_url.port ? g_url.port : g_url.service, svc == 3, addr,
                      sizeof addr) != 0)
            http_connfail();
        http_connected(host, addr);
        const char *path = g_url.path && *g_url.path ? g_url.path : "/";
        // Takes the local name from the path after the default is in, so a URL without a path is
        // saved as "index.html".
        std::string lname = localname(path);
        int rc = http_get(agent, nullptr, g_url.usr, g_url.psw, 0, lname.c_str(), path, 0);
        http_finish(rc);
    }

    std::string host, svc, user, pwd, lpath, rpath;
    bool secure = false;
    bool haveuser = false, havepwd = false;
    int act = 0;   // 'g' GET, 'p' PUT, 'h' HEAD
    for (xargv++, xargc--; xargc > 0; xargv++, xargc--) {
        clchkint();
        char *a = *xargv;
        if (*a != '-') {
            host = a;
            // The word after the host is the service or port unless it is empty or starts with
            // '-': in "myhost 8080 -g /a" svc becomes "8080". A later host word replaces the
            // earlier one.
            if (xargc > 1 && xargv[1][0] != '-' && xargv[1][0]) {
                xargv++;
                xargc--;
                svc = *xargv;
            }
            continue;
        }
        // Letters without a value can share an argument and one with a value may end it: "-qg /a"
        // works. "-gq" is refused, as the value has to follow as the next argument.
        for (const char *p = a + 1; *p; p++) {
            switch (*p) {
            case 'd':
                // A first -d opens the log; when it is already open, a further one adds
                // timestamps.
                if (deblog) debtim = 1;
                else debopn("debug.log", 0);
                continue;
            case 'q': quiet = 1; continue;
            case 'S':
            case 'Y': continue;
            case 'u':
            case 'P':
            case 'g':
            case 'p':
            case 'H':
            case 'l':
            case 'z': break;
            default: http_usage(0);   // -h and any letter not known here
            }
            if (p[1]) return stop("Invalid argument bundling");
            if (xargc < 2 || xargv[1][0] == '-') return stop("Missing argument");
            xargv++;
            // The outer loop then steps past the value. The inner one ends by itself, since the
            // bundling test has made sure that no letter follows.
            xargc--;
            const char *v = *xargv;
            switch (*p) {
            case 'u': user = v; haveuser = true; break;
            case 'P': pwd = v; havepwd = true; break;
            // GET, PUT and HEAD share act and rpath, so the last of them on the line is the one
            // carried out.
            case 'g': act = 'g'; rpath = v; break;
            case 'p': act = 'p'; rpath = v; break;
            case 'H': act = 'h'; rpath = v; break;
            case 'l': lpath = v; break;
            case 'z':
                if (http_secopt(v, secure) < 0) return 0;
                break;
            }
        }
    }
    if (host.empty()) return stop("No http host given");
    // -z secure changes the default service only. In the other direction, naming "https" turns TLS
    // on without the option.
    if (svc.empty()) svc = secure ? "https" : "http";
    if (svc == "https") secure = true;
    // GET and HEAD can take the local name from the remote path below; PUT has to be told which
    // file to send.
    if (act == 'p' && lpath.empty()) return stop("No local path for http PUT");
    if (act && rpath.empty()) return stop("No remote path for http action");
    if (http_open(host.c_str(), svc.c_str(), secure ? 1 : 0, addr, sizeof addr) != 0)
        http_connfail();
    http_connected(host.c_str(), addr);
    // With no action the connection is left open for use from the prompt.
    if (!act) return 0;
    if (lpath.empty()) lpath = localname(rpath.c_str());
    // rpath can't be empty here, since an action without a path was refused above. "docs/a.html"
    // becomes "/docs/a.html".
    if (rpath[0] != '/') rpath.insert(0, "/");
    // Null stands for an option that wasn't given, which keeps it apart from a name or password
    // given as an empty string.
    const char *u = haveuser ? user.c_str() : nullptr;
    const char *pw = havepwd ? pwd.c_str() : nullptr;
    int rc;
    if (act == 'p')
        rc = http_put(agent, nullptr, "text/HTML", u, pw, 0, lpath.c_str(), rpath.c_str(),
                      nullptr, 0);
    else if (act == 'h')
        rc = http_head(agent, nullptr, u, pw, 0, lpath.c_str(), rpath.c_str(), 0);
    else
        rc = http_get(agent, nullptr, u, pw, 0, lpath.c_str(), rpath.c_str(), 0);
    http_finish(rc);
}

// After an error of a personality's own options: 0 at the prompt, else the program's end.
int stop_or_exit() {
    if (what == 32) return 0;
    doexit(1, -1);
}

// Finds the host in a URL or among the words and options, then connects directly or through the
// directory. It returns 0 when connected, when no host was named, or after an option error at the
// prompt; a failed connection ends the program.
int ftp_args() {
    const char *port = nullptr;
    // Under this name a first word with a colon is a URL whatever its service: "host:port"
    // is one whose service is the host.
    if (!haveurl && xargc > 1 && xargv[1][0] != '-' && ftp_urlword(xargv[1]) &&
        urlparse(xargv[1], &g_url))
        haveurl = 1;
    if (haveurl && doftparg('U') < 0) return stop_or_exit();
    // A URL supplies everything, so the loop is then skipped and the remaining words aren't looked
    // at.
    for (xargv++, xargc--; !haveurl && xargc > 0; xargv++, xargc--) {
        clchkint();
        char *a = *xargv;
        if (*a == '-') {
            if (doftparg(a[1]) < 0) return stop_or_exit();
            continue;
        }
        makestr(&ftp_host, a);
        if (xargc > 1 && xargv[1][0] != '-' && xargv[1][0]) {
            xargv++;
            xargc--;
            port = *xargv;
        }
    }
    if (!ftp_host) return 0;
    std::string host = ftp_host;
    // As with -j, a leading '=' keeps the name out of the directory lookup, and is removed.
    if (host[0] == '=') {
        host.erase(0, 1);
    } else if (nnetdir > 0 && lunet(host.c_str()) > 0) {
        for (int i = 0; i < nhcount; i++) {
            // Entries of another network type, or with no address, are passed over. The 6 limits
            // the comparison to the length of "tcp/ip".
            if (!nh_p2[i] || vxstrcmp(nh_p2[i], "tcp/ip", 6, 0) || !nh_p[i]) continue;
            makestr(&ftp_host, nh_p[i]);
            if (!quiet) vxxprintf("Trying %s...\n", ftp_host);
            int r = xx_ftp(ftp_host, port);
            clchkint();
            if (r > 0) break;
        }
        // The outcome is judged by the connection itself and not by the last result, as every
        // entry may have been skipped.
        if (ftpisconnected()) return 0;
        doexit(1, -1);
    }
    makestr(&ftp_host, host.c_str());
    int r = xx_ftp(ftp_host, port);
    clchkint();
    // With ftp_cmdlin below 2 a connection that stands is enough, even if xx_ftp reported a
    // failure; from 2 on xx_ftp must have succeeded as well.
    if ((r > 0 || ftp_cmdlin < 2) && ftpisconnected()) return 0;
    doexit(1, -1);
}

// Handles options up to the first host word, opens that host and returns, so words after the host
// and its port are never read as options. "=" or "--" before a host ends the scan without a
// connection.
int telnet_args() {
    for (xargv++, xargc--; xargc > 0; xargv++, xargc--) {
        clchkint();
        char *a = *xargv;
        if (*a == '=' || !std::strcmp(a, "--")) return 0;
        if (*a == '-') {
            if (dotnarg(a[1]) < 0) return stop_or_exit();
            continue;
        }
        std::string name = a, dirport;
        // Only the first directory entry is looked at. Its address replaces the name when it is
        // the sole one; with several, the name stays as typed and goes to ttopen.
        if (nnetdir > 0 && !haveurl && lunet(a) > 0 && nh_p2[0] &&
            !vxstrcmp(nh_p2[0], "tcp/ip", 6, 0)) {
            if (nhcount == 1 && nh_p[0]) name = nh_p[0];
            if (nh_px[0][0]) dirport = nh_px[0][0];
        }
        // A port on the command line wins over the one from the directory: "myhost 2000" opens
        // "myhost:2000".
        if (xargc > 1 && !haveurl) name += std::string(":") + xargv[1];
        else if (!dirport.empty()) name += ":" + dirport;
        vxstrncpy(ttname, name.c_str(), sizeof ttname);
        local = 1;
        nettype = 1;
        mdmtyp = -1;
        int r = ttopen(ttname, &local, mdmtyp, 0);
        clchkint();
        if (r < 0) return stop("can't open host connection");
        vxstrncpy(ttname, ttgname(), sizeof ttname);
        network = 1;
        dolognet();
        // These are set only once the connection stands, so after a failed open the prompt keeps
        // its messages and doesn't close with the connection.
        stayflg = tn_exit = quiet = exitonclose = 1;
        reliable = xreliable = setreliable = cflg = 1;
        run_on_open();
        haveline = 1;
        return 0;
    }
    return 0;
}

// The checks after the normal personality's options; -1 after an error at the prompt.
int cmdlin_checks() {
    // A server started by -A may have no line of its own and no action but 'x'. What broke the
    // rule is printed before the error.
    if (inserver && what == 0) {
        if (local) {
            vxxprintf("local\r\n");
            if (action) vxxprintf("action=%c\r\n", action);
            return clerr("No actions or connections allowed with -A");
        }
        if (action && action != 'x') {
            vxxprintf("action=%c\r\n", action);
            return clerr("No actions or connections allowed with -A");
        }
    }
    // CONNECT needs a line of its own; without one the program would be connecting to the terminal
    // it runs on.
    if (!local && (cflg || action == 'c')) return clerr("-l or -j or -X required");
    if (cmarg2 && *cmarg2) {
        if (action != 'r' && action != 's' && action != 'v')
            return clerr("-a without -s, -r, or -g");
        if (action == 'r' || action == 'v') {
            // A directory as the as-name means "put the files there": the program changes into it
            // and clears the name, so the files keep their own names. This moves the working
            // directory for everything that follows.
            if (isdir(cmarg2)) {
                if (!zchdir(cmarg2)) return clerr("can't change to '-a' directory");
                cmarg2 = const_cast<char *>("");
            } else if (zchko(cmarg2) < 0) {
                return clerr("write access to -a file denied");
            }
        }
    }
    // In remote mode the terminal also carries the protocol, so file data written to it would get
    // mixed up with the packets.
    if (action == 'v' && stdouf && !local && is_a_tty(1))
        return clerr("unredirected -k can only be used in local mode");
    return 0;
}

// Puts back the SIGINT handler cmdlin found.
struct cl_sigint {
    sig_handler saved;
    // The handler is in place before cl_active is set, and the destructor clears the flag before
    // it puts the old handler back, so the flag is never set without the handler.
    cl_sigint() : saved(vxsignal(SIGINT, cl_int)) { cl_active = 1; }
    ~cl_sigint() {
        cl_active = 0;
        vxsignal(SIGINT, saved);
    }
};

// Reads the options and returns the action for the caller to start, or 0 when there is none or an
// error was reported at the prompt.
int normal_args() {
    xargv++;
    xargc--;
    if (xargc > 0 && **xargv != '-') {
        if (isplus(*xargv)) return 0;
        // The first word is skipped only while it is marked as the command file. Clearing the mark
        // keeps a later call from dropping a word that isn't one.
        if (cfilef) {
            xargv++;
            xargc--;
            cfilef = 0;
        }
    }
    // "=" (or "--", or a lone "+") ends the options; the words after it belong to the
    // script, and the options before it still take effect.
    for (; xargc > 0; xargv++, xargc--) {
        clchkint();
        char *a = *xargv;
        if (*a == '=' || !std::strcmp(a, "--") || isplus(a)) break;
        if (*a == '-') {
            // doarg works from xargv and moves it past the values it takes, so the step of this
            // loop lands on the next unread argument.
            if (doarg(a[1]) < 0) {
                if (what == 32) return 0;
                doexit(1, -1);
            }
            continue;
        }
        if (haveurl) continue;
        std::string shown = a;
        // A word of up to 30 characters is shown whole; a longer one is cut to its first 28 and
        // three dots.
        if (shown.size() > 30) shown = shown.substr(0, 28) + "...";
        std::string msg = std::string("invalid command-line option, type \"") +
                          (myname ? myname : "tolvex") + " -h\" for help";
        fatal2(shown.c_str(), msg.c_str());
        return 0;
    }
    // Done after the loop because options may come in either order: "-a name -r" and "-r -a name"
    // are both valid, and only the end shows which action there is.
    if (cmdlin_checks() < 0) return 0;
    if (action == 'r' || action == 's' || action == 'v' || action == 'x') {
        // The order matters: a local line turns the transfer display on, then output to standard
        // output or quiet turns it off again, so it can't get into the file data.
        if (local) displa = 1;
        if (stdouf) {
            displa = 0;
            quiet = 1;
        }
        if (quiet) displa = 0;
    }
    dodebug(DEB_NUM, "cmdlin action", nullptr, action);
    return action;
}

}  // namespace

void iniopthlp() {
    // Entries without a row stay null, which is how usage knows to pass over them.
    for (int i = 0; i < 128; i++) {
        opthlp[i] = arghlp[i] = nullptr;
        optact[i] = 0;
    }
    for (const auto &o : opttab) {
        int c = static_cast<unsigned char>(o.letter);
        opthlp[c] = o.help;
        arghlp[c] = o.arghelp;
        optact[c] = (o.flags & OACT) ? 1 : 0;
    }
    inixopthlp();
}

// Handles one argument with all its letters. The parameter isn't used; the text is read from
// xargv. A negative result means that an error was reported, and letters before the bad one have
// already taken effect.
int doarg(char) {
    if (inserver) dofast();
    char *arg = *xargv;
    // xp stays in the original argument even after a value has moved xargv on. For "-vC 4 text" v
    // takes "4", then C takes "text".
    for (const char *xp = arg + 1; *xp; xp++) {
        clchkint();
        char c = *xp;
        if (c == '-') {
            // The whole argument is an extended option, acted on in this pass or not.
            if (doxarg(arg, 0) < 0) return clerr("Extended option error");
            return 0;
        }
        if (c == '+') return 0;   // the rest was for the pre-scan
        dodebug(DEB_CHAR, "doarg", nullptr, c);
        const optdef *o = findopt(c);
        if (!o) {
            fatal2(arg, "invalid command-line option, type \"tolvex -h\" for help");
            return -1;
        }
        // Tested before a value is taken, so a bad bundle such as "-gi" leaves xargv where it was.
        if ((o->flags & OL) && xp[1])
            return clerr(o->bundling ? o->bundling : "invalid argument bundling");
        char *value = nullptr;
        if (o->flags & OV) {
            // A value can't begin with '-', so a forgotten one is reported and the next option
            // isn't swallowed. An empty value does pass, and the handler has to deal with it.
            if (xargc < 2 || xargv[1][0] == '-') return clerr(o->missing);
            xargv++;
            xargc--;
            value = *xargv;
        }
        if (o->fn(value) < 0) return -1;
    }
    return 0;
}

int cmdlin() {
    // Both point to a constant, so they are never null but must not be written through. Resetting
    // them on every call keeps values of an earlier command line out of this one.
    cmarg = cmarg2 = const_cast<char *>("");
    action = 0;
    cflg = 0;
    // Lives until the function returns, so it covers the last clchkint too. An interrupt is acted
    // on at the clchkint calls between steps.
    cl_sigint guard;
    int r = 0;
    switch (howcalled) {
    case I_AM_HTTP: r = http_cmdlin(); break;
    case I_AM_FTP: r = ftp_args(); break;
    case I_AM_TELNET: r = telnet_args(); break;
    // This personality has no options to read here, so the result stays 0.
    case I_AM_SSHSUB: break;
    default: r = normal_args(); break;
    }
    clchkint();   // one that came after the last step still ends the program
    return r;
}
