// The built-in variables: `nvlook` computes the value of \v(name) anew at each reference,
// from the interpreter, the line, the last transfer, the system and the settings of the
// other subsystems (those of the floors above through `nv_floorops`); also `homepath` and
// `vxgetpid`.
//
// Numbers and composed texts are written into `vvbuf` (every copy bounded); other values
// point straight at the global or constant that holds them.  Values that came from outside
// (INPUT, a REMOTE QUERY, a peer) are handed back as they stand and never evaluated again.
#include "interp/builtins.h"

#include "charsets/csets.h"
#include "interp/filechan.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/bicodes.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/dates.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interp/sexpr.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "core/keywords.h"

#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each numeric or composed value overwrites this one buffer, so code that needs two such values at
// once has to copy the first before asking for the second.
char vvbuf[VVBUFSIZ] = "";
char *myhome = nullptr;

// The returned pointer is vvbuf itself. Any long fits easily, so the text is not cut.
const char *nvnum(long n) {
    std::snprintf(vvbuf, sizeof vvbuf, "%ld", n);
    return vvbuf;
}

namespace {

// The error text has its own buffer because nvlook composes it before evaluating the name, and
// that evaluation writes into vvbuf.
char embuf[129];

// Lets settings that may be unset be returned directly. An unset one reads as empty text, since a
// NULL result is how the date and time variables report an unreadable clock.
const char *nz(const char *s) { return s ? s : ""; }

// Stands in for a floor that has not registered. It returns empty text rather than NULL, which
// tmpdirname relies on when it reads the first character of its setting.
const char *nofloor(int) { return ""; }

// All four pointers start out callable, so value() calls through them without a null test.
// nv_register must keep it so.
nv_floorops floorvars = {nofloor, nofloor, nofloor, nofloor};

// Copies into vvbuf, cut to its size, for a value that must be altered before it is returned; the
// source text stays untouched.
const char *put(const char *s) {
    vxstrncpy(vvbuf, nz(s), sizeof vvbuf);
    return vvbuf;
}

// The text with "/" appended unless it ends in one; a text that would not fit in vvbuf
// with the slash is given whole as it stands.
const char *withslash(const char *s) {
    s = nz(s);
    size_t n = std::strlen(s);
    // An empty text stays empty: adding a slash would turn "unset" into the root directory. The
    // length test also keeps s[n - 1] inside the text.
    if (!n || s[n - 1] == '/') return s;
    if (n >= 1023) return s;
    std::snprintf(vvbuf, sizeof vvbuf, "%s/", s);
    return vvbuf;
}

// Both flags are needed: isguest has no effect outside server mode. For a guest, the process id,
// processor, platform and uname variables read as empty.
bool guest() { return inserver && isguest; }

// The C-library time text of now, or "" when the clock can't be read.
const char *clocktext() {
    // t starts as NULL so that a ztime call that sets nothing is noticed. The length test covers
    // the fixed layout "Thu Oct 24 09:05:07 2002", 24 characters, so callers may index up to
    // position 23 without further checks.
    char *t = nullptr;
    ztime(&t);
    return (t && std::strlen(t) >= 24) ? t : "";
}

// The temporary directory: the setting (SET TEMP-DIRECTORY, "" unset), else the environment's.
const char *tmpdirname(const char *setting) {
    // The setting must not be NULL, as its first character is read at once. A setting wins over
    // the environment, and an environment variable that exists but is empty is passed over for the
    // next one.
    if (*setting) return withslash(setting);
    for (const char *e : {"VX_TMP", "TMPDIR", "TEMP", "TMP"}) {
        const char *v = std::getenv(e);
        if (v && *v) return withslash(v);
    }
    return "/tmp/";
}

// The tests run from special to general: remote mode first, then the pipe and pseudoterminal codes
// of ttmdm, which are decided before the network flag is looked at. Only then do serial and
// network lines part, and for a TCP/IP network ttnproto picks the suffix. Other networks fall
// through to "unknown".
const char *connection() {
    if (!local) return "remote";
    if (ttmdm == NET_CMD) return "pipe";
    if (ttmdm == NET_PTY) return "pseudoterminal";
    if (ttmdm >= 0 && !network) return "serial";
    if (network && (ttnet == 1 || nettype == 1)) {
        switch (ttnproto) {
        case 1: return "tcp/ip_telnet";
        case 10: return "tcp/ip_ssl";
        case 11: return "tcp/ip_tls";
        default: return "tcp/ip";
        }
    }
    return "unknown";
}

// The parity name the hardware setting or the parity gives, "unknown" when neither names one.
const char *hwparityname() {
    // The hardware setting counts just for a local line that is not a network connection;
    // otherwise the parity variable decides. parnam answers "invalid" for a value it has no name
    // for, and that is what becomes "unknown".
    const char *p = (hwparity && local && !network) ? parnam(hwparity) : parnam(parity);
    return std::strcmp(p, "invalid") ? p : "unknown";
}

// Composes a blank, the data bits, a parity letter and the stop bits. With hwparity set there are
// 8 data bits; with just parity set there are 7; with neither the form is 8N. At 9600 bps with
// nothing set, the result is " 8N1".
const char *serialform() {
    int sb = stopbits > 0 ? stopbits : 0;
    if (!sb) {
        long s = ttgspd();
        // With no stop bits set, the speed decides: 110 bps and below get 2, faster lines get 1. A
        // speed that is zero or negative, as when it can't be read, also gets 1.
        sb = (s >= 1 && s <= 110) ? 2 : 1;
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(hwparityname()[0])));
    if (hwparity) std::snprintf(vvbuf, sizeof vvbuf, " 8%c%d", letter, sb);
    else if (parity) std::snprintf(vvbuf, sizeof vvbuf, " 7%c%d", letter, sb);
    else std::snprintf(vvbuf, sizeof vvbuf, " 8N%d", sb);
    return vvbuf;
}

