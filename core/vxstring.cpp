// String and number library: bounded copies, searches, numbers as text,
// heap strings, brace lists, Base64 and the Shell sort.  The matcher lives
// in vxmatch.cpp and the word splitter in vxsplit.cpp.
//
// The number-to-text family appends each result to numbuf and wraps to the
// start when a result would pass offset 1024, so a result stays valid until
// about 1 KB of later results; none of these functions allocates.
#include "core/vxstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debuglog.h"
#include "core/globals.h"

const char *vxlibv = "Tolvex library, 8.0.032, 11 Sep 2002";   // SHOW VERSIONS

namespace {

inline int lc(int c) { return std::tolower(static_cast<unsigned char>(c)); }
inline const char *nz(const char *s) { return s ? s : ""; }

// numput keeps results, terminators included, within the first 1024 bytes; numbp is the offset
// where the next one starts.
char numbuf[1056];
int numbp = 0;

// Copies a formatted number into the rotating buffer.
char *numput(const char *s) {
    int n = static_cast<int>(std::strlen(s));
    // A result is not split across the wrap: at offset 1020, "12345" needs 6 bytes, 1026 is past
    // 1024, so it goes to offset 0 and overwrites the oldest results.
    if (numbp + n + 1 > 1024) numbp = 0;
    char *r = numbuf + numbp;
    std::memcpy(r, s, n + 1);
    numbp += n + 1;
    return r;
}

// Ring of 15 one-character strings for vxctoa: a result lasts until the fifteenth call after it.
// ctoxbuf does the same for vxctox with 16.
char ctoabuf[15][2];
int ctoaix = 0;
char ctoxbuf[16][3];
int ctoxix = 0;

const char *const c0names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
    "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
    "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
// Names for codes 128 to 160, indexed by code - 128, hence 33 entries; chartostr checks that range
// before indexing.
const char *const c1names[33] = {
    "XXX", "XXX", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ", "VTS",
    "PLD", "PLU", "RI",  "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH", "MW",
    "SPA", "EPA", "SOS", "XXX", "SCI", "CSI", "ST",  "OSC", "PM",  "APC", "NBS"};

// Digit values by position, shared by vxradix and ulongtohex; vxradix upper-cases its input
// because the letters here are capitals.
const char rxdigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
char rxresult[128];

// Parses the number isfloat accepts; 0, 1 or 2 as isfloat, value in *val.
int parsefloat(const char *s, int prefix, double *val) {
    if (!s) return 0;
    const char *p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    const char *start = p;
    bool minus = *p == '-';
    if (*p == '+' || *p == '-') p++;
    int digits = 0, result = 1;
    long long whole = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Stopping at 18 digits keeps whole from overflowing; longer numbers do not use it, as
        // they go through strtod below.
        if (digits < 18) whole = whole * 10 + (*p - '0');
        p++, digits++;
    }
    if (*p == '.') {
        result = 2;
        p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) p++, digits++;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
    // not.
    if (!digits) return 0;
    if (*p && !prefix) return 0;
    // Integers of up to 15 digits fit a double exactly. A negative zero is left to strtod, because
    // the integer 0 would lose its sign.
    if (result == 1 && digits <= 15 && (whole || !minus)) {   // exact: what strtod gives
        *val = static_cast<double>(minus ? -whole : whole);
        return result;
    }
    // Copying just the accepted characters keeps strtod from reading on into an exponent that the
    // scan above did not take.
    std::string num(start, p - start);
    *val = std::strtod(num.c_str(), nullptr);
    return result;
}

// Kept between b64tob8 calls so that a text can arrive in pieces cut at any point; a call with n
// of 0, or padding, clears both.
int b64bits = 0;     // decoder: pending bits
int b64nbits = 0;    // and how many

int b64value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Value of the last number isfloat accepted; a rejected text leaves it alone.
double floatval = 0.0;
// Length of the string makestr last stored, 0 after it stored null or failed.
int makestrlen = 0;

