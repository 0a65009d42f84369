// The window layer under scripted input: what input() delivers and what it writes back
// (NAKs, resends, re-ACKs, Error packets) for losses, duplicates and reorderings; the
// retry limits; the adaptive timeout against its worked figures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ttline.h"
#include "protocol/xferfile.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/window.h"

namespace {

// The packet reader's answers, one per read: the bytes of a packet, or a result code.
struct readstep {
    int rc;
    std::string bytes;
};
std::deque<readstep> script;

int scripted(unsigned char *dest, int max, int, int, int, int) {
    if (script.empty()) return -1;   // nothing more arrives: a timeout
    readstep s = script.front();
    script.pop_front();
    if (s.rc < 0) return s.rc;
    int n = static_cast<int>(s.bytes.size()) < max ? static_cast<int>(s.bytes.size()) : max;
    memcpy(dest, s.bytes.data(), n);
    return n;
}

// A packet from the peer, with the check type in use.
std::string pkt(int type, int seq, const std::string &d = "") {
    std::string p = "\x01";
    int ckl = bctu == 1 ? 1 : (bctu == 3 ? 3 : 2);
    p += static_cast<char>(tochar(static_cast<int>(d.size()) + ckl + 2));
    p += static_cast<char>(tochar(seq));
    p += static_cast<char>(type);
    p += d;
    if (bctu == 1) {
        p += static_cast<char>(tochar(chk1(p.data() + 1, static_cast<int>(p.size()) - 1)));
    } else {
        int c = chk3(p.data() + 1, static_cast<long>(p.size()) - 1);
        p += static_cast<char>(tochar((c >> 12) & 0x0F));
        p += static_cast<char>(tochar((c >> 6) & 0x3F));
        p += static_cast<char>(tochar(c & 0x3F));
    }
    return p + "\r";
}
std::string damaged(int type, int seq) {
    std::string p = pkt(type, seq, "xyz");
    p[5] ^= 1;
    return p;
}
void feed(const std::string &bytes) { script.push_back({0, bytes}); }
void timeout() { script.push_back({-1, ""}); }

// One packet this side wrote, as type and sequence number (and its data).
struct seen {
    char type;
    int seq;
    std::string data;
    bool operator==(const seen &o) const { return type == o.type && seq == o.seq; }
};
std::ostream &operator<<(std::ostream &o, const seen &s) { return o << s.type << s.seq; }

class Window : public ::testing::Test {
  protected:
    int far = -1;

    void SetUp() override {
        defaults();
        ASSERT_EQ(inibufs(290000, 290000), 0);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        ttyfd = sv[0];
        far = sv[1];
        script.clear();
        rpack_reader = scripted;
    }
    void TearDown() override {
        rpack_reader = nullptr;
        rttflg = 1;
        close(ttyfd);
        ttyfd = -1;
        close(far);
        script.clear();
        defaults();
    }
    static void defaults() {
        bctu = bctl = 1;
        parity = 0;
        local = 0;
        server = 0;
        streaming = 0;
        timint = rcvtimo = 8;
        rttflg = 0;
        maxtry = 10;
        numerrs = 0;
        spackets = rpackets = 0;
        slostart = 1;
        sstate = 0;
        what = 0;
        sndtyp = 0;
        epktsent = epktrcvd = 0;
        epktmsg[0] = '\0';
        ebqflg = rptflg = 0;
        spsiz = spmax = 90;
        mystch = stchr = 1;
        seol = eol = 13;
        npad = 0;
        wslotn = 1;
        retrans = timeouts = crunched = 0;
        flow = 0;
    }

    // The packets written to the line since the last call.
    std::vector<seen> wire() {
        std::string out;
        char b[65536];
        pollfd p{far, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = read(far, b, sizeof b);
            if (n <= 0) break;
            out.append(b, static_cast<size_t>(n));
        }
        std::vector<seen> v;
        for (size_t i = 0; i + 4 <= out.size(); i++) {
            if (out[i] != 1) continue;
            int len = unchar(out[i + 1]);
            int ckl = out[i + 3] == 'S' || out[i + 3] == 'I' ? 1 : bctl;
            std::string d = len > ckl + 2 ? out.substr(i + 4, len - ckl - 2) : "";
            v.push_back({out[i + 3], unchar(out[i + 2]), d});
        }
        return v;
    }

