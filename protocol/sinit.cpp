// Transaction set-up and the Send-Init exchange (see sinit.h for the string's layout).
//
// The peer's string is read through fld(), which answers "absent" for every position at
// or past the string's length, so a short or hostile string can only select defaults.
#include "protocol/sinit.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "protocol/xferdisp.h"
#include "protocol/proto.h"
#include "protocol/statemachine.h"
#include "core/tables.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "protocol/window.h"
#include "protocol/xfersettings.h"


// Gets the engine ready for a transfer and settles its parameters by trading one string with the
// peer. tinit comes first: it clears old state and makes the packet buffers. A sender then builds
// its string with rpar, and spar later applies the peer's answer; a receiver runs them the other
// way round in rinit, so that its string can echo what spar accepted. The two share their results
// through globals such as ebq, rptq, bctr and spsiz. Because either may run last, both end with
// agree, which withdraws whatever this side's string was too short to announce.
int lastspmax = 90;
char rq = 0;
int rqf = -1;
char sq = 'Y';
char ebqsent = 0;
int atcapu = 0, lpcapu = 0, swcapu = 0, rscapu = 0;
int wslotn = 1;
int streamok = 0, streamed = 0, urclear = 0, cleared = 0;
int whatru = 0, whatru2 = 0;
char whoareu[16] = "";
int sysindex = -1;
int wearealike = 0;
int autopath = 0;
char dada[32] = "";
static int mysent = 99;   // length of this side's last string (99: none sent yet)
char myinit[100] = "";
const char *const fncnam[] = {"rename", "replace", "backup",       "append",
                              "discard", "ask",    "update",       "dates-differ"};

namespace {

constexpr int NFNCNAM = 8;
constexpr int FNR_RELATIVE = 1, FNR_AUTO = 4;   // fnrpath values
constexpr int NP_RLOGIN = 6, NP_K5LOGIN_LO = 14, NP_K5LOGIN_HI = 17;   // ttnproto values

// A TCP/IP connection on which a clear channel can be offered: not rlogin, not one of
// the Kerberos login kinds.
bool tcpclear() {
    return network && nettype == 1 && ttnproto != NP_RLOGIN &&
           !(ttnproto >= NP_K5LOGIN_LO && ttnproto <= NP_K5LOGIN_HI);
}

// The "Transaction begins" lines of the verbose transaction log.
void logbegin(bool collision) {
    // Only log format 1 gets these lines; other formats skip them entirely.
    if (!tralog || tlogfmt != 1) return;
    char *now = nullptr;
    ztime(&now);
    std::string t = now ? now : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    dotlog(DEB_TEXT, "Transaction begins", t.c_str(), 0);
    dotlog(DEB_TEXT, "Global file mode:", binary ? "binary" : "text", 0);
    if (collision) {
        // A collision action outside the table is logged as entry 0, so the index into fncnam
        // stays within its 8 names.
        int a = (fncact >= 0 && fncact < NFNCNAM) ? fncact : 0;
        dotlog(DEB_TEXT, "Collision action:", fncnam[a], 0);
    }
    dotlog(DEB_LABEL, "", "", 0);
}

// The field at position i of the peer's string of length n, or -1 when it is absent.
struct peerstr {
    const unsigned char *s;
    int n;
    // Callers can pass computed positions such as k + 8 without checking the length first. With a
    // null string n is 0, so s is not read.
    int fld(int i) const { return (i >= 0 && i < n) ? s[i] : -1; }
    int num(int i, int dflt) const { return fld(i) < 0 ? dflt : unchar(fld(i)); }
};

// Positions in the string that decide what both sides use.
constexpr int P_QBIN = 6, P_CHKT = 7, P_REPT = 8, P_CAPAS = 9, P_WINDO = 10, P_WHATAMI = 17,
              P_SYSID = 18;

// The peer knows of this side only the n characters of its string: what they leave out
// must not be used here either, or the two ends disagree (a check type, repeat counts,
// streaming, names taken literally).
void agree(int n) {
    // n is a count, so position n is the first one missing. With n = 8 the string ends at CHKT:
    // the check type stands, but repeat counts, capabilities, the window and streaming are all
    // withdrawn.
    if (n <= P_QBIN) ebqflg = 0;
    if (n <= P_CHKT) bctr = 1;
    if (n <= P_REPT) rptflg = 0;
    if (n <= P_CAPAS) {
        atcapu = lpcapu = swcapu = rscapu = 0;
        // The value 2 survives because it does not depend on the CAPAS field: rpar announces it by
        // sending 'N' as QBIN.
        if (lscapu != 2) lscapu = 0;
    }
    if (n <= P_WINDO) {
        wslotn = 1;
        swcapu = 0;
    }
    if (n <= P_WHATAMI) streamok = streamed = 0;
    // Undoes whoarewe by putting back the saved name conversion and file mode. The wearealike test
    // limits this to the case where whoarewe changed them.
    if (n <= P_SYSID && wearealike) {
        wearealike = 0;
        fncnv = f_save;
        if (xfermode == 0) binary = gnf_binary = b_save;
    }
}

// Receive packets this short leave room for little data with a longer check; they take
// the one-character check, as an exchange cut short before its CHKT field does.
constexpr int SHORTDATA = 10;
// Check type 4 occupies two characters, the others as many as their number. With type 3, a length
// of 17 leaves 17 - 5 - 3 = 9 and counts as short, while 18 leaves 10 and does not.
bool shortrecv() { return rpsiz <= 94 && rpsiz - 5 - (bctr == 4 ? 2 : bctr) < SHORTDATA; }

}  // namespace