// ---- Bounded copy and join ------------------------------------------------

int vxstrncpy(char *dst, const char *src, int size) {
    // With no room even for a terminator nothing may be written.
    if (!dst || size <= 0) return 0;
    if (!src) {
        dst[0] = '\0';
        return 0;
    }
    int i = 0;
    for (; i < size - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = '\0';
    return i;
}

// size is the whole size of dst, not the room left. The result counts the characters added, not
// the new length.
int vxstrncat(char *dst, const char *src, int size) {
    if (!dst || size <= 0) return 0;
    if (!src) return 0;   // appending nothing keeps what is there
    int have = static_cast<int>(strnlen(dst, size));
    if (have >= size) return 0;   // dst was not terminated within size
    int n = 0;
    while (have + n < size - 1 && src[n]) {
        dst[have + n] = src[n];
        n++;
    }
    dst[have + n] = '\0';
    return n;
}

// Joins the pieces in order, skipping null ones, and returns the length, negated when a piece was
// cut. With size 6, "abc" and "def" leave "abcde" and return -5. No piece may point into dst,
// which is emptied before the pieces are read.
int vxmakxmsg(char *dst, int size, const char *s1, const char *s2, const char *s3,
              const char *s4, const char *s5, const char *s6, const char *s7,
              const char *s8, const char *s9, const char *s10, const char *s11,
              const char *s12) {
    if (!dst || size <= 0) return 0;
    const char *pieces[12] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12};
    int total = 0;
    dst[0] = '\0';
    for (const char *p : pieces) {
        if (!p) continue;
        int len = static_cast<int>(std::strlen(p));
        // total stays at most size - 1, so there is room for a terminator on each round.
        int n = vxstrncpy(dst + total, p, size - total);
        total += n;
        if (n < len) return -total;
    }
    return total;
}

int vxmakmsg(char *dst, int size, const char *s1, const char *s2, const char *s3,
             const char *s4) {
    return vxmakxmsg(dst, size, s1, s2, s3, s4);
}

// ---- Searching and comparing ----------------------------------------------

int vxrchar(const char *s) {
    if (!s || !*s) return 0;
    // Through unsigned char, so a last byte above 127 comes back positive and cannot be confused
    // with an error value.
    return static_cast<unsigned char>(s[std::strlen(s) - 1]);
}

// As with strchr, searching for 0 finds the terminator; a null s gives null.
const char *vxstrchr(const char *s, int c) { return s ? std::strchr(s, c) : nullptr; }
char *vxstrchr(char *s, int c) { return s ? std::strchr(s, c) : nullptr; }
const char *vxstrrchr(const char *s, int c) { return s ? std::strrchr(s, c) : nullptr; }
char *vxstrrchr(char *s, int c) { return s ? std::strrchr(s, c) : nullptr; }

const char *vxstrpbrk(const char *s, const char *set) {
    if (!s || !set || !*s || !*set) return nullptr;
    return std::strpbrk(s, set);
}
char *vxstrpbrk(char *s, const char *set) {
    // Dropping const is sound because the result points into s, which the caller passed as
    // writable.
    return const_cast<char *>(vxstrpbrk(static_cast<const char *>(s), set));
}

const char *vxstrstr(const char *haystack, const char *needle) {
    if (!haystack) return nullptr;
    // A null needle counts as empty, and strstr finds an empty needle at the start of the
    // haystack.
    return std::strstr(haystack, nz(needle));
}
char *vxstrstr(char *haystack, const char *needle) {
    return const_cast<char *>(vxstrstr(static_cast<const char *>(haystack), needle));
}