    // A receiver with n slots whose window starts at lo.
    void receiver(int n, int lo) {
        ASSERT_EQ(window(n), 0);
        wslotn = n;
        nakstate = 1;
        winlo = pktnum = lo;
        what = 4;
    }
    // A sender with n slots that has sent data packets lo .. lo + count - 1.
    void sender(int n, int lo, int count, int len = 20) {
        ASSERT_EQ(window(n), 0);
        wslotn = n;
        nakstate = 0;
        winlo = lo;
        what = 2;
        std::string d(len, 'd');
        for (int i = 0; i < count; i++) {
            int s = (lo + i) % 64;
            ASSERT_EQ(getsbuf(s), s);
            ASSERT_GT(spack('D', s, len, d.data()), 0);
            pktnum = s;
        }
        wire();
    }
};

TEST(WindowRule, Chkwin) {
    struct row {
        int n, lo, slots, want;
    } rows[] = {
        {62, 62, 4, 0}, {1, 62, 4, 0},  {2, 62, 4, -1}, {58, 62, 4, 1}, {61, 62, 4, 1},
        {57, 62, 4, -1}, {64, 0, 1, -2}, {0, 64, 1, -2}, {-1, 0, 1, -2}, {0, 0, 1, 0},
        {63, 0, 1, 1},  {1, 0, 1, -1},  {31, 0, 32, 0}, {32, 0, 32, 1}, {33, 0, 32, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(chkwin(r.n, r.lo, r.slots), r.want) << r.n << " " << r.lo << " " << r.slots;
}

TEST(AdaptiveTimeout, WorkedFigures) {
    rttflg = 1;
    timint = 8;
    mintime = 1;
    maxtime = 0;
    spackets = 10;
    for (int i = 0; i < 64; i++) srttbl[i] = rrttbl[i] = -1;
    struct row {
        int prevz, prevr;
        int ack_prev, ack_now, sent;   // arrival of the ACKs of n - 1 and n, send of n
        int want;
    } rows[] = {
        // (2000 + 2 * 1000) / 3 * 2.66 / 1000 + 0.5 = 4, a round trip of 2 s allows 6.
        {2000, 0, 9, 10, 8, 4},
        // The same with a round trip of 1 s: the cap is 3.
        {2000, 0, 9, 10, 9, 3},
        // A round trip that takes no whole second counts as 500 ms: cap 3.
        {2000, 0, 10, 10, 10, 3},
        // Falling by one second is ignored; by two it is taken.
        {3000, 5, 9, 10, 7, 5},
        {1000, 5, 9, 10, 7, 3},
    };
    int n = 12;
    for (const row &r : rows) {
        prevz = r.prevz;
        prevr = r.prevr;
        rrttbl[n - 1] = r.ack_prev;
        rrttbl[n] = r.ack_now;
        srttbl[n] = r.sent;
        EXPECT_EQ(getrtt(0, n), 0);
        EXPECT_EQ(rcvtimo, r.want) << "prevz " << r.prevz << " prevr " << r.prevr;
        EXPECT_EQ(prevr, rcvtimo);
        EXPECT_EQ(prevz, (r.ack_now - r.ack_prev) > 0 ? (r.ack_now - r.ack_prev) * 1000 : 500);
    }
    // Receiving: the interval counts one second more, the round trip runs from this
    // side's reply to packet 63 when n is 0.
    prevz = 0;
    prevr = 0;
    rrttbl[63] = 20;
    srttbl[63] = 20;
    rrttbl[0] = 23;
    EXPECT_EQ(getrtt(1, 0), 0);
    EXPECT_EQ(prevz, 4000);
    EXPECT_EQ(rcvtimo, 7);   // 8000 / 3 * 2.66 = 7093 ms; the 3 s round trip allows 9
    // Bounds, a missing time, and the first packets.
    maxtime = 5;
    prevz = 0;
    EXPECT_EQ(getrtt(1, 0), 0);
    EXPECT_EQ(rcvtimo, 5);
    maxtime = 0;
    rrttbl[62] = -1;
    prevz = 1234;
    EXPECT_EQ(getrtt(0, 63), -1);
    EXPECT_EQ(prevz, 1234);
    spackets = 2;
    EXPECT_EQ(getrtt(0, 12), 0);
    EXPECT_EQ(prevz, 0);
    EXPECT_EQ(prevr, 8);
    rttflg = 0;
    EXPECT_EQ(getrtt(0, 12), -1);
    timint = 0;
    EXPECT_EQ(getrtt(0, 12), 0);
    EXPECT_EQ(rcvtimo, 0);
    timint = 8;
    spackets = 0;
    rttflg = 1;
}

TEST(AdaptiveTimeout, TimeoutForTheLine) {
    streaming = 1;
    EXPECT_EQ(chktimo(8, 0), 0);
    streaming = 0;
    EXPECT_EQ(chktimo(8, 1), 8);
    network = 1;
    EXPECT_EQ(chktimo(3, 0), 3);
    network = 0;
    EXPECT_EQ(chktimo(3, 0), 3) << "no line: the speed is unknown";

    // On a line of known speed the timeout must cover the longest packet.
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m, 0);
    ASSERT_EQ(grantpt(m), 0);
    ASSERT_EQ(unlockpt(m), 0);
    int sl = open(ptsname(m), O_RDWR | O_NOCTTY);
    ASSERT_GE(sl, 0);
    struct row {
        speed_t speed;
        int timo, want;
    } rows[] = {
        // 960 characters a second and 4095-character packets: at least 4 + 2 seconds.
        {B9600, 1, 6}, {B9600, 4, 6}, {B9600, 5, 5},
        // 30 a second: 136 seconds and a tenth more.
        {B300, 8, 149},
    };
    spmax = 90;
    urpsiz = 4095;
    ttyfd = sl;
    for (const row &r : rows) {
        termios t{};
        ASSERT_EQ(tcgetattr(sl, &t), 0);
        cfsetospeed(&t, r.speed);
        cfsetispeed(&t, r.speed);
        ASSERT_EQ(tcsetattr(sl, TCSANOW, &t), 0);
        EXPECT_EQ(chktimo(r.timo, 0), r.want) << r.timo;
    }
    EXPECT_EQ(chktimo(1, 1), 1) << "a timeout the user set stands";
    ttyfd = -1;
    close(sl);
    close(m);
}

TEST_F(Window, NakLimitIsMaxtryPlusOne) {
    receiver(1, 0);
    for (int i = 0; i < 11; i++) EXPECT_GT(nack(5), 0) << "NAK " << i + 1;
    EXPECT_EQ(nack(5), -1);
    EXPECT_EQ(wire().size(), 11u);
    EXPECT_EQ(nack(64), 0);
}

TEST_F(Window, RepeatedSendInitGetsTheFirstAnswerAgain) {
    receiver(1, 0);
    std::string s = "~/ @-#Y3~";
    s += static_cast<char>(tochar(lpcapb | swcapb));
    s += static_cast<char>(tochar(4));
    rcvtyp = 'S';
    rln = static_cast<int>(s.size());
    rinit(s.c_str());
    std::vector<seen> first = wire();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (seen{'Y', 0, ""}));
    EXPECT_EQ(winlo, 1);
    // The agreed check type is in force now; the answer again still carries type 1.
    bctu = 3;
    bctl = 3;
    EXPECT_EQ(resend(0), 0);
    bctl = 1;   // to read what was sent
    std::vector<seen> again = wire();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].type, 'Y');
    EXPECT_EQ(again[0].data, first[0].data);
    EXPECT_EQ(again[0].data, myinit);
    EXPECT_EQ(bctu, 3);
}

