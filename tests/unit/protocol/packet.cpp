// Packets on the wire: block checks, framing, parity, the reader's checks and the log.
#include <fstream>
#include <random>
#include <sstream>

#include "connect/telnet.h"
#include "pkt_fixture.h"
#include "tests/support/ptydriver.h"

using namespace pkttest;

TEST(BlockCheck, KnownValues) {
    // The ACK "# Y" sums to 156, check 30; the CRC of the nine digits is 0x2189.
    EXPECT_EQ(chk1("# Y", 3), 30);
    EXPECT_EQ(chk2("123456789", 9), 477);
    EXPECT_EQ(chk3("123456789", 9), 0x2189);
    EXPECT_EQ(chk3("", 0), 0);
    // All eight bits enter: a high byte changes every check.
    EXPECT_NE(chk1("\xC1", 1), chk1("A", 1));
    EXPECT_NE(chk3("\xC1", 1), chk3("A", 1));
    // The nibble tables are the carry-less multiples of their bases.
    EXPECT_EQ(crcta[1], 0x1081);
    EXPECT_EQ(crcta[2], 0x2102);
    EXPECT_EQ(crctb[1], 0x1189);
    EXPECT_EQ(crctb[15], 0xF8F7);
    EXPECT_EQ(crcta[15], 0xF78F);
}

TEST_F(PacketTest, WholePacketsOnTheWire) {
    const std::string x91(91, 'x'), x92(92, 'x'), x1000(1000, 'x');
    struct row {
        int bct;
        int type, seq;
        std::string data, wire;
    } rows[] = {
        {1, 'Y', 0, "", "\x01# Y>\r"},
        {2, 'D', 5, "Hello", "\x01)%DHello*&\r"},
        {3, 'D', 63, "123456789", "\x01._D123456789$;S\r"},
        {4, 'Y', 1, "", "\x01$!Y#?\r"},
        {4, 'F', 2, "foo.txt", "\x01+\"Ffoo.txt.F\r"},
        // 91 + 1 + 2 = 94 still fits the normal header; one more needs the extended one.
        {1, 'D', 7, x91, "\x01~'D" + x91 + "3\r"},
        {1, 'D', 7, x92, "\x01 'D }H" + x92 + "2\r"},
        {3, 'D', 7, x1000, "\x01 'D*U*" + x1000 + "*O/\r"},
    };
    for (const row &r : rows) {
        bctu = r.bct;
        bctl = r.bct == 4 ? 2 : r.bct;
        EXPECT_EQ(sent(r.type, r.seq, r.data), r.wire) << "check " << r.bct << " type "
                                                       << char(r.type);
        EXPECT_EQ(spktl, static_cast<int>(r.wire.size()));
    }
}

TEST_F(PacketTest, DataEncodedInPlaceIsNotCopied) {
    ASSERT_EQ(getsbuf(3), 3);
    memcpy(data, "abc", 3);
    char *field = data;
    ASSERT_GT(spack('D', 3, 3, data), 0);
    EXPECT_EQ(s_pkt[sseqtbl[3]].pkt, field - 4);
    EXPECT_EQ(wire(), "\x01&#Dabc" + std::string(1, char(tochar(chk1("&#Dabc", 6)))) + "\r");
}

TEST_F(PacketTest, PaddingTelnetNewlineAndParity) {
    npad = 3;
    memset(padbuf, 0, sizeof padbuf);
    std::string w = sent('Y', 0, "");
    EXPECT_EQ(w, std::string(3, '\0') + "\x01# Y>\r");
    npad = 0;

    network = 1;
    ttnproto = 1;
    tn_nlm = 1;
    w = sent('Y', 0, "");
    EXPECT_EQ(w, std::string("\x01# Y>\r\0", 7));
    EXPECT_EQ(spktl, 7);
    tn_nlm = 2;
    EXPECT_EQ(sent('Y', 0, ""), "\x01# Y>\r\n");
    network = 0;
    ttnproto = 0;

    parity = 'e';
    w = sent('D', 1, "A\xC1");   // a high byte counts by its low 7 bits
    ASSERT_EQ(w.size(), 8u);
    for (unsigned char c : w) EXPECT_EQ(c, p_tbl[c & 0x7F]);
    EXPECT_EQ(static_cast<unsigned char>(w[4]), static_cast<unsigned char>(w[5]));
    parity = 'm';
    for (unsigned char c : sent('Y', 0, "")) EXPECT_TRUE(c & 0x80);
}

