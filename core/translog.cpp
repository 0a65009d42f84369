// Transaction log (verbose records, brief lines, FTP-server xferlog lines),
// the connection log and syslog.
//
// Every file name or user text is cleaned (logclean) before it is put into
// a line: control characters become "_", and in xferlog fields blanks too,
// so that no name can forge or split a line.  syslog() is only ever called
// with a fixed format.
#include "core/translog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/ttio.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"

// Formats one-line records from the program's global state and sends them to a log channel, to a
// descriptor opened here, or to syslog. The connection record lives in cxlogbuf: dologline or
// dolognet starts it, dologend adds the elapsed time and writes it out, and dologshow splits the
// same text into words for display. Elapsed time is worked out from the date at the front of that
// text, so the date must stay first. A failed transaction write clears tralog, after which dotlog
// and doxlog write nothing until it is set again.
int tralog = 0;
int tlogfmt = 1;
int tlogsep = ',';
int xferlog = 0;
char *xferfile = nullptr;
int ztvlogopen = 0;
char cxlogbuf[1025] = "";
int cx_active = 0;
int dialog = 0;
char diafil[4097] = "";
int didsetlin = 0;
int vxxsyslog = 6;
int vxxlogging = 0;

static int cx_prev = 0;   // elapsed seconds of the last completed connection
void (*cxlocus)() = nullptr;
const char *(*xlogmode)(int mode) = nullptr;
const char *(*ftplogrec)(long *prev, int *connected) = nullptr;

