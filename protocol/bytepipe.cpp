// Translating byte pipes: xgnbyte reads a source in a file character set and hands out
// the bytes of the same text in a target set; xpnbyte takes the bytes of a text in a
// transfer set and writes it in a file set.  Both go through UCS-2 for the Unicode and
// Japanese sets.
//
// The reader translates a single-byte source a buffer at a time: a table made once per
// choice of sets gives each source byte's translated bytes, and a whole input buffer goes
// through it into xlabuf, from which the bytes are then handed out.  Multi-byte sources
// (UCS-2, UTF-8, the Japanese sets) go a character at a time.  The writer goes a byte at
// a time, as the packet decoder hands bytes over; its UTF-8-to-byte step answers from a
// table for the one- and two-byte forms.
//
// Departures from a plain reading of the conversions, for the files' sake: one replacement
// stands for one bad character (never a replacement and a second substitute); a sequence
// cut short (by an ASCII byte, another lead byte, or the end of the file) leaves a
// replacement, not nothing; EUC-JP and DEC Kanji keep ASCII as ASCII both ways and DEC
// Kanji is written in its own (EUC) form; a JIS X 0212 character (0x8F and two bytes)
// reads as one replacement; an EUC-JP line end read for a transfer is the local line end,
// which the packet encoder turns into CR LF once.
#include "protocol/bytepipe.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"
#include "protocol/interpops.h"
#include "protocol/statemachine.h"
#include "protocol/xfersettings.h"

namespace {

constexpr unsigned REPL = 0xFFFD;
constexpr int ESC = 0x1B, SO = 0x0E, SI = 0x0F, SS2 = 0x8E, SS3 = 0x8F;

bool sending() { return (what & 2) != 0; }
bool transferring() { return (what & (1 | 2 | 4 | 8 | 128)) != 0; }
// A file transfer and a local conversion keep their own UTF-8 decoder.
utf8_state &ustate() { return (what & (1 | 2 | 4 | 8)) ? utf8_xfer : utf8_conv; }
bool isjapanese(int fcs) {
    return fcs >= 0 && fcs < NFCS && fcsinfo[fcs].alphabet == AL_JAPANESE;
}
bool surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDFFF; }
bool euc94(int c) { return c >= 0xA1 && c <= 0xFE; }