// Compares at most len characters, or whole strings when len is negative; cs of 0 ignores case and
// null counts as empty. "abc" against "ABD" without case is 0 for len 2 and -1 for len -1.
int vxstrcmp(const char *a, const char *b, int len, int cs) {
    if (len == 0) return 0;
    a = nz(a);
    b = nz(b);
    for (int i = 0; len < 0 || i < len; i++) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (!cs) x = lc(x), y = lc(y);
        if (x != y) return x < y ? -1 : 1;
        // Both strings end here, since x equals y; going on would read past the terminators.
        if (!x) break;
    }
    return 0;
}

// Length of the common start, ignoring case: "hello" and "HELP" give 3.
int vxstrpre(const char *a, const char *b) {
    a = nz(a);
    b = nz(b);
    int i = 0;
    while (a[i] && b[i] && lc(a[i]) == lc(b[i])) i++;
    return i;
}

int vxlower(char *s) {
    if (!s) return 0;
    int n = 0;
    for (; s[n]; n++) s[n] = static_cast<char>(lc(s[n]));
    return n;
}

int vxupper(char *s) {
    if (!s) return 0;
    int n = 0;
    for (; s[n]; n++) s[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[n])));
    return n;
}

// Returns the match position counted from 1, or 0 for none, while start is an offset counted from
// 0. In "banana", "a" is found at 2 from start 0 and at 4 from start 2.
int vxindex(const char *needle, const char *haystack, int start, int reverse, int cs) {
    needle = nz(needle);
    haystack = nz(haystack);
    int n = static_cast<int>(std::strlen(haystack));
    int m = static_cast<int>(std::strlen(needle));
    if (m > n) return 0;
    if (!reverse) {
        // A negative start looks at the last character only.
        if (start < 0) start = n - 1;
        for (int i = start; i <= n - m; i++)
            if (!vxstrcmp(haystack + i, needle, m, cs)) return i + 1;
    } else {
        // Backwards, start is the number of characters left out at the right end: in "banana", "a"
        // gives 6 for start 0, and 4 for start 1, where the scan begins at offset 4.
        int i = start <= 0 ? n - m : n - m - start;
        for (; i >= 0; i--)
            if (!vxstrcmp(haystack + i, needle, m, cs)) return i + 1;
    }
    return 0;
}

// ---- Numbers as text ------------------------------------------------------

namespace {
// The decimal digits of n, NUL-terminated, ending at the end of t (32 bytes); their start.
char *digits(char *t, unsigned long n) {
    char *p = t + 31;
    *p = '\0';
    // The test comes after the first digit so that 0 gives "0" and not an empty string.
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return p;
}
}  // namespace

char *vxltoa(long n) {
    char t[32];
    // Negating in unsigned arithmetic is defined even for the smallest long, whose positive value
    // does not fit a long.
    unsigned long u = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    char *p = digits(t, u);
    if (n < 0) *--p = '-';
    return numput(p);
}
char *vxitoa(int n) { return vxltoa(n); }

char *vxultoa(unsigned long n) {
    char t[32];
    return numput(digits(t, n));
}
char *vxuitoa(unsigned int n) { return vxultoa(n); }

namespace {
char *hexput(unsigned long n) {
    char t[32];
    // Printing starts at offset 3 to leave room in front for the padding 0 and the "0x". 4095
    // prints as fff, three digits, and becomes "0x0fff".
    int len = std::snprintf(t + 3, sizeof t - 3, "%lx", n);
    // An odd digit count gets a leading 0 so that bytes line up.
    char *p = t + 3;
    if (len & 1) *--p = '0';
    *--p = 'x';
    *--p = '0';
    return numput(p);
}
}  // namespace

char *vxltox(long n) { return hexput(static_cast<unsigned long>(n)); }
// The step through unsigned int stops sign extension: with 32-bit int, -1 gives "0xffffffff" even
// where long is wider.
char *vxitox(int n) { return hexput(static_cast<unsigned int>(n)); }

char *vxctoa(char c) {
    char *r = ctoabuf[ctoaix];
    ctoaix = (ctoaix + 1) % 15;
    r[0] = c;
    r[1] = '\0';
    return r;
}

