// Data-field coding: the encoders getpkt (general) and bgetpkt (binary fast path),
// encstr, the decoders decode and bdecode, their sinks and sources, and the file CRC.
//
// The encoder keeps one byte of look-ahead (`t`) and the encoded form that did not fit
// the previous field (`leftover`).  A field never exceeds maxdata() and never ends inside
// a prefix sequence.  The decoder reads exactly rln characters of its field.
#include "protocol/interpops.h"
#include "protocol/datacode.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/zfile.h"
#include "protocol/statemachine.h"
#include "protocol/bytepipe.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sinit.h"

int first = 1;
int memstr = 0;
char *memptr = nullptr;
int funcstr = 0;
source_fn funcptr = nullptr;
int lsstate = 0;
int lsquote = 0;
long ccp = 0, ccu = 0, rptn = 0, offc = 0;
int docrc = 0;
int dcvector = 1;
int dcxlblock = 1;
long crc16 = 0;
char *srvptr = nullptr;

namespace {

// Calibration data: a fixed permutation of the 256 byte values.
struct caltab {
    unsigned char v[256];
};
constexpr caltab mkcal() {
    caltab c{};
    for (int i = 0; i < 256; i++) c.v[i] = static_cast<unsigned char>((i * 167 + 13) & 0xFF);
    return c;
}
constexpr caltab cal = mkcal();

}  // namespace

#define C8(n) cal.v[n], cal.v[n + 1], cal.v[n + 2], cal.v[n + 3], cal.v[n + 4], cal.v[n + 5], \
              cal.v[n + 6], cal.v[n + 7]
#define C32(n) C8(n), C8(n + 8), C8(n + 16), C8(n + 24)
const unsigned char cal_a[256] = {C32(0),   C32(32),  C32(64),  C32(96),
                                  C32(128), C32(160), C32(192), C32(224)};
#undef C32
#undef C8

