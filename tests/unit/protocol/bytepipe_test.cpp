// The translating byte pipes: file text read into each transfer set and transfer text
// written into each file set, against glibc's iconv for the published sets, and the cases
// where the pipes decide themselves (byte-order marks, line ends, bad and cut-short
// characters, unrepresentable ones, JIS-7 shifts, the state kept between files).
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/bytepipe.h"
#include "protocol/datacode.h"

namespace {

// What iconv makes of s; "" and a failure when it cannot.
std::string iconv_of(const char *from, const char *to, const std::string &s) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << from << " -> " << to;
        return "";
    }
    std::string in = s, out(s.size() * 4 + 16, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1)) ADD_FAILURE() << "iconv " << from << " -> " << to;
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

std::string src;
size_t srcpos;
int srcin() { return srcpos < src.size() ? static_cast<unsigned char>(src[srcpos++]) : -1; }
std::string sunk;
int sink(char c) {
    sunk.push_back(c);
    return 0;
}

// Settings the pipes read, put back after each test.
class Pipes : public ::testing::Test {
  protected:
    int s_what = what, s_tcs = tcharset, s_fcs = fcharset, s_binary = binary;
    int s_eof = eofmethod, s_fmask = fmask, s_order = ucsorder, s_forder = fileorder;
    int s_bom = ucsbom, s_xla = xfrxla, s_docrc = docrc;
    char s_feol = feol;
    std::vector<char> buf;
    void SetUp() override {
        binary = 0;
        eofmethod = 0;
        fmask = 255;
        feol = 10;
        ucsorder = 0;
        fileorder = -1;
        ucsbom = 1;
        xfrxla = 1;
        docrc = 0;
        what = 0;
        ffc = 0;
        zincnt = 0;
    }
    void TearDown() override {
        what = s_what;
        tcharset = s_tcs;
        fcharset = s_fcs;
        binary = s_binary;
        eofmethod = s_eof;
        fmask = s_fmask;
        ucsorder = s_order;
        fileorder = s_forder;
        ucsbom = s_bom;
        xfrxla = s_xla;
        docrc = s_docrc;
        feol = s_feol;
        zincnt = 0;
        xpnbyte(-1, 0, 0, nullptr);
        xlatype = XLATYPE_NONE;
    }

    // A file in set fcs read for transfer set tcs, as the sender does: from the input-file
    // buffer (a buffer at a time) when inbuffer, else through an input function.
    std::string send(int fcs, int tcs, const std::string &file, bool inbuffer = true) {
        what = 2;
        fcharset = fcs;
        tcharset = tcs;
        setxlatype(tcs, fcs);
        int target = cseqtab[tcs] >= 0 ? cseqtab[tcs] : fcs;
        return readall(target, fcs, file, inbuffer);
    }
    // A local conversion's first half: the file read as UCS-2.
    std::string read(int fcs, const std::string &file, bool inbuffer = true) {
        what = 0;
        initxlate(fcs, FC_UCS2);
        return readall(FC_UCS2, fcs, file, inbuffer);
    }
    std::string readall(int target, int fcs, const std::string &file, bool inbuffer) {
        ffc = 0;
        std::string out;
        if (inbuffer) {
            buf.assign(file.begin(), file.end());
            zinptr = buf.data();
            zincnt = static_cast<int>(buf.size());
        } else {
            src = file;
            srcpos = 0;
        }
        for (int c; (c = xgnbyte(target, fcs, inbuffer ? nullptr : srcin)) >= 0;)
            out.push_back(static_cast<char>(c));
        EXPECT_EQ(ffc, static_cast<long>(file.size())) << "every byte counted once";
        zincnt = 0;
        return out;
    }
    // Transfer text in tcs received into a file in fcs, as the receiver does.
    std::string receive(int tcs, int fcs, const std::string &wire) {
        what = 4;
        tcharset = tcs;
        fcharset = fcs;
        setxlatype(tcs, fcs);
        sunk.clear();
        xpnbyte(-1, 0, 0, nullptr);
        for (unsigned char c : wire) EXPECT_GE(xpnbyte(c, tcs, fcs, sink), 0);
        EXPECT_EQ(xpnend(sink), 0);
        return sunk;
    }
};