// Two hex digits for the low eight bits of byte; higher bits are masked off, so a negative char
// value works too.
char *vxctox(int byte, int upper) {
    static const char lo[] = "0123456789abcdef", up[] = "0123456789ABCDEF";
    const char *d = upper ? up : lo;
    char *r = ctoxbuf[ctoxix];
    ctoxix = (ctoxix + 1) % 16;
    r[0] = d[(byte >> 4) & 0xf];
    r[1] = d[byte & 0xf];
    r[2] = '\0';
    return r;
}

// Gives exactly width digits, clamped to 0 to 16, filled from the right: 10 with width 4 is
// "000A", and 0x1234 with width 2 keeps just "34". The static buffer is overwritten by the next
// call.
char *ulongtohex(unsigned long n, int width) {
    static char buf[17];
    if (width > 16) width = 16;
    if (width < 0) width = 0;
    for (int i = width - 1; i >= 0; i--, n >>= 4) buf[i] = rxdigits[n & 0xf];
    buf[width] = '\0';
    return buf;
}

char *hhmmss(long x) {
    // Room for any long hour count, so long durations print in full.
    static char buf[40];
    if (x < 0) {
        buf[0] = '\0';
        return buf;
    }
    // 3661 seconds give "01:01:01"; the hours are at least two digits wide and do not wrap at 24.
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", x / 3600, (x % 3600) / 60, x % 60);
    return buf;
}

// Control codes come back as names and other codes as the character itself. buf holds four bytes
// because the names have at most three letters.
char *chartostr(int code) {
    static char buf[4];
    // A code from a signed char may be negative; the mask brings it into 0 to 255 before it
    // indexes the name tables.
    code &= 0xff;
    const char *name = nullptr;
    if (code < 32) name = c0names[code];
    else if (code == 127) name = "DEL";
    else if (code >= 128 && code <= 160) name = c1names[code - 128];
    else if (code == 173) name = "SHY";
    if (name) {
        vxstrncpy(buf, name, sizeof buf);
    } else {
        buf[0] = static_cast<char>(code);
        buf[1] = '\0';
    }
    return buf;
}

const char *parnam(int parity) {
    switch (parity) {
        case 0: return "none";
        case 'e': return "even";
        case 'o': return "odd";
        case 'm': return "mark";
        case 's': return "space";
        default: return "invalid";
    }
}

// ---- Text to number and checks --------------------------------------------

int rdigits(const char *s) {
    if (!s || !*s) return 0;
    for (; *s; s++)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return 0;
    return 1;
}

// " +12" passes, but "12 " does not, as blanks are skipped at the front only.
int chknum(const char *s) {
    if (!s) return 0;
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '+' || *s == '-') s++;
    return rdigits(s);
}

int isfloat(const char *s, int prefix) {
    double v;
    int r = parsefloat(s, prefix, &v);
    // floatval is set here and not in parsefloat, so that sortcmp can parse numbers without
    // disturbing it.
    if (r) floatval = v;
    return r;
}

