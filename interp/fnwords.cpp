// Built-in functions on words, arrays, numbers and conversions, and the few that ask the
// system, the host lookups, the dialer and the command stack.
//
// Arithmetic is 32-bit and never traps (a divisor of -1 gives the wrapped negation and
// remainder 0); texts from peers (IP addresses, hexadecimal, Base64) are checked against
// the result buffer before anything is written.
#include "interp/fnlocal.h"

#include "core/conutil.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/fields.h"
#include "interp/expr.h"
#include "interp/macros.h"
#include "interp/variables.h"
#include "protocol/packet.h"

#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The grouping mask and keep-empty flag of \fword and \fsplit (arguments i and i + 1).
bool splitopts(fncall &f, int i, int &mask, int &keep) {
    // Missing options become 0. On failure the message is already in fnval, which is what the
    // callers return.
    if (!fnnumber(f, i, 0, mask) || !fnnumber(f, i + 1, 0, keep)) return false;
    // -1 is a short form for the low seven bits all set.
    if (mask == -1) mask = 127;
    return true;
}

// The array of a reference like "&a[2:5]": the array index and bounds, -1 when bad.
int arrayref(fncall &f, const char *s, int &lo, int &hi) {
    char ref[16];
    // The reference is parsed from a local copy. Callers preset lo and hi to -1 and read a
    // negative bound afterwards as one that was not given.
    vxstrncpy(ref, s, sizeof ref);
    (void)f;
    return arraybounds(ref, &lo, &hi);
}

}  // namespace

// ---- words ----------------------------------------------------------------------------

const char *fn_word(fncall &f) {
    int n, mask, keep;
    if (f.argn > 1) {
        // The word number may be an expression; its result must still be a number, and an empty
        // one fails. Without the argument the first word is taken.
        const char *r = evalx(f.arg[1]);
        if (!r || !*r || !chknum(r)) return fnerr(f, "ARG_NOT_NUMERIC");
        n = vxclampatoi(r);
    } else {
        n = 1;
    }
    if (!splitopts(f, 4, mask, keep)) return fnval;
    // The leading 0 asks for the single word n, which comes back in words[1]; fn_split passes 1
    // and 0 to get them all.
    split_result *sr = vxsplit(0, n, f.arg[0], f.arg[2], f.arg[3], mask, 0, keep);
    // A word that does not exist gives an empty text, not a failure.
    if (!sr || sr->count < 1 || !sr->words[1]) return "";
    return fnput(sr->words[1]);
}

const char *fn_split(fncall &f) {
    int letter = -1;
    if (f.argn > 1 && f.arg[1][0]) {
        letter = fnarrayarg(f.arg[1]);
        if (letter < 0) return fnerr(f, "ARG_BAD_ARRAY");
    }
    int mask, keep;
    if (!splitopts(f, 4, mask, keep)) return fnval;
    // An empty text has no words; this returns before fnfillarray, so the array is left as it was.
    if (!f.arg[0][0]) return "0";
    split_result *sr = vxsplit(1, 0, f.arg[0], f.arg[2], f.arg[3], mask, 0, keep);
    // -1 means memory ran out and must be tested before the other negative counts, which mean too
    // many words.
    if (!sr || sr->count == -1) return fnerr(f, "MALLOC_FAILURE");
    if (sr->count < 0) return fnerr(f, "TOO_MANY_WORDS");
    int n = sr->count;
    // The words already start at index 1, the layout fnfillarray expects.
    if (letter >= 0 && !fnfillarray(letter, sr->words, n)) return fnerr(f, "MALLOC_FAILURE");
    return vxitoa(n);
}

// ---- arrays ---------------------------------------------------------------------------