// The UTF-8 form of u (never a surrogate) at o; its length.
int utf8at(unsigned u, unsigned char *o) {
    if (surrogate(u)) u = REPL;
    if (u < 0x80) {
        o[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    o[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 3;
}

// The EUC-JP code of UCS-2 u through Shift-JIS, 0 when it has none.  With ascii, ASCII
// stays itself (EUC-JP's single bytes are ASCII; JIS-7's, after ESC ( J, are not quite).
unsigned eucof(unsigned u, bool ascii) {
    if (ascii && u < 0x80) return u;
    unsigned short sj = un_to_sj(static_cast<unsigned short>(u));
    if (sj == 0xFFFD) return 0;
    unsigned short e = sj_to_eu(sj);
    if (e == 0xFFFF) return 0;
    if (e < 0x100) return e;
    int e1 = e >> 8, e2 = e & 0xFF;
    if (e1 == SS2) return (e2 >= 0xA1 && e2 <= 0xDF) ? e : 0;
    return (euc94(e1) && euc94(e2)) ? e : 0;
}

// ---- Reader ------------------------------------------------------------------------------

constexpr int XLABUFL = 4096;
unsigned char xlabuf[XLABUFL + 16];   // translated bytes still to hand out (4 of slack)
int xlaptr = 0, xlacount = 0;
int rd_pend = -1;          // a byte read ahead, to be read again first
int rd_end = 0;            // the source's end, to return once the pending bytes are out
bool rd_eof = false;       // a Ctrl-Z ended the source
bool rd_fresh = true;      // nothing read from this file yet
bool rd_bom = true;        // the first UCS-2 code may still be a byte-order mark
int (*rd_fn)() = nullptr;

void rdreset() {
    xlaptr = xlacount = 0;
    rd_pend = -1;
    rd_end = 0;
    rd_eof = false;
    rd_fresh = true;
    rd_bom = true;
    utf8_reset(ustate());
    j7init();
}

// One byte of the source, counted.
int rawget() {
    int c = rd_fn ? rd_fn() : sndarray ? agnbyte() : zgetbyte();
    if (c < 0) return c;
    rd_fresh = false;
    ffc++;
    if (docrc && (what & 2)) dofilcrc(c);
    return c;
}
int get() {
    if (rd_pend >= 0) {
        int c = rd_pend;
        rd_pend = -1;
        return c;
    }
    return rawget();
}
// The next byte of a Japanese source as EUC-JP (JIS-7 through its reader).
int jget(int source) {
    if (rd_pend >= 0) {
        int c = rd_pend;
        rd_pend = -1;
        return c;
    }
    return source == FC_JIS7_KANJI ? getj7from(rawget) : rawget();
}

bool ctrlzends() { return !binary && eofmethod == 1; }

// The translated bytes of one character (UCS-2 u, or a bad one) at o, as the Unicode
// translation gives them for target; their count, or -2 when a byte target cannot hold it.
int putchar3(unsigned u, bool bad, int target, unsigned char *o) {
    if (bad) {
        if (target == FC_UCS2) {
            o[0] = 0xFF;
            o[1] = 0xFD;
            return 2;
        }
        if (target == FC_UTF8) return utf8at(REPL, o);
        o[0] = '?';
        return 1;
    }
    unsigned char eol = static_cast<unsigned char>(feol);
    if (u == 0x2028 || u == 0x2029 || (eol && u == eol)) {
        bool crlf = !eol || (sending() && (target == FC_UCS2 || target == FC_UTF8));
        if (target == FC_UCS2) {
            if (crlf) {
                o[0] = 0, o[1] = 13, o[2] = 0, o[3] = 10;
                return 4;
            }
            o[0] = 0, o[1] = eol;
            return 2;
        }
        if (crlf) {
            o[0] = 13, o[1] = 10;
            return 2;
        }
        o[0] = eol;
        return 1;
    }
    // Only a byte target takes the mapping: a Unicode target keeps the character, which
    // a local conversion's writer maps in its turn.
    from_ucs2_fn m = sending() ? xut : xuf;
    if (m && target != FC_UCS2 && target != FC_UTF8 && target != FC_EUC_JP) {
        int v = m(static_cast<int>(u));
        u = v < 0 ? '?' : static_cast<unsigned>(v);
    }
    switch (target) {
    case FC_UCS2:
        o[0] = static_cast<unsigned char>(u >> 8);
        o[1] = static_cast<unsigned char>(u);
        return 2;
    case FC_UTF8: return utf8at(u, o);
    case FC_EUC_JP: {
        unsigned e = eucof(u, true);
        if (!e) e = '?';
        if (e > 0xFF) {
            o[0] = static_cast<unsigned char>(e >> 8);
            o[1] = static_cast<unsigned char>(e);
            return 2;
        }
        o[0] = static_cast<unsigned char>(e);
        return 1;
    }
    default:
        if (u > 0xFF) return -2;
        o[0] = static_cast<unsigned char>(u);
        return 1;
    }
}

// What a single-byte source byte becomes: up to four bytes, or the end of the source, or
// a translation error.
struct sbent {
    unsigned char n;           // bytes, 0..4; SB_END, SB_ERR
    unsigned char b[4];
};
constexpr unsigned char SB_END = 5, SB_ERR = 6;

// What the table was made from, to make it again only when that changes.
struct sbkey {
    int source = -1, target = -1, xlt = -1, mask = 0;
    to_ucs2_fn fu = nullptr;
    from_ucs2_fn map = nullptr;
    xlate_fn sxf = nullptr;
    bool send = false, ctrlz = false;
    char eol = 0;
    bool operator==(const sbkey &) const = default;
};
sbkey sbk;
sbent sbtab[256];
// The table's ASCII bytes that do not stand for themselves, when there are at most three
// (sbfew, the rest of sbfewb repeating the first), else -1; a block step looks for them
// and for bytes above 127.
int sbfew = -1;
unsigned char sbfewb[3];

void findfew() {
    sbfew = 0;
    for (int b = 0; b < 0x80; b++) {
        const sbent &e = sbtab[b];
        if (e.n == 1 && e.b[0] == b) continue;
        if (sbfew == 3) {
            sbfew = -1;
            return;
        }
        sbfewb[sbfew++] = static_cast<unsigned char>(b);
    }
    for (int j = sbfew; j < 3; j++) sbfewb[j] = sbfew ? sbfewb[0] : 0x80;
}

const sbent *sbtable(int target, int source) {
    sbkey k;
    k.source = source;
    k.target = target;
    k.xlt = xlatype;
    k.mask = fmask;
    k.fu = xfu;
    k.map = sending() ? xut : xuf;
    k.sxf = sx;
    k.send = sending();
    k.ctrlz = ctrlzends();
    k.eol = feol;
    if (k == sbk) return sbtab;
    sbk = k;
    bool small = source >= 0 && source < NFCS && fcsinfo[source].size <= 128;
    for (int b = 0; b < 256; b++) {
        sbent &e = sbtab[b];
        std::memset(&e, 0, sizeof e);
        int c = b & k.mask;
        if (k.ctrlz && c == 26) {
            e.n = SB_END;
            continue;
        }
        switch (k.xlt) {
        case XLATYPE_UNICODE: {
            unsigned u = ((small || (c & 0x80)) && k.fu) ? static_cast<unsigned>(k.fu(c)) & 0xFFFF
                                                         : static_cast<unsigned>(c);
            int n = putchar3(u, false, target, e.b);
            e.n = n < 0 ? SB_ERR : static_cast<unsigned char>(n);
            break;
        }
        case XLATYPE_BYTE: e.n = static_cast<unsigned char>(xlatec(k.sxf, c, e.b)); break;
        case XLATYPE_JAPANESE: e.n = SB_ERR; break;   // a byte set has no Japanese form
        default:
            e.b[0] = static_cast<unsigned char>(c);
            e.n = 1;
        }
    }
    findfew();
    return sbtab;
}

// Hands out the first of xlacount bytes, or the pending end.
int handout() {
    xlaptr = 0;
    if (xlacount > 0) return xlabuf[xlaptr++];
    int r = rd_end;
    rd_end = 0;
    return r ? r : -1;
}

// A byte of the table's specials: the end of the source, or an error after the bytes
// already made.
void special(const sbent &e) {
    if (e.n == SB_END) {
        rd_eof = true;
        rd_end = -1;
    } else {
        rd_end = -2;
    }
}

// A single-byte source in the input-file buffer, a buffer at a time.
int fillblock(const sbent *tab) {
    unsigned char *o = xlabuf;
    unsigned char *const oend = xlabuf + XLABUFL;
    const bool crc = docrc && (what & 2);
    while (o < oend && !rd_end) {
        if (zincnt <= 0) {
            if (o > xlabuf) break;   // what is made goes out before the buffer is refilled
            int c = rawget();
            if (c < 0) return c;
            const sbent &e = tab[c];
            if (e.n > 4) {
                special(e);
                break;
            }
            std::memcpy(o, e.b, 4);
            o += e.n;
            continue;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(zinptr);
        const int avail = zincnt;
        int i = 0;
        bool stop = false;
#if defined(__SSE2__)
        const bool vec = dcvector && sbfew >= 0;
        const __m128i x0 = _mm_set1_epi8(static_cast<char>(sbfewb[0])),
                      x1 = _mm_set1_epi8(static_cast<char>(sbfewb[1])),
                      x2 = _mm_set1_epi8(static_cast<char>(sbfewb[2]));
#endif
        for (; i < avail && o < oend; i++) {
#if defined(__SSE2__)
            // The ASCII bytes that stand for themselves, 16 at a step.
            if (vec && avail - i >= 16 && oend - o >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
                unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                    v, _mm_or_si128(_mm_cmpeq_epi8(v, x0),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, x1), _mm_cmpeq_epi8(v, x2))))));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
                int k = m ? __builtin_ctz(m) : 16;
                o += k;
                i += k;
                if (k == 16) {
                    i--;   // the loop's step
                    continue;
                }
                if (i >= avail || o >= oend) break;
            }
#endif
            const sbent &e = tab[p[i]];
            if (e.n > 4) {
                special(e);
                stop = true;
                i++;
                break;
            }
            std::memcpy(o, e.b, 4);
            o += e.n;
        }
        if (crc)
            for (int j = 0; j < i; j++) dofilcrc(p[j]);
        zinptr += i;
        zincnt -= i;
        ffc += i;
        if (i > 0) rd_fresh = false;
        if (stop) break;
    }
    xlacount = static_cast<int>(o - xlabuf);
    return handout();
}

