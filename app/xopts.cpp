// Extended options, SET ZTV and the Telnet personality's letters (see xopts.h).
#include "app/xopts.h"

#include <cstring>
#include <string>

#include "charsets/csets.h"
#include "connect/telnet.h"
#include "app/cmdlin.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "core/ztvdb.h"
#include "interp/cmdfiles.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "security/encrypt.h"
#include "security/tls.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "core/keywords.h"

// A digit keeps its own value wherever this table is used. "--anonymous:3" therefore stores 3 in
// vxxanon rather than 1, and SET ZTV SYSLOG 4 takes the same entry as level 4. Code that reads
// such a setting should test for nonzero, not for 1.
const keyword_entry oktab[] = {
    {"0", 0, 0}, {"1", 1, 0}, {"2", 2, 0}, {"3", 3, 0}, {"4", 4, 0},
    {"5", 5, 0}, {"6", 6, 0}, {"7", 7, 0}, {"8", 8, 0}, {"9", 9, 0},
    {"false", 0, 0}, {"no", 0, 0}, {"off", 0, 0}, {"ok", 1, 0}, {"on", 1, 0},
    {"true", 1, 0}, {"yes", 1, 0},
};
const int noktab = static_cast<int>(std::size(oktab));

namespace {

// Each row is copied by inixopthlp into the slot numbered by value, so the order of the rows has
// no effect on the output. An option without a row, such as XA_VERS, still works but is left out
// of the --help listing.
struct xhelp {
    int value;
    const char *opt, *desc;
};
constexpr xhelp xhelptab[] = {
    {XA_ANON, "--anonymous:{on,off} [ZTVD only]", "Whether to allow anonymous ZTVD logins"},
    {XA_BANFIL, "--bannerfile:<filename>", "File to display upon startup or ZTVD login"},
    {XA_CDFIL, "--cdfile:<filename>", "File to display when server changes directory"},
    {XA_CDMSG, "--cdmessage:{on,off}", "Whether to display CD message file"},
    {XA_HELP, "--help", "Print this help text about extended options"},
    {XA_HLPFIL, "--helpfile:<filename>", "File containing custom info for HELP command"},
    {XA_XFRFIL, "--xferfile:<filename> [ZTVD only]", "Name of ftpd-like logfile."},
    {XA_XFRLOG, "--xferlog:{on,off} [ZTVD only]", "Whether to keep an ftpd-like logfile."},
    {XA_INIFIL, "--initfile:<filename> [ZTVD only]", "Initialization file for anonymous users."},
    {XA_ROOT, "--root:<directory> [ZTVD only]", "File-system root for anonymous users."},
    {XA_SYSLOG, "--syslog:<digit> [ZTVD only]", "Syslog recording level, 0-6."},
    {XA_USRFIL, "--userfile:<filename> [ZTVD only]", "Forbidden user file."},
    {XA_WTMPFIL, "--wtmpfile:<filename> [ZTVD only]", "Name of wtmp logfile."},
    {XA_WTMPLOG, "--wtmplog:{on,off} [ZTVD only]", "Whether to keep a wtmp logfile."},
    {XA_TIMO, "--timeout:<seconds> [ZTVD only]",
     "How long to wait for login before closing the connection."},
    {XA_NOIN, "--nointerrupts", "Disable keyboard interrupts."},
    {XA_DBAS, "--database:{on,off}", "Enable/Disable ZTVD database (ZTVD only)"},
    {XA_DBFI, "--dbfile:<filename>", "Specify ZTVD database file (ZTVD only)"},
    {XA_PRIV, "--privid:{on,off} [ZTVD only]", "Whether to allow privileged IDs to login to ZTVD"},
    {XA_NPRM, "--noperms", "Disable file-transfer Permissions attribute."},
    {XA_TERM, "--termtype:name", "Choose terminal type."},
    {XA_CSET, "--rcharset:name", "Name of remote terminal character set."},
    {XA_USER, "--user:name", "Username."},
};

// A file or directory setting: the full name when one can be formed, else as given.
void setfull(char **p, const char *name) {
    char full[4097];
    fnfp_info *f = zfnqfp(name, sizeof full, full);
    makestr(p, f && full[0] ? full : name);
}

// The database file and its directory; false (nothing changed) without a full name.
bool setdbfile(const char *name) {
    char full[4097];
    fnfp_info *f = zfnqfp(name, sizeof full, full);
    if (!f || !full[0]) return false;
    makestr(&dbfile, full);
    std::string dir(full);
    size_t slash = dir.rfind('/');
    // The directory keeps its trailing slash: for "/var/db/ztv.db" the last slash is at index 7
    // and substr(0, 8) gives "/var/db/".
    makestr(&dbdir, slash == std::string::npos ? "" : dir.substr(0, slash + 1).c_str());
    // Naming a database file also switches the database on, so an earlier "--database:off" is
    // undone by a later "--dbfile:name". To name a file and keep the database off, the off setting
    // has to come last.
    dbenabled = 1;
    return true;
}

void setcdfiles(const char *list) {
    makestr(&cdmsgstr, list);
    // All the old entries are cleared before the new list is split, so a shorter list does not
    // depend on makelist to remove names left by a longer one. At most 8 names are kept, and
    // sho_ztv stops at the first null entry.
    for (char *&f : cdmsgfile) makestr(&f, nullptr);
    makelist(cdmsgstr, cdmsgfile, 8);
}

// A syslog level chosen by the user: at most 6 outside service mode; above 8 the debug
// records also go to a debug log.
void setsyslevel(int level) {
    // The clamp has to come before the store and the debug log test. Level 9 outside service mode
    // becomes 6 and opens no log; in service mode it stays 9 and opens "debug.log" unless one is
    // already open.
    if (!inserver && level > 6) level = 6;
    vxxsyslog = level;
    if (level > 8 && !deblog) debopn("debug.log", 0);
}

int onoff(const char *v) {
    // Every negative lookup result, whatever its cause, is folded into -1, so callers need just
    // one test. Digits pass through with their value, "7" giving 7.
    int x = lookup(oktab, v, noktab, nullptr);
    return x < 0 ? -1 : x;
}

bool alldigits(const char *v) {
    // Empty text is not a number, which makes digits return -1 for it instead of 0.
    if (!*v) return false;
    for (const char *p = v; *p; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The value of an all-digit text, -1 when it is not one or passes max.
long digits(const char *v, long max) {
    if (!alldigits(v)) return -1;
    long n = 0;
    for (const char *p = v; *p; p++) {
        n = n * 10 + (*p - '0');
        // Testing after each digit keeps n from overflowing however long the text is: n is at most
        // max before the next multiplication. With max 7200, "7201" runs 7, 72, 720, 7201 and is
        // refused at the last step, while "0030" gives 30.
        if (n > max) return -1;
    }
    return n;
}

int xhelp_exit() {
    // When stayflg is set or what is 32 the program goes on, and the 0 returned here becomes
    // doxarg's result, meaning the option was handled.
    if (!stayflg && what != 32) doexit(0, -1);
    return 0;
}

}  // namespace

void inixopthlp() {
    // Every slot is emptied first, so one without a table row stays null, and the XA_HELP loop
    // relies on that to skip it. Each value in xhelptab must be below XARGSLOTS, because it is
    // used as an index without a check.
    for (int i = 0; i < XARGSLOTS; i++) xopthlp[i] = xarghlp[i] = nullptr;
    for (const auto &h : xhelptab) {
        xopthlp[h.value] = h.opt;
        xarghlp[h.value] = h.desc;
    }
}

// The argument is cut into a name and an optional value. For "--timeout:30", p points at
// "timeout:30", n stops at 7 on the colon, the name is "timeout" and v is "30". The same argument
// may be offered in both passes, since it acts in one of them and returns 0 in the other.
int doxarg(const char *arg, int prescan) {
    if (!arg || arg[0] != '-' || (arg[1] != '-' && arg[1] != '+')) return -1;
    const bool plus = arg[1] == '+';
    const char *p = arg + 2;
    size_t n = 0;
    while (p[n] && static_cast<unsigned char>(p[n]) >= ' ' && p[n] != ':' && p[n] != '=') n++;
    if (n == 0 || n > 31) return -1;
    std::string name(p, n);
    int idx = -1;
    // The return value selects the action in the switch below, while idx is the position in
    // xargtab, needed to reach the entry's flags. The two numbers are not interchangeable.
    int x = lookup(xargtab, name.c_str(), nxargtab, &idx);
    if (x < 0 || idx < 0) return -1;
    const int flags = xargtab[idx].flags;
    // An option belongs to the early pass when its table entry has flag 32 or when it is written
    // with "-+" instead of "--". The pass is checked before the value, so a bad value is reported
    // just in the pass where the option acts.
    const bool prescan_only = (flags & 32) || plus;
    if (prescan_only != (prescan != 0)) return 0;
    const bool hasval = p[n] == ':' || p[n] == '=';
    // Flag 8 marks an option that takes a value. A missing separator is an error for such an
    // option, and so is a separator on an option without the flag. An empty value as in "--name:"
    // is refused too, so v is not empty for any option with flag 8.
    if (((flags & 8) != 0) != hasval) return -1;
    const char *v = hasval ? p + n + 1 : "";
    if ((flags & 8) && !*v) return -1;

    int y;
    switch (x) {
    case XA_ANON:
    case XA_CDMSG:
    case XA_DBAS:
    case XA_PRIV:
    case XA_WTMPLOG:
    case XA_XFRLOG:
        // The six switches share one parse of the value. The inner default can only mean
        // XA_XFRLOG, because the outer labels admit no other remaining case; a new switch added
        // above needs its own inner label.
        if ((y = onoff(v)) < 0) return -1;
        switch (x) {
        case XA_ANON: vxxanon = y; break;
        case XA_CDMSG: srvcdmsg = y; break;
        case XA_DBAS: dbenabled = y; break;
        case XA_PRIV: vxxpriv = y; break;
        case XA_WTMPLOG: vxxwtmp = y; break;
        default: xferlog = y; break;
        }
        return 0;
    case XA_BANFIL: setfull(&bannerfile, v); return 0;
    case XA_HLPFIL: setfull(&helpfile, v); return 0;
    case XA_INIFIL: setfull(&anonfile, v); return 0;
    case XA_ROOT: setfull(&anonroot, v); return 0;
    case XA_USRFIL: setfull(&userfile, v); return 0;
    case XA_WTMPFIL: setfull(&wtmpfile, v); return 0;
    case XA_XFRFIL:
        setfull(&xferfile, v);
        // Naming a transfer log also turns logging on, so "--xferlog:off" has an effect only when
        // it comes after "--xferfile".
        xferlog = 1;
        return 0;
    case XA_CDFIL: setcdfiles(v); return 0;
    case XA_DBFI: setdbfile(v); return 0;
    case XA_CSET: {
        int cs = lookup(ttcstab, v, ntermc, nullptr);
        if (cs < 0) return -1;
        setremcharset(cs);
        return 0;
    }
    case XA_SYSLOG:
        // The first character decides how the value is read. "6x" goes to digits and is refused
        // there rather than tried as a word, while "on" becomes level 6 and "off" level 0.
        if (*v >= '0' && *v <= '9') {
            long level = digits(v, 1000);
            if (level < 0) return -1;
            setsyslevel(static_cast<int>(level));
        } else {
            if ((y = onoff(v)) < 0) return -1;
            setsyslevel(y ? 6 : 0);
        }
        return 0;
    case XA_TIMO: {
        long t = digits(v, 7200);
        if (t < 0) return -1;
        logintimo = static_cast<int>(t);
        return 0;
    }
    case XA_NOIN:
        cmdint = 0;
        suspend = 0;
        return 0;
    case XA_NPRM:
        atlpri = atlpro = atgpri = atgpro = 0;
        return 0;
    case XA_TERM: makestr(&tn_term, v); return 0;
    case XA_USER:
        // In service mode the option is accepted but has no effect, so the name in uidbuf when
        // ztvlogin starts does not come from here.
        if (!inserver) {
            vxstrncpy(uidbuf, v, sizeof uidbuf);
            haveftpuid = 1;
        }
        return 0;
    case XA_HELP:
        for (int i = 0; i < XARGSLOTS; i++)
            if (xopthlp[i] && xarghlp[i]) vxxprintf("%s\n   %s\n\n", xopthlp[i], xarghlp[i]);
        return xhelp_exit();
    case XA_VERS:
        vxxprintf("%s", vx_s_ver);
        if (vx_s_xver && *vx_s_xver) vxxprintf(" [%s]\n", vx_s_xver);
        vxxprintf("\n");
        return xhelp_exit();
    default: return -1;
    }
}

// ---- SET ZTV -----------------------------------------------------------------------

enum {
    // The values must differ across ztvtab and ztvanontab, because setztv puts the result of
    // either table in the same variable and switches on it once. That is why "initfile" is 19 at
    // the top level but 5 after "anonymous".
    ZT_ANON = 0, ZT_BANF = 1, ZT_CDFI = 2, ZT_CDMS = 3, ZT_HELP = 4, ZT_ANIN = 5, ZT_USRF = 6,
    ZT_XFRL = 7, ZT_XFRF = 8, ZT_DBAS = 9, ZT_DBFI = 10, ZT_PRIV = 12, ZT_ROOT = 13,
    ZT_TIMO = 14, ZT_WTMF = 15, ZT_WTML = 16, ZT_SRVO = 17, ZT_NOIN = 18, ZT_INIT = 19,
    ZT_ALOG = 20, ZT_SYSL = 23,
};

const keyword_entry ztvtab[] = {
    {"anonymous", ZT_ANON, 0}, {"bannerfile", ZT_BANF, 0}, {"cdfile", ZT_CDFI, 0},
    {"cdmessage", ZT_CDMS, 0}, {"cdmsg", ZT_CDMS, KW_INVISIBLE}, {"database", ZT_DBAS, 0},
    {"dbfile", ZT_DBFI, 0},    {"helpfile", ZT_HELP, 0},   {"initfile", ZT_INIT, 0},
    {"no-initfile", ZT_NOIN, 0}, {"privid", ZT_PRIV, 0},  {"server-only", ZT_SRVO, 0},
    {"syslog", ZT_SYSL, 0},    {"timeout", ZT_TIMO, 0},    {"userfile", ZT_USRF, 0},
    {"wtmpfile", ZT_WTMF, 0},  {"wtmplog", ZT_WTML, 0},    {"xferfile", ZT_XFRF, 0},
    {"xferlog", ZT_XFRL, 0},
};
const int nztvtab = static_cast<int>(std::size(ztvtab));

namespace {
const keyword_entry ztvanontab[] = {
    {"initfile", ZT_ANIN, 0}, {"login", ZT_ALOG, 0}, {"root", ZT_ROOT, 0}};
const int nztvanontab = static_cast<int>(std::size(ztvanontab));

// An existing file name, fully qualified into *out; "" for an empty field.
int ztvfile(std::string &out) {
    // A result of -3 from cmifi means the field was left empty and is turned into "", which setztv
    // takes as "leave the setting alone". Other negative results go back to the caller unchanged.
    // The name is copied into out before cmcfm parses further, so the parser's pointer is not
    // needed afterwards.
    char *s = nullptr;
    int wild = 0;
    int x = cmifi("Filename", "", &s, &wild, xxstring);
    if (x == -3) {
        out.clear();
    } else if (x < 0) {
        return x;
    } else if (wild) {
        vxxprintf("?Wildcards not allowed\n");
        return -9;
    } else {
        char full[4097];
        fnfp_info *f = zfnqfp(s, sizeof full, full);
        out = f && full[0] ? full : s;
    }
    return cmcfm();
}

// The setting changes only while the service configuration file may still set it.
int ztvdone() {
    // The callers have tested ztvdcf and stored the value before they come here, so what remains
    // is to set success: 1 in service mode, 0 outside it.
    if (ztvdcf) return success = 0;
    return success = inserver ? 1 : 0;
}
}  // namespace

// Each setting reads its whole line, including the end of the command, before ztvdcf is tested. A
// refused command is therefore fully consumed and its syntax errors are still reported; the
// refusal itself is success = 0, not a parse error. Nothing may be stored before that test.
int setztv() {
    int x = cmkey(ztvtab, nztvtab, "", "", xxstring);
    if (x < 0) return x;
    if (x == ZT_ANON) {
        // The second keyword replaces the first in x, so "anonymous root" arrives at the switch as
        // ZT_ROOT and needs no nested switch of its own.
        if ((x = cmkey(ztvanontab, nztvanontab, "", "", xxstring)) < 0) return x;
    }
    std::string text;
    int y = 0;
    switch (x) {
    case ZT_BANF:
    case ZT_HELP:
    case ZT_ANIN:
    case ZT_USRF:
    case ZT_WTMF:
    case ZT_XFRF:
    case ZT_DBFI: {
        if ((y = ztvfile(text)) < 0) return y;
        if (ztvdcf) return success = 0;
        if (!text.empty()) {
            const char *t = text.c_str();
            switch (x) {
            case ZT_BANF: makestr(&bannerfile, t); break;
            case ZT_HELP: makestr(&helpfile, t); break;
            case ZT_ANIN: makestr(&anonfile, t); break;
            case ZT_USRF: makestr(&userfile, t); break;
            case ZT_WTMF: makestr(&wtmpfile, t); break;
            case ZT_XFRF:
                makestr(&xferfile, t);
                xferlog = 1;
                break;
            default:
                if (!setdbfile(t)) return success = 0;
                break;
            }
        }
        return ztvdone();
    }
    case ZT_CDFI: {
        char *s = nullptr;
        if ((y = cmtxt("list of cd message file names", "READ.ME", &s, xxstring)) < 0) return y;
        if (ztvdcf) return success = 0;
        setcdfiles(s);
        return ztvdone();
    }
    case ZT_ROOT: {
        char *s = nullptr;
        if ((y = cmdir("Name of disk and/or directory", "", &s, xxstring)) < 0) return y;
        // The directory is copied before cmcfm goes on parsing, so the value stored later does not
        // rely on the parser's buffer.
        std::string dir = s;
        if ((y = cmcfm()) < 0) return y;
        if (ztvdcf) return success = 0;
        setfull(&anonroot, dir.c_str());
        return ztvdone();
    }
    case ZT_INIT: {
        char *s = nullptr;
        if ((y = cmtxt("Alternate init file specification", "", &s, xxstring)) < 0) return y;
        if (ztvdcf) return success = 0;
        // Unlike the other names, this one is copied into the buffer tolvrc already points to, so
        // there must be one, and it must hold the 4096 bytes given as the limit. The name is
        // stored as typed, without being qualified.
        if (!tolvrc) return success = 0;
        vxstrncpy(tolvrc, s, 4096);
        rcflag = 1;
        return ztvdone();
    }
    case ZT_TIMO: {
        int n = 0;
        if ((y = cmnum("login timeout, seconds", "0", 10, &n, xxstring)) < 0) return y;
        // The range matches the limit that --timeout gives to digits, so both ways of setting
        // logintimo accept the same values. With 0, the elapsed-time test in ztvlogin's loop is
        // skipped.
        if (n < 0 || n > 7200) {
            vxxprintf("?Value must be between 0 and 7200\r\n");
            return -9;
        }
        if ((y = cmcfm()) < 0) return y;
        if (ztvdcf) return success = 0;
        logintimo = n;
        return ztvdone();
    }
    case ZT_SYSL: {
        if ((y = cmkey(oktab, noktab, "", "", xxstring)) < 0) return y;
        int level = y;
        if ((y = cmcfm()) < 0) return y;
        if (ztvdcf) return success = 0;
        setsyslevel(level);
        return ztvdone();
    }
    default: {
        if ((y = cmkey(oktab, noktab, "", "no", xxstring)) < 0) return y;
        int on = y;
        if ((y = cmcfm()) < 0) return y;
        if (ztvdcf) return success = 0;
        switch (x) {
        case ZT_ALOG: vxxanon = on; break;
        case ZT_CDMS: srvcdmsg = on; break;
        case ZT_DBAS: dbenabled = on; break;
        case ZT_PRIV: vxxpriv = on; break;
        case ZT_SRVO: arg_x = on; break;
        case ZT_NOIN: noinit = on; break;
        case ZT_WTML: vxxwtmp = on; break;
        case ZT_XFRL: xferlog = on; break;
        default: return -2;
        }
        return ztvdone();
    }
    }
}

// ---- The Telnet personality's option letters -------------------------------------------

namespace {
// These are the Telnet protocol's own option numbers, and they index telopt_states directly.
enum { TO_BINARY = 0, TO_AUTH = 37, TO_ENCRYPT = 38, TO_FORWARDX = 49 };

// The value of k, l or T: the next argument, which the letter must end.
const char *tnvalue(const char *p, const char *missing) {
    // The letter must be the last in its argument: "-8l name" works, but "-lname" is refused as
    // bundling. A next argument that starts with '-' counts as a missing value. On success xargv
    // and xargc have moved on to the value, so it is already consumed when dotnarg returns.
    if (p[1]) {
        clerr("invalid argument bundling");
        return nullptr;
    }
    if (xargc < 2 || !xargv[1] || xargv[1][0] == '-') {
        clerr(missing);
        return nullptr;
    }
    xargv++;
    xargc--;
    return *xargv;
}
}  // namespace

int dotnarg(char) {
    const char *arg = *xargv;
    // Letters act from left to right and a later one overrides an earlier one: "-aK" leaves the
    // authentication mode at TN_NG_RF, "-Ka" at TN_NG_MU. The letters k, l and T return at once,
    // because tnvalue has made sure that nothing follows them.
    for (const char *p = arg + 1; *p; p++) {
        const char *v;
        switch (*p) {
        case '-':
        case '+': return clerr("Extended options not configured");
        case '8':
            telopt_states[TO_BINARY].def_me_mode = telopt_states[TO_BINARY].def_u_mode = TN_NG_MU;
            parity = 0;
            // With parity off and both masks at 255, all eight bits of a byte get through, which
            // binary mode in both directions needs.
            cmdmsk = cmask = 255;
            break;
        case 'a': telopt_states[TO_AUTH].def_me_mode = TN_NG_MU; break;
        case 'd':
            if (!deblog) debopn("debug.log", 0);
            break;
        case 'D': telopt_states[TO_FORWARDX].def_u_mode = TN_NG_RF; break;
        case 'E': tt_escape = 0; break;
        case 'f': forward_flag = 1; break;
        case 'h':
            usage();
            doexit(0, -1);
            return 0;
        case 'k':
            if (!(v = tnvalue(p, "missing realm"))) return -1;
            if (std::strlen(v) >= 64) return clerr("realm too long");
            makestr(&krb5_d_realm, v);
            makestr(&krb4_d_realm, v);
            return 0;
        case 'K':
            telopt_states[TO_AUTH].def_me_mode = TN_NG_RF;
            // The user name is dropped as well, so a name given by an earlier "-l" does not
            // survive "-K".
            uidbuf[0] = '\0';
            break;
        case 'l':
            if (!(v = tnvalue(p, "missing username"))) return -1;
            // The length is tested before the copy, so a name of 64 characters or more is an error
            // instead of being silently cut.
            if (std::strlen(v) >= 64) return clerr("username too long");
            vxstrncpy(uidbuf, v, sizeof uidbuf);
            telopt_states[TO_AUTH].def_me_mode = TN_NG_MU;
            return 0;
        case 'L': telopt_states[TO_BINARY].def_me_mode = TN_NG_MU; break;
        case 'T': {
            if (!(v = tnvalue(p, "missing cert=, key=, crlfile=, crldir=, or cipher="))) return -1;
            struct tparam { const char *word; char **setting; };
            const tparam params[] = {{"cert=", &ssl_rsa_cert_file}, {"key=", &ssl_rsa_key_file},
                                     {"crlfile=", &ssl_crl_file},   {"crldir=", &ssl_crl_dir},
                                     {"cipher=", &ssl_cipher_list}};
            for (const auto &t : params) {
                // The word must match as a prefix, with its '=' included. For "cert=/etc/a.pem" n
                // is 5 and the stored value is "/etc/a.pem". The table holds the addresses of the
                // global pointers so that makestr can replace them.
                size_t n = std::strlen(t.word);
                if (std::strncmp(v, t.word, n) == 0) {
                    makestr(t.setting, v + n);
                    return 0;
                }
            }
            return clerr("invalid parameter");
        }
        case 'x':
            telopt_states[TO_ENCRYPT].def_me_mode = telopt_states[TO_ENCRYPT].def_u_mode = TN_NG_MU;
            break;
        default:
            fatal2(arg, "invalid command-line option, type \"telnet -h\" for help");
            return -1;
        }
    }
    return 0;
}
