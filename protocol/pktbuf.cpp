// Packet buffers: the block, its send and receive slots, the slot tables, the server
// command buffer and the fast-transfer defaults.
//
// The block is allocated once per inibufs and re-cut, never reallocated, for each window.
// The slot tables themselves are allocated once for the life of the program.
#include "protocol/pktbuf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/zfile.h"
#include "protocol/packet.h"
#include "protocol/sinit.h"

pktslot *s_pkt = nullptr, *r_pkt = nullptr;
int sbufuse[MAXWS], rbufuse[MAXWS];
int sbufnum = -1, rbufnum = -1;
int sseqtbl[NSEQ], rseqtbl[NSEQ];
int sacktbl[NSEQ];
int srttbl[NSEQ], rrttbl[NSEQ];
char *bigbufp = nullptr;
char *bigsbuf = nullptr, *bigrbuf = nullptr;
int bigsbsiz = 290000, bigrbsiz = 290000;
int wcur = 0, wmax = 0;
char *srvcmd = nullptr;
int srvcmdlen = 9024;
char *data = nullptr;

namespace {

void clearslot(pktslot &p) {
    p.pkt = nullptr;
    p.pktlen = 0;
    p.type = ' ';
    p.seq = -1;
    p.retries = 0;
}

// Slot tables are allocated once; running out of memory here cannot be recovered from.
pktslot *newtable(const char *msg) {
    auto *t = static_cast<pktslot *>(calloc(MAXWS, sizeof(pktslot)));
    if (!t) fatal(msg);
    return t;
}

// Counts a slot taken or given back in the statistics, while this side does what the
// slot serves (bits of `what`: 2 sending, 4 receiving, 8 serving).
void wcount(int bits, int delta) {
    if (!(what & bits)) return;
    wcur += delta;
    if (wcur < 0) wcur = 0;
    if (wcur > wmax) wmax = wcur;
}

// Lowest free slot below wslots, or the getsbuf/getrbuf error: -1 when the slots were
// never cut (or the block was made again since), -2 for any other negative count, -3
// when every slot is in use.
int takeslot(const pktslot *tab, int *use, int &num) {
    if (!tab || num == -1) return -1;
    if (num < 0) return -2;
    int n = wslots < 1 ? 1 : (wslots > MAXWS ? MAXWS : wslots);
    for (int j = 0; j < n; j++) {
        if (!use[j]) {
            use[j] = 1;
            num--;
            return j;
        }
    }
    num = 0;
    return -3;
}

void dumpbufs(const char *title, pktslot *tab, const int *use, int num) {
    if (!deblog || !tab || !fp[ZDEBUGLOG]) return;
    std::string out = title;
    out += "\nbuffer inuse address length data type seq flag retries\n";
    char line[160];
    for (int j = 0; j < MAXWS; j++) {
        if (!use[j]) continue;
        const pktslot &p = tab[j];
        snprintf(line, sizeof line, "%4d%6d%10d%5d%6d%4c%5d%6d\n", j, use[j],
                 static_cast<int>(reinterpret_cast<uintptr_t>(p.buf) & 0xFFFF), p.bufsize,
                 p.pktlen, p.type, p.seq, p.retries);
        out += line;
        if (!p.pkt) {
            out += "[(null pointer)]\n";
        } else if (!*p.pkt) {
            out += "[(empty string)]\n";
        } else {
            int room = p.bufsize - static_cast<int>(p.pkt - p.buf);
            int n = p.pktlen > 0 ? p.pktlen : static_cast<int>(strnlen(p.pkt, room));
            // Send slots hold whole packets, receive slots their data fields.
            std::string txt = tab == s_pkt ? pktmask(p.pkt, n) : datamask(p.type, p.pkt, n);
            out += "[" + txt.substr(0, 72) + (txt.size() > 72 ? "..." : "") + "]\n";
        }
    }
    snprintf(line, sizeof line, "free: %d, winlo: %d\n", num, winlo);
    out += line;
    if (zsout(ZDEBUGLOG, out.c_str()) < 0) {
        zclose(ZDEBUGLOG);
        deblog = 0;
    }
}

}  // namespace

int inibufs(int s, int r) {
    if (s < 80 || r < 80) return -1;
    if (!s_pkt) s_pkt = newtable("ini_pkts: no memory for s_pkt");
    if (!r_pkt) r_pkt = newtable("ini_pkts: no memory for r_pkt");
    for (int j = 0; j < MAXWS; j++) {
        s_pkt[j].pkt = nullptr;
        r_pkt[j].pkt = nullptr;
    }
    if (!srvcmd) {
        srvcmd = static_cast<char *>(calloc(static_cast<size_t>(r) + 100, 1));
        if (!srvcmd) return -1;
        srvcmdlen = r + 99;
    }
    free(bigbufp);
    bigbufp = nullptr;
    long n = static_cast<long>(s) + r + 40;
    while (!(bigbufp = static_cast<char *>(malloc(static_cast<size_t>(n))))) {
        n = 2 * n / 3;
        if (n < 300) {
            bigsbuf = bigrbuf = nullptr;
            sbufnum = rbufnum = -1;
            return -1;
        }
    }
    long share = (static_cast<long>(s) * 20 / (static_cast<long>(s) + r)) * (n / 20);
    bigsbuf = bigbufp;
    bigsbsiz = static_cast<int>(share - 5);
    bigrbuf = bigbufp + share;
    bigrbsiz = static_cast<int>(n - share - 5);
    // The old slots pointed into the freed block; they must be cut again.
    sbufnum = rbufnum = -1;
    dodebug(DEB_NUM, "inibufs bigsbsiz", "", bigsbsiz);
    dodebug(DEB_NUM, "inibufs bigrbsiz", "", bigrbsiz);
    return 0;
}

