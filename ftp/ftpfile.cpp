// FTP GET and PUT of one file, and the server's modification times.
//
// Server times are UTC: a text of 14 digits, or one beginning "191" whose five-digit year
// field less 19000 counts from 1900.  A downloaded file gets the server's time also when
// its transfer failed and the part was kept.  An upload that failed never deletes, moves
// or renames its source.
#include "ftp/ftpfile.h"

#include "charsets/csets.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "protocol/xferdisp.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftplist.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"
#include "ftp/ftpdata.h"
#include "interp/lexer.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

// Moves one file between this system and the server, and compares or copies its modification time.
// getfile and putfile settle the transfer type first, then the character sets and the names,
// because conversion applies to text only, and then hand over to recvrequest or sendrequest. The
// type and sets chosen stay in ftp_typ, ftp_csl and ftp_csx. The time functions turn a server's
// text into a struct tm in UTC; chkmodtime uses them to stamp a download or to tell whether a
// dated upload is due.
int forcetype = 0;

namespace {

constexpr int NAMEMAX = 4096;

int fpxfsecs_ms = 0;   // milliseconds of the last file

// Does nothing unless the log is open in its formatted style, so callers need no test of their
// own.
void tlogtext(const char *label, const char *text) {
    if (tralog && tlogfmt) dotlog(DEB_TEXT, label, text ? text : "", 0);
}

// Gives "" for -1 or an unknown code, so an unset character set can be logged too.
const char *csname(int cs) {
    return cs >= 0 && cs < NFCS && fcsinfo[cs].keyword ? fcsinfo[cs].keyword : "";
}

std::string fullpath(const char *name) {
    char buf[NAMEMAX + 1] = "";
    fnfp_info *f = zfnqfp(name, sizeof buf, buf);
    // Falls back to the name as given when zfnqfp cannot complete it.
    return f && buf[0] ? std::string(buf) : std::string(name ? name : "");
}

// The server's time of a remote file into t; false when there is none.
bool servertime(const char *remote, struct tm *t) {
    std::string text;
    if (havemdtm && *havemdtm) {
        // The listing gave the time already.
        text = havemdtm;
    } else {
        int lcs, rcs;
        ftp_namecs(&lcs, &rcs);
        if (ftpcmd("MDTM", remote, lcs, rcs, 0) != 2) {
            // These replies say that the server lacks the command itself, so chkmodtime stops
            // asking. A 550 concerns one file and leaves mdtmok on.
            if (ftpcode == 202 || ftpcode == 500 || ftpcode == 502) mdtmok = 0;
            return false;
        }
        const char *sp = std::strchr(ftp_reply_str, ' ');
        if (!sp) return false;
        text = sp + 1;
    }
    if (fts_sto && *fts_sto) {
        char moved[15];
        // An offset that cannot be parsed leaves the server's time unshifted.
        if (ftp_timeoffset(text.c_str(), fts_sto, moved)) text = moved;
    }
    return ftp_scanmdtm(text.c_str(), t);
}

// Logs the raw fields: 2024 shows as year 124 and January as month 0.
void dbtime(const char *label, const struct tm &t) {
    if (!deblog) return;
    dodebug(DEB_NUM, (std::string(label) + " year").c_str(), nullptr, t.tm_year);
    dodebug(DEB_NUM, (std::string(label) + " month").c_str(), nullptr, t.tm_mon);
    dodebug(DEB_NUM, (std::string(label) + " day").c_str(), nullptr, t.tm_mday);
    dodebug(DEB_NUM, (std::string(label) + " hour").c_str(), nullptr, t.tm_hour);
    dodebug(DEB_NUM, (std::string(label) + " minute").c_str(), nullptr, t.tm_min);
    dodebug(DEB_NUM, (std::string(label) + " second").c_str(), nullptr, t.tm_sec);
}

// The transfer display's report of a finished file.
void showresult(int r, const char *skipname) {
    // Tested before r, so a file the user cancelled shows as interrupted and not as failed.
    if (cancelfile || cancelgroup) {
        ftscreen(SCR_ST, SCRST_INTERRUPTED, 0, "");
    } else if (r > 0) {
        ftscreen(SCR_ST, SCRST_SKIPPED, r, skipname);
    } else if (r < 0) {
        const char *t = ftp_reply_str;
        std::string sys;
        // Negative codes are failures on this side: -2 and -4 a system error, -3 the data
        // connection, -1 an interruption. Otherwise the server's reply explains the failure.
        switch (ftpcode) {
        case -2:
        case -4:
            // The saved error is preferred, as later calls may have changed errno.
            sys = std::strerror(ftp_syserr ? ftp_syserr : errno);
            t = sys.c_str();
            break;
        case -3: t = "Failure to make data connection"; break;
        case -1: ftscreen(SCR_ST, SCRST_INTERRUPTED, 0, ""); return;
        default:
            // Drops the code and its blank: "550 No such file" is shown as "No such file".
            if (std::strlen(t) > 4) t += 4;
            break;
        }
        ftscreen(SCR_ST, SCRST_MESSAGE, 0, t);
    } else {
        ftscreen(SCR_PT, 'Z', pktnum, "");
        ftscreen(SCR_ST, SCRST_OK, 0, "");
    }
}

// Evaluates a template for this file: the text itself when command quoting is off.
std::string evalname(const char *tpl, const char *name) {
    // An empty result means no name, and putfile then skips the rename. With quoting off the
    // template is a fixed name, the same for every file.
    if (!tpl || !*tpl) return "";
    if (!cmd_quoting) return tpl;
    char buf[NAMEMAX + 1];
    if (!evaltemplate(tpl, name, false, buf, NAMEMAX)) return "";
    return buf;
}

}  // namespace