namespace {

constexpr int MAXUNIT = 32;      // longest encoded form of one byte, doubled, with a shift

// Encoder state for the current source.
int t = -1;                      // the look-ahead byte
char leftover[MAXUNIT];          // encoded form that did not fit the last field
int nleft = 0;
int uflag = 0;                   // the transfer set is UCS-2 or UTF-8
int xlpend = -1;                 // second byte of a two-byte send translation
int xl_on = 0;                   // this source is translated
int japan = 0;                   // read through the Japanese reader
long cal_n = 0, cal_j = 0;       // calibration: bytes generated, index walk
int cal_prev = -1;

// Decoder state.
const unsigned char *xdbuf = nullptr;
int stuffed = -1;                // a byte pushed back by a translation

bool textmode() { return !binary; }

void countfile(int c) {
    ffc++;
    if (docrc && (what & 2)) dofilcrc(c);
}

// The next calibration byte, -1 when `calibrate` bytes have been made.
int calbyte(bool binpath) {
    if (cal_n >= calibrate) return -1;
    int b;
    if (cal_n == 0) {
        cal_j = 0;
        b = binpath ? 0 : cal_a[rand() & 255];
    } else {
        if (cal_j > 253 * cal_n) cal_j = cal_a[cal_n & 255];
        b = cal_a[cal_j & 255];
        cal_j += cal_n + 4;
    }
    if (b == cal_prev) b ^= 2;
    cal_prev = b;
    cal_n++;
    ffc++;
    return b;
}

// The next byte of the current source for getpkt, translated as that source asks.
int srcbyte() {
    if (xlpend >= 0) {
        int c = xlpend;
        xlpend = -1;
        xlsink again;
        return sx ? sx(c, &again) & 0xFF : c;
    }
    if (calibrate > 0) return calbyte(false);
    if (japan) return zkanji(memstr ? kgetm : kgetf);
    if (memstr) return kgetm();
    if (funcstr) return funcptr ? funcptr() : -1;
    if (xl_on && xlatype == XLATYPE_UNICODE) {
        int target = cseqtab[tcharset] >= 0 ? cseqtab[tcharset] : fcharset;
        return xgnbyte(target, fcharset, nullptr);
    }
    int c = sndarray ? agnbyte() : zgetbyte();
    if (c < 0) return c;
    countfile(c);
    if (xl_on && xlatype == XLATYPE_BYTE && sx) {
        xlsink push;
        c = sx(c, &push) & 0xFF;
        if (push.c >= 0) xlpend = push.c & 0xFF;
    }
    return c;
}

// The file buffer is the source (lslook can look into it).
bool filesource() { return !calibrate && !memstr && !funcstr && !sndarray && !japan; }

// The slot that holds `data`: how many characters a field may take there.
int datacap() {
    if (!s_pkt) return 0;
    for (int j = 0; j < MAXWS; j++) {
        const pktslot &p = s_pkt[j];
        if (p.buf && data >= p.buf && data < p.buf + p.bufsize)
            return static_cast<int>(p.buf + p.bufsize - data) - MAXUNIT - 8;
    }
    return 0;
}

// Appends the control-prefix part and the byte c (already shifted to 7 bits where
// eighth-bit prefixing or locking shifts apply).
void putctl(char *u, int &n, int c, bool ebqon) {
    int a7 = c & 0x7F;
    bool isctl = a7 < 32 || a7 == 127;
    if (ctlp[c & 0xFF]) {
        u[n++] = myctlq;
        u[n++] = static_cast<char>(ctl(c));
        if (isctl) ccp++;
        return;
    }
    if (a7 == (myctlq & 0x7F) || (rptflg && a7 == (rptq & 0x7F)) ||
        (ebqon && a7 == (ebq & 0x7F)))
        u[n++] = myctlq;
    else if (isctl)
        ccu++;
    u[n++] = static_cast<char>(c);
}

// One byte b in the general encoder's form, with a repeat count when rpt > 2.
void encbyte(char *u, int &n, int b, int rpt) {
    bool ebqon = ebqflg != 0;
    int c = b & 0xFF;
    const char *shiftch = nullptr;
    bool single = false;
    if (lscapu) {
        if ((c & 0x80) && !lsstate) {
            if (lslook(0x80) || !ebqon) {
                shiftch = "N";
                lsstate = 1;
            } else {
                single = true;
            }
        } else if (!(c & 0x80) && lsstate) {
            if (lslook(0) || !ebqon) {
                shiftch = "O";
                lsstate = 0;
            } else {
                single = true;
            }
        }
        c &= 0x7F;
    } else if (ebqon && (c & 0x80)) {
        single = true;
        c &= 0x7F;
    }
    if (shiftch) {
        u[n++] = myctlq;
        u[n++] = *shiftch;
    }
    if (lscapu && (c == 14 || c == 15 || c == 16)) {
        u[n++] = myctlq;
        u[n++] = 'P';
    }
    if (rpt > 2) {
        u[n++] = rptq;
        u[n++] = static_cast<char>(tochar(rpt));
        rptn += rpt;
    }
    if (single) u[n++] = ebq;
    putctl(u, n, c, ebqon);
}

// The local line end in text mode: CR (with what the shift state needs) and then LF.
void enceol(char *u, int &n) {
    if (lscapu && lsstate) {
        if (ebqflg) {
            u[n++] = ebq;
        } else {
            u[n++] = myctlq;
            u[n++] = 'O';
            lsstate = 0;
        }
    }
    if (ctlp[13]) {
        u[n++] = myctlq;
        u[n++] = 'M';
        ccp++;
    } else {
        u[n++] = 13;
        ccu++;
    }
    encbyte(u, n, 10, 1);
}

// A run of rpt copies of b (general encoder).
int encrun(char *u, int b, int rpt) {
    int n = 0;
    if (textmode() && !uflag && feol && b == static_cast<unsigned char>(feol)) {
        for (int i = 0; i < rpt; i++) enceol(u, n);
    } else if (rpt == 2) {
        encbyte(u, n, b, 1);
        encbyte(u, n, b, 1);
    } else {
        encbyte(u, n, b, rpt);
    }
    return n;
}

// Starts the field with what the last one could not take.
int takeleftover() {
    memcpy(data, leftover, nleft);
    int size = nleft;
    nleft = 0;
    data[size] = '\0';
    return size;
}

// Adds one unit to the field, or moves it to leftover when the field would pass limit.
// true when the field is full.
bool addunit(int &size, const char *u, int n, int limit) {
    if (size + n > limit && size > 0) {
        memcpy(leftover, u, n);
        nleft = n;
        return true;
    }
    memcpy(data + size, u, n);
    size += n;
    return size >= limit;
}

// The shared loop of both encoders: the field from the look-ahead on.  next() reads the
// following byte; encode(unit, byte, run length, field length) makes one run's unit.
template <typename Next, typename Enc>
int fillfield(int limit, bool runs, Next next, Enc encode) {
    int size = takeleftover();
    if (first == -1) return size;
    char u[MAXUNIT * 4];
    bool eolrun = textmode() && !uflag && feol;
    for (;;) {
        int b = t;
        int rpt = 1;
        int a;
        while ((a = next()) >= 0 && runs && a == b && rpt < 94 &&
               !(eolrun && b == static_cast<unsigned char>(feol)))
            rpt++;
        if (a == -3) {
            // The pipe has nothing for now: b waits in the look-ahead for the next field.
            t = b;
            if (rpt > 1) addunit(size, u, encode(u, b, rpt - 1, size), limit);
            data[size] = '\0';
            return size > 0 ? size : -3;
        }
        int n = encode(u, b, rpt, size);
        if (a < 0) {
            if (a == -2) cxseen = 1;
            first = -1;
            addunit(size, u, n, limit);
            data[size] = '\0';
            return size;
        }
        t = a;
        if (addunit(size, u, n, limit)) {
            data[size] = '\0';
            return size;
        }
    }
}

int fieldlimit() {
    int limit = maxdata();
    int cap = datacap();
    if (cap > 0 && limit > cap) limit = cap;
    return limit < 1 ? 1 : limit;
}

// First call for a source: the look-ahead byte; false when the source is already empty
// (result in *res).
bool startsource(bool binpath, int *res) {
    uflag = (tcharset == TC_UCS2 || tcharset == TC_UTF8);
    if (!memstr && !funcstr) ffc = 0;
    nleft = 0;
    xlpend = -1;
    cal_n = 0;
    cal_prev = -1;
    int c;
    if (binpath) {
        c = calibrate > 0 ? calbyte(true) : srcbyte();
    } else {
        setxlatype(tcharset, fcharset);
        japan = xl_on && tcharset == TC_EUC_JP && xlatype == XLATYPE_JAPANESE;
        if (japan) zkanjf();
        c = srcbyte();
    }
    if (c == -3) {
        *res = -3;
        return false;
    }
    if (c < 0) {
        if (c == -2) cxseen = 1;
        first = -1;
        *res = 0;
        return false;
    }
    t = c;
    first = 0;
    return true;
}

bool xlblock = false;   // this source goes through xlfill

// Text translated into a Unicode transfer set, without shifts or eighth-bit prefixes:
// the general encoder codes each byte alone (no repeat counts, no line-end step), so the
// reader's translated bytes can be taken a buffer at a time and coded through the binary
// encoder's table, which holds putctl's form of each byte.
bool xlblockok() {
    return dcxlblock && xl_on && xlatype == XLATYPE_UNICODE && uflag && !lscapu && !ebqflg &&
           !parity && !calibrate && !memstr && !funcstr && !japan;
}

void mkenctab();
int xlfill(int limit);

}  // namespace

int getpkt(int, int xlate) {
    if (!data) {
        dodebug(DEB_LABEL, "SERIOUS ERROR: getpkt data == NULL");
        return -1;
    }
    if (first == 1) {
        xl_on = xlate && textmode();
        xlblock = false;
        int res;
        if (!startsource(false, &res)) {
            if (res == -3) return -3;
            return takeleftover();
        }
        xlblock = xlblockok();
        if (xlblock) mkenctab();
    }
    if (xlblock) return xlfill(fieldlimit());
    bool runs = rptflg && !uflag;
    return fillfield(fieldlimit(), runs, srcbyte,
                     [](char *u, int b, int rpt, int) { return encrun(u, b, rpt); });
}

