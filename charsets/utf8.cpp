// UTF-8 and UCS-2, one byte at a time: the out-of-line halves of the calls
// defined inline in ucs.h, the encoder, and the result tables.
//
// The decoder's state belongs to its stream (utf8_state): a file transfer,
// a conversion and a terminal session each keep their own and reset it
// when they start, so one never completes another's character.  Only
// 16-bit values are delivered: overlong forms, surrogates and values beyond
// U+FFFF complete as U+FFFD, so no NUL or "/" can be smuggled in.
//
// b_to_u and u_to_b remember what xfu and xuf answered, per byte, until a
// different function is selected; they go through the slow path (and its
// debug records) whenever the debug log is open.  The encoder's output
// lives in one static buffer until the next call.
#include <algorithm>
#include <iterator>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"

utf8_state utf8_xfer, utf8_conv, utf8_term;

namespace {
// Keys of the result tables before the first conversion.
int no_b2u(int) { return 0xFFFD; }
int no_u2b(int) { return -1; }
}  // namespace

namespace utf8_detail {
to_ucs2_fn b2u_fn = no_b2u;
bool b2u_small = false;
utf8_bytes b2u_tab[256];
from_ucs2_fn u2b_fn = no_u2b;
short u2b_tab[256];
}  // namespace utf8_detail

namespace {

unsigned char utf8return[8];
constexpr unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
unsigned char savedbyte = 0;   // second byte of a two-byte u_to_b result; none occur
// The smallest value a sequence of n continuation bytes may carry.
constexpr unsigned minvalue[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

}  // namespace

void utf8_reset(utf8_state &st) { st = utf8_state{}; }

int utf8_to_ucs2(utf8_state &st, int c, unsigned short **ucs2) {
    c &= 0xFF;
    *ucs2 = &st.ucs2return;
    if (c < 0x80) {                 // ASCII; an unfinished sequence is dropped
        st.ucs2return = static_cast<unsigned short>(c);
        st.utfcount = 0;
        return 0;
    }
    if (c < 0xC0) {                 // continuation byte
        if (st.utfcount <= 0) {     // stray, or inside a rejected sequence
            st.ucs2return = 0xFFFD;
            return st.utfcount;
        }
        if (st.ucs2return <= 0x3FF)
            st.ucs2return = static_cast<unsigned short>((st.ucs2return << 6) | (c & 0x3F));
        else
            st.ucs2return = 0xFFFD; // too long for 16 bits
        if (--st.utfcount > 0) return st.utfcount;
        unsigned v = st.ucs2return;
        if (st.utflen > 2 || v < minvalue[st.utflen] || (v >= 0xD800 && v <= 0xDFFF))
            st.ucs2return = 0xFFFD;
        return 0;
    }
    if (c >= 0xFE) {
        st.ucs2return = 0xFFFD;
        st.utfcount = 0;
        return 0;
    }
    int k = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
    st.ucs2return = static_cast<unsigned short>(c & (0x3F >> k));
    st.utflen = k;
    if (st.utfcount > 0) {          // the previous sequence is unfinished: reject this one
        st.utfcount = -k;
        return -k;
    }
    st.utfcount = k;
    return k;
}

int ucs2_to_utf8(int c, unsigned char **utf8) {
    unsigned v = static_cast<unsigned>(c) & 0xFFFF;
    int n;
    if (v < 0x80) {
        utf8return[0] = static_cast<unsigned char>(v);
        n = 1;
    } else if (v < 0x800) {
        utf8return[0] = static_cast<unsigned char>(firstByteMark[2] | (v >> 6));
        utf8return[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        n = 2;
    } else {
        utf8return[0] = static_cast<unsigned char>(firstByteMark[3] | (v >> 12));
        utf8return[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
        utf8return[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        n = 3;
    }
    utf8return[n] = 0;
    *utf8 = utf8return;
    if (deblog) {
        dodebug(DEB_NUM, "ucs2_to_utf8 len", nullptr, n);
        dohexdump("ucs2_to_utf8 bytes", reinterpret_cast<const char *>(utf8return), n);
    }
    return n;
}

int utf8_detail::u_to_b_slow(utf8_state &st, int c) {
    if (!xuf) return c;
    unsigned short *p;
    int r = utf8_to_ucs2(st, c, &p);
    if (r > 0) return -1;
    unsigned u = r < 0 ? 0xFFFD : *p;
    if (u < 0x100 && xuf == u2b_fn && u2b_tab[u] >= 0) return u2b_tab[u];
    if (u == 0x2028 || u == 0x2029) return -2;
    int b = xuf(static_cast<int>(u));
    int res = b < 0 ? '?' : (b & 0xFF);
    if (u < 0x100) {
        if (xuf != u2b_fn) {
            std::fill(std::begin(u2b_tab), std::end(u2b_tab), static_cast<short>(-1));
            u2b_fn = xuf;
        }
        u2b_tab[u] = static_cast<short>(res);
    }
    return res;
}

int u_to_b2() { return savedbyte; }

int utf8_detail::b_to_u_slow(int c, char *buf, int buflen, int setsize) {
    if (!xfu) {
        dodebug(DEB_LABEL, "b_to_u: no conversion selected");
        return -1;
    }
    if (buflen < 1) return 0;
    bool small = setsize <= 128;
    int u = (small || (c & 0x80)) ? (xfu(c) & 0xFFFF) : c;
    unsigned char *p;
    int n = ucs2_to_utf8(u, &p);
    if (xfu != b2u_fn || small != b2u_small) {
        std::fill(std::begin(b2u_tab), std::end(b2u_tab), utf8_bytes{});
        b2u_fn = xfu;
        b2u_small = small;
    }
    b2u_tab[c] = {{p[0], p[1], p[2], p[3]}, n};
    if (n >= buflen) {
        dodebug(DEB_LABEL, "WARNING: UTF8 buffer overflow");
        n = buflen - 1;
    }
    for (int i = 0; i < n; i++) buf[i] = static_cast<char>(p[i]);
    buf[n] = 0;
    return n;
}