const char *fn_join(fncall &f) {
    // The index of a pair is its bit number in the grouping mask; each string holds the opening
    // and then the closing character.
    static const char pairs[][3] = {"\"\"", "{}", "''", "()", "[]", "<>"};
    int lo = -1, hi = -1;
    int x = arrayref(f, f.arg[0], lo, hi);
    if (x < 0) return fnerr(f, "ARG_BAD_ARRAY");
    if (!a_ptr[x] || a_dim[x] < 1) return "";
    // Remembered now because hi is overwritten just below, and the trimming of array 0 depends on
    // whether a high bound was given.
    bool nohi = hi < 0;
    if (lo < 0) lo = 1;   // a low bound of 0 that was given takes element 0
    if (nohi || hi > a_dim[x]) hi = a_dim[x];
    // For array 0 without a high bound, unset and empty elements at the end are left out, so they
    // add no trailing separators.
    if (x == 0 && nohi)
        while (hi >= lo && (!a_ptr[x][hi] || !*a_ptr[x][hi])) hi--;
    if (lo > hi) return "";
    const char *sep = f.arg[1][0] ? f.arg[1] : " ";
    int group = -1;
    if (f.argn > 2 && chknum(f.arg[2])) {
        int n1 = vxclampatoi(f.arg[2]);
        // A mask outside 0 to 63 falls back to 1, the double quotes. The lowest set bit wins: 6 is
        // 4 + 2, so bit 1 selects braces. A mask of 0 leaves group at -1, and nothing is grouped.
        if (n1 > 63 || n1 < 0) n1 = 1;
        for (int b = 0; b < 6; b++)
            if (n1 & (1 << b)) {
                group = b;
                break;
            }
    }
    // Overrides a separator given in the second argument as well as the default blank.
    if (f.argn > 3 && chknum(f.arg[3]) && vxclampatoi(f.arg[3]) >= 1) sep = "";
    size_t seplen = std::strlen(sep), o = 0;
    // Appends a piece whole or not at all and keeps one byte free for the terminator; a false
    // return ends the join with RESULT_TOO_LONG.
    auto add = [&](const char *s, size_t n) {
        if (o + n > FNVALMAX) return false;
        std::memcpy(fnval + o, s, n);
        o += n;
        return true;
    };
    for (int i = lo; i <= hi; i++) {
        const char *e = a_ptr[x][i] ? a_ptr[x][i] : "";
        bool ok = (i == lo || add(sep, seplen));
        // Only an element with a blank in it is wrapped. With mask 2 and the default separator, "a
        // b" and "c" give "{a b} c".
        if (ok && group >= 0 && std::strchr(e, ' '))
            ok = add(pairs[group], 1) && add(e, std::strlen(e)) && add(pairs[group] + 1, 1);
        else if (ok)
            ok = add(e, std::strlen(e));
        if (!ok) return fnerr(f, "RESULT_TOO_LONG");
    }
    fnval[o] = 0;
    return fnval;
}

const char *fn_dimension(fncall &f) {
    const char *s = f.arg[0];
    if (*s == '\\') s++;
    if (*s != '&' || !s[1] || (s[2] && std::strcmp(s + 2, "[]") != 0))
        return fnerr(f, "ARG_BAD_ARRAY");
    int c = static_cast<unsigned char>(s[1]);
    // "@" and "`" name the same array, the one just before "a" in character order, so both are
    // brought to one form before the range test.
    if (c == '@') c = '`';
    c = std::tolower(c);
    if (c != '_' && c != '`' && (c < 'a' || c > 'z')) return fnerr(f, "ARG_BAD_ARRAY");
    int d = chkarray(c, 0);
    // An array that chkarray answers with a negative value has dimension 0.
    return vxitoa(d < 0 ? 0 : d);
}

const char *fn_arraylook(fncall &f) {
    int lo = -1, hi = -1;
    int x = arrayref(f, f.arg[1], lo, hi);
    if (x < 0) return fnerr(f, "ARG_BAD_ARRAY");
    if (!a_ptr[x] || a_dim[x] < 1) return "-1";
    // The search starts at element 0 when no low bound is given, unlike fn_join, which starts at
    // 1.
    if (lo < 0) lo = 0;
    if (hi < 0 || hi > a_dim[x]) hi = a_dim[x];
    int cs = fncase();
    // The first argument is the pattern and the elements are the texts. The first match in index
    // order wins, unset elements are skipped, and no match gives "-1" without failing the call.
    for (int i = lo; i <= hi; i++)
        if (a_ptr[x][i] && vxmatch(f.arg[0], a_ptr[x][i], cs, VXM_DOTOK | VXM_SEARCH))
            return vxitoa(i);
    return "-1";
}

