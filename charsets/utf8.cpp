// UTF-8 and UCS-2, one byte at a time.
//
// The decoder's state belongs to its stream (utf8_state in ucs.h): a file
// transfer, a conversion and a terminal session each keep their own and
// reset it when they start, so one never completes another's character.
// Only 16-bit values are delivered: overlong forms, surrogates and values
// beyond U+FFFF complete as U+FFFD, so no NUL or "/" can be smuggled in.
//
// The encoder's output lives in one static buffer until the next call;
// callers take the bytes at once.  Debug records are written only while
// the debug log is open.
#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"

utf8_state utf8_xfer, utf8_conv, utf8_term;

namespace {

unsigned char utf8return[8];
constexpr unsigned char firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
// The smallest value a sequence of n continuation bytes may carry.
constexpr unsigned minvalue[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
unsigned char savedbyte = 0;   // second byte of a two-byte u_to_b result; none occur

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
    int k, bits;
    if (c < 0xE0) k = 1, bits = c & 0x1F;
    else if (c < 0xF0) k = 2, bits = c & 0x0F;
    else if (c < 0xF8) k = 3, bits = c & 0x07;
    else if (c < 0xFC) k = 4, bits = c & 0x03;
    else k = 5, bits = c & 0x01;
    st.ucs2return = static_cast<unsigned short>(bits);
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

int u_to_b(utf8_state &st, int c) {
    if (!xuf) return c & 0xFF;
    unsigned short *p;
    int r = utf8_to_ucs2(st, c, &p);
    if (r > 0) return -1;
    unsigned u = r < 0 ? 0xFFFD : *p;
    if (u == 0x2028 || u == 0x2029) return -2;
    int b = xuf(static_cast<int>(u));
    return b < 0 ? '?' : (b & 0xFF);
}

int u_to_b2() { return savedbyte; }

int b_to_u(int c, char *buf, int buflen, int setsize) {
    if (!xfu) {
        dodebug(DEB_LABEL, "b_to_u: no conversion selected");
        return -1;
    }
    if (buflen < 1) return 0;
    c &= 0xFF;
    int u = (setsize <= 128 || (c & 0x80)) ? (xfu(c) & 0xFFFF) : c;
    unsigned char *p;
    int n = ucs2_to_utf8(u, &p);
    if (n >= buflen) {
        dodebug(DEB_LABEL, "WARNING: UTF8 buffer overflow");
        n = buflen - 1;
    }
    for (int i = 0; i < n; i++) buf[i] = static_cast<char>(p[i]);
    buf[n] = 0;
    return n;
}