// The result depends on bctl, the check length now in force, not on bctr, which is only being
// negotiated. A length of 94 with bctl 1 gives 94 - 5 - 1 = 88. With long packets, 1000 and bctl 3
// give 995 - 3 - 3 = 989.
int maxdata() {
    if (spsiz < 0) spsiz = 90;
    int n = spsiz - 5;
    // Lengths 98 to 100 would give 93 to 95 and so be charged for the extended header; holding
    // them at 92 keeps them in the short form.
    if (spsiz >= 98 && spsiz <= 100) n = 92;
    if (!lpcapu && n > 92) n = 92;
    int r = n - bctl;
    if (n > 92) r -= 3;   // the extended header
    return r < 0 ? 10 : r;
}

// The 6 is room reserved per slot beyond the packet length. For 4 slots of 1000 in a buffer of
// 3000, 4 * 1006 is too much, so the length becomes 3000 / 4 - 6 = 744. Other protocols and a slot
// count below 1 leave the length unchanged.
int adjpkl(int len, int slots, int bufsize) {
    if (protocol != PROTO_K || slots < 1) return len;
    if (static_cast<long>(slots) * (len + 6) > bufsize) return bufsize / slots - 6;
    return len;
}

// Building the string also changes state: it fixes sq, ebqsent and rptq and may lower bctr or
// rpsiz. The early returns for a small L switch off the features whose fields are not sent. The
// result lives in dada and is overwritten by the next call.
char *rpar() {
    int L = maxdata();
    if (sprmlen > 1 && sprmlen < L) L = sprmlen;
    int i = 0;
    auto put = [&](int c) { dada[i++] = static_cast<char>(c); };
    // Records the length in mysent so that a later spar can apply the same cut again, then applies
    // it now for the case where spar has already run.
    auto done = [&]() {
        dada[i] = '\0';
        rdebu(dada, i);
        mysent = i;
        agree(i);
        return dada;
    };

    // Position 0 can express at most 94, so a longer receive length shows as '~' here and its real
    // value follows in the two extended length fields.
    put(rpsiz > 94 ? '~' : tochar(std::clamp(rpsiz, 0, 94)));
    put(tochar(std::clamp(chktimo(pkttim, 0), 0, 94)));
    put(tochar(std::clamp(mypadn, 0, 94)));
    put(ctl(mypadc));
    put(tochar(std::clamp(static_cast<int>(eol), 0, 94)));
    put(myctlq);
    if (L <= 5) {
        sq = 0;
        rqf = 0;
        ebq = 0;
        return done();
    }

    // With parity on, and a peer not yet heard or answering 'Y', this side must ask for '&'
    // itself, since data bytes cannot use the eighth bit. If the peer named a prefix, that prefix
    // is echoed to confirm it.
    if ((rqf == 1 || rqf == -1) && parity) sq = ebq = '&';
    else if (rqf == 2 && q8flag) sq = ebq;
    put(lscapu == 2 ? 'N' : sq);
    // Kept apart from sq because 'N' may have gone out instead; spar checks this value before it
    // takes a 'Y' as consent to '&'.
    ebqsent = dada[i - 1];
    if (L == 6) {
        bctr = 1;
        return done();
    }

    // Must come before CHKT is written, so that the type announced is the type used.
    if (shortrecv()) bctr = 1;
    put(bctr == 4 ? 'B' : '0' + std::clamp(bctr, 1, 3));
    if (L == 7) {
        rptflg = 0;
        return done();
    }

    // When spar has already accepted a prefix from the peer, that one is echoed; otherwise this
    // side proposes its own. A blank refuses repeat counts.
    if (!rptena) put(' ');
    else if (rptflg) put(rptq);
    else put(rptq = myrptq);
    if (L == 8) {
        atcapr = lpcapr = swcapr = rscapr = 0;
        return done();
    }

    // Bit 1 is left clear, so the string has a single CAPAS byte and the window field falls at
    // position 10. Attributes, long packets and windows add up to 8 + 2 + 4 = 14, sent as '.'.
    int caps = 0;
    if (lscapr) caps |= lscapb;
    if (atcapr) caps |= atcapb;
    if (lpcapr) caps |= lpcapb;
    if (swcapr) caps |= swcapb;
    if (rscapr) caps |= rscapb;
    put(tochar(caps));
    if (L == 9) {
        wslotr = 1;
        return done();
    }

    put(tochar(swcapr ? std::clamp(wslotr, 1, MAXWS) : 1));
    // There is no room for the extended length, so the receive length falls back to 80.
    if (L <= 11) {
        rpsiz = 80;
        return done();
    }

    if (urpsiz > 94) rpsiz = urpsiz - 1;
    // The length travels as two base-95 digits, which can hold at most 94 * 95 + 94 = 9024. For
    // example, 4000 is 42 * 95 + 10 and goes out as 'J' and '*'.
    int lx = std::clamp(rpsiz, 0, 94 * 95 + 94);
    put(tochar(lx / 95));
    put(tochar(lx % 95));
    if (L <= 15) return done();

    // These four characters fill positions 13 to 16; the peer finds WHATAMI by position, so they
    // cannot be dropped.
    put('0');
    put('_');
    put('_');
    put('_');
    if (L == 16) return done();

    int wmi = WMI_FLAG;
    if (server) wmi |= WMI_SERVER;
    if (binary) wmi |= WMI_FMODE;
    if (fncnv) wmi |= WMI_FNAME;
    if (streamrq == 1 || (streamrq == 2 && (reliable == 1 || (!local && reliable != 0))))
        wmi |= WMI_STREAM;
    if (clearrq == 1 || (clearrq == 2 && (tcpclear() || inserver))) wmi |= WMI_CLEAR;
    put(tochar(wmi));

    // Eighteen characters are already in dada, so its 32 bytes take an id of at most 11: 18 + 1 +
    // 11 + 1, plus the terminator. A longer or empty id ends the string after WHATAMI.
    const char *id = vxsysid ? vxsysid : "";
    int n = static_cast<int>(strlen(id));
    // The id must fit both the limit and dada, with WHATAMI2 and the terminator after it.
    if (L - 18 < n + 1 || n < 1 || n > 15 || i + 1 + n + 2 > static_cast<int>(sizeof dada))
        return done();
    put(tochar(n));
    for (int j = 0; j < n; j++) put(id[j]);
    if (L < i + 1) return done();

    int wmi2 = WMI_FLAG;
    if (xfermode == 1) wmi2 |= WMI2_XMODE;
    if (recursive > 0) wmi2 |= WMI2_RECU;
    put(tochar(wmi2));
    done();
    // Reached only when WHATAMI2 was written, so a shortened string leaves the earlier myinit in
    // place.
    vxstrncpy(myinit, dada, sizeof myinit);
    return dada;
}