// The name of the file of the current or last transfer.  While receiving (bit 4 of what;
// bit 2 is sending) it is the name the file is stored under.
const char *filename() {
    // Order matters here: the receiving bit and server mode come before the sending bit, and
    // filnam is tried without the bit before falling back to the names kept from the last
    // transfer.
    if ((what & 4) || server) return nz(fspec);
    if (what & 128) return filnam;
    if (*filnam) return filnam;
    // nakstate tells which side the last transfer was on: set, the received name is used, and
    // clear, the sent one.
    const char *last = nakstate ? rfspec : sfspec;
    if (!last) return "";
    // With the path option of that side on, the name is given whole; with it off, zstrip reduces
    // it first. A NULL from zstrip becomes empty text.
    if (nakstate ? fnrpath : fnspath) return last;
    char *stripped = nullptr;
    zstrip(last, &stripped);
    return nz(stripped);
}

// Three answers: "-1" when the signals can't be read, otherwise "1" or "0" for the one bit asked
// about. The failure test must come first, since a negative number has high bits set and could
// pass the mask.
const char *modemsig(int bit) {
    int s = ttgmdm();
    if (s < 0) return "-1";
    return (s & bit) ? "1" : "0";
}

const char *unamefield(int which) {
    if (guest()) return "";
    // Static because the result points into it. Each call fills it again, so an earlier field's
    // pointer then shows the new contents.
    static struct utsname u;
    if (uname(&u) < 0) return "";
    switch (which) {
    case 0: return u.sysname;
    case 1: return u.version;
    case 2: return u.release;
    default: return u.machine;
    }
}

// Characters of the time text of now: from (0-based) for n characters.
const char *timepart(int from, int n) {
    // The offsets follow the layout that clocktext guarantees: (0, 3) gives "Thu", (11, 8) gives
    // "09:05:07" and (11, 2) gives "09". With an unreadable clock the result is empty text, unlike
    // the date variable, which gives NULL.
    const char *t = clocktext();
    if (!*t) return "";
    std::snprintf(vvbuf, sizeof vvbuf, "%.*s", n, t + from);
    return vvbuf;
}