TEST(Parity, SingleCharactersAndDetection) {
    pkttest::protodefaults();
    EXPECT_EQ(dopar('A'), 'A');
    parity = 'e';
    EXPECT_EQ(dopar('A'), 'A');           // two one-bits already
    EXPECT_EQ(dopar('C'), 'C' | 0x80);
    EXPECT_EQ(dopar('a'), 'a' | 0x80);    // three one-bits
    parity = 'o';
    EXPECT_EQ(dopar('a'), 'a');
    parity = 'm';
    EXPECT_EQ(dopar(1), 0x81);
    parity = 's';
    EXPECT_EQ(dopar(0xC1), 0x41);
    parity = 0;

    const unsigned char plain[] = {0x01, 0x23, 0x20, 0x59, 0x3E};
    const unsigned char mark[] = {0x81, 0xA3, 0xA0, 0xD9, 0xBE};
    unsigned char even[5], odd[5];
    for (int i = 0; i < 5; i++) {
        even[i] = p_tbl[plain[i]];
        odd[i] = p_tbl[plain[i]] ^ 0x80;
    }
    EXPECT_EQ(parchk(plain, 1, 5), 0);
    EXPECT_EQ(parchk(mark, 1, 5), 'm');
    EXPECT_EQ(parchk(odd, 1, 5), 'o');
    // Even parity sets bit 7 on three of these four, so neither "none" nor "mark" fits.
    EXPECT_EQ(parchk(even, 1, 5), 'e');
    EXPECT_EQ(parchk(plain, 1, 4), -1);   // too short to tell
    EXPECT_EQ(parchk(plain, 2, 5), -1);   // not the start character
}

namespace {

// A packet as a peer would send it, with the given check type and header.
std::string peerpkt(int bct, int type, int seq, const std::string &d) {
    int ckl = bct == 4 ? 2 : bct;
    std::string h;
    if (static_cast<int>(d.size()) + ckl + 2 > 94) {
        int x = static_cast<int>(d.size()) + ckl;
        h = {char(32), char(tochar(seq)), char(type), char(tochar(x / 95)), char(tochar(x % 95))};
        h += char(tochar(chk1(h.data(), 5)));
    } else {
        h = {char(tochar(static_cast<int>(d.size()) + ckl + 2)), char(tochar(seq)), char(type)};
    }
    std::string body = h + d;
    int n = static_cast<int>(body.size());
    std::string ck;
    if (bct == 1) {
        ck = char(tochar(chk1(body.data(), n)));
    } else if (bct == 3) {
        int c = chk3(body.data(), n);
        ck = {char(tochar((c >> 12) & 15)), char(tochar((c >> 6) & 63)), char(tochar(c & 63))};
    } else {
        int c = chk2(body.data(), n), off = bct == 4 ? 33 : 32;
        ck = {char(((c >> 6) & 63) + off), char((c & 63) + off)};
    }
    return "\x01" + body + ck;
}

}  // namespace

// Whatever type a peer puts in a packet, what comes back is a packet letter of the
// protocol or PKT_ALIEN: never a start letter, 'q', or one of rpack's own results.
TEST_F(PacketTest, APacketsTypeIsALetterOfTheProtocolOrUnknown) {
    const std::string letters = "ABCDEFGHIJKNORSVWXYZ";
    for (int t = 0; t < 256; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(pkttype(t), t != 0 && letters.find(static_cast<char>(t)) != std::string::npos);
        if (t == 'S' || t == 'I') continue;   // checked with a type-1 check: not this packet
        sndtyp = -1;                          // nothing is an echo of this side's own
        feed(peerpkt(1, t, 5, t == 'N' ? "" : "x"));
        int r = rpack();
        EXPECT_EQ(r, pkttype(t) ? t : PKT_ALIEN);
        if (rsn == 5) {
            EXPECT_EQ(r_pkt[rseqtbl[5]].type, r) << "filed as delivered";
            freerpkt(5);
        }
    }
}

TEST_F(PacketTest, ReadsWhatEachCheckTypeSent) {
    const std::string big(3000, 'q');
    for (int bct : {1, 2, 3, 4}) {
        bctu = bct;
        bctl = bct == 4 ? 2 : bct;
        for (const std::string &d : {std::string(), std::string("data"), big}) {
            feed(peerpkt(bct, 'D', 9, d));
            ASSERT_EQ(rpack(), 'D') << bct;
            EXPECT_EQ(rsn, 9);
            EXPECT_EQ(rln, static_cast<int>(d.size()));
            EXPECT_EQ(std::string(rdatap), d);
            EXPECT_EQ(r_pkt[rseqtbl[9]].pkt, rdatap);
            freerpkt(9);
        }
    }
}

