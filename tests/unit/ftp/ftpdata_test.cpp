// The FTP data path's pure pieces: the 227 and 229 scanners, the PORT and EPRT texts, the
// text-mode line ends both ways, the SIZE reader, the server-time readers and clock, the
// path separators; and the protected-buffer framing on a socket pair with a stand-in seal.
#include "tests/unit/commands/cmdrun.h"

#include "protocol/xferdisp.h"
#include "ftp/ftpchan.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpprot.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "ftp/ftpxfer.h"
#include "ftp/ftpsec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Both scanners return a port number or -1, never an address. The 227 scanner is given the text
// from its first number on, while the 229 scanner gets the whole reply line and finds the
// parenthesis itself.
TEST(FtpData, PassiveReplyScanners) {
    struct Case {
        const char *text;
        int port;
    };
    // The port is the fifth number times 256 plus the sixth, so "4, 1" gives 1025. Blanks after
    // commas are accepted, and text after the sixth number is ignored: "1,2,3,4,5,6,7" still gives
    // 1286.
    const Case c227[] = {
        {"127,0,0,1,195,80", 195 * 256 + 80},
        {"10,1,2,3,0,21", 21},
        {"127,0,0,1,195,80) more", 195 * 256 + 80},
        {"127, 0, 0, 1, 4, 1", 1025},
        {"127,0,0,1,195", -1},        // five numbers
        {"127,0,0,256,1,2", -1},      // a 256
        {"127,0,0,1,1,256", -1},
        {"127,0,0,1,0,0", -1},        // port 0
        {"127,0,0,1,1000,2", -1},
        {"a,b,c,d,e,f", -1},
        {"", -1},
        {"1,2,3,4,5,6,7", 5 * 256 + 6},
    };
    for (const auto &c : c227) EXPECT_EQ(ftp_scan227(c.text), c.port) << c.text;
    EXPECT_EQ(ftp_scan227(nullptr), -1);
    // The delimiter need not be "|", but it must be the same character in all four places and not
    // a digit, which is why "111121" is refused. The two fields before the port must be empty.
    const Case c229[] = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 ok (!!!1!)", 1},
        {"229 ok (|||65535|)", 65535},
        {"229 ok (|||65536|)", -1},
        {"229 ok (|||0|)", -1},
        {"229 ok (||||)", -1},
        {"229 ok (|||12|", -1},
        {"229 ok (|||12!)", -1},
        {"229 ok (||1|12|)", -1},
        {"229 ok (111121)", -1},
        {"229 no parenthesis", -1},
        {"229 ok (|||1234567|)", -1},
    };
    for (const auto &c : c229) EXPECT_EQ(ftp_scan229(c.text), c.port) << c.text;
}

TEST(FtpData, PortAndEprtTexts) {
    sockaddr_storage a{};
    auto &v4 = reinterpret_cast<sockaddr_in &>(a);
    v4.sin_family = AF_INET;
    // 50000 is 195 * 256 + 80, the last two numbers of the PORT text. The two bytes differ, so a
    // mix-up of network and host order would show.
    v4.sin_port = htons(50000);
    inet_pton(AF_INET, "192.168.1.20", &v4.sin_addr);
    EXPECT_EQ(ftp_porttext(a), "PORT 192,168,1,20,195,80");
    sockaddr_storage b{};
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(b);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(2121);
    inet_pton(AF_INET6, "::1", &v6.sin6_addr);
    EXPECT_EQ(ftp_porttext(b), "EPRT |2|::1|2121|");
    sockaddr_storage c{};
    // A family that is neither IPv4 nor IPv6 has no command text, and the result is an empty
    // string.
    c.ss_family = AF_UNIX;
    EXPECT_EQ(ftp_porttext(c), "");
}