// The order of the steps matters: prefixing is settled before locking shifts, which need it, the
// packet length before the window, which may cut it, and both before streaming, which restores the
// full length.
int spar(const char *d) {
    int L = (d && rln > 0) ? rln : 0;
    if (rprmlen > 1 && rprmlen < L) L = rprmlen;
    const peerstr p{reinterpret_cast<const unsigned char *>(d), L};

    whoareu[0] = '\0';
    whatru = whatru2 = 0;
    streamok = 0;
    streaming = 0;

    // Send length: a MAXL field holds 0..94; anything else is a damaged or hostile value.
    int x = std::min(p.num(0, 80), 94);
    // Covers both an absent field and a value too small to be a usable length.
    if (x <= 9) x = 80;
    // A length fixed by the user is a ceiling: the peer can lower it but not raise it.
    if (!spsizf) spsiz = x;
    else if (x < spsizr) spsiz = x;
    spmax = spsiz;

    timint = timef ? rtimo : std::min(p.num(1, rtimo), 94);
    timint = chktimo(timint, timef);

    npad = std::clamp(p.num(2, 0), 0, 94);
    padch = static_cast<char>(p.fld(3) < 0 ? 0 : ctl(p.fld(3)));
    // npad is at most 94, so this loop and the terminator after it write no further than
    // padbuf[94].
    for (int j = 0; j < npad; j++) padbuf[j] = static_cast<char>(dopar(padch));
    padbuf[npad] = '\0';

    x = p.num(4, 13);
    // The packet terminator has to be a control character; zero or a value above 31 becomes
    // carriage return.
    seol = static_cast<char>((x == 0 || x > 31) ? 13 : x);
    ctlq = static_cast<char>(isprefix(p.fld(5)) ? p.fld(5) : '#');

    rq = static_cast<char>(p.fld(6) < 0 ? 0 : p.fld(6));
    rqf = p.fld(6) == 'Y' ? 1 : (isprefix(p.fld(6)) ? 2 : 0);
    if (rqf == 0) {
        ebqflg = 0;
    } else if (rqf == 1) {
        // The peer's 'Y' only agrees to what it was offered. '&' is used if this side sent it, or
        // has sent nothing yet and rpar will still do so.
        if (parity && (ebqsent == 0 || ebqsent == '&')) {
            ebqflg = 1;
            ebq = '&';
        }
    } else {
        // The peer's prefix is accepted if this side left the choice open with 'Y' or named the
        // same character. A peer that asks for prefixing implies a path that does not carry eight
        // bits, so parity is turned on here if it was off.
        ebqflg = (sq == ebq || sq == 'Y') ? 1 : 0;
        if (ebqflg) {
            ebq = rq;
            if (!parity) parity = ttprty = 's';
        }
    }
    if (lscapu == 2) {
        ebqflg = 0;
        ebq = 'N';
    }

    x = p.fld(7);
    bctr = x == 'B' ? 4 : ((x >= '1' && x <= '4') ? x - '0' : 1);

    rptflg = 0;
    x = p.fld(8);
    if (x >= 0 && rptena) {
        // In an answer to this side's string the peer must repeat myrptq exactly, or repeat counts
        // stay off. In a peer's opening string a valid prefix is adopted, and rpar then echoes it.
        if (rcvtyp == 'Y') {
            rptflg = (x == static_cast<unsigned char>(myrptq)) ? 1 : 0;
        } else if (isprefix(x)) {
            rptflg = 1;
            rptq = static_cast<char>(x);
        }
    }

    // Capabilities; k ends on the last CAPAS byte (the one without the continuation bit).
    atcapu = lpcapu = swcapu = rscapu = 0;
    if (lscapu != 2) lscapu = 0;
    int k = 9;
    if (L >= 10) {
        int c = unchar(p.fld(9));
        // A capability comes into use only when the peer announced it and this side requested it.
        atcapu = (c & atcapb) && atcapr;
        lpcapu = (c & lpcapb) && lpcapr;
        swcapu = (c & swcapb) && swcapr;
        rscapu = (c & rscapb) && rscapr;
        if (lscapu != 2) lscapu = ((c & lscapb) && lscapr && ebqflg) ? 1 : 0;
        while (k < L - 1 && (unchar(p.fld(k)) & 1)) k++;
        // Later fields are located relative to k, so moving it to the end makes them all read as
        // absent. If two CAPAS bytes are present, k is 10 and the window field is at position 11.
        if (unchar(p.fld(k)) & 1) k = L;   // continued past the end: nothing follows
    }

    if (lpcapu && p.fld(k + 2) >= 0 && p.fld(k + 3) >= 0) {
        // Reverses the coding in rpar: 'J' and '*' give 42 * 95 + 10 = 4000. If either byte is
        // missing, the short length from position 0 stays.
        long n = static_cast<long>(unchar(p.fld(k + 2))) * 95 + unchar(p.fld(k + 3));
        if (n > MAXSP) n = MAXSP;
        spsiz = spsizf ? std::min(static_cast<long>(spsizr), n) : n;
        if (spsiz > MAXSP) spsiz = MAXSP;
        if (spsiz <= 9) spsiz = 80;
    }

    spmax = lastspmax = spsiz;
    // Slow start lowers only the current length; spmax and lastspmax keep the negotiated one.
    if (slostart && spsiz > 499) spsiz = 244;
    timint = chktimo(timint, timef);

    // Window: only with a peer that announced sliding windows.
    if (swcapr) {
        if (p.fld(k + 1) >= 0 && swcapu) {
            wslotn = std::clamp(std::min(unchar(p.fld(k + 1)), wslotr), 1, MAXWS);
            if (wslotn > 1) {
                swcapu = 1;
                // A retry limit smaller than the window is raised past it: 10 with a window of 20
                // becomes 21.
                if (maxtry < wslotn) maxtry = wslotn + 1;
            }
        } else {
            wslotn = 1;
            swcapu = 0;
        }
        if (wslotn > 1) {
            // Fits spmax rather than spsiz, which slow start may already have reduced, so the
            // longest length reached later also fits the send buffer.
            int y = adjpkl(spmax, wslotn, bigsbsiz);
            if (y < spmax) {
                spmax = lastspmax = spsiz = y;
                if (slostart && spsiz > 499) spsiz = 244;
            }
        }
    }

    if (p.fld(k + 8) >= 0) {
        whatru = unchar(p.fld(k + 8));
        if (whatru & WMI_FLAG) {
            bool remote2 = reliable == 2 && !local && !ttnetops.comport();
            if ((whatru & WMI_STREAM) &&
                (streamrq == 1 || (streamrq == 2 && (reliable == 1 || remote2 || inserver)))) {
                streamok = 1;
                // Streaming starts at the full length, so the slow-start cut made above is taken
                // back.
                slostart = 0;
                spsiz = lastspmax;
            }
            streamed = streamok;
            if (clearrq == 1 || (clearrq == 2 && ((tcpclear() && !ttnetops.comport()) || inserver)))
                urclear = (whatru & WMI_CLEAR) ? 1 : 0;
            if (urclear) setprefix(3);
            cleared = urclear;
        }
    }

    int n = -1;
    if (p.fld(k + 9) >= 0) {
        n = unchar(p.fld(k + 9));
        // Checking that the id's last byte is present proves the whole id is, so the copy stays
        // inside the string, and 15 characters leave room for the terminator.
        if (n >= 1 && n <= 15 && p.fld(k + 9 + n) >= 0) {
            memcpy(whoareu, p.s + k + 10, n);
            whoareu[n] = '\0';
            sysindex = getsysix(whoareu);
        }
        // WHATAMI2 follows the id directly: with k = 9 and an id of 2 characters it is at position
        // 21. An absent id length leaves n at -1, but then position k + 9 is absent too.
        x = p.fld(k + 10 + n);
        if (x >= 0) {
            whatru2 = unchar(x);
            if (whatru2 & WMI_FLAG) {
                // Only a server takes its transfer mode from the peer; a client keeps its own.
                if (server) xfermode = (whatru2 & WMI2_XMODE) ? 1 : 0;
                if ((whatru2 & WMI2_RECU) && fnrpath == FNR_AUTO) {
                    fnrpath = FNR_RELATIVE;
                    // Remembers that the peer, not the user, changed fnrpath, so that the next
                    // tinit can put it back to automatic.
                    autopath = 1;
                }
            }
        }
    }

    if (sysindex >= 0 && sysindex < nxxsysids) {
        dotlog(DEB_TEXT, "Remote system type: ", sysidlist[sysindex].name, 0);
        if (sysindex > 0) whoarewe();
        // Runs after setprefix(3), so these bytes end up marked for prefixing whatever that call
        // chose.
        if (!strcmp(whoareu, "D7")) {
            // That system takes these bytes as controls even inside packets.
            for (int b : {3, 14, 15, 17, 19, 24, 25, 141, 145, 147}) ctlp[b] = 1;
        }
    }
    // For a sender the string has already gone out, so values just read must be cut to what it
    // announced. On a receive after a full tinit, mysent is still 99 and this changes nothing.
    agree(mysent);
    sdebu(rln);
    numerrs = 0;
    return 0;
}