TEST_F(Window, SenderTakesAcksInAnyOrder) {
    sender(4, 1, 4);
    feed(pkt('Y', 2));
    feed(pkt('Y', 1));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(winlo, 2);
    // The ACK of 2 came first and is taken without a read.
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(winlo, 3);
    EXPECT_TRUE(wire().empty());
    // A NAK resends its packet; a duplicate ACK of the previous window is read over.
    feed(pkt('N', 4));
    feed(pkt('Y', 1));
    feed(pkt('Y', 3));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(winlo, 4);
    EXPECT_EQ(wire(), (std::vector<seen>{{'D', 4, ""}}));
    // A damaged answer and a timeout resend the window's first packet.
    feed(damaged('Y', 4));
    timeout();
    feed(pkt('Y', 4));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(wire(), (std::vector<seen>{{'D', 4, ""}, {'D', 4, ""}}));
    EXPECT_EQ(retrans, 3);
}

TEST_F(Window, SenderWithoutWindows) {
    sender(1, 7, 1);
    // The ACK of the previous packet again: resend the current one.
    feed(pkt('Y', 6));
    // A NAK for the packet after the current one counts for the current one.
    feed(pkt('N', 8));
    feed(pkt('Y', 7));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(wire(), (std::vector<seen>{{'D', 7, ""}, {'D', 7, ""}}));
    // A NAK of the previous window is a protocol fault.
    sender(1, 9, 1);
    feed(pkt('N', 8));
    EXPECT_EQ(input(), 'E');
    EXPECT_STREQ(epktmsg, "NAK out of window");
    EXPECT_EQ(wire().back().type, 'E');
}