const char *fn_tablelook(fncall &f) {
    if (f.argn < 2) return fnerr(f, "MISSING_ARG");
    int lo = -1, hi = -1;
    int x = arrayref(f, f.arg[1], lo, hi);
    if (x < 0) return fnerr(f, "ARG_BAD_ARRAY");
    if (!a_ptr[x]) return "-1";
    if (lo < 0) lo = 0;
    if (hi < 0 || hi > a_dim[x]) hi = a_dim[x];
    // Only the first character of the third argument is used as the delimiter.
    char c = f.arg[2][0] ? f.arg[2][0] : ':';
    const char *key = f.arg[0];
    size_t klen = std::strlen(key);
    // The keyword of element i (its text up to c, at most 254 characters).
    auto keyword = [&](int i, char *buf) {
        const char *e = a_ptr[x][i];
        int k = 0;
        while (e[k] && e[k] != c && k < 254) {
            buf[k] = e[k];
            k++;
        }
        buf[k] = 0;
    };
    char kw[256];
    for (int i = lo; i <= hi; i++) {
        if (!a_ptr[x][i]) continue;
        keyword(i, kw);
        // An exact keyword wins at once, even if the next one begins the same way. On the last
        // element the prefix test below gives the same index.
        if (strcasecmp(kw, key) == 0 && i < hi) return vxitoa(i);
        if (strncasecmp(kw, key, klen) == 0) {
            // A shortened key is ambiguous when the next element starts with it too: "se" against
            // "send:1" and "set:2" gives "-2". Only that one neighbour is looked at, so keywords
            // with a common start must stand next to each other, as in a sorted table.
            if (i < hi && a_ptr[x][i + 1] && strncasecmp(a_ptr[x][i + 1], key, klen) == 0)
                return "-2";
            return vxitoa(i);
        }
    }
    return "-1";
}

const char *fn_aaconvert(fncall &f) {
    if (f.argn < 2) return fnerr(f, "MISSING_ARG2");
    int la = fnarrayarg(f.arg[1]);
    // 0 stands for no second array; the values are then not stored.
    int lb = f.argn > 2 && f.arg[2][0] ? fnarrayarg(f.arg[2]) : 0;
    if (la < 0 || lb < 0) return fnerr(f, "ARG_BAD_ARRAY");
    char pattern[FNARGBUF + 8];
    std::snprintf(pattern, sizeof pattern, "%s<*>", f.arg[0]);
    int k = 0;
    // This first pass only counts, because the arrays must be declared with their final size
    // before the second pass fills them and removes the macros.
    for (int i = 0; i < nmac; i++) {
        if (!vxmatch(pattern, mactab[i].name, 0, 0)) continue;
        if (!std::strchr(mactab[i].name, '>')) return fnerr(f, "ASSOCIATIVE_ARRAY");
        k++;
    }
    if (dclarray(la, k) < 0 || (lb && dclarray(lb, k) < 0)) return fnerr(f, "MALLOC_FAILURE");
    char ref[32];
    // Element 0 of each array holds the number of pairs.
    std::snprintf(ref, sizeof ref, "\\&%c[0]", la);
    addmac(ref, vxitoa(k));
    if (lb) {
        std::snprintf(ref, sizeof ref, "\\&%c[0]", lb);
        addmac(ref, vxitoa(k));
    }
    size_t plen = std::strlen(f.arg[0]);
    // n numbers the pairs and i walks the macro table. They move separately, since rows that do
    // not match advance i only and converted rows advance n only.
    for (int n = 1, i = 0; n <= k && i < nmac;) {
        const char *name = mactab[i].name;
        if (!vxmatch(pattern, name, 0, 0)) {
            i++;
            continue;
        }
        // Skips the array name and the "<". For "color<red>" plen is 5, so the key starts at
        // offset 6.
        const char *key = name + plen + 1;
        // The last ">" ends the key, so a key may contain that character itself: "color<a>b>"
        // gives "a>b".
        const char *end = std::strrchr(key, '>');
        char keybuf[FNARGBUF];
        std::snprintf(keybuf, sizeof keybuf, "%.*s", static_cast<int>(end ? end - key : 0), key);
        std::snprintf(ref, sizeof ref, "\\&%c[%d]", la, n);
        addmac(ref, keybuf);
        if (lb) {
            std::snprintf(ref, sizeof ref, "\\&%c[%d]", lb, n);
            // The value has to be stored before xdelmac removes its row.
            addmac(ref, mactab[i].definition);
        }
        xdelmac(i);   // the rows after it move up: i stays
        n++;
    }
    return vxitoa(k);
}

// ---- numbers --------------------------------------------------------------------------

