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

namespace utf8_detail {
to_ucs2_fn b2u_fn = nullptr;
bool b2u_small = false;
utf8_bytes b2u_tab[256];
from_ucs2_fn u2b_fn = nullptr;
short u2b_tab[256];
}  // namespace utf8_detail

namespace {

unsigned char utf8return[8];
constexpr unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
unsigned char savedbyte = 0;   // second byte of a two-byte u_to_b result; none occur

}  // namespace

void utf8_reset(utf8_state &st) { st = utf8_state{}; }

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

int utf8_detail::u_to_b_slow(unsigned u) {
    if (u == 0x2028 || u == 0x2029) return -2;
    int b = xuf(static_cast<int>(u));
    int r = b < 0 ? '?' : (b & 0xFF);
    if (u < 0x100) {
        if (xuf != u2b_fn) {
            std::fill(std::begin(u2b_tab), std::end(u2b_tab), static_cast<short>(-1));
            u2b_fn = xuf;
        }
        u2b_tab[u] = static_cast<short>(r);
    }
    return r;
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
