// Built-in functions on files and paths, shell commands, FILE channels, dates and times,
// and Kerberos tickets.
//
// Shell commands run only while shell access is allowed; their output is read through the
// input-file channel and bounded by the result buffer (more is a failure, never cut).
// Dates go through the free-form converter; a missing date means now.
#include "interp/fnlocal.h"

#include "interp/filechan.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/dates.h"
#include "interp/expr.h"
#include "interp/variables.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// Answers script functions on files, shell output, channels, dates and tickets by turning the
// argument texts of one fncall into a result text. A file search fills flist, a null-terminated
// array of names it owns, and fn_nextfile then hands out one name a call, with flistn as the
// cursor, so a search has to come first. Several date handlers share one route: cmcvtdate brings
// free text into a fixed-column form, which is then cut, compared or converted. Ticket questions
// go through the function table fnfloor.
char **flist = nullptr;
int flistn = 0;

namespace {

// Walks to the null entry that ends the list, so the list must be terminated before it can be
// freed. Resetting both globals makes a later fn_nextfile answer with an empty text.
void freeflist() {
    if (!flist) return;
    for (char **p = flist; *p; p++) std::free(*p);
    std::free(flist);
    flist = nullptr;
    flistn = 0;
}

// The failure text of a file check (zchki's codes).
const char *filefail(fncall &f, long code) {
    return fnerr(f, code == -1   ? "FILE_NOT_FOUND"
                    : code == -2 ? "FILE_NOT_READABLE"
                    : code == -3 ? "FILE_NOT_ACCESSIBLE"
                                 : "FILE_ERROR");
}

}  // namespace

// ---- files and paths ------------------------------------------------------------------

const char *fn_files(fncall &f) {
    int letter = -1;
    // The array name is checked before freeflist runs, so a bad one leaves the list of the
    // previous search in place.
    if (f.argn > 1 && f.arg[1][0]) {
        letter = fnarrayarg(f.arg[1]);
        if (letter < 0) return fnerr(f, "ARG_BAD_ARRAY");
    }
    freeflist();
    if (!f.arg[0][0]) return "0";
    int flags = (f.code == FN_DIRECTORIES || f.code == FN_RDIRECTORIES) ? ZX_DIRONLY : ZX_FILONLY;
    if (f.code == FN_RFILES || f.code == FN_RDIRECTORIES) flags |= ZX_RECURSE;
    if (matchdot) flags |= ZX_MATCHDOT;
    int n = nzxpand(f.arg[0], flags);
    // A negative count from nzxpand is treated as no match; the answer is then 0 and the list is
    // just its terminator.
    if (n < 0) n = 0;
    // One slot more than needed, all zeroed: with 3 names there are 4 slots and flist[3] stays
    // null, which is where freeflist and fn_nextfile stop.
    flist = static_cast<char **>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char *)));
    if (!flist) return fnerr(f, "MALLOC_FAILURE");
    for (int i = 0; i < n; i++) {
        flist[i] = nullptr;
        makestr(&flist[i], mtchs[i]);
    }
    if (letter >= 0) {
        // Elements 1..n: the names (the array's element 0 gets the count).
        std::vector<char *> words(static_cast<size_t>(n) + 1);
        // The vector only borrows the pointers, shifted by one place; the strings still belong to
        // flist.
        for (int i = 0; i < n; i++) words[static_cast<size_t>(i) + 1] = flist[i];
        if (!fnfillarray(letter, words.data(), n)) return fnerr(f, "MALLOC_FAILURE");
    }
    return vxitoa(n);
}

const char *fn_nextfile(fncall &) {
    // At the end flistn stays on the null entry, so further calls keep giving an empty text.
    if (!flist || !flist[flistn]) return "";
    return fnput(flist[flistn++]);
}

const char *fn_size(fncall &f) {
    long n = zchki(f.arg[0]);
    if (n < 0) return filefail(f, n);
    return vxltoa(n);
}

const char *fn_permissions(fncall &f) {
    long n = zchki(f.arg[0]);
    if (n < 0) return filefail(f, n);
    return fnput(ziperm(f.arg[0]));
}

const char *fn_date(fncall &f) {
    const char *d = zfcdat(f.arg[0]);
    if (!d || !*d) return fnerr(f, "FILE_NOT_FOUND");
    return fnput(d);
}

const char *fn_pathname(fncall &f) {
    // The full path is written straight into fnval; when zfnqfp gives nothing the argument comes
    // back as it was.
    fnfp_info *fp = zfnqfp(f.arg[0], FNVALMAX + 1, fnval);
    return fp ? fnval : f.arg[0];
}