// Reads at most len characters, with 63 as the upper limit, and returns -1 on a character that is
// not a hex digit. An empty or all-zero text gives 0.
long hextoulong(const char *s, int len) {
    if (!s) return 0;
    if (len > 63) len = 63;
    int i = 0;
    while (i < len && s[i] && (s[i] == ' ' || s[i] == '0')) i++;
    long v = 0;
    int digits = 0;
    for (; i < len && s[i]; i++) {
        int c = s[i], d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        if (++digits > 8) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Converts between bases 2 to 36: "FF" from 16 to 2 is "11111111". Null means a bad base or digit.
// The text lies in the static rxresult until the next call.
char *vxradix(const char *s, int from, int to) {
    if (from < 2 || from > 36 || to < 2 || to > 36 || !s) return nullptr;
    int neg = 0;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    while (*s == ' ' || *s == '0') s++;
    unsigned long v = 0;
    for (; *s; s++) {
        int c = std::toupper(static_cast<unsigned char>(*s));
        const char *d = std::strchr(rxdigits, c);
        if (!c || !d || d - rxdigits >= from) return nullptr;
        // Tested before the next digit is added, so a value that has reached 2^31 with digits
        // still to come gives the text "-1" in place of a number.
        if (v >= 0x80000000UL) {
            vxstrncpy(rxresult, "-1", sizeof rxresult);
            return rxresult;
        }
        v = v * from + static_cast<unsigned long>(d - rxdigits);
    }
    // The loop below makes no digits for 0, so it is written here, without a sign even for "-0".
    if (v == 0) {
        vxstrncpy(rxresult, "0", sizeof rxresult);
        return rxresult;
    }
    char t[80];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse; 6 to base 2 gives 0, 1, 1 and
    // reads "110".
    for (; v; v /= to) t[n++] = rxdigits[v % to];
    int k = 0;
    if (neg) rxresult[k++] = '-';
    while (n > 0) rxresult[k++] = t[--n];
    rxresult[k] = '\0';
    return rxresult;
}

int unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes one backslash escape to a value from 0 to 255: \13, \d13, \o15, \x0d and \{13} are all
// 13. *s moves past what was read, also on failure, unless it does not point at a backslash.
int xxesc(const char **s) {
    if (!s || !*s) return -1;
    const char *p = *s;
    if (*p != '\\') return -1;
    p++;
    bool brace = (*p == '{');
    if (brace) p++;
    int radix;
    if (*p >= '0' && *p <= '9') {
        radix = 10;
    } else if (*p == 'd' || *p == 'D') {
        radix = 10;
        p++;
    } else if (*p == 'o' || *p == 'O') {
        radix = 8;
        p++;
    } else if (*p == 'x' || *p == 'X') {
        radix = 16;
        p++;
    } else {
        *s = p;
        return -1;
    }
    int v = 0;
    if (radix == 16) {
        int a = unhex(p[0]);
        // The second digit is looked at only when the first is valid, so the read cannot pass the
        // end of the string.
        int b = a < 0 ? -1 : unhex(p[1]);
        if (a < 0 || b < 0) {
            *s = p;
            return -1;
        }
        v = a * 16 + b;
        p += 2;
    } else {
        int digits = 0;
        while (digits < 3 && *p >= '0' && *p < '0' + radix) {
            // Stops before a digit that must overflow: \300 gives 30 and leaves the last 0 in the
            // text. \256 gets past this test with 25 and is refused below as 256.
            if (v * radix > 255) break;
            v = v * radix + (*p - '0');
            p++;
            digits++;
        }
        if (digits == 0 || v > 255) {
            *s = p;
            return -1;
        }
    }
    // The closing brace is taken if present but not required.
    if (brace && *p == '}') p++;
    *s = p;
    return v;
}

// ---- Heap strings and lists -----------------------------------------------

int makestr(char **p, const char *s) {
    if (!p) return -1;
    // The string is already in place, so its length is measured and nothing is copied or freed.
    if (s == *p) {
        makestrlen = s ? static_cast<int>(std::strlen(s)) : 0;
        return makestrlen;
    }
    if (!s) {
        std::free(*p);
        *p = nullptr;
        makestrlen = 0;
        return 0;
    }
    size_t len = std::strlen(s);
    // Copy before freeing: s may point into the old text.
    char *q = static_cast<char *>(std::malloc(len + 1));
    if (!q) {
        // On failure the old text goes too, so *p is null and a caller cannot mistake the old
        // value for the new one.
        std::free(*p);
        *p = nullptr;
        makestrlen = 0;
        if (deblog) {
            std::string shown = len < 24 ? std::string(s) : std::string(s, 20) + "...";
            dodebug(DEB_TEXT, "MAKESTR MALLOC FAILURE ", shown.c_str());
        }
        return -1;
    }
    std::memcpy(q, s, len + 1);
    std::free(*p);
    *p = q;
    makestrlen = static_cast<int>(len);
    return makestrlen;
}

// Like makestr, except that a null s leaves *p and makestrlen as they are.
int xmakestr(char **p, const char *s) {
    if (!s) return 0;
    return makestr(p, s);
}

// Returns a view into the caller's text without one enclosing pair of braces, or of double quotes
// when dblquo is set. A backslash before the last character quotes it, so nothing is stripped.
std::string_view brstripped(std::string_view s) {
    const size_t n = s.size();
    if (n < 2) return s;
    char last = s[n - 1];
    bool ok = (s[0] == '{' && last == '}') || (dblquo && s[0] == '"' && last == '"');
    if (!ok || s[n - 2] == '\\') return s;
    return s.substr(1, n - 2);
}

// Works in place: the closer is overwritten and the result starts one character in. The text must
// therefore be writable, and the returned pointer must not be passed to free.
char *brstrip(char *s) {
    static char empty[1] = "";
    if (!s) return empty;
    const size_t n = std::strlen(s);
    // Stripping takes two characters off, so an equal size means that nothing was stripped.
    if (brstripped({s, n}).size() == n) return s;
    s[n - 1] = '\0';
    return s + 1;
}

namespace {
// Offset of the brace that closes the group opening at s[0], or of the
// terminating NUL when it is never closed; a backslash quotes a brace.
size_t group_end(const char *s) {
    // s[0] must be an opening brace, which both uses in makelist check first. For "{a{b}c} d" the
    // depth goes 1, 2, 1, 0 and the result is 6.
    int depth = 0;
    size_t i = 0;
    for (; s[i]; i++) {
        if (s[i] == '\\' && s[i + 1]) { i++; continue; }
        if (s[i] == '{') depth++;
        else if (s[i] == '}' && --depth == 0) break;
    }
    return i;
}
}  // namespace

// Splits a brace list into heap strings and returns how many it stored. Entries of list must be
// null or from malloc, as makestr frees the old ones. "{{a} {b}}" and "{a} {b}" both give a and b.
int makelist(const char *s, char *list[], int n) {
    if (!list || n <= 0) return 0;
    if (!s || !*s) {
        makestr(&list[0], nullptr);
        return 0;
    }
    std::string copy(s);
    // One pair of braces around the whole list goes; "{a} {b}" keeps its
    // first brace, which belongs to the first element.
    const char *t = copy.c_str();
    if (copy.front() == '{' && group_end(t) == copy.size() - 1) t = brstrip(copy.data());
    // Text without a leading brace is one element, spaces included; it goes to list[0] and the
    // other entries are not touched.
    if (*t != '{') {
        makestr(&list[0], t);
        return 1;
    }
    int k = 0;
    const char *p = t;
    // Elements beyond n are dropped, and text after the last group that does not open a brace
    // becomes one final element.
    while (*p == '{' && k < n) {
        size_t close = group_end(p);
        if (!p[close]) break;   // unclosed: the rest goes in whole below
        std::string elem(p + 1, close - 1);
        makestr(&list[k++], elem.c_str());
        p += close + 1;
        while (*p == ' ') p++;
    }
    if (*p && k < n) makestr(&list[k++], p);
    // Frees what an earlier list left in the unused entries.
    for (int i = k; i < n; i++) makestr(&list[i], nullptr);
    return k;
}

int dquote(char *s, int size, int braces) {
    if (!s) return 0;
    int len = static_cast<int>(std::strlen(s));
    if (!std::strchr(s, ' ')) return len + 2;
    // Two marks and the terminator must fit: a text of 5 characters needs a size of 8.
    if (len + 3 > size) return len;
    // The source and target overlap, which memmove allows and memcpy does not. The old terminator
    // is not moved; a new one is written below.
    std::memmove(s + 1, s, len);
    s[0] = braces ? '{' : '"';
    s[len + 1] = braces ? '}' : '"';
    s[len + 2] = '\0';
    return len + 2;
}

// Fills a field of exactly width characters and adds no terminator: "ab" in width 5 with a dot as
// fill is "ab...". Longer text is cut.
void lset(char *field, const char *s, int width, int fill) {
    if (!field || width <= 0) return;
    s = nz(s);
    int len = static_cast<int>(strnlen(s, width));
    std::memcpy(field, s, len);
    std::memset(field + len, fill, width - len);
}

void rset(char *field, const char *s, int width, int fill) {
    if (!field || width <= 0) return;
    s = nz(s);
    // Text that is too long keeps its first width characters, as in lset, although the field is
    // aligned to the right.
    int len = static_cast<int>(strnlen(s, width));
    std::memset(field, fill, width - len);
    std::memcpy(field + width - len, s, len);
}

// ---- Base64 ---------------------------------------------------------------

int b8tob64(const char *s, int n, char *out, int outsize) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!s) s = "";
    if (n < 0) n = static_cast<int>(std::strlen(s));
    // Four characters for each three bytes begun: 4 bytes need 8. The terminator is not counted
    // and is written only if room is left.
    long need = 4L * ((n + 2L) / 3);
    if (!out || need > outsize) return -1;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    int k = 0;
    for (int i = 0; i < n; i += 3) {
        // Three bytes make 24 bits, cut into four groups of six; missing bytes count as 0 and show
        // as =. "Ma" gives 19, 22, 4 and padding, that is "TWE=".
        unsigned v = u[i] << 16;
        if (i + 1 < n) v |= u[i + 1] << 8;
        if (i + 2 < n) v |= u[i + 2];
        out[k++] = alphabet[(v >> 18) & 63];
        out[k++] = alphabet[(v >> 12) & 63];
        out[k++] = i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        out[k++] = i + 2 < n ? alphabet[v & 63] : '=';
    }
    if (k < outsize) out[k] = '\0';
    return k;
}