TEST(FtpData, TextLineEndsInAnyPieces) {
    struct Case {
        std::string wire, local;
        // Counts line feeds that had no carriage return just before them. In "\n\r\n\n" the first
        // and last are bare and the middle one is not, giving 2.
        long bare;
    };
    // Carriage returns never reach the local text, whether or not a line feed follows. The case
    // with a NUL passes its length, 4, because the literal would otherwise end at the NUL.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n", 0},
        {"a\nb\n", "a\nb\n", 2},
        {std::string("a\r\0b", 4), "ab", 0},
        {"a\rb", "ab", 0},
        {"a\r\r\nb", "a\nb", 0},
        {"end\r", "end", 0},
        {"\n\r\n\n", "\n\n\n", 2},
    };
    for (const auto &c : cases) {
        // Every split of the wire text into two pieces gives the same result.
        for (size_t cut = 0; cut <= c.wire.size(); cut++) {
            // The reader remembers between calls whether the last piece ended in a carriage
            // return, so each cut needs a fresh one. The first and last cuts also feed an empty
            // piece, which must change nothing.
            ftp_txtin in;
            std::string out;
            in.feed(c.wire.data(), static_cast<int>(cut), out);
            in.feed(c.wire.data() + cut, static_cast<int>(c.wire.size() - cut), out);
            EXPECT_EQ(out, c.local) << "cut " << cut;
            EXPECT_EQ(in.bare, c.bare);
        }
    }
    // Going out, each line feed gets a carriage return in front without a look at what precedes
    // it, so an existing "\r\n" becomes "\r\r\n".
    std::string up;
    ftp_txtout("a\nb\r\nc", 6, up);
    EXPECT_EQ(up, "a\r\nb\r\r\nc");
}

TEST(FtpData, SizeReplies) {
    struct Case {
        const char *line;
        long size;
    };
    // Zero stands both for an empty file and for a reply that can't be used, so a caller can't
    // tell the two apart from the result.
    const Case cases[] = {
        {"213 0", 0},
        {"213 10240", 10240},
        {"213 8589934592", 8589934592L},   // beyond 32 bits
        {"213 12\r", 12},
        {"213 12 bytes", 0},
        {"213 12x", 0},
        {"213 ", 0},
        {"213 99999999999999999999999", 0},   // overflow
        {"550 12", 0},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ftp_sizereply(c.line), c.size) << c.line;
    EXPECT_EQ(ftp_sizereply(nullptr), 0);
}

TEST(FtpData, ServerTimesAndTheClock) {
    struct tm t;
    ASSERT_TRUE(ftp_scanmdtm("20240229235958", &t));
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_mday, 29);
    // The fields are read as UTC: this is two seconds before midnight on 1 March 2024, 1709251200.
    EXPECT_EQ(mkutime(&t), 1709251198L);
    ASSERT_TRUE(ftp_scanmdtm("191000102030405", &t));   // 19100: the year 2000
    EXPECT_EQ(t.tm_year, 100);
    EXPECT_EQ(mkutime(&t), 946782245L);
    EXPECT_FALSE(ftp_scanmdtm("2024022923595", &t));
    EXPECT_FALSE(ftp_scanmdtm("2024-02-29", &t));
    EXPECT_FALSE(ftp_scanmdtm(nullptr, &t));

    struct tm e{};
    e.tm_year = 70;
    // Days count from 1 while months count from 0, so a zeroed struct needs its day set before it
    // names 1 January.
    e.tm_mday = 1;
    EXPECT_EQ(mkutime(&e), 0);
    // Years before 1970 and months outside 0 to 11 give -1 instead of being carried over into a
    // neighbouring year.
    e.tm_year = 69;
    EXPECT_EQ(mkutime(&e), -1);
    e.tm_year = 100;
    e.tm_mon = 12;
    EXPECT_EQ(mkutime(&e), -1);
    e.tm_mon = 2;   // 1 March 2000, after a leap day (divisible by 400)
    EXPECT_EQ(mkutime(&e), 951868800L);
    e.tm_year = 200;   // 1 March 2100: no leap day
    EXPECT_EQ(mkutime(&e), 4107542400L);

    struct tm a{}, b{};
    ftp_scanmdtm("20240102030405", &a);
    for (int field = 0; field < 6; field++) {
        // Starting again from a leaves exactly one field different, which shows that each field
        // decides the order when the others are equal.
        b = a;
        int *f[6] = {&b.tm_year, &b.tm_mon, &b.tm_mday, &b.tm_hour, &b.tm_min, &b.tm_sec};
        (*f[field])++;
        EXPECT_EQ(tmcompare(&a, &b), -1) << field;
        EXPECT_EQ(tmcompare(&b, &a), 1) << field;
    }
    EXPECT_EQ(tmcompare(&a, &a), 0);

    // Fourteen digits, YYYYMMDDhhmmss, and the closing NUL.
    char out[15];
    struct Off {
        const char *offset, *want;
    };
    // An offset is hours, then optional minutes and seconds, with plus as the default sign. The
    // sign covers all the parts: "-03:04:05" takes 03:04:05 back to midnight. "+24" carries into
    // the next day.
    const Off offs[] = {
        {"+1", "20240102040405"},   {"1", "20240102040405"},     {"-1", "20240102020405"},
        {"+01:30", "20240102043405"}, {"-03:04:05", "20240102000000"}, {"+24", "20240103030405"},
    };
    for (const auto &o : offs) {
        ASSERT_TRUE(ftp_timeoffset("20240102030405", o.offset, out)) << o.offset;
        EXPECT_STREQ(out, o.want) << o.offset;
    }
    for (const char *bad : {"", "+", "1:99", "x", "1:2:3:4"})
        EXPECT_FALSE(ftp_timeoffset("20240102030405", bad, out)) << bad;
}

