// Packets: framing and sending (spack), reading and checking (rpack), block checks,
// parity and the packet log.
//
// A received packet is trusted for nothing: its announced lengths are checked against
// the characters really read and against the slot's buffer before anything is indexed.
#include "protocol/packet.h"

#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "core/debuglog.h"
#include "core/globals.h"
#include "protocol/xferdisp.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/conutil.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/keywords.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"

int spktl = 0, rpktl = 0;
int spackets = 0, rpackets = 0;
long flco = 0, tlco = 0;
long flci = 0, tlci = 0;
int maxsend = 0;
int retrans = 0;
int sndtyp = 0;
char *recpkt = nullptr;
char *rdatap = nullptr;
int rsn = -1, rln = -1;
int dontsend = 0;
int pktpaus = 0;
int autopar = 0;
char ksbuf[96] = "";
pkt_reader_fn rpack_reader = nullptr;

namespace {

// Carry-less multiples of a 16-bit word, the nibble tables of the CRC.
constexpr unsigned short clmul(unsigned i, unsigned base) {
    unsigned r = 0;
    for (int b = 0; b < 4; b++)
        if (i & (1u << b)) r ^= base << b;
    return static_cast<unsigned short>(r & 0xFFFF);
}

struct crctabs {
    unsigned short a[16], b[16];
};
constexpr crctabs mkcrc() {
    crctabs t{};
    for (unsigned i = 0; i < 16; i++) {
        t.a[i] = clmul(i, 0x1081);
        t.b[i] = clmul(i, 0x1189);
    }
    return t;
}
constexpr crctabs crc = mkcrc();

struct partab {
    unsigned char v[128];
};
constexpr partab mkpar() {
    partab t{};
    for (int c = 0; c < 128; c++) {
        int ones = 0;
        for (int b = 0; b < 7; b++) ones += (c >> b) & 1;
        t.v[c] = static_cast<unsigned char>((ones & 1) ? (c | 0x80) : c);
    }
    return t;
}
constexpr partab par = mkpar();

// One character with parity p (the table always takes the low 7 bits).
int parbyte(int c, int p) {
    c &= 0xFF;
    switch (p) {
    case 'e': return par.v[c & 0x7F];
    case 'o': return par.v[c & 0x7F] ^ 0x80;
    case 'm': return c | 0x80;
    case 's': return c & 0x7F;
    default: return c;
    }
}

// Scratch space for a packet that has no send slot (a NAK ahead of the window, an Error).
std::vector<char> loosepkt;

// The Telnet newline character that follows a CR at the end of a packet, or -1.
int tnlchar() {
    bool telnet = (network && ttnproto == 1) || (sstelnet && !local);
    if (!telnet || seol != 13) return -1;
    int mode = protoops.tnnewline(protoops.tnbinary());
    if (mode == 1) return 0;
    if (mode == 2) return 10;
    return -1;
}

// Value of one encoded unit of a data field, for the masking walk: *i moves past it and
// *count gets the bytes it stands for.  Only the login fields are read this way.
int unitval(const std::string &s, size_t *i, size_t end, int *count) {
    size_t k = *i;
    *count = 1;
    if (rptflg && k + 1 < end && s[k] == rptq) {
        *count = unchar(s[k + 1]);
        k += 2;
    }
    int hi = 0;
    if (ebqflg && k < end && s[k] == ebq) {
        hi = 0x80;
        k++;
    }
    bool quoted = false;
    if (k < end && (s[k] == myctlq || s[k] == ctlq)) {
        quoted = true;
        k++;
    }
    if (k >= end) {
        *i = end;
        return -1;
    }
    int c = static_cast<unsigned char>(s[k++]);
    if (quoted && (c & 0x7F) >= 63 && (c & 0x7F) <= 95) c = ctl(c);
    *i = k;
    return c | hi;
}

}  // namespace

const unsigned short crcta[16] = {crc.a[0], crc.a[1], crc.a[2],  crc.a[3],  crc.a[4],  crc.a[5],
                                  crc.a[6], crc.a[7], crc.a[8],  crc.a[9],  crc.a[10], crc.a[11],
                                  crc.a[12], crc.a[13], crc.a[14], crc.a[15]};