namespace {

// The binary encoder's form of a run: counts from 2, but a bare pair stays a pair unless
// the field already ends in that byte.
int binrun(char *u, int b, int rpt, int size) {
    int n = 0;
    char one[4];
    int m = 0;
    putctl(one, m, b, false);
    if (rptflg && rpt >= 2) {
        bool bare = (m == 1);
        bool prevsame = size > 0 && static_cast<unsigned char>(data[size - 1]) == (b & 0xFF);
        if (rpt == 2 && bare && !prevsame) {
            u[n++] = one[0];
            u[n++] = one[0];
            return n;
        }
        u[n++] = rptq;
        u[n++] = static_cast<char>(tochar(rpt));
        rptn += rpt;
    }
    memcpy(u + n, one, m);
    return n + m;
}

int binbyte() {
    if (calibrate > 0) return calbyte(true);
    if (funcstr) return funcptr ? funcptr() : -1;
    int c = sndarray ? agnbyte() : zgetbyte();
    if (c >= 0) countfile(c);
    return c;
}

}  // namespace

namespace {

// The binary encoder for a file source, byte for byte the same fields as
// fillfield(limit, rptflg, binbyte, binrun) but without a call per byte: each byte's
// encoded form comes from a table made once per source.
struct bincode {
    unsigned char len;   // 1 or 2
    char c[2];
    signed char stat;    // +1 counts in ccp (prefixed control), -1 in ccu (bare control)
};

// The tables of the current source: the encoded form of each byte, its counts for the
// block loops (ccp in the low half, ccu in the high half), and what a block test must
// look for to find the bytes that do not stand for themselves.
struct enctab {
    bincode bc[256];
    unsigned long long cnt[256];
    int mode;                  // 0 every block goes through the table, 1 the few bytes in
                               // `few`, 2 control bytes and the prefix characters
    int nfew;
    unsigned char few[8];
    unsigned char q1, q2;      // the prefix characters in 7 bits (the same twice without
                               // repeat counts): with either eighth bit they are prefixed
    bool bymask;               // only control bytes and q1, q2 take two characters
};
enctab etab;

// binrun's unit for rpt copies of b, from b's table entry.
int binunit(char *u, const bincode &e, int b, int rpt, int size, bool runs) {
    if (e.stat > 0) ccp++;
    else if (e.stat < 0) ccu++;
    int n = 0;
    if (runs && rpt >= 2) {
        bool prevsame = size > 0 && static_cast<unsigned char>(data[size - 1]) == b;
        if (rpt == 2 && e.len == 1 && !prevsame) {
            u[0] = u[1] = e.c[0];
            return 2;
        }
        u[n++] = rptq;
        u[n++] = static_cast<char>(tochar(rpt));
        rptn += rpt;
    }
    u[n++] = e.c[0];
    if (e.len > 1) u[n++] = e.c[1];
    return n;
}

bool isctl(int b) { return (b & 0x7F) < 32 || (b & 0x7F) == 127; }

// What the table is made from, to make it again only when that changes.
struct enckey {
    short ctlp[256];
    char ctlq, rptq;
    int rpt;
    bool operator==(const enckey &) const = default;
};
enckey ekey;
bool ekeyset = false;

void mkenctab() {
    enckey k{};
    std::memcpy(k.ctlp, ctlp, sizeof k.ctlp);
    k.ctlq = myctlq;
    k.rptq = rptq;
    k.rpt = rptflg;
    if (ekeyset && k == ekey) return;
    ekey = k;
    ekeyset = true;
    enctab &e = etab;
    e.nfew = 0;
    bool fits = true, beyondctl = false;
    for (int b = 0; b < 256; b++) {
        char one[4];
        int m = 0;
        long p0 = ccp, u0 = ccu;
        putctl(one, m, b, false);
        bincode &t = e.bc[b];
        t.len = static_cast<unsigned char>(m);
        t.c[0] = one[0];
        t.c[1] = m > 1 ? one[1] : 0;
        t.stat = static_cast<signed char>(ccp != p0 ? 1 : ccu != u0 ? -1 : 0);
        ccp = p0;
        ccu = u0;
        e.cnt[b] = t.stat > 0 ? 1ULL : t.stat < 0 ? 1ULL << 32 : 0;
        bool self = m == 1 && static_cast<unsigned char>(one[0]) == b;
        if (self) continue;
        if (e.nfew < 8) e.few[e.nfew] = static_cast<unsigned char>(b);
        else fits = false;
        e.nfew++;
        if (!isctl(b) && (b & 0x7F) != (myctlq & 0x7F) && !(rptflg && (b & 0x7F) == (rptq & 0x7F)))
            beyondctl = true;
    }
    e.q1 = static_cast<unsigned char>(myctlq & 0x7F);
    e.q2 = static_cast<unsigned char>((rptflg ? rptq : myctlq) & 0x7F);
    e.mode = fits ? 1 : beyondctl ? 0 : 2;
    e.bymask = !beyondctl;
}

// The blocks of the encoder's inner loop, 16 bytes a step while the field has room for
// the block doubled, up to a byte that repeats the one before it (a run, which the
// caller counts): a block none of whose bytes needs a prefix is copied as it is; with a
// few such bytes the stretches between them are, and they go through the table; with
// many the whole block goes through the table.  `b` is the look-ahead byte; it leads each
// block, whose last input byte becomes the next look-ahead.  Two forms, the same result:
// SSE2, and one for any processor that tests eight bytes a word.
struct encstep {
    const unsigned char *in;
    int b, sz;
    unsigned long long cnt;
};

// The bits set in a 16-bit mask.
constexpr struct bitcounts {
    unsigned char v[256];
    constexpr bitcounts() : v() {
        for (int i = 0; i < 256; i++) v[i] = static_cast<unsigned char>((i & 1) + v[i / 2]);
    }
} bits8;
inline int bits16(unsigned m) { return bits8.v[m & 0xFF] + bits8.v[(m >> 8) & 0xFF]; }

// N bytes through the table; the count of characters made.  The field is written through
// a char pointer, which may alias anything, so nothing but locals is touched meanwhile.
template <int N>
inline int enctable(char *o, const unsigned char *x) {
    char *start = o;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 16
#endif
    for (int i = 0; i < N; i++) {
        const bincode &c = etab.bc[x[i]];
        std::memcpy(o, c.c, 2);   // both characters; the second stays only for len 2
        o += c.len;
    }
    return static_cast<int>(o - start);
}

#if defined(__SSE2__)
void encblocks_sse2(encstep &st, const unsigned char *stop, char *d, int room, bool runs) {
    const enctab &e = etab;
    const int mode = e.mode;          // in locals: the field's char stores may alias anything
    const bool bymask = e.bymask;
    const __m128i q1 = _mm_set1_epi8(static_cast<char>(e.q1)),
                  q2 = _mm_set1_epi8(static_cast<char>(e.q2)), low7 = _mm_set1_epi8(0x7F),
                  c31 = _mm_set1_epi8(31), c127 = _mm_set1_epi8(127);
    const int nf = e.nfew;
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(e.few[0])),
                  f1 = _mm_set1_epi8(static_cast<char>(e.few[nf > 1 ? 1 : 0])),
                  f2 = _mm_set1_epi8(static_cast<char>(e.few[nf > 2 ? 2 : 0])),
                  f3 = _mm_set1_epi8(static_cast<char>(e.few[nf > 3 ? 3 : 0])),
                  f4 = _mm_set1_epi8(static_cast<char>(e.few[nf > 4 ? 4 : 0])),
                  f5 = _mm_set1_epi8(static_cast<char>(e.few[nf > 5 ? 5 : 0])),
                  f6 = _mm_set1_epi8(static_cast<char>(e.few[nf > 6 ? 6 : 0])),
                  f7 = _mm_set1_epi8(static_cast<char>(e.few[nf > 7 ? 7 : 0]));
    const unsigned char *in = st.in;
    int b = st.b, sz = st.sz;
    unsigned long long cnt = st.cnt;
    // Byte i of a block is the look-ahead for i = 0, else in[i - 1].  A block's output is
    // at most 32 characters and its stores of 16 reach 16 past the last one made; its
    // loads reach 30 bytes into the input.
    while (stop - in >= 32 && sz + 48 <= room) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        __m128i cur = _mm_or_si128(_mm_slli_si128(next, 1), _mm_cvtsi32_si128(b));
        unsigned runm = runs ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(cur, next))) : 0;
        __m128i a7 = _mm_and_si128(cur, low7);
        unsigned ctl = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(a7, c31), a7), _mm_cmpeq_epi8(a7, c127))));
        unsigned q = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a7, q1), _mm_cmpeq_epi8(a7, q2))));
        unsigned special;
        if (mode == 1) {
            __m128i m = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(cur, f0), _mm_cmpeq_epi8(cur, f1)),
                             _mm_or_si128(_mm_cmpeq_epi8(cur, f2), _mm_cmpeq_epi8(cur, f3))),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(cur, f4), _mm_cmpeq_epi8(cur, f5)),
                             _mm_or_si128(_mm_cmpeq_epi8(cur, f6), _mm_cmpeq_epi8(cur, f7))));
            special = static_cast<unsigned>(_mm_movemask_epi8(m));
        } else if (mode == 2) {
            special = ctl | q;
        } else {
            special = 0xFFFF;
        }
        unsigned stops = runm | special;
        if (!stops) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + sz), cur);
            sz += 16;
            cnt += static_cast<unsigned long long>(bits16(ctl)) << 32;
            b = in[15];
            in += 16;
            continue;
        }
        const unsigned char *src = in - 1;   // src[i] is byte i of the block, for i >= 1
        if (!bymask || (!runm && bits16(special) > 5)) {
            // Many bytes to encode: the bytes up to a run, or the whole block, through
            // the table.
            char *o = d + sz;
            if (!runm && bymask) {   // the whole block, unrolled: byte 0, then in[0..14]
                const bincode &c = e.bc[b];
                std::memcpy(o, c.c, 2);
                o += c.len;
                o += enctable<15>(o, in);
                int made = static_cast<int>(o - (d + sz));
                unsigned p = static_cast<unsigned>(made - 16 - bits16(q));
                cnt += p | static_cast<unsigned long long>(bits16(ctl) - p) << 32;
                sz += made;
                b = in[15];
                in += 16;
                continue;
            }
            int k = runm ? __builtin_ctz(runm) : 16;
            if (k > 0) {
                const bincode &c = e.bc[b];
                std::memcpy(o, c.c, 2);   // both characters; the second stays only for len 2
                o += c.len;
                if (!bymask) cnt += e.cnt[b];
            }
            for (int i = 1; i < k; i++) {
                const bincode &c = e.bc[src[i]];
                std::memcpy(o, c.c, 2);
                o += c.len;
                if (!bymask) cnt += e.cnt[src[i]];
            }
            int made = static_cast<int>(o - (d + sz));
            if (bymask) {
                unsigned mask = (1u << k) - 1;
                unsigned p = static_cast<unsigned>(made - k - bits16(q & mask));
                cnt += p | static_cast<unsigned long long>(bits16(ctl & mask) - p) << 32;
            }
            sz += made;
            if (runm) {
                b = k ? src[k] : b;
                in += k;
                break;   // a run starts: counted by the caller
            }
            b = in[15];
            in += 16;
            continue;
        }
        // A few bytes to encode: the stretches between them go as they are.
        char *o = d + sz;
        int pos = 0, done = 16;
        for (;;) {
            int k = stops ? __builtin_ctz(stops) : 16;
            __m128i stretch = pos ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + pos)) : cur;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), stretch);
            o += k - pos;
            if (k == 16) break;
            if (runm & (1u << k)) {
                done = k;
                break;
            }
            const bincode &c = e.bc[k ? src[k] : b];
            std::memcpy(o, c.c, 2);
            o += c.len;
            pos = k + 1;
            stops &= stops - 1;
        }
        // Two characters come only from prefixed controls and the prefix characters.
        unsigned mask = done == 16 ? 0xFFFFu : (1u << done) - 1;
        int made = static_cast<int>(o - (d + sz));
        unsigned p = static_cast<unsigned>(made - done - bits16(q & mask));
        cnt += p | static_cast<unsigned long long>(bits16(ctl & mask) - p) << 32;
        sz += made;
        if (done < 16) {
            b = done ? src[done] : b;
            in += done;
            break;   // a run starts: counted by the caller
        }
        b = in[15];
        in += 16;
    }
    st.in = in;
    st.b = b;
    st.sz = sz;
    st.cnt = cnt;
}
#endif

