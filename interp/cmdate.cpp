// The free-form date converter: numeric and named dates in several orders, weekdays,
// "today" and its relatives, times with fractions and am/pm, zones, relative offsets;
// moving a date by an offset, offsets in seconds, and the date field of the parser.
//
// The tests of a conversion run in a fixed order (whole-text forms, weekday, offset from
// now, symbolic days, numeric starts, separated dates, then date check, time, am/pm,
// zone, offset, final checks); some steps rewrite the working text and go on.  Results go
// into rotating areas so that several stay valid at once.  All numbers read from the text
// are clamped, and day arithmetic is 64-bit, so no input can overflow.
#include "interp/dates.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "interp/fields.h"
#include "interp/fieldutil.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

// The value is the month number that goes straight into the date. The three-letter month of the C
// library's time text is looked up here too, so the conversion relies on lookup accepting
// abbreviations.
const keyword_entry cmonths[] = {
    {"april", 4, 0},   {"august", 8, 0},   {"december", 12, 0}, {"february", 2, 0},
    {"january", 1, 0}, {"july", 7, 0},     {"june", 6, 0},      {"march", 3, 0},
    {"may", 5, 0},     {"november", 11, 0}, {"october", 10, 0}, {"september", 9, 0},
};
const int ncmonths = static_cast<int>(std::size(cmonths));

// Sunday is 0. These values must count days as mjdwday does, because convert subtracts one from
// the other.
const keyword_entry daysofweek[] = {
    {"Friday", 5, 0}, {"Monday", 1, 0},   {"Saturday", 6, 0},  {"Sunday", 0, 0},
    {"Thursday", 4, 0}, {"Tuesday", 2, 0}, {"Wednesday", 3, 0},
};
const int ndaysofweek = static_cast<int>(std::size(daysofweek));

const keyword_entry symdaytab[] = {
    {"now", 0, 0}, {"today", 1, 0}, {"tomorrow", 2, 0}, {"yesterday", 3, 0},
};
const int nsymdays = static_cast<int>(std::size(symdaytab));

// Hours to add to a time in the zone to reach UTC: 10:00 est becomes 15:00.
const keyword_entry usatz[] = {
    {"cdt", 5, 0}, {"cst", 6, 0}, {"edt", 4, 0}, {"est", 5, 0}, {"gmt", 0, 0}, {"mdt", 6, 0},
    {"mst", 7, 0}, {"pdt", 7, 0}, {"pst", 8, 0}, {"utc", 0, 0}, {"zulu", 0, 0},
};
const int nusatz = static_cast<int>(std::size(usatz));

// The value picks the unit in readoffset: 0 days, 1 weeks (stored as seven days each), 2 months, 3
// years.
const keyword_entry timeunits[] = {
    {"days", 0, 0}, {"months", 2, 0}, {"weeks", 1, 0}, {"wks", 1, 0}, {"years", 3, 0}, {"yrs", 3, 0},
};
const int nunits = static_cast<int>(std::size(timeunits));

// Text of the last failure, set by fail. A null result, not this text, is the sign that a
// conversion failed.
char *cmdatemsg = nullptr;