const unsigned short crctb[16] = {crc.b[0], crc.b[1], crc.b[2],  crc.b[3],  crc.b[4],  crc.b[5],
                                  crc.b[6], crc.b[7], crc.b[8],  crc.b[9],  crc.b[10], crc.b[11],
                                  crc.b[12], crc.b[13], crc.b[14], crc.b[15]};
const unsigned char p_tbl[128] = {
#define P8(n) par.v[n], par.v[n + 1], par.v[n + 2], par.v[n + 3], par.v[n + 4], par.v[n + 5], \
              par.v[n + 6], par.v[n + 7]
    P8(0),  P8(8),  P8(16), P8(24), P8(32), P8(40),  P8(48),  P8(56),
    P8(64), P8(72), P8(80), P8(88), P8(96), P8(104), P8(112), P8(120)
#undef P8
};

int chk1(const char *s, int n) {
    int sum = chk2(s, n);
    return (sum + ((sum & 0xC0) >> 6)) & 0x3F;
}

int chk2(const char *s, int n) {
    unsigned sum = 0;
    for (int i = 0; i < n; i++) sum += static_cast<unsigned char>(s[i]);
    return static_cast<int>(sum & 0xFFF);
}

namespace {
// The two nibble tables folded into one per byte value (v[0]), and the tables that let
// sixteen bytes be taken in one step (v[k][x]: x followed by k zero bytes); same CRC.
struct crcbytes {
    unsigned short v[16][256];
};
constexpr crcbytes mkcrcbytes() {
    crcbytes t{};
    for (unsigned x = 0; x < 256; x++) t.v[0][x] = crc.a[(x >> 4) & 0x0F] ^ crc.b[x & 0x0F];
    for (int k = 1; k < 16; k++)
        for (unsigned x = 0; x < 256; x++)
            t.v[k][x] = (t.v[k - 1][x] >> 8) ^ t.v[0][t.v[k - 1][x] & 0xFF];
    return t;
}
constexpr crcbytes crcb = mkcrcbytes();

unsigned crcbytewise(unsigned c, const unsigned char *p, long n) {
    for (; n > 0; n--) c = (c >> 8) ^ crcb.v[0][(c ^ *p++) & 0xFF];
    return c;
}

#if defined(__x86_64__)
// The carry-less-multiply form.  The CRC is linear and starts from 0, so 16 bytes
// standing D bits before the end of a stretch can be replaced by their product with
// x^D modulo the polynomial: blocks are folded onto the ones after them and only the
// last 16 bytes and the tail go through the table.  Bytes load as bit-reversed
// polynomials, for which one multiply also gives one factor of x; hence the constants
// x^(D+63) and x^(D-1) for the two halves.
constexpr unsigned xpowmod(int n) {   // x^n mod x^16 + x^12 + x^5 + 1
    unsigned r = 1;
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x11021;
    }
    return r;
}
constexpr unsigned long long reflect64(unsigned k) {
    unsigned long long r = 0;
    for (int i = 0; i < 16; i++)
        if (k & (1u << i)) r |= 1ULL << (63 - i);
    return r;
}
struct foldk {
    long long lo, hi;
};
constexpr foldk fold_by(int d) {
    return {static_cast<long long>(reflect64(xpowmod(d + 63))),
            static_cast<long long>(reflect64(xpowmod(d - 1)))};
}
constexpr foldk K128 = fold_by(128), K256 = fold_by(256), K384 = fold_by(384),
                K512 = fold_by(512);

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i acc, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) unsigned crcclmul(const unsigned char *p, long n) {
    auto load = [](const unsigned char *q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    };
    auto kreg = [](foldk k) { return _mm_set_epi64x(k.hi, k.lo); };
    __m128i acc = load(p);
    p += 16;
    n -= 16;
    if (n >= 48) {
        __m128i a1 = load(p), a2 = load(p + 16), a3 = load(p + 32);
        p += 48;
        n -= 48;
        const __m128i k512 = kreg(K512);
        for (; n >= 64; n -= 64, p += 64) {
            acc = _mm_xor_si128(fold(acc, k512), load(p));
            a1 = _mm_xor_si128(fold(a1, k512), load(p + 16));
            a2 = _mm_xor_si128(fold(a2, k512), load(p + 32));
            a3 = _mm_xor_si128(fold(a3, k512), load(p + 48));
        }
        acc = _mm_xor_si128(_mm_xor_si128(fold(acc, kreg(K384)), fold(a1, kreg(K256))),
                            _mm_xor_si128(fold(a2, kreg(K128)), a3));
    }
    const __m128i k128 = kreg(K128);
    for (; n >= 16; n -= 16, p += 16) acc = _mm_xor_si128(fold(acc, k128), load(p));
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(last), acc);
    return crcbytewise(crcbytewise(0, last, 16), p, n);
}