void encblocks_word(encstep &st, const unsigned char *stop, char *d, int room, bool runs) {
    while (stop - st.in >= 8 && st.sz + 16 <= room) {
        unsigned char x[8];
        x[0] = static_cast<unsigned char>(st.b);
        std::memcpy(x + 1, st.in, 7);
        if (runs) {
            unsigned long long cur, next;
            std::memcpy(&cur, x, 8);
            std::memcpy(&next, st.in, 8);
            unsigned long long v = cur ^ next;   // a zero byte where a byte repeats
            if ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) return;
        }
        int made = enctable<8>(d + st.sz, x);
        unsigned long long cnt = 0;
        for (unsigned char c : x) cnt += etab.cnt[c];
        st.cnt += cnt;
        st.sz += made;
        st.b = st.in[7];
        st.in += 8;
    }
}

int fastfill(int limit) {
    int size = takeleftover();
    if (first == -1) return size;
    const bincode *tab = etab.bc;
    const bool runs = rptflg != 0;
    const bool crc = docrc && (what & 2);
    char *d = data;
    for (;;) {
        int b = t, rpt = 1, a;
        if (!crc && zincnt > 0 && size + 4 <= limit) {
            // While the buffer holds bytes and the field has room, bytes that do not
            // repeat are encoded here, with the counters kept in locals (the field is
            // written through a char pointer, which would make every global reloaded).
            encstep st{reinterpret_cast<const unsigned char *>(zinptr), b, size, 0};
            const unsigned char *stop = st.in + zincnt;
            const int room = limit - 4;
#if defined(__SSE2__)
            if (dcvector) encblocks_sse2(st, stop, d, room, runs);
            else
#endif
                encblocks_word(st, stop, d, room, runs);
            const unsigned char *in = st.in;
            int sz = st.sz;
            b = st.b;
            long p = 0, u = 0;
            while (in < stop && sz <= room) {
                int next = *in;
                if (runs && next == b) break;
                in++;
                const bincode &e = tab[b];
                p += e.stat > 0;
                u += e.stat < 0;
                d[sz] = e.c[0];
                d[sz + 1] = e.c[1];
                sz += e.len;
                b = next;
            }
            long taken = in - reinterpret_cast<const unsigned char *>(zinptr);
            zinptr += taken;
            zincnt -= static_cast<int>(taken);
            ffc += taken;
            ccp += p + static_cast<long>(st.cnt & 0xFFFFFFFFu);
            ccu += u + static_cast<long>(st.cnt >> 32);
            size = sz;
            t = b;
        }
        for (;;) {
            a = zgetbyte();
            if (a < 0) break;
            ffc++;
            if (crc) dofilcrc(a);
            if (!runs || a != b || rpt >= 94) break;
            rpt++;
        }
        char u[4];
        if (a == -3) {
            // The pipe has nothing for now: b waits in the look-ahead for the next field.
            t = b;
            if (rpt > 1) addunit(size, u, binunit(u, tab[b], b, rpt - 1, size, runs), limit);
            d[size] = '\0';
            return size > 0 ? size : -3;
        }
        int n = binunit(u, tab[b], b, rpt, size, runs);
        bool full;
        if (size + n > limit && size > 0) {
            std::memcpy(leftover, u, static_cast<size_t>(n));
            nleft = n;
            full = true;
        } else {
            for (int i = 0; i < n; i++) d[size + i] = u[i];
            size += n;
            full = size >= limit;
        }
        if (a < 0) {
            if (a == -2) cxseen = 1;
            first = -1;
            d[size] = '\0';
            return size;
        }
        t = a;
        if (full) {
            d[size] = '\0';
            return size;
        }
    }
}

}  // namespace