// ---- Times --------------------------------------------------------------------------------

long mkutime(const struct tm *t) {
    // Counts days since 1970 without regard to the local time zone, which mktime would apply.
    // Example, 1 March 2024 (year 124, month 2, day 1): 19723 days for the years to 2023, 31 + 28
    // for the months and 1 leap day make 19783, times 86400 is 1709251200.
    static const int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked because it indexes mdays. The day is not: 30 February 2023 simply
    // counts on to 2 March.
    if (!t || t->tm_mon < 0 || t->tm_mon > 11 || t->tm_year < 70) return -1;
    auto leap = [](long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const long year = 1900L + t->tm_year;
    long days = 0;
    for (long y = 1970; y < year; y++) days += leap(y) ? 366 : 365;
    for (int m = 0; m < t->tm_mon; m++) days += mdays[m];
    // The leap day counts only once February is over, so month 1 itself gets none.
    if (t->tm_mon > 1 && leap(year)) days++;
    days += t->tm_mday - 1;
    return days * 86400L + t->tm_hour * 3600L + t->tm_min * 60L + t->tm_sec;
}

// Compares from the year down, and the first difference decides. No zone is considered, so both
// times must be in the same one.
int tmcompare(const struct tm *a, const struct tm *b) {
    const int av[6] = {a->tm_year, a->tm_mon, a->tm_mday, a->tm_hour, a->tm_min, a->tm_sec};
    const int bv[6] = {b->tm_year, b->tm_mon, b->tm_mday, b->tm_hour, b->tm_min, b->tm_sec};
    for (int i = 0; i < 6; i++) {
        if (av[i] < bv[i]) return -1;
        if (av[i] > bv[i]) return 1;
    }
    return 0;
}

int setmodtime(const char *path, long t) {
    if (!path || !*path) return -1;
    timespec ts[2];
    ts[0].tv_sec = 0;
    // Leaves the access time as it is; only the second entry, the modification time, is written.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(t);
    ts[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path, ts, 0) == 0 ? 0 : -1;
}

bool ftp_scanmdtm(const char *text, struct tm *t) {
    if (!text || !t) return false;
    *t = {};
    // Covers servers that print "19" followed by the years since 1900: 2024 arrives as 19124, and
    // 19124 - 19000 = 124 is the tm_year. The year field is then five digits wide and the whole
    // text 15.
    const bool y191 = !std::strncmp(text, "191", 3);
    const int width[6] = {y191 ? 5 : 4, 2, 2, 2, 2, 2};
    int v[6];
    const char *p = text;
    for (int i = 0; i < 6; i++) {
        v[i] = 0;
        for (int k = 0; k < width[i]; k++, p++) {
            // The terminator is no digit, so a short text fails here without being read past its
            // end. Anything after the seconds, such as a fraction, is ignored.
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            v[i] = v[i] * 10 + (*p - '0');
        }
    }
    t->tm_year = y191 ? v[0] - 19000 : v[0] - 1900;
    // No ranges are checked here; month 00 becomes -1, which mkutime refuses.
    t->tm_mon = v[1] - 1;
    t->tm_mday = v[2];
    t->tm_hour = v[3];
    t->tm_min = v[4];
    t->tm_sec = v[5];
    return true;
}

// Shifts a server time by an offset of [+-]hh[:mm[:ss]]. Example: "20240301003000" with "-1:30"
// goes back 5400 seconds to "20240229230000". On false, out is left untouched.
bool ftp_timeoffset(const char *text, const char *offset, char out[15]) {
    struct tm t;
    if (!ftp_scanmdtm(text, &t) || !offset) return false;
    const char *p = offset;
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    long parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        long v = 0;
        // Takes at most two digits, so the third of "+130" meets the colon test below and the
        // offset is refused.
        for (int k = 0; k < 2 && std::isdigit(static_cast<unsigned char>(*p)); k++) v = v * 10 + (*p++ - '0');
        parts[i] = v;
        if (!*p) break;
        if (*p != ':' || i == 2) return false;
        p++;
    }
    if (parts[1] > 59 || parts[2] > 59) return false;
    long secs = mkutime(&t);
    if (secs < 0) return false;
    secs += sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    if (secs < 0) return false;
    time_t tt = static_cast<time_t>(secs);
    struct tm g;
    if (!gmtime_r(&tt, &g)) return false;
    char buf[64];
    // The remainders hold each field to its width, so the text is exactly the 14 digits copied
    // below.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", (g.tm_year + 1900) % 10000,
                  (g.tm_mon + 1) % 100, g.tm_mday % 100, g.tm_hour % 100, g.tm_min % 100,
                  g.tm_sec % 100);
    std::memcpy(out, buf, 14);
    out[14] = 0;
    return true;
}

