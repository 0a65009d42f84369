// The Send-Init exchange: this side's string, the reading of a peer's, and what two sides
// with given settings agree on (both ends run here in turn, on the same globals).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

namespace {

// The settings that decide a side's parameters; the defaults are the program's.
struct sidecfg {
    int bctr = 3;
    int wslotr = 30;
    int urpsiz = 4095;
    int spsizr = 90;
    int spsizf = 0;
    int parity = 0;
    int rptena = 1;
    int streamrq = 2;
    int reliable = 2;
    int local = 1;
    int lpcapr = 1;
    int swcapr = 1;
    int slostart = 1;
    int lscapr = 1;
    int maxtry = 10;
};

void apply(const sidecfg &c) {
    bctr = c.bctr;
    wslotr = c.wslotr;
    urpsiz = c.urpsiz;
    rpsiz = c.urpsiz;
    spsizr = c.spsizr;
    spsizf = c.spsizf;
    parity = c.parity;
    ttprty = 0;
    rptena = c.rptena;
    rptflg = 0;
    streamrq = c.streamrq;
    reliable = c.reliable;
    local = c.local;
    lpcapr = c.lpcapr;
    swcapr = c.swcapr;
    atcapr = rscapr = 1;
    lscapr = c.lscapr;
    lscapu = 0;
    slostart = c.slostart;
    maxtry = c.maxtry;
    clearrq = 2;
    network = 0;
    inserver = 0;
    server = 0;
    timef = 0;
    rtimo = 8;
    pkttim = 15;
    sprmlen = rprmlen = -1;
    mypadn = 0;
    mypadc = 0;
    eol = 13;
    myctlq = '#';
    myrptq = '~';
    fnrpath = 4;
    xfermode = 0;
    recursive = 0;
    protocol = PROTO_K;
    ASSERT_EQ(tinit(1), 0);
}

// What one side ended up with.
struct agreed {
    int bctr, wslotn, spsiz, spmax, ebqflg, rptflg, streamok, lpcapu;
    char ebq;
    bool operator==(const agreed &) const = default;
};
agreed now() { return {bctr, wslotn, spsiz, spmax, ebqflg, rptflg, streamok, lpcapu, ebq}; }
std::ostream &operator<<(std::ostream &o, const agreed &a) {
    return o << "bctr " << a.bctr << " wslotn " << a.wslotn << " spsiz " << a.spsiz
             << " spmax " << a.spmax << " ebqflg " << a.ebqflg << " ebq " << a.ebq
             << " rptflg " << a.rptflg << " streamok " << a.streamok << " lpcapu "
             << a.lpcapu;
}

// The peer's string as rpack leaves it: data of rln characters.
void readpeer(const std::string &s, int type) {
    rcvtyp = type;
    rln = static_cast<int>(s.size());
    spar(s.c_str());
}

// The sender s sends its S packet, the receiver r answers it, s reads the answer.
struct exchange {
    agreed snd, rcv;
    std::string sstr, ystr;
};
exchange negotiate(const sidecfg &s, const sidecfg &r) {
    exchange e;
    apply(s);
    e.sstr = rpar();
    apply(r);
    readpeer(e.sstr, 'S');
    e.ystr = rpar();
    e.rcv = now();
    apply(s);   // the sender's own state again, as it was when it sent
    rpar();
    readpeer(e.ystr, 'Y');
    e.snd = now();
    return e;
}

class Negotiation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(inibufs(290000, 290000), 0);
        apply(sidecfg{});
        memset(ctlp, 0, sizeof ctlp);
    }
    void TearDown() override {
        apply(sidecfg{});
        bctu = bctl = 1;
        parity = 0;
        ebqflg = rptflg = 0;
        spsiz = spmax = 90;
        setprefix(1);
    }
};