void whoarewe() {
    wearealike = 0;
    if (!whoareu[0]) return;
    const char *me = vxsysid ? vxsysid : "";
    // The ids "L3" and "N3" count as alike whatever this side's own id is.
    if (!strcmp(whoareu, me) || !strcmp(whoareu, "L3") || !strcmp(whoareu, "N3")) {
        wearealike = 1;
        fncnv = 0;
        // Binary is forced only when xfermode is 0; otherwise the current file mode stands.
        if (xfermode == 0) binary = gnf_binary = 1;
    }
}

void pktinit() {
    pktnum = 0;
    winlo = 0;
}

void resetc() {
    rptn = 0;
    flco = flci = tlci = tlco = 0;
    fsecs = fpfsecs = 0;
    tfc = 0;
    ccp = ccu = 0;
    rpackets = spackets = 0;
    crunched = 0;
    wcur = wmax = 0;
    retrans = 0;
    timeouts = 0;
    peakcps = 0;
    // fsize survives the reset while bit 2 of what is set.
    if (!(what & 2)) fsize = -1;
}

// A negative result from a buffer call is returned at once, before lsstate and the receive path
// are reset, so the caller must not go on with the transaction.
int tinit(int full) {
    epktmsg[0] = '\0';
    fatalio = epktrcvd = epktsent = 0;
    ofperms[0] = '\0';
    diractive = 0;
    interrupted = 0;
    if (server) {
        moving = 0;
        pipesend = 0;
    }
    bestlen = maxsend = 0;
    streamok = streaming = 0;
    retrans = autopar = sndtyp = 0;
    xflg = 0;
    memstr = 0;
    memptr = nullptr;
    funcstr = 0;
    funcptr = nullptr;
    // Goes back to the saved file mode, because whoarewe may have changed it for the previous
    // peer; fncnv is restored below for the same reason.
    binary = gnf_binary = b_save;

    // Without full, what an earlier exchange settled stays in force, including spsiz, the prefixes
    // and the peer's id.
    if (full) {
        myinit[0] = '\0';
        mysent = 99;
        bctl = bctu = 1;   // Send-Init packets always carry a type-1 check
        rqf = -1;
        ebq = '&';
        ebqflg = 0;
        ebqsent = 0;
        sq = 'Y';
        spsiz = spsizr;
        whoareu[0] = '\0';
        wslots = wslotn = 1;
        justone = 0;
        sysindex = -1;
        wearealike = 0;
        what = 1;
    }

    filnam[0] = '\0';
    pktnum = 0;
    fncnv = f_save;
    discard = czseen = cxseen = 0;
    spktl = 0;
    nakstate = 0;
    numerrs = 0;
    idletmo = 0;

    // A waiting server uses its idle limit if one is set, otherwise its own command timeout.
    if (server) timint = srvidl > 0 ? srvidl : srvtim;
    else timint = chktimo(rtimo, timef);
    if (rttflg && timint > 0) rttinit();
    else rcvtimo = timint;

    winlo = 0;
    // One send slot is enough here because no window has been agreed yet. The buffers must exist
    // before getsbuf can claim slot 0.
    int x = mksbuf(1);
    if (x < 0) return x;
    x = getsbuf(0);
    if (x < 0) return x;
    dumpsbuf();
    x = mkrbuf(wslots);
    if (x < 0) return x;

    lsstate = 0;
    if (autopath) {
        fnrpath = FNR_AUTO;
        autopath = 0;
    }
    return 0;
}

