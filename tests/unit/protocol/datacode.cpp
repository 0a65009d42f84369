// Data-field coding: the encoded forms, field splitting, round trips of every byte value
// under each prefixing mode, and the decoder's handling of hostile fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/tables.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "pkt_fixture.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"

namespace {

std::string collected;
int collect(char c) {
    collected += c;
    return 0;
}

class CodeTest : public ::testing::Test {
  protected:
    std::vector<char> inbuf, outbuf;
    char *saved_in = nullptr, *saved_out = nullptr;
    int saved_obufsize = 0;

    void SetUp() override {
        pkttest::protodefaults();
        ASSERT_EQ(inibufs(290000, 290000), 0);
        ASSERT_EQ(window(1), 0);
        ASSERT_EQ(getsbuf(0), 0);
        setprefix(1);
        saved_in = zinbuffer;
        saved_out = zoutbuffer;
        saved_obufsize = zobufsize;
        outbuf.assign(1 << 20, 0);
        zoutbuffer = outbuf.data();
        zobufsize = static_cast<int>(outbuf.size());
        zoutptr = zoutbuffer;
        zoutcnt = 0;
        ffc = 0;
    }
    void TearDown() override {
        zinbuffer = saved_in;
        zoutbuffer = saved_out;
        zobufsize = saved_obufsize;
        zoutptr = zoutbuffer;
        zoutcnt = 0;
        zincnt = 0;
        setprefix(1);
        pkttest::protodefaults();
    }

    // The input file is the bytes s, all in the file buffer.
    void source(const std::string &s) {
        inbuf.assign(s.begin(), s.end());
        inbuf.resize(s.size() + 8);
        zinbuffer = inbuf.data();
        zinptr = zinbuffer;
        zincnt = static_cast<int>(s.size());
        first = 1;
    }

    // Every field the encoder makes of s, each checked against the field limit.
    std::vector<std::string> fields(const std::string &s, bool binpath) {
        source(s);
        std::vector<std::string> out;
        int limit = spsiz - 5 - bctl;
        for (;;) {
            int n = binpath ? bgetpkt(spsiz) : getpkt(spsiz, 1);
            EXPECT_GE(n, 0);
            if (n <= 0) break;
            EXPECT_LE(n, limit);
            EXPECT_EQ(data[n], '\0');
            out.emplace_back(data, n);
            if (out.size() > 100000) break;
        }
        return out;
    }

    std::string encoded(const std::string &s, bool binpath = false) {
        std::string all;
        for (auto &f : fields(s, binpath)) all += f;
        return all;
    }

    // The fields decoded into the output file, as the receiver writes them.
    std::string decoded(const std::vector<std::string> &fs, bool binpath) {
        zoutptr = zoutbuffer;
        zoutcnt = 0;
        for (const auto &f : fs) {
            rln = static_cast<int>(f.size());
            EXPECT_EQ(binpath ? bdecode(f.c_str(), putfil) : decode(f.c_str(), putfil, 1), 0);
        }
        return std::string(zoutbuffer, zoutcnt);
    }

    std::string decodestr(const std::string &f, int (*sink)(char) = collect) {
        collected.clear();
        rln = static_cast<int>(f.size());
        EXPECT_EQ(decode(f.c_str(), sink, 0), 0);
        return collected;
    }
};

std::string allbytes() {
    std::string s;
    for (int i = 0; i < 256; i++) s += static_cast<char>(i);
    for (int i = 0; i < 256; i++) s += std::string(1 + i % 7, static_cast<char>(i));
    s += std::string(200, 'A') + std::string(95, '\xFF') + std::string(2, '#');
    return s;
}

}  // namespace