const std::string latin1_text = "caf\xE9 na\xEFve \xC5ngstr\xF6m \xBD \xA9 \xFF\nline two\n";
// Not the codes where our Windows tables depart from Windows (0x88, 0x89, 0x8B, 0x96,
// 0x98, 0x9B).
const std::string cp1252_text = "\x93quoted\x94 \x80 5 \x85 \x97 dash \x99 \x8A\x9F\n";
// Kanji, kana (full and half width), Latin letters, digits: no backslash or tilde, which
// the Japanese sets hold as the yen sign and overline.
const std::string japanese_utf8 =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9"
    "\xE3\x83\x88 abc 123 \xE3\x80\x81\xE6\xBC\xA2\xE5\xAD\x97\n";
const std::string halfwidth_utf8 = "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85";

std::string crlf(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Sending: the file's text on the wire in the transfer set, line ends as CR LF for the
// Unicode sets (the packet encoder does it for the others), both from the input-file
// buffer and through an input function.
TEST_F(Pipes, SendingAgainstIconv) {
    struct Case {
        int fcs, tcs;
        const char *from, *to;
        std::string text;   // in `from`
        bool eol;           // the reader makes CR LF of line ends
    };
    const Case cases[] = {
        {FC_LATIN1_ISO, TC_UTF8, "LATIN1", "UTF-8", latin1_text, true},
        {FC_CP1252, TC_UTF8, "CP1252", "UTF-8", cp1252_text, true},
        {FC_LATIN2_ISO, TC_UTF8, "ISO-8859-2", "UTF-8", "\xB1\xE6\xEA\xB3\xF1 \xA9\xAE\n", true},
        {FC_LATIN1_ISO, TC_UCS2, "LATIN1", "UCS-2BE", latin1_text, true},
        {FC_CP1252, TC_UCS2, "CP1252", "UCS-2BE", cp1252_text, true},
        {FC_UTF8, TC_LATIN1_ISO, "UTF-8", "LATIN1", "caf\xC3\xA9 \xC3\xBF\n", false},
        {FC_SHIFT_JIS_KANJI, TC_UTF8, "SJIS", "UTF-8", iconv_of("UTF-8", "SJIS", japanese_utf8 + halfwidth_utf8), true},
        {FC_EUC_JP, TC_UTF8, "EUC-JP", "UTF-8", iconv_of("UTF-8", "EUC-JP", japanese_utf8 + halfwidth_utf8), true},
        {FC_JIS7_KANJI, TC_UTF8, "ISO-2022-JP", "UTF-8", iconv_of("UTF-8", "ISO-2022-JP", japanese_utf8), true},
        {FC_UTF8, TC_EUC_JP, "UTF-8", "EUC-JP", japanese_utf8 + halfwidth_utf8, false},
    };
    for (const Case &c : cases) {
        std::string want = iconv_of(c.from, c.to, c.text);
        if (c.eol) want = c.tcs == TC_UCS2 ? iconv_of("UTF-8", "UCS-2BE", crlf(iconv_of(c.to, "UTF-8", want)))
                                           : crlf(want);
        EXPECT_EQ(send(c.fcs, c.tcs, c.text), want) << c.from << " -> " << c.to;
        EXPECT_EQ(send(c.fcs, c.tcs, c.text, false), want) << c.from << " -> " << c.to << " (function)";
    }
}

// Receiving: the wire text in the file set, wire CR LF as the local line end.
TEST_F(Pipes, ReceivingAgainstIconv) {
    struct Case {
        int tcs, fcs;
        const char *from, *to;
        std::string utf8;   // the text
    };
    const Case cases[] = {
        {TC_UTF8, FC_LATIN1_ISO, "UTF-8", "LATIN1", iconv_of("LATIN1", "UTF-8", latin1_text)},
        {TC_UTF8, FC_CP1252, "UTF-8", "CP1252", iconv_of("CP1252", "UTF-8", cp1252_text)},
        {TC_UCS2, FC_LATIN1_ISO, "UCS-2BE", "LATIN1", iconv_of("LATIN1", "UTF-8", latin1_text)},
        {TC_UCS2, FC_CP1252, "UCS-2BE", "CP1252", iconv_of("CP1252", "UTF-8", cp1252_text)},
        {TC_UTF8, FC_SHIFT_JIS_KANJI, "UTF-8", "SJIS", japanese_utf8 + halfwidth_utf8},
        {TC_UTF8, FC_EUC_JP, "UTF-8", "EUC-JP", japanese_utf8 + halfwidth_utf8},
        {TC_EUC_JP, FC_UTF8, "EUC-JP", "UTF-8", japanese_utf8 + halfwidth_utf8},
        {TC_LATIN1_ISO, FC_UTF8, "LATIN1", "UTF-8", iconv_of("LATIN1", "UTF-8", latin1_text)},
    };
    for (const Case &c : cases) {
        // The packet decoder drops the CR of a byte set's line end before the pipe.
        bool multi = c.tcs == TC_UTF8 || c.tcs == TC_UCS2 || c.tcs == TC_EUC_JP;
        std::string wire = iconv_of("UTF-8", c.from, multi ? crlf(c.utf8) : c.utf8);
        std::string want = iconv_of("UTF-8", c.to, c.utf8);
        EXPECT_EQ(receive(c.tcs, c.fcs, wire), want) << c.from << " -> " << c.to;
    }
    // JIS-7: the same text as iconv reads it (ours returns to ESC ( J, iconv to ESC ( B).
    std::string jis = receive(TC_EUC_JP, FC_JIS7_KANJI, iconv_of("UTF-8", "EUC-JP", japanese_utf8));
    EXPECT_EQ(iconv_of("ISO-2022-JP", "UTF-8", jis), japanese_utf8);
    jis = receive(TC_UTF8, FC_JIS7_KANJI, crlf(japanese_utf8));
    EXPECT_EQ(iconv_of("ISO-2022-JP", "UTF-8", jis), japanese_utf8);
}

// The reader's own decisions, as a local conversion reads a file into UCS-2 (big-endian).
TEST_F(Pipes, ReadingEdgeCases) {
    struct Case {
        const char *what;
        int fcs;
        std::string file, ucs2;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"little-endian mark", FC_UCS2, "\xFF\xFE" "A\0\xE9\0"s, "\0A\0\xE9"s},
        {"big-endian mark", FC_UCS2, "\xFE\xFF\0A\0\xE9"s, "\0A\0\xE9"s},
        {"no mark: SET FILE UCS BYTE-ORDER", FC_UCS2, "\0A\0B"s, "\0A\0B"s},
        {"odd byte at the end", FC_UCS2, "\0A\0"s, "\0A\xFF\xFD"s},
        {"surrogate", FC_UCS2, "\xD8\x3D\0A"s, "\xFF\xFD\0A"s},
        {"two-byte and three-byte UTF-8", FC_UTF8, "\xC3\xA9\xE2\x82\xAC", "\0\xE9\x20\xAC"s},
        {"UTF-8 cut short by ASCII: the sequence goes", FC_UTF8, "\xE2\x82" "A", "\0A"s},
        {"UTF-8 cut short by the end", FC_UTF8, "A\xC3", "\0A\xFF\xFD"s},
        {"overlong UTF-8", FC_UTF8, "\xC0\xAF", "\xFF\xFD"s},
        {"UTF-8 beyond U+FFFF", FC_UTF8, "\xF0\x9F\x98\x80", "\xFF\xFD"s},
        {"line separator is a line end", FC_UTF8, "a\xE2\x80\xA8", "\0a\0\n"s},
        {"lone EUC-JP lead byte", FC_EUC_JP, "A\xB0", "\0A\xFF\xFD"s},
        {"EUC-JP lead before ASCII", FC_EUC_JP, "\xB0" "A", "\xFF\xFD\0A"s},
        {"JIS X 0212 is one replacement", FC_EUC_JP, "\x8F\xB0\xA1" "A", "\xFF\xFD\0A"s},
        {"EUC-JP ASCII stays ASCII", FC_EUC_JP, "\\~", "\0\\\0~"s},
        {"Shift-JIS yen and overline", FC_SHIFT_JIS_KANJI, "\\~", "\0\xA5\x20\x3E"s},
        {"Shift-JIS lead at the end", FC_SHIFT_JIS_KANJI, "A\x88", "\0A\xFF\xFD"s},
        {"JIS-7 escape cut short", FC_JIS7_KANJI, "A\x1B$", "\0A"s},
        {"JIS-7 unknown escape passes", FC_JIS7_KANJI, "\x1B$A", "\0\x1B\0$\0A"s},
        {"JIS-7 kana after SO", FC_JIS7_KANJI, "\x0E" "1\x0F" "A", "\xFF\x71\0A"s},
        {"7-bit national set", FC_GERMAN, "[]", "\0\xC4\0\xDC"s},
    };
    for (const Case &c : cases) {
        fileorder = -1;
        EXPECT_EQ(read(c.fcs, c.file), c.ucs2) << c.what;
        fileorder = -1;
        EXPECT_EQ(read(c.fcs, c.file, false), c.ucs2) << c.what << " (function)";
    }
    ucsorder = 1;
    fileorder = -1;
    EXPECT_EQ(read(FC_UCS2, "A\0B\0"s), "\0A\0B"s) << "little-endian by the setting";
}