// One character of a multi-byte source: 0 with its UCS-2 value (bad set for a malformed
// one), or the source's negative result.
int readucs(int source, unsigned *u, bool *bad) {
    *bad = false;
    switch (source) {
    case FC_UCS2: {
        int b0 = get();
        if (b0 < 0) return b0;
        int b1 = get();
        if (b1 == -3) {
            rd_pend = b0;
            return -3;
        }
        if (b1 < 0) {   // an odd byte at the end: one replacement, then the end
            rd_end = b1;
            *bad = true;
            return 0;
        }
        if (rd_bom) {
            rd_bom = false;
            if (b0 == 0xFF && b1 == 0xFE) {
                fileorder = 1;
                return readucs(source, u, bad);
            }
            if (b0 == 0xFE && b1 == 0xFF) {
                fileorder = 0;
                return readucs(source, u, bad);
            }
            if (fileorder < 0) fileorder = ucsorder;
            if (fileorder > 1) fileorder = 1;
        }
        unsigned v = fileorder == 1 ? static_cast<unsigned>(b0 | (b1 << 8))
                                    : static_cast<unsigned>((b0 << 8) | b1);
        *u = surrogate(v) ? REPL : v;
        return 0;
    }
    case FC_UTF8: {
        utf8_state &st = ustate();
        for (;;) {
            int c = get();
            if (c < 0) {
                if (c != -3 && st.utfcount > 0) {   // cut short by the end
                    utf8_reset(st);
                    rd_end = c;
                    *bad = true;
                    return 0;
                }
                return c;
            }
            unsigned short *p;
            int r = utf8_to_ucs2(st, c, &p);
            if (r > 0) continue;
            if (r < 0) {
                *bad = true;
                return 0;
            }
            *u = *p;
            return 0;
        }
    }
    case FC_SHIFT_JIS_KANJI: {
        int c = get();
        if (c < 0) return c;
        if ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) {
            int c2 = get();
            if (c2 < 0) {
                if (c2 == -3) {
                    rd_pend = c;   // read again whole when the pipe goes on
                    return -3;
                }
                rd_end = c2;
                *bad = true;
                return 0;
            }
            if (c2 < 0x40 || c2 == 0x7F || c2 > 0xFC) {
                rd_pend = c2;
                *bad = true;
                return 0;
            }
            *u = sj_to_un(static_cast<unsigned short>((c << 8) | c2));
            return 0;
        }
        *u = sj_to_un(static_cast<unsigned short>(c));
        return 0;
    }
    default: {   // JIS-7 (as EUC-JP), EUC-JP, DEC Kanji
        int c = jget(source);
        if (c < 0) return c;
        if (c < 0x80) {
            *u = static_cast<unsigned>(c);
            return 0;
        }
        int need = c == SS3 ? 2 : (c == SS2 || euc94(c)) ? 1 : 0;
        if (!need) {
            *bad = true;
            return 0;
        }
        int c2 = 0;
        for (int i = 0; i < need; i++) {
            c2 = jget(source);
            if (c2 < 0) {
                if (c2 != -3) rd_end = c2;
                *bad = true;
                return 0;
            }
            bool ok = c == SS2 ? (c2 >= 0xA1 && c2 <= 0xDF) : euc94(c2);
            if (!ok) {
                rd_pend = c2;
                *bad = true;
                return 0;
            }
        }
        if (c == SS3) {
            *bad = true;   // JIS X 0212 has no place in UCS-2 through Shift-JIS
            return 0;
        }
        unsigned short sj = c == SS2 ? static_cast<unsigned short>(c2)
                                     : eu_to_sj(static_cast<unsigned short>((c << 8) | c2));
        *u = sj_to_un(sj);
        return 0;
    }
    }
}

