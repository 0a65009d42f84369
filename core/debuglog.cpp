// Debug and session logs: the openers and closers of the debug, packet, session and
// transaction logs.
//
// A debug record is formatted in one 4004-byte buffer and never exceeds it:
// labels and texts that would not fit are replaced, string dumps stop short.
// dodebug clears deblog while it works, so nothing it calls writes records
// of its own.  Control characters of labels and texts never reach the log
// as they are: dumps spell LF, CR, TAB and NUL out and show others as "_",
// the other kinds show every control character as "_".
#include "core/debuglog.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "core/console.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "core/keywords.h"

int debses = 0;

int deblog = 0;
int debok = 1;
int debxlen = 54;
char debfil[4097] = "";
char pktfil[4097] = "";
char sesfil[4097] = "";
char trafil[4097] = "";
int pktlog = 0;
int seslog = 0;
int sessft = 0;
int slogts = 0;
int tsstate = 0;

namespace {
constexpr int DBUFSIZ = 4004;      // the record buffer
constexpr int DBMAXREC = 4000;     // a record must stay below this
constexpr int DBMAXLABEL = 100;    // longest label of the formatted kinds
constexpr int DBMAXDUMP = 3992;    // most characters one dump shows
constexpr int DBDUMPROOM = 3988;   // positions a dump may fill
const char toolong[] = "(string too long)";
char dbptr[DBUFSIZ];

// The time of day "hh:mm:ss" of ztime with its milliseconds, and the
// separator that follows them.
std::string stamp(const char *after_ms, const char *unknown_ms) {
    char *tp = nullptr;
    ztime(&tp);
    std::string s = (tp && std::strlen(tp) >= 19) ? std::string(tp + 11, 8) : "00:00:00";
    if (ztmsec >= 0) {
        char ms[16];
        std::snprintf(ms, sizeof ms, ".%03d", ztmsec % 1000);
        return s + ms + after_ms;
    }
    return s + unknown_ms;
}

// A string dump: label, "[", the characters, ".." when the text goes on, "]".
std::string dumpstr(const char *label, const char *s, long n, bool more) {
    std::string out = label;
    out += '[';
    size_t start = out.size();
    if (n > DBMAXDUMP) {
        n = DBMAXDUMP;
        more = true;
    }
    for (long i = 0; i < n; i++) {
        if (out.size() - start >= DBDUMPROOM) {
            more = true;
            break;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case 10: out += "<LF>"; break;
        case 13: out += "<CR>"; break;
        case 9: out += "<TAB>"; break;
        case 0: out += "<NUL>"; break;
        default: out += (c < 32 || c == 127) ? '_' : static_cast<char>(c);
        }
    }
    if (more) out += "..";
    out += "]\n";
    return out;
}

// A character record: "%s=%c", "^X", "~^X" or hexadecimal.
std::string charrec(const char *label, const char *text, long n) {
    std::string out = label;
    if (*text) out = out + "[" + text + "]";
    out += '=';
    if ((n >= 32 && n <= 126) || (n >= 160 && n <= 255)) {
        out += static_cast<char>(n);
    } else if ((n >= 0 && n <= 31) || n == 127) {
        out += '^';
        out += n == 127 ? '?' : static_cast<char>(n + 64);
    } else if (n >= 128 && n <= 159) {
        out += "~^";
        out += static_cast<char>(n - 128 + 64);
    } else {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(n));
        out += hex;
    }
    return out + "\n";
}

// Writes a record to the debug channel (closing it when the write fails) and
// copies it to syslog when the level asks for that.
void debput(const char *rec, const char *sys1, const char *sys2) {
    if (chkfn(ZDEBUGLOG) == 1 && zsout(ZDEBUGLOG, rec) < 0) {
        zclose(ZDEBUGLOG);
        debfil[0] = '\0';
    }
    if (vxxsyslog > 8 && vxxlogging) vxsyslog(9, 1, "debug", sys1, sys2);
}
}  // namespace