TEST(FtpData, PathSeparatorsByServerType) {
    cmdrun::Keep keep;
    keep(servertype);
    struct Case {
        int type;
        const char *seps;
    };
    const Case cases[] = {{0, "/"}, {1, "/"}, {2, "\\/:"}, {3, "]>:"}, {5, "\\/:"},
                          {6, "]>:"}, {7, "]>:"}, {8, ">"}};
    for (const auto &c : cases) {
        servertype = c.type;
        // NUL must stay out of this list: strchr finds the terminator too, so it would be expected
        // to count as a separator.
        for (int ch : {'/', '\\', ':', ']', '>', 'a', '.'})
            EXPECT_EQ(ispathsep(ch) != 0, std::strchr(c.seps, ch) != nullptr)
                << c.type << " " << static_cast<char>(ch);
    }
}

// ---- Protected buffers --------------------------------------------------------------------

// The stand-in mechanism: the token is the plain text, with a marker byte in front so a
// sealed empty buffer is not empty on the wire.
int standin_seal(int, const unsigned char *in, int n, std::string &out) {
    out = "S";
    out.append(reinterpret_cast<const char *>(in), static_cast<size_t>(n));
    return 0;
}
// Undoes standin_seal. An empty token or a wrong first byte is refused, which the reader reports
// as a failed unsealing; a lone marker is valid and yields empty plain text.
int standin_unseal(int, const unsigned char *in, int n, std::string &out) {
    if (n < 1 || in[0] != 'S') return -1;
    out.assign(reinterpret_cast<const char *>(in) + 1, static_cast<size_t>(n - 1));
    return 0;
}
const ftp_sealer standin = {standin_seal, standin_unseal};

