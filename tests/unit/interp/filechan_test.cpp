// The FILE channel layer: allocation, line and block I/O, positioning by bytes and lines,
// counts, the at-end test and the error codes.
#include "interp/filechan.h"
#include "core/console.h"

#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Chans : ::testing::Test {
    e2e::TempDir dir;
    void TearDown() override {
        // Before the first open z_maxchan is -2 and there is no table to walk, hence the z_inited
        // guard. Tests may leave channels open, as the first one does, and the next expects
        // z_nopen to reach 0.
        for (int i = 0; z_inited && i < z_maxchan; i++)
            if (z_file[i].stream) z_close(i);
        z_error = 0;
    }
    std::string f(const std::string &name, const std::string &text) {
        dir.write(name, text);
        return dir.file(name);
    }
};

// Runs first in this program: the table does not exist yet.
TEST_F(Chans, ATableAppearsOnTheFirstOpenAndChannelsAreReused) {
    // Holds only while nothing in the process has opened a channel, so the block is skipped when
    // another test got there first.
    if (!z_inited) {
        EXPECT_EQ(z_maxchan, -2);
        EXPECT_EQ(z_close(0), -3);
        EXPECT_EQ(z_getmode(0), 0);
        EXPECT_EQ(z_getline(-1), -3);
    }
    std::string p = f("a", "x\n");
    ASSERT_EQ(z_open(p.c_str(), FM_READ), 0);
    // The table is 18 smaller than vxmaxfiles but never below 16: a vxmaxfiles of 30 leaves 12 and
    // gives 16, one of 256 gives 238.
    const int want = vxmaxfiles - 18 < 16 ? 16 : vxmaxfiles - 18;
    EXPECT_EQ(z_maxchan, want);
    EXPECT_EQ(z_open(p.c_str(), FM_READ), 1);
    EXPECT_EQ(z_open(p.c_str(), FM_READ), 2);
    EXPECT_EQ(z_close(1), 0);
    EXPECT_EQ(z_close(1), -3);
    // An open takes the lowest free channel, so 1 comes back and not 3.
    EXPECT_EQ(z_open(p.c_str(), FM_READ), 1);
    EXPECT_EQ(z_nopen, 3);
    EXPECT_EQ(z_getmode(-1), -4);
    EXPECT_EQ(z_getpos(z_maxchan), -4);
    EXPECT_STREQ(z_getname(0), p.c_str());
}

TEST_F(Chans, OpenRefusalsLeaveTheChannelFree) {
    std::string p = f("a", "");
    struct { int modes, rc; } cases[] = {{5, -11}, {16, -99}, {17, -99}, {-1, -99}, {32, -5},
                                         {0, -11}, {13, -11}};
    for (auto c : cases) EXPECT_EQ(z_open(p.c_str(), c.modes), c.rc) << c.modes;
    EXPECT_EQ(z_open("", FM_READ), -7);
    EXPECT_EQ(z_open(nullptr, FM_READ), -7);
    EXPECT_EQ(z_open(dir.file("none/x").c_str(), FM_WRITE), -1);
    EXPECT_EQ(z_error, -1);
    EXPECT_EQ(z_nopen, 0);
    int n = z_open(p.c_str(), FM_WRITE | FM_APPEND);   // 6 appends
    ASSERT_GE(n, 0);
    // Length -1 takes the string's own length, and flag 0 adds a newline, which is counted: 1 + 1
    // = 2.
    EXPECT_EQ(z_out(n, "q", -1, 0), 2);
    z_close(n);
    EXPECT_EQ(dir.read("a"), "q\n");
}

