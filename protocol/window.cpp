// Windows, acknowledgements, retransmission and adaptive timeouts (see window.h).
//
// input() is one loop: each round it either delivers (a packet at winlo, an ACK that
// moves winlo, a start letter, 'E' or 'q') or answers what it read (NAK, resend, re-ACK)
// and reads again.  Every round reads the line or ends, so a peer can keep it busy only
// by sending.
#include "protocol/window.h"

#include <chrono>
#include <cstring>
#include <string>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "protocol/xferdisp.h"
#include "protocol/statemachine.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "protocol/sinit.h"


int numerrs = 0;
int timeouts = 0;
int crunched = 0;
int bestlen = 0;
int rcvtyp = 0;
int idletmo = 0;
int rttdelay = 0, pktintvl = 0, rttstddev = 0, rttvariance = 0, rttsamples = 0;
int prevz = 0, prevr = 0;

namespace {

constexpr int DRAIN_SECS = 60;   // a peer that never stops sending cannot hold the drain

int nextseq(int n) { return (n + 1) % NSEQ; }

// The exit-status bits of a failure: the activity, or 1 when there is none.
void failstatus() { xitsta |= (what & 15) ? (what & 15) : 1; }

// The send slot of n, or nullptr.
pktslot *sslot(int n) {
    if (n < 0 || n >= NSEQ || !s_pkt) return nullptr;
    int k = sseqtbl[n];
    return (k >= 0 && k < MAXWS) ? &s_pkt[k] : nullptr;
}

// n was NAKed already: it has a send slot with a retry counted.
bool nakked(int n) {
    const pktslot *p = sslot(n);
    return p && p->retries > 0;
}

// n has arrived and waits in a receive slot.
bool received(int n) { return rseqtbl[n] >= 0; }

// A timeout or NAK of a data packet: the packet length is halved from that packet's.
void cutlen(int n) {
    const pktslot *p = sslot(n);
    if (!p || p->type != 'D') return;
    int x = (p->pktlen + 8) / 2;
    spsiz = x < 20 ? 20 : x;
}

// An ACK of a data packet lets the packet length grow again.
void adaptlen(const pktslot &p) {
    if (spsiz > bestlen) bestlen = spsiz;
    if (p.retries == 0) {
        int x = p.pktlen + 8 < spmax ? p.pktlen + 8 : spmax;
        if (x > bestlen) bestlen = x;
    }
    if (slostart && maxsend <= spmax && rpackets <= 10 && numerrs == 0) {
        spsiz *= 2;
    } else if (spackets > 5) {
        if (spsiz < bestlen - 8)
            spsiz += (bestlen - spsiz) / 3;
        else if (spackets > 6 && spackets % (wslots + 1) == 0 && bestlen < spmax - 8 &&
                 spsiz < spmax)
            spsiz += (spmax - bestlen) / 3;
    }
    if (spsiz > spmax) spsiz = spmax;
}

// A read that came back interrupted or with the line gone.
int lost(int x, bool receiving) {
    const char *m = x == -3 ? (receiving ? "FAILED - Connection lost" : "Connection lost")
                            : (receiving ? "FAILED - Interrupted" : "Interrupted");
    vxscreen(SCR_PT, 'q', 0, m);
    if (x == -3) dologend();
    return 'q';
}

// A packet, skipping this side's own echoes.
int readpkt() {
    int x;
    do {
        if (intr_pending()) return -2;
        x = rpack();
    } while (x == 'e');
    return x;
}

// What both directions make of a read that ended the exchange: the input to deliver, or 0
// when the packet is the caller's to handle.
int badread(int x, bool receiving) {
    switch (x) {
    case 'z':
        epktrcvd = 1;
        errpkt("User cancelled.");
        return 'E';
    case -2:
    case -3: return lost(x, receiving);
    case -1: errpkt("Receive window full"); return 'E';
    default: break;
    }
    if (streaming && (x == 'Q' || x == 'T')) {
        crunched++;
        errpkt("Transmission error on reliable link.");
        return 'E';
    }
    return x == 'E' ? 'E' : 0;
}

// The result of a NAK or resend that hit the retry limit or the line: 0 to read on, or
// the input to deliver.
int retryfail(int r, const char *msg) {
    if (r == -1) {
        errpkt(msg);
        return 'E';
    }
    if (r < -1) {
        fatalio = 1;
        return 'q';
    }
    return 0;
}

// The stored packet without its end character, for the packet log.
int loglen(const pktslot &p) {
    int n = p.pktlen;
    while (n > 0) {
        int c = p.pkt[n - 1] & 0x7F;
        if (c != (seol & 0x7F) && c != '\n' && c != '\0') break;
        n--;
    }
    return n;
}

// One round of the receiver: the input to deliver, or 0 to read again.
int rcvround() {
    if (wslots > 1) {
        int k = rseqtbl[winlo];
        if (k >= 0 && r_pkt[k].seq == winlo && r_pkt[k].type != ' ') {
            rsn = winlo;
            rdatap = r_pkt[k].pkt;
            rln = r_pkt[k].pktlen;
            return r_pkt[k].type;
        }
    }
    int x = readpkt();
    if (int r = badread(x, true)) return r;
    if (x == 'Q') {
        crunched++;
        numerrs++;
        rcvtimo++;
        int n = winlo;
        for (int i = 0; i < wslots; i++) {
            int m = (winlo + i) % NSEQ;
            if (!received(m) && !nakked(m)) {
                n = m;
                break;
            }
        }
        return retryfail(nack(n), "Too many retries.");
    }
    if (x == 'T') {
        if (server && srvidl > 0) {
            idletmo = 1;
            return 'q';
        }
        rcvtimo++;
        timeouts++;
        int c = ttchk();
        if (c > 0) return 0;
        if (c < 0) {
            dologend();
            fatalio = 1;
            return 'q';
        }
        return retryfail(nack(winlo), "Too many retries.");
    }
    if (rsn == winlo) {
        if (rttflg && timint) getrtt(nakstate, rsn);
        return x;
    }
    if (rsn < 0 || rsn >= NSEQ || rseqtbl[rsn] < 0) {
        errpkt("Sliding windows protocol error.");
        return 'E';
    }
    int w = chkwin(rsn, winlo, wslots);
    if (w == 1) {
        // The peer missed this side's ACK of it.
        if (!streaming) {
            int r = resend(rsn);
            if (r < -1) return retryfail(r, "");
        }
        freerpkt(rsn);
        return 0;
    }
    if (w != 0) freerpkt(rsn);
    if (streaming) {
        errpkt("Sequence error on reliable link.");
        return 'E';
    }
    if (rbufnum > 0) {
        for (int i = 0; i < wslots; i++) {
            int m = (winlo + i) % NSEQ;
            if (m == rsn) break;
            if (!received(m) && !nakked(m)) return retryfail(nack(m), "Too many retries.");
        }
        return 0;
    }
    return retryfail(nack(winlo), "Too many retries.");
}

// One round of the sender: the input to deliver, or 0 to read again.  *nak2 is set when a
// NAK for the packet after the current one is to be taken as a NAK of the current one.
int sndround(bool *nak2) {
    int x;
    if (*nak2) {
        *nak2 = false;
        rsn = pktnum;
        x = 'N';
    } else if (streaming && sndtyp == 'D') {
        rsn = winlo;
        x = 'Y';
        if (chkint() < 0) x = 'z';
        else if (ttchk() > bctu + 4) x = readpkt();
    } else {
        if (wslots > 1 && sacktbl[winlo]) {
            sacktbl[winlo] = 0;
            rsn = winlo;
            winlo = nextseq(winlo);
            return 'Y';
        }
        x = readpkt();
    }
    if (int r = badread(x, false)) return r;
    if (x == 'Q') {
        crunched++;
        numerrs++;
        return retryfail(resend(winlo), "Too many retries");
    }
    if (x == 'T') {
        timeouts++;
        numerrs++;
        int r = retryfail(resend(winlo), "Too many retries");
        if (r) return r;
        cutlen(winlo);
        return 0;
    }
    if (x == 'Y') {
        int w = chkwin(rsn, winlo, wslots);
        if (w == 0) {
            if (spackets <= 3) numerrs = 0;
            sacktbl[rsn]++;
            const pktslot *p = sslot(rsn);
            if (p && p->type == 'D') adaptlen(*p);
            getrtt(nakstate, rsn);
            freerpkt(rsn);
            freesbuf(rsn);
            if (rsn == winlo) {
                sacktbl[winlo] = 0;
                winlo = nextseq(winlo);
                return 'Y';
            }
            return 0;
        }
        freerpkt(rsn);
        if (w == 1 && wslots == 1) {
            numerrs++;
            return retryfail(resend(winlo), "Too many retries");
        }
        return 0;
    }
    if (x == 'N') {
        numerrs++;
        if (streaming) {
            errpkt("NAK received on reliable link.");
            return 'E';
        }
        cutlen(rsn);
        freerpkt(rsn);
        int w = chkwin(rsn, winlo, wslots);
        int r = 0;
        if (w == 0) {
            const pktslot *p = sslot(rsn);
            r = resend((p && p->pktlen > 0) ? rsn : winlo);
        } else if (rsn == nextseq(pktnum)) {
            if (wslots > 1) {
                r = resend(winlo);
            } else {
                const pktslot *p = sslot(pktnum);
                if (pktnum == 0 && p && (p->type == 'S' || p->type == 'I')) r = resend(0);
                else *nak2 = true;
            }
        } else if (w == 1) {
            errpkt("NAK out of window");
            return 'E';
        }
        return retryfail(r, "Too many retries");
    }
    if (rsn == winlo) return x;
    if (rsn >= 0 && rsn < NSEQ) freerpkt(rsn);
    return 0;
}

}  // namespace