// Takes a code that nvlook found in vartab. Codes whose data belongs to a higher floor are passed
// on unchanged through floorvars, and the rest are answered here. A code without a case reads as
// empty rather than as an error, and fnsuccess is left alone.
const char *value(int code) {
    switch (code) {
    // The command interpreter.
    case VN_ARGC: return nvnum(maclvl >= 0 ? macargc[maclvl] : topargc);
    case VN_ARGS: return nvnum(xargs);
    // The counter belongs to the current command level. The pointer is tested first because the
    // array may not exist yet, and then the count reads as 0.
    case VN_COUNT: return nvnum(count ? count[cmdlvl] : 0);
    case VN_CMDLEVEL: return nvnum(cmdlvl);
    case VN_CMDSOURCE:
        // Without a command stack the source is taken to be the prompt.
        switch (cmdstk ? cmdstk[cmdlvl].source : SRC_PROMPT) {
        case SRC_PROMPT: return "prompt";
        case SRC_TAKE: return "file";
        case SRC_MACRO: return "macro";
        default: return "unknown";
        }
    case VN_CMDFILE: return tlevel >= 0 ? nz(tfnam[tlevel]) : "";
    case VN_U_LINE: return nvnum(tlevel >= 0 ? tfline[tlevel] : 0);
    case VN_MACRO: return maclvl >= 0 ? macroname(maclvl) : "";
    case VN_MACLEVEL: return nvnum(maclvl);
    // A macro that has ended left its value one level deeper than the present one, hence maclvl +
    // 1. At top level, where maclvl is -1, this reads slot 0. The bound keeps the deepest level
    // from reading past the array.
    case VN_RETURN: {
        int l = maclvl + 1;
        return (l >= 0 && l < MACLEVEL) ? nz(mrval[l]) : "";
    }
    // The sense is inverted, as with a process exit status: a nonzero success gives "0".
    case VN_STATUS: return success ? "0" : "1";
    case VN_EVALUATE: return evalbuf;
    case VN_SEXPRESSION: return nz(lastsexp);
    case VN_SVALUE: return nz(sexpval);
    case VN_SDEPTH: return nvnum(sexpdep);
    case VN_CMDBUFSIZE: return nvnum(CMDBL);
    case VN_IPROMPT: return cmgetp();
    case VN_PROMPT: return prmbuf;
    case VN_QUERY: return querybuf;
    case VN_INPUT: return nz(inpbuf);
    case VN_INCHAR:
    case VN_INCOUNT:
    case VN_INMATCH:
    case VN_INSTATUS:
    case VN_INTIME:
    case VN_INWAIT:
    case VN_MINPUT:
        return floorvars.connect(code);
    case VN_EXITSTATUS: return nvnum(xitsta);
    // The program and the system.
    case VN_VERSION: return nvnum(vernum);
    case VN_XVERSION: return nvnum(xvernum);
    case VN_HERALD: return nz(versio);
    case VN_BUILDID: return "20021024";
    case VN_PROGRAM: return "Tolvex";
    case VN_TEST:
        if (!vx_s_test || !*vx_s_test) return "0";
        std::snprintf(vvbuf, sizeof vvbuf, "%s.%s", vx_s_test, nz(vx_s_tver));
        return vvbuf;
    case VN_CPU: return guest() ? "" : "i386";
    case VN_SYSTEM: return "UNIX";
    // Gives the platform name as one word: leading blanks are dropped, then each remaining blank
    // becomes an underscore, so " Some System" reads "Some_System". The change is made in the
    // vvbuf copy, leaving vxxsys as it was.
    case VN_PLATFORM: {
        if (guest()) return "";
        const char *s = nz(vxxsys);
        while (*s == ' ') s++;
        put(s);
        for (char *p = vvbuf; *p; p++)
            if (*p == ' ') *p = '_';
        return vvbuf;
    }
    case VN_OSNAME: return unamefield(0);
    case VN_OSVERSION: return unamefield(1);
    case VN_OSRELEASE: return unamefield(2);
    case VN_MODEL: return unamefield(3);
    case VN_HOST: return *myhost ? myhost : "unknown";
    case VN_IPADDRESS:
        return floorvars.connect(code);
    case VN_PID: return guest() ? "" : vxgetpid();
    // In server mode uidbuf is returned even when empty, so the name of the account running the
    // process does not take its place. Otherwise whoami is asked when no name has been stored.
    case VN_USERID:
        if (inserver || *uidbuf) return uidbuf;
        return nz(whoami());
    case VN_NAME: return nz(myname);
    case VN_HOME: return homepath();
    case VN_DIRECTORY: return withslash(zgtdir());
    case VN_STARTUP: return startupdir;
    case VN_EXEDIR: return nz(exedir);
    case VN_INIDIR: return inidir;
    case VN_TEXTDIR: return nz(t_info_dir);
    case VN_DOWNLOAD: return nz(dldir);
    case VN_TMPDIR: return tmpdirname(floorvars.commands(VN_TMPDIR));
    case VN_LOCKDIR: return withslash(ttglckdir());
    // Looks at the first byte in memory of the integer 1: on a little-endian machine that byte is
    // 1, giving "1", and on a big-endian one it is 0.
    case VN_BYTEORDER: {
        const unsigned one = 1;
        return *reinterpret_cast<const unsigned char *>(&one) ? "1" : "0";
    }
    case VN_ERRNO: return nvnum(errno);
    case VN_ERRSTRING: return vx_errstr();
    case VN_EDITOR:
    case VN_BROWSER:
    case VN_EDITOPTS:
    case VN_EDITFILE:
    case VN_BROWSOPTS:
    case VN_BROWSURL:
        return floorvars.commands(code);
    case VN_TERMINAL: {
        const char *t = std::getenv("TERM");
        return t ? t : "unknown";
    }
    case VN_ROWS:
    case VN_COLS: {
        // Refreshes tt_rows and tt_cols before they are read, so a resized window is noticed. A
        // size below 1 falls back to 24 rows or 80 columns.
        ttgwsiz();
        int v = code == VN_ROWS ? tt_rows : tt_cols;
        if (v < 1) v = code == VN_ROWS ? 24 : 80;
        return nvnum(v);
    }
    case VN_CTTY: return cttnam;
    case VN_TTYFD: return nvnum(ttyfd);
    // One character as text. A kbchar of zero puts the terminator first and so reads as empty.
    case VN_KBCHAR:
        vvbuf[0] = static_cast<char>(kbchar);
        vvbuf[1] = 0;
        return vvbuf;
    case VN_NEWLINE: return "\n";
    case VN_PRINTER:
        if (!printername || !*printername) return "(default)";
        // The leading bar marks a printer name that is a command to pipe into rather than a file
        // or device.
        if (printpipe) {
            std::snprintf(vvbuf, sizeof vvbuf, "|%s", printername);
            return vvbuf;
        }
        return printername;
    // Dates and times.
    case VN_DATE: {
        const char *t = clocktext();
        if (!*t) return nullptr;
        // Takes day, month and year from their fixed columns, so "Thu Oct 24 09:05:07 2002" gives
        // "24 Oct 2002".
        std::snprintf(vvbuf, sizeof vvbuf, "%.2s %.3s %.4s", t + 8, t + 4, t + 20);
        return vvbuf;
    }
    case VN_NDATE: return zzndate();
    case VN_DAY: return timepart(0, 3);
    // Goes through the modified Julian day: the numeric date is turned into a day number, and the
    // weekday is derived from that.
    case VN_NDAY: return nvnum(mjdwday(mjd(zzndate())));
    case VN_TIME: return timepart(11, 8);
    case VN_HOUR: return timepart(11, 2);
    case VN_NTIME:
    case VN_FTIME: {
        const char *t = clocktext();
        if (!*t) return nullptr;
        // Seconds since midnight from the digits of the time text: 09:05:07 gives 9 * 3600 + 5 *
        // 60 + 7 = 32707.
        long secs = ((t[11] - '0') * 10 + (t[12] - '0')) * 3600L +
                    ((t[14] - '0') * 10 + (t[15] - '0')) * 60 + (t[17] - '0') * 10 + (t[18] - '0');
        if (code == VN_NTIME) return nvnum(secs);
        // The fraction comes from ztusec in microseconds, and zero or less counts as none. With
        // 250000 the example time reads 32707.250000.
        std::snprintf(vvbuf, sizeof vvbuf, "%f", secs + (ztusec > 0 ? ztusec / 1e6 : 0.0));
        return vvbuf;
    }
    case VN_TIMESTAMP: return vxcvtdate("", 1);
    // The connection.
    case VN_LINE:
        return floorvars.connect(code);
    case VN_LOCAL: return local ? "1" : "0";
    case VN_CONNECTION: return connection();
    case VN_SPEED: {
        long s = ttgspd();
        return s < 0 ? "unknown" : nvnum(s);
    }
    case VN_PARITY: {
        const char *p = parnam(parity);
        return std::strcmp(p, "invalid") ? p : "unknown";
    }
    case VN_HWPARITY: return hwparityname();
    case VN_SERIAL: return serialform();
    case VN_ESCAPE: return nvnum(escape);
    case VN_SYSID: return nz(vxsysid);
    case VN_MODEM: return floorvars.commands(code);
    case VN_M_NAME:
    case VN_M_INIT:
    case VN_M_DIAL:
    case VN_M_DC_ON:
    case VN_M_DC_OFF:
    case VN_M_EC_ON:
    case VN_M_EC_OFF:
    case VN_M_AA_ON:
    case VN_M_AA_OFF:
    case VN_M_HUP:
    case VN_M_FC_HW:
    case VN_M_FC_SW:
    case VN_M_FC_NO:
    case VN_M_PULSE:
    case VN_M_TONE:
        return floorvars.connect(code);
    case VN_M_SIG_CTS: return modemsig(BM_CTS);
    case VN_M_SIG_DSR: return modemsig(BM_DSR);
    case VN_M_SIG_CD: return modemsig(BM_DCD);
    case VN_M_SIG_RI: return modemsig(BM_RNG);
    case VN_M_SIG_DTR: return modemsig(BM_DTR);
    case VN_M_SIG_RTS: return modemsig(BM_RTS);
    case VN_DM_LP:
    case VN_DM_SP:
    case VN_DM_PD:
    case VN_DM_TD:
    case VN_DM_WA:
    case VN_DM_WB:
    case VN_DM_WD:
    case VN_DM_RC:
    case VN_DM_HF:
    case VN_DIALSTATUS:
    case VN_DIALRESULT:
    case VN_DIALNUMBER:
    case VN_DIALCOUNT:
    case VN_DIALSUFFIX:
    case VN_DIALTYPE:
    case VN_DDCC:
    case VN_DDAC:
    case VN_DDIP:
    case VN_DDLP:
    case VN_DDLC:
    case VN_DDPX:
        return floorvars.connect(code);
    case VN_CX_TIME: return nvnum(dologshow(0));
    case VN_CX_STATUS:
    case VN_SETLINEMSG:
    case VN_TRIGGER:
    case VN_APCACTIVE:
        return floorvars.connect(code);
    case VN_LOCKPID: return lockpid;
    case VN_RFC2217_SIGNATURE:
        return floorvars.connect(code);
    // The last file transfer.
    case VN_FILENAME: return filename();
    case VN_FILENUMBER: return nvnum(filcnt);
    case VN_FILESPEC: return nz(fspec);
    case VN_FSIZE: return nvnum(ffc);
    case VN_TFSIZE: return nvnum(tfc);
    case VN_CPS: return nvnum(tfcps);
    // Adding a half before the cast rounds to the nearest second: 2.6 becomes 3 and 2.4 becomes 2.
    case VN_TFTIME: return nvnum(static_cast<long>(fptsecs + 0.5));
    case VN_FTYPE:
        switch (binary) {
        case 0: return "text";
        case 1:
        case 4: return "binary";
        case 2: return "image";
        case 3: return "labeled";
        case 5: return "macbinary";
        default: return "unknown";
        }
    case VN_PROTOCOL: return (protocol >= 0 && protocol < NPROTOS) ? nz(ptab[protocol].name) : "";
    case VN_PACKETLEN: return nvnum(urpsiz);
    case VN_WINDOW: return nvnum(wslotr);
    case VN_BLOCKCHECK: return nvnum(bctr);
    // Inverted like the status variable, with a third state: a negative xferstat gives "-1", zero
    // gives "1" for failure and any other value "0" for success.
    case VN_XFERSTATUS: return xferstat < 0 ? "-1" : xferstat ? "0" : "1";
    case VN_XFERMSG: return nz(epktmsg);
    case VN_XFER_BADPACKETS: return nvnum(crunched);
    case VN_XFER_TIMEOUTS: return nvnum(timeouts);
    case VN_XFER_RETRANSMITS: return nvnum(retrans);
    case VN_CRC16:
        // The mask keeps the low 16 bits, so a sign-extended or wider value still prints as 0 to
        // 65535.
        std::snprintf(vvbuf, sizeof vvbuf, "%lu", static_cast<unsigned long>(crc16) & 0xffffUL);
        return vvbuf;
    case VN_P_CTL:
        vvbuf[0] = myctlq;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_P_8BIT:
        // The prefix character is reported just while parity is in force; otherwise the terminator
        // goes first and the value is empty. The repeat prefix below works the same way, depending
        // on rptena.
        vvbuf[0] = parity ? ebq : 0;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_P_RPT:
        vvbuf[0] = rptena ? rptq : 0;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_SENDLIST:
        return floorvars.commands(code);
    // The range test guards the table index; a character set number outside the table reads as
    // empty.
    case VN_CHARSET: return (fcharset >= 0 && fcharset < NFCS) ? nz(fcsinfo[fcharset].keyword) : "";
    case VN_LOG_PACKET: return pktfil;
    case VN_LOG_TRANSACTION: return trafil;
    case VN_LOG_SESSION: return sesfil;
    case VN_LOG_DEBUG: return debfil;
    case VN_LOG_CONNECTION: return diafil;
    case VN_F_ERROR: return nvnum(z_error);
    case VN_F_MAX: return nvnum(z_maxchan);
    case VN_F_COUNT: return nvnum(z_filcount);
    case VN_TY_LN:
    case VN_TY_LM:
        return floorvars.commands(code);
    case VN_PEXITSTAT: return nvnum(pexitstat);
    // Security.
    case VN_PASSWORD: return inserver ? "" : pwbuf;
    case VN_AUTHNAME:
    case VN_AUTHSTATE:
    case VN_AUTHTYPE:
    case VN_X509_SUBJECT:
    case VN_X509_ISSUER:
    case VN_SECURE:
    case VN_KRB4REALM:
    case VN_KRB5REALM:
    case VN_KRB4PRINCIPAL:
    case VN_KRB5PRINCIPAL:
    case VN_KRB5CC:
    case VN_KRB4SERVICE:
    case VN_KRB5SERVICE:
    case VN_KRB4ERRNO:
    case VN_KRB4ERRMSG:
    case VN_KRB5ERRNO:
    case VN_KRB5ERRMSG:
        return floorvars.security(code);
    // FTP and HTTP.
    case VN_FTP_CODE:
    case VN_FTP_MESSAGE:
    case VN_FTP_SERVER:
    case VN_FTP_HOST:
    case VN_FTP_CONNECTED:
    case VN_FTP_LOGGEDIN:
    case VN_FTP_GETPUTREMOTE:
    case VN_FTP_CPL:
    case VN_FTP_DPL:
    case VN_FTP_SECURITY:
        return floorvars.ftp(code);
    case VN_HTTP_CODE:
    case VN_HTTP_MESSAGE:
    case VN_HTTP_CONNECTED:
    case VN_HTTP_HOST:
    case VN_HTTP_SECURITY:
        return floorvars.connect(code);
    default: return "";
    }
}

}  // namespace