// Asked once, when a check is first made: the compiler's own feature test asks the
// processor about ten questions at every start, and each one stops a virtual machine.
bool haveclmul() {
    static const bool yes = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
    }();
    return yes;
}
#endif

}  // namespace

int chk3p(const char *s, long n) {
    unsigned c = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    for (; n >= 16; n -= 16, p += 16) {
        c ^= p[0] | (p[1] << 8);
        c = crcb.v[15][c & 0xFF] ^ crcb.v[14][c >> 8] ^ crcb.v[13][p[2]] ^ crcb.v[12][p[3]] ^
            crcb.v[11][p[4]] ^ crcb.v[10][p[5]] ^ crcb.v[9][p[6]] ^ crcb.v[8][p[7]] ^
            crcb.v[7][p[8]] ^ crcb.v[6][p[9]] ^ crcb.v[5][p[10]] ^ crcb.v[4][p[11]] ^
            crcb.v[3][p[12]] ^ crcb.v[2][p[13]] ^ crcb.v[1][p[14]] ^ crcb.v[0][p[15]];
    }
    return static_cast<int>(crcbytewise(c, p, n) & 0xFFFF);
}

int chk3v(const char *s, long n) {
#if defined(__x86_64__)
    if (n >= 16 && haveclmul())
        return static_cast<int>(crcclmul(reinterpret_cast<const unsigned char *>(s), n) & 0xFFFF);
#endif
    return chk3p(s, n);
}

int chk3(const char *s, long n) { return chk3v(s, n); }

int dopar(int c) {
    c &= 0xFF;
    if (!parity) return c;
    if (network && ttnproto == 1 && protoops.tnbinary()) return c;
    if (sstelnet && !local) return c;
    return parbyte(c, parity);
}

int parchk(const unsigned char *s, int start, int n) {
    if (!s || n <= 4 || (s[0] & 0x7F) != (start & 0x7F)) return -1;
    int high = 0, even = 0;
    for (int i = 0; i < 4; i++) {
        if (s[i] & 0x80) high++;
        if (s[i] == p_tbl[s[i] & 0x7F]) even++;
    }
    if (high == 0) return 0;
    if (high == 4) return 'm';
    if (even == 4) return 'e';
    if (even == 0) return 'o';
    return -1;
}

void logpkt(int kind, int seq, const char *text, int n) {
    if (!pktlog || !fp[ZPACKETLOG]) return;
    if (!text) text = "";
    if (n <= 0) n = static_cast<int>(strlen(text));
    char head[24];
    if (seq < 0)
        snprintf(head, sizeof head, "%c-xx-%02d-", kind, gtimer() % 60);
    else
        snprintf(head, sizeof head, "%c-%02d-%02d-", kind, seq, gtimer() % 60);
    std::string line = head;
    int c0 = n > 0 ? static_cast<unsigned char>(text[0]) : -1;
    if (c0 >= 0 && (c0 < 32 || (c0 >= 128 && c0 < 160))) {
        line += dbchr(c0);
        line.append(text + 1, n - 1);
    } else {
        line.append(text, n);
    }
    line += '\n';
    if (zsoutx(ZPACKETLOG, line.data(), static_cast<int>(line.size())) < 0) pktlog = 0;
}

std::string datamask(int type, const char *d, int n) {
    std::string s(d ? d : "", d ? n : 0);
    if (type != 'G' || s.empty()) return s;
    size_t i = 0, end = s.size();
    int cnt;
    if (unitval(s, &i, end, &cnt) != 'I') return s;
    // Generic login: I, then user, password and account, each a length and its text.
    int ulen = unitval(s, &i, end, &cnt);
    if (ulen < 0) return s;
    for (int left = unchar(ulen); left > 0 && i < end; left -= cnt) unitval(s, &i, end, &cnt);
    int plen = unitval(s, &i, end, &cnt);
    if (plen < 0) return s;
    size_t from = i;
    for (int left = unchar(plen); left > 0 && i < end; left -= cnt) unitval(s, &i, end, &cnt);
    for (size_t k = from; k < i; k++) s[k] = '*';
    return s;
}