namespace {
const char *minmax(fncall &f, bool max) {
    int a, b;
    if (!fnexpr(f, 0, 0, a)) return fnval;
    // A single argument is its own maximum and minimum; comparing it with the default 0 would give
    // a wrong answer for one of the two.
    if (f.argn < 2) return vxitoa(a);
    if (!fnexpr(f, 1, 0, b)) return fnval;
    return vxitoa(max ? (a > b ? a : b) : (a < b ? a : b));
}
}  // namespace

const char *fn_maximum(fncall &f) { return minmax(f, true); }
const char *fn_minimum(fncall &f) { return minmax(f, false); }

const char *fn_modulus(fncall &f) {
    int a, b;
    if (!fnexpr(f, 0, 0, a) || !fnexpr(f, 1, 0, b)) return fnval;
    // A missing divisor has the value 0 from fnexpr and gets the same failure.
    if (f.argn < 2 || b == 0) return fnerr(f, "DIVIDE_BY_ZERO");
    // The smallest int divided by -1 overflows, which can stop the program; the remainder is 0 for
    // any dividend, so the division is skipped. Otherwise the sign follows the dividend: -7 and 3
    // give -1.
    return vxitoa(b == -1 ? 0 : a % b);
}

const char *fn_absolute(fncall &f) {
    const char *s = f.arg[0];
    // Works on the text alone, so the number may be longer than an int can hold and leading zeros
    // stay: "-007" gives "007". The result points into the argument, past the sign.
    if (*s == '+' || *s == '-') s++;
    if (!rdigits(s)) return fnerr(f, "ARG_NOT_NUMERIC");
    return s;
}

const char *fn_random(fncall &f) {
    int n;
    if (!fnnumber(f, 0, 0, n)) return fnval;
    // 0 would be a division by zero in the remainder below.
    if (n == 0) return "0";
    uint32_t r;
    // The plain generator is used only when OpenSSL delivers no random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&r), sizeof r) != 1)
        r = static_cast<uint32_t>(std::rand());
    // Widened before negation because the smallest int has no positive counterpart in 32 bits.
    long long m = n < 0 ? -static_cast<long long>(n) : n;
    long long v = static_cast<long long>(r % static_cast<uint64_t>(m));
    // The result lies between 0 and n, with n itself left out, on either side of zero: for n = -6
    // and r = 20 the remainder is 2 and the answer -2.
    return vxitoa(static_cast<int>(n < 0 ? -v : v));
}

// ---- conversions ----------------------------------------------------------------------

const char *fn_n2hex(fncall &f) {
    int n;
    if (!fnexpr(f, 0, 0, n)) return fnval;
    char t[16];
    int len = std::snprintf(t, sizeof t, "%x", static_cast<unsigned>(n));
    // Padded to whole bytes: 10 gives "0a" and 300 gives "012c". Negative numbers appear as
    // unsigned 32-bit values, so -1 gives "ffffffff".
    std::snprintf(fnval, sizeof fnval, "%s%s", (len & 1) ? "0" : "", t);
    return fnval;
}

const char *fn_n2octal(fncall &f) {
    int n;
    if (!fnexpr(f, 0, 0, n)) return fnval;
    std::snprintf(fnval, sizeof fnval, "%o", static_cast<unsigned>(n));
    return fnval;
}

const char *fn_hex2n(fncall &f) {
    const char *r = vxradix(f.arg[0], 16, 10);
    return r ? fnput(r) : fnerr(f, "ARG_OUT_OF_RANGE");
}

const char *fn_oct2n(fncall &f) {
    const char *r = vxradix(f.arg[0], 8, 10);
    return r ? fnput(r) : fnerr(f, "ARG_OUT_OF_RANGE");
}

const char *fn_radix(fncall &f) {
    if (f.argn < 3) return fnerr(f, "MISSING_ARG");
    if (!rdigits(f.arg[1]) || !rdigits(f.arg[2])) return fnerr(f, "ARG_NOT_NUMERIC");
    const char *r = vxradix(f.arg[0], vxclampatoi(f.arg[1]), vxclampatoi(f.arg[2]));
    return r ? fnput(r) : fnerr(f, "ARG_OUT_OF_RANGE");
}