// Copies the whole structure, so the caller's copy need not outlive the call. A later registration
// replaces all four pointers together.
void nv_register(const nv_floorops &ops) { floorvars = ops; }

// Prepares the error text, evaluates the name into vvbuf, looks it up in vartab and hands the code
// to value(). The lookup has to be finished before value() runs, because that may overwrite vvbuf
// and with it the evaluated name.
const char *nvlook(const char *name) {
    if (!name) name = "";
    // The error text quotes the name as it was given, before evaluation. The fixed part takes 29
    // characters and a quoted name at most 95, so the longest text is 124 and fits; longer names
    // get the short form.
    if (!fndiags) embuf[0] = 0;
    else if (std::strlen(name) + 32 <= 127)
        std::snprintf(embuf, sizeof embuf, "<ERROR:NO_SUCH_VARIABLE:\\v(%s)>", name);
    else
        std::snprintf(embuf, sizeof embuf, "<ERROR:NO_SUCH_VARIABLE>");
    char *p = vvbuf;
    // One byte is held back for the terminator.
    int room = VVBUFSIZ - 1;
    int x = -1, y = -1;
    // y stays at -1 when evaluation fails, so a name that can't be evaluated is reported just like
    // an unknown one.
    if (zzstring(name, &p, &room) == 0) y = lookup(vartab, vvbuf, nvars, &x);
    if (y < 0) {
        // Cleared even when diagnostics are off, so a script can still detect the failure. A
        // successful lookup does not set the flag again.
        fnsuccess = 0;
        if (!fndiags) return "";
        vxxprintf("?%s\n", embuf);
        return embuf;
    }
    return value(y);
}

const char *homepath() {
    // A buffer of its own keeps vvbuf free, though the next call overwrites the result.
    static char buf[4097];
    const char *h = (myhome && *myhome) ? myhome : zhome();
    if (!h || !*h) return "/";
    vxstrncpy(buf, h, 4097);
    size_t n = std::strlen(buf);
    // n is at least 1 because an empty h has already returned. The limit leaves room for both the
    // slash and the terminator; a longer name is returned without the slash.
    if (buf[n - 1] != '/' && n < 4094) {
        buf[n] = '/';
        buf[n + 1] = 0;
    }
    return buf;
}

const char *vxgetpid() {
    static char pidbuf[32] = "????";
    // The id is asked for at each call rather than remembered, so a forked child reports its own.
    std::snprintf(pidbuf, sizeof pidbuf, "%ld", static_cast<long>(getpid()));
    return pidbuf;
}