TEST_F(PacketTest, InitPacketsAndErrorsBeforeTheCheckIsAgreed) {
    bctu = bctl = 3;
    feed(peerpkt(1, 'S', 0, "~* @-#Y3~^>J)0___A!U1@"));
    EXPECT_EQ(rpack(), 'S');
    EXPECT_EQ(std::string(rdatap), "~* @-#Y3~^>J)0___A!U1@");
    freerpkt(0);
    feed(peerpkt(1, 'E', 1, "No such file"));
    EXPECT_EQ(rpack(), 'E');
    EXPECT_EQ(std::string(rdatap), "No such file");
    freerpkt(1);
    feed(peerpkt(1, 'D', 2, "No such file"));
    EXPECT_EQ(rpack(), 'Q');
    EXPECT_EQ(rbufnum, wslots);   // the damaged packet's slot went back
}

TEST_F(PacketTest, DamagedPacketsAreRejected) {
    bctu = bctl = 3;
    std::string good = peerpkt(3, 'D', 4, "payload");
    std::string badck = good;
    badck[5] ^= 1;
    std::string longx = peerpkt(3, 'D', 4, std::string(200, 'z'));
    std::string badhdr = longx;
    badhdr[6] ^= 1;
    struct row {
        const char *what;
        std::string bytes;
    } rows[] = {
        {"check", badck},
        {"truncated", good.substr(0, good.size() - 2)},
        {"too short for a header", "\x01#"},
        {"LEN below 3", "\x01\"$Dxx"},
        {"data length below zero", "\x01#$DAB"},   // LEN 3 with a 3-character check
        {"sequence above 63", "\x01#\x7F" "Da"},
        {"extended header check", badhdr},
        {"extended length past the read", longx.substr(0, 120)},
    };
    for (const row &r : rows) {
        feed(r.bytes);
        EXPECT_EQ(rpack(), 'Q') << r.what;
        EXPECT_EQ(rbufnum, wslots) << r.what;
    }
}

TEST_F(PacketTest, PacketLongerThanTheSlotIsRefused) {
    e2e::TempDir dir;
    std::string log = dir.file("packet.log");
    ASSERT_GT(pktopn(log.c_str(), 0), 0);
    ASSERT_EQ(inibufs(2000, 2000), 0);
    ASSERT_EQ(window(4), 0);   // slots of about 500 characters
    std::string h = " $D~~";   // announces 9024 characters
    std::string p = "\x01" + h + char(tochar(chk1(h.data(), 5))) + std::string(600, 'z');
    feed(p);
    EXPECT_EQ(rpack(), 'Q');
    EXPECT_EQ(rbufnum, wslots);
    zclose(ZPACKETLOG);
    pktlog = 0;
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("<overflow>"), std::string::npos);
}

TEST_F(PacketTest, EchoesDuplicatesAndTimeouts) {
    sndtyp = 'D';
    feed(peerpkt(1, 'D', 1, "mine"));
    EXPECT_EQ(rpack(), 'e');
    nakstate = 1;
    feed(peerpkt(1, 'N', 1, ""));
    EXPECT_EQ(rpack(), 'e');
    nakstate = 0;

    sndtyp = 'Y';
    feed(peerpkt(1, 'D', 5, "once"));
    feed(peerpkt(1, 'D', 5, "once"));
    EXPECT_EQ(rpack(), 'D');
    EXPECT_EQ(rpack(), 'D');
    EXPECT_EQ(retrans, 1);
    EXPECT_EQ(rbufnum, wslots - 1);   // one slot holds sequence 5
    EXPECT_EQ(r_pkt[rseqtbl[5]].retries, 1);
    freerpkt(5);

    flow = 1;
    script.push_back({-1, ""});
    EXPECT_EQ(rpack(), 'T');
    EXPECT_EQ(wire(), "\x11");
    script.push_back({-3, ""});
    EXPECT_EQ(rpack(), -3);
    EXPECT_EQ(fatalio, 1);
    fatalio = 0;
    EXPECT_EQ(rbufnum, wslots);

    // Every slot taken: no read.
    for (int s = 0; s < wslots; s++) feed(peerpkt(1, 'D', 10 + s, "x"));
    for (int s = 0; s < wslots; s++) EXPECT_EQ(rpack(), 'D');
    feed(peerpkt(1, 'D', 30, "x"));
    EXPECT_EQ(rpack(), -1);
}

