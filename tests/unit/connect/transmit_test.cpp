// TRANSMIT into a socket pair: line ends, fill and EOF strings, translation, UCS-2 byte
// orders, binary with Telnet, the prompt wait and the source errors.
#include "session.h"

#include <cstdio>
#include <fstream>

#include "commands/transfer/transfer.h"
#include "connect/telnet.h"
#include "connect/transmit.h"
#include "core/timers.h"
#include "connect/tcpconn.h"

using session::Screen;
using session::Session;

namespace {

// Fixture that gives transmit() a scratch file, a read buffer and neutral settings. A test writes
// the source with file() and compares what reached the host's end of the line; sent() does both
// for the plain case.
class Transmit : public Session {
  protected:
    std::string path;
    void SetUp() override {
        Session::SetUp();
        // The global zinbuffer points into this vector during the test. TearDown has to put the
        // old pointer back before the fixture and its buffer are destroyed.
        inbuf_.assign(ZINBUFSIZ, '\0');
        saved_ = zinbuffer;
        zinbuffer = inbuf_.data();
        char t[] = "/tmp/xmittestXXXXXX";
        int fd = mkstemp(t);
        ASSERT_GE(fd, 0);
        // mkstemp is used for its unique name; file() opens the path again by itself.
        close(fd);
        path = t;
        xmitf = xmitl = xmitw = 0;
        xmitbuf[0] = '\0';
        fcharset = FC_ASCII;
        duplex = 1;
    }
    void TearDown() override {
        unlink(path.c_str());
        zinbuffer = saved_;
        xmitf = xmitl = 0;
        xmitbuf[0] = '\0';
        fcharset = FC_ASCII;
        ucsorder = -1;
        network = 0;
        ttnet = 0;
        ttnproto = 0;
        tn_nlm = 0;
        Session::TearDown();
    }
    // Opening the stream empties the file first, so one test can call this repeatedly. Binary mode
    // and the string's own length keep CR and NUL bytes as given.
    void file(const std::string &s) {
        std::ofstream f(path, std::ios::binary);
        f << s;
    }
    // The bytes the host got from a transmission with no wait and no echo.
    std::string sent(const std::string &content, int translate = 0, int binary = 0) {
        file(content);
        Screen s;
        EXPECT_EQ(transmit(path.c_str(), 0, translate, binary, 0), 1);
        return hostgot(50);
    }

  private:
    std::vector<char> inbuf_;
    char *saved_ = nullptr;
};

}  // namespace

// A line ends in one CR whether the source had LF or CR LF, and xmitl adds a linefeed to it. With
// fill 32, "a\n\nb\n" gives "a\r \rb\r": the empty line gets one space. The EOF string follows the
// last line.
TEST_F(Transmit, TextLineEnds) {
    const struct {
        const char *name;
        int fill, lf;
        const char *eof;
        std::string in, out;
    } cases[] = {
        {"LF to CR", 0, 0, "", "a\nb\n", "a\rb\r"},
        {"CR LF gives one CR", 0, 0, "", "a\r\nb\r\n", "a\rb\r"},
        {"no line end at the end", 0, 0, "", "a\nlast", "a\rlast"},
        {"fill for an empty line", 32, 0, "", "a\n\nb\n", "a\r \rb\r"},
        {"linefeed", 0, 1, "", "a\r\nb\n", "a\r\nb\r\n"},
        {"EOF string", 0, 0, "\x04", "a\n", "a\r\x04"},
    };
    for (const auto &c : cases) {
        xmitf = c.fill;
        xmitl = c.lf;
        std::snprintf(xmitbuf, sizeof xmitbuf, "%s", c.eof);
        EXPECT_EQ(sent(c.in), c.out) << c.name;
    }
}

TEST_F(Transmit, TranslatesIntoTheRemoteSet) {
    fcharset = FC_LATIN1_ISO;
    tcsr = FC_UTF8;
    tcsl = FC_LATIN1_ISO;
    EXPECT_EQ(sent("caf\xe9\n", 1), "caf\xc3\xa9\r");
    EXPECT_EQ(sent("caf\xe9\n", 0), "caf\xe9\r");   // translation off
    fcharset = FC_UTF8;
    tcsr = FC_LATIN1_ISO;
    EXPECT_EQ(sent("caf\xc3\xa9\n", 1), "caf\xe9\r");
    fcharset = FC_UCS2;
    ucsorder = 0;
    // The explicit lengths are needed because the text contains NUL bytes. The byte order mark
    // decides how the pairs are read: FE FF puts the high byte first, FF FE the low byte. The mark
    // itself is not sent.
    EXPECT_EQ(sent(std::string("\xfe\xff\x00h\x00\xe9\x00\n", 8), 1), "h\xe9\r");
    EXPECT_EQ(sent(std::string("\xff\xfeh\x00\xe9\x00\n\x00", 8), 1), "h\xe9\r");
    // Without a mark ucsorder 0 applies, high byte first, so 04 10 is U+0410. The FF FE of the
    // file before has no effect on this one.
    EXPECT_EQ(sent(std::string("\x04\x10\x00\n", 4), 1), "?\r");   // not in Latin-1
    tcsr = FC_UTF8;
    EXPECT_EQ(sent(std::string("\x00\xe9\x00\n", 4), 1), "\xc3\xa9\r");
}