namespace {
constexpr int TLOGBUFSIZ = 300;     // a verbose record
constexpr int XLOGBUFSIZ = 4608;    // an xferlog line, and the room of a brief line
// Fields of at most 990 bytes leave 35 bytes of cxlogbuf for labels, blanks, the process id and
// the later E= field; snprintf cuts whatever goes beyond that.
constexpr int CXMAXFIELDS = 991;    // longest fields of a connection record
const char dfxferfile[] = "/var/log/ztvd.log";

// Now as "yyyymmdd hh:mm:ss".
std::string nowdate() {
    time_t t = time(nullptr);
    struct tm tm;
    char buf[64];
    // The fallback has the same 17-character layout, so code that splits a record into words or
    // skips its first 18 characters still finds the other fields in place.
    if (!localtime_r(&t, &tm)) return "00000000 00:00:00";
    std::strftime(buf, sizeof buf, "%Y%m%d %H:%M:%S", &tm);
    return buf;
}

// Reads "yyyymmdd hh:mm:ss" into a day number and seconds of the day.
bool splitdate(const char *s, long &day, long &secs) {
    long y, mo, d, h, mi, se;
    // The widths are fixed and the rest of the text is ignored, so a whole connection record can
    // be passed. An overflow marker holds no date and yields false.
    if (std::sscanf(s, "%4ld%2ld%2ld %2ld:%2ld:%2ld", &y, &mo, &d, &h, &mi, &se) != 6) return false;
    namespace c = std::chrono;
    // The day number counts from 1970-01-01, so 19700102 gives 1, and subtracting two of them
    // crosses month and year ends correctly.
    const c::year_month_day ymd{c::year(static_cast<int>(y)) / static_cast<int>(mo) / static_cast<int>(d)};
    day = static_cast<long>(c::sys_days(ymd).time_since_epoch().count());
    secs = h * 3600 + mi * 60 + se;
    return true;
}


// A brief-log field: between double quotes when it holds the separator or
// a quote, each quote doubled.
std::string xlogfield(const std::string &text, char sep) {
    std::string t = logclean(text);
    if (t.find(sep) == std::string::npos && t.find('"') == std::string::npos) return t;
    // With a comma as separator, a"b,c becomes "a""b,c".
    std::string q = "\"";
    for (char c : t) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Needed before logclean and std::string, since neither may be built from a null pointer.
const char *nonull(const char *s) { return s ? s : ""; }

// Seconds from the start of the record in the buffer to now, -1 when unknown.
long cxelapsed(const char *rec) {
    long d0, s0, d1, s1;
    if (!splitdate(rec, d0, s0) || !splitdate(nowdate().c_str(), d1, s1)) return -1;
    // From 23:59:50 to 00:00:10 on the next day this is (10 - 86390) + 86400 = 20.
    long e = (s1 - s0) + 86400 * (d1 - d0);
    // A start later than now, as after the clock was set back, counts as unknown.
    return e < 0 ? -1 : e;
}
}  // namespace

std::string logclean(std::string_view text, bool blanks) {
    std::string out(text);
    for (char &c : out) {
        // Without the cast, bytes above 127 would be negative where char is signed, and UTF-8
        // names would turn into underscores.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || (blanks && u == ' ')) c = '_';
    }
    return out;
}

// ---- syslog --------------------------------------------------------------------

int vxsyslog(int level, int ok, const char *name, const char *text1, const char *text2) {
    if (!vxxlogging) return 0;
    // Level 9 is a debug message whatever ok says; for other levels only ok decides between
    // information and error.
    int pri = level == 9 ? LOG_DEBUG : ok ? LOG_INFO : LOG_ERR;
    std::string a = logclean(nonull(name)), b = logclean(nonull(text1)), c = logclean(nonull(text2));
    syslog(pri, "%s: %s %s", a.c_str(), b.c_str(), c.c_str());
    return level;
}

// ---- Verbose and brief transaction records -----------------------------------------

int dotlog(int kind, const char *label, const char *text, long n) {
    // When nothing is to be written the caller gets its own kind back; otherwise the result is
    // that of zsoutl.
    if (!tralog || tlogfmt != 1) return kind;
    std::string lb = logclean(nonull(label)), tx = logclean(nonull(text));
    // A text that brings its own colon is joined directly: "File" and ": x" give "File: x", while
    // "x" gives "File x".
    const char *blank = (!tx.empty() && tx[0] == ':') ? "" : " ";
    char buf[TLOGBUFSIZ];
    switch (kind) {
    case DEB_LABEL: std::snprintf(buf, sizeof buf, "%s", lb.c_str()); break;
    case DEB_NUM:
        if (lb.size() >= 286) std::snprintf(buf, sizeof buf, "?String too long");
        else std::snprintf(buf, sizeof buf, "%s: %ld", lb.c_str(), n);
        break;
    case DEB_TEXT:
        if (lb.size() + tx.size() >= 297) std::snprintf(buf, sizeof buf, "?String too long");
        else std::snprintf(buf, sizeof buf, "%s%s%s", lb.c_str(), blank, tx.c_str());
        break;
    case DEB_TEXTNUM:
        // The longest accepted pair, 285 bytes, plus a blank, ": " and an 11-character number
        // makes 299, which just fits with the closing null.
        if (lb.size() + tx.size() >= 286) std::snprintf(buf, sizeof buf, "?String too long");
        else std::snprintf(buf, sizeof buf, "%s%s%s: %ld", lb.c_str(), blank, tx.c_str(), n);
        break;
    default: std::snprintf(buf, sizeof buf, "?Invalid format for tlog() - %ld", static_cast<long>(kind));
    }
    int rc = zsoutl(ZTRANSLOG, buf);
    if (rc < 0) tralog = 0;
    return rc;
}

// Bit 128 selects the PUT and GET words and then needs bit 2 or 4, or no record is made. Without
// it, bit 2 means SEND and anything else RECV. The timing or failure reason is an optional last
// field.
int doxlog(int flags, const char *name, long size, int mode, int failed, const char *reason) {
    if (!tralog) return 0;
    const char *dir;
    if (flags & 128) {
        if (!(flags & (2 | 4))) return 0;
        dir = (flags & 2) ? "PUT" : "GET";
    } else {
        dir = (flags & 2) ? "SEND" : "RECV";
    }
    char sep = tlogsep ? static_cast<char>(tlogsep) : ',';
    time_t t = time(nullptr);
    struct tm tm;
    char date[16] = "00000000", tod[16] = "00:00:00";
    if (localtime_r(&t, &tm)) {
        std::strftime(date, sizeof date, "%Y%m%d", &tm);
        std::strftime(tod, sizeof tod, "%H:%M:%S", &tm);
    }
    std::string line = std::string(date) + sep + tod + sep + dir + sep + xlogfield(nonull(name), sep) +
                       sep + std::to_string(size) + sep + xlogfield(xlogmode ? xlogmode(mode) : "", sep) + sep +
                       (failed ? "FAILED" : "OK");
    // Only the optional last field is held to this room; a long name can make it negative, and
    // then that field is left out.
    long room = XLOGBUFSIZ - static_cast<long>(line.size());
    if (!failed) {
        if (room > 32) {
            // A transfer faster than the clock can tell counts as one second.
            double secs = fpxfsecs;
            // 2000 bytes in 2.0 seconds add "2.000sec 1000cps" as one quoted field.
            long cps = secs > 0.0 ? static_cast<long>(static_cast<double>(size) / secs) : size;
            char st[96];
            std::snprintf(st, sizeof st, "%c\"%0.3fsec %ldcps\"", sep, secs, cps);
            line += st;
        }
    } else if (reason && *reason) {
        std::string r = logclean(reason), q = "\"";
        for (char c : r) {
            if (c == '"') q += '"';
            q += c;
        }
        q += '"';
        // A reason that does not fit is dropped whole, so a quoted field is never left unclosed.
        // The extra 1 is the separator.
        if (static_cast<long>(q.size()) + 1 < room) line += sep + q;
    }
    int rc = zsoutl(ZTRANSLOG, line.c_str());
    if (rc < 0) tralog = 0;
    return rc;
}

// ---- FTP-server style transfer log ----------------------------------------------------

int doztvlog() {
    if (ztvlogopen || !xferlog) return ztvlogopen;
    const char *name = (xferfile && *xferfile) ? xferfile : dfxferfile;
    // In service mode the log is readable by its owner only.
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, inserver ? 0600 : 0660);
    if (fd < 0) {
        // %m expands to the text of errno, so no call that could change errno may come between the
        // open and this line.
        syslog(LOG_ERR, "xferlog open failure %s: %m", name);
        // Withdrawing the request keeps later transfers from trying the open again.
        xferlog = 0;
        return 0;
    }
    // From here on xferlog is a descriptor and no longer a flag; ztvlogopen tells which of the two
    // it is.
    xferlog = fd;
    ztvlogopen = 1;
    if (vxxlogging) syslog(LOG_INFO, "xferlog: %s open ok", name);
    return 1;
}