// Joins a writing end, w, to a reading end, r, so that one process can play both sides. On the
// wire a frame is a four-byte length in network order followed by that many bytes of token. The
// level, buffer limit and pending bytes are globals, so they are set up and cleared around each
// test.
class Frames : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    int w = -1, r = -1;
    void SetUp() override {
        keep(ftp_dpl)(maxbuf)(ucbufsiz)(cancelfile)(fdispla);
        ASSERT_EQ(ftp_ucbufinit(), 0);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        w = sv[0];
        r = sv[1];
        // Level 2 seals and frames the data; level 1 sends it as it is. The limit of 1000 set next
        // binds both sides: the writer cuts its plain text to fit, and the reader refuses a longer
        // token.
        ftp_dpl = 2;
        maxbuf = 1000;
        cancelfile = 0;
        ftp_setsealer(&standin);
        // The 1 resets the reader's buffered input, where the tests pass 0 to fetch a byte.
        // Nothing has been written yet, so a real read would block here.
        secure_getc(r, 1);
    }
    void TearDown() override {
        ftp_setsealer(nullptr);
        // Drops output that a test wrote but never flushed, so it can't turn up in the next test's
        // first frame.
        nout = 0;
        secure_getc(r, 1);
        close(w);
        close(r);
    }
    // The frames on the wire: the length of each token.
    std::vector<uint32_t> frames() {
        // Without this the read loop below would wait forever, as it ends at end of file. Nothing
        // can be written to w afterwards.
        shutdown(w, SHUT_WR);
        std::string all;
        char b[4096];
        ssize_t n;
        while ((n = read(r, b, sizeof b)) > 0) all.append(b, static_cast<size_t>(n));
        std::vector<uint32_t> v;
        size_t at = 0;
        while (at + 4 <= all.size()) {
            uint32_t len;
            std::memcpy(&len, all.data() + at, 4);
            len = ntohl(len);
            v.push_back(len);
            at += 4 + len;
        }
        // A token cut short would push the position past the end, and stray bytes would leave it
        // before the end.
        EXPECT_EQ(at, all.size());
        return v;
    }
    // The length is sent as given and not checked against the body, so a test can announce 50
    // bytes and send six.
    void rawframe(uint32_t len, const std::string &body) {
        uint32_t n = htonl(len);
        ASSERT_EQ(write(w, &n, 4), 4);
        ASSERT_EQ(write(w, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    }
};

TEST_F(Frames, AnEmptyUploadIsOneEmptyBuffer) {
    EXPECT_GE(secure_flush(w), 0);
    EXPECT_EQ(frames(), std::vector<uint32_t>{1});   // the marker alone: empty plain text
}

TEST_F(Frames, WritesAreCutAtTheBufferRoomAndRoundTrip) {
    std::string data(2500, '\0');
    // The factor 7 is odd, so the pattern runs through all 256 byte values, NUL included, before
    // it repeats.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7);
    ASSERT_EQ(secure_write(w, data.data(), static_cast<int>(data.size())), 2500);
    ASSERT_GE(secure_flush(w), 0);
    shutdown(w, SHUT_WR);
    std::string got;
    // Smaller than the 904 plain bytes of a full frame, so reads stop inside a frame and the rest
    // must be kept for the next call.
    char buf[700];
    for (int n; (n = secure_read(r, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    EXPECT_TRUE(got == data);
}

TEST_F(Frames, FrameSizesOnTheWire) {
    // 2000 is 904 + 904 + 192, so the flush has 192 bytes left to send, 193 with the marker.
    std::string data(2000, 'x');
    ASSERT_EQ(secure_write(w, data.data(), 2000), 2000);
    ASSERT_GE(secure_flush(w), 0);
    // 904 bytes of plain text a buffer (1000 less 96), each with the marker, then the end.
    EXPECT_EQ(frames(), (std::vector<uint32_t>{905, 905, 193, 1}));
}

TEST_F(Frames, ReaderRefusesWhatIsNotThere) {
    struct Case {
        uint32_t len;
        std::string body;
        int result;
        const char *message;
    };
    // -2 is an error and -1 the regular end, which is what an empty buffer means. The empty
    // message in the last row matches whatever was printed, so that row checks the result alone.
    const Case cases[] = {
        {1001, std::string(1001, 'S'), -2, "Length (1001) of PROT buffer > PBSZ=1000"},
        {50, "Sshort", -2, "Couldn't read 50 byte PROT buffer: premature EOF"},
        {3, "Xab", -2, "failed unsealing MIC message"},
        {1, "S", -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        // Each case needs a new socket pair, since the shutdown below closes the writing side for
        // good.
        TearDown();
        SetUp();
        rawframe(c.len, c.body);
        shutdown(w, SHUT_WR);
        testsupport::Capture err(2);
        EXPECT_EQ(secure_getc(r, 0), c.result);
        EXPECT_NE(err.text().find(c.message), std::string::npos);
    }
    TearDown();
    SetUp();
    ASSERT_EQ(write(w, "\0\0", 2), 2);
    shutdown(w, SHUT_WR);
    testsupport::Capture err(2);
    EXPECT_EQ(secure_getc(r, 0), -2);
    EXPECT_NE(err.text().find("Couldn't read PROT buffer length: 2/premature EOF"), std::string::npos);
}

TEST_F(Frames, NoRoomInTheBufferIsAnError) {
    // Each buffer sets 96 bytes aside for the seal, so 96 leaves no room and 50 a negative one.
    // Both must fail, as no plain text could ever be sent.
    maxbuf = 96;
    EXPECT_LT(secure_write(w, "abc", 3), 0);
    maxbuf = 50;
    EXPECT_LT(secure_write(w, "abc", 3), 0);
}

TEST_F(Frames, ClearLevelPassesBytesAndEndsOnlyAtTheEnd) {
    ftp_dpl = 1;
    ASSERT_EQ(secure_write(w, "plain bytes", 11), 11);
    shutdown(w, SHUT_WR);
    std::string got;
    // c is an int so that a data byte of 255 stays distinct from the -1 at the end.
    for (int c; (c = secure_getc(r, 0)) >= 0;) got += static_cast<char>(c);
    EXPECT_EQ(got, "plain bytes");
    EXPECT_EQ(secure_getc(r, 0), -1);
    EXPECT_EQ(secure_getc(-1, 0), -2);
}

}  // namespace