std::string pktmask(const char *pkt, int n) {
    if (!pkt || n < 5) return std::string(pkt ? pkt : "", pkt ? (n > 0 ? n : 0) : 0);
    int start = unchar(pkt[1]) == 0 ? 7 : 4;
    if (n <= start) return std::string(pkt, n);
    return std::string(pkt, start) + datamask(static_cast<unsigned char>(pkt[3]), pkt + start,
                                              n - start);
}

namespace {

// A packet could not be written: a lost connection is shown and ends the transfer.
void sendfailed(int x) {
    if (x < -1 && local) {
        vxscreen(SCR_ST, SCRST_ERROR, 0, "FAILED: Connection lost");
        epktsent = 1;
        fatalio = 1;
        dologend();
        vxstrncpy(epktmsg, "Connection lost", sizeof pktmsgbuf);
    }
}

}  // namespace

int spbatch(int on) {
    int x = ttobatch(on);
    if (x < 0) sendfailed(x);
    return x;
}

int spack(int type, int seq, int len, const char *d) {
    if (seq < 0 || seq >= NSEQ || len < 0 || (len > 0 && !d)) return -1;
    int ckl = bctu == 1 ? 1 : (bctu == 3 ? 3 : 2);
    if (len + ckl > 94 * 95 + 94) return -1;
    int hdr = (len + ckl + 2 > 94) ? 7 : 4;
    int tnl = tnlchar();
    int need = PKTHDR + len + ckl + 3;   // + EOL, Telnet newline, NUL

    // Build in the slot of seq when it has one, else in scratch space.
    int k = sseqtbl[seq];
    pktslot *slot = (k >= 0 && s_pkt && s_pkt[k].buf) ? &s_pkt[k] : nullptr;
    char *base;
    if (slot) {
        if (slot->bufsize < need) {
            dodebug(DEB_NUM, "spack packet too long for its slot", "", len);
            return -1;
        }
        base = slot->buf + PKTHDR;
    } else {
        if (static_cast<int>(loosepkt.size()) < need) loosepkt.resize(need);
        base = loosepkt.data() + PKTHDR;
    }
    if (len > 0 && d != base) memmove(base, d, len);
    char *p = base - hdr;
    if (slot) {
        slot->pkt = p;
        slot->seq = seq;
        slot->type = type;
    }
    p[0] = mystch;
    p[2] = static_cast<char>(tochar(seq));
    p[3] = static_cast<char>(type);
    if (hdr == 4) {
        p[1] = static_cast<char>(tochar(len + ckl + 2));
    } else {
        p[1] = static_cast<char>(tochar(0));
        p[4] = static_cast<char>(tochar((len + ckl) / 95));
        p[5] = static_cast<char>(tochar((len + ckl) % 95));
        p[6] = static_cast<char>(tochar(chk1(p + 1, 5)));
    }
    char *q = base + len;
    int span = hdr - 1 + len;   // LEN through the last data character
    switch (bctu) {
    case 1: *q++ = static_cast<char>(tochar(chk1(p + 1, span))); break;
    case 3: {
        int c = chk3(p + 1, span);
        *q++ = static_cast<char>(tochar((c >> 12) & 0x0F));
        *q++ = static_cast<char>(tochar((c >> 6) & 0x3F));
        *q++ = static_cast<char>(tochar(c & 0x3F));
        break;
    }
    case 4: {
        int c = chk2(p + 1, span);
        *q++ = static_cast<char>(((c >> 6) & 0x3F) + 33);
        *q++ = static_cast<char>((c & 0x3F) + 33);
        break;
    }
    default: {
        int c = chk2(p + 1, span);
        *q++ = static_cast<char>(tochar((c >> 6) & 0x3F));
        *q++ = static_cast<char>(tochar(c & 0x3F));
        break;
    }
    }
    *q++ = seol;
    int lp = static_cast<int>(q - p);   // the packet as logged: without EOL
    if (tnl >= 0) *q++ = static_cast<char>(tnl);
    *q = '\0';
    int total = static_cast<int>(q - p);
    if (pktlog && !dontsend) logpkt('s', seq, pktmask(p, lp - 1).c_str(), lp - 1);
    if (parity)
        for (int i = total - 1; i >= 0; i--) p[i] = static_cast<char>(parbyte(p[i], parity));

    if (pktpaus > 0) msleep(pktpaus);
    int x = 0;
    if (npad > 0) x = ttol(padbuf, npad > 94 ? 94 : npad);
    if (x >= 0) {
        if (timint > 0) srttbl[type == 'N' ? (seq == 0 ? 63 : seq - 1) : seq] = gtimer();
        spktl = total;
        if (slot) slot->pktlen = total;
        x = dontsend ? total : ttol(p, total);
    }
    if (x < 0) {
        sendfailed(x);
        return x;
    }
    if (spktl > maxsend) maxsend = spktl;
    sndtyp = type;
    if (!dontsend) {
        spackets++;
        flco += spktl;
        tlco += spktl;
        dumpsbuf();
    }
    if (local && !(fdispla == 4 && (type == 'D' || type == 'Y')))
        vxscreen(SCR_PT, static_cast<char>(type), seq, p);
    return spktl;
}