// A Japanese source's next character as EUC-JP bytes at o, for the Japanese translation.
int readeuc(int source, unsigned char *o) {
    int c = source == FC_SHIFT_JIS_KANJI ? get() : jget(source);
    if (c < 0) return c;
    if (source != FC_SHIFT_JIS_KANJI) {
        o[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) {
        int c2 = get();
        if (c2 < 0) {
            rd_end = c2;
            o[0] = '?';
            return 1;
        }
        unsigned short e = sj_to_eu(static_cast<unsigned short>((c << 8) | c2));
        if (e == 0xFFFF) {
            o[0] = '?';
            return 1;
        }
        o[0] = static_cast<unsigned char>(e >> 8);
        o[1] = static_cast<unsigned char>(e);
        return 2;
    }
    if (c >= 0xA1 && c <= 0xDF) {
        o[0] = SS2;
        o[1] = static_cast<unsigned char>(c);
        return 2;
    }
    o[0] = static_cast<unsigned char>(c);
    return 1;
}

// ---- Writer ------------------------------------------------------------------------------

int wr_held = -1;          // UCS-2: the first byte; EUC-JP: the lead byte (SS2 or a kanji's)
int wr_skip = 0;           // EUC-JP: bytes of a JIS X 0212 character still to come
int wr_jis = 0;            // JIS-7 shift state: 0 single byte, 1 katakana, 2 kanji
bool wr_used = false;      // the writer has taken bytes of this file
int wr_fcs = -1;           // the file set of this file

// The byte-set answers of xuf for U+0000..U+07FF, made whole for each xuf met.
struct wtable {
    from_ucs2_fn fn = nullptr;
    unsigned char b[0x800];
};
wtable wtab;

int xufbyte(unsigned u) {
    if (u < 0x800) {
        if (wtab.fn != xuf) {
            for (unsigned i = 0; i < 0x800; i++) {
                int v = xuf(static_cast<int>(i));
                wtab.b[i] = static_cast<unsigned char>(v < 0 ? '?' : v);
            }
            wtab.fn = xuf;
        }
        return wtab.b[u];
    }
    int v = xuf(static_cast<int>(u));
    return v < 0 ? '?' : (v & 0xFF);
}

struct writer {
    int (*fn)(char);
    int n = 0;        // bytes written
    int err = 0;      // the first failure
    bool put(int c) {
        if (err) return false;
        int r = pnbyte(static_cast<char>(c), fn);
        if (r < 0) {
            err = r;
            return false;
        }
        n++;
        return true;
    }
    int result() const { return err ? err : n; }
};

int outorder() { return (ucsorder < 0 || ucsorder >= 2) ? byteorder : ucsorder; }

void put16(writer &w, unsigned v) {
    if (outorder() == 1) {
        w.put(v & 0xFF);
        w.put(v >> 8);
    } else {
        w.put(v >> 8);
        w.put(v & 0xFF);
    }
}

void jisshift(writer &w, int to) {
    if (to == wr_jis) return;
    switch (to) {
    case 0:
        if (wr_jis == 1) w.put(SI);
        else w.put(ESC), w.put('('), w.put('J');
        break;
    case 1:
        if (wr_jis == 2) w.put(ESC), w.put('('), w.put('J');
        w.put(SO);
        break;
    default:
        if (wr_jis == 1) w.put(SI);
        w.put(ESC), w.put('$'), w.put('B');
    }
    wr_jis = to;
}

// Writes one character (UCS-2 u, or a bad one) in file set fcs.  assembled: it came from a
// multi-byte transfer set, whose line ends become the local one here.
void putcode(writer &w, unsigned u, bool bad, int fcs, bool assembled) {
    if (assembled && !bad && feol && transferring()) {
        if (u == 13) return;
        if (u == 10) u = static_cast<unsigned char>(feol);
    }
    if (fcs == FC_UTF8) {
        unsigned char b[4];
        int n = utf8at(bad ? REPL : u, b);
        for (int i = 0; i < n; i++) w.put(b[i]);
        return;
    }
    if (fcs == FC_UCS2) {
        if (offc == 0 && ucsbom) put16(w, 0xFEFF);
        put16(w, bad ? REPL : u);
        return;
    }
    if (!bad && (u == 0x2028 || u == 0x2029)) {
        if (fcs == FC_JIS7_KANJI) jisshift(w, 0);
        if (feol) {
            w.put(static_cast<unsigned char>(feol));
        } else {
            w.put(13);
            w.put(10);
        }
        return;
    }
    if (xuf) {
        w.put(bad ? '?' : xufbyte(u));
        return;
    }
    switch (fcs) {
    case FC_SHIFT_JIS_KANJI: {
        unsigned short sj = bad ? 0xFFFD : un_to_sj(static_cast<unsigned short>(u));
        if (sj == 0xFFFD) sj = '?';
        if (sj >> 8) w.put(sj >> 8);
        w.put(sj & 0xFF);
        return;
    }
    case FC_EUC_JP:
    case FC_DEC_KANJI: {
        unsigned e = bad ? 0 : eucof(u, true);
        if (!e) e = '?';
        if (e >> 8) w.put(static_cast<int>(e >> 8));
        w.put(static_cast<int>(e & 0xFF));
        return;
    }
    case FC_JIS7_KANJI: {
        unsigned e = bad ? 0 : eucof(u, false);
        if (!e) e = '?';
        if (e < 0x100) {
            jisshift(w, 0);
            w.put(static_cast<int>(e));
        } else if ((e >> 8) == SS2) {
            jisshift(w, 1);
            w.put(static_cast<int>(e & 0x7F));
        } else {
            jisshift(w, 2);
            w.put(static_cast<int>((e >> 8) & 0x7F));
            w.put(static_cast<int>(e & 0x7F));
        }
        return;
    }
    default:   // a set without a conversion: UCS-2 without a mark
        put16(w, bad ? REPL : u);
    }
}

// Something of a character is held.
bool wrpartial() {
    if (wr_held >= 0 || wr_skip > 0) return true;
    const utf8_state &st = ustate();
    return st.utfcount > 0;
}

void wrreset() {
    wr_held = -1;
    wr_skip = 0;
    wr_jis = 0;
    wr_used = false;
    wr_fcs = -1;
    utf8_reset(ustate());
}

}  // namespace