const char *fn_basename(fncall &f) {
    char *s = nullptr;
    zstrip(f.arg[0], &s);
    return fnput(s);
}

const char *fn_dirname(fncall &f) {
    fnfp_info *fp = zfnqfp(f.arg[0], FNVALMAX + 1, fnval);
    if (!fp) return "";
    // A directory is returned whole. For another path the text is cut where fp->name points, which
    // is inside fnval.
    if (!isdir(fnval) && fp->name) *fp->name = 0;
    return fnval;
}

const char *fn_dos2unixpath(fncall &f) {
    // Rewrites the argument in place; o never gets ahead of p because each step writes at most one
    // character. A colon before a backslash is dropped and any other colon becomes a slash:
    // "C:\dir\x" gives "C/dir/x" and "A:B" gives "A/B".
    char *o = f.arg[0];
    for (const char *p = f.arg[0]; *p; p++) {
        if (*p == '\\') *o++ = '/';
        else if (*p == ':' && p[1] == '\\') continue;
        else if (*p == ':') *o++ = '/';
        else *o++ = *p;
    }
    *o = 0;
    return f.arg[0];
}

const char *fn_unix2dospath(fncall &f) {
    char *s = f.arg[0];
    // A leading "~/" or a lone "~" is skipped by moving the start, so the result may point inside
    // the buffer: "~/a/b" gives "a\b".
    if (s[0] == '~') s += s[1] == '/' ? 2 : 1;
    for (char *p = s; *p; p++)
        if (*p == '/') *p = '\\';
    return s;
}

// ---- shell commands -------------------------------------------------------------------

const char *fn_command(fncall &f) {
    // nopush is tested first, so no command is started while it is set.
    if (nopush || zxcmd(ZINFILE, f.arg[0]) < 1) return fnerr(f, "RESULT_TOO_LONG");
    int n = 0, c = 0;
    bool over = false;
    while (zchin(ZINFILE, &c) == 0) {
        // The test comes before the store: exactly FNVALMAX bytes are accepted, which keeps the
        // last place for the terminator, and one more byte sets over.
        if (n >= FNVALMAX) {
            over = true;
            break;
        }
        fnval[n++] = static_cast<char>(c);
    }
    // Closed before over is looked at, so the channel is released on both paths.
    zclosf(ZINFILE);
    if (over) return fnerr(f, "RESULT_TOO_LONG");
    // Only this code drops line ends, and it drops all trailing ones: "a\n\r\n" becomes "a". Line
    // ends inside the output stay.
    if (f.code == FN_COMMAND)
        while (n > 0 && (fnval[n - 1] == '\n' || fnval[n - 1] == '\r')) n--;
    fnval[n] = 0;
    return fnval;
}

// ---- FILE channels --------------------------------------------------------------------

const char *fn_channel(fncall &f) {
    if (!f.argn) return fnerr(f, "MISSING_ARG");
    if (!rdigits(f.arg[0])) return fnerr(f, "ARG_NOT_NUMERIC");
    int n = vxclampatoi(f.arg[0]);
    // A negative z_maxchan switches this upper bound off.
    if (z_maxchan >= 0 && n >= z_maxchan) return fnerr(f, "ARG_OUT_OF_RANGE");
    int mode = z_getmode(n);
    // Status is answered before the open test, so a closed channel gives 0 here while the other
    // codes fail. With mode 0x42 the status is 2, and FN_CH_EOF would give "1" because bit 0x40 is
    // set.
    if (f.code == FN_CH_STATUS) return vxitoa(mode > 0 ? (mode & 15) : 0);
    if (mode <= 0) return fnerr(f, "FILE_NOT_OPEN");
    long x = 0;
    switch (f.code) {
    case FN_CH_EOF: return (mode & 0x40) ? "1" : "0";
    case FN_CH_POS: x = z_getpos(n); break;
    case FN_CH_LINE: x = z_getline(n); break;
    case FN_CH_HANDLE: x = z_getfnum(n); break;
    // In all the transfers below x becomes a result of zero or more, or a negative error code that
    // is sorted out after the switch. The last argument is 0 for the line forms and 1 for
    // characters and blocks.
    case FN_CH_GETCHAR: x = z_in(n, fnval, FNVALMAX + 1, 1, 1); break;
    case FN_CH_GETLINE: x = z_in(n, fnval, FNVALMAX + 1, FNVALMAX - 1, 0); break;
    case FN_CH_GETBLOCK: {
        if (f.argn < 2) return fnerr(f, "MISSING_ARG");
        int k;
        if (!fnnumber(f, 1, 0, k)) return fnval;
        if (k < 0 || k > FNVALMAX - 1) return fnerr(f, "ARG_OUT_OF_RANGE");
        x = z_in(n, fnval, FNVALMAX + 1, k, 1);
        break;
    }
    case FN_CH_PUTCHAR: x = z_out(n, f.arg[1], 1, 1); break;
    // A missing text arrives as "" and is passed on.
    case FN_CH_PUTLINE: x = z_out(n, f.arg[1], -1, 0); break;
    case FN_CH_PUTBLOCK:
        // Trailing empty arguments are not counted in argn, so an empty text ends here as well.
        if (f.argn < 2) return fnerr(f, "MISSING_ARG");
        x = z_out(n, f.arg[1], -1, 1);
        break;
    default: return fnerr(f, "UNKNOWN_FUNCTION");
    }
    if (x == -2 && (f.code == FN_CH_GETCHAR || f.code == FN_CH_GETLINE || f.code == FN_CH_GETBLOCK ||
                    f.code == FN_CH_PUTCHAR || f.code == FN_CH_PUTLINE || f.code == FN_CH_PUTBLOCK)) {
        // For reads and writes -2 marks the call failed but gives an empty text, so no error
        // message gets into the data. The other codes fall through to the message below.
        f.failed = true;
        return "";
    }
    // An untracked line number is an answer, not a failure: scripts test it for -13.
    if (x == -13 && f.code == FN_CH_LINE) return vxltoa(x);
    if (x < 0) {
        std::snprintf(fnval, sizeof fnval, "<ERROR:FILE_ERROR_%ld:\\f%s()>", x, f.name);
        f.failed = true;
        return fnval;
    }
    if (f.code == FN_CH_GETCHAR || f.code == FN_CH_GETLINE || f.code == FN_CH_GETBLOCK) {
        // z_in's count places the terminator, capped at the last byte of the buffer.
        fnval[x < FNVALMAX ? x : FNVALMAX] = 0;
        return fnval;
    }
    return vxltoa(x);
}