TEST_F(Negotiation, OwnStringWithTheDefaults) {
    local = 1;
    std::string s = rpar();
    // MAXL "~" (4095 > 94), TIME 15, no pads, EOL CR, "#", "Y", check 3, "~",
    // capabilities 32+8+2+4+16, 30 slots, 4094 as 43 * 95 + 9, "0___", WHATAMI
    // (32, binary 2, name conversion 4), "U1" and WHATAMI2 32.
    std::string want = "~/ @-#Y3~";
    want += static_cast<char>(tochar(62));
    want += static_cast<char>(tochar(30));
    want += static_cast<char>(tochar(43));
    want += static_cast<char>(tochar(9));
    want += "0___";
    want += static_cast<char>(tochar(32 | (binary ? 2 : 0) | (fncnv ? 4 : 0)));
    want += static_cast<char>(tochar(2));
    want += "U1";
    want += static_cast<char>(tochar(32));
    EXPECT_EQ(s, want);
    EXPECT_EQ(s.size(), 22u);
    EXPECT_STREQ(myinit, s.c_str());
    EXPECT_EQ(rpsiz, 4094);
}

TEST_F(Negotiation, StringCutByTheLengthLimit) {
    struct row {
        int limit;
        size_t len;
    } rows[] = {{5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {11, 11}, {15, 13}, {16, 17}};
    for (const row &r : rows) {
        apply(sidecfg{});
        sprmlen = r.limit;
        std::string s = rpar();
        EXPECT_EQ(s.size(), r.len) << "limit " << r.limit;
        EXPECT_STREQ(myinit, "") << "a cut string is not kept for repeats";
    }
    // Cutting after CAPAS gives up windows; before it, the capabilities.
    apply(sidecfg{});
    sprmlen = 9;
    rpar();
    EXPECT_EQ(wslotr, 1);
    apply(sidecfg{});
    sprmlen = 8;
    rpar();
    EXPECT_EQ(lpcapr + swcapr + atcapr + rscapr, 0);
}

TEST_F(Negotiation, WhatTwoSidesAgree) {
    sidecfg dflt;
    sidecfg shortp;
    shortp.lpcapr = 0;
    sidecfg win1;
    win1.wslotr = 1;
    sidecfg win32;
    win32.wslotr = 32;
    win32.urpsiz = 9024;
    sidecfg chk1, chk2, chkb;
    chk1.bctr = 1;
    chk2.bctr = 2;
    chkb.bctr = 4;
    sidecfg stream;
    stream.streamrq = 1;
    sidecfg seven;
    seven.parity = 'e';
    sidecfg norpt;
    norpt.rptena = 0;
    sidecfg forced;
    forced.spsizf = 1;
    forced.spsizr = 500;
    sidecfg noslow;
    noslow.slostart = 0;

    struct row {
        const char *what;
        sidecfg s, r;
        agreed snd, rcv;
    } rows[] = {
        // Long packets of 4094 both ways, cut to 244 by slow start; 30 slots; CRC.
        {"defaults", dflt, dflt, {3, 30, 244, 4094, 0, 1, 0, 1, '&'},
         {3, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        {"short packets", shortp, dflt, {3, 30, 94, 94, 0, 1, 0, 0, '&'},
         {3, 30, 94, 94, 0, 1, 0, 0, '&'}},
        {"one slot", win1, dflt, {3, 1, 244, 4094, 0, 1, 0, 1, '&'},
         {3, 1, 244, 4094, 0, 1, 0, 1, '&'}},
        // 32 slots of 9023 fit in the send buffer, so the length stands.
        {"32 slots", win32, win32, {3, 32, 244, 9023, 0, 1, 0, 1, '&'},
         {3, 32, 244, 9023, 0, 1, 0, 1, '&'}},
        {"check 1", chk1, dflt, {1, 30, 244, 4094, 0, 1, 0, 1, '&'},
         {1, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        {"check 2", chk2, dflt, {2, 30, 244, 4094, 0, 1, 0, 1, '&'},
         {2, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        {"check B", chkb, dflt, {4, 30, 244, 4094, 0, 1, 0, 1, '&'},
         {4, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        // Streaming on both sides switches slow start off: the whole length at once.
        {"streaming", stream, stream, {3, 30, 4094, 4094, 0, 1, 1, 1, '&'},
         {3, 30, 4094, 4094, 0, 1, 1, 1, '&'}},
        {"streaming one side", stream, dflt, {3, 30, 244, 4094, 0, 1, 0, 1, '&'},
         {3, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        // A seventh-bit sender asks for "&"; the receiver takes it (and space parity).
        {"7 bits", seven, dflt, {3, 30, 244, 4094, 1, 1, 0, 1, '&'},
         {3, 30, 244, 4094, 1, 1, 0, 1, '&'}},
        {"7 bits receiving", dflt, seven, {3, 30, 244, 4094, 1, 1, 0, 1, '&'},
         {3, 30, 244, 4094, 1, 1, 0, 1, '&'}},
        {"no repeats sending", norpt, dflt, {3, 30, 244, 4094, 0, 0, 0, 1, '&'},
         {3, 30, 244, 4094, 0, 0, 0, 1, '&'}},
        {"no repeats receiving", dflt, norpt, {3, 30, 244, 4094, 0, 0, 0, 1, '&'},
         {3, 30, 244, 4094, 0, 0, 0, 1, '&'}},
        // A forced send length only ever lowers what the peer offers.
        {"forced length", forced, dflt, {3, 30, 244, 500, 0, 1, 0, 1, '&'},
         {3, 30, 244, 4094, 0, 1, 0, 1, '&'}},
        {"no slow start", noslow, noslow, {3, 30, 4094, 4094, 0, 1, 0, 1, '&'},
         {3, 30, 4094, 4094, 0, 1, 0, 1, '&'}},
    };
    for (const row &r : rows) {
        exchange e = negotiate(r.s, r.r);
        EXPECT_EQ(e.snd, r.snd) << r.what << ": sender";
        EXPECT_EQ(e.rcv, r.rcv) << r.what << ": receiver";
    }
}

// A short receive length on either side cuts the other side's string: what it leaves out
// (check type, repeat counts, streaming, the system id) is given up by both sides alike.
TEST_F(Negotiation, ShortLengthsLeaveBothSidesAgreeing) {
    for (int slen : {11, 12, 16, 20, 4095}) {
        for (int rlen : {11, 12, 16, 20, 4095}) {
            sidecfg s, r;
            s.streamrq = r.streamrq = 1;
            s.urpsiz = slen;
            r.urpsiz = rlen;
            exchange e = negotiate(s, r);
            int salike = wearealike;
            apply(r);
            readpeer(e.sstr, 'S');
            rpar();
            int ralike = wearealike;
            std::string what = "sender " + std::to_string(slen) + " receiver " +
                               std::to_string(rlen);
            EXPECT_EQ(e.snd.bctr, e.rcv.bctr) << what;
            EXPECT_EQ(e.snd.rptflg, e.rcv.rptflg) << what;
            EXPECT_EQ(e.snd.streamok, e.rcv.streamok) << what;
            EXPECT_EQ(salike, ralike) << what;
            // Packets that short take the one-character check, to leave room for data.
            EXPECT_EQ(e.snd.bctr, std::min(slen, rlen) <= 17 ? 1 : 3) << what;
            // Streaming needs both whole strings: a short sender's cuts the answer.
            EXPECT_EQ(e.snd.streamok, slen >= 28 ? 1 : 0) << what;
        }
    }
}

TEST_F(Negotiation, SevenBitReceiverTakesSpaceParity) {
    sidecfg seven;
    seven.parity = 'e';
    exchange e = negotiate(seven, sidecfg{});
    EXPECT_EQ(e.sstr[6], '&');
    EXPECT_EQ(e.ystr[6], 'Y');
    apply(sidecfg{});
    readpeer(e.sstr, 'S');
    EXPECT_EQ(parity, 's');
    EXPECT_EQ(ttprty, 's');
}

TEST_F(Negotiation, ShortPeerStringsTakeDefaults) {
    // MAXL..EOL only: nothing else is agreed.
    wslotn = 5;
    readpeer("~/ @-", 'S');
    EXPECT_EQ(spsiz, 94);
    EXPECT_EQ(ctlq, '#');
    EXPECT_EQ(ebqflg, 0);
    EXPECT_EQ(bctr, 1);
    EXPECT_EQ(rptflg, 0);
    EXPECT_EQ(lpcapu + swcapu + atcapu + rscapu + lscapu, 0);
    EXPECT_EQ(wslotn, 1);
    EXPECT_EQ(seol, 13);
    // An empty string: every default, a send length of 80.
    readpeer("", 'S');
    EXPECT_EQ(spsiz, 80);
    EXPECT_EQ(timint, rtimo);
    EXPECT_EQ(npad, 0);
}

TEST_F(Negotiation, SecondCapasByteMovesTheFieldsAfterIt) {
    // CAPAS 2+4 with the continuation bit, then a second CAPAS byte; WINDO 7 and the
    // long length 1000 (10 * 95 + 50) sit one place further on.
    std::string s = "~/ @-#Y3~";
    s += static_cast<char>(tochar(lpcapb | swcapb | 1));
    s += static_cast<char>(tochar(0));
    s += static_cast<char>(tochar(7));
    s += static_cast<char>(tochar(10));
    s += static_cast<char>(tochar(50));
    slostart = 0;
    readpeer(s, 'S');
    EXPECT_EQ(lpcapu, 1);
    EXPECT_EQ(swcapu, 1);
    EXPECT_EQ(wslotn, 7);
    EXPECT_EQ(spsiz, 1000);
    // A continuation bit on the last byte leaves nothing after CAPAS.
    std::string t = "~/ @-#Y3~";
    t += static_cast<char>(tochar(lpcapb | swcapb | 1));
    readpeer(t, 'S');
    EXPECT_EQ(wslotn, 1);
    EXPECT_EQ(spsiz, 94);
}

TEST_F(Negotiation, LongLengthsForcedAndNot) {
    // The peer offers 9024 (94 * 95 + 94).
    std::string s = "~/ @-#Y3~";
    s += static_cast<char>(tochar(lpcapb));
    s += static_cast<char>(tochar(1));
    s += static_cast<char>(tochar(94));
    s += static_cast<char>(tochar(94));
    readpeer(s, 'S');
    EXPECT_EQ(spmax, 9024);
    EXPECT_EQ(spsiz, 244);
    slostart = 0;
    readpeer(s, 'S');
    EXPECT_EQ(spsiz, 9024);
    spsizf = 1;
    spsizr = 500;
    readpeer(s, 'S');
    EXPECT_EQ(spsiz, 500);
}

TEST_F(Negotiation, HostileValuesAreBroughtIntoRange) {
    // Every field at its worst: bytes far outside the printable range.
    // MAXL, TIME, NPAD, PADC "@" (a NUL pad), EOL 0, QCTL, QBIN, CHKT, REPT.
    std::string s = {'\xff', '\xff', '\xff', '@', '\0', '\x01', '\xff', '\xff', '\xff'};
    s += static_cast<char>(tochar(lpcapb | swcapb));
    s += '\xff';            // WINDO
    s += "\xff\xff";        // MAXLX
    s += "0___";
    s += static_cast<char>(tochar(32 | 8 | 16));
    s += static_cast<char>(tochar(15));   // SYSID of 15, cut short
    s += "U1";
    slostart = 0;
    readpeer(s, 'S');
    EXPECT_EQ(npad, 94);
    EXPECT_EQ(strlen(padbuf), 0u) << "NUL pads";
    EXPECT_LE(timint, 94);
    EXPECT_EQ(seol, 13);
    EXPECT_EQ(ctlq, '#');
    EXPECT_EQ(ebqflg, 0);
    EXPECT_EQ(bctr, 1);
    EXPECT_EQ(rptflg, 0);
    EXPECT_EQ(wslotn, 30) << "at most what this side asked";
    EXPECT_EQ(spsiz, 9024);
    EXPECT_STREQ(whoareu, "");
    EXPECT_EQ(sysindex, -1);

    // The pad count never exceeds 94 and the pads carry parity.
    apply(sidecfg{});
    parity = 'm';
    readpeer("~/~\x01", 'S');
    EXPECT_EQ(npad, 94);
    EXPECT_EQ(static_cast<unsigned char>(padbuf[93]), 0x80 | ctl(1));
    EXPECT_EQ(padbuf[94], '\0');
}

TEST_F(Negotiation, PeerSystemIds) {
    auto withid = [](const std::string &id) {
        std::string s = "~/ @-#Y3~";
        s += static_cast<char>(tochar(0));
        s += static_cast<char>(tochar(1));
        s += "  ";
        s += "0___";
        s += static_cast<char>(tochar(32));
        s += static_cast<char>(tochar(static_cast<int>(id.size())));
        s += id;
        s += static_cast<char>(tochar(32 | 2));
        return s;
    };
    xfermode = 0;
    binary = 0;
    fncnv = 1;
    readpeer(withid("U1"), 'S');
    EXPECT_STREQ(whoareu, "U1");
    EXPECT_EQ(wearealike, 1);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(fncnv, 0);
    // WHATAMI2 with a recursive transfer: receive paths turn relative for it.
    EXPECT_EQ(fnrpath, 1);
    EXPECT_EQ(autopath, 1);

    apply(sidecfg{});
    readpeer(withid("D7"), 'S');
    EXPECT_EQ(wearealike, 0);
    for (int b : {3, 14, 15, 17, 19, 24, 25, 141, 145, 147}) EXPECT_EQ(ctlp[b], 1) << b;
}

TEST_F(Negotiation, SizeRules) {
    struct mrow {
        int spsiz, lpcapu, bctl, want;
    } mrows[] = {
        {90, 0, 1, 84},   {99, 0, 1, 91},    {98, 1, 3, 89},    {1000, 1, 1, 991},
        {1000, 0, 1, 91}, {1000, 1, 3, 989}, {-5, 0, 1, 84},   {5, 0, 3, 10},
    };
    for (const mrow &r : mrows) {
        spsiz = r.spsiz;
        lpcapu = r.lpcapu;
        bctl = r.bctl;
        EXPECT_EQ(maxdata(), r.want) << r.spsiz << " " << r.lpcapu << " " << r.bctl;
    }
    bctl = 1;
    lpcapu = 0;
    EXPECT_EQ(adjpkl(9024, 32, 290000), 9024);
    EXPECT_EQ(adjpkl(9024, 32, 100000), 3119);
    protocol = PROTO_X;
    EXPECT_EQ(adjpkl(9024, 32, 100000), 9024);
    protocol = PROTO_K;
    // A window that does not fit cuts the agreed length.
    bigsbsiz = 100000;
    sidecfg w32;
    w32.wslotr = 32;
    w32.urpsiz = 9024;
    w32.slostart = 0;
    exchange e = negotiate(w32, w32);
    EXPECT_EQ(e.rcv.spmax, 3119);
    EXPECT_EQ(e.rcv.spsiz, 3119);
    ASSERT_EQ(inibufs(290000, 290000), 0);
}

TEST_F(Negotiation, IPacketsCanBeSkipped) {
    sendipkts = 0;
    sstate = 0;
    rln = 40;
    EXPECT_EQ(sipkt('I'), 0);
    EXPECT_EQ(sstate, 'Y');
    EXPECT_EQ(rln, 0) << "no acknowledgement data to take parameters from";
    sstate = 0;
    sendipkts = 1;
}

}  // namespace