int chkwin(int n, int lo, int slots) {
    if (n < 0 || n >= NSEQ || lo < 0 || lo >= NSEQ) return -2;
    if (slots < 1) slots = 1;
    if (slots > MAXWS) slots = MAXWS;
    int ahead = (n - lo + NSEQ) % NSEQ;
    if (ahead < slots) return 0;
    int behind = (lo - n + NSEQ) % NSEQ;
    if (behind >= 1 && behind <= slots) return 1;
    return -1;
}

int input() {
    if (sstate) {
        int c = static_cast<unsigned char>(sstate);
        sstate = 0;
        numerrs = 0;
        rcvtyp = c;
        return c;
    }
    int type = 0;
    bool nak2 = false;
    while (!type) {
        // Bytes already read show the line is there; the system is asked only when the
        // read buffer is empty.
        if (ttpeek() <= 0 && ttchk() < 0) {
            fatalio = 1;
            type = 'q';
            break;
        }
        type = nakstate ? rcvround() : sndround(&nak2);
    }
    if (wslotn == 1 && !streaming) ttflui();
    if (type == 'E') failstatus();
    rcvtyp = type;
    return type;
}

int nxtpkt() {
    int n = nextseq(pktnum);
    if (!streaming && chkwin(n, winlo, wslots) != 0) return -2;
    if (getsbuf(n) < 0) return -1;
    pktnum = n;
    return 0;
}