int xgnbyte(int target, int source, int (*fn)()) {
    if (ffc == 0 && !rd_fresh) rdreset();
    if (xlaptr < xlacount) return xlabuf[xlaptr++];
    if (rd_end) {
        int r = rd_end;
        rd_end = 0;
        return r;
    }
    if (rd_eof) return -1;
    if (static_cast<unsigned>(source) >= static_cast<unsigned>(NFCS)) return -2;
    rd_fn = fn;
    bool multi = source == FC_UCS2 || source == FC_UTF8 || isjapanese(source);
    if (!multi) {
        const sbent *tab = sbtable(target, source);
        if (!fn && !sndarray) return fillblock(tab);
        int c = get();
        if (c < 0) return c;
        const sbent &e = tab[c];
        if (e.n > 4) {
            special(e);
            xlacount = 0;
        } else {
            std::memcpy(xlabuf, e.b, 4);
            xlacount = e.n;
        }
        return handout();
    }
    int n;
    if (xlatype == XLATYPE_JAPANESE) {
        if (target != FC_EUC_JP || source == FC_UCS2 || source == FC_UTF8) return -2;
        n = readeuc(source, xlabuf);
        if (n < 0) return n;
    } else if (xlatype == XLATYPE_UNICODE) {
        unsigned u = 0;
        bool bad;
        int r = readucs(source, &u, &bad);
        if (r < 0) return r;
        if (!bad && u == 26 && ctrlzends()) {
            rd_eof = true;
            return -1;
        }
        n = putchar3(u, bad, target, xlabuf);
        if (n < 0) return n;
    } else {
        int c = get();
        if (c < 0) return c;
        n = xlatec(xlatype == XLATYPE_BYTE ? sx : nullptr, c & fmask, xlabuf);
    }
    xlacount = n;
    return handout();
}

