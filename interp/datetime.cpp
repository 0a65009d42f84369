// Fixed-format date services: now and today in the standard form, Modified Julian Day
// numbers both ways, the day-of-year form, the standard-form check, the difference of two
// dates as a relative time and the readable rewrite with a month abbreviation.
//
// Day numbers are 64-bit and divide with floor semantics, so every 32-bit number maps to
// a date and weekdays stay 0..6 before 17 November 1858.  Results that carry the rest of
// their input grow with it; nothing here prints.
#include "interp/dates.h"

#include "core/debuglog.h"
#include "core/timers.h"
#include "core/vxstring.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const moname[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Days before the first of each month in a common year; `ldays` is the same for a leap year. Day 1
// of March is 59 + 1 = 60 here and 60 + 1 = 61 there.
const int jdays[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int ldays[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

// Each service fills its own buffer, so one result can be passed to another service, as in
// zjdate(vxdate()), but a second call of the same service overwrites the first result.
char nowbuf[18];
char ndatbuf[10];
char mjd2dbuf[40];
std::string zjdbuf;
std::string jzdbuf;
char diffbuf[48];
char shufbuf[48];

bool leapyear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// C++ division truncates toward zero, so an inexact quotient of operands with different signs is
// lowered by one: -1 / 4 gives 0 in C++ but -1 here.
long long floordiv(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A text shorter than n is rejected without reading past its end, because the terminator is not a
// digit.
bool alldigits(const char *s, int n) {
    for (int i = 0; i < n; i++)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Does no checking of its own: callers run `alldigits` over the same characters first.
int num(const char *s, int n) {
    int v = 0;
    for (int i = 0; i < n; i++) v = v * 10 + (s[i] - '0');
    return v;
}

// The time text of ztime, or "" when the clock gives none.
const char *timetext() {
    char *t = nullptr;
    ztime(&t);
    return t ? t : "";
}

}  // namespace

namespace {
// "yyyymmdd" of the time text into out (9 bytes), the month given as two characters.
void textdate(const char *t, const char *mm, char *out) {
    // Fixed columns of the time text: month name at 4, day at 8, time at 11, year at 20. The
    // caller must have checked for at least 24 characters. A day padded with a blank, " 5",
    // becomes "05".
    std::memcpy(out, t + 20, 4);
    out[4] = mm[0];
    out[5] = mm[1];
    out[6] = t[8] == ' ' ? '0' : t[8];
    out[7] = t[9];
    out[8] = 0;
}
}  // namespace

const char *vxdate() {
    const char *t = timetext();
    if (std::strlen(t) < 24) return "<BAD_MONTH>";
    char mon[4] = {t[4], t[5], t[6], 0};
    int x = -1;
    // The month is found through the converter's keyword table, whose values run from 1 to 12, so
    // a result below 1 means that no month was recognised.
    int m = lookup(cmonths, mon, ncmonths, &x);
    if (m < 1) return "<BAD_MONTH>";
    char mm[3] = {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), 0};
    textdate(t, mm, nowbuf);
    // Overwrites the terminator `textdate` left after the date, so this must follow that call.
    nowbuf[8] = ' ';
    std::memcpy(nowbuf + 9, t + 11, 8);
    nowbuf[17] = 0;
    dodebug(DEB_TEXT, "vxdate", nowbuf);
    return nowbuf;
}

const char *zzndate() {
    const char *t = timetext();
    if (!*t || std::strlen(t) < 24) {
        ndatbuf[0] = 0;
        return ndatbuf;
    }
    int m = 0;
    for (int i = 0; i < 12; i++)
        if (std::strncmp(t + 4, months[i], 3) == 0) m = i + 1;
    char mm[3] = "??";
    if (m) {
        mm[0] = static_cast<char>('0' + m / 10);
        mm[1] = static_cast<char>('0' + m % 10);
    }
    textdate(t, mm, ndatbuf);
    dodebug(DEB_TEXT, "zzndate return", ndatbuf);
    return ndatbuf;
}

// Counts the year from March, so the leap day falls at its end: January and February (a = 1)
// become months 10 and 11 of the year before. For 17 November 1858, mm is 8 and 245 days precede
// the month; the sum is 2400001, hence day 0. The day is simply added, so 32 January is 1
// February.
long long mjdnum(long long y, long long m, long long d) {
    long long a = (14 - m) / 12;
    long long yy = y + 4800 - a;
    long long mm = m + 12 * a - 3;
    long long jdn = d + (153 * mm + 2) / 5 + 365 * yy + floordiv(yy, 4) - floordiv(yy, 100) +
                    floordiv(yy, 400) - 32045;
    return jdn - 2400001;
}

int mjd(const char *date) {
    if (!date || !*date) return 0;
    if (std::strlen(date) < 8 || !alldigits(date, 8)) return -1;
    return static_cast<int>(mjdnum(num(date, 4), num(date + 4, 2), num(date + 6, 2)));
}

// The inverse of `mjdnum`, peeling off centuries (k), years (i) and months (j) in turn, each step
// working on the days left in l. For n = 0: k = 67, i = 58, j = 9, which gives day 17, month 11,
// year 1858.
const char *mjd2date(long long n) {
    long long l = n + 2400001 + 68569;
    long long k = floordiv(4 * l, 146097);
    l = l - floordiv(146097 * k + 3, 4);
    long long i = floordiv(4000 * (l + 1), 1461001);
    l = l - floordiv(1461 * i, 4) + 31;
    long long j = floordiv(80 * l, 2447);
    long long d = l - floordiv(2447 * j, 80);
    // l is now 1 for January and February, where j is 11 or 12, and 0 otherwise; it takes 12 off
    // the month and adds one to the year.
    l = floordiv(j, 11);
    long long m = j + 2 - 12 * l;
    long long y = 100 * (k - 49) + i + l;
    std::snprintf(mjd2dbuf, sizeof mjd2dbuf, "%04lld%02lld%02lld", y, m, d);
    return mjd2dbuf;
}

int mjdwday(long long n) {
    // Day 0 was a Wednesday, hence the 3. The remainder of a negative number is negative and is
    // lifted first: -1 becomes 6, then 9 % 7 = 2, Tuesday.
    long long r = n % 7;
    if (r < 0) r += 7;
    return static_cast<int>((r + 3) % 7);
}

const char *zjdate(const char *date) {
    if (!date || !*date) return "0";
    size_t len = std::strlen(date);
    if (len < 8 || !alldigits(date, 8)) return "-1";
    int y = num(date, 4), m = num(date + 4, 2), d = num(date + 6, 2);
    if (m < 1 || m > 12) return "-1";
    // The month check above keeps this index inside the table. 20000301 gives 59 + 1 + 1 = 61, so
    // "2000061".
    int doy = jdays[m - 1] + d + ((m > 2 && leapyear(y)) ? 1 : 0);
    char head[16];
    std::snprintf(head, sizeof head, "%04d%03d", y, doy);
    zjdbuf.assign(head);
    // The separator at offset 8, whatever it was, is replaced by one blank.
    if (len >= 10) {
        zjdbuf += ' ';
        zjdbuf.append(date + 9);
    }
    return zjdbuf.c_str();
}

const char *jzdate(const char *doy) {
    if (!doy || !*doy) return "0";
    size_t len = std::strlen(doy);
    if (len <= 6 || !alldigits(doy, 7)) return "-1";
    int y = num(doy, 4), n = num(doy + 4, 3);
    bool leap = leapyear(y);
    if (n == 0 || n > (leap ? 366 : 365)) return "-1";
    const int *tab = leap ? ldays : jdays;
    // December is the default because the loop only tests months that have a successor in the
    // table. Day 61 of 2000 lies above 60 and not above 91, so m = 3 and d = 1.
    int m = 12;
    for (int i = 0; i < 11; i++)
        if (n > tab[i] && n <= tab[i + 1]) {
            m = i + 1;
            break;
        }
    int d = n - tab[m - 1];
    char head[16];
    std::snprintf(head, sizeof head, "%04d%02d%02d", y, m, d);
    dodebug(DEB_TEXT, "jzdate ymd", head);
    jzdbuf.assign(head);
    if (len > 8) {
        jzdbuf += ' ';
        jzdbuf.append(doy + 8);
        dodebug(DEB_TEXT, "jzdate rest", doy + 8);
    }
    // The converter gets the whole text, so the time part comes back in the standard form, or the
    // result is its error text.
    const char *r = vxcvtdate(jzdbuf.c_str(), 0);
    jzdbuf.assign(r);
    if (len <= 8 && jzdbuf.size() > 8) jzdbuf.resize(8);
    dodebug(DEB_TEXT, "jzdate result", jzdbuf.c_str());
    return jzdbuf.c_str();
}

int cmvdate(const char *s) {
    if (!s || std::strlen(s) != 17) return 0;
    if (!alldigits(s, 8) || !std::strchr(" Tt_-:", s[8]) || !s[8]) return 0;
    for (int i : {9, 10, 12, 13, 15, 16})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    return s[11] == ':' || s[14] == ':';
}

// Both dates are converted with the time included, then compared by day number and by seconds
// within the day. The sign is "-" when d1 is the earlier.
const char *cmdiffdate(const char *d1, const char *d2) {
    char a[24], b[24];
    const char *x = cmcvtdate(d1, 1);
    if (!x) return nullptr;
    vxstrncpy(a, x, sizeof a);
    x = cmcvtdate(d2, 1);
    if (!x) return nullptr;
    vxstrncpy(b, x, sizeof b);
    dodebug(DEB_TEXT, "cmdiffdate d1", a);
    dodebug(DEB_TEXT, "cmdiffdate d2", b);
    if (!cmvdate(a) || !cmvdate(b)) return nullptr;
    long long j1 = mjd(a), j2 = mjd(b);
    long long s1 = num(a + 9, 2) * 3600 + num(a + 12, 2) * 60 + num(a + 15, 2);
    long long s2 = num(b + 9, 2) * 3600 + num(b + 12, 2) * 60 + num(b + 15, 2);
    char sign = '+';
    long long days, secs;
    if (j1 < j2 || (j1 == j2 && s1 < s2)) {
        sign = '-';
        if (s2 < s1) {
            j2--;
            s2 += 86400;
        }
        days = j2 - j1;
        secs = s2 - s1;
    } else {
        // Borrows a day so the seconds stay nonnegative: 20020101 01:00:00 against 20011231
        // 23:00:00 gives 90000 - 82800 = 7200 seconds and no days, "+2:00".
        if (s1 < s2) {
            j1--;
            s1 += 86400;
        }
        days = j1 - j2;
        secs = s1 - s2;
    }
    int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs % 3600 / 60),
        s = static_cast<int>(secs % 60);
    // Zero parts are left out: whole days print as "+3d", seconds appear only when nonzero, and
    // equal dates give "+0:00".
    if (days && !h && !m && !s)
        std::snprintf(diffbuf, sizeof diffbuf, "%c%lldd", sign, days);
    else if (days && s)
        std::snprintf(diffbuf, sizeof diffbuf, "%c%lldd%d:%02d:%02d", sign, days, h, m, s);
    else if (days)
        std::snprintf(diffbuf, sizeof diffbuf, "%c%lldd%d:%02d", sign, days, h, m);
    else if (s)
        std::snprintf(diffbuf, sizeof diffbuf, "%c%d:%02d:%02d", sign, h, m, s);
    else
        std::snprintf(diffbuf, sizeof diffbuf, "%c%d:%02d", sign, h, m);
    dodebug(DEB_TEXT, "cmdiffdate result", diffbuf);
    return diffbuf;
}

// Whatceannot be rewritten is returned as the same pointer, so the result may be the caller's own
// text, or that of `vxdate`, rather than `shufbuf`.
const char *shuffledate(const char *date, int format) {
    if (!date || !*date) date = vxdate();
    size_t len = std::strlen(date);
    // The upper limit keeps the result within `shufbuf`: 11 characters of date plus at most 23
    // carried over from offset 8.
    if ((format != 1 && format != 2) || len < 8 || len > 31) return date;
    if (!alldigits(date, 8)) return date;
    int y = num(date, 4), m = num(date + 4, 2), d = num(date + 6, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1) return date;
    if (format == 1)
        std::snprintf(shufbuf, sizeof shufbuf, "%04d-%s-%02d%s", y, moname[m - 1], d, date + 8);
    else
        std::snprintf(shufbuf, sizeof shufbuf, "%02d-%s-%04d%s", d, moname[m - 1], y, date + 8);
    return shufbuf;
}