// Opens the log on first use. Name, byte count, mode and time come from globals, so the call must
// be made while they still describe the file being closed.
int doztvxfer(int channel) {
    if (!xferlog || (channel != ZINFILE && channel != ZOFILE)) return -1;
    if (!ztvlogopen && !doztvlog()) return -1;
    time_t now = time(nullptr);
    char ct[32];
    // ctime_r ends its text with a line feed; the %.24s below takes only the 24 characters before
    // it.
    if (!ctime_r(&now, ct)) std::snprintf(ct, sizeof ct, "%s", "(unknown time)");
    bool service = inserver && logged_in;
    std::string host = service ? nonull(clienthost) : ttname;
    if (host.empty()) host = "*";
    std::string fname = fullname[0] ? fullname : "(pipe)";
    std::string user;
    if (!service) {
        user = nonull(whoami());
    } else if (isguest) {
        // The address a guest gave follows "anonymous:" and its padding.
        const char *p = std::strchr(guestpass, ':');
        user = p ? p + 1 : guestpass;
        // "anonymous:   guest1" leaves "guest1"; a text of blanks only leaves nothing and is
        // logged as "*".
        size_t b = user.find_first_not_of(' ');
        user = b == std::string::npos ? "" : user.substr(b);
    }
    // Fields are told apart by blanks, so an empty one would shift all that follow it.
    if (user.empty()) user = "*";
    host = logclean(host, true);
    fname = logclean(fname, true);
    user = logclean(user, true);
    char line[XLOGBUFSIZ];
    // The 76 bytes are set aside for the date, numbers and fixed words, which leaves 4532 for the
    // three names. The marker line keeps the date and line feed, so the next record still starts
    // on its own line.
    if (host.size() + fname.size() + user.size() + 76 > XLOGBUFSIZ) {
        std::snprintf(line, sizeof line, "%.24s [BUFFER WOULD OVERFLOW]\n", ct);
    } else {
        std::snprintf(line, sizeof line, "%.24s %d %s %ld %s %c %s %c %c %s %s %d %s\n", ct, gtimer(),
                      host.c_str(), ffc, fname.c_str(), binary ? 'b' : 'a', "_",
                      channel == ZINFILE ? 'o' : 'i', isguest ? 'a' : 'r', user.c_str(),
                      service ? "ztv" : "tolvex", 0, "*");
    }
    size_t len = std::strlen(line);
    // The whole line goes out in one write on an append-mode descriptor, so it lands at the end of
    // the file even when other processes log there too. A partial write counts as failure.
    ssize_t w = write(xferlog, line, len);
    return w == static_cast<ssize_t>(len) ? 0 : -1;
}