int xpnbyte(int c, int tcs, int fcs, int (*fn)(char)) {
    if (c < 0) {
        wrreset();
        rdreset();
        offc = 0;
        return 0;
    }
    if (static_cast<unsigned>(tcs) >= static_cast<unsigned>(NTCS) ||
        static_cast<unsigned>(fcs) >= static_cast<unsigned>(NFCS))
        return -1;
    c &= 0xFF;
    wr_used = true;
    wr_fcs = fcs;
    writer w{fn};
    switch (tcs) {
    case TC_UTF8: {
        if (fcs == FC_UTF8) {
            w.put(c);
            return w.result();
        }
        utf8_state &st = ustate();
        if (c < 0x80) {
            st.utfcount = 0;   // a sequence cut short by ASCII leaves nothing behind
            if (xuf && !(c == 13 || c == 10)) {   // plain ASCII into a byte set
                w.put(xufbyte(static_cast<unsigned>(c)));
                return w.result();
            }
            putcode(w, static_cast<unsigned>(c), false, fcs, true);
            return w.result();
        }
        unsigned short *p;
        int r = utf8_to_ucs2(st, c, &p);
        if (r > 0) return 0;
        putcode(w, r < 0 ? REPL : *p, r < 0, fcs, true);
        return w.result();
    }
    case TC_UCS2:
        if (wr_held < 0) {
            wr_held = c;
            return 0;
        } else {
            unsigned u = static_cast<unsigned>((wr_held << 8) | c);
            wr_held = -1;
            putcode(w, u, false, fcs, true);
            return w.result();
        }
    case TC_EUC_JP:
        if (wr_skip > 0) {   // the rest of a JIS X 0212 character
            if (euc94(c)) {
                if (--wr_skip == 0) putcode(w, REPL, true, fcs, true);
                return w.result();
            }
            wr_skip = 0;
            putcode(w, REPL, true, fcs, true);
        } else if (wr_held >= 0) {
            int lead = wr_held;
            wr_held = -1;
            bool ok = lead == SS2 ? (c >= 0xA1 && c <= 0xDF) : euc94(c);
            if (ok) {
                unsigned short sj = lead == SS2 ? static_cast<unsigned short>(c)
                                                : eu_to_sj(static_cast<unsigned short>((lead << 8) | c));
                putcode(w, sj_to_un(sj), false, fcs, true);
                return w.result();
            }
            putcode(w, REPL, true, fcs, true);   // a pair cut short: c starts afresh
        }
        if (c < 0x80) {
            putcode(w, static_cast<unsigned>(c), false, fcs, true);
        } else if (c == SS2 || euc94(c)) {
            wr_held = c;
        } else if (c == SS3) {
            wr_skip = 2;
        } else {
            putcode(w, REPL, true, fcs, true);
        }
        return w.result();
    default: {
        if (fcs != FC_UCS2 && fcs != FC_UTF8) return -1;
        unsigned u = static_cast<unsigned>(c);
        if (xtu && (tcsinfo[tcs].size <= 128 || (c & 0x80))) u = static_cast<unsigned>(xtu(c)) & 0xFFFF;
        putcode(w, u, false, fcs, false);
        return w.result();
    }
    }
}