// With set, stamps the local file and returns 0, or -1 on failure. Without it, compares: 0 when
// the local file is older, 1 when equal, 2 when newer, -1 when either time is unknown.
int chkmodtime(const char *local, const char *remote, int set) {
    if (!mdtmok || !remote || !*remote) return -1;
    struct tm lt{};
    bool havelocal = false;
    if (!set) {
        struct stat st;
        if (local && stat(local, &st) == 0) {
            time_t m = st.st_mtime;
            // Converted to UTC because the server's time is in UTC; local time would shift the
            // comparison by the zone.
            havelocal = gmtime_r(&m, &lt) != nullptr;
        }
    }
    struct tm rt{};
    if (!servertime(remote, &rt)) return -1;
    dbtime("server", rt);
    if (set) {
        if (!(ftp_dates & 1)) return -1;
        long t = mkutime(&rt);
        return t < 0 ? -1 : setmodtime(local, t);
    }
    dbtime("local", lt);
    if (!havelocal) return -1;
    // A local 10:00 against a server's 11:00 compares as -1 and so returns 0.
    return tmcompare(&lt, &rt) + 1;
}

// What ends a directory part depends on the server: for types 3, 6 and 7, "DEV:[DIR]FILE" has its
// last separator at the "]". A type not listed uses the slash alone.
int ispathsep(int c) {
    switch (servertype) {
    case 2:
    case 4:
    case 5: return c == '\\' || c == '/' || c == ':';
    case 3:
    case 6:
    case 7: return c == ']' || c == '>' || c == ':';
    case 8: return c == '>';
    default: return c == '/';
    }
}

// ---- One file -----------------------------------------------------------------------------