TEST_F(CodeTest, EncodedForms) {
    rptflg = 1;
    EXPECT_EQ(encoded("AAAA"), "~$A");
    EXPECT_EQ(encoded("AA"), "AA");
    EXPECT_EQ(encoded(std::string(100, 'A')), "~~A~&A");
    EXPECT_EQ(encoded("\r#~&"), "#M###~&");
    ebqflg = 1;
    EXPECT_EQ(encoded("&\xC1\x8D"), "#&&A&#M");
    rptflg = ebqflg = 0;
    EXPECT_EQ(encoded("~\x7F\x9B"), "~\x7F\x9B");   // cautious prefixing leaves these bare
    setprefix(0);
    EXPECT_EQ(encoded("~\x7F\x9B"), "~#?#\xDB");     // all: DEL and C1 controls prefixed
    setprefix(1);

    binary = 0;   // text: the local line end goes as CR LF, and never as a run
    rptflg = 1;
    EXPECT_EQ(encoded("x\ny"), "x#M#Jy");
    EXPECT_EQ(encoded("\n\n\n"), "#M#J#M#J#M#J");

    // Binary fast path: counts from 2, but a bare pair stays a pair unless the field
    // already ends in that byte.
    binary = 1;
    EXPECT_EQ(encoded("AA", true), "AA");
    EXPECT_EQ(encoded("AAA", true), "~#A");
    EXPECT_EQ(encoded(std::string(96, 'A'), true), "~~A~\"A");
    EXPECT_EQ(encoded("\x01\x01", true), "~\"#A");
}

TEST_F(CodeTest, LockingShifts) {
    lscapu = ebqflg = 1;
    // A run of high bytes with more buffered after it shifts out; a lone one is prefixed.
    EXPECT_EQ(encoded("ab\xE1\xE2\xE3\xE4\xE5" "cdefgh"), "ab#Nabcde#Ocdefgh");
    lsstate = 0;
    EXPECT_EQ(encoded("ab\xE1" "cdefgh"), "ab&acdefgh");
    lsstate = 0;
    EXPECT_EQ(encoded("\x0E"), "#P#N");   // SO itself is quoted with DLE
    lsstate = 0;
    EXPECT_EQ(decodestr("ab#Nabcde#Ocd"), "ab\xE1\xE2\xE3\xE4\xE5" "cd");
    lsstate = 0;
    EXPECT_EQ(decodestr("#P#Nx"), "\x0Ex");
}

TEST_F(CodeTest, FieldsNeverSplitAnEncodedByte) {
    spsiz = 16;   // ten data characters
    EXPECT_EQ(fields("aaaaaaaaa\x01" "b", false),
              (std::vector<std::string>{"aaaaaaaaa", "#Ab"}));
    rptflg = 1;
    EXPECT_EQ(fields("abcdefgh" + std::string(5, '\x01'), false),
              (std::vector<std::string>{"abcdefgh", "~%#A"}));
}

TEST_F(CodeTest, EveryByteRoundTripsInEachMode) {
    struct mode {
        const char *name;
        int rpt, ebq, ls, prefix, spsiz;
        bool bin;
    } modes[] = {
        {"control prefixes, 8 bits", 0, 0, 0, 1, 90, false},
        {"all prefixed, short fields", 0, 0, 0, 0, 20, false},
        {"minimal prefixing", 0, 0, 0, 3, 90, false},
        {"repeat counts", 1, 0, 0, 1, 90, false},
        {"eighth-bit prefix", 0, 1, 0, 1, 90, false},
        {"eighth-bit prefix and repeats", 1, 1, 0, 1, 37, false},
        {"locking shifts", 1, 1, 1, 1, 90, false},
        {"locking shifts without single shifts", 1, 0, 1, 1, 60, false},
        {"long fields", 1, 1, 0, 1, 4000, false},
        {"binary fast path", 0, 0, 0, 1, 90, true},
        {"binary fast path with repeats", 1, 0, 0, 1, 90, true},
        {"binary fast path, short fields", 1, 0, 0, 0, 20, true},
    };
    const std::string in = allbytes();
    for (const mode &m : modes) {
        rptflg = m.rpt;
        ebqflg = m.ebq;
        lscapu = m.ls;
        lsstate = lsquote = 0;
        setprefix(m.prefix);
        spsiz = m.spsiz;
        auto fs = fields(in, m.bin);
        lsstate = lsquote = 0;
        EXPECT_EQ(decoded(fs, m.bin), in) << m.name;
        for (auto &f : fs) {
            for (unsigned char c : f) {
                ASSERT_TRUE(!m.ebq || c < 128) << m.name;   // fit for a 7-bit link
                ASSERT_TRUE(m.prefix != 0 || ((c & 0x7F) >= 32 && (c & 0x7F) < 127)) << m.name;
            }
        }
    }
}