const char *fn_hexify(fncall &f) {
    // Read as unsigned bytes; with a signed type a byte above 127 would give a negative index into
    // hex.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(f.arg[0]);
    size_t n = std::strlen(f.arg[0]);
    // Each byte takes two digits, so 5118 bytes make 10236; a longer text gives an empty result,
    // not a failure.
    if (n > 5118) return "";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; i++) {
        fnval[2 * i] = hex[s[i] >> 4];
        fnval[2 * i + 1] = hex[s[i] & 15];
    }
    fnval[2 * n] = 0;
    return fnval;
}

const char *fn_unhexify(fncall &f) {
    const char *s = f.arg[0];
    size_t n = std::strlen(s);
    // Every digit is checked before the first byte is written. A wrong character is a failure,
    // while an odd or excessive length below only gives an empty text.
    for (size_t i = 0; i < n; i++)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return fnerr(f, "ARG_OUT_OF_RANGE");
    if ((n & 1) || n > 20475 || n / 2 > FNVALMAX) return "";
    for (size_t i = 0; i < n; i += 2)
        fnval[i / 2] = static_cast<char>(unhex(s[i]) * 16 + unhex(s[i + 1]));
    fnval[n / 2] = 0;
    return fnval;
}

namespace {
const char *b64fail(fncall &f, int code) {
    std::snprintf(fnval, sizeof fnval, "<ERROR:%s\\f%s()>",
                  code == -2 ? "ARG_OUT_OF_RANGE" : code == -1 ? "ARG_TOO_LONG" : "INTERNAL_ERROR",
                  f.name);
    f.failed = true;
    return fnval;
}
}  // namespace

const char *fn_b64encode(fncall &f) {
    int x = b8tob64(f.arg[0], -1, fnval, FNVALMAX + 1);
    return x < 0 ? b64fail(f, x) : fnval;
}

const char *fn_b64decode(fncall &f) {
    size_t n = std::strlen(f.arg[0]);
    // Base64 comes in groups of four characters, so any other length is cut short.
    if (n % 4) return fnerr(f, "ARG_INCOMPLETE");
    b64tob8(nullptr, 0, nullptr, 0);
    int x = b64tob8(f.arg[0], -1, fnval, FNVALMAX + 1);
    // This runs before x is tested, so a failed decode passes through it as well.
    b64tob8(nullptr, 0, nullptr, 0);
    if (x < 0) return b64fail(f, x);
    fnval[x] = 0;
    return fnval;
}

const char *fn_checksum(fncall &f) {
    // A plain sum of the unsigned byte values: "AB" gives 65 + 66 = 131.
    unsigned long sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(f.arg[0]); *p; p++)
        sum += *p;
    std::snprintf(fnval, sizeof fnval, "%lu", sum);
    return fnval;
}

const char *fn_crc16(fncall &f) {
    long n = static_cast<long>(std::strlen(f.arg[0]));
    if (!n) return "0";
    // Only the low 16 bits of chk3's value are shown.
    std::snprintf(fnval, sizeof fnval, "%u", static_cast<unsigned>(chk3(f.arg[0], n)) & 0xffffu);
    return fnval;
}

namespace {
// The first dotted IPv4 address in s: one to three digits, then a dot and one to three
// digits three times.  The address is copied into buf (16 bytes); false when none.
bool getip(const char *s, char *buf) {
    for (const char *p = s; *p; p++) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
        // An address may start only at the first digit of a run. Otherwise "1234.1.1.1", refused
        // at the "1", would be found again from the "2".
        if (p > s && std::isdigit(static_cast<unsigned char>(p[-1]))) continue;
        const char *q = p;
        int groups = 0;
        bool ok = true;
        for (;;) {
            int d = 0;
            while (std::isdigit(static_cast<unsigned char>(q[d]))) d++;
            if (d < 1 || d > 3) {
                ok = false;
                break;
            }
            q += d;
            if (++groups == 4) break;
            if (*q != '.') {
                ok = false;
                break;
            }
            q++;
        }
        if (!ok) continue;
        size_t len = static_cast<size_t>(q - p);
        // Four groups of three digits and three dots make 15 characters, which with the terminator
        // fills the 16 bytes of buf.
        if (len > 15) continue;
        std::memcpy(buf, p, len);
        buf[len] = 0;
        return true;
    }
    return false;
}
}  // namespace

