// The transfer's fast paths against the general forms they stand in for: the binary
// encoder of a file source makes the very fields of the general encoder, the binary
// decoder gives back what the general one does, and both forms of the CRC give the
// nibble tables' value.  Each fast path has a vector form and a form for any processor;
// both run here.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "charsets/csets.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/zfile.h"
#include "pkt_fixture.h"
#include "protocol/bytepipe.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"

namespace {

std::string src;
size_t srcpos = 0;
int srcbyte() { return srcpos < src.size() ? static_cast<unsigned char>(src[srcpos++]) : -1; }

// Fields of the binary encoder, from the file buffer (fast) or from a function (general).
std::vector<std::string> fields(const std::string &s, bool fromfile) {
    std::vector<char> buf(s.begin(), s.end());
    buf.resize(s.size() + 8);
    char *saved = zinbuffer;
    if (fromfile) {
        zinbuffer = zinptr = buf.data();
        zincnt = static_cast<int>(s.size());
        funcstr = 0;
    } else {
        src = s;
        srcpos = 0;
        funcstr = 1;
        funcptr = srcbyte;
    }
    first = 1;
    std::vector<std::string> out;
    for (int guard = 0; guard < 100000; guard++) {
        int n = bgetpkt(spsiz);
        if (n <= 0) break;
        out.emplace_back(data, n);
    }
    funcstr = 0;
    funcptr = nullptr;
    zinbuffer = saved;
    zincnt = 0;
    return out;
}

std::string sample(unsigned seed) {
    std::mt19937 g(seed);
    std::string s;
    while (s.size() < 60000) {
        int kind = g() % 4;
        int c = static_cast<int>(g() & 0xFF);
        size_t n = kind == 0 ? 1 + g() % 200 : kind == 1 ? 2 : 1;
        if (kind == 3) c = "#~&\x01\x0d\x7f\x80\x81\xff\xa3\xfe"[g() % 11] & 0xFF;
        s += std::string(n, static_cast<char>(c));
    }
    return s;
}

class FastPath : public ::testing::Test {
  protected:
    void SetUp() override {
        pkttest::protodefaults();
        ASSERT_EQ(inibufs(290000, 290000), 0);
        ASSERT_EQ(window(1), 0);
        ASSERT_EQ(getsbuf(0), 0);
        lpcapu = 1;
    }
    void TearDown() override {
        setprefix(1);
        rptflg = 0;
        lpcapu = 0;
        dcvector = 1;
        pkttest::protodefaults();
    }
};

TEST_F(FastPath, FileEncoderMakesTheGeneralEncodersFields) {
    for (int level : {0, 1, 2, 3}) {
        for (int rpt : {0, 1}) {
            for (int len : {90, 1000, 9024}) {
                setprefix(level);
                rptflg = rpt;
                spsiz = len;
                for (unsigned seed : {1u, 2u}) {
                    dcvector = static_cast<int>(seed & 1);
                    std::string s = sample(seed);
                    long p0 = ccp, u0 = ccu, r0 = rptn;
                    std::vector<std::string> fast = fields(s, true);
                    long fp = ccp - p0, fu = ccu - u0, fr = rptn - r0;
                    p0 = ccp, u0 = ccu, r0 = rptn;
                    std::vector<std::string> slow = fields(s, false);
                    ASSERT_EQ(fast.size(), slow.size()) << level << rpt << len << seed;
                    for (size_t i = 0; i < fast.size(); i++)
                        ASSERT_EQ(fast[i], slow[i]) << "field " << i << " " << level << rpt << len;
                    EXPECT_EQ(fp, ccp - p0);
                    EXPECT_EQ(fu, ccu - u0);
                    EXPECT_EQ(fr, rptn - r0);
                }
            }
        }
    }
}

// Inputs that put a run, or a byte that needs a look of its own, at every offset of two
// vector widths: runs of each kind of byte (plain, control, prefix character, high and
// high control) starting at each offset and ending at each offset after it, and single
// special bytes at each offset, in a background of bytes that neither repeat nor need a
// prefix.
std::vector<std::string> offsetcases() {
    std::string base;
    for (int i = 0; i < 80; i++) base += static_cast<char>('A' + i % 26);
    std::vector<std::string> v;
    const char runbytes[] = {'x', '\x01', '#', '~', '\xC1', '\x8D'};
    for (int at = 0; at < 32; at++) {
        for (int len : {2, 3, 5, 15, 16, 17, 31})
            for (char c : runbytes) {
                std::string s = base;
                s.replace(static_cast<size_t>(at), static_cast<size_t>(len), std::string(len, c));
                v.push_back(s);
            }
        for (char c : {'#', '~', '&', '\x01', '\x03', '\x0D', '\x7F', '\x80', '\x9B', '\xFF',
                       '\0'}) {
            std::string s = base;
            s[static_cast<size_t>(at)] = c;
            s[static_cast<size_t>(at) + 17] = c;
            v.push_back(s);
        }
    }
    return v;
}

// Decodes fields through a small output buffer (it fills and empties in mid-field) into
// a file, with the general decoder or the binary fast path; what the file got.
std::string decodedthrough(const std::vector<std::string> &fs, bool fast, int bufsize) {
    std::vector<char> buf(static_cast<size_t>(bufsize));
    char *sbuf = zoutbuffer;
    int ssize = zobufsize;
    FILE *sfp = fp[ZOFILE];
    static FILE *f = std::tmpfile();
    if (!f || ftruncate(fileno(f), 0) != 0) return "(no file)";
    std::rewind(f);
    fp[ZOFILE] = f;
    zoutbuffer = zoutptr = buf.data();
    zobufsize = bufsize;
    zoutcnt = 0;
    for (const auto &fld : fs) {
        rln = static_cast<int>(fld.size());
        EXPECT_EQ(fast ? bdecode(fld.c_str(), putfil) : decode(fld.c_str(), putfil, 1), 0);
    }
    EXPECT_EQ(zoutdump(), 0);
    std::string got;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
    fp[ZOFILE] = sfp;
    zoutbuffer = zoutptr = sbuf;
    zobufsize = ssize;
    zoutcnt = 0;
    return got;
}

// Every prefixing mode, with and without repeat counts, long and short fields: the
// encoder's fast path in both its forms makes the general encoder's fields, and the
// decoder's fast path in both its forms gives back the input.
TEST_F(FastPath, BothFormsAtEveryOffsetOfAVectorWidth) {
    const std::vector<std::string> cases = offsetcases();
    for (int level : {0, 1, 2, 3}) {
        for (int rpt : {0, 1}) {
            for (int len : {40, 90}) {
                setprefix(level);
                rptflg = rpt;
                spsiz = len;
                for (size_t i = 0; i < cases.size(); i++) {
                    const std::string &s = cases[i];
                    dcvector = 1;
                    long p0 = ccp, u0 = ccu;
                    std::vector<std::string> slow = fields(s, false);
                    long sp = ccp - p0, su = ccu - u0;
                    for (int vec : {1, 0}) {
                        dcvector = vec;
                        p0 = ccp, u0 = ccu;
                        ASSERT_EQ(fields(s, true), slow)
                            << "encoder, vector " << vec << " level " << level << " rpt " << rpt
                            << " len " << len << " case " << i;
                        ASSERT_EQ(ccp - p0, sp) << "prefixed controls, case " << i;
                        ASSERT_EQ(ccu - u0, su) << "bare controls, case " << i;
                        ASSERT_EQ(decodedthrough(slow, true, 61), s)
                            << "decoder, vector " << vec << " level " << level << " rpt " << rpt
                            << " case " << i;
                    }
                    ASSERT_EQ(decodedthrough(slow, false, 4096), s) << "general decoder, case " << i;
                }
            }
        }
    }
    dcvector = 1;
}

int nibblecrc(const std::string &s) {
    unsigned c = 0;
    for (unsigned char b : s) c = (c >> 8) ^ crcta[((c >> 4) ^ (b >> 4)) & 0x0F] ^ crctb[(c ^ b) & 0x0F];
    return static_cast<int>(c & 0xFFFF);
}

// Both forms of the CRC against the nibble tables, with every length up to a few
// folding blocks (so every tail and every block count) and at unaligned starts.
TEST(FastCrc, BothFormsMatchTheNibbleTables) {
    struct form {
        const char *name;
        int (*fn)(const char *, long);
    };
    const form forms[] = {{"tables", chk3p}, {"carry-less", chk3v}, {"chosen", chk3}};
    std::string s = sample(3);
    std::mt19937 g(7);
    std::string noise(70000, '\0');
    for (auto &c : noise) c = static_cast<char>(g());
    for (const form &f : forms) {
        EXPECT_EQ(f.fn("123456789", 9), 0x2189) << f.name;
        EXPECT_EQ(f.fn(std::string(64, '\0').data(), 64), 0) << f.name;
        EXPECT_EQ(f.fn(std::string(100, '\xff').data(), 100), nibblecrc(std::string(100, '\xff')))
            << f.name;
        for (size_t n = 0; n <= 200; n++)
            for (size_t at : {0, 1, 7}) {
                ASSERT_EQ(f.fn(s.data() + at, static_cast<long>(n)), nibblecrc(s.substr(at, n)))
                    << f.name << " length " << n << " at " << at;
            }
        for (size_t n : {4095, 9024, 65536 + 13}) {
            EXPECT_EQ(f.fn(noise.data() + 3, static_cast<long>(n)), nibblecrc(noise.substr(3, n)))
                << f.name << " length " << n;
        }
        EXPECT_EQ(f.fn(s.data(), static_cast<long>(s.size())), nibblecrc(s)) << f.name;
    }
}

// ---- Translated text --------------------------------------------------------------

// Latin-1 text: words with about a tenth of their letters above 127, line ends, the
// prefix characters and a few controls, ending in the middle of a line.
std::string latin1sample(unsigned seed, size_t size) {
    std::mt19937 g(seed);
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string odd = "#~&\t\x01\x7F\x80\x9B\xA0\xFF";
    std::string s;
    while (s.size() < size) {
        int k = static_cast<int>(g() % 100);
        if (k < 10) s += static_cast<char>(0xC0 + g() % 64);
        else if (k < 12) s += odd[g() % odd.size()];
        else if (k < 14) s += '\n';
        else if (k < 28) s += ' ';
        else s += plain[g() % plain.size()];
    }
    return s + "last line, no end \xE9";
}

// A text file read for sending and the fields it makes, with each byte's encoded form
// coded alone (general) or a buffer at a time (block); the counts that go with them.
struct sent {
    std::vector<std::string> fields;
    long ffc, ccp, ccu, crc;
    bool operator==(const sent &) const = default;
};

class Translated : public FastPath {
  protected:
    int s_what = what, s_tcs = tcharset, s_fcs = fcharset, s_docrc = docrc, s_eof = eofmethod;
    char s_feol = feol;
    void SetUp() override {
        FastPath::SetUp();
        binary = 0;
        feol = 10;
        eofmethod = 0;
        fmask = 255;
        docrc = 1;
        xflg = 0;
    }
    void TearDown() override {
        what = s_what;
        tcharset = s_tcs;
        fcharset = s_fcs;
        docrc = s_docrc;
        eofmethod = s_eof;
        feol = s_feol;
        dcxlblock = 1;
        xpnbyte(-1, 0, 0, nullptr);
        xlatype = XLATYPE_NONE;
        FastPath::TearDown();
    }
    sent send(int fcs, int tcs, const std::string &file, bool block) {
        what = 2;
        fcharset = fcs;
        tcharset = tcs;
        dcxlblock = block;
        xpnbyte(-1, 0, 0, nullptr);   // the reader starts afresh
        std::vector<char> buf(file.begin(), file.end());
        buf.resize(file.size() + 8);
        char *saved = zinbuffer;
        zinbuffer = zinptr = buf.data();
        zincnt = static_cast<int>(file.size());
        first = 1;
        crc16 = 0;
        long p0 = ccp, u0 = ccu;
        sent r;
        for (int guard = 0; guard < 200000; guard++) {
            int n = getpkt(spsiz, 1);
            if (n <= 0) break;
            r.fields.emplace_back(data, n);
        }
        r.ffc = ffc;
        r.ccp = ccp - p0;
        r.ccu = ccu - u0;
        r.crc = crc16;
        zinbuffer = saved;
        zincnt = 0;
        return r;
    }
    // The fields received into a file in fcs through a small output buffer; the file,
    // its counts and CRC, each with the end of file's step.
    std::string receive(int tcs, int fcs, const std::vector<std::string> &fs, bool block) {
        what = 4;
        tcharset = tcs;
        fcharset = fcs;
        setxlatype(tcs, fcs);
        dcxlblock = block;
        xpnbyte(-1, 0, 0, nullptr);
        ffc = 0;
        crc16 = 0;
        long p0 = ccp, u0 = ccu;
        std::vector<char> buf(61);
        char *sbuf = zoutbuffer;
        int ssize = zobufsize;
        FILE *sfp = fp[ZOFILE];
        static FILE *f = std::tmpfile();
        if (!f || ftruncate(fileno(f), 0) != 0) return "(no file)";
        std::rewind(f);
        fp[ZOFILE] = f;
        zoutbuffer = zoutptr = buf.data();
        zobufsize = static_cast<int>(buf.size());
        zoutcnt = 0;
        for (const auto &fld : fs) {
            rln = static_cast<int>(fld.size());
            EXPECT_EQ(decode(fld.c_str(), putfil, 1), 0);
        }
        EXPECT_EQ(xpnend(putfil), 0);
        EXPECT_EQ(zoutdump(), 0);
        std::string got;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
        fp[ZOFILE] = sfp;
        zoutbuffer = zoutptr = sbuf;
        zobufsize = ssize;
        zoutcnt = 0;
        return got + " ffc " + std::to_string(ffc) + " offc " + std::to_string(offc) + " crc " +
               std::to_string(crc16) + " ccp " + std::to_string(ccp - p0) + " ccu " +
               std::to_string(ccu - u0);
    }
};

const std::string ESC7 = "\x1B";

// Every file and transfer set, prefixing level, repeat counts on and off and field
// length: the block encoder makes the general encoder's fields with the same counts and
// CRC, and the receiver's block decoder writes the general decoder's file.
TEST_F(Translated, BlockPathsMakeTheGeneralFieldsAndFiles) {
    struct xcase {
        const char *name;
        int fcs, tcs;
        std::string file;
    };
    const std::vector<xcase> cases = {
        {"latin1 utf8", FC_LATIN1_ISO, TC_UTF8, latin1sample(1, 30000)},
        {"latin1 ucs2", FC_LATIN1_ISO, TC_UCS2, latin1sample(2, 5000)},
        {"cp1252 utf8", FC_CP1252, TC_UTF8, "\x93quoted\x94 \x80 5 \x85\r\n\x97 dash \x99\n\x8A"},
        {"utf8 ucs2", FC_UTF8, TC_UCS2, "caf\xC3\xA9 \xE2\x82\xAC 10\n\xC3x\n\xF0\x9F\x98\x80!"},
        {"ucs2 utf8", FC_UCS2, TC_UTF8, std::string("\xFE\xFF\0A\0\xE9\x20\xAC\0\n\0#\0~\x30", 15)},
        {"jis7 utf8", FC_JIS7_KANJI, TC_UTF8,
         "kana " + ESC7 + "$B0!4A" + ESC7 + "(J text\n\x0E\x31\x32\x0F end"},
        {"empty", FC_LATIN1_ISO, TC_UTF8, ""},
        {"one byte", FC_LATIN1_ISO, TC_UTF8, "\xE9"},
    };
    for (const xcase &c : cases) {
        for (int level : {0, 1, 3}) {
            for (int rpt : {0, 1}) {
                for (int len : {40, 91, 1000, 9024}) {
                    setprefix(level);
                    rptflg = rpt;
                    spsiz = len;
                    std::string at = std::string(c.name) + " level " + std::to_string(level) +
                                     " rpt " + std::to_string(rpt) + " len " + std::to_string(len);
                    sent general = send(c.fcs, c.tcs, c.file, false);
                    if (c.file.size() > 20) {
                        ASSERT_FALSE(general.fields.empty()) << at;
                    }
                    for (int vec : {1, 0}) {
                        dcvector = vec;
                        sent block = send(c.fcs, c.tcs, c.file, true);
                        ASSERT_EQ(block.fields, general.fields) << at << " vector " << vec;
                        ASSERT_EQ(block, general) << "counts, " << at << " vector " << vec;
                        for (int fcs : std::initializer_list<int>{c.fcs, FC_CP1252, FC_UTF8, FC_JIS7_KANJI})
                            ASSERT_EQ(receive(c.tcs, fcs, block.fields, true),
                                      receive(c.tcs, fcs, block.fields, false))
                                << "into " << fcs << ", " << at << " vector " << vec;
                    }
                }
            }
        }
    }
}

// Fields cut where the sender would not cut them: a UTF-8 sequence split across fields,
// sequences cut short, bad and overlong ones, a bare CR, repeat counts over high bytes
// and over line ends, and a file ending inside a character.
TEST_F(Translated, ReceiverAcrossFieldBoundaries) {
    setprefix(1);
    rptflg = 1;
    const std::vector<std::vector<std::string>> wires = {
        {"caf\xC3", "\xA9 ok#M#J", "\xE2\x82", "\xAC euro\xC3"},
        {"\xA9 stray \xC3x \xC0\x80 over \xE2\x82x \xFE cut", "\xC3\xC3\xA9", "\xA9"},
        {"bare CR#M here ~%\xC3\xA9 ~#\xC3", "\xA9 ~$#J lines #M", "#Jend"},
        {"\xC3\xA9\xC3\xA9\xC5\x93 \xE2\x80\xA8 sep \xEF\xBB\xBF mark", "x\xC3"},
        {"~!~#"},   // a repeat prefix with nothing after it, then a count cut short
        {"a long line of plain text, longer than one step, #M#J and again, and \xC3\xA9 there#M#J"},
    };
    for (size_t i = 0; i < wires.size(); i++)
        for (int fcs : std::initializer_list<int>{FC_LATIN1_ISO, FC_CP1252, FC_UTF8, FC_JIS7_KANJI, FC_UCS2})
            for (int vec : {1, 0})
                for (char eol : {'\n', '\r', '\0'}) {   // the local line end, or none
                    dcvector = vec;
                    feol = eol;
                    std::string block = receive(TC_UTF8, fcs, wires[i], true);
                    EXPECT_EQ(block, receive(TC_UTF8, fcs, wires[i], false))
                        << "wire " << i << " into " << fcs << " vector " << vec << " eol " << int(eol);
                }
    feol = '\n';
    // One check against the text itself, that the comparison has something to compare.
    std::string got = receive(TC_UTF8, FC_LATIN1_ISO, wires[0], true);
    EXPECT_EQ(got.substr(0, got.find(" ffc ")), "caf\xE9 ok\n? euro?");
}

}  // namespace