namespace {

// A full "yyyymmdd hh:mm:ss" takes 18 bytes with its null, so about 56 such results fit here and
// 14 in deltabuf before old ones are overwritten.
char cmdatebuf[1024];
int cmdatebp = 0;
char deltabuf[256];
int deltabp = 0;

// Indexed by month from 1; entry 0 only fills the place. monthdays does not check its index, so
// the month must be known to be 1 to 12 before the call.
const int mdays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr long long NUMCLAMP = 1000000000;   // numbers read from a text stop growing here

// The cast matters: a negative char passed to isdigit or isalpha is undefined behaviour.
bool isdig(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isalph(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
const char *skipbl(const char *p) {
    while (*p == ' ') p++;
    return p;
}
// 1900 is not a leap year, 2000 is.
bool leapyear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthdays(long long y, int m) { return m == 2 && leapyear(y) ? 29 : mdays[m]; }

// Digits at *p as a number (clamped), *p moved past them.
long long readnum(const char *&p) {
    long long v = 0;
    while (isdig(*p)) {
        // Digits past the limit are passed over but not added: "123456789012" yields 1234567890.
        // The largest possible result is 9999999999, which needs more than an int.
        if (v < NUMCLAMP) v = v * 10 + (*p - '0');
        p++;
    }
    return v;
}
// Works on its own copy of the pointer, so the caller's stays put. Reading stops at the first
// non-digit, and an empty field gives 0.
long long fieldnum(const char *s) { return readnum(s); }

// Copies a result into a rotating area; wraps to the start when the rest can't hold it.
const char *rotate(char *area, int size, int &pos, const char *text) {
    int n = static_cast<int>(std::strlen(text)) + 1;
    // n counts the closing null. A text larger than the whole area is cut to fit it.
    if (n > size) n = size;
    // A result is never split over the end of the area; starting again at 0 overwrites the oldest
    // results.
    if (pos + n > size) pos = 0;
    char *r = area + pos;
    std::memcpy(r, text, n - 1);
    r[n - 1] = 0;
    pos += n;
    return r;
}

// The nullptr_t result lets a function that returns a pointer fail in one return statement;
// readtime discards it with a comma and returns false.
std::nullptr_t fail(const char *label, const char *msg) {
    makestr(&cmdatemsg, msg);
    dodebug(DEB_TEXTNUM, label, msg, -1);
    return nullptr;
}

// A relative offset as read from its sign on.
struct offset {
    // The sign is kept apart and the amounts stay non-negative; cmdelta and delta2sec multiply it
    // in at the end.
    int sign = 1;
    long long years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// Reads an offset (the text from its sign to the end).  0, -1 invalid, -2 unknown unit.
// short_units: the one-letter w, m and y forms; days_only: any unit but days is invalid.
int readoffset(const char *p, offset &o, bool short_units, bool days_only) {
    o = offset{};
    // Anything but '-' counts as plus, so callers must have checked that a sign stands here.
    o.sign = *p == '-' ? -1 : 1;
    p = skipbl(p + 1);
    if (!isdig(*p)) return -1;
    long long n = readnum(p);
    // Example: "+3d 4:30:10.7" stores 3 days, then moves through state 2 (4 hours), 3 (30
    // minutes), 4 (10 seconds) and 5, where the .7 rounds the seconds up to 11.
    int state = 0;   // what comes next: 0 nothing, 2 hours, 3 minutes, 4 seconds, 5 fraction
    auto rest_is_hours = [&]() {
        p = skipbl(p);
        state = *p ? 2 : 0;
    };
    char c = *p;
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A one-letter unit counts only if no other letter follows, so "3d" is taken here while
    // "3days" goes to the word lookup.
    bool single = isalph(c) && !isalph(p[1]);
    // "+3-4:30" is 3 days, 4 hours and 30 minutes. The hours must follow the second dash at once.
    if (c == '-') {
        o.days = n;
        p++;
        state = 2;
    } else if (single && lc == 'd') {
        o.days = n;
        p++;
        rest_is_hours();
    } else if (single && short_units && (lc == 'w' || lc == 'm' || lc == 'y')) {
        // A lone m means months, not minutes; minutes can only be given after a colon.
        if (lc == 'w') o.days = 7 * n;
        else if (lc == 'm') o.months = n;
        else o.years = n;
        p++;
        rest_is_hours();
    } else if (c == ':') {
        o.hours = n;
        p++;
        state = 3;
    } else if (!*skipbl(p)) {
        // A bare number is hours: "+5" is five hours.
        o.hours = n;
        return 0;
    } else if (isalph(*skipbl(p))) {
        p = skipbl(p);
        char word[64];
        int k = 0;
        while (isalph(*p)) {
            // Letters past the buffer are dropped but still passed over, so p ends up after the
            // whole word.
            if (k < 63) word[k++] = *p;
            p++;
        }
        word[k] = 0;
        int x = -1;
        int u = lookup(timeunits, word, nunits, &x);
        if (u < 0) return days_only ? -1 : -2;
        if (days_only && u != 0) return -1;
        if (u == 0) o.days = n;
        else if (u == 1) o.days = 7 * n;
        else if (u == 2) o.months = n;
        else o.years = n;
        rest_is_hours();
    } else {
        return -1;
    }
    for (; state; ) {
        if (state == 5) {
            // Only the first fraction digit decides the rounding. Seconds may become 60 here,
            // which does no harm because the amounts are later summed as a total.
            if (isdig(*p) && *p >= '5') o.seconds++;
            while (isdig(*p)) p++;
            return *skipbl(p) ? -1 : 0;
        }
        if (!isdig(*p)) return -1;
        n = readnum(p);
        if (state == 2) o.hours = n;
        else if (state == 3) o.minutes = n;
        else o.seconds = n;
        // The time may end after any field, so "+3d 4" is 3 days and 4 hours.
        if (!*skipbl(p)) return 0;
        if (state < 4 && *p == ':') state++;
        else if (state == 4 && *p == '.') state = 5;
        else return -1;
        p++;
    }
    return *skipbl(p) ? -1 : 0;
}

// The state of one conversion.
struct conversion {
    // 0 gives a date alone when the text has no time; otherwise midnight is added. Below 2, hours
    // are limited to 24.
    int mode = 0;
    // finish compares its position with this to see whether anything has been consumed yet.
    const char *origin = nullptr;   // start of the working text
    bool letter = false;            // the text began with a letter
    int ty = 0, tm = 0, td = 0;     // today
    bool havetoday = false;
    int nh = 0, nm = 0, ns = 0;     // the current time
    long long y = 0;
    int m = 0, d = 0;
    bool havedate = false;
    int h = 0, mi = 0, s = 0;
    // Set by readtime when the fraction is a half or more; assemble does the carrying.
    bool rounding = false;
    // The date and time are in UTC and assemble must turn them into local time.
    bool utc = false;
    long long carry = 0;            // days carried by a zone
    int zsign = 0, zh = 0, zm = 0;  // a numeric zone
    bool haveoff = false;
    offset off;
};

// The date of the first eight characters (all digits) of s.
int dnum(const char *s, int n) {
    // No check is made here: the caller must know that n digits are present.
    int v = 0;
    for (int i = 0; i < n; i++) v = v * 10 + (s[i] - '0');
    return v;
}
// Ranges are not checked here; finish tests month and day before they are used.
void setymd(conversion &c, const char *s) {
    c.y = dnum(s, 4);
    c.m = dnum(s + 4, 2);
    c.d = dnum(s + 6, 2);
    c.havedate = true;
}

// Step 11: a time at p; p moves past it.
bool readtime(conversion &c, const char *&p) {
    int ndig = 0;
    while (isdig(p[ndig])) ndig++;
    if (ndig > 6) return fail("cmcvtdate time", "Too many time digits"), false;
    // An odd run of digits has a one-digit hour: "930" is 9:30 and "93015" is 9:30:15, while
    // "0930" splits into pairs.
    int need = (ndig % 2 == 1 && p[ndig] != ':') ? 1 : 2;
    int field = 1, inpair = 0;
    // Indexed by field from 1: hours, minutes, seconds. Fields not given stay 0.
    int val[4] = {0, 0, 0, 0};
    for (;;) {
        char ch = *p;
        if (isdig(ch)) {
            // A full pair followed by another digit opens the next field, which is how times
            // without colons are split.
            if (inpair == need) {
                if (++field > 3) return fail("cmcvtdate time", "Too many time fields"), false;
                inpair = 0;
                need = 2;
            }
            val[field] = val[field] * 10 + (ch - '0');
            inpair++;
            p++;
        } else if (ch == ':') {
            // A leading colon leaves the hours at 0, so ":30" is 00:30.
            if (++field > 3) return fail("cmcvtdate time", "Too many time fields"), false;
            inpair = 0;
            need = 2;
            p++;
        } else if (ch == '.') {
            // A fraction may only follow seconds, so "10:30.5" is refused.
            if (field != 3) return fail("cmcvtdate time", "Improper fraction"), false;
            p++;
            if (isdig(*p) && *p >= '5') c.rounding = true;
            while (isdig(*p)) p++;
        } else if (ch == ' ') {
            p = skipbl(p);
            break;
        } else if (!ch || isalph(ch) || ch == '+' || ch == '-') {
            // The character is left unread, since finish looks here for am/pm, a zone or an
            // offset.
            break;
        } else {
            return fail("cmcvtdate time", "Invalid time characters"), false;
        }
    }
    c.h = val[1];
    c.mi = val[2];
    c.s = val[3];
    return true;
}

// Steps 15 to 19: the final checks, the numeric zone, the text, the offset.
const char *assemble(conversion &c) {
    // Hour 24 passes, but the check after rounding allows it only with zero minutes and seconds.
    if (c.h < 0 || (c.mode < 2 && c.h > 24)) return fail("cmcvtdate", "Invalid hours");
    if (c.mi > 59) return fail("cmcvtdate", "Invalid minutes");
    if (c.rounding) {
        // 10:59:59.5 becomes 11:00:00, and 23:59:59.5 becomes 24:00:00 of the same day. This has
        // to come before the checks on seconds, so that they see the rounded time.
        if (c.s == 59 || c.s == 60) {
            c.s = 0;
            if (c.mi <= 58) {
                c.mi++;
            } else if (c.h <= 23) {
                c.mi = 0;
                c.h++;
            }
        } else {
            c.s++;
        }
    }
    if (c.s > 60) return fail("cmcvtdate", "Invalid seconds");
    if (c.mi < 0 || c.s < 0 || (c.mode < 2 && c.h > 23 && (c.mi || c.s)))
        return fail("cmcvtdate", "Invalid minutes or seconds");
    if (c.zsign && (c.zh || c.zm)) {
        // UTC is the given time minus the zone: 10:00 -0500 gives 15:00.
        long long t = c.h * 3600LL + c.mi * 60 + c.s - c.zsign * (c.zh * 3600LL + c.zm * 60);
        // Exactly 86400 seconds stays 24:00:00 of the same day and is not carried.
        if (t != 86400) {
            // Division rounded down, so a negative time borrows a day: -3600 gives -1 day and
            // leaves 82800, which is 23:00 the day before.
            long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
            t -= days * 86400;
            c.carry += days;
        }
        c.h = static_cast<int>(t / 3600);
        c.mi = static_cast<int>(t % 3600 / 60);
        c.s = static_cast<int>(t % 60);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04lld%02d%02d %02d:%02d:%02d", c.y, c.m, c.d, c.h, c.mi, c.s);
    if (c.utc) {
        // The carry is added to the day number, so month and year ends need no handling here.
        if (c.carry) {
            char day[24];
            vxstrncpy(day, mjd2date(mjdnum(c.y, c.m, c.d) + c.carry), sizeof day);
            std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", day, c.h, c.mi, c.s);
        }
        if (const char *l = zlocaltime(text)) vxstrncpy(text, l, sizeof text);
    }
    // Cleared before the offset is applied, because cmdelta may set a message of its own.
    if (cmdatemsg) makestr(&cmdatemsg, nullptr);
    const char *r = text;
    if (c.haveoff) {
        int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
        // The base is read back from the text because the change to local time may have moved both
        // date and hour. A year of more than four digits breaks this layout.
        if (std::sscanf(text, "%4d%2d%2d %d:%d:%d", &y, &m, &d, &h, &mi, &s) != 6)
            return fail("cmcvtdate", "Result year out of range");
        // The amounts can exceed an int (weeks are already multiplied by 7), while cmdelta takes
        // ints.
        auto clamp = [](long long v) { return static_cast<int>(v > NUMCLAMP ? NUMCLAMP : v); };
        r = cmdelta(y, m, d, h, mi, s, c.off.sign, clamp(c.off.years), clamp(c.off.months),
                    clamp(c.off.days), clamp(c.off.hours), clamp(c.off.minutes),
                    clamp(c.off.seconds));
        if (!r) return nullptr;
    }
    dodebug(DEB_TEXT, "cmcvtdate result", r);
    return rotate(cmdatebuf, sizeof cmdatebuf, cmdatebp, r);
}

// Step 14 with the base date and time already in c: the offset at p.
const char *withoffset(conversion &c, const char *p) {
    // An offset runs to the end of the text, so nothing is parsed after it.
    int x = readoffset(p, c.off, true, false);
    if (x == -2) return fail("cmcvtdate delta", "Invalid units in delta time");
    if (x < 0) return fail("cmcvtdate delta", "Invalid delta time");
    c.haveoff = true;
    return assemble(c);
}

// Steps 10, 12 and 13 (and 11 through readtime): what follows the date, at p.
const char *finish(conversion &c, const char *p) {
    // The text starts with a letter and no step has used any of it: "foo" falls through separated
    // and comes back here from its start.
    if (c.letter && p == c.origin) return fail("cmcvtdate", "Unknown date-time word");
    if (!c.havedate) {
        if (!c.havetoday) return fail("cmcvtdate", "Internal error - date not defaulted");
        c.y = c.ty;
        c.m = c.tm;
        c.d = c.td;
    }
    // The month must be checked first, because monthdays uses it as an index.
    if (c.m < 1 || c.m > 12) return fail("cmcvtdate", "Month out of range");
    if (c.d < 1 || c.d > monthdays(c.y, c.m)) return fail("cmcvtdate", "Day out of range");
    c.h = c.mi = c.s = 0;
    if (!*p) {
        if (c.mode == 0) {
            char text[24];
            std::snprintf(text, sizeof text, "%04lld%02d%02d", c.y, c.m, c.d);
            if (cmdatemsg) makestr(&cmdatemsg, nullptr);
            return rotate(cmdatebuf, sizeof cmdatebuf, cmdatebp, text);
        }
        return assemble(c);
    }
    if (isdig(*p) || *p == ':') {
        if (!readtime(c, p)) return nullptr;
        if (strncasecmp(p, "am", 2) == 0) p += 2;
        else if (strncasecmp(p, "a.m.", 4) == 0) p += 4;
        else if (strncasecmp(p, "pm", 2) == 0 || strncasecmp(p, "p.m.", 4) == 0) {
            p += p[1] == '.' ? 4 : 2;
            // 3 pm becomes 15, while 12 pm stays 12.
            if (c.h < 12) c.h += 12;
        }
    } else if (*p != '+' && *p != '-') {
        return fail("cmcvtdate", "Invalid time");
    }
    p = skipbl(p);
    if (isalph(*p)) {
        char word[64];
        int k = 0;
        while (isalph(*p)) {
            if (k < 63) word[k++] = *p;
            p++;
        }
        word[k] = 0;
        int x = -1;
        int z = lookup(usatz, word, nusatz, &x);
        if (z < 0) return fail("cmcvtdate zone", "Unknown timezone");
        // The table's hours are added to reach UTC: 20:00 est gives 25, which becomes 01:00 with
        // one day carried.
        c.h += z;
        if (c.h > 23) {
            c.carry += c.h / 24;
            c.h %= 24;
        }
        c.utc = true;
    } else if (*p == '+' || *p == '-') {
        const char *q = skipbl(p + 1);
        // Exactly four digits after the sign make a numeric zone, as in "-0500"; other forms, such
        // as "+3 days" or "+5:00", are read as an offset.
        int n = 0;
        while (isdig(q[n])) n++;
        const char *e = q + n;
        // A seconds part of the zone, as in "+0500:30", is passed over and not applied.
        if (n == 4 && *e == ':' && isdig(e[1])) {
            e++;
            while (isdig(*e)) e++;
        }
        if (n == 4 && (!*e || *e == ' ' || *e == '(')) {
            c.zsign = *p == '-' ? -1 : 1;
            c.zh = (q[0] - '0') * 10 + (q[1] - '0');
            c.zm = (q[2] - '0') * 10 + (q[3] - '0');
            c.utc = true;
            p = e;
        } else {
            return withoffset(c, p);
        }
    }
    p = skipbl(p);
    // A remark in parentheses, often the zone's name, is skipped. Without a closing parenthesis
    // the rest of the text is dropped.
    if (*p == '(') {
        const char *q = std::strchr(p, ')');
        p = skipbl(q ? q + 1 : p + std::strlen(p));
    }
    // An offset may still follow a zone or remark: "10:00 EST +3d".
    if (*p == '+' || *p == '-') return withoffset(c, p);
    if (*p) return fail("cmcvtdate", "Extraneous material at end");
    return assemble(c);
}

// The fixed layout of the C library's time text: "Wed Dec 25 10:30:00 2001" (24
// characters) or, with a zone before the year, 28 characters.
bool ctimeform(const char *s, size_t len) {
    if (len != 24 && len != 28) return false;
    // In the layout 'a' is a letter, '9' a digit and '#' a digit or a blank, for days below 10.
    const char *lay = len == 24 ? "aaa aaa #9 99:99:99 9999" : "aaa aaa #9 99:99:99 aaa 9999";
    for (size_t i = 0; i < len; i++) {
        char l = lay[i], ch = s[i];
        if (l == 'a' && !isalph(ch)) return false;
        if (l == '9' && !isdig(ch)) return false;
        if (l == '#' && ch != ' ' && !isdig(ch)) return false;
        if (l == ' ' && ch != ' ') return false;
        if (l == ':' && ch != ':') return false;
    }
    return true;
}

// Step 9: a date cut into up to three fields at p.
const char *separated(conversion &c, const char *p) {
    char f[3][128];
    int fl[3] = {0, 0, 0};
    int k = 0;
    // Stays 0 until a first separator is met, which tells a text without a date from one with a
    // date.
    char sep1 = 0;
    const char *timep = nullptr;
    for (;;) {
        char ch = *p;
        // A T separates date and time only before a digit, so the last letter of "August" stays
        // part of the month.
        bool tsep = (ch == 'T' || ch == 't') && isdig(p[1]);
        if (!ch || ch == ':' || tsep) {
            if (!sep1) {   // no date: today, and the time after the T or the whole text
                char *t = nullptr;
                ztime(&t);
                if (!t || std::strlen(t) < 24)
                    return fail("cmcvtdate", "Problem supplying current date");
                char mon[4] = {t[4], t[5], t[6], 0};
                int x = -1;
                c.m = lookup(cmonths, mon, ncmonths, &x);
                // Days below 10 are padded with a blank in this text, which counts as a tens digit
                // of 0.
                c.d = (t[8] == ' ' ? 0 : (t[8] - '0') * 10) + (t[9] - '0');
                c.y = fieldnum(t + 20);
                c.havedate = true;
                // Without a T the text is read again from its start, as a time or, if it began
                // with a letter, as an unknown word.
                return finish(c, tsep ? p + 1 : c.origin);
            }
            if (k == 1) return fail("cmcvtdate", "Too few fields in date");
            timep = ch ? p + 1 : p;
            break;
        }
        if (std::strchr(" -/._", ch)) {
            if (k == 0) {
                sep1 = ch;
                k = 1;
                p = skipbl(p + 1);
                continue;
            }
            if (k == 1) {
                // The first two separators must match: "12/25-2001" is refused. The one after the
                // third field may be any from the set.
                if (ch != sep1) return fail("cmcvtdate", "Inconsistent date separators");
                k = 2;
                p = skipbl(p + 1);
                continue;
            }
            timep = skipbl(p + 1);
            break;
        }
        if (fl[k] < 127) f[k][fl[k]++] = ch;
        p++;
    }
    for (int i = 0; i < 3; i++) f[i][fl[i]] = 0;
    auto numeric = [&](int i) {
        if (!fl[i]) return false;
        for (int j = 0; j < fl[i]; j++)
            if (!isdig(f[i][j])) return false;
        return true;
    };
    bool n1 = numeric(0), n2 = numeric(1), n3 = numeric(2);
    // For "Dec 25, 2001" the comma is taken off the day. If what is left is still not a number,
    // the comma goes back.
    if (!n1 && !n2 && n3 && fl[1] > 1 && f[1][fl[1] - 1] == ',') {
        f[1][--fl[1]] = 0;
        n2 = numeric(1);
        if (!n2) f[1][fl[1]++] = ',';
    }
    int nonnum = !n1 + !n2 + !n3;
    if (nonnum >= 2)
        return fail("cmcvtdate", (!n3 && isdig(f[2][0])) ? "Invalid date-time separator"
                                                         : "Too many non-numeric fields in date");
    if (n1 && n2 && !n3) return fail("cmcvtdate", "Non-digit in third date field");
    // From here the third field is numeric and at most one of the others is not; that one must be
    // a month name. -1 means all three are numbers.
    int mfield = !n1 ? 0 : !n2 ? 1 : -1;
    int mval = 0;
    if (mfield >= 0) {
        int x = -1;
        mval = lookup(cmonths, f[mfield], ncmonths, &x);
        if (mval < 0) return fail("cmcvtdate", "Unknown month");
    }
    auto v = [&](int i) { return static_cast<int>(fieldnum(f[i])); };
    if (mfield == 0) {
        c.m = mval;
        c.d = v(1);
        c.y = v(2);
    } else if (fl[0] == 4) {
        c.y = v(0);
        c.m = mfield == 1 ? mval : v(1);
        c.d = v(2);
    } else if (fl[2] == 4) {
        c.y = v(2);
        if (mfield == 1) {
            c.m = mval;
            c.d = v(0);
        } else {
            int a = v(0), b = v(1);
            // With the year last, the order is settled only by a value above 12 or by equal
            // values: 25/12/2001 and 12/25/2001 are the same day, 5/5/2001 passes, and 3/4/2001 is
            // ambiguous.
            if ((a == b && a <= 12) || (a > 12 && b <= 12)) {
                c.d = a;
                c.m = b;
            } else if (a <= 12 && b > 12) {
                c.m = a;
                c.d = b;
            } else {
                return fail("cmcvtdate", (a == 0 || b == 0) ? "Day or month out of range"
                                                            : "Day and month are ambiguous");
            }
        }
    } else if (fl[2] < 4) {
        if (mfield == 1 && n3) {
            if (fl[2] < 2) return fail("cmcvtdate", "Too few digits in year");
            c.m = mval;
            c.d = v(0);
            c.y = v(2);
            // 49 becomes 2049 and 50 becomes 1950. Short years are accepted only with a named
            // month in the middle.
            c.y += c.y > 49 ? 1900 : 2000;
        } else if (mfield < 0 && fl[0] < 4) {
            return fail("cmcvtdate", "Ambiguous numeric date");
        } else {
            return fail("cmcvtdate", "Unexpected date format");
        }
    } else {
        return fail("cmcvtdate", n3 ? "Too many digits in year" : "Unexpected date format");
    }
    c.havedate = true;
    return finish(c, timep);
}

// From step 4 on, with the working text in w (step 7 may rewrite it once).
const char *convert(conversion &c, char *w, size_t wsize) {
    // Step 4: a weekday.
    {
        const char *p = skipbl(w);
        char word[128];
        int k = 0;
        while (p[k] && p[k] != ' ' && p[k] != ',' && k < 127) {
            word[k] = p[k];
            k++;
        }
        word[k] = 0;
        char ender = p[k];
        int x = -1;
        int wd = k ? lookup(daysofweek, word, ndaysofweek, &x) : -1;
        // A word before a comma has to be a weekday; other unknown words go on to the later steps.
        if (wd < 0 && isalph(word[0]) && ender == ',')
            return fail("cmcvtdate", "Unrecognized day of week");
        if (wd >= 0) {
            p = skipbl(p + k + (ender ? 1 : 0));
            if (!c.havetoday) return fail("cmcvtdate", "Internal error - date not defaulted");
            long long j = mjdnum(c.ty, c.tm, c.td);
            // Moves forward to the next such weekday, today included: from a Wednesday (3), Monday
            // (1) gives (1 - 3 + 7) % 7 = 5 days, and Wednesday gives 0.
            j += (wd - mjdwday(j) + 7) % 7;
            const char *dd = mjd2date(j);
            setymd(c, dd);
            c.havedate = true;
            c.h = c.mi = c.s = 0;
            if (!*p) return assemble(c);
            int nd = 0;
            while (isdig(p[nd])) nd++;
            // Only a time may follow: digits alone, fewer than eight, or one or two digits and a
            // colon.
            if ((nd == static_cast<int>(std::strlen(p)) && nd < 8) || (nd == 1 && p[1] == ':') ||
                (nd >= 2 && p[2] == ':'))
                return finish(c, p);
            if (*p == '+' || *p == '-') return withoffset(c, p);
            return fail("cmcvtdate", "Invalid tokens after day of week");
        }
    }
    // Step 6: an offset from now.
    if (*w == '+' || *w == '-') {
        if (!c.havetoday) return fail("cmcvtdate", "Internal error - date not defaulted");
        c.y = c.ty;
        c.m = c.tm;
        c.d = c.td;
        // The base is the current time of day as well, so "+3" is three hours from now.
        c.h = c.nh;
        c.mi = c.nm;
        c.s = c.ns;
        return withoffset(c, w);
    }
    // Step 7: symbolic days.
    if (std::strchr("TtYyNn", *w)) {
        char word[128];
        int k = 0;
        while (isalph(w[k]) && k < 127) {
            word[k] = w[k];
            k++;
        }
        word[k] = 0;
        int x = -1;
        int sd = lookup(symdaytab, word, nsymdays, &x);
        if (sd >= 0) {
            const char *after = w + k;
            const char *rest = skipbl(after);
            // One colon or underscore may join the word to what follows, as in "tomorrow_10:30".
            if (*rest == ':' || *rest == '_') rest++;
            char nw[512];
            if (sd == 0) {
                vxmakmsg(nw, sizeof nw, vxdate(), *rest ? " " : "", rest);
            } else {
                if (!c.havetoday) return fail("cmcvtdate", "Internal error - date not defaulted");
                long long j = mjdnum(c.ty, c.tm, c.td) + (sd == 2 ? 1 : sd == 3 ? -1 : 0);
                char day[24];
                vxstrncpy(day, mjd2date(j), sizeof day);
                // Before a time the original separator is kept, giving "20011226 10:30". Anything
                // else gets midnight first, so "tomorrow +3d" becomes "20011226 00:00:00 +3d".
                if (isdig(*rest)) vxmakmsg(nw, sizeof nw, day, after);
                else vxmakmsg(nw, sizeof nw, day, " 00:00:00", *rest ? " " : "", rest);
            }
            vxstrncpy(w, nw, static_cast<int>(wsize));
            // The leading word has been recognized, so finish must not report it as unknown.
            c.letter = false;
            c.origin = w;
        }
    }
    // Step 8: numeric starts.
    if (isdig(*w)) {
        int nd = 0;
        while (isdig(w[nd])) nd++;
        // Fewer than eight digits alone are a time of today: "1030" is 10:30.
        if ((nd == 1 && w[1] == ':') || (nd == 2 && w[2] == ':') || (!w[nd] && nd < 8))
            return finish(c, w);
        if (nd >= 8) {
            if (nd > 8) return fail("cmcvtdate", "Numeric date too long");
            if (w[8] && !std::strchr(" Tt_-:", w[8]))
                return fail("cmcvtdate", "Invalid date-time separator");
            setymd(c, w);
            return finish(c, w[8] ? w + 9 : w + 8);
        }
    }
    // Step 9: separated dates.
    return separated(c, w);
}

}  // namespace

// Returns text in the rotating area, to be copied if it must last, or null with the reason in
// cmdatemsg. Empty or null text gives the current date and time from vxdate.
const char *cmcvtdate(const char *text, int mode) {
    const char *s = text ? text : "";
    while (*s == ' ') s++;
    dodebug(DEB_TEXT, "cmcvtdate", s);
    conversion c;
    c.mode = mode;
    c.letter = isalph(*s);
    if (!*s) return rotate(cmdatebuf, sizeof cmdatebuf, cmdatebp, vxdate());
    size_t len = std::strlen(s);
    if (len >= 128) return fail("cmcvtdate", "Date-time string too long");

    char *t = nullptr;
    ztime(&t);
    if (t && std::strlen(t) > 17) {
        // In this text the time stands as hh:mm:ss at positions 11 to 18.
        c.nh = (t[11] - '0') * 10 + (t[12] - '0');
        c.nm = (t[14] - '0') * 10 + (t[15] - '0');
        c.ns = (t[17] - '0') * 10 + (t[18] - '0');
    }
    const char *today = zzndate();
    // If today can't be had, only the forms that need it fail; absolute dates still convert.
    if (std::strlen(today) == 8 && mjd(today) >= 0) {
        c.ty = dnum(today, 4);
        c.tm = dnum(today + 4, 2);
        c.td = dnum(today + 6, 2);
        c.havetoday = true;
    }
    char w[512];
    // A working copy, because later steps rewrite the text.
    vxstrncpy(w, s, sizeof w);
    c.origin = w;

    // Step 3: forms of the whole text.
    if (*w == ':') return finish(c, w);
    if (len >= 14) {
        // "20011225103000" is date and time run together. It must be caught here, since step 8
        // refuses more than eight digits.
        bool digits = true;
        for (int i = 0; i < 14; i++) digits = digits && isdig(w[i]);
        if (digits) {
            setymd(c, w);
            return finish(c, w + 8);
        }
    }
    if (c.letter && ctimeform(w, len)) {
        char mon[4] = {w[4], w[5], w[6], 0};
        int x = -1;
        int m = lookup(cmonths, mon, ncmonths, &x);
        if (m < 1) return fail("cmcvtdate", "Invalid month");
        char day0 = w[8] == ' ' ? '0' : w[8];
        char nw[64];
        if (len == 24) {
            // "Wed Dec 25 10:30:00 2001" becomes "20011225 10:30:00" and is already complete,
            // whatever the mode.
            std::snprintf(nw, sizeof nw, "%.4s%02d%c%c %.8s", w + 20, m, day0, w[9], w + 11);
            return rotate(cmdatebuf, sizeof cmdatebuf, cmdatebp, nw);
        }
        // With a zone the text becomes "20011225 10:30:00 EST" and goes on through convert, so
        // that finish applies the zone.
        std::snprintf(nw, sizeof nw, "%.4s%02d%c%c %.8s %.3s", w + 24, m, day0, w[9], w + 11,
                      w + 20);
        vxstrncpy(w, nw, sizeof w);
    }
    return convert(c, w, sizeof w);
}

// For callers that put the result straight into other text: it is never null.
const char *vxcvtdate(const char *text, int mode) {
    const char *r = cmcvtdate(text, mode);
    return r ? r : "<BAD_DATE_OR_TIME>";
}

// Years and months move the calendar month first, then days and time are applied as plain amounts.
// Results have their own rotating area, apart from those of cmcvtdate.
const char *cmdelta(int year, int month, int day, int hour, int minute, int second, int sign,
                    int years, int months, int days, int hours, int minutes, int seconds) {
    if (deblog) {
        dodebug(DEB_NUM, "cmdelta year", "", year);
        dodebug(DEB_NUM, "cmdelta month", "", month);
        dodebug(DEB_NUM, "cmdelta day", "", day);
        dodebug(DEB_NUM, "cmdelta sign", "", sign);
        dodebug(DEB_NUM, "cmdelta days", "", days);
        dodebug(DEB_NUM, "cmdelta hours", "", hours);
    }
    // The base is checked more strictly than in assemble: hour 24 is refused here, though second
    // 60 is allowed.
    const char *why = nullptr;
    if (year < 0 || year > 9999) why = "Base year out of range";
    else if (month < 1 || month > 12) why = "Base month out of range";
    else if (day < 1 || day > monthdays(year, month)) why = "Base day out of range";
    else if (hour < 0 || hour > 23) why = "Base hour out of range";
    else if (minute < 0 || minute > 59) why = "Base minute out of range";
    else if (second < 0 || second > 60) why = "Base second out of range";
    if (why) return fail("cmdelta", why);
    long long d = sign < 0 ? -1 : 1;
    // Months count from 0 for the division: November plus 3 gives 13, so one year is carried and
    // February remains; February minus 3 gives -2, so one year is borrowed and November remains.
    long long y = year, m = month + d * months - 1;
    long long carry = m >= 0 ? m / 12 : -((-m + 11) / 12);
    m = m - carry * 12 + 1;
    y += carry + d * years;
    if (y < 0 || y > 9999) return fail("cmdelta", "Result year out of range");
    long long n = mjdnum(y, m, day);
    long long t = hour * 3600LL + minute * 60 + second +
                  d * (hours * 3600LL + minutes * 60LL + seconds);
    // Rounded down like the zone arithmetic: 01:00 minus 2 hours is -3600 seconds, which is 23:00
    // one day earlier.
    long long dayoff = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    t -= dayoff * 86400;
    n += d * days + dayoff;
    char text[64];
    const char *date = mjd2date(n);
    if (std::strlen(date) != 8 || date[0] == '-')
        return fail("cmdelta", "Result year out of range");
    std::snprintf(text, sizeof text, "%s %02d:%02d:%02d", date, static_cast<int>(t / 3600),
                  static_cast<int>(t % 3600 / 60), static_cast<int>(t % 60));
    return rotate(deltabuf, sizeof deltabuf, deltabp, text);
}

// Returns 0, -1 for an invalid offset or -2 when the result doesn't fit an int; seconds is set
// only on success. Weeks, months and years are refused.
int delta2sec(const char *text, int *seconds) {
    if (!text || !*text || std::strlen(text) >= 64 || (*text != '+' && *text != '-')) return -1;
    offset o;
    if (readoffset(text, o, false, true) < 0) return -1;
    // "+1d 2:30" is 86400 + 7200 + 1800 = 95400.
    long long v = o.days * 86400 + o.hours * 3600 + o.minutes * 60 + o.seconds;
    v *= o.sign;
    if (v > 2147483647LL || v < -2147483648LL) return -2;
    if (seconds) *seconds = static_cast<int>(v);
    return 0;
}

// Returns 0, a negative code from cmfld unchanged, -2 when f fails, or -9 for a bad date. quiet
// suppresses the messages but not the codes.
int cmdate(const char *help, const char *dflt, char **result, int quiet, preprocessor_fn f) {
    static char empty[1] = "";
    // The result is valid text even on failure, so a caller may read it without a null check.
    if (result) *result = empty;
    if (!help || !*help) help = "Date and/or time";
    if (!dflt) dflt = "";
    cmfldflgs = 0;
    char *s = nullptr;
    int x = cmfld(help, dflt, &s, nullptr);
    if (x < 0) return x;
    char word[ATMBUFL];
    vxstrncpy(word, s, sizeof word);
    const char *text = brstrip(word);
    if (f) {
        char *out = atxbuf;
        atxn = CMDBL;
        atxbuf[0] = 0;
        if (f(text, &out, &atxn) < 0) return -2;
        // If f evaluates to nothing, the default takes its place.
        if (!*atxbuf) vxstrncpy(atxbuf, dflt, CMDBL);
        if (std::strlen(atxbuf) > ATMBL) {
            if (!quiet) vxxprintf("?Evaluated date too long\n");
            return -9;
        }
        text = atxbuf;
    }
    // Mode 1 makes the result carry a time even when only a date was entered.
    const char *d = cmcvtdate(text, 1);
    if (!d) {
        if (!quiet) vxxprintf("?%s\n", cmdatemsg ? cmdatemsg : "");
        return -9;
    }
    // This points into the rotating area: the caller must not free it and should copy it to keep
    // it.
    if (result) *result = const_cast<char *>(d);
    return 0;
}