const char *fn_errmsg(fncall &f) {
    int code = z_error;
    // Without an argument the last channel error is described; an argument that is not a number
    // counts as code 0.
    if (f.argn) code = chknum(f.arg[0]) ? vxclampatoi(f.arg[0]) : 0;
    return fnput(vxferror(code));
}

// ---- dates and times ------------------------------------------------------------------

const char *fn_cvtdate(fncall &f) {
    int n = 0;
    if (f.argn > 1 && f.arg[1][0] && !fnnumber(f, 1, 0, n)) return fnval;
    const char *d = cmcvtdate(f.arg[0], 2);
    if (!d) return fnerr(f, "ARG_BAD_DATE_OR_TIME");
    // The text has the form "20240305 14:07:09", so the time starts at offset 9; a shorter text
    // has no time part and gives "".
    if (f.code == FN_TIME) return fnput(std::strlen(d) > 9 ? d + 9 : "");
    if (f.code == FN_NTIME) {
        // All 17 characters must be there before the fixed columns are read. "14:07:09" gives
        // 50400 + 420 + 9 = 50829 seconds since midnight.
        if (std::strlen(d) < 17) return "0";
        int h = (d[9] - '0') * 10 + (d[10] - '0'), m = (d[12] - '0') * 10 + (d[13] - '0'),
            s = (d[15] - '0') * 10 + (d[16] - '0');
        return vxitoa(h * 3600 + m * 60 + s);
    }
    // Format 0, also the default, keeps the converter's own layout.
    return fnput(n ? shuffledate(d, n) : d);
}

const char *fn_dayofyear(fncall &f) {
    const char *r = zjdate(vxcvtdate(f.arg[0], 0));
    // A leading minus sign is how zjdate reports failure.
    if (*r == '-') return fnerr(f, "ARG_BAD_DATE");
    return fnput(r);
}

const char *fn_doy2date(fncall &f) {
    const char *r = jzdate(f.arg[0]);
    if (*r == '-') return fnerr(f, "ARG_BAD_DATE");
    return fnput(r);
}

const char *fn_mjd(fncall &f) {
    const char *d = cmcvtdate(f.arg[0], 0);
    if (!d || std::strlen(d) < 8) return fnerr(f, "ARG_BAD_DATE");
    int j = mjd(d);   // negative before 17 November 1858
    if (f.code == FN_MJD) return vxitoa(j);
    // Day 0 is Sunday, so the number serves both as the answer for FN_NDAY and as the index into
    // the names.
    int wd = mjdwday(j);
    if (f.code == FN_NDAY) return vxitoa(wd);
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return days[wd];
}

const char *fn_mjd2date(fncall &f) {
    int n;
    if (!fnexpr(f, 0, 0, n)) return fnval;
    return fnput(mjd2date(n));
}