TEST_F(Window, SenderGivesUpAfterTheRetryLimit) {
    maxtry = 2;
    sender(1, 3, 1);
    EXPECT_EQ(input(), 'E');   // the script is empty: every read times out
    EXPECT_STREQ(epktmsg, "Too many retries");
    std::vector<seen> w = wire();
    ASSERT_EQ(w.size(), 4u);   // three resends, then the Error packet
    EXPECT_EQ(w[2], (seen{'D', 3, ""}));
    EXPECT_EQ(w[3].type, 'E');
    EXPECT_EQ(w[3].data, "Too many retries");
}

TEST_F(Window, TimeoutHalvesTheDataPacketLength) {
    spmax = spsiz = 2000;
    slostart = 0;
    sender(1, 1, 1, 1000 - 7 - 2);   // a packet of 1000 characters: header 7, check, CR
    ASSERT_EQ(s_pkt[sseqtbl[1]].pktlen, 1000);
    timeout();
    feed(pkt('Y', 1));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(spsiz, 504);
    sender(1, 2, 1, 4);
    timeout();
    feed(pkt('Y', 2));
    EXPECT_EQ(input(), 'Y');
    EXPECT_EQ(spsiz, 20);
}

TEST_F(Window, SlowStartDoublesUntilAnError) {
    spmax = 4000;
    spsiz = 100;
    std::vector<int> got;
    for (int i = 1; i <= 6; i++) {
        sender(1, i, 1);
        if (i == 5) feed(damaged('Y', i));
        feed(pkt('Y', i));
        ASSERT_EQ(input(), 'Y');
        got.push_back(spsiz);
    }
    // Doubling 100, 200, ... to 1600; the damaged ACK of 5 stops it.
    EXPECT_EQ(got[0], 200);
    EXPECT_EQ(got[3], 1600);
    EXPECT_EQ(got[4], 1600);
    EXPECT_EQ(got[5], 1600);
    spsiz = 3000;
    numerrs = 0;
    sender(1, 7, 1);
    feed(pkt('Y', 7));
    ASSERT_EQ(input(), 'Y');
    EXPECT_EQ(spsiz, 4000) << "never above spmax";
}

TEST_F(Window, ReceiverNaksWhatIsMissing) {
    receiver(4, 5);
    // 6 and 7 arrive before 5: the first of them NAKs 5, the second nothing new.
    feed(pkt('D', 6, "six"));
    feed(pkt('D', 7, "seven"));
    // A damaged packet: 5 was NAKed once and 6, 7 are here, so 8 is NAKed.
    feed(damaged('D', 9));
    feed(pkt('D', 5, "five"));
    EXPECT_EQ(input(), 'D');
    EXPECT_EQ(rsn, 5);
    EXPECT_STREQ(rdatap, "five");
    EXPECT_EQ(wire(), (std::vector<seen>{{'N', 5, ""}, {'N', 8, ""}}));
    // The packets that came early are delivered in order without a read.
    ASSERT_EQ(ack(), 0);
    EXPECT_EQ(input(), 'D');
    EXPECT_EQ(rsn, 6);
    EXPECT_STREQ(rdatap, "six");
    ASSERT_EQ(ack(), 0);
    EXPECT_EQ(input(), 'D');
    EXPECT_EQ(rsn, 7);
    ASSERT_EQ(ack(), 0);
    EXPECT_EQ(winlo, 8);
    EXPECT_EQ(wire(), (std::vector<seen>{{'Y', 5, ""}, {'Y', 6, ""}, {'Y', 7, ""}}));
}