// Returns the bytes written, -1 when out is null or too small, and -2 for a character outside the
// alphabet. Decoding continues from the bits of the previous call, so a new text should start
// after a call with n of 0.
int b64tob8(const char *s, int n, char *out, int outsize) {
    if (n == 0) {
        b64bits = b64nbits = 0;
        return 0;
    }
    if (!s) s = "";
    if (n < 0) n = static_cast<int>(std::strlen(s));
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    // First pass: check the text and count the bytes it will give.
    long expected = 0, bits = b64nbits;
    for (int i = 0; i < n && u[i]; i++) {
        unsigned char c = u[i];
        if (c <= ' ' || c == 127) continue;
        if (c == '=') { bits = 0; continue; }
        if (b64value(c) < 0) return -2;
        bits += 6;
        if (bits >= 8) bits -= 8, expected++;
    }
    if (!out || expected > outsize) return -1;
    int k = 0;
    for (int i = 0; i < n && u[i]; i++) {
        unsigned char c = u[i];
        // Blanks, line ends and other control characters are skipped, so wrapped text decodes as
        // it is.
        if (c <= ' ' || c == 127) continue;
        // Padding ends a quantum: the bits left over are filler, and keeping
        // them would corrupt the next text decoded without a reset.
        if (c == '=') { b64bits = b64nbits = 0; continue; }
        b64bits = (b64bits << 6) | b64value(c);
        b64nbits += 6;
        // In "TWE=", T and W give 12 bits, so one byte goes out and 4 bits wait; E makes 10, a
        // second byte goes out, and = drops the 2 left.
        if (b64nbits >= 8) {
            b64nbits -= 8;
            out[k++] = static_cast<char>((b64bits >> b64nbits) & 0xff);
            // Clearing the bits already written keeps b64bits small; otherwise the shift above
            // would push old bits up until they overflowed.
            b64bits &= (1 << b64nbits) - 1;
        }
    }
    if (k < outsize) out[k] = '\0';
    return k;
}

