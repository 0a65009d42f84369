// The packet reader on tables of byte streams fed through a pipe line.
#include <string>
#include <vector>

#include "console_child.h"
#include "ttline_fixture.h"

namespace {

// A packet: start 1, the length byte, sequence, type, data and one check
// byte, framed with the short length (data of at most 91 bytes).
std::string pkt(char seq, char type, const std::string &data) {
    std::string p = "\x01";
    p += static_cast<char>(32 + 3 + data.size());
    p += static_cast<char>(32 + seq);
    p += type;
    p += data;
    p += 'K';   // the check byte: the reader does not judge it
    return p;
}

struct FrameCase {
    const char *what;
    std::string input;
    int max;
    int turn;
    std::vector<std::string> expect;   // packets, in order; "-1" for a -1 result
};

class Framer : public PipeLine {
  protected:
    // Reads one packet: its text, or the result as a number.
    std::string next(int max, int turn, int timo = 2) {
        std::vector<unsigned char> buf(static_cast<size_t>(max) + 1);
        int n = ttinl(buf.data(), max, timo, 13, 1, turn);
        if (n < 0) return std::to_string(n);
        EXPECT_EQ(buf[static_cast<size_t>(n)], 0) << "NUL after the packet";
        return std::string(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(n));
    }
};

TEST_F(Framer, TableOfStreams) {
    std::string ext = "\x01 " + std::string(1, 32 + 5) + "D!!";   // extended length 101
    ext += std::string(101 + 2 - ext.size(), 'x');
    const std::vector<FrameCase> cases = {
        {"length 3 is complete after 5 bytes", pkt(0, 'Y', ""), 100, 0, {pkt(0, 'Y', "")}},
        {"noise before the start is skipped", "garbage\r\n\x02zz" + pkt(1, 'D', "abc"), 100, 0,
         {pkt(1, 'D', "abc")}},
        {"bytes after a packet are skipped by the next call",
         pkt(2, 'D', "x") + "\r\x1b junk" + pkt(3, 'D', "y") + "\r", 100, 0,
         {pkt(2, 'D', "x"), pkt(3, 'D', "y")}},
        {"extended length from the fifth and sixth bytes", ext + "\r", 200, 0, {ext}},
        {"sequence above 63 is refused", "\x01#\x60Y" "K" + pkt(4, 'Y', ""), 100, 0,
         {"-1", pkt(4, 'Y', "")}},
        {"a full buffer without a packet is a bad packet", pkt(5, 'D', std::string(40, 'd')), 20,
         0, {"-1"}},
        {"handshake waits for the turnaround character", pkt(6, 'Y', "") + "\r\x11", 100, 17,
         {pkt(6, 'Y', "") + "\r\x11"}},
        {"a length field of 1 gives no length", "\x01!\x20Yabc", 8, 0, {"-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.input);
        for (const auto &e : c.expect) EXPECT_EQ(next(c.max, c.turn), e);
        ttflui();
    }
}

TEST_F(Framer, TruncatedPacketTimesOut) {
    feed(pkt(7, 'D', "abcdef").substr(0, 6));
    EXPECT_EQ(next(100, 0, 1), "-1");
    // The rest of a later packet still frames.
    feed(pkt(8, 'Y', ""));
    EXPECT_EQ(next(100, 0), pkt(8, 'Y', ""));
}

TEST_F(Framer, LostConnectionClosesTheLine) {
    feed(pkt(9, 'D', "ab").substr(0, 3));
    hangup();
    EXPECT_EQ(next(100, 0), "-3");
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(wasclosed, 1);
    EXPECT_EQ(ttchk(), -2);
}

TEST_F(Framer, PendingInterruptEndsTheRead) {
    sig_int_pending = 1;
    EXPECT_EQ(next(100, 0, 0), "-2");
    EXPECT_EQ(sig_int_pending, 1) << "the flag is the guard's to clear";
}

TEST_F(Framer, SensesParityOnce) {
    needpchk = 1;
    std::string p = pkt(10, 'Y', "");
    std::string high;
    for (char ch : p) high += static_cast<char>(ch | 0x80);
    feed(high);
    EXPECT_EQ(next(100, 0), p) << "returned with the eighth bit cleared";
    EXPECT_EQ(ttprty, 'm');
    EXPECT_EQ(ttpmsk, 127);
    EXPECT_EQ(needpchk, 0);
}

TEST_F(Framer, IgnoredCharactersAreDropped) {
    ignflag = 1;
    dblt['~'] = 1;
    std::string p = pkt(11, 'D', "abc");
    feed(p.substr(0, 4) + "~~" + p.substr(4));
    EXPECT_EQ(next(100, 0), p);
}

// Remote mode: xfrnum cancellation characters in a row end the read.
TEST_F(Framer, CancellationInRemoteMode) {
    xlocal = 0;
    feed("\x03\x03x\x03" + pkt(12, 'Y', ""));
    EXPECT_EQ(next(100, 0), pkt(12, 'Y', "")) << "two in a row and another byte do not cancel";
    int status = 0;
    std::string out = child_output([&] {
        feed("ab\x03\x03\x03" + pkt(13, 'Y', ""));
        return next(100, 0) == "-2" ? 0 : 1;
    }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "^C...\r\n");
}

}  // namespace