void rinit(const char *d) {
    logbegin(true);
    filrej = filcnt = 0;
    // spar has to run before rpar, whose answer repeats the prefixes, check type and capabilities
    // chosen here. The log lines above therefore show the file mode before the peer's id could
    // change it.
    spar(d);
    ack1(rpar());
}

int sipkt(char type) {
    ttflui();
    if (!sendipkts && type == 'I') {
        // As if acknowledged, but with no parameters: the last packet read says nothing.
        static char none[1] = "";
        rdatap = none;
        // With a length of zero, a following spar takes the default for every field.
        rln = 0;
        sstate = 'Y';
        return 0;
    }
    // A buffer is claimed only if this packet number has none, so a repeated call reuses the one
    // it holds.
    if (sseqtbl[pktnum] < 0) {
        winlo = pktnum;
        getsbuf(pktnum);
    }
    const char *s = rpar();
    return spack(type, pktnum, static_cast<int>(strlen(s)), s);
}

int xsinit() {
    // Gives back the received packet's buffer before packet 0 is sent again.
    freerpkt(0);
    return resend(0);
}

int sinit() {
    filcnt = filrej = 0;
    fnlist();

    // s is used only to name the request in the log when no file can be sent; gnfile finds the
    // files on its own.
    const char *s = "";
    if (nfils < 0) {
        // A server's GET decided for itself (sgetinit) whether "!" names a command.
        if (!server && usepipes && protocol == PROTO_K && cmarg && *cmarg == '!') {
            pipesend = 1;
            cmarg++;
        }
        s = cmarg ? cmarg : "";
    } else if (filefile) {
        s = filefile;
    } else if (calibrate) {
        s = "Calibration";
    } else if (nfils > 0 && cmlist && cmlist[0]) {
        s = cmlist[0];
    }

    int x = gnfile();
    // A plain 0 gives no reason, so gnferror supplies it: -3 there is reported as "Read access
    // denied".
    if (x == 0) x = gnferror;
    if (x < 1) {
        const char *msg;
        switch (x) {
        case -6: msg = "No files meet selection criteria"; break;
        case -5: msg = "Too many files match wildcard"; break;
        case -4: msg = "Cancelled"; break;
        case -3: msg = "Read access denied"; break;
        case -2: msg = "File is not readable"; break;
        default: msg = iswild(filnam) ? "No files match" : "File not found"; break;
        }
        // The message goes where someone can see it: to the client as an error packet, to the
        // terminal of a remote-side program, or to the local screen. A local program in the
        // background leaves it only in the log.
        if (server) {
            errpkt(msg);
        } else if (!local) {
            interrupted = 1;
            vxxprintf("?%s\r\n", msg);
        } else if (displa && !backgrd) {
            vxscreen(SCR_ERROR, 0, 0, msg);
        }
        dotlog(DEB_TEXT, s, msg, 0);
        freerpkt(0);
        return 0;
    }

    // The delay gives a user at a terminal time to go back to the local program; a pipe
    // or socket has nobody to wait for.
    if (!local && !server && vxdelay > 0 && ttyfd >= 0 && isatty(ttyfd)) msleep(vxdelay * 1000);
    // The old receive buffer is released after the delay, just before the S packet goes out.
    freerpkt(0);
    sipkt('S');
    logbegin(false);
    return 1;
}

