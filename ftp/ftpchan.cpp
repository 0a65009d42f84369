// The FTP command channel: commands out, replies in (RFC 959 section 4.2).
//
// A reply is read a byte at a time from the control connection's read buffer; every
// buffer it fills (the reply line, the whole reply, the 227 address, the protected and the
// decoded text) is filled only up to its size.  Nothing here long-jumps: an interrupt makes
// the wait return, the reader does the cancel's work and reports -1, and the byte it was
// waiting for stays unread.
#include "ftp/ftpchan.h"

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "connect/locus.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftplog.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxlate.h"
#include "ftp/ftpdata.h"
#include "ftp/ftplist.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsec.h"

#include <openssl/ssl.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int csocket = -1;
int connected = 0;
int cpend = 0;
int ftp_hush = 0;
int ftpcode = -1;
char ftp_reply_str[FTP_REPLYLEN] = "";
char *reply_parse = nullptr;
char reply_buf[FTP_REPLYLEN] = "";
char pasv[64] = "";
int sfttab[16] = {};
const keyword_entry feattab[] = {
    {"$$$$", 0, 0},          {"AUTH", FEAT_AUTH, 0}, {"LANG", FEAT_LANG, 0},
    {"MDTM", FEAT_MDTM, 0},  {"MLST", FEAT_MLST, 0}, {"PBSZ", FEAT_PBSZ, 0},
    {"PROT", FEAT_PROT, 0},  {"REST", FEAT_REST, 0}, {"SIZE", FEAT_SIZE, 0},
    {"TVFS", FEAT_TVFS, 0},  {"UTF8", FEAT_UTF8, 0},
};
const int nfeattab = static_cast<int>(sizeof feattab / sizeof feattab[0]);
int printlines = 0;
int curtype = 0;
int typesent = 0;
int havesigint = 0;
int cancelfile = 0;
int cancelgroup = 0;
char xcmdbuf[FTP_CMDLEN] = "";
char rfnbuf[FTP_CMDLEN] = "";
const char *xgnbp = nullptr;
char *rfnptr = rfnbuf;