// On a Telnet line a data byte of 255 must be doubled or the peer would take it for a command;
// this holds for text as well as binary. Binary leaves the LF alone, while text ends its line with
// CR NUL under tn_nlm 1 and a bare CR under 3.
TEST_F(Transmit, BinaryDoublesIacOnTelnetOnly) {
    std::string data("a\xff\nb", 4);
    EXPECT_EQ(sent(data, 0, 1), data);
    network = 1;
    ttnet = 1;
    ttnproto = NP_TELNET;
    EXPECT_EQ(sent(data, 0, 1), std::string("a\xff\xff\nb", 5));
    tn_nlm = 1;
    EXPECT_EQ(sent("x\n"), std::string("x\r\0", 3));
    tn_nlm = 3;
    EXPECT_EQ(sent("x\n"), "x\r");
    EXPECT_EQ(sent("y\xff\n"), "y\xff\xff\r");
}

// A file of several read buffers goes out as the byte-at-a-time rules make it, line ends and
// 255s falling on every side of the buffer boundaries.
TEST_F(Transmit, LongFilesKeepEveryByte) {
    std::string text, want, bin, binwant;
    // Line lengths run from 0 to 16 and every fifth line ends in CR LF, so the line ends keep
    // shifting against the buffer edges.
    for (int i = 0; i < 8000; i++) {
        std::string line(static_cast<size_t>(i % 17), static_cast<char>('a' + i % 26));
        if (i % 5 == 0) line += "\r";
        text += line + "\n";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        want += line + "\r";
    }
    for (int i = 0; i < 70000; i++) {
        // As 7 is odd, 256 steps in a row give every byte value once. The first 255 comes at i =
        // 73, since 511 % 256 is 255.
        char c = static_cast<char>((i * 7) % 256);
        bin += c;
        binwant += c;
        if (static_cast<unsigned char>(c) == 255) binwant += c;
    }
    EXPECT_EQ(sent(text), want);
    network = 1;
    ttnet = 1;
    ttnproto = NP_TELNET;
    EXPECT_EQ(sent(bin, 0, 1), binwant);
}

TEST_F(Transmit, WaitsForThePromptAndTimesOut) {
    file("one\ntwo\n");
    xmitt = 1;
    // This linefeed is the prompt (10) for the first line. The wait comes after a line is sent, so
    // "two" still goes out before the timeout makes the result 0.
    ASSERT_EQ(write(far, "\n", 1), 1);   // the host answers the first line only
    Screen s;
    EXPECT_EQ(transmit(path.c_str(), 10, 0, 0, 0), 0);
    EXPECT_NE(s.text().find("?Timeout"), std::string::npos);
    EXPECT_EQ(hostgot(50), "one\rtwo\r");
}

TEST_F(Transmit, APromptTakesWhatElseTheHostSent) {
    // A host that answers each line twice (a terminal's echo and a program's copy) must
    // not leave output piling up on the line.
    file("one\n");
    ASSERT_EQ(write(far, "one\r\none\r\n", 10), 10);
    // Makes sure the host's output has arrived before the transmission starts. The prompt wait is
    // met by the first linefeed, and the second "one\r\n" must be taken off the line too.
    ASSERT_EQ(ttwait(ttyfd, 5), 1);
    Screen s;
    EXPECT_EQ(transmit(path.c_str(), 10, 0, 0, 0), 1);
    EXPECT_EQ(ttchk(), 0);
}

TEST_F(Transmit, EchoShowsTheHostsEcho) {
    file("hi\n");
    duplex = 0;
    ASSERT_EQ(write(far, "hi\r\n", 4), 4);
    Screen s;
    EXPECT_EQ(transmit(path.c_str(), 10, 0, 0, 1), 1);
    // The text is there once, so the screen shows the host's echo without a local copy added.
    EXPECT_EQ(s.text(), "hi\r\n");
}

TEST_F(Transmit, Sources) {
    Screen s;
    EXPECT_EQ(transmit("/nonexistent/file", 0, 0, 0, 0), 0);
    EXPECT_NE(s.text().find("?Can't open file /nonexistent/file"), std::string::npos);
    // With pipesend set the name is run as a command and its output is sent. Under nopush this is
    // refused with -2, unlike the 0 for a file that can't be opened.
    pipesend = 1;
    nopush = 1;
    EXPECT_EQ(transmit("echo hi", 0, 0, 0, 0), -2);
    nopush = 0;
    EXPECT_EQ(transmit("printf 'from\\ncommand\\n'", 0, 0, 0, 0), 1);
    pipesend = 0;
    // This reads all that was sent in the test, so it also shows that the two refused calls sent
    // nothing.
    EXPECT_EQ(hostgot(50), "from\rcommand\r");
}