TEST_F(CodeTest, TextModeLineEnds) {
    binary = 0;
    rptflg = 1;
    const std::string text = "line one\nline two\n\n\tend\n";
    auto fs = fields(text, false);
    EXPECT_EQ(decoded(fs, false), text);
    EXPECT_EQ(decodestr("a#M#Jb"), "a\nb");
    EXPECT_EQ(decodestr("~$#MX"), "X");   // a counted CR is dropped whole
    binary = 1;
    EXPECT_EQ(decodestr("a#M#Jb"), "a\r\nb");
}

TEST_F(CodeTest, DecodingControlAndHostileFields) {
    EXPECT_EQ(decodestr("#Z##"), "\x1A#");
    rptflg = ebqflg = 1;
    EXPECT_EQ(decodestr("~$A&A&#M"), "AAAA\xC1\x8D");
    // A prefix in the last position ends decoding: nothing is read past the field.
    for (const char *f : {"A#", "A~", "A&", "A~$", "A~$&", "A&#"})
        EXPECT_EQ(decodestr(f), "A") << f;
    // A count is taken only from a printable character.
    EXPECT_EQ(decodestr(std::string("~\x05" "B")), "~\x05" "B");
    EXPECT_EQ(decodestr("~ B"), "");   // a count of zero delivers nothing

    // The field is rln characters long, whatever follows it.
    collected.clear();
    rln = 2;
    EXPECT_EQ(decode("ABCDEF", collect, 0), 0);
    EXPECT_EQ(collected, "AB");
}

TEST_F(CodeTest, SinksAreBounded) {
    ASSERT_NE(srvcmd, nullptr);
    srvptr = srvcmd + srvcmdlen - 3;
    rln = 6;
    EXPECT_EQ(decode("abcdef", putsrv, 0), -1);
    EXPECT_EQ(std::string(srvcmd + srvcmdlen - 3), "abc");
    EXPECT_EQ(srvptr, srvcmd + srvcmdlen);

    query = 1;
    xcmdsrc = 1;   // from a macro: collected, not shown
    qbufp = querybuf;
    qbufn = 0;
    for (int i = 0; i < 2000; i++) EXPECT_EQ(puttrm('q'), 0);
    EXPECT_EQ(qbufn, 1023);
    EXPECT_EQ(strlen(querybuf), 1023u);
    query = 0;
    xcmdsrc = 0;

    // A file being cancelled or discarded gets nothing.
    discard = 1;
    rln = 3;
    zoutcnt = 0;
    EXPECT_EQ(decode("abc", putfil, 1), 0);
    EXPECT_EQ(zoutcnt, 0);
}

TEST_F(CodeTest, StringsCountsAndTheFileCrc) {
    spsiz = 16;
    EXPECT_EQ(encstr("short#"), 7);
    EXPECT_EQ(std::string(data), "short##");
    EXPECT_EQ(encstr(""), 0);
    EXPECT_EQ(encstr("abcdefghijklmnop"), -1);
    EXPECT_EQ(encstr("abcdefghi\x01"), -1);   // the last byte's form would pass the limit
    EXPECT_EQ(first, 1);

    crc16 = 0;
    for (char c : std::string("123456789")) dofilcrc(static_cast<unsigned char>(c));
    EXPECT_EQ(crc16, 0x2189);

    // The file CRC covers every byte sent and received when asked for.
    docrc = 1;
    what = 2;
    crc16 = 0;
    spsiz = 90;
    auto fs = fields("123456789", false);
    EXPECT_EQ(crc16, 0x2189);
    EXPECT_EQ(ffc, 9);
    crc16 = 0;
    ffc = 0;
    what = 4;
    decoded(fs, true);
    EXPECT_EQ(crc16, 0x2189);
    EXPECT_EQ(ffc, 9);
    docrc = 0;
    what = 0;

    calibrate = 500;
    first = 1;
    long total = 0;
    int n;
    while ((n = getpkt(spsiz, 0)) > 0) {
        rln = n;
        ffc = 0;
        EXPECT_EQ(decode(data, putfil, 1), 0);
        total += ffc;
    }
    EXPECT_EQ(total, 500);
    calibrate = 0;
}