// ---- Connection log ------------------------------------------------------------------

int diaopn(const char *name, int append, int keep) {
    // Without keep, the file is closed again at once and only dialog and diafil remain; dologend
    // reopens it by that name for each record. keep also forces appending.
    dialog = logopen(ZCONNLOG, name, keep || append, diafil);
    if (dialog && !keep) zclose(ZCONNLOG);
    return dialog;
}

static const char *cxuser() {
    if (uidbuf[0]) return uidbuf;
    const char *w = whoami();
    return w ? w : "";
}

void dologline() {
    // The previous record must be finished before cxlogbuf is overwritten, or it would never reach
    // the log.
    dologend();
    if (!uidbuf[0] && whoami()) vxstrncpy(uidbuf, whoami(), sizeof uidbuf);
    std::string date = nowdate(), user = logclean(cxuser()), host = logclean(myhost),
                dev = logclean(ttname);
    if (date.size() + user.size() + host.size() + dev.size() >= CXMAXFIELDS) {
        // The marker has no date, so dologend finds no elapsed time and adds no E= field.
        std::snprintf(cxlogbuf, sizeof cxlogbuf, "LOGLINE BUFFER OVERFLOW");
    } else {
        std::snprintf(cxlogbuf, sizeof cxlogbuf, "%s %s %ld T=SERIAL H=%s D=%s ", date.c_str(),
                      user.c_str(), static_cast<long>(getpid()), host.c_str(), dev.c_str());
    }
    cx_prev = 0;
    cx_active = 1;
}

void dolognet() {
    dologend();
    const char *type = (nettype == 1 || nettype == 2) ? "TCP" : "NET";
    // Here ttname is the peer and goes into N=, while dologline records it as the device in D=.
    std::string date = nowdate(), user = logclean(cxuser()), host = logclean(myhost),
                peer = logclean(ttname);
    if (date.size() + user.size() + host.size() + peer.size() + std::strlen(type) >= CXMAXFIELDS) {
        std::snprintf(cxlogbuf, sizeof cxlogbuf, "LOGNET BUFFER OVERFLOW");
    } else {
        std::snprintf(cxlogbuf, sizeof cxlogbuf, "%s %s %ld T=%s N=%s H=%s ", date.c_str(),
                      user.c_str(), static_cast<long>(getpid()), type, peer.c_str(), host.c_str());
    }
    cx_prev = 0;
    cx_active = 1;
}

void dologend() {
    // Runs on every call, even when no record is open.
    if (cxlocus) cxlocus();
    if (!cx_active || !cxlogbuf[0]) return;
    // Cleared first, so a second call cannot add another E= or log the record twice. The text
    // stays in cxlogbuf, where dologshow can still show the closed connection.
    cx_active = 0;
    long e = cxelapsed(cxlogbuf);
    if (e < 0) {
        cx_prev = 0;
    } else {
        cx_prev = static_cast<int>(e);
        size_t n = std::strlen(cxlogbuf);
        // The record was built with a trailing blank, so E= becomes a word of its own.
        std::snprintf(cxlogbuf + n, sizeof cxlogbuf - n, "E=%s", hhmmss(e));
    }
    // A reopening that returns 0 also leaves dialog at 0, and later records then skip this log.
    if (dialog && diaopn(diafil, 1, 1) > 0) {
        zsoutl(ZCONNLOG, cxlogbuf);
        zclose(ZCONNLOG);
    }
    // Only records containing T=DIAL go to syslog. The 18 skipped characters are the 17 of the
    // date and time and one blank; the length test keeps the pointer inside the text.
    if (vxxlogging && vxxsyslog >= 2 && std::strstr(cxlogbuf, "T=DIAL") &&
        std::strlen(cxlogbuf) > 18)
        vxsyslog(2, 1, "CONNECTION", cxlogbuf + 18, "");
}

