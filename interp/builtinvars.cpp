// The built-in variables: `nvlook` computes the value of \v(name) anew at each reference,
// from the interpreter, the line, the last transfer, the system and the settings of the
// other subsystems; also `homepath` and `vxgetpid`.
//
// Numbers and composed texts are written into `vvbuf` (every copy bounded); other values
// point straight at the global or constant that holds them.  Values that came from outside
// (INPUT, a REMOTE QUERY, a peer) are handed back as they stand and never evaluated again.
#include "interp/builtins.h"

#include "charsets/csets.h"
#include "commands/filechan.h"
#include "commands/files/files.h"
#include "commands/set/setenv.h"
#include "commands/show/showcmd.h"
#include "commands/syscmds.h"
#include "commands/transfer/transfer.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "connect/input.h"
#include "connect/http.h"
#include "connect/cxopen.h"
#include "connect/netlookup.h"
#include "connect/conect.h"
#include "connect/telnet.h"
#include "connect/dial.h"
#include "connect/comport.h"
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
#include "security/authstate.h"
#include "security/encrypt.h"
#include "security/tls.h"
#include "security/kerberos.h"
#include "security/telauth.h"
#include "core/keywords.h"

#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char vvbuf[VVBUFSIZ] = "";
char *myhome = nullptr;

namespace {

char embuf[129];

const char *nz(const char *s) { return s ? s : ""; }

const char *num(long n) {
    std::snprintf(vvbuf, sizeof vvbuf, "%ld", n);
    return vvbuf;
}

const char *put(const char *s) {
    vxstrncpy(vvbuf, nz(s), sizeof vvbuf);
    return vvbuf;
}

// The text with "/" appended unless it ends in one; a text that would not fit in vvbuf
// with the slash is given whole as it stands.
const char *withslash(const char *s) {
    s = nz(s);
    size_t n = std::strlen(s);
    if (!n || s[n - 1] == '/') return s;
    if (n >= 1023) return s;
    std::snprintf(vvbuf, sizeof vvbuf, "%s/", s);
    return vvbuf;
}

bool guest() { return inserver && isguest; }

// The C-library time text of now, or "" when the clock can't be read.
const char *clocktext() {
    char *t = nullptr;
    ztime(&t);
    return (t && std::strlen(t) >= 24) ? t : "";
}

const char *tmpdirname() {
    if (tempdir && *tempdir) return withslash(tempdir);
    for (const char *e : {"VX_TMP", "TMPDIR", "TEMP", "TMP"}) {
        const char *v = std::getenv(e);
        if (v && *v) return withslash(v);
    }
    return "/tmp/";
}

// The editor or browser setting, adopting the environment's value when unset.
const char *fromenv(char *setting, size_t size, const char *env) {
    if (!*setting) {
        const char *v = std::getenv(env);
        if (v && *v) vxstrncpy(setting, v, static_cast<int>(size));
    }
    return setting;
}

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
    const char *p = (hwparity && local && !network) ? parnam(hwparity) : parnam(parity);
    return std::strcmp(p, "invalid") ? p : "unknown";
}