TEST_F(Pipes, CtrlZEndsTextOnlyWhenAsked) {
    eofmethod = 1;
    std::string file = "ab\x1A" "cd";
    buf.assign(file.begin(), file.end());
    zinptr = buf.data();
    zincnt = static_cast<int>(buf.size());
    what = 0;
    initxlate(FC_LATIN1_ISO, FC_UTF8);
    ffc = 0;
    std::string out;
    for (int c; (c = xgnbyte(FC_UTF8, FC_LATIN1_ISO, nullptr)) >= 0;) out.push_back(static_cast<char>(c));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(xgnbyte(FC_UTF8, FC_LATIN1_ISO, nullptr), -1) << "and stays ended";
    eofmethod = 0;
    zincnt = 0;
    EXPECT_EQ(send(FC_LATIN1_ISO, TC_UTF8, file), file);
}

// The writer's own decisions.
TEST_F(Pipes, WritingEdgeCases) {
    using namespace std::string_literals;
    struct Case {
        const char *what;
        int tcs, fcs;
        std::string wire, file;
    };
    const Case cases[] = {
        {"UCS-2 file: one mark at the start", TC_UTF8, FC_UCS2, "AB", "\xFE\xFF\0A\0B"s},
        {"line separator into Latin-1", TC_UTF8, FC_LATIN1_ISO, "a\xE2\x80\xA8" "b", "a\nb"},
        {"paragraph separator from UCS-2", TC_UCS2, FC_LATIN1_ISO, "\0a\x20\x29"s, "a\n"},
        {"unrepresentable in Latin-1", TC_UTF8, FC_LATIN1_ISO, "\xE2\x82\xAC!", "?!"},
        {"unrepresentable in Shift-JIS", TC_UTF8, FC_SHIFT_JIS_KANJI, "\xC3\xA9!", "?!"},
        {"bad UTF-8: one replacement", TC_UTF8, FC_LATIN1_ISO, "\xC3\xC3\xA9" "A", "??A"},
        {"cut short by ASCII: the sequence goes", TC_UTF8, FC_LATIN1_ISO, "\xC3" "A", "A"},
        {"cut short by ASCII after a character", TC_UTF8, FC_LATIN1_ISO, "\xC3\xA9\xE2\x82" "A", "\xE9" "A"},
        {"cut short by the end of the file", TC_UTF8, FC_LATIN1_ISO, "A\xE2\x82", "A?"},
        {"odd UCS-2 at the end", TC_UCS2, FC_LATIN1_ISO, "\0A\0"s, "A?"},
        {"a surrogate is no UTF-8", TC_UCS2, FC_UTF8, "\xD8\x00"s, "\xEF\xBF\xBD"},
        {"EUC-JP on the wire: bad byte", TC_EUC_JP, FC_UTF8, "\xA0" "A", "\xEF\xBF\xBD" "A"},
        {"EUC-JP JIS X 0212", TC_EUC_JP, FC_UTF8, "\x8F\xB0\xA1" "A", "\xEF\xBF\xBD" "A"},
        {"EUC-JP pair cut short", TC_EUC_JP, FC_UTF8, "\xB0" "A", "\xEF\xBF\xBD" "A"},
        {"UTF-8 into EUC-JP keeps ASCII", TC_UTF8, FC_EUC_JP, "\\~a", "\\~a"},
        {"wire CR LF", TC_UTF8, FC_LATIN1_ISO, "a\r\nb", "a\nb"},
    };
    for (const Case &c : cases) EXPECT_EQ(receive(c.tcs, c.fcs, c.wire), c.file) << c.what;

    ucsorder = 1;
    EXPECT_EQ(receive(TC_UTF8, FC_UCS2, "A"), "\xFF\xFE" "A\0"s) << "little-endian mark";
    ucsbom = 0;
    EXPECT_EQ(receive(TC_UTF8, FC_UCS2, "A"), "A\0"s) << "no mark";
}