// Returns the elapsed seconds and prints only when how is nonzero. Since bit 128, which selects
// the FTP record, is part of how, the FTP form always prints.
long dologshow(int how) {
    bool ftp = (how & 128) != 0;
    long ftpprev = 0;
    int ftpconnected = 0;
    const char *rec = !ftp ? cxlogbuf : ftplogrec ? ftplogrec(&ftpprev, &ftpconnected) : "";
    long prev = ftp ? ftpprev : cx_prev;
    if (prev < 0) prev = 0;
    if (!rec[0]) {
        if (how) {
            if (ftp) vxxprintf(" %s: No record.\n", "FTP");
            else if (!didsetlin) vxxprintf(" %s: No connection.\n", "Tolvex");
            else vxxprintf(" %s: No record.\n", "Tolvex");
        }
        return prev;
    }
    const char *status;
    // For a local line the line itself is asked through ttchk, which may close it on finding the
    // carrier gone; otherwise cx_active decides.
    if (ftp) status = ftpconnected ? "Active" : "Unknown";
    else if (local) status = ttchk() < 0 ? "Closed" : "Active";
    else status = cx_active ? "Active" : "Closed";
    bool active = std::strcmp(status, "Active") == 0;
    // An open connection is timed from the date in its record up to now, a closed one keeps the
    // time stored when it ended.
    long e = active ? cxelapsed(rec) : prev;
    if (how) {
        // date (two words), user, pid, then the lettered fields.
        std::string r = rec;
        std::vector<std::string> w;
        for (size_t i = 0; i < r.size();) {
            size_t j = r.find(' ', i);
            if (j == std::string::npos) j = r.size();
            // Runs of blanks give no empty words, which would shift the fixed positions used
            // below.
            if (j > i) w.push_back(r.substr(i, j - i));
            i = j + 1;
        }
        // A record with too few words, such as an overflow marker, gives empty text instead of a
        // read past the end.
        auto word = [&w](size_t i) { return i < w.size() ? w[i] : std::string(); };
        vxxprintf("\n Status:       %s\n", status);
        vxxprintf(" Opened:       %s\n", (word(0) + " " + word(1)).c_str());
        vxxprintf(" User:         %s\n", word(2).c_str());
        vxxprintf(" PID:          %s\n", word(3).c_str());
        for (size_t i = 4; i < w.size(); i++) {
            const std::string &f = w[i];
            std::string v = f.size() > 2 && f[1] == '=' ? f.substr(2) : f;
            const char *head = nullptr;
            if (f.size() > 1 && f[1] == '=') {
                switch (f[0]) {
                case 'D': head = "Device:"; break;
                case 'H': head = "From:"; break;
                case 'N': head = "To:"; break;
                case 'O': head = "Origin:"; break;
                case 'T': head = "Type:"; break;
                // Continues the loop over the words: the elapsed time is printed once, further
                // down, from e.
                case 'E': continue;
                default: break;
                }
            }
            if (head) vxxprintf(" %-14s%s\n", head, v.c_str());
            else vxxprintf(" %s\n", f.c_str());
        }
        vxxprintf(" Elapsed time: %s\n", e < 0 ? "(unknown)" : hhmmss(e));
        if (active) {
            // This describes the line as it is now, not the record, so it is shown only while the
            // connection is active.
            bool enc = ttnetops.bothways() || ttnproto == 15 || ttnproto == 17;
            vxxprintf(" Encrypted:    %s\n", enc ? "Yes" : "No");
        }
        vxxprintf(" Log:          %s\n\n", diafil[0] ? diafil : "(none)");
    }
    // An unknown time is printed as such but returned as 0.
    return e < 0 ? 0 : e;
}