namespace {

// The fields of fillfield(limit, false, srcbyte, encrun) for a source xlblockok() takes:
// the look-ahead byte is coded once the byte after it is known, as there.
int xlfill(int limit) {
    int size = takeleftover();
    if (first == -1) return size;
    const int target = cseqtab[tcharset] >= 0 ? cseqtab[tcharset] : fcharset;
    const bincode *tab = etab.bc;
    char *d = data;
    for (;;) {
        const unsigned char *p;
        int n = xgnpeek(&p);
        bool full = false;
        if (n >= 32 && size + 52 <= limit) {
            // The blocks of the binary encoder, without runs: the same units.
            encstep st{p, t, size, 0};
#if defined(__SSE2__)
            if (dcvector) encblocks_sse2(st, p + n, d, limit - 4, false);
            else
#endif
                encblocks_word(st, p + n, d, limit - 4, false);
            int took = static_cast<int>(st.in - p);
            xgnskip(took);
            p += took;
            n -= took;
            t = st.b;
            size = st.sz;
            ccp += static_cast<long>(st.cnt & 0xFFFFFFFFu);
            ccu += static_cast<long>(st.cnt >> 32);
        }
        if (n > 0) {
            int b = t, i = 0;
            long pc = 0, uc = 0;
            while (i < n && !full) {
                const bincode &e = tab[b];
                pc += e.stat > 0;
                uc += e.stat < 0;
                if (size + e.len > limit && size > 0) {
                    std::memcpy(leftover, e.c, e.len);
                    nleft = e.len;
                    full = true;
                } else {
                    d[size] = e.c[0];
                    if (e.len > 1) d[size + 1] = e.c[1];
                    size += e.len;
                    full = size >= limit;
                }
                b = p[i++];
            }
            xgnskip(i);
            ccp += pc;
            ccu += uc;
            t = b;
            if (full) {
                d[size] = '\0';
                return size;
            }
            continue;
        }
        int a = xgnbyte(target, fcharset, nullptr);
        if (a == -3) {   // the pipe has nothing for now: t waits for the next field
            d[size] = '\0';
            return size > 0 ? size : -3;
        }
        const bincode &e = tab[t];
        if (e.stat > 0) ccp++;
        else if (e.stat < 0) ccu++;
        full = addunit(size, e.c, e.len, limit);
        if (a < 0) {
            if (a == -2) cxseen = 1;
            first = -1;
            d[size] = '\0';
            return size;
        }
        t = a;
        if (full) {
            d[size] = '\0';
            return size;
        }
    }
}

}  // namespace