int dodebug_rec(int kind, const char *label, const char *text, long n) {
    if (!deblog || !debok) return 0;
    deblog = 0;
    std::string lb = label ? label : "(NULL)";
    std::string tx = text ? text : "(NULL)";
    if (kind != DEB_STR && kind != DEB_NSTR && kind != DEB_LABEL && lb.size() > DBMAXLABEL)
        lb = toolong;
    lb = logclean(lb);
    if (debtim) {
        std::string ts = stamp(" ", ": ");
        debput(ts.c_str(), ts.c_str(), "");
    }
    std::string rec, dumped;
    switch (kind) {
    case DEB_STR: {
        if (tx.size() + 2 >= DBMAXREC) tx = toolong;
        long show = debxlen < 0 ? 0 : debxlen;
        if (static_cast<long>(tx.size()) < show) show = static_cast<long>(tx.size());
        rec = dumpstr(lb.c_str(), tx.c_str(), show, static_cast<long>(tx.size()) > show);
        break;
    }
    case DEB_NSTR:
        // A positive count peeks at the byte after the dump to see whether the text goes on.
        if (!text) rec = dumpstr(lb.c_str(), tx.c_str(), static_cast<long>(tx.size()), false);
        else if (n >= 0) rec = dumpstr(lb.c_str(), text, n, text[n] != '\0');
        else rec = dumpstr(lb.c_str(), text, -n, true);
        break;
    case DEB_LABEL:
        rec = lb + "\n";
        break;
    default:
        if (tx.size() + DBMAXLABEL + 1 >= DBMAXREC) tx = toolong;
        tx = logclean(tx);
        switch (kind) {
        case DEB_CHAR: rec = charrec(lb.c_str(), tx.c_str(), n); break;
        case DEB_HEX:
            if (!lb.empty()) rec += lb + ":";
            if (!tx.empty()) rec += tx + ":";
            rec = rec + vxltox(n) + "\n";
            break;
        case DEB_NUM: rec = lb + "=" + std::to_string(n) + "\n"; break;
        case DEB_TEXT: rec = lb + "[" + tx + "]\n"; break;
        case DEB_TEXTNUM: rec = lb + "[" + tx + "]=" + std::to_string(n) + "\n"; break;
        default: rec = "\n?Invalid format for debug() - " + std::to_string(kind) + "\n"; break;
        }
    }
    std::snprintf(dbptr, sizeof dbptr, "%s", rec.c_str());
    if (kind == DEB_STR || kind == DEB_NSTR || kind == DEB_LABEL) {
        // syslog gets the label and the dump as two texts.
        std::string body(dbptr);
        if (!body.empty() && body.back() == '\n') body.pop_back();
        std::string rest = kind == DEB_LABEL ? "" : body.substr(std::min(body.size(), lb.size()));
        debput(dbptr, kind == DEB_LABEL ? body.c_str() : lb.c_str(), rest.c_str());
    } else {
        std::string body(dbptr);
        if (!body.empty() && body.back() == '\n') body.pop_back();
        debput(dbptr, body.c_str(), "");
    }
    deblog = 1;
    return 0;
}