TEST_F(PacketTest, LineReaderSkipsNoiseAroundPackets) {
    rpack_reader = nullptr;   // the real line read, on the socketpair
    bctu = bctl = 3;
    rcvtimo = 10;
    std::string a = peerpkt(3, 'D', 1, "first"), b = peerpkt(3, 'D', 2, std::string(500, 'b'));
    std::string noise = "\x7F junk \x1B[0m";
    std::string all = noise + a + "\r" + noise + b + "\r";
    ASSERT_EQ(write(far, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_EQ(rpack(), 'D');
    EXPECT_EQ(std::string(rdatap), "first");
    EXPECT_EQ(rpack(), 'D');
    EXPECT_EQ(rln, 500);
    // A damaged packet on the line: rejected, and the next one still read.
    std::string bad = a;
    bad[6] ^= 0x01;
    all = bad + peerpkt(3, 'D', 3, "third");
    ASSERT_EQ(write(far, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_EQ(rpack(), 'Q');
    EXPECT_EQ(rpack(), 'D');
    EXPECT_EQ(rsn, 3);
}

TEST_F(PacketTest, CapturedSendInitIsTakenFirst) {
    std::string s = peerpkt(1, 'S', 0, "~* @-#Y1");
    memcpy(ksbuf, s.data(), s.size());
    ksbuf[s.size()] = '\0';
    parity = 'e';
    autopar = 0;
    script.push_back({-1, ""});   // a read would time out
    EXPECT_EQ(rpack(), 'S');
    EXPECT_EQ(std::string(rdatap), "~* @-#Y1");
    EXPECT_EQ(parity, 0);         // it came without parity
    EXPECT_EQ(autopar, 1);
    EXPECT_EQ(ksbuf[0], '\0');
}

TEST_F(PacketTest, NoisyInputNeverBreaksTheReader) {
    std::mt19937 rng(8);
    for (int i = 0; i < 20000; i++) {
        std::string junk(rng() % 120, '\0');
        for (auto &c : junk) c = static_cast<char>(rng());
        if (!junk.empty()) junk[0] = 1;
        if (junk.size() > 1 && i % 3 == 0) junk[1] = ' ';   // extended headers too
        feed(junk);
        ASSERT_GE(rpack(), 0);
        for (int q = 0; q < NSEQ; q++) freerpkt(q);
        ASSERT_EQ(rbufnum, wslots);
    }
}

TEST_F(PacketTest, PacketLogMasksALoginPassword) {
    e2e::TempDir dir;
    std::string log = dir.file("packet.log"), dlog = dir.file("debug.log");
    ASSERT_GT(pktopn(log.c_str(), 0), 0);
    ASSERT_GT(debopn(dlog.c_str(), 0), 0);   // spack and window() dump the slots here
    // Generic login as encoded: I, user "joe" (its length 3 is "#", so quoted), password
    // "s#cret" (its "#" quoted too), account "acct".
    std::string field = "I##joe&s##cret$acct";
    sent('G', 2, field);
    sndtyp = 'Y';
    feed(peerpkt(1, 'G', 3, field));
    EXPECT_EQ(rpack(), 'G');
    dumprbuf();
    freerpkt(3);
    zclose(ZDEBUGLOG);
    deblog = 0;
    std::ifstream din(dlog);
    std::stringstream dss;
    dss << din.rdbuf();
    EXPECT_NE(dss.str().find("SEND BUFFERS:"), std::string::npos);
    EXPECT_NE(dss.str().find("RECEIVE BUFFERS:"), std::string::npos);
    EXPECT_EQ(dss.str().find("cret"), std::string::npos) << dss.str();
    EXPECT_NE(dss.str().find("joe&*******$acct"), std::string::npos) << dss.str();
    feed("\x01#");
    EXPECT_EQ(rpack(), 'Q');
    zclose(ZPACKETLOG);
    pktlog = 0;
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_EQ(text.find("cret"), std::string::npos) << text;
    EXPECT_NE(text.find("joe&*******$acct"), std::string::npos) << text;
    EXPECT_NE(text.find("s-02-"), std::string::npos);
    EXPECT_NE(text.find("r-03-"), std::string::npos);
    EXPECT_NE(text.find("r-xx-"), std::string::npos);
    EXPECT_NE(text.find("<crunched:len>"), std::string::npos);
    EXPECT_NE(text.find("^A"), std::string::npos);   // MARK shown printable
}