TEST_F(Window, ReceiverAnswersDuplicatesAndTimeouts) {
    receiver(1, 3);
    // 2 again (this side's ACK of it was lost): ACK it again, then NAK 3 on a timeout.
    feed(pkt('D', 2, "two"));
    timeout();
    feed(pkt('D', 3, "three"));
    EXPECT_EQ(input(), 'D');
    EXPECT_EQ(wire(), (std::vector<seen>{{'Y', 2, ""}, {'N', 3, ""}}));
    EXPECT_EQ(timeouts, 1);
    // Eleven NAKs of one number are sent; the twelfth attempt ends the transfer.
    receiver(1, 4);
    EXPECT_EQ(input(), 'E');
    EXPECT_STREQ(epktmsg, "Too many retries.");
    std::vector<seen> w = wire();
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(w[10], (seen{'N', 4, ""}));
    EXPECT_EQ(w[11].type, 'E');
}

TEST_F(Window, StreamingToleratesNoFault) {
    struct row {
        int nak;             // 1 receiving
        std::string input;   // what arrives
        const char *msg;
    } rows[] = {
        {1, damaged('D', 1), "Transmission error on reliable link."},
        {1, "", "Transmission error on reliable link."},   // a timeout
        {1, pkt('D', 2), "Sequence error on reliable link."},
        {0, pkt('N', 1), "NAK received on reliable link."},
    };
    for (const row &r : rows) {
        script.clear();
        if (r.nak) receiver(1, 1);
        else sender(1, 1, 1);
        streaming = 1;
        sndtyp = r.nak ? 'Y' : 'S';
        if (r.input.empty()) timeout();
        else feed(r.input);
        EXPECT_EQ(input(), 'E') << r.msg;
        EXPECT_STREQ(epktmsg, r.msg);
        EXPECT_EQ(streaming, 0);
        EXPECT_EQ(timint, rtimo);
        wire();
        timint = 8;
    }
}

TEST_F(Window, ErrorWhileReceivingWithWindowsDrainsTheLine) {
    receiver(4, 1);
    feed(pkt('D', 1));
    feed(pkt('D', 2));
    feed(pkt('D', 3));
    errpkt("Disk full");
    EXPECT_TRUE(script.empty()) << "the packets in flight were read and thrown away";
    std::vector<seen> w = wire();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].type, 'E');
    EXPECT_STREQ(epktmsg, "Disk full");
    EXPECT_EQ(czseen, 1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(rbufnum, 4) << "no slot is left taken";
    // With one slot nothing is drained.
    receiver(1, 1);
    feed(pkt('D', 1));
    errpkt("Disk full");
    EXPECT_EQ(script.size(), 1u);
}

TEST_F(Window, StartLettersAndNextNumbers) {
    sstate = 's';
    numerrs = 3;
    EXPECT_EQ(input(), 's');
    EXPECT_EQ(sstate, 0);
    EXPECT_EQ(numerrs, 0);
    // nxtpkt stays inside the window and takes a slot for the number.
    ASSERT_EQ(window(2), 0);
    winlo = 62;
    pktnum = 62;
    streaming = 0;
    ASSERT_EQ(getsbuf(62), 62);
    EXPECT_EQ(nxtpkt(), 0);
    EXPECT_EQ(pktnum, 63);
    EXPECT_EQ(nxtpkt(), -2);
    EXPECT_EQ(pktnum, 63);
}

}  // namespace

namespace {

TEST_F(Window, SendWithNothingToSendTellsTheClient) {
    static char missing[] = "/nonexistent/negot-test-file";
    static char *list[] = {missing, nullptr};
    char **scmlist = cmlist;
    int snfils = nfils;
    cmlist = list;
    nfils = 1;
    server = 1;
    ASSERT_EQ(tinit(1), 0);
    EXPECT_EQ(sinit(), 0);
    EXPECT_STREQ(epktmsg, "File not found");
    std::vector<seen> w = wire();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].type, 'E');
    cmlist = scmlist;
    nfils = snfils;
}

}  // namespace