// JIS-7 shifts: ESC $ B before the first kanji, ESC ( J before the next single byte, SO
// and SI around katakana, and the single-byte state again at the end of every file.
TEST_F(Pipes, Jis7ShiftsAndTheirEnd) {
    const std::string ESC = "\x1B";
    EXPECT_EQ(receive(TC_EUC_JP, FC_JIS7_KANJI, "A\xB0\xA1" "B\x8E\xB1" "C"),
              "A" + ESC + "$B0!" + ESC + "(JB\x0E" "1\x0F" "C");
    EXPECT_EQ(receive(TC_EUC_JP, FC_JIS7_KANJI, "\xB0\xA1"), ESC + "$B0!" + ESC + "(J");
    EXPECT_EQ(receive(TC_UTF8, FC_JIS7_KANJI, halfwidth_utf8.substr(0, 3)), "\x0E" "6\x0F");
    // The byte path (EUC-JP on the wire, JIS-7 file): its end comes from xpnend as well.
    tcharset = TC_EUC_JP;
    fcharset = FC_JIS7_KANJI;
    setxlatype(TC_EUC_JP, FC_JIS7_KANJI);
    ASSERT_EQ(xlatype, XLATYPE_JAPANESE);
    sunk.clear();
    xkanjf();
    for (unsigned char c : std::string("\xB0\xA1")) xkanji(c, sink);
    EXPECT_EQ(xpnend(sink), 0);
    EXPECT_EQ(sunk, ESC + "$B0!" + ESC + "(J");
}