// ---- Shell sort -----------------------------------------------------------

namespace {
// Compares from column col on; a string that ends at or before it counts as empty. Mode 2 compares
// leading numbers, mode 1 is case-sensitive, and other modes ignore case.
int sortcmp(const char *a, const char *b, int col, int mode) {
    a = nz(a);
    b = nz(b);
    a = static_cast<int>(std::strlen(a)) > col ? a + col : "";
    b = static_cast<int>(std::strlen(b)) > col ? b + col : "";
    if (mode == 2) {
        double x = 0, y = 0;
        if (!parsefloat(a, 1, &x) || !parsefloat(b, 1, &y)) x = y = 0;
        return x > y ? 1 : -1;
    }
    return vxstrcmp(a, b, -1, mode == 1);
}
}  // namespace

// Sorts n string pointers in place and moves the entries of parallel, if given, in step with them.
// The texts stay where they are. As usual for a Shell sort, entries that compare equal may change
// their order.
void sh_sort(char **a, char **parallel, int n, int col, int descending, int mode) {
    if (!a || n < 2) return;
    if (col < 0) col = 0;
    // For 10 entries the gaps are 5, 2 and 1. The last pass, with gap 1, is a plain insertion sort
    // and leaves the array ordered; the earlier ones shorten the distances it has to move entries.
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < n; i++) {
            // The entry is held aside while larger ones (smaller when descending) shift up by gap;
            // it then drops into the hole at j.
            char *t = a[i];
            char *t2 = parallel ? parallel[i] : nullptr;
            int j = i;
            for (; j >= gap; j -= gap) {
                int c = sortcmp(t, a[j - gap], col, mode);
                if (descending ? c <= 0 : c >= 0) break;
                a[j] = a[j - gap];
                if (parallel) parallel[j] = parallel[j - gap];
            }
            a[j] = t;
            if (parallel) parallel[j] = t2;
        }
    }
}