int getfile(const char *remote, const char *local, int recover, int append, const char *pipename,
            int xlate, int lcs, int rcs) {
    // Returns 0 for a complete transfer, a positive value when recovery found nothing to fetch,
    // and -1 for any failure, with the details left in ftpcode and ftp_reply_str.
    if (!remote) remote = "";
    // The name's pattern picks the type, unless the user set one for the command or the session. A
    // name matching neither kind goes back to g_ftp_typ, so the previous file's type does not
    // carry over.
    if (!xfermode && patterns && get_auto && !forcetype) {
        int m = matchname(remote, 1, 0);
        if (m == 0) ftp_typ = 0;
        else if (m == 1) ftp_typ = tenex ? 6 : 1;
        else if (g_ftp_typ >= 0) ftp_typ = g_ftp_typ;
    }
    // Has to precede RETR, since the server applies the type in force when the transfer starts.
    changetype(ftp_typ, ftp_vbm);
    binary = ftp_typ;
    ftp_csl = ftp_csx = -1;
    // When only the server's set is known, the current file character set stands in for the local
    // one.
    if (rcs >= 0 && ftp_typ == 0 && lcs < 0) lcs = fcharset;
    if (lcs >= 0 && rcs >= 0 && xlate && ftp_typ == 0) {
        ftp_csl = lcs;
        ftp_csx = rcs;
    } else {
        // Conversion is switched off unless both sets are known and the type is text, so binary
        // data is never translated.
        xlate = 0;
    }
    // A pipe has no local name, so lname stays empty and recvrequest gets a null pointer in its
    // place.
    std::string lname = local && *local ? local : (pipename ? "" : remote);
    out2screen = !pipename && lname == "-";
    std::string full = pipename ? pipename : out2screen ? lname : fullpath(lname.c_str());
    if (!out2screen) {
        ftscreen(SCR_FILENAME, 'F', pktnum, remote);
        ftscreen(SCR_ASNAME, 0, 0, full.c_str());
        ftscreen(SCR_FILESIZE, 0, fsize, "");
    }
    if (tralog && tlogfmt) {
        tlogtext(ftp_typ ? "ftp get BINARY:" : "ftp get TEXT:", remote);
        tlogtext(" as", full.c_str());
    }
    vxstrncpy(filnam, pipename ? remote : lname.c_str(), sizeof filnam);
    const unsigned long t0 = gmstimer();
    int r = recvrequest("RETR", pipename ? nullptr : lname.c_str(), remote, append ? "ab" : "wb", 0,
                        recover, pipename, xlate, lcs, rcs);
    fpxfsecs_ms = static_cast<int>(gmstimer() - t0);
    fpxfsecs = fpxfsecs_ms / 1000.0;
    // A complete local copy is the one skip a download has: nothing was left to fetch.
    showresult(r > 0 ? 9 : r, cmarg);
    if (r == 0) {
        makestr(&rrfspec, remote);
        makestr(&rfspec, full.c_str());
    }
    // The screen and a pipe leave no file to stamp, and zchki confirms that a failed transfer left
    // one behind.
    if ((ftp_dates & 1) && !pipename && !out2screen && (r == 0 || r == -1) && connected &&
        zchki(lname.c_str()) >= 0) {
        // The failure's code and reply stay those of the transfer, not of the MDTM.
        const int code = ftpcode;
        const std::string reply = ftp_reply_str;
        chkmodtime(lname.c_str(), remote, 1);
        if (r < 0) {
            ftpcode = code;
            vxstrncpy(ftp_reply_str, reply.c_str(), sizeof ftp_reply_str);
        }
    }
    filcnt++;
    if (tralog) {
        if (tlogfmt) {
            if (r == 0) dotlog(DEB_TEXTNUM, " complete, size", "", fsize);
            else if (r < 0 && cancelfile) tlogtext(" canceled by user", "");
            else if (r < 0) tlogtext(" failed:", ftp_reply_str);
            else tlogtext(" recovery skipped", "");
        } else {
            doxlog(what, lname.c_str(), fsize, ftp_typ, r != 0, "");
        }
    }
    return r < 0 ? -1 : r;
}