int bgetpkt(int bufmax) {
    if (!binary || parity || memstr || ebqflg || lscapu) return getpkt(bufmax, !binary);
    if (!data) {
        dodebug(DEB_LABEL, "SERIOUS ERROR: bgetpkt data == NULL");
        return -1;
    }
    if (first == 1) {
        xl_on = 0;
        xlblock = false;
        japan = 0;
        mkenctab();
        int res;
        if (!startsource(true, &res)) {
            if (res == -3) return -3;
            return takeleftover();
        }
    }
    if (!calibrate && !funcstr && !sndarray) return fastfill(fieldlimit());
    return fillfield(fieldlimit(), rptflg != 0, binbyte, binrun);
}

int encstr(const char *s) {
    if (!data) {
        dodebug(DEB_LABEL, "SERIOUS ERROR: encstr data == NULL");
        return -1;
    }
    int smemstr = memstr, sfuncstr = funcstr;
    char *smemptr = memptr;
    source_fn sfuncptr = funcptr;
    long scal = calibrate;
    memstr = 1;
    funcstr = 0;
    calibrate = 0;
    memptr = const_cast<char *>(s ? s : "");
    first = 1;
    data[0] = '\0';
    int n = getpkt(spsiz, 0);
    bool rest = first != -1 || nleft > 0;
    nleft = 0;
    memstr = smemstr;
    memptr = smemptr;
    funcstr = sfuncstr;
    funcptr = sfuncptr;
    calibrate = scal;
    first = 1;
    return (rest || n < 0) ? -1 : n;
}

// ---- Sources and sinks ---------------------------------------------------------------

int kgetf() {
    if (funcstr) return funcptr ? funcptr() : -1;
    int c = sndarray ? agnbyte() : zgetbyte();
    if (c >= 0) countfile(c);
    return c;
}

int kgetm() {
    if (!memptr || !*memptr) return -1;
    return static_cast<unsigned char>(*memptr++);
}

void dofilcrc(int c) {
    unsigned crc = static_cast<unsigned>(crc16) & 0xFFFF;
    unsigned b = static_cast<unsigned>(c) & 0xFF;
    crc = crctb[(crc ^ b) & 15] ^ crcta[((crc >> 4) ^ (b >> 4)) & 15] ^ (crc >> 8);
    crc16 = crc & 0xFFFF;
}

int lslook(int b) {
    b &= 0x80;
    if (!filesource()) return t < 0 || (t & 0x80) == b;
    if (zincnt < 3 || !zinptr) return 1;
    if (t >= 0 && (t & 0x80) != b) return 0;
    for (int i = 0; i < 3; i++)
        if ((static_cast<unsigned char>(zinptr[i]) & 0x80) != b) return 0;
    return 1;
}

namespace {

// A byte into the output-file buffer, counted and added to the CRC.
int filebyte(char c) {
    c = static_cast<char>(static_cast<unsigned char>(c) & fmask);
    if (!zoutptr) return -1;
    if (zputbyte(static_cast<unsigned char>(c)) < 0) return -1;
    ffc++;
    if (docrc) dofilcrc(static_cast<unsigned char>(c));
    return 0;
}

}  // namespace

// The output file goes through the same buffer as the decoder's fast path, so that bytes
// written either way reach the file in order.
int putfil(char c) {
    if (!zoutptr) {
        czseen = 1;
        return -1;
    }
    if (zputbyte(static_cast<unsigned char>(c) & fmask) < 0) {
        czseen = 1;
        return -1;
    }
    return 0;
}

int zputfil(char c) { return putfil(c); }

int puttrm(char c) {
    if (query) {
        if (qbufp < querybuf || qbufp >= querybuf + 1023) qbufp = querybuf + (qbufn < 1023 ? qbufn : 1023);
        if (qbufp < querybuf + 1023) {
            *qbufp++ = c;
            *qbufp = '\0';
            qbufn = static_cast<int>(qbufp - querybuf);
        }
        if (protointerp.cmdsource()) return 0;
    }
    if (quiet && rcdactive) return 0;
    conputc(c);
    return 0;
}

int putsrv(char c) {
    if (!srvcmd || !srvptr || srvptr < srvcmd || srvptr >= srvcmd + srvcmdlen) return -1;
    *srvptr++ = c;
    *srvptr = '\0';
    return 0;
}

int pnbyte(char c, sink_fn fn) {
    int r;
    if (fn == putfil)
        r = zoutptr ? zputbyte(static_cast<unsigned char>(c)) : -1;
    else if (fn)
        r = fn(c);
    else
        r = conoc(c) < 0 ? -1 : 0;
    if (r < 0) return r;
    offc++;
    if ((what & (2 | 128)) != (2 | 128)) ffc++;
    if (docrc && !xflg) dofilcrc(static_cast<unsigned char>(c));   // not for a text reply
    return 1;
}

void zdstuff(int c) { stuffed = c & 0xFF; }

// ---- Decoders ------------------------------------------------------------------------

namespace {

// decode's work for UTF-8 text into a file through the writer, without shifts or
// eighth-bit prefixes: the field's bytes, with decode's line-end step, are made into a
// staging buffer and go to the writer a buffer at a time.
int decxl(const unsigned char *p, const unsigned char *end, sink_fn fn) {
    unsigned char st[8192 + 100];
    constexpr int STAGE = 8192;
    int n = 0;
    const int cq = static_cast<unsigned char>(ctlq), rq = static_cast<unsigned char>(rptq);
    const bool rp = rptflg != 0;
    const int eol = static_cast<unsigned char>(feol);
    long pc = 0, uc = 0;
    int result = 0;
#if defined(__SSE2__)
    // The bytes up to the next prefix or line-end byte are copied 16 at a step, their
    // bare controls counted from a mask.
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(cq)),
                  v2 = _mm_set1_epi8(static_cast<char>(rp ? rq : cq)),
                  v3 = _mm_set1_epi8(static_cast<char>(eol ? 13 : cq)),
                  v4 = _mm_set1_epi8(static_cast<char>(eol && eol != 10 ? 10 : cq)),
                  low7 = _mm_set1_epi8(0x7F), c31 = _mm_set1_epi8(31), c127 = _mm_set1_epi8(127);
#endif
    while (p < end) {
#if defined(__SSE2__)
        if (dcvector && end - p >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, v1), _mm_cmpeq_epi8(v, v2)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, v3), _mm_cmpeq_epi8(v, v4)))));
            __m128i a7 = _mm_and_si128(v, low7);
            unsigned ctlm = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(a7, c31), a7), _mm_cmpeq_epi8(a7, c127))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(st + n), v);
            int k = m ? __builtin_ctz(m) : 16;
            uc += bits16(k == 16 ? ctlm : ctlm & ((1u << k) - 1));
            n += k;
            p += k;
            if (n >= STAGE) {
                result = xpnblock(st, n, tcharset, fcharset, fn);
                n = 0;
                if (result < 0) break;
            }
            if (k == 16) continue;
        }
