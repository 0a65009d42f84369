// UTF-8 and UCS-2, one byte at a time: the encoder, the stream states, the
// out-of-line halves of the calls defined inline in ucs.h, and the per-set
// tables those calls answer from.
//
// The decoder's state belongs to its stream (utf8_state): a file transfer,
// a conversion and a terminal session each keep their own and reset it
// when they start, so one never completes another's character.  Only
// 16-bit values are delivered: overlong forms, surrogates and values beyond
// U+FFFF complete as U+FFFD, so no NUL or "/" can be smuggled in.
//
// A table holds all 256 answers for one conversion function and is built
// whole the first time that function is met, so the per-byte calls never
// test whether an entry is known.  b_to_u leaves its table whenever the
// debug log is open, so that each encoding is recorded.  The encoder's
// output lives in one static buffer until the next call.
#include <iterator>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"

utf8_state utf8_xfer, utf8_conv, utf8_term;

namespace {
// Keys of the tables before the first conversion.
int no_b2u(int) { return 0xFFFD; }
int no_u2b(int) { return -1; }
}  // namespace

namespace utf8_detail {
b2u_table b2u_tab = {no_b2u, 0, {}};
u2b_table u2b_tab = {no_u2b, {}, 0};
}  // namespace utf8_detail

namespace {

unsigned char utf8return[8];
constexpr unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
unsigned char savedbyte = 0;   // second byte of a two-byte u_to_b result; none occur

// The UTF-8 of the low 16 bits of c in out, NUL-terminated; the length.
int encode(int c, unsigned char out[4]) {
    unsigned v = static_cast<unsigned>(c) & 0xFFFF;
    int n;
    if (v < 0x80) {
        out[0] = static_cast<unsigned char>(v);
        n = 1;
    } else if (v < 0x800) {
        out[0] = static_cast<unsigned char>(firstByteMark[2] | (v >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        n = 2;
    } else {
        out[0] = static_cast<unsigned char>(firstByteMark[3] | (v >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        n = 3;
    }
    out[n] = 0;
    return n;
}

// The UCS-2 value b_to_u gives byte c: a 256-code set's lower half is ASCII.
int b_to_u_value(int c, bool small) { return (small || (c & 0x80)) ? (xfu(c) & 0xFFFF) : c; }

// What u_to_b gives a completed character u other than a line or paragraph
// separator.
int u_to_b_value(unsigned u) {
    int b = xuf(static_cast<int>(u));
    return b < 0 ? '?' : (b & 0xFF);
}

}  // namespace

void utf8_reset(utf8_state &st) { st = utf8_state{}; }

int ucs2_to_utf8(int c, unsigned char **utf8) {
    int n = encode(c, utf8return);
    *utf8 = utf8return;
    if (deblog) {
        dodebug(DEB_NUM, "ucs2_to_utf8 len", nullptr, n);
        dohexdump("ucs2_to_utf8 bytes", reinterpret_cast<const char *>(utf8return), n);
    }
    return n;
}

int utf8_detail::u_to_b_slow(utf8_state &st, int c) {
    if (!xuf) return c;
    if (u2b_tab.fn != xuf) {
        for (unsigned i = 0; i < std::size(u2b_tab.b); i++)
            u2b_tab.b[i] = static_cast<unsigned char>(u_to_b_value(i));
        u2b_tab.bad = static_cast<unsigned char>(u_to_b_value(0xFFFD));
        u2b_tab.fn = xuf;
    }
    unsigned short *p;
    int r = utf8_to_ucs2(st, c, &p);
    if (r > 0) return -1;
    if (r < 0) return u2b_tab.bad;
    unsigned u = *p;
    if (u < std::size(u2b_tab.b)) return u2b_tab.b[u];
    if (u == 0xFFFD) return u2b_tab.bad;
    if (u == 0x2028 || u == 0x2029) return -2;
    return u_to_b_value(u);
}

int u_to_b2() { return savedbyte; }

int utf8_detail::b_to_u_slow(int c, char *buf, int buflen, int setsize) {
    if (!xfu) {
        dodebug(DEB_LABEL, "b_to_u: no conversion selected");
        return -1;
    }
    if (buflen < 1) return 0;
    c &= 0xFF;
    bool small = setsize <= 128;
    b2u_table &t = b2u_tab;
    if (t.fn != xfu || t.setsize != setsize) {
        for (int i = 0; i < 256; i++) t.e[i].n = encode(b_to_u_value(i, small), t.e[i].b);
        t.fn = xfu;
        t.setsize = setsize;
    }
    unsigned char *p;
    int n = deblog ? ucs2_to_utf8(b_to_u_value(c, small), &p) : (p = t.e[c].b, t.e[c].n);
    if (n >= buflen) {
        dodebug(DEB_LABEL, "WARNING: UTF8 buffer overflow");
        n = buflen - 1;
    }
    for (int i = 0; i < n; i++) buf[i] = static_cast<char>(p[i]);
    buf[n] = 0;
    return n;
}