const char *serialform() {
    int sb = stopbits > 0 ? stopbits : 0;
    if (!sb) {
        long s = ttgspd();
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
    if ((what & 4) || server) return nz(fspec);
    if (what & 128) return filnam;
    if (*filnam) return filnam;
    const char *last = nakstate ? rfspec : sfspec;
    if (!last) return "";
    if (nakstate ? fnrpath : fnspath) return last;
    char *stripped = nullptr;
    zstrip(last, &stripped);
    return nz(stripped);
}

const char *authtype() {
    bool tls = ssl_active_flag || tls_active_flag;
    const telopt_state &a = telopt_states[TELOPT_AUTHENTICATION];
    if (tls && vx_tn_auth_valid() == 4 && !(sstelnet ? a.u : a.me)) return "X_509_CERTIFICATE";
    int t = vx_tn_authenticated();
    if (t == 99) return "X_509_CERTIFICATE";
    if (t >= 0 && t <= 16) return nz(authtype_names[t]);
    return "UNKNOWN";
}

// The modem record of the current modem type, NULL when there is none.
const MDMINF *modemrecord() { return mdmrecord(mdmeffective()); }

// A modem command: the SET DIAL value, else the modem record's string.
const char *modemcmd(const char *setting, const char *MDMINF::*field) {
    if (setting && *setting) return setting;
    const MDMINF *m = modemrecord();
    return m ? nz(m->*field) : "";
}

const char *modemsig(int bit) {
    int s = ttgmdm();
    if (s < 0) return "-1";
    return (s & bit) ? "1" : "0";
}

const char *unamefield(int which) {
    if (guest()) return "";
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
    const char *t = clocktext();
    if (!*t) return "";
    std::snprintf(vvbuf, sizeof vvbuf, "%.*s", n, t + from);
    return vvbuf;
}

const char *value(int code) {
    switch (code) {
    // The command interpreter.
    case VN_ARGC: return num(maclvl >= 0 ? macargc[maclvl] : topargc);
    case VN_ARGS: return num(xargs);
    case VN_COUNT: return num(count ? count[cmdlvl] : 0);
    case VN_CMDLEVEL: return num(cmdlvl);
    case VN_CMDSOURCE:
        switch (cmdstk ? cmdstk[cmdlvl].source : SRC_PROMPT) {
        case SRC_PROMPT: return "prompt";
        case SRC_TAKE: return "file";
        case SRC_MACRO: return "macro";
        default: return "unknown";
        }
    case VN_CMDFILE: return tlevel >= 0 ? nz(tfnam[tlevel]) : "";
    case VN_U_LINE: return num(tlevel >= 0 ? tfline[tlevel] : 0);
    case VN_MACRO: return maclvl >= 0 ? macroname(maclvl) : "";
    case VN_MACLEVEL: return num(maclvl);
    case VN_RETURN: {
        int l = maclvl + 1;
        return (l >= 0 && l < MACLEVEL) ? nz(mrval[l]) : "";
    }
    case VN_STATUS: return success ? "0" : "1";
    case VN_EVALUATE: return evalbuf;
    case VN_SEXPRESSION: return nz(lastsexp);
    case VN_SVALUE: return nz(sexpval);
    case VN_SDEPTH: return num(sexpdep);
    case VN_CMDBUFSIZE: return num(CMDBL);
    case VN_IPROMPT: return cmgetp();
    case VN_PROMPT: return prmbuf;
    case VN_QUERY: return querybuf;
    case VN_INPUT: return nz(inpbuf);
    case VN_INCHAR: return inchar;
    case VN_INCOUNT: return num(incount);
    case VN_INMATCH: return nz(inpmatch);
    case VN_INSTATUS: return num(instatus);
    case VN_INTIME: return num(inetime);
    case VN_INWAIT: return num(inwait);
    case VN_MINPUT: return num(m_found);
    case VN_EXITSTATUS: return num(xitsta);
    // The program and the system.
    case VN_VERSION: return num(vernum);
    case VN_XVERSION: return num(xvernum);
    case VN_HERALD: return nz(versio);
    case VN_BUILDID: return "20021024";
    case VN_PROGRAM: return "Tolvex";
    case VN_TEST:
        if (!vx_s_test || !*vx_s_test) return "0";
        std::snprintf(vvbuf, sizeof vvbuf, "%s.%s", vx_s_test, nz(vx_s_tver));
        return vvbuf;
    case VN_CPU: return guest() ? "" : "i386";
    case VN_SYSTEM: return "UNIX";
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
        if (!*myipaddr) getlocalipaddr();
        return myipaddr;
    case VN_PID: return guest() ? "" : vxgetpid();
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
    case VN_TMPDIR: return tmpdirname();
    case VN_LOCKDIR: return withslash(ttglckdir());
    case VN_BYTEORDER: {
        const unsigned one = 1;
        return *reinterpret_cast<const unsigned char *>(&one) ? "1" : "0";
    }
    case VN_ERRNO: return num(errno);
    case VN_ERRSTRING: return vx_errstr();
    case VN_EDITOR: return fromenv(editor, sizeof editor, "EDITOR");
    case VN_BROWSER: return fromenv(browser, sizeof browser, "BROWSER");
    case VN_EDITOPTS: return editopts;
    case VN_EDITFILE: return editfile;
    case VN_BROWSOPTS: return browsopts;
    case VN_BROWSURL: return browsurl;
    case VN_TERMINAL: {
        const char *t = std::getenv("TERM");
        return t ? t : "unknown";
    }
    case VN_ROWS:
    case VN_COLS: {
        ttgwsiz();
        int v = code == VN_ROWS ? tt_rows : tt_cols;
        if (v < 1) v = code == VN_ROWS ? 24 : 80;
        return num(v);
    }
    case VN_CTTY: return cttnam;
    case VN_TTYFD: return num(ttyfd);
    case VN_KBCHAR:
        vvbuf[0] = static_cast<char>(kbchar);
        vvbuf[1] = 0;
        return vvbuf;
    case VN_NEWLINE: return "\n";
    case VN_PRINTER:
        if (!printername || !*printername) return "(default)";
        if (printpipe) {
            std::snprintf(vvbuf, sizeof vvbuf, "|%s", printername);
            return vvbuf;
        }
        return printername;
    // Dates and times.
    case VN_DATE: {
        const char *t = clocktext();
        if (!*t) return nullptr;
        std::snprintf(vvbuf, sizeof vvbuf, "%.2s %.3s %.4s", t + 8, t + 4, t + 20);
        return vvbuf;
    }
    case VN_NDATE: return zzndate();
    case VN_DAY: return timepart(0, 3);
    case VN_NDAY: return num(mjdwday(mjd(zzndate())));
    case VN_TIME: return timepart(11, 8);
    case VN_HOUR: return timepart(11, 2);
    case VN_NTIME:
    case VN_FTIME: {
        const char *t = clocktext();
        if (!*t) return nullptr;
        long secs = ((t[11] - '0') * 10 + (t[12] - '0')) * 3600L +
                    ((t[14] - '0') * 10 + (t[15] - '0')) * 60 + (t[17] - '0') * 10 + (t[18] - '0');
        if (code == VN_NTIME) return num(secs);
        std::snprintf(vvbuf, sizeof vvbuf, "%f", secs + (ztusec > 0 ? ztusec / 1e6 : 0.0));
        return vvbuf;
    }
    case VN_TIMESTAMP: return vxcvtdate("", 1);
    // The connection.
    case VN_LINE: {
        const char *v = nullptr;
        if (inserver || tcp_incoming) v = vxgetpeer();
        else if (local) v = ttname;
        return (v && *v) ? v : ttname;
    }
    case VN_LOCAL: return local ? "1" : "0";
    case VN_CONNECTION: return connection();
    case VN_SPEED: {
        long s = ttgspd();
        return s < 0 ? "unknown" : num(s);
    }
    case VN_PARITY: {
        const char *p = parnam(parity);
        return std::strcmp(p, "invalid") ? p : "unknown";
    }
    case VN_HWPARITY: return hwparityname();
    case VN_SERIAL: return serialform();
    case VN_ESCAPE: return num(escape);
    case VN_SYSID: return nz(vxsysid);
    case VN_MODEM: return gmdmtyp();
    case VN_M_NAME: return modemcmd(dialname, &MDMINF::name);
    case VN_M_INIT: return modemcmd(dialini, &MDMINF::wake_str);
    case VN_M_DIAL: return modemcmd(dialcmd, &MDMINF::dial_str);
    case VN_M_DC_ON: return modemcmd(dialdcon, &MDMINF::dc_on_str);
    case VN_M_DC_OFF: return modemcmd(dialdcoff, &MDMINF::dc_off_str);
    case VN_M_EC_ON: return modemcmd(dialecon, &MDMINF::ec_on_str);
    case VN_M_EC_OFF: return modemcmd(dialecoff, &MDMINF::ec_off_str);
    case VN_M_AA_ON: return modemcmd(dialaaon, &MDMINF::aa_on_str);
    case VN_M_AA_OFF: return modemcmd(dialaaoff, &MDMINF::aa_off_str);
    case VN_M_HUP: return modemcmd(dialhcmd, &MDMINF::hup_str);
    case VN_M_FC_HW: return modemcmd(dialhwfc, &MDMINF::hwfc_str);
    case VN_M_FC_SW: return modemcmd(dialswfc, &MDMINF::swfc_str);
    case VN_M_FC_NO: return modemcmd(dialnofc, &MDMINF::nofc_str);
    case VN_M_PULSE: return modemcmd(dialpulse, &MDMINF::pulse_str);
    case VN_M_TONE: return modemcmd(dialtone, &MDMINF::tone_str);
    case VN_M_SIG_CTS: return modemsig(BM_CTS);
    case VN_M_SIG_DSR: return modemsig(BM_DSR);
    case VN_M_SIG_CD: return modemsig(BM_DCD);
    case VN_M_SIG_RI: return modemsig(BM_RNG);
    case VN_M_SIG_DTR: return modemsig(BM_DTR);
    case VN_M_SIG_RTS: return modemsig(BM_RTS);
    case VN_DM_LP: return getdm(DM_LPAUSE);
    case VN_DM_SP: return getdm(DM_SPAUSE);
    case VN_DM_PD: return getdm(DM_PULSE);
    case VN_DM_TD: return getdm(DM_TONE);
    case VN_DM_WA: return getdm(DM_WANSWER);
    case VN_DM_WB: return getdm(DM_WBONG);
    case VN_DM_WD: return getdm(DM_WDIALTONE);
    case VN_DM_RC: return getdm(DM_RETCMD);
    case VN_DM_HF: return getdm(DM_FLASH);
    case VN_DIALSTATUS: return num(dialsta);
    case VN_DIALRESULT: return nz(modemmsg);
    case VN_DIALNUMBER: return nz(dialnum);
    case VN_DIALCOUNT: return num(dialcount);
    case VN_DIALSUFFIX: return nz(pdsfx);
    case VN_DIALTYPE: return num(dialtype);
    case VN_DDCC: return nz(diallcc);
    case VN_DDAC: return nz(diallac);
    case VN_DDIP: return nz(dialixp);
    case VN_DDLP: return nz(dialldp);
    case VN_DDLC: return nz(diallcp);
    case VN_DDPX: return nz(matchpxx);
    case VN_CX_TIME: return num(dologshow(0));
    case VN_CX_STATUS: return num(cx_status);
    case VN_SETLINEMSG: return nz(slmsg);
    case VN_TRIGGER: return nz(triggerval);
    case VN_APCACTIVE: return num(apcactive);
    case VN_LOCKPID: return lockpid;
    case VN_RFC2217_SIGNATURE: return nz(tnc_get_signature());
    // The last file transfer.
    case VN_FILENAME: return filename();
    case VN_FILENUMBER: return num(filcnt);
    case VN_FILESPEC: return nz(fspec);
    case VN_FSIZE: return num(ffc);
    case VN_TFSIZE: return num(tfc);
    case VN_CPS: return num(tfcps);
    case VN_TFTIME: return num(static_cast<long>(fptsecs + 0.5));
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
    case VN_PACKETLEN: return num(urpsiz);
    case VN_WINDOW: return num(wslotr);
    case VN_BLOCKCHECK: return num(bctr);
    case VN_XFERSTATUS: return xferstat < 0 ? "-1" : xferstat ? "0" : "1";
    case VN_XFERMSG: return nz(epktmsg);
    case VN_XFER_BADPACKETS: return num(crunched);
    case VN_XFER_TIMEOUTS: return num(timeouts);
    case VN_XFER_RETRANSMITS: return num(retrans);
    case VN_CRC16:
        std::snprintf(vvbuf, sizeof vvbuf, "%lu", static_cast<unsigned long>(crc16) & 0xffffUL);
        return vvbuf;
    case VN_P_CTL:
        vvbuf[0] = myctlq;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_P_8BIT:
        vvbuf[0] = parity ? ebq : 0;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_P_RPT:
        vvbuf[0] = rptena ? rptq : 0;
        vvbuf[1] = 0;
        return vvbuf;
    case VN_SENDLIST: {
        long n = 0;
        for (const sendlist_node *p = filehead; p; p = p->next) n++;
        return num(n);
    }
    case VN_CHARSET: return (fcharset >= 0 && fcharset < NFCS) ? nz(fcsinfo[fcharset].keyword) : "";
    case VN_LOG_PACKET: return pktfil;
    case VN_LOG_TRANSACTION: return trafil;
    case VN_LOG_SESSION: return sesfil;
    case VN_LOG_DEBUG: return debfil;
    case VN_LOG_CONNECTION: return diafil;
    case VN_F_ERROR: return num(z_error);
    case VN_F_MAX: return num(z_maxchan);
    case VN_F_COUNT: return num(z_filcount);
    case VN_TY_LN: return num(typ_lines);
    case VN_TY_LM: return num(typ_mtchs);
    case VN_PEXITSTAT: return num(pexitstat);
    // Security.
    case VN_PASSWORD: return inserver ? "" : pwbuf;
    case VN_AUTHNAME: return szUserNameAuthenticated;
    case VN_AUTHSTATE:
        switch (vx_tn_auth_valid()) {
        case 1: return "unknown";
        case 2: return "other";
        case 3: return "user";
        case 4: return "valid";
        default: return "rejected";
        }
    case VN_AUTHTYPE: return authtype();
    case VN_X509_SUBJECT:
    case VN_X509_ISSUER: {
        SSL *s = ssl_active_flag ? ssl_con : tls_active_flag ? tls_con : nullptr;
        if (!s) return "";
        return nz(code == VN_X509_SUBJECT ? ssl_get_subject_name(s) : ssl_get_issuer_name(s));
    }
    case VN_SECURE:
        return ((vx_tn_encrypting() && vx_tn_decrypting()) || ssl_active_flag || tls_active_flag)
                   ? "1"
                   : "0";
    case VN_KRB4REALM: return krb4_d_realm ? krb4_d_realm : nz(vx_krb4_getrealm());
    case VN_KRB5REALM: return krb5_d_realm ? krb5_d_realm : nz(vx_krb5_getrealm(nullptr));
    case VN_KRB4PRINCIPAL: return nz(krb4_d_principal);
    case VN_KRB5PRINCIPAL: return nz(krb5_d_principal);
    case VN_KRB5CC: return krb5_d_cc ? krb5_d_cc : nz(vx_krb5_get_cc_name());
    case VN_KRB4SERVICE: return krb4_d_srv ? krb4_d_srv : "rcmd";
    case VN_KRB5SERVICE: return krb5_d_srv ? krb5_d_srv : "host";
    case VN_KRB4ERRNO: return num(krb4_errno);
    case VN_KRB4ERRMSG: return nz(krb4_errmsg);
    case VN_KRB5ERRNO: return num(krb5_errno);
    case VN_KRB5ERRMSG: return nz(krb5_errmsg);
    // FTP and HTTP.
    case VN_FTP_CODE: return num(ftpcode);
    case VN_FTP_MESSAGE: {
        const char *m = ftp_reply_str;
        if (std::isdigit(static_cast<unsigned char>(m[0])) && std::isdigit(static_cast<unsigned char>(m[1])) &&
            std::isdigit(static_cast<unsigned char>(m[2])) && m[3] == ' ')
            m += 4;
        return m;
    }
    case VN_FTP_SERVER: return ftp_srvtyp;
    case VN_FTP_HOST: return nz(ftp_host);
    case VN_FTP_CONNECTED: return ftpisconnected() ? "1" : "0";
    case VN_FTP_LOGGEDIN: return ftpisloggedin() ? "1" : "0";
    case VN_FTP_GETPUTREMOTE: return ftpget == 1 ? "ftp" : ftpget == 2 ? "auto" : "tolvex";
    case VN_FTP_CPL: return nz(ftp_cpl_mode());
    case VN_FTP_DPL: return nz(ftp_dpl_mode());
    case VN_FTP_SECURITY: return nz(ftp_authtype());
    case VN_HTTP_CODE: return num(http_code);
    case VN_HTTP_MESSAGE: return http_reply_str;
    case VN_HTTP_CONNECTED: return http_isconnected() ? "1" : "0";
    case VN_HTTP_HOST: return nz(http_host());
    case VN_HTTP_SECURITY: return nz(http_security());
    default: return "";
    }
}

}  // namespace