#endif
        int c = *p++, count = 1;
        if (rp && c == rq) {
            if (p >= end) break;
            if (*p >= 32 && *p < 127) {
                count = unchar(*p++);
                if (p >= end) break;
                c = *p++;
            }
        }
        bool prefixed = false;
        if (c == cq) {
            if (p >= end) break;
            c = *p++;
            int a7 = c & 0x7F;
            if (a7 >= 63 && a7 <= 95) {
                c = ctl(c);
                prefixed = true;
                pc++;
            }
        }
        int a7 = c & 0x7F;
        if (!prefixed && (a7 < 32 || a7 == 127)) uc++;
        if (eol) {
            if (c == 13) continue;
            if (c == 10) c = eol;
        }
        if (count == 1) {
            st[n++] = static_cast<unsigned char>(c);
        } else if (count > 0) {
            std::memset(st + n, c, static_cast<size_t>(count));
            n += count;
        }
        if (n >= STAGE) {
            result = xpnblock(st, n, tcharset, fcharset, fn);
            n = 0;
            if (result < 0) break;
        }
    }
    ccp += pc;
    ccu += uc;
    if (result >= 0 && n > 0) result = xpnblock(st, n, tcharset, fcharset, fn);
    return result < 0 ? -1 : 0;
}

}  // namespace

int decode(const char *buf, sink_fn fn, int xlate) {
    if (fn == putfil && (cxseen || czseen || discard)) return 0;
    if (!buf || rln <= 0) return 0;
    bool text = textmode();
    bool byxl = xlate && text && xlatype == XLATYPE_BYTE && rx;
    bool viaucs = xlate && text && xlatype == XLATYPE_UNICODE && fn == putfil;
    if (viaucs && dcxlblock && tcharset == TC_UTF8 && !lscapu && !ebqflg && !calibrate) {
        const auto *p = reinterpret_cast<const unsigned char *>(buf);
        return decxl(p, p + rln, fn);
    }
    bool viajp = xlate && text && xlatype == XLATYPE_JAPANESE && tcharset == TC_EUC_JP &&
                 fcharset != FC_EUC_JP && fn == putfil;
    if (viajp && ffc == 0) xkanjf();
    xdbuf = reinterpret_cast<const unsigned char *>(buf);
    const unsigned char *end = xdbuf + rln;
    stuffed = -1;
    for (;;) {
        int c, count = 1;
        if (stuffed >= 0) {
            c = stuffed;
            stuffed = -1;
        } else {
            if (xdbuf >= end) break;
            c = *xdbuf++;
            if (rptflg && c == static_cast<unsigned char>(rptq)) {
                if (xdbuf >= end) break;
                if (*xdbuf >= 32 && *xdbuf < 127) {
                    count = unchar(*xdbuf++);
                    if (xdbuf >= end) break;
                    c = *xdbuf++;
                }
            }
            int b8 = 0;
            if (ebqflg && c == static_cast<unsigned char>(ebq)) {
                if (xdbuf >= end) break;
                b8 = 0x80;
                c = *xdbuf++;
            }
            bool prefixed = false;
            if (c == static_cast<unsigned char>(ctlq)) {
                if (xdbuf >= end) break;
                c = *xdbuf++;
                int a7 = c & 0x7F;
                if (a7 >= 63 && a7 <= 95) {
                    c = ctl(c);
                    prefixed = true;
                    ccp++;
                }
            }
            int a7 = c & 0x7F;
            if (!prefixed && (a7 < 32 || a7 == 127)) ccu++;
            if (lscapu) {
                c = a7 | ((lsstate ? 0x80 : 0) ^ b8);
                if (lsquote || (lsstate && b8)) {
                    lsquote = 0;   // taken literally
                } else if (a7 == 16) {
                    lsquote = 1;
                    continue;
                } else if (a7 == 14) {
                    lsstate = 1;
                    continue;
                } else if (a7 == 15) {
                    lsstate = 0;
                    continue;
                }
            } else {
                c |= b8;
            }
        }
        if (text && tcharset != TC_UCS2 && feol) {
            if (c == 13) continue;
            if (c == 10) c = static_cast<unsigned char>(feol);
        }
        if (byxl) {
            xlsink push;
            c = rx(c, &push) & 0xFF;
            if (push.c >= 0) zdstuff(push.c);
        }
        for (int i = 0; i < count; i++) {
            int r;
            if (fn == putfil && calibrate) {
                ffc++;
                continue;
            }
            if (viaucs)
                r = xpnbyte(c, tcharset, fcharset, fn);
            else if (viajp)
                r = xkanji(c, filebyte);
            else if (fn == putfil)
                r = filebyte(static_cast<char>(c));
            else
                r = fn(static_cast<char>(c & fmask));
            if (r < 0) return -1;
        }
    }
    return 0;
}

namespace {

// The decoder's runs: the bytes from p on that stand for themselves (those before the
// first control or repeat prefix, never past end) are copied to out, at most room of them;
// the count copied.  A step stores its whole 16 or 8 bytes when out has room for them;
// bytes stored past the run are overwritten later.  Two forms, the same result: SSE2 and
// one for any processor that tests eight bytes a word.
#if defined(__SSE2__)
int plainrun_sse2(const unsigned char *p, const unsigned char *end, unsigned cq, unsigned rq,
                  char *out, int room) {
    const __m128i vq = _mm_set1_epi8(static_cast<char>(cq)),
                  vr = _mm_set1_epi8(static_cast<char>(rq));
    const unsigned char *stop = end - p > room ? p + room : end;
    const unsigned char *q = p;
    for (; stop - q >= 16; q += 16, out += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
        int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, vq), _mm_cmpeq_epi8(v, vr)));
        if (m) return static_cast<int>(q - p) + __builtin_ctz(static_cast<unsigned>(m));
    }
    for (; q < stop && *q != cq && *q != rq; q++) *out++ = static_cast<char>(*q);
    return static_cast<int>(q - p);
}
#endif