int ackns(int n, const char *text) {
    if (n < 0 || n >= NSEQ) return -1;
    if (!text) text = "";
    freesbuf(n);
    getsbuf(n);
    int x = spack('Y', n, static_cast<int>(strlen(text)), text);
    if (n == winlo) {
        freerpkt(n);
        freesbuf(n);
        winlo = nextseq(winlo);
    }
    return x < 0 ? x : 0;
}

int ack() { return ackns(winlo, ""); }
int ackn(int n) { return ackns(n, ""); }
int ack1(const char *text) { return ackns(winlo, text ? text : ""); }

int fastack() {
    dontsend = 1;
    int x = ackns(winlo, "");
    dontsend = 0;
    return x;
}

int nack(int n) {
    if (n < 0 || n >= NSEQ) return 0;
    if (!sslot(n) && getsbuf(n) < 0) return 0;
    pktslot *p = sslot(n);
    if (!p) return 0;
    if (maxtry > 0 && p->retries > maxtry) return -1;
    p->retries++;
    return spack('N', n, 0, "");
}

int resend(int n) {
    if (n < 0 || n >= NSEQ) return 0;
    pktslot *p = sslot(n);
    if (p && chkwin(n, winlo, wslots) == 0) {
        if (p->pktlen <= 0 || !p->pkt) {
            if (!nakstate) return 0;
            retrans++;
            int x = nack(n);
            if (x == -1) failstatus();
            return x < 0 ? x : p->retries;
        }
        if (maxtry > 0 && p->retries > maxtry) {
            failstatus();
            return -1;
        }
        p->retries++;
        if (timint > 0) srttbl[n] = gtimer();
        if (npad > 0) ttol(padbuf, npad);
        int x = ttol(p->pkt, p->pktlen);
        if (x < 0) return x;
        retrans++;
        vxscreen(SCR_PT, '%', pktnum, "(resend)");
        if (pktlog) logpkt('S', n, pktmask(p->pkt, loglen(*p)).c_str(), loglen(*p));
        return p->retries;
    }
    if (nakstate && chkwin(n, winlo, wslots) == 1) {
        int x;
        if (n == 0 && spackets < 63 && myinit[0]) {
            int su = bctu, sl = bctl;
            bctu = bctl = 1;
            x = ackns(0, myinit);
            bctu = su;
            bctl = sl;
            logpkt('#', 0, "<reconstructed>", 0);
        } else {
            x = ackns(n, "");
        }
        // A re-ACK is never resent: keep its slot free for the window.
        freesbuf(n);
        retrans++;
        vxscreen(SCR_PT, '%', pktnum, "Retransmission");
        return x < 0 ? x : 0;
    }
    return 0;
}

