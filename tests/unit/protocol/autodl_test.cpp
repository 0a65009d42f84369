// Start-packet detection on streams of bytes, and the commands the INPUT hook queues.
#include <gtest/gtest.h>

#include <string>

#include "connect/conect.h"
#include "core/globals.h"
#include "core/tables.h"
#include "interp/cmdloop.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"

namespace {

// A start packet: MARK, LEN, SEQ, TYPE, the data, the type-1 check and a CR.
std::string spkt(char type, int seq, const std::string &d) {
    std::string body;
    // LEN covers sequence, type, data and check, hence the 3: empty data gives 32 + 3 = 35, a '#'.
    // The check is computed from LEN through the data, without the mark.
    body += static_cast<char>(tochar(static_cast<int>(d.size()) + 3));
    body += static_cast<char>(tochar(seq));
    body += type;
    body += d;
    return "\x01" + body + static_cast<char>(tochar(chk1(body.data(), static_cast<int>(body.size())))) + "\r";
}

// Feeds the bytes; the result of the last call (earlier non-zero results are errors).
int feed(const std::string &bytes) {
    int last = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        int k = kstart(static_cast<unsigned char>(bytes[i]));
        // A detection before the last byte is turned into 99, which no case expects, so a packet
        // recognised too early fails the test.
        if (i + 1 < bytes.size() && k != 0) return 99;
        last = k;
    }
    return last;
}

// Puts both detectors into a known state before each test, since kstart and zstart keep what they
// have matched from one call to the next. Tests feed bytes one at a time, as they would arrive on
// a line.
class Detect : public ::testing::Test {
  protected:
    void SetUp() override {
        stchr = 1;
        eol = 13;
        what = 16;
        ksbuf[0] = '\0';
        kstart('\r');   // nothing being collected
        // Breaks off a partly matched Zmodem start, so that its bytes cannot count toward the next
        // test.
        for (int i = 0; i < 4; i++) zstart('x');
    }
    void TearDown() override {
        ksbuf[0] = '\0';
        what = 0;
    }
};

TEST_F(Detect, SendInitAndInitInfoStreams) {
    const std::string params = "~* @-#Y1~";
    std::string s = spkt('S', 0, params);
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        bool kept;
    } cases[] = {
        {"a Send-Init", "noise " + s, 1, true},
        {"an Init-Info", spkt('I', 0, params), -1, true},
        {"sequence 1", spkt('S', 1, params), 0, false},
        {"a data packet", spkt('D', 0, params), 0, false},
        {"a wrong check", s.substr(0, s.size() - 2) + "?\r", 0, false},
        {"restarted by a new mark", "\x01#$%" + s, 1, true},
        {"too long", "\x01" + std::string(120, 'a') + "\r", 0, false},
        {"a length beyond 94", "\x01\x7f S" + std::string(10, 'a') + "x\r", 0, false},
        {"a length too short", "\x01\" Sx\r", 0, false},
    };
    // A Send-Init gives 1 and an Init-Info -1, both only with sequence 0 and a correct check. In
    // the length cases 0x7f stands for 127 - 32 = 95, one above the limit, and a double quote for
    // 2, less than sequence, type and check need.
    for (const Case &c : cases) {
        ksbuf[0] = '\0';
        EXPECT_EQ(feed(c.bytes), c.result) << c.what;
        EXPECT_EQ(ksbuf[0] != '\0', c.kept) << c.what;
        if (c.kept) {
            // What is kept begins at the last mark, without the noise or the abandoned packet
            // before it, and includes the closing CR.
            EXPECT_EQ(std::string(ksbuf), c.bytes.substr(c.bytes.rfind('\x01'))) << c.what;
        }
    }
}

TEST_F(Detect, ALineFeedEndsAPacketWhileReadingCommands) {
    std::string s = spkt('S', 0, "~* @-#Y1~");
    s.back() = '\n';
    what = 32;
    EXPECT_EQ(feed(s), 1);
    what = 16;   // in CONNECT a line feed is only a character
    EXPECT_EQ(feed(s), 0);
}