int plainrun_word(const unsigned char *p, const unsigned char *end, unsigned cq, unsigned rq,
                  char *out, int room) {
    const unsigned char *stop = end - p > room ? p + room : end;
    const unsigned char *q = p;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned long long ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const unsigned long long wq = ones * cq, wr = ones * rq;
    for (; stop - q >= 8; q += 8, out += 8) {
        unsigned long long w;
        std::memcpy(&w, q, 8);
        std::memcpy(out, &w, 8);
        unsigned long long a = w ^ wq, b = w ^ wr;   // a zero byte where a prefix is
        unsigned long long z = (((a - ones) & ~a) | ((b - ones) & ~b)) & highs;
        if (z) return static_cast<int>(q - p) + __builtin_ctzll(z) / 8;   // the lowest flag is exact
    }
#endif
    for (; q < stop && *q != cq && *q != rq; q++) *out++ = static_cast<char>(*q);
    return static_cast<int>(q - p);
}

}  // namespace

namespace {

// The binary decoder for a plain output file: the whole field, with the file buffer's
// cursor and counts in locals (the buffer is written through a char pointer, which
// would make every global reloaded) and put back before each flush and at the end.
// 0, or -1 when the file could not be written.
int bquick(const unsigned char *p, const unsigned char *end, unsigned cq, unsigned rq) {
    const unsigned rqx = rptflg ? rq : cq;   // without repeat counts only one prefix
    char *o = zoutptr;
    int cnt = zoutcnt;
    long f = ffc;
    const int size = zobufsize;
    auto flush = [&]() {
        zoutptr = o;
        zoutcnt = cnt;
        int x = zoutdump();
        o = zoutptr;
        cnt = zoutcnt;
        return x;
    };
    int result = 0;
#if defined(__SSE2__)
    const __m128i vq = _mm_set1_epi8(static_cast<char>(cq)),
                  vr = _mm_set1_epi8(static_cast<char>(rqx));
#endif
    while (p < end) {
        int k;
#if defined(__SSE2__)
        if (dcvector && end - p >= 16 && size - cnt >= 16) {
            // The first step here: with many prefixes the next one is usually in it.
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
            unsigned m = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, vq), _mm_cmpeq_epi8(v, vr))));
            k = m ? __builtin_ctz(m) : 16 + plainrun_sse2(p + 16, end, cq, rqx, o + 16, size - cnt - 16);
        } else if (dcvector) {
            k = plainrun_sse2(p, end, cq, rqx, o, size - cnt);
        } else
#endif
            k = plainrun_word(p, end, cq, rqx, o, size - cnt);
        o += k;
        cnt += k;
        f += k;
        p += k;
        if (cnt >= size && flush() < 0) {
            result = -1;
            break;
        }
        if (p >= end) break;
        if (*p != cq && *p != rqx) continue;   // the buffer was full
        unsigned c = *p++;
        int count = 1;
        if (c == rqx && rptflg) {
            if (p >= end) break;
            if (*p >= 32 && *p < 127) {
                count = unchar(*p++);
                if (p >= end) break;
                c = *p++;
            }
        }
        if (c == cq) {
            if (p >= end) break;
            c = *p++;
            if ((c & 0x7F) >= 63 && (c & 0x7F) <= 95) c = static_cast<unsigned>(ctl(static_cast<int>(c)));
        }
        f += count;
        if (count == 1) {   // cnt < size here: the buffer is flushed as soon as it is full
            *o++ = static_cast<char>(c);
            if (++cnt >= size && flush() < 0) {
                result = -1;
                break;
            }
            continue;
        }
        while (count > 0) {
            int n = size - cnt < count ? size - cnt : count;
            std::memset(o, static_cast<int>(c), static_cast<size_t>(n));
            o += n;
            cnt += n;
            count -= n;
            if (cnt >= size && flush() < 0) {
                result = -1;
                break;
            }
        }
        if (result < 0) break;
    }
    zoutptr = o;
    zoutcnt = cnt;
    ffc = f;
    return result;
}

}  // namespace

int bdecode(const char *buf, sink_fn fn) {
    if (!binary || parity || fn != putfil || ebqflg || lscapu) return decode(buf, fn, 1);
    if (cxseen || czseen || discard) return 0;
    if (!buf || rln <= 0) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(buf);
    const unsigned char *end = p + rln;
    unsigned cq = static_cast<unsigned char>(ctlq), rq = static_cast<unsigned char>(rptq);
    const bool plainrun = !calibrate && fmask == 255;
    if (plainrun && !docrc && zoutptr) return bquick(p, end, cq, rq);
    while (p < end) {
        if (plainrun) {
            // Bytes that stand for themselves go to the file buffer in one piece.
            const unsigned char *q = p;
            while (q < end && *q != cq && !(rptflg && *q == rq)) q++;
            while (p < q) {
                int room = zobufsize - zoutcnt;
                int k = static_cast<int>(q - p) < room ? static_cast<int>(q - p) : room;
                std::memcpy(zoutptr, p, static_cast<size_t>(k));
                if (docrc)
                    for (int i = 0; i < k; i++) dofilcrc(p[i]);
                zoutptr += k;
                zoutcnt += k;
                ffc += k;
                p += k;
                if (zoutcnt >= zobufsize && zoutdump() < 0) return -1;
            }
            if (p >= end) break;
        }
        int c = *p++, count = 1;
        if (rptflg && c == static_cast<int>(rq)) {
            if (p >= end) break;
            if (*p >= 32 && *p < 127) {
                count = unchar(*p++);
                if (p >= end) break;
                c = *p++;
            }
        }
        if (c == static_cast<int>(cq)) {
            if (p >= end) break;
            c = *p++;
            if ((c & 0x7F) >= 63 && (c & 0x7F) <= 95) c = ctl(c);
        }
        c &= fmask;
        if (calibrate) {
            ffc += count;
            continue;
        }
        for (int i = 0; i < count; i++) {
            if (zputbyte(c) < 0) return -1;
            if (docrc) dofilcrc(c);
        }
        ffc += count;
    }
    return 0;
}