const char *nvlook(const char *name) {
    if (!name) name = "";
    if (!fndiags) embuf[0] = 0;
    else if (std::strlen(name) + 32 <= 127)
        std::snprintf(embuf, sizeof embuf, "<ERROR:NO_SUCH_VARIABLE:\\v(%s)>", name);
    else
        std::snprintf(embuf, sizeof embuf, "<ERROR:NO_SUCH_VARIABLE>");
    char *p = vvbuf;
    int room = VVBUFSIZ - 1;
    int x = -1, y = -1;
    if (zzstring(name, &p, &room) == 0) y = lookup(vartab, vvbuf, nvars, &x);
    if (y < 0) {
        fnsuccess = 0;
        if (!fndiags) return "";
        vxxprintf("?%s\n", embuf);
        return embuf;
    }
    return value(y);
}

const char *homepath() {
    static char buf[4097];
    const char *h = (myhome && *myhome) ? myhome : zhome();
    if (!h || !*h) return "/";
    vxstrncpy(buf, h, 4097);
    size_t n = std::strlen(buf);
    if (buf[n - 1] != '/' && n < 4094) {
        buf[n] = '/';
        buf[n + 1] = 0;
    }
    return buf;
}

const char *vxgetpid() {
    static char pidbuf[32] = "????";
    std::snprintf(pidbuf, sizeof pidbuf, "%ld", static_cast<long>(getpid()));
    return pidbuf;
}