int makebuf(int n, int size, char *block, pktslot *table) {
    if (n < 1 || n > MAXWS) return -1;
    if (size < 10 * n || !block || !table) return -2;
    int each = size / n;
    for (int j = 0; j < n; j++) {
        table[j].buf = block + static_cast<long>(j) * each;
        table[j].bufsize = each;
        clearslot(table[j]);
        table[j].buf[0] = '\0';
    }
    return each;
}

int mksbuf(int n) {
    sbufnum = 0;
    int x = makebuf(n, bigsbsiz, bigsbuf, s_pkt);
    if (x < 0) return x;
    for (int i = 0; i < NSEQ; i++) {
        sseqtbl[i] = -1;
        sacktbl[i] = 0;
    }
    for (int j = 0; j < MAXWS; j++) sbufuse[j] = 0;
    sbufnum = n;
    wcur = 0;
    return x;
}

int mkrbuf(int n) {
    rbufnum = 0;
    int x = makebuf(n, bigrbsiz, bigrbuf, r_pkt);
    if (x < 0) return x;
    for (int i = 0; i < NSEQ; i++) rseqtbl[i] = -1;
    for (int j = 0; j < MAXWS; j++) rbufuse[j] = 0;
    rbufnum = n;
    wcur = 0;
    return x;
}

int window(int n) {
    if (n < 1 || n > MAXWS) return -1;
    if (mksbuf(n) < 0) return -1;
    if (mkrbuf(n) < 0) return -1;
    wslots = n;
    if (deblog) {
        dumpsbuf();
        dumprbuf();
    }
    return 0;
}

int getsbuf(int seq) {
    if (seq < 0 || seq >= NSEQ) return -4;
    int j = takeslot(s_pkt, sbufuse, sbufnum);
    if (j < 0) return j;
    pktslot &p = s_pkt[j];
    p.buf[0] = '\0';
    sseqtbl[seq] = j;
    p.seq = seq;
    sacktbl[seq] = 0;
    p.pkt = nullptr;
    p.pktlen = 0;
    p.type = ' ';
    p.retries = 0;
    data = p.buf + PKTHDR;
    wcount(2 | 8, 1);
    return seq;
}

int getrbuf() {
    int j = takeslot(r_pkt, rbufuse, rbufnum);
    if (j < 0) return j;
    clearslot(r_pkt[j]);
    r_pkt[j].buf[0] = '\0';
    wcount(4, 1);
    return j;
}

int freesbuf(int seq) {
    if (seq < 0 || seq >= NSEQ || !s_pkt) return -1;
    int j = sseqtbl[seq];
    if (j < 0 || j >= MAXWS) return -1;
    sseqtbl[seq] = -1;
    if (sbufuse[j]) {
        sbufuse[j] = 0;
        sbufnum++;
        wcount(2 | 8, -1);
    }
    if (s_pkt[j].buf) s_pkt[j].buf[0] = '\0';
    clearslot(s_pkt[j]);
    return 1;
}

int freerbuf(int slot) {
    if (slot < 0 || slot >= wslots || slot >= MAXWS || !r_pkt) return -1;
    pktslot &p = r_pkt[slot];
    if (p.seq >= 0 && p.seq < NSEQ && rseqtbl[p.seq] == slot) rseqtbl[p.seq] = -1;
    if (rbufuse[slot]) {
        rbufuse[slot] = 0;
        rbufnum++;
        wcount(4, -1);
    }
    clearslot(p);
    return 1;
}

void freerpkt(int seq) {
    if (seq < 0 || seq >= NSEQ) return;
    int j = rseqtbl[seq];
    if (j >= 0) freerbuf(j);
}

void dumpsbuf() { dumpbufs("SEND BUFFERS:", s_pkt, sbufuse, sbufnum); }
void dumprbuf() { dumpbufs("RECEIVE BUFFERS:", r_pkt, rbufuse, rbufnum); }

void dofast() {
    wslotr = 30;
    urpsiz = adjpkl(4000, 30, 290000);
    ptab[PROTO_K].recv_pktlen = urpsiz;
    rpsiz = urpsiz > 94 ? 94 : urpsiz;
    setprefix(1);
}