// Returns 0 after an upload, 1 when the date check skips the file, 3 when its type is not the one
// wanted, 12 for a simulation and -1 on failure. A failed follow-up step also gives -1, although
// the file has been sent by then.
int putfile(const char *local, const ftp_putopts &o) {
    sendstart = 0;
    const char *cmd = o.cx == FTP_APP ? "APPE" : o.unique ? "STOU" : "STOR";
    int cnv = o.cnv;
    // 2 leaves the choice to this line: no conversion between like systems, else a direction by
    // server type, which nzltor applies to the name below.
    if (cnv == 2) cnv = alike ? 0 : (servertype == 1 || servertype == 2) ? -1 : 1;
    int type = ftp_typ;
    int scan = -1;
    if (!xfermode && filepeek && !pipesend) {
        int order = 0;
        // The scan runs even when the type is forced, because its result also chooses the local
        // character set further down. A pipe is left out, having no file to look into.
        scan = scanfile(local, &order, nscanfile);
        if (scan == SCAN_UCS2) fileorder = order;
        if (!forcetype) type = scan == SCAN_BINARY ? 1 : 0;
    }
    // Compares only text against binary, since 1 and 6 are both binary. The skip comes before
    // ftp_typ is changed.
    if (o.filetype >= 0 && ((type != 0) != (o.filetype != 0))) {
        if (o.flags & PUT_SIM) tlogtext("ftp put SKIP (Type):", local);
        return 3;
    }
    if (type != 0 && tenex) type = 6;
    int lcs = o.lcs, rcs = o.rcs;
    ftp_csl = ftp_csx = -1;
    bool xlate = false;
    if (type == 0 && rcs >= 0) {
        if (lcs < 0) {
            // Without a given local set, the scan's finding picks one, and fcharset serves when
            // there was no scan. A file that looks binary but is forced to text keeps -1 and goes
            // out unconverted.
            switch (scan) {
            case SCAN_TEXT7: lcs = dcset7; break;
            case SCAN_TEXT8: lcs = dcset8; break;
            case SCAN_UTF8: lcs = FC_UTF8; break;
            case SCAN_UCS2: lcs = FC_UCS2; break;
            case SCAN_BINARY: lcs = -1; break;
            default: lcs = fcharset; break;
            }
        }
        if (lcs >= 0) {
            xlate = true;
            ftp_csl = lcs;
            ftp_csx = rcs;
        }
    }
    ftp_typ = type;
    binary = type;

    if (o.recurse) {
        // The server's directory is made the file's own; the name goes without its path.
        if (syncdir(local, (o.flags & PUT_SIM) != 0) <= 0) {
            filcnt++;
            ftscreen(SCR_FILENAME, 'F', pktnum, local);
            ftscreen(SCR_ST, SCRST_ERROR, 0, "Directory creation failure");
            return -1;
        }
    }
    std::string rname;
    // A name given by the user goes out as it is, without nzltor's conversion.
    if (o.asname && *o.asname) {
        rname = o.asname;
    } else {
        // With recursion "src/lib/a.c" is sent as "a.c", because syncdir has already dealt with
        // the "src/lib" part.
        const char *slash = o.recurse ? std::strrchr(local, '/') : nullptr;
        const char *from = slash ? slash + 1 : local;
        // Pathnames are off for FTP: the server gets the file's own name, never the local
        // path (which names a place on this system, not the server's).
        char buf[NAMEMAX + 1] = "";
        nzltor(from, buf, cnv, 0, NAMEMAX);
        rname = buf[0] ? buf : from;
    }
    if (rname.size() > NAMEMAX) rname.resize(NAMEMAX);
    const std::string full = fullpath(local);
    fsize = zchki(local);
    ftscreen(SCR_FILENAME, 'F', pktnum, local);
    ftscreen(SCR_ASNAME, 0, 0, rname.c_str());
    ftscreen(SCR_FILESIZE, 0, fsize, "");

    int r;
    const bool dated = (o.flags & (PUT_UPD | PUT_DIF)) != 0;
    int mt = -1;
    if (dated) {
        // Must follow syncdir, as the server looks rname up in its current directory.
        mt = chkmodtime(full.c_str(), rname.c_str(), 0);
        // An older local file is skipped unless any difference is enough (PUT_DIF), and an equal
        // one is skipped either way. With -1, no time to compare, the file is sent.
        if (mt == 0 && !(o.flags & PUT_DIF)) {
            tlogtext("ftp put /update SKIP (Older modtime): ", full.c_str());
            ftscreen(SCR_ST, SCRST_SKIPPED, 1, full.c_str());
            filcnt++;
            return 1;
        }
        if (mt == 1) {
            tlogtext("ftp put /update SKIP (Equal modtime): ", full.c_str());
            ftscreen(SCR_ST, SCRST_SKIPPED, 2, full.c_str());
            filcnt++;
            return 1;
        }
        tlogtext(type ? "ftp put /update BINARY:" : "ftp put /update TEXT:", full.c_str());
    } else if (o.flags & PUT_REC) {
        tlogtext(type ? "ftp put /recover BINARY:" : "ftp put /recover TEXT:", full.c_str());
    } else {
        tlogtext(type ? "ftp put BINARY:" : "ftp put TEXT:", full.c_str());
    }
    tlogtext(" as", rname.c_str());
    if (xlate) {
        tlogtext(" file character set:", csname(lcs));
        tlogtext(" server character set:", csname(rcs));
    } else if (type == 0) {
        tlogtext(" character sets:", "no conversion");
    }
    const unsigned long t0 = gmstimer();
    if (!(o.flags & PUT_SIM)) {
        r = sendrequest(cmd, local, rname.c_str(), xlate ? 1 : 0, lcs, rcs,
                        (o.flags & PUT_REC) ? 1 : 0);
    } else {
        // Nothing is sent in a simulation; the code says why the file would be: 12 without a date
        // check, 13 because the times call for it, 14 because no server time was found.
        r = dated ? (mt < 0 ? 14 : 13) : 12;
    }
    fpxfsecs_ms = static_cast<int>(gmstimer() - t0);
    fpxfsecs = fpxfsecs_ms / 1000.0;
    filcnt++;
    showresult(r, full.c_str());
    if (r == 0) {
        makestr(&sfspec, full.c_str());
        makestr(&srfspec, rname.c_str());
    }
    if (tralog) {
        if (tlogfmt) {
            if (r == 0) dotlog(DEB_TEXTNUM, " complete, size", "", fsize);
            else if (r < 0 && cancelfile) tlogtext(" canceled by user", "");
            else if (r < 0) tlogtext(" failed:", ftp_reply_str);
            else if (r == 14) tlogtext(" /simulate: WOULD BE SENT:", "no remote file");
        } else {
            doxlog(what, local, fsize, type, r != 0 && r != 9, "");
        }
    }
    if (r < 0) return -1;
    // A simulation leaves here, before the steps below change a file on either side.
    if (o.flags & PUT_SIM) return 12;

    if (o.perms) {
        const char *pw = zgperm(local);
        std::string p = pw ? pw : "";
        // Keeps the last three digits: "100644" becomes "644". Text that is not all digits skips
        // the chmod without an error.
        if (p.size() > 3) p = p.substr(p.size() - 3);
        bool digits = !p.empty();
        for (char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
        if (digits) {
            int nlcs, nrcs;
            ftp_namecs(&nlcs, &nrcs);
            const bool ok = ftpcmd("SITE CHMOD", (p + " " + rname).c_str(), nlcs, nrcs, ftp_vbm) == 2;
            tlogtext(ok ? " chmod" : " chmod failed", p.c_str());
            // Returning here keeps the source, since deleting, moving and renaming come after it.
            if (!ok) return -1;
        }
    }
    // At most one of these happens to the source: deletion goes before moving, and moving before
    // renaming.
    if (o.deleteafter) {
        const bool ok = zdelet(local) == 0;
        tlogtext(ok ? " deleted" : " failed to delete", local);
        if (!ok) return -1;
    } else if (o.moveto && *o.moveto) {
        const bool ok = zrename(local, o.moveto) == 0;
        tlogtext(ok ? " moved source to" : " failed to move source to", o.moveto);
        if (!ok) return -1;
    } else if (o.renameto && *o.renameto) {
        // Evaluated with the local name; the server-side rename below uses the name the file was
        // sent under.
        std::string to = evalname(o.renameto, local);
        if (!to.empty()) {
            const bool ok = zrename(local, to.c_str()) == 0;
            tlogtext(ok ? " renamed source file to" : " failed to rename source file to", to.c_str());
            if (!ok) return -1;
        }
    }
    if (o.srvrename && *o.srvrename) {
        std::string to = evalname(o.srvrename, rname.c_str());
        if (!to.empty()) {
            // ftp_rename returns nonzero for success, unlike zrename and zdelet, which return 0.
            const bool ok = ftp_rename(rname.c_str(), to.c_str()) != 0;
            tlogtext(ok ? " renamed destination file to" : " failed to rename destination file to",
                     to.c_str());
            if (!ok) return -1;
        }
    }
    return 0;
}