TEST_F(Chans, LinesAndBlocks) {
    int n = z_open(f("a", "a\nb").c_str(), FM_READ);
    char buf[8];
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), 1);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), 1);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(z_getline(n), 2);
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), -2);
    EXPECT_EQ(z_getline(n), 2);
    // A limit of 8 in an 8-byte buffer leaves no room for the closing NUL.
    EXPECT_EQ(z_in(n, buf, 8, 8, 0), -5);
    EXPECT_EQ(z_in(n, buf, 8, 0, 0), 0);
    EXPECT_EQ(z_out(n, "x", -1, 0), -9);
    z_close(n);

    // Carriage returns and NUL bytes are data; long lines come in pieces.
    n = z_open(f("b", std::string("r\r\n\nabcdefg\n\0z", 14)).c_str(), FM_READ);
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), 2);
    EXPECT_STREQ(buf, "r\r");
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), 0);
    EXPECT_EQ(z_in(n, buf, 8, 3, 0), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(z_getline(n), 3);
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), 4);
    // Flag 1 reads a block, which may stop inside a line, so the line number becomes unknown, -13.
    EXPECT_EQ(z_in(n, buf, 8, 7, 1), 2);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'z');
    EXPECT_EQ(z_getline(n), -13);
    z_close(n);

    n = z_open(dir.file("c").c_str(), FM_WRITE);
    EXPECT_EQ(z_in(n, buf, 8, 7, 0), -9);
    EXPECT_EQ(z_out(n, "abc", -1, 0), 4);
    EXPECT_EQ(z_getline(n), 1);
    EXPECT_EQ(z_out(n, "abc", -1, 1), 3);
    EXPECT_EQ(z_getline(n), -13);
    // An explicit length is obeyed past the end of the string: this writes the closing NUL of "",
    // making 4 + 3 + 1 = 8 bytes.
    EXPECT_EQ(z_out(n, "", 1, 1), 1);
    EXPECT_EQ(z_count(n, 1), 8);
    z_close(n);
    EXPECT_EQ(dir.read("c"), std::string("abc\nabc\0", 8));
}

TEST_F(Chans, PositioningByLinesAndBytes) {
    int n = z_open(f("a", "l1\nl2\nl3\n").c_str(), FM_READ);
    char buf[16];
    EXPECT_EQ(z_line(n, -2), 0);
    EXPECT_EQ(z_getline(n), 2);
    EXPECT_EQ(z_in(n, buf, 16, 15, 0), 2);
    EXPECT_STREQ(buf, "l3");
    EXPECT_EQ(z_line(n, 1), 1);    // back: rewinds and counts
    EXPECT_EQ(z_in(n, buf, 16, 15, 0), 2);
    EXPECT_STREQ(buf, "l2");
    EXPECT_EQ(z_line(n, 3), 3);    // forward from the tracked line
    EXPECT_EQ(z_getmode(n) & FM_EOF, FM_EOF);   // every byte read, no end-of-file seen
    // Only three lines exist, so the move runs into end-of-file and the line number is lost.
    EXPECT_EQ(z_line(n, 5), -2);
    EXPECT_EQ(z_getline(n), -13);
    EXPECT_EQ(z_line(n, -1), 0);
    EXPECT_EQ(z_getline(n), 3);
    EXPECT_EQ(z_seek(n, 3), 0);
    EXPECT_EQ(z_getline(n), -13);
    EXPECT_EQ(z_count(n, 0), 3);   // the count leaves the position alone
    EXPECT_EQ(z_count(n, 1), 9);
    EXPECT_EQ(z_getpos(n), 3);
    EXPECT_EQ(z_in(n, buf, 16, 15, 0), 2);
    EXPECT_STREQ(buf, "l2");
    // -2 goes to the last byte: 9 bytes, offset 8.
    EXPECT_EQ(z_seek(n, -2), 0);
    EXPECT_EQ(z_getpos(n), 8);
    EXPECT_EQ(z_seek(n, 0), 0);
    EXPECT_EQ(z_getline(n), 0);
    z_close(n);

    n = z_open(f("b", "one\n").c_str(), FM_READ);
    EXPECT_EQ(z_line(n, -2), 0);
    EXPECT_EQ(z_getpos(n), 0);
    EXPECT_EQ(z_getline(n), 0);
    z_close(n);
    n = z_open(f("c", std::string("a\0b\nc", 5)).c_str(), FM_READ);
    EXPECT_EQ(z_line(n, 1), 1);   // a NUL byte is data
    EXPECT_EQ(z_getpos(n), 4);
    EXPECT_EQ(z_line(n, -2), 0);
    EXPECT_EQ(z_getpos(n), 0);
    EXPECT_EQ(z_getline(n), 0);
}

TEST(Vxferror, Texts) {
    EXPECT_STREQ(vxferror(-7), "Error number out of range");
    EXPECT_STREQ(vxferror(3), "Error number out of range");
    EXPECT_STREQ(vxferror(-999), "Operation fails - reason unknown");
    EXPECT_STREQ(vxferror(-14), "Off limits");
    EXPECT_STREQ(vxferror(0), "No error");
}

}  // namespace