// Line feeds in a block.  The vector form compares 32 bytes at a time, as two vectors of
// 16 (the width every x86-64 and ARM64 has; a wider one the machine lacks would be built
// a byte at a time), into byte counters emptied into the total before any of them can
// pass 255.  The portable loop beside it is what other compilers build and what the
// tests hold it to.
long vxcountlf_portable(const char *p, size_t n) {
    long total = 0;
    for (size_t i = 0; i < n; i++) total += p[i] == '\n';
    return total;
}

long vxcountlf(const char *p, size_t n) {
#if defined(__GNUC__)
    typedef unsigned char u8x16 __attribute__((vector_size(16)));
    const u8x16 lf = u8x16{} + static_cast<unsigned char>('\n');
    long total = 0;
    while (n >= 32) {
        // A lane gains at most 1 per block, so 255 blocks fill a byte counter without wrapping.
        // For 10000 bytes the rounds are 255 and 57 blocks, and 16 bytes remain for the portable
        // loop.
        const size_t blocks = n / 32 < 255 ? n / 32 : 255;
        u8x16 a{}, b{};
        for (size_t k = 0; k < blocks; k++, p += 32) {
            u8x16 v, w;
            // memcpy lets p have any alignment; reading through a vector pointer would need an
            // address divisible by 16.
            std::memcpy(&v, p, sizeof v);
            std::memcpy(&w, p + 16, sizeof w);
            a -= (u8x16)(v == lf);   // each lane that holds a LF compares as all ones: -1
            b -= (u8x16)(w == lf);
        }
        n -= blocks * 32;
        // The sum of two lanes is made in int, so two full counters give 510 and do not wrap.
        for (size_t i = 0; i < sizeof a; i++) total += a[i] + b[i];
    }
    // Fewer than 32 bytes are left here, and p already points at them.
    return total + vxcountlf_portable(p, n);
#else
    return vxcountlf_portable(p, n);
#endif
}