TEST_F(Detect, PacketValidity) {
    std::string s = spkt('S', 0, "~* @-#Y1~");
    EXPECT_EQ(chkspkt(s.c_str()), 1);
    // chkspkt reports an Init-Info as 2, where kstart returns -1 for it.
    EXPECT_EQ(chkspkt(spkt('I', 0, "").c_str()), 2);
    EXPECT_EQ(chkspkt("\x01#"), 0);
    // LEN announces 9 + 3 = 12 bytes after itself, but only four are left.
    EXPECT_EQ(chkspkt(s.substr(0, 6).c_str()), 0);   // shorter than its length says
    EXPECT_EQ(chkspkt(nullptr), 0);
}

TEST_F(Detect, ZmodemStart) {
    struct Case {
        std::string bytes;
        int at;   // index of the byte at which 6 is returned, -1 never
    } cases[] = {
        {"**\x18" "B00000", 5},
        {"\x18\x18" "B00", -1},
        {"\x18" "B0\x18" "B00", -1},   // the breaking Ctrl-X does not start a match
        {"\x18" "B0", -1},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; i++) zstart('x');
        int at = -1;
        // The match completes on the second '0' after Ctrl-X and 'B'. In the first case that is
        // index 5, and the zeros that follow are not needed.
        for (size_t i = 0; i < c.bytes.size(); i++)
            if (zstart(static_cast<unsigned char>(c.bytes[i])) == 6 && at < 0) at = static_cast<int>(i);
        EXPECT_EQ(at, c.at) << c.bytes;
    }
    // In server mode the same four bytes are not reported.
    inserver = 1;
    EXPECT_EQ(zstart(24) + zstart('B') + zstart('0') + zstart('0'), 0);
    inserver = 0;
}

TEST_F(Detect, TheInputHookQueuesTheCommandForTheProtocol) {
    char buf[INPBUFSIZ];
    char *saved = apcbuf;
    // autodown writes its command into this local buffer, so the saved pointer must be put back
    // before the function returns.
    apcbuf = buf;
    autodl = 1;
    inautodl = 1;
    local = 0;
    struct Case {
        int proto;
        const char *command;
    } cases[] = {
        {PROTO_K, "server"},
        {PROTO_X, "set proto tolvex,server,set proto xmodem"},
        {PROTO_XC, "set proto tolvex,server,set proto xmodem-crc"},
        {PROTO_Y, "set proto tolvex,server, set protocol y"},
        {PROTO_G, "set proto tolvex, server, set protocol g"},
        {PROTO_Z, "set proto tolvex,server,set proto zmodem"},
    };
    int savedproto = protocol;
    // An Init-Info asks for a server. Under another protocol the queued command first switches to
    // tolvex and afterwards sets the old protocol again; justone is 1 in every case.
    for (const Case &c : cases) {
        protocol = c.proto;
        buf[0] = '\0';
        // Cleared each time so that the 2 expected below comes from this case's packet.
        apcactive = 0;
        for (char ch : spkt('I', 0, "~* @-#Y1~")) autodown(static_cast<unsigned char>(ch));
        EXPECT_STREQ(buf, c.command) << c.proto;
        EXPECT_EQ(apcactive, 2);
        EXPECT_EQ(justone, 1);
    }
    protocol = savedproto;
    buf[0] = '\0';
    // A Send-Init queues a plain receive instead and clears justone.
    for (char ch : spkt('S', 0, "~* @-#Y1~")) autodown(static_cast<unsigned char>(ch));
    EXPECT_STREQ(buf, "receive /protocol:tolvex");
    EXPECT_EQ(justone, 0);
    buf[0] = '\0';
    for (char ch : std::string("**\x18" "B00")) autodown(static_cast<unsigned char>(ch));
    EXPECT_STREQ(buf, "receive /protocol:zmodem");
    // Off for INPUT: nothing is queued.
    inautodl = 0;
    buf[0] = '\0';
    for (char ch : spkt('S', 0, "~* @-#Y1~")) autodown(static_cast<unsigned char>(ch));
    EXPECT_STREQ(buf, "");
    apcbuf = saved;
    apcactive = 0;
    justone = 0;
}

}  // namespace