void errpkt(const char *msg) {
    if (!msg) msg = "";
    int wasstreaming = streaming;
    czseen = 1;
    state = 0;
    dotlog(DEB_TEXT, "Protocol Error:", msg, 0);
    vxscreen(SCR_ERROR, 0, 0, msg);

    // Encode into the slot of pktnum itself, never over another slot's stored packet.
    pktslot *slot = sslot(pktnum);
    bool room = slot ? true : getsbuf(pktnum) >= 0;
    if (slot) data = slot->buf + PKTHDR;
    int len = room && data ? encstr(msg) : -1;
    int sent;
    if (len >= 0) {
        sent = spack('E', pktnum, len, data);
    } else {
        // Not encodable here: the text goes as it is, cut to what one packet holds.
        std::string t(msg);
        if (t.size() > 80) t.resize(80);
        sent = spack('E', pktnum, static_cast<int>(t.size()), t.c_str());
    }
    if (msg != epktmsg) vxstrncpy(epktmsg, msg, sizeof pktmsgbuf);
    epktsent = 1;

    clsif();
    clsof(1);

    if (streaming) {
        streaming = 0;
        rcvtimo = timint = rtimo;
    }

    if ((what & 4) && !(server && !justone) && (wslots > 1 || wasstreaming)) {
        vxscreen(SCR_ST, SCRST_MESSAGE, 0, "Draining incoming packets, wait...");
        if (sent >= 0) {
            using clk = std::chrono::steady_clock;
            auto start = clk::now();
            int took = 1;
            while (clk::now() - start < std::chrono::seconds(DRAIN_SECS)) {
                msleep(50);
                rcvtimo = took < 1 ? 1 : took;
                auto t0 = clk::now();
                int x = rpack();
                double secs = std::chrono::duration<double>(clk::now() - t0).count();
                took = static_cast<int>(secs + 0.5);
                if (x == 'T' || x == 'z' || x < 0 || intr_pending()) break;
                vxscreen(SCR_PT, static_cast<char>(x), rsn, "");
                if (rsn >= 0 && rsn < NSEQ) freerpkt(rsn);
            }
        }
        vxscreen(SCR_ST, SCRST_MESSAGE, 0, "Drain complete.");
    }
    if (what & 15) xitsta |= what & 15;
    success = 0;
}

void rttinit() {
    rttsamples = rttvariance = 0;
    rttdelay = pktintvl = rttstddev = timint * 1000;
    for (int i = 0; i < NSEQ; i++) srttbl[i] = rrttbl[i] = -1;
    rcvtimo = timint;
}

int getrtt(int receiving, int n) {
    rcvtimo = timint;
    if (!timint) return 0;
    if (!rttflg) return -1;
    if (spackets < 4) {
        prevz = 0;
        prevr = rcvtimo;
        return 0;
    }
    if (n < 0 || n >= NSEQ) return -1;
    int m = n == 0 ? NSEQ - 1 : n - 1;
    int z, rtt;
    if (receiving) {
        if (rrttbl[n] < 0 || rrttbl[m] < 0 || srttbl[m] < 0) return -1;
        z = rrttbl[n] - rrttbl[m] + 1;
        rtt = rrttbl[n] - srttbl[m];
    } else {
        if (rrttbl[n] < 0 || rrttbl[m] < 0 || srttbl[n] < 0) return -1;
        z = rrttbl[n] - rrttbl[m];
        rtt = rrttbl[n] - srttbl[n];
    }
    z = z > 0 ? z * 1000 : 500;
    rttdelay = rtt > 0 ? rtt * 1000 : 500;

    int t = static_cast<int>(((prevz + 2.0 * z) / 3.0 * 2.66) / 1000.0 + 0.5);
    int cap = 3 * ((rttdelay + 500) / 1000);
    if (t > cap) t = cap;
    if (t < 1) t = 1;
    if (mintime > 0 && t < mintime) t = mintime;
    if (maxtime > 0 && t > maxtime) t = maxtime;
    if (t == prevr - 1) t = prevr;   // one second less is noise: keep the longer timeout
    rcvtimo = t;
    prevz = z;
    prevr = rcvtimo;
    return 0;
}

int chktimo(int timo, int forced) {
    if (streaming) return 0;
    if (forced || network) return timo;
    long bps = ttgspd();
    long cps = bps / 10;
    if (cps <= 0) return timo;
    long len = spmax > urpsiz ? spmax : urpsiz;
    long need = static_cast<long>(timo) * cps;
    if (need - need / 10 >= len) return timo;
    long secs = len / cps;
    long x = secs + (secs / 10 > 2 ? secs / 10 : 2);
    return timo < x ? static_cast<int>(x) : timo;
}