namespace {

char inbuf[FTP_CMDLEN];
int bp = 0, ep = 0;

ftp_xlator replyx;                 // reply text, server set to local set
char xlbuf[128];               // bytes of a reply character awaiting translation
int nxlbuf = 0;

// The old SIGINT handler is put back on every way out of a wait.
struct sigint_hold {
    sig_handler old;
    sigint_hold() : old(vxsignal(SIGINT, cmdcancel)) {}
    ~sigint_hold() { vxsignal(SIGINT, old); }
    sigint_hold(const sigint_hold &) = delete;
    sigint_hold &operator=(const sigint_hold &) = delete;
};

// The deferred work of cmdcancel: the command is abandoned; its reply is still owed.
void cancelwork() {
    std::fflush(stdout);
    secure_getc(globaldin, 1);
    cancelfile++;
    cancelgroup++;
    mlsreset();
}

bool startsword(const char *s, const char *word) {
    size_t n = std::strlen(word);
    return strncasecmp(s, word, n) == 0 && (s[n] == ' ' || s[n] == 0);
}

// Answers one Telnet command: 1 answered or dropped, 0 the TLS write must wait, -1 end
// of connection, -2 interrupted.
int telnetreply() {
    int c = mygetc();
    if (c < 0) return c;
    int opt;
    unsigned char ans[3] = {255, 0, 0};
    switch (c) {
    case 251:   // WILL
    case 252:   // WONT
        ans[1] = 254;   // DONT
        break;
    case 253:   // DO
    case 254:   // DONT
        ans[1] = 252;   // WONT
        break;
    default: return 1;
    }
    if ((opt = mygetc()) < 0) return opt;
    ans[2] = static_cast<unsigned char>(opt);
    if (ssl_ftp_active_flag && ssl_ftp_con) {
        int r = SSL_write(ssl_ftp_con, ans, 3);
        if (r <= 0) {
            int e = SSL_get_error(ssl_ftp_con, r);
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return 0;
        }
    } else if (csocket >= 0) {
        // A refusal is never worth a wait: a server that reads nothing loses it.
        (void)send(csocket, ans, 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return 1;
}

// The reply's text, for the screen: translated when translating.  -1 when a character
// overflowed the translation buffer.
int showtext(const std::string &s, bool xlate, int rcs, int lcs) {
    int rc = 0;
    for (unsigned char c : s) {
        if (xlate) {
            if (xlatec(0, c, rcs, lcs) < 0) rc = -1;
        } else if (c) {
            vxxprintf("%c", c);
        }
    }
    return rc;
}

void trimright(char *s) {
    size_t n = std::strlen(s);
    while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = 0;
}

}  // namespace

int ftp_vbmode(int vbm) {
    if (vbm < 0) vbm = ftp_vbm;
    if (ftp_deb) vbm = 1;
    if (quiet || dpyactive) vbm = 0;
    return vbm;
}

int ftp_gssprot() {
    // After CCC the server answers in the clear.
    return auth_type && !std::strcmp(auth_type, "GSSAPI") && !ssl_ftp_active_flag && ftp_cpl != 1;
}

std::string ftp_xlate(const char *text, int from, int to) {
    ftp_xlator x;
    x.reset(from, to);
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) x.put(static_cast<unsigned char>(*p), out);
    return out;
}

std::string ftp_logline(const char *line) {
    std::string s = line ? line : "";
    if (anonymous) return s;
    for (const char *w : {"PASS", "ACCT"})
        if (startsword(s.c_str(), w)) return std::string(w) + " XXXX";
    return s;
}

void ftp_rdreset() { bp = ep = 0; }

ftp_intrhold::ftp_intrhold() : saved(sig_int_pending) { sig_int_pending = 0; }
ftp_intrhold::~ftp_intrhold() {
    if (saved) sig_int_pending = 1;
}

void cmdcancel(int) {
    havesigint = 1;
    sig_int_pending = 1;
}

int strgetc() {
    if (!xgnbp || !*xgnbp) return -1;
    return static_cast<unsigned char>(*xgnbp++);
}

int strputc(char c) {
    if (rfnptr < rfnbuf || rfnptr >= rfnbuf + FTP_CMDLEN - 1) return -1;
    *rfnptr++ = c;
    *rfnptr = 0;
    return 0;
}

int mygetc() {
    while (bp >= ep) {
        if (csocket < 0) return -1;
        // Text the TLS layer already holds is never waited for on the socket.
        const bool held = ssl_ftp_active_flag && ssl_ftp_con && SSL_pending(ssl_ftp_con) > 0;
        int w = held ? 1 : intr_wait(csocket, POLLIN, -1);
        if (w == -2) return -2;
        if (w < 0) return -1;
        ssize_t n;
        if (ssl_ftp_active_flag && ssl_ftp_con) {
            n = SSL_read(ssl_ftp_con, inbuf, sizeof inbuf);
            if (n <= 0) {
                int e = SSL_get_error(ssl_ftp_con, static_cast<int>(n));
                // A record not yet complete: wait for the rest, never invent a byte.
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
                return -1;
            }
        } else {
            n = recv(csocket, inbuf, sizeof inbuf, 0);
            if (n < 0 && errno == EINTR) {
                if (chkintr()) return -2;
                continue;
            }
            if (n <= 0) return -1;
        }
        bp = 0;
        ep = static_cast<int>(n);
    }
    return static_cast<unsigned char>(inbuf[bp++]);
}

int xlatec(int reset, int ch, int rcs, int lcs) {
    if (reset) {
        nxlbuf = 0;
        xlbuf[0] = 0;
        xgnbp = xlbuf;
        replyx.reset(rcs, lcs);
        return 0;
    }
    if (nxlbuf >= static_cast<int>(sizeof xlbuf) - 1) {
        dodebug(DEB_LABEL, "xlatec overflow");
        vxxprintf("?Translation buffer overflow\n");
        nxlbuf = 0;
        return -1;
    }
    xlbuf[nxlbuf++] = static_cast<char>(ch);
    xlbuf[nxlbuf] = 0;
    std::string out;
    bool done = replyx.put(ch, out);
    for (char c : out)
        if (c) vxxprintf("%c", c);
    if (done) nxlbuf = 0;
    return 0;
}

void parsefeat(const char *line) {
    if (!line) return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    while (*p && *p <= ' ') p++;
    char word[5];
    int n = 0;
    while (n < 4 && p[n] > ' ') {
        word[n] = static_cast<char>(p[n]);
        n++;
    }
    word[n] = 0;
    if (n == 0 || (p[n] && p[n] > ' ')) return;
    int i = -1;
    int k = xlookup(feattab, word, nfeattab, &i);
    // Element 0 is the count, not a feature: its row names nothing a server lists.
    if (k <= 0 || k > 15) return;
    int *perm = nullptr;
    switch (k) {
    case FEAT_AUTH: perm = &ftp_aut; break;
    case FEAT_MDTM: perm = &mdtmok; break;
    case FEAT_MLST: perm = &mlstok; break;
    case FEAT_SIZE: perm = &sizeok; break;
    default: break;
    }
    if (perm) {
        // A feature the user switched off stays off whatever the server lists.
        sfttab[k] = *perm;
        if (*perm) sfttab[0]++;
    } else {
        sfttab[0]++;
        sfttab[k]++;
    }
}

int getreply(int expecteof, int lcs, int rcs, int vbm, int fc) {
    const bool xlate = lcs >= 0 && rcs >= 0 && lcs != rcs;
    if (xlate) xlatec(1, 0, rcs, lcs);
    const bool authreply = fc == 1;
    vbm = ftp_vbmode(vbm);
    const bool gss = ftp_gssprot();
    sigint_hold hold;
    havesigint = 0;

    std::string dec;              // decoded text of a protected reply, read before the socket
    size_t dpos = 0;
    size_t nrbuf = 0;             // bytes held in reply_buf
    reply_buf[0] = 0;
    int originalcode = 0, continuation = 0, lines = 0;
    int firstch = 0;              // first character of the line being read
    bool firstok = false;         // the first line began with a code of a known class
    int rc = 0;

    for (;;) {   // one line per turn
        ftpcode = 0;
        firstch = 0;
        ftp_reply_str[0] = 0;
        size_t nstr = 0;
        std::string ptext;        // base64 text of a protected line
        std::string shown;        // what this line puts on the screen
        bool fromconn = true;
        bool digits = true;       // positions 1 to 3 held digits so far
        int pflag = 0;            // 227: 1 copying the address, 2 done
        size_t npasv = 0;
        int pos = 0;
        bool linefromconn = true;
        const size_t linestart = nrbuf;

        for (;;) {   // one character per turn
            int c;
            fromconn = dpos >= dec.size();
            if (!fromconn) {
                c = static_cast<unsigned char>(dec[dpos++]);
            } else {
                c = mygetc();
            }
            if (c == 255 && fromconn) {
                int t = telnetreply();
                if (t == 1) continue;
                if (t == 0) {
                    reply_parse = nullptr;
                    return 0;
                }
                c = t;
            }
            if (c == -2) {
                // Interrupted: the command is abandoned, its reply still owed.
                showtext(shown, xlate, rcs, lcs);
                ftp_reply_str[nstr] = 0;
                cancelwork();
                ftpcode = -1;
                reply_parse = nullptr;
                return -1;
            }
            if (c < 0) {
                showtext(shown, xlate, rcs, lcs);
                reply_parse = nullptr;
                if (expecteof) {
                    ftpcode = 221;
                    cpend = 0;
                    return 0;
                }
                lostpeer();
                if (!quiet) {
                    if (ftp_deb) vxxprintf("421 ");
                    vxxprintf("Service not available, connection closed by server\n");
                }
                ftpcode = 421;
                return 4;
            }
            pos++;
            if (c == '\n') break;
            if (pos == 1) {
                firstch = c;
                linefromconn = fromconn;
            }

            const bool protline = gss && fromconn && (firstch == '6' || continuation > 0);
            if (protline) {
                if (pos > 4 && c != '\r' && ptext.size() < FTP_REPLYLEN - 1)
                    ptext += static_cast<char>(c);
            } else {
                if (gss && pos == 1 && fromconn && vbm)
                    vxxprintf("Unauthenticated reply received from server:\n");
                if (nrbuf < FTP_REPLYLEN - 1) reply_buf[nrbuf++] = static_cast<char>(c);
                const bool cls = ftp_deb || ((vbm || (!authreply && !ftp_hush && firstch == '5')) &&
                                             (pos > 4 || (!std::isdigit(c) && ftpcode == 0)));
                if ((!dpyactive || ftp_deb) && ftp_cmdlin < 2 && c != '\r' && !quiet && cls)
                    shown += static_cast<char>(c);
            }
            if (!gss || !fromconn || firstch == '6') {
                if (pos <= 3) {
                    if (std::isdigit(c)) ftpcode = ftpcode * 10 + (c - '0');
                    else digits = false;
                }
                if (ftpcode == 227 && pos > 4) {
                    if (pflag == 0 && std::isdigit(c)) {
                        pflag = 1;
                        npasv = 0;
                    }
                    if (pflag == 1) {
                        if (c == '\r' || c == ')') pflag = 2;
                        else if (npasv < sizeof pasv - 1) pasv[npasv++] = static_cast<char>(c);
                        pasv[npasv] = 0;
                    }
                }
                if (pos == 4 && c == '-' && firstch != '6') {
                    if (continuation) ftpcode = 0;
                    continuation++;
                }
                if (nstr < FTP_REPLYLEN - 1) ftp_reply_str[nstr++] = static_cast<char>(c);
            }
        }
        // The line is complete.
        ftp_reply_str[nstr] = 0;
        if (nrbuf > linestart && nrbuf < FTP_REPLYLEN - 1) reply_buf[nrbuf++] = '\n';
        if (lines == 0) {
            firstok = digits && nstr >= 3 &&
                      ((firstch >= '1' && firstch <= '5') || (firstch == '6' && gss));
        }
        if (deblog || (printlines && !(ftpcode >= 631 && ftpcode <= 633))) {
            trimright(ftp_reply_str);
            if (printlines && !ftp_deb) {
                const char *t = ftp_reply_str;
                if (ftpcode > 0 && std::strlen(t) >= 4) t += 4;
                else if (ftpcode > 0) t += std::strlen(t);
                if (showtext(t, xlate, rcs, lcs) < 0) rc = -1;
                vxxprintf("\n");
            }
        }
        if (deblog) dodebug(DEB_LABEL, (std::string("FTP RCVD ") + ftp_reply_str).c_str());
        if (fc == 2) {
            if (lines == 0 && firstch == '2') {
                std::memset(sfttab, 0, sizeof sfttab);
            } else {
                std::string l = ftp_reply_str;
                while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
                parsefeat(l.c_str());
            }
        }
        lines++;
        if (gss && linefromconn && firstch != '6') {
            // An unprotected reply under protection: shown with the warning, then ignored;
            // the reply that counts is the next one.
            if (showtext(shown, xlate, rcs, lcs) < 0) rc = -1;
            vxxprintf("\n");
            std::fflush(stdout);
            nrbuf = 0;
            reply_buf[0] = 0;
            originalcode = continuation = lines = 0;
            dec.clear();
            dpos = 0;
            continue;
        }
        dec.clear();
        dpos = 0;
        int cls5 = 0;
        if (gss && firstch == '6' && ftpcode > 0) {
            if (ftpcode < 631 || ftpcode > 633) {
                vxxprintf("Unknown reply: %d %s\n", ftpcode, ptext.c_str());
                cls5 = 1;
            }
        }
        if (!cls5 && !ptext.empty()) {
            char plain[FTP_REPLYLEN];
            int n = sec_unseal_reply(ftpcode, ptext.c_str(), plain, static_cast<int>(sizeof plain) - 2);
            if (n < 0) {
                cls5 = 1;
            } else {
                dec.assign(plain, static_cast<size_t>(n));
                dec += "\r\n";
                if (ftp_deb) vxxprintf(ftpcode == 631 ? "S:" : "P:");
                continue;
            }
        }
        if (cls5) {
            firstok = false;
            break;
        }
        if (showtext(shown, xlate, rcs, lcs) < 0) rc = -1;
        const bool nlcls =
            ftp_deb || vbm || (!authreply && !ftp_hush && (firstch == '5' || firstch == '4'));
        if ((!dpyactive || ftp_deb) && ftp_cmdlin < 2 && !quiet && nlcls) vxxprintf("\n");
        std::fflush(stdout);
        if (!continuation || ftpcode == originalcode) break;
        if (originalcode == 0) originalcode = ftpcode;
    }

    reply_buf[nrbuf] = 0;
    if (firstch != '1') cpend = 0;
    const int lastcode = ftpcode;
    if (lastcode == 421 || originalcode == 421) {
        lostpeer();
        // The text was not shown while it was read: say why the session ended.
        if (!quiet && !ftp_deb && !vbm) {
            std::string t = reply_buf;
            size_t at = 0;
            while (at < t.size()) {
                size_t e = t.find('\n', at);
                std::string l = t.substr(at, e == std::string::npos ? std::string::npos : e - at);
                at = e == std::string::npos ? t.size() : e + 1;
                while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.pop_back();
                if (l.size() >= 4 && std::isdigit(static_cast<unsigned char>(l[0])) &&
                    std::isdigit(static_cast<unsigned char>(l[1])) &&
                    std::isdigit(static_cast<unsigned char>(l[2])) && (l[3] == ' ' || l[3] == '-'))
                    l.erase(0, 4);
                vxxprintf("%s\n", l.c_str());
            }
        }
    }
    sig_handler old = hold.old;
    if (cancelfile && old != cmdcancel && old != SIG_DFL && old != SIG_IGN && old) old(SIGINT);
    if (reply_parse) {
        char *f = std::strstr(reply_buf, reply_parse);
        if (f) {
            f += std::strlen(reply_parse);
            reply_parse = f;
            while (*f && *f != ' ' && *f != '\r' && *f != '\n') f++;
            *f = 0;
        } else {
            reply_parse = nullptr;
        }
    }
    trimright(ftp_reply_str);
    if (rc < 0) return rc;
    // Never a class the protocol does not have: a reply without a proper code, or a protected
    // line that brought no text, is a permanent failure.
    if (!firstok || firstch < '1' || firstch > '5') return 5;
    return firstch - '0';
}

int ftpcmd(const char *name, const char *arg, int lcs, int rcs, int vbm) {
    if (!name) name = "";
    if (!arg) arg = "";
    vbm = ftp_vbmode(vbm);
    cancelfile = 0;
    std::string line = name;
    if (*arg) line += std::string(" ") + arg;
    if (ftp_deb) vxxprintf("---> %s\n", ftp_logline(line.c_str()).c_str());
    if (csocket < 0) {
        vxxperror("No control connection for command");
        ftpcode = -1;
        return 0;
    }
    // While an interrupt unwinds, nothing more goes to the server: its reply could not be
    // waited for, and the next command would take it for its own.
    if (intr_pending()) {
        ftpcode = -1;
        return 0;
    }
    sigint_hold hold;
    havesigint = 0;
    if (*arg && lcs >= 0 && rcs >= 0 && lcs != rcs && lcs != FC_UCS2 && rcs != FC_UCS2) {
        std::string t = ftp_xlate(arg, lcs, rcs);
        rfnptr = rfnbuf;
        rfnbuf[0] = 0;
        for (char c : t)
            if (strputc(c) < 0) break;
        line = std::string(name) + " " + t;
    }
    if (line.size() > FTP_CMDLEN - 1) {
        // Nothing cut short is ever sent.
        vxxprintf("?FTP command too long: %s + arg\n", name);
        ftpcode = -1;
        return 0;
    }
    std::memcpy(xcmdbuf, line.c_str(), line.size() + 1);
    if (deblog) dodebug(DEB_LABEL, ("FTP SENT " + ftp_logline(xcmdbuf)).c_str());
    int expecteof = 0;
    if (!std::strcmp(name, "QUIT")) expecteof = 1;
    const int fc = !strncmp(xcmdbuf, "AUTH ", 5) ? 1 : !strcasecmp(name, "FEAT") ? 2 : 0;
    const bool secret = startsword(xcmdbuf, "PASS") || startsword(xcmdbuf, "ACCT");
    for (;;) {
        if (!scommand(xcmdbuf)) return 0;
        cpend = 1;
        if (expecteof) connected = 0;
        int r = getreply(expecteof, lcs, rcs, vbm, fc);
        // A password or account is never sent again under a weaker protection.
        if (ftpcode == 533 && ftp_cpl == 3 && !secret) {
            vxxfprintf(stderr, "ENC command not supported at server; retrying under MIC...\n");
            ftp_cpl = 2;
            continue;
        }
        return r;
    }
}

int changetype(int type, int vbm) {
    if (type == curtype) {
        if (typesent++) return 1;
    }
    const char *t = type == 0 ? "A" : type == 6 ? "L 8" : "I";
    int r = ftpcmd("TYPE", t, -1, -1, vbm);
    if (r == 2) curtype = type == 0 || type == 6 ? type : 1;
    return r;
}

void lostpeer() {
    if (connected || csocket >= 0) {
        if (ssl_ftp_con) {
            SSL_shutdown(ssl_ftp_con);
            SSL_free(ssl_ftp_con);
            ssl_ftp_con = nullptr;
        }
        ssl_ftp_active_flag = 0;
        ssl_ftp_proxy = 0;
        if (csocket >= 0) {
            shutdown(csocket, SHUT_RDWR);
            close(csocket);
        }
        csocket = -1;
        ftp_dataclose();
        connected = 0;
        anonymous = 0;
        loggedin = 0;
        ftp_cpl = ftp_dpl = ftp_dpl_want = 1;
        auth_type = nullptr;
        ftplogend();
        if (autolocus) setlocus(1, 1);
    }
    cpend = 0;
    ftp_rdreset();
}