int dohexdump(const char *label, const char *data, int n) {
    if (!deblog || !debok) return 0;
    if (n < 0) n = 0;
    deblog = 0;
    std::string head = "HEXDUMP: " + logclean(label ? label : "(NULL)") + " (" +
                       std::to_string(n) + " bytes)\n";
    debput(head.c_str(), head.c_str(), "");
    for (int at = 0; data && at < n; at += 16) {
        char line[128];
        int len = 0;
        int cnt = n - at < 16 ? n - at : 16;
        for (int i = 0; i < 16; i++) {
            if (i == 8 && i < cnt) len += std::snprintf(line + len, sizeof line - len, "| ");
            if (i < cnt)
                len += std::snprintf(line + len, sizeof line - len, "%02x ",
                                     static_cast<unsigned char>(data[at + i]));
            else
                len += std::snprintf(line + len, sizeof line - len, "   ");
        }
        line[len++] = ' ';
        for (int i = 0; i < cnt; i++) {
            if (i == 8) line[len++] = ' ';
            unsigned char c = static_cast<unsigned char>(data[at + i]);
            line[len++] = (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
        }
        line[len++] = '\n';
        line[len] = '\0';
        debput(line, line, "");
    }
    deblog = 1;
    return 0;
}

// ---- Session log ---------------------------------------------------------------

void setseslog(int on) { seslog = on; }

void logchar(char c) {
    if (!seslog) return;
    unsigned char u = static_cast<unsigned char>(c);
    if (sessft == 0 && (u == 0 || u == 13 || u == 17 || u == 19)) return;
    bool ok = true;
    if (sessft == 0 && slogts && !tsstate) {
        std::string ts = stamp(": ", ": ");
        ok = zsout(ZSESSLOG, ts.c_str()) >= 0;
        tsstate = 1;
    }
    if (ok) ok = zchout(ZSESSLOG, c) >= 0;
    if (!ok) {
        vxxprintf("\nERROR WRITING SESSION LOG, LOG CLOSED!\n");
        seslog = 0;
        sesfil[0] = '\0';
        zclose(ZSESSLOG);
        return;
    }
    if (u == 10) tsstate = 0;
}

// The bytes of a burst in as few writes as logchar would make them one by one: a
// timestamped log still goes a byte at a time, since each line start takes a stamp.
// Whether any of n bytes is one a text log leaves out: a loop without an early exit, which
// the compiler turns into vector compares, so that stretches without one are passed whole.
__attribute__((optimize("tree-vectorize"))) static bool anydropped(const char *s, int n) {
    unsigned char any = 0;
    for (int i = 0; i < n; i++) {
        const unsigned char u = static_cast<unsigned char>(s[i]);
        any |= static_cast<unsigned char>((u == 0) | (u == 13) | (u == 17) | (u == 19));
    }
    return any != 0;
}

void logstr(const char *s, int n) {
    if (!s || n <= 0 || !seslog) return;
    if (sessft == 0 && slogts) {
        for (int i = 0; i < n && seslog; i++) logchar(s[i]);
        return;
    }
    auto dropped = [](unsigned char u) { return u == 0 || u == 13 || u == 17 || u == 19; };
    for (int at = 0; at < n;) {
        int end = at;
        if (sessft == 0) {
            while (n - end >= 64 && !anydropped(s + end, 64)) end += 64;
            while (end < n && !dropped(static_cast<unsigned char>(s[end]))) end++;
        }
        else
            end = n;
        if (end > at && zsoutx(ZSESSLOG, s + at, end - at) < 0) {
            vxxprintf("\nERROR WRITING SESSION LOG, LOG CLOSED!\n");
            seslog = 0;
            sesfil[0] = '\0';
            zclose(ZSESSLOG);
            return;
        }
        at = end + (end < n ? 1 : 0);   // past the byte a text log leaves out
    }
    if (std::memchr(s, '\n', static_cast<size_t>(n))) tsstate = 0;
}

// ---- Openers ---------------------------------------------------------------------

int logopen(int chan, const char *name, int append, char *namebuf) {
    std::string nm = name ? name : "";   // name may be namebuf itself
    zclose(chan);
    namebuf[0] = '\0';
    if (nm.empty()) return 0;
    int rc;
    if (nm[0] == '|') {
        size_t i = 1;
        while (i < nm.size() && nm[i] == ' ') i++;
        rc = zxcmd(chan, nm.c_str() + i) > 0;
    } else {
        fileinfo fi{};
        fi.disp = append ? 1 : 0;
        fi.os_specific = "";
        // In service mode a new log is readable by its owner only.
        mode_t old = inserver ? umask(077) : 0;
        rc = zopeno(chan, nm.c_str(), nullptr, &fi);
        int err = errno;
        if (inserver) umask(old);
        if (!rc) vxxprintf("?%s - %s\n", nm.c_str(), std::strerror(err));
    }
    if (rc <= 0) return 0;
    vxstrncpy(namebuf, nm.c_str(), 4097);
    return 1;
}

int debopn(const char *name, int append) {
    int rc = logopen(ZDEBUGLOG, name, append, debfil);
    deblog = rc;
    if (!rc) return 0;
    int saveok = debok;
    debok = 1;
    dodebug(DEB_TEXT, "Debug Log ", versio ? versio : "");
    dodebug(DEB_LABEL, vxxsys ? vxxsys : "");
    if (unm_mch[0]) {
        dodebug(DEB_TEXT, "uname machine", unm_mch);
        dodebug(DEB_TEXT, "uname sysname", unm_nam);
        dodebug(DEB_TEXT, "uname release", unm_rel);
        dodebug(DEB_TEXT, "uname version", unm_ver);
    }
    dodebug(DEB_TEXT, "build target", "linux-ssl+pam+krb");
    char *tp = nullptr;
    ztime(&tp);
    std::string now = tp ? tp : "";
    if (!now.empty() && now.back() == '\n') now.pop_back();
    dodebug(DEB_LABEL, now.c_str());
    dodebug(DEB_NUM, "byteorder", "", byteorder);
    if (!local) {
        dodebug(DEB_TEXT, "Active connection: ", "none");
    } else {
        dodebug(DEB_TEXT, "Active connection: ", ttname);
        if (!network) {
            dodebug(DEB_NUM, "Speed", "", speed);
            if (hwparity) dodebug(DEB_TEXT, "Parity[hardware]", parnam(hwparity));
            else dodebug(DEB_TEXT, "Parity", parnam(parity));
        }
    }
    debok = saveok;
    return 1;
}

int pktopn(const char *name, int append) {
    pktlog = logopen(ZPACKETLOG, name, append, pktfil);
    return pktlog;
}

int sesopn(const char *name, int append) {
    tsstate = 0;
    seslog = logopen(ZSESSLOG, name, append, sesfil);
    return seslog;
}

int traopn(const char *name, int append) {
    zclose(ZTRANSLOG);
    tralog = 0;
    if (tlogfmt == 2) {
        std::string nm = name ? name : "";
        if (nm.empty()) return 0;
        if (!append) zdelet(nm.c_str());
        xferlog = 1;
        vxstrncpy(trafil, nm.c_str(), sizeof trafil);
        makestr(&xferfile, nm.c_str());
        doztvlog();
        return 1;
    }
    tralog = logopen(ZTRANSLOG, name, append, trafil);
    if (tralog && tlogfmt == 1) {
        char *tp = nullptr;
        ztime(&tp);
        std::string now = tp ? tp : "";
        if (!now.empty() && now.back() == '\n') now.pop_back();
        dotlog(DEB_TEXT, "Transaction Log:", versio ? versio : "", 0);
        dotlog(DEB_LABEL, vxxsys ? vxxsys : "", "", 0);
        dotlog(DEB_LABEL, now.c_str(), "", 0);
    }
    return tralog;
}

// ---- Closing ---------------------------------------------------------------------

// Empties the name, clears the flag and closes the channel; 0 with the
// message when the log was not open, else the close result.
static int closelog(int &flag, char *name, int chan, const char *notopen) {
    if (!flag) {
        if (*notopen) vxxprintf("%s", notopen);
        return 0;
    }
    name[0] = '\0';
    flag = 0;
    return zclose(chan);
}

int doclslog(int which) {
    int rc;
    switch (which) {
    case 0:
        if (!deblog || chkfn(ZDEBUGLOG) != 1) {
            vxxprintf("?Debugging log wasn't open\n");
            return 0;
        }
        dodebug(DEB_LABEL, "Debug Log Closed");
        debfil[0] = '\0';
        deblog = 0;
        return zclose(ZDEBUGLOG);
    case 1: return closelog(pktlog, pktfil, ZPACKETLOG, "?Packet log wasn't open\n");
    case 2: return closelog(seslog, sesfil, ZSESSLOG, "?Session log wasn't open\n");
    case 3: {
        bool was = false;
        if (ztvlogopen && !inserver) {
            close(xferlog);
            xferlog = 0;
            ztvlogopen = 0;
            was = true;
        }
        if (chkfn(ZTRANSLOG) == 1) {
            dotlog(DEB_LABEL, "Transaction Log Closed", "", 0);
            zclose(ZTRANSLOG);
            was = true;
        }
        if (!was && !tralog && msgflg) vxxprintf("?Transaction log wasn't open\n");
        trafil[0] = '\0';
        tralog = 0;
        return 1;
    }
    case 5:
    case 6: {
        int ch = which == 5 ? ZREADFILE : ZWRITEFILE;
        if (chkfn(ch) != 1) return 1;
        return zclose(ch);
    }
    case 8: {
        // The connection log's channel is open only while a record is written.
        bool was = dialog != 0;
        rc = closelog(dialog, diafil, ZCONNLOG, msgflg ? "?Connection log wasn't open\n" : "");
        return was && rc >= 0 ? 1 : rc;
    }
    default:
        vxxprintf("\n?Unexpected log designator - %d\n", which);
        return -2;
    }
}

// ---- Masking -----------------------------------------------------------------------

std::string logmask(std::string_view text, std::string_view secret) {
    std::string out(text);
    if (secret.empty()) return out;
    for (size_t p = out.find(secret); p != std::string::npos; p = out.find(secret, p + secret.size()))
        out.replace(p, secret.size(), secret.size(), '*');
    return out;
}