int xgnpeek(const unsigned char **p) {
    if (ffc == 0 && !rd_fresh) return 0;   // a new file: xgnbyte starts it afresh
    *p = xlabuf + xlaptr;
    return xlaptr < xlacount ? xlacount - xlaptr : 0;
}

void xgnskip(int n) { xlaptr += n; }

int xpnblock(const unsigned char *p, int n, int tcs, int fcs, int (*fn)(char)) {
    bool quick = tcs == TC_UTF8 && fn == putfil && xuf && zoutptr && fcs >= 0 && fcs < NFCS &&
                 fcs != FC_UTF8 && fcs != FC_UCS2 && !isjapanese(fcs);
    if (!quick) {
        for (int i = 0; i < n; i++) {
            int r = xpnbyte(p[i], tcs, fcs, fn);
            if (r < 0) return r;
        }
        return 0;
    }
    xufbyte(0);   // the table for this xuf
    wr_used = true;
    wr_fcs = fcs;
    utf8_state &st = ustate();
    const bool countffc = (what & (2 | 128)) != (2 | 128), crc = docrc && !xflg;
    // ASCII but the line ends, and whole two-byte forms, are made here as xpnbyte makes
    // them, into `out`; the rest, and whatever a sequence begun elsewhere holds, goes
    // through xpnbyte after what is made here.
    unsigned char out[4096];
    int m = 0;
    auto flush = [&]() {
        for (int i = 0; i < m;) {
            int k = zobufsize - zoutcnt < m - i ? zobufsize - zoutcnt : m - i;
            std::memcpy(zoutptr, out + i, static_cast<size_t>(k));
            if (crc)
                for (int j = 0; j < k; j++) dofilcrc(out[i + j]);
            zoutptr += k;
            zoutcnt += k;
            offc += k;
            if (countffc) ffc += k;
            i += k;
            if (zoutcnt >= zobufsize && zoutdump() < 0) return -1;
        }
        m = 0;
        return 0;
    };
    const unsigned char *tab = wtab.b;
    const bool eolstep = feol && transferring();
    const int eolb = static_cast<unsigned char>(feol);
#if defined(__SSE2__)
    bool asciiself = dcvector != 0;   // ASCII but the line ends stands for itself
    for (int c = 0; c < 0x80 && asciiself; c++)
        if (c != 10 && c != 13 && tab[c] != c) asciiself = false;
    const __m128i lf = _mm_set1_epi8(10), cr = _mm_set1_epi8(13);
#endif
    // The decoder's state is read again only after xpnbyte; `out` is written through a
    // char pointer, which would make every global reloaded meanwhile.
    bool clean = st.utfcount == 0;
    int last2 = -1;   // the last two-byte form made here, as the decoder would leave it
    for (int i = 0; i < n;) {
#if defined(__SSE2__)
        while (asciiself && clean && n - i >= 16) {
            if (m + 16 > static_cast<int>(sizeof out) && flush() < 0) return -1;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + m), v);
            int k = mask ? __builtin_ctz(mask) : 16;
            m += k;
            i += k;
            if (k < 16) break;
        }
        if (i >= n) break;