// Nothing half-read or half-written crosses into the next file.
TEST_F(Pipes, EachFileStartsAfresh) {
    what = 4;
    tcharset = TC_UTF8;
    fcharset = FC_LATIN1_ISO;
    setxlatype(TC_UTF8, FC_LATIN1_ISO);
    sunk.clear();
    xpnbyte(-1, 0, 0, nullptr);
    xpnbyte(0xC3, TC_UTF8, FC_LATIN1_ISO, sink);   // the file ends here, interrupted
    xpnbyte(-1, 0, 0, nullptr);
    xpnbyte(0xA9, TC_UTF8, FC_LATIN1_ISO, sink);   // a stray continuation, not an e-acute
    EXPECT_EQ(sunk, "?");

    // A reader stopped after the first of two UTF-8 bytes it made for one character.
    what = 2;
    fcharset = FC_LATIN1_ISO;
    setxlatype(TC_UTF8, FC_LATIN1_ISO);
    src = "\xE9xyz";
    srcpos = 0;
    ffc = 0;
    EXPECT_EQ(xgnbyte(FC_UTF8, FC_LATIN1_ISO, srcin), 0xC3);
    ffc = 0;   // the next file
    src = "A";
    srcpos = 0;
    EXPECT_EQ(xgnbyte(FC_UTF8, FC_LATIN1_ISO, srcin), 'A');
}

// What a sender reads and a receiver writes, the pipes joined by the wire, is what iconv
// makes of the file, for a file that fills many input buffers.
TEST_F(Pipes, LargeFileBothEnds) {
    std::string text;
    for (int i = 0; text.size() < 200000; i++) {
        text += "Zeile " + std::to_string(i) + ": gr\xFC\xDF" "e aus K\xF6ln \xE0 bient\xF4t";
        text += (i % 7 == 0) ? "\xA4\xA3\n" : "\n";
    }
    std::string wire = send(FC_LATIN1_ISO, TC_UTF8, text);
    EXPECT_EQ(wire, crlf(iconv_of("LATIN1", "UTF-8", text)));
    EXPECT_EQ(receive(TC_UTF8, FC_CP1252, wire), iconv_of("LATIN1", "CP1252", text));
}