const char *fn_ipaddress(fncall &f) {
    if (!f.argn) return "";
    int n;
    if (!fnnumber(f, 1, 1, n)) return fnval;
    const char *s = f.arg[0];
    int len = static_cast<int>(std::strlen(s));
    if (n < 1) n = 1;
    if (n > len) return "";
    static char ipabuf[16];
    return getip(s + n - 1, ipabuf) ? fnput(ipabuf) : "";
}

const char *fn_hex2ip(fncall &f) {
    const char *s = f.arg[0];
    if (std::strlen(s) != 8) return fnerr(f, "ARG_OUT_OF_RANGE");
    for (int i = 0; i < 8; i++)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return fnerr(f, "ARG_OUT_OF_RANGE");
    int b[4];
    // Two digits make one part of the address: "c0a80001" gives 192.168.0.1.
    for (int i = 0; i < 4; i++) b[i] = unhex(s[2 * i]) * 16 + unhex(s[2 * i + 1]);
    std::snprintf(fnval, sizeof fnval, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return fnval;
}

const char *fn_ip2hex(fncall &f) {
    if (!f.argn) return "00000000";
    const char *s = f.arg[0];
    unsigned v[4];
    const char *p = s;
    for (int i = 0; i < 4; i++) {
        char *e = nullptr;
        long x = std::strtol(p, &e, 10);
        if (i < 3 && *e != '.') return fnerr(f, "ARG_OUT_OF_RANGE");
        v[i] = static_cast<unsigned>(x) & 0xff;
        p = e + (i < 3 ? 1 : 0);
    }
    std::snprintf(fnval, sizeof fnval, "%02x%02x%02x%02x", v[0], v[1], v[2], v[3]);
    return fnval;
}

// ---- system and host ------------------------------------------------------------------

namespace {

const char *nothing(const char *) { return ""; }
const char *nocache() { return nullptr; }
int notickets(const char *) { return -1; }
int notickets4() { return -1; }
const char *nonext() { return nullptr; }
int noticket(const char *, const char *) { return -1; }
int noticket4(const char *) { return -1; }
const char *noflags(const char *, const char *) { return ""; }

}  // namespace

fn_floorops fnfloor = {nothing,  nothing,   nothing,  nocache,   notickets, notickets4, nonext,
                       nonext,   noticket,  noticket4, noticket, noticket4, noflags};

// Replaces the whole table at once, so ops needs every entry set; an empty one does not fall back
// to the default.
void fn_register(const fn_floorops &ops) { fnfloor = ops; }

const char *fn_errstring(fncall &f) {
    if (!rdigits(f.arg[0])) return fnerr(f, "ARG_NOT_NUMERIC");
    int saved = errno;
    // The code is placed in errno for vx_errstr to describe. The text is copied into fnval first,
    // and then the caller's errno is put back.
    errno = vxclampatoi(f.arg[0]);
    fnput(vx_errstr());
    errno = saved;
    return fnval;
}

const char *fn_addr2name(fncall &f) { return fnput(fnfloor.addr2name(f.arg[0])); }
const char *fn_name2addr(fncall &f) { return fnput(fnfloor.name2addr(f.arg[0])); }

const char *fn_dialconvert(fncall &f) {
    const char *r = fnfloor.dialconvert(f.arg[0]);
    if (!r || !*r) return fnerr(f, "ARG_BAD_PHONENUM");
    return fnput(r);
}

const char *fn_cmdstack(fncall &f) {
    int lv, code;
    // Without arguments the current level is described. A second argument other than 0 asks for
    // the source number instead of a name.
    if (!fnexpr(f, 0, cmdlvl, lv) || !fnexpr(f, 1, 0, code)) return fnval;
    if (lv < 0 || lv > cmdlvl || !cmdstk) return fnerr(f, "ARG_OUT_OF_RANGE");
    const cmdstk_entry &e = cmdstk[lv];
    if (code) return vxitoa(e.source);
    switch (e.source) {
    case SRC_TAKE: {
        // The level is checked against the table of open command files before it is used as an
        // index; an unusable one gives an empty name.
        const char *name = (e.level >= 0 && e.level < MAXTAKE && tfnam[e.level]) ? tfnam[e.level] : "";
        static char path[ZMAXPATH + 2];
        fnfp_info *fp = zfnqfp(name, sizeof path, path);
        // The full path is preferred, and the name as stored is used when it cannot be resolved.
        return fnput(fp ? fp->path : name);
    }
    case SRC_MACRO: return fnput(macroname(e.level));
    default: return "(prompt)";
    }
}