#endif
        int c = p[i];
        if (clean) {
            if (c == 10 || c == 13) {   // putcode's line-end step
                if (c == 10 || !eolstep) out[m++] = tab[c == 10 && eolstep ? eolb : c];
                i++;
                if (m == static_cast<int>(sizeof out) && flush() < 0) return -1;
                continue;
            }
            if (c < 0x80) {
                out[m++] = tab[c];
                i++;
                if (m == static_cast<int>(sizeof out) && flush() < 0) return -1;
                continue;
            }
            if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                unsigned v = (static_cast<unsigned>(c & 0x1F) << 6) | (p[i + 1] & 0x3Fu);
                last2 = static_cast<int>(v);
                out[m++] = tab[v];
                i += 2;
                if (m == static_cast<int>(sizeof out) && flush() < 0) return -1;
                continue;
            }
        }
        if (last2 >= 0) {
            st.utflen = 1;
            st.ucs2return = static_cast<unsigned short>(last2);
            last2 = -1;
        }
        if (flush() < 0) return -1;
        int r = xpnbyte(c, tcs, fcs, fn);
        if (r < 0) return r;
        clean = st.utfcount == 0;
        i++;
    }
    if (last2 >= 0) {
        st.utflen = 1;
        st.ucs2return = static_cast<unsigned short>(last2);
    }
    return flush();
}

int xpnend(int (*fn)(char)) {
    if (binary) return 0;
    int r = 0;
    if (wr_used) {
        writer w{fn};
        if (wrpartial()) putcode(w, REPL, true, wr_fcs, false);
        if (wr_fcs == FC_JIS7_KANJI) jisshift(w, 0);
        r = w.err;
    } else if (xlatype == XLATYPE_JAPANESE && tcharset == TC_EUC_JP && fcharset == FC_JIS7_KANJI) {
        r = xkanjend(fn);
    }
    wrreset();
    return r < 0 ? r : 0;
}

// ---- Array source ------------------------------------------------------------------------

namespace {
char **ag_arr = nullptr;   // the array's elements, taken from sndarray at the first call
int ag_i = 0, ag_hi = -1;  // the next element, the last one
const char *ag_p = nullptr;   // the element being handed out, NULL between elements
int ag_pend = -1;          // the LF of a CR LF line end
bool ag_started = false, ag_done = false;
}  // namespace

void agninit() {
    ag_arr = nullptr;
    ag_p = nullptr;
    ag_pend = -1;
    ag_started = ag_done = false;
}

int agnbyte() {
    if (ag_done) return -1;
    if (!ag_started) {
        ag_started = true;
        ag_arr = sndarray;
        int dim = protointerp.arraydim(sndxin);
        ag_i = sndxlo < 0 ? 0 : sndxlo;
        ag_hi = sndxhi > dim ? dim : sndxhi;
        ag_p = nullptr;
        if (!ag_arr || ag_i > dim) {
            ag_done = true;
            return -1;
        }
    }
    for (;;) {
        if (ag_pend >= 0) {
            int c = ag_pend;
            ag_pend = -1;
            return c;
        }
        if (ag_p && *ag_p) return static_cast<unsigned char>(*ag_p++);
        if (ag_p) {   // the element is out
            ag_p = nullptr;
            ag_i++;
            if (!binary) {
                if (feol) return static_cast<unsigned char>(feol);
                ag_pend = 10;
                return 13;
            }
            continue;
        }
        if (ag_i > ag_hi) {
            ag_done = true;
            return -1;
        }
        ag_p = ag_arr[ag_i] ? ag_arr[ag_i] : "";
        if (binary && !*ag_p) {   // binary: empty elements leave nothing
            ag_p = nullptr;
            ag_i++;
        }
    }
}