namespace {

// A damaged packet: the slot goes back, the fault is logged and shown; 'Q'.
int crunched(int k, const char *msg, const char *tag) {
    freerbuf(k);
    logpkt('r', -1, tag, 0);
    dodebug(DEB_TEXT, "rpack", msg);
    vxscreen(SCR_PT, '%', pktnum, msg);
    return 'Q';
}

}  // namespace

bool pkttype(int type) {
    switch (type) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'H':
    case 'I': case 'J': case 'K': case 'N': case 'O': case 'R': case 'S': case 'V':
    case 'W': case 'X': case 'Y': case 'Z':
        return true;
    default:
        return false;
    }
}

int rpack() {
    if (chkint() < 0) return 'z';
    int k = getrbuf();
    if (k < 0) return -1;
    pktslot &slot = r_pkt[k];
    char *buf = slot.buf;
    buf[0] = '\0';
    recpkt = rdatap = buf;
    rln = rsn = -1;
    auto *ubuf = reinterpret_cast<unsigned char *>(buf);

    int n;
    if (ksbuf[0]) {
        n = static_cast<int>(strnlen(ksbuf, sizeof ksbuf - 1));
        if (n > slot.bufsize - 1) n = slot.bufsize - 1;
        memcpy(buf, ksbuf, n);
        buf[n] = '\0';
        int x = parchk(ubuf, stchr, n);
        if (x >= 0 && x != parity) {
            parity = x;
            autopar = 1;
        }
        ksbuf[0] = '\0';
    } else {
        int timo = rcvtimo;
        if (timint == 0 || streaming) timo = rcvtimo = 0;
        int endch = static_cast<unsigned char>(turn ? turnch : eol);
        int turnc = turn ? static_cast<unsigned char>(turnch) : 0;
        n = rpack_reader ? rpack_reader(ubuf, slot.bufsize - 1, timo, endch, stchr, turnc)
                         : ttinl(ubuf, slot.bufsize - 1, timo, endch, stchr, turnc);
        if (n > slot.bufsize - 1) n = slot.bufsize - 1;   // a reader that overran is cut back
        if (n >= 0) buf[n] = '\0';
        if (parity && parity != 's' && ttprty) {
            if (parity != ttprty) autopar = 1;
            parity = ttprty;
        }
    }
    if (n == 0 && streaming && sndtyp == 'D') {
        freerbuf(k);
        return 'Y';
    }
    if (n < 0) {
        freerbuf(k);
        if (n == -2) {
            interrupted = 1;
            return -2;
        }
        if (n == -3) {
            fatalio = 1;
            return -3;
        }
        logpkt('r', -1, "<timeout>", 0);
        vxscreen(SCR_PT, 'T', nakstate ? winlo : pktnum, "");
        if (flow == 1) ttoc(17);
        return 'T';
    }
    tlci += n;
    flci += n;
    rpackets++;
    rpktl = n;

    // Header.
    if (n < 5) return crunched(k, "Bad packet length", "<crunched:len>");
    int lenx = unchar(ubuf[1]);
    int start;
    long dlen;
    if (lenx == 0) {
        if (n < 8) return crunched(k, "Bad packet length", "<crunched:len>");
        if (unchar(ubuf[6]) != chk1(buf + 1, 5))
            return crunched(k, "Bad packet header", "<crunched:hdr>");
        start = 7;
        dlen = static_cast<long>(unchar(ubuf[4])) * 95 + unchar(ubuf[5]) - bctl;
    } else {
        if (lenx <= 2) return crunched(k, "Bad packet length", "<crunched:len>");
        start = 4;
        dlen = lenx - bctl - 2;
    }
    rsn = unchar(ubuf[2]);
    int type = ubuf[3];
    if (pktlog) {
        long shown = start + dlen + bctl;
        if (shown > n || shown < start) shown = n;
        logpkt('r', rsn, pktmask(buf, static_cast<int>(shown)).c_str(), static_cast<int>(shown));
    }
    if (rsn > 63) {
        rsn = -1;
        return crunched(k, "Bad sequence number", "<crunched:seq>");
    }

    // This side's own packet coming back.
    if (type == sndtyp || (nakstate && type == 'N')) {
        freerbuf(k);
        logpkt('#', rsn, "<echo:ignored>", 0);
        return 'e';
    }

    // Length of the check, then the data length it leaves.
    long ckl;
    if (type == 'S' || type == 'I') {
        ckl = 1;
        dlen += bctl - 1;
    } else if (type == 'N') {
        ckl = lenx == 0 ? dlen + bctl : lenx - 2;
        dlen = 0;
    } else {
        ckl = bctl;
    }
    if (dlen < 0 || ckl < 0) return crunched(k, "Bad packet length", "<crunched:len>");
    if (start + dlen + ckl > slot.bufsize - 1) {
        freerbuf(k);
        logpkt('r', -1, "<overflow>", 0);
        vxscreen(SCR_PT, '%', pktnum, "Packet too long");
        return 'Q';
    }
    if (start + dlen + ckl > n) return crunched(k, "Bad packet length", "<crunched:len>");
    if (ckl < 1 || ckl > 3) return crunched(k, "(crunched)", "<crunched:chkx>");

    char *dp = buf + start;
    unsigned char ck[3];
    memcpy(ck, dp + dlen, ckl);
    dp[dlen] = '\0';
    int span = static_cast<int>(start - 1 + dlen);
    bool ok;
    const char *msg = "Checksum error", *tag;
    if (ckl == 1) {
        ok = unchar(ck[0]) == chk1(buf + 1, span);
        tag = "<crunched:chk1>";
    } else if (ckl == 2 && bctu == 4) {
        int c = chk2(buf + 1, span);
        ok = ck[0] == ((c >> 6) & 0x3F) + 33 && ck[1] == (c & 0x3F) + 33;
        tag = "<crunched:chkb>";
    } else if (ckl == 2) {
        int c = chk2(buf + 1, span);
        ok = unchar(ck[0]) == ((c >> 6) & 0x3F) && unchar(ck[1]) == (c & 0x3F);
        tag = "<crunched:chk2>";
    } else {
        int c = chk3(buf + 1, span);
        ok = unchar(ck[0]) == ((c >> 12) & 0x0F) && unchar(ck[1]) == ((c >> 6) & 0x3F) &&
             unchar(ck[2]) == (c & 0x3F);
        msg = "CRC error";
        tag = "<crunched:chk3>";
    }
    if (!ok && type == 'E' && ckl > 1) {
        // An Error packet sent before the check type was agreed carries a type-1 check:
        // the characters taken for a longer check are its last data characters.
        memcpy(dp + dlen, ck, ckl - 1);
        if (unchar(ck[ckl - 1]) == chk1(buf + 1, static_cast<int>(span + ckl - 1))) {
            ok = true;
            dlen += ckl - 1;
        }
        dp[dlen] = '\0';
    }
    if (!ok) return crunched(k, msg, tag);

    // Accepted.
    const int wiretype = type;
    if (!pkttype(type)) type = PKT_ALIEN;
    rln = static_cast<int>(dlen);
    int old = rseqtbl[rsn];
    if (old >= 0 && old != k) {
        retrans++;
        logpkt('r', rsn, "<duplicate>", 0);
        freerbuf(old);
        slot.retries++;
    }
    if (timint > 0) rrttbl[rsn] = gtimer();
    rseqtbl[rsn] = k;
    slot.seq = rsn;
    slot.pkt = dp;
    slot.pktlen = rln;
    slot.type = type;
    rdatap = dp;
    if (local && !(fdispla == 4 && (type == 'D' || sndtyp == 'D')))
        vxscreen(SCR_PT, static_cast<char>(wiretype), rsn, buf);
    return type;
}