const char *fn_n2time(fncall &f) {
    int n;
    // This replaces the expression error that fnexpr has already put into fnval.
    if (!fnexpr(f, 0, 0, n)) return fnerr(f, "ARG_NOT_NUMERIC");
    if (n < 0) return fnerr(f, "ARG_OUT_OF_RANGE");
    // Hours are not wrapped at a day: 3661 gives "01:01:01" and 90000 gives "25:00:00".
    std::snprintf(fnval, sizeof fnval, "%02d:%02d:%02d", n / 3600, n % 3600 / 60, n % 60);
    return fnval;
}

const char *fn_delta2secs(fncall &f) {
    int secs = 0;
    int x = delta2sec(f.arg[0], &secs);
    // Overflow has to be tested before the general negative case, which would take it too.
    if (x == -2) return fnerr(f, "OVERFLOW");
    if (x < 0) return fnerr(f, "BAD_DELTA_TIME");
    return vxitoa(secs);
}

const char *fn_cmpdates(fncall &f) {
    char a[24];
    const char *x = cmcvtdate(f.arg[0], 1);
    if (!x) return fnerr(f, "BAD_DATE");
    // The first date is copied so that the second conversion cannot change it.
    vxstrncpy(a, x, sizeof a);
    const char *b = cmcvtdate(f.arg[1], 1);
    if (!b) return fnerr(f, "BAD_DATE");
    // Year, month, day and time stand in fixed-width columns from largest to smallest unit, so
    // text order is time order: "20240131" sorts before "20240201".
    int c = std::strcmp(a, b);
    return c < 0 ? "-1" : c > 0 ? "1" : "0";
}

const char *fn_diffdates(fncall &f) {
    const char *r = cmdiffdate(f.arg[0], f.arg[1]);
    return r ? fnput(r) : fnerr(f, "BAD_DATE");
}

const char *fn_utcdate(fncall &f) {
    const char *d = cmcvtdate(f.arg[0], 1);
    if (!d) return fnerr(f, "BAD_DATE");
    // The zone offset is the one in force at this instant (the library resolves it), not
    // one read at another instant that a daylight-saving change may separate from it.
    struct tm tm = {};
    // tail catches anything after the seconds: a trailing "Z" makes sscanf return 7 instead of 6,
    // and the date is refused.
    char tail = 0;
    if (std::sscanf(d, "%4d%2d%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) != 6)
        return fnerr(f, "BAD_DATE");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    // mktime returns -1 both for failure and for the second before 1970 began, so errno must be
    // cleared here to tell them apart below.
    errno = 0;
    time_t t = std::mktime(&tm);
    struct tm u;
    if ((t == static_cast<time_t>(-1) && errno) || !gmtime_r(&t, &u) || u.tm_year + 1900 < 0 ||
        u.tm_year + 1900 > 9999)
        return fnerr(f, "BAD_DATE");
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", u.tm_year + 1900,
                  u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
    return fnput(text);
}

// ---- Kerberos -------------------------------------------------------------------------

const char *fn_krb(fncall &f) {
    if (!rdigits(f.arg[0])) return fnerr(f, "ARG_NOT_NUMERIC");
    int v = vxclampatoi(f.arg[0]);
    if (v != 4 && v != 5) return fnerr(f, "ARG_OUT_OF_RANGE");
    const char *cc = fnfloor.krb5cache();
    switch (f.code) {
    case FN_KRBTICKETS: {
        // A negative count, which the default table also gives, is shown as 0 tickets.
        int n = v == 5 ? fnfloor.krb5tickets(cc) : fnfloor.krb4tickets();
        return vxitoa(n < 0 ? 0 : n);
    }
    case FN_KRBNEXTTICKET: {
        const char *t = v == 5 ? fnfloor.krb5nexttkt() : fnfloor.krb4nexttkt();
        return fnput(t ? t : "");
    }
    default: break;
    }
    // The two cases above need no second argument; those below do, so the check stands between the
    // switches.
    if (f.argn < 2) return fnerr(f, "MISSING_ARG");
    const char *p = f.arg[1];
    switch (f.code) {
    case FN_KRBISVALID:
        // Only a positive answer counts as valid; 0 and negative codes both give "0".
        return (v == 5 ? fnfloor.krb5isvalid(cc, p) : fnfloor.krb4isvalid(p)) > 0 ? "1" : "0";
    case FN_KRBTIMELEFT: {
        int t = v == 5 ? fnfloor.krb5time(cc, p) : fnfloor.krb4time(p);
        return vxitoa(t < 0 ? 0 : t);
    }
    default: return v == 5 ? fnput(fnfloor.krb5flags(cc, p)) : "";
    }
}