// ---- Send-Init parameter dumps for the debug log ----------------------------------------

namespace {
struct parmrec {
    const char *label;
    long value;
};

// The records one by one, as long as the debug log stays on.
void parmdump(const char *label, const char *data, int n, std::initializer_list<parmrec> recs) {
    if (!deblog) return;
    if (n < 0) n = 0;
    // Stops at a null byte as well as at n, so a missing terminator cannot carry the read past the
    // data.
    std::string text = data ? std::string(data, strnlen(data, static_cast<size_t>(n))) : "";
    dodebug(DEB_TEXTNUM, label, text.c_str(), n);
    for (const auto &r : recs) {
        // Tested again for each record because the log may go off during the dump.
        if (!deblog) return;
        dodebug(DEB_NUM, r.label, "", r.value);
    }
}

// Avoids negative numbers in the log for bytes above 127 where char is signed.
long uc(char c) { return static_cast<unsigned char>(c); }
}  // namespace

// spar calls this after agree, so the values shown are those left after the cut.
void sdebu(int n) {
    if (!deblog) return;
    parmdump("spar: data", rdatap, n,
             {{" spsiz ", spsiz},   {" timint", timint},  {" npad  ", npad},
              {" padch ", uc(padch)}, {" seol  ", uc(seol)}, {" ctlq  ", uc(ctlq)},
              {" ebq   ", uc(ebq)},  {" ebqflg", ebqflg},  {" bctr  ", bctr},
              {" rptq  ", uc(rptq)}, {" rptflg", rptflg},  {" lscapu", lscapu},
              {" atcapu", atcapu},   {" lpcapu", lpcapu},  {" swcapu", swcapu},
              {" wslotn", wslotn},   {" whatru", whatru}});
}

void rdebu(const char *data, int n) {
    if (!deblog) return;
    // A byte the string is too short to hold shows as -1.
    auto byte = [&](int i) -> long { return data && i < n ? uc(data[i]) : -1; };
    constexpr int capas = 9;   // where the capability bytes begin
    // The first record is the length as announced in position 0, the last the full one: a receive
    // length of 4000 shows as 94 and 4000.
    parmdump("rpar: data", data, n,
             {{" rpsiz ", byte(0) < 0 ? -1 : byte(0) - 32},
              {" rtimo ", rtimo},
              {" mypadn", mypadn},
              {" mypadc", uc(mypadc)},
              {" eol   ", uc(eol)},
              {" ctlq  ", uc(ctlq)},
              {" sq    ", uc(sq)},
              {" ebq   ", uc(ebq)},
              {" ebqflg", ebqflg},
              {" bctr  ", bctr},
              {" rptq  ", byte(8)},
              {" rptflg", rptflg},
              {" capas ", capas},
              {" bits  ", byte(capas)},
              {" lscapu", lscapu},
              {" atcapu", atcapu},
              {" lpcapu", lpcapu},
              {" swcapu", swcapu},
              {" wslotr", wslotr},
              {" rpsiz(extended)", rpsiz}});
}
