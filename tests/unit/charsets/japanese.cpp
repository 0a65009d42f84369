// Japanese conversions: EUC-JP to and from the file encodings, the code
// conversions, and a mixed text in every encoding against the reference
// encodings of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/zfile.h"
#include "ucs_fixtures.h"

namespace {

std::string sink;
int sink_out(char c) {
    sink.push_back(c);
    return 0;
}
int failing_out(char) { return -1; }

std::string source;
size_t source_pos;
int source_in() { return source_pos < source.size() ? static_cast<unsigned char>(source[source_pos++]) : -1; }

struct fcs_guard {
    int saved = fcharset;
    ~fcs_guard() { fcharset = saved; }
};

// EUC-JP received into a file of set fcs, ended as at the end of a file.
std::string receive(int fcs, const std::string &euc) {
    fcs_guard g;
    fcharset = fcs;
    sink.clear();
    xkanjf();
    for (unsigned char c : euc) EXPECT_EQ(xkanji(c, sink_out), 0);
    EXPECT_EQ(xkanjend(sink_out), 0);
    return sink;
}

// A file of set fcs read as EUC-JP until its end.
std::string send(int fcs, const std::string &file) {
    fcs_guard g;
    fcharset = fcs;
    source = file;
    source_pos = 0;
    zkanjf();
    std::string out;
    for (int c; (c = zkanji(source_in)) >= 0;) out.push_back(static_cast<char>(c));
    return out;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

const std::string ESC = "\x1B";

}  // namespace

TEST(Japanese, Receiving) {
    struct { const char *what; int fcs; std::string euc, file; } cases[] = {
        {"jis7 mixed", FC_JIS7_KANJI, "A\xB0\xA1\xB0\xA2" "B\x8E\xB1" "C",
         "A" + ESC + "$B0!0\"" + ESC + "(JB\x0E" "1\x0F" "C"},
        {"jis7 kana then kanji, ended", FC_JIS7_KANJI, "\x8E\xB1\xB0\xA1",
         "\x0E" "1\x0F" + ESC + "$B0!" + ESC + "(J"},
        {"jis7 kanji then kana, ended", FC_JIS7_KANJI, "\xB0\xA1\x8E\xB1", ESC + "$B0!" + ESC + "(J\x0E" "1\x0F"},
        {"jis7 single bytes need no shift", FC_JIS7_KANJI, "AB\r\n", "AB\r\n"},
        {"shift-jis", FC_SHIFT_JIS_KANJI, "\xB0\xA1\x8E\xB1" "A", "\x88\x9F\xB1" "A"},
        {"euc-jp", FC_EUC_JP, "\xB0\xA1\x8E\xB1", "\xB0\xA1\x8E\xB1"},
        {"dec kanji", FC_DEC_KANJI, "\x8E\xB1\xB0\xA1", "\xB1\xB0\xA1"},
        {"non-japanese file", FC_LATIN1_ISO, "\xB0\xA1\x8E\xB1", "\xB0\xA1\xB1"},
        // JIS X 0212 has no place outside EUC-JP: one GETA MARK, then on.
        {"x0212 shift-jis", FC_SHIFT_JIS_KANJI, "\x8F\xA2\xB7" "A", "\x81\xAC" "A"},
        {"x0212 jis7", FC_JIS7_KANJI, "\x8F\xA2\xB7" "A", ESC + "$B\".\x1B(JA"},
        {"x0212 dec kanji", FC_DEC_KANJI, "\x8F\xA2\xB7\xB0\xA1", "\xA2\xAE\xB0\xA1"},
        {"x0212 euc-jp kept", FC_EUC_JP, "\x8F\xA2\xB7", "\x8F\xA2\xB7"},
        {"x0212 latin-1", FC_LATIN1_ISO, "\x8F\xA2\xB7" "A", "?A"},
    };
    for (auto &c : cases) EXPECT_EQ(receive(c.fcs, c.euc), c.file) << c.what;
}

TEST(Japanese, ReceivingStopsWhenTheWriterFails) {
    fcs_guard g;
    fcharset = FC_SHIFT_JIS_KANJI;
    xkanjf();
    EXPECT_EQ(xkanji(0xB0, failing_out), 0);   // held, nothing written yet
    EXPECT_EQ(xkanji(0xA1, failing_out), -1);
    EXPECT_EQ(xkanji('A', failing_out), -1);
}

TEST(Japanese, Sending) {
    struct { const char *what; int fcs; std::string file, euc; } cases[] = {
        {"jis7 mixed", FC_JIS7_KANJI, "A" + ESC + "$B0!" + ESC + "(JB\x0E" "1\x0F" "C",
         "A\xB0\xA1" "B\x8E\xB1" "C"},
        {"jis7 old kanji designation, ascii return", FC_JIS7_KANJI, ESC + "$@0!" + ESC + "(BA", "\xB0\xA1" "A"},
        {"jis7 other designation kept", FC_JIS7_KANJI, ESC + "$A0!", ESC + "$A0!"},
        {"jis7 escape escape", FC_JIS7_KANJI, ESC + ESC + "A", "A"},
        {"jis7 controls in kanji state", FC_JIS7_KANJI, ESC + "$B0!\r\n", "\xB0\xA1\r\n"},
        {"shift-jis", FC_SHIFT_JIS_KANJI, "\x88\x9F\xB1\x81\x40\xEA\xA4\x80\xFD",
         "\xB0\xA1\x8E\xB1\xA1\xA1\xF4\xA6\x80\xFD"},
        {"shift-jis lead at the end", FC_SHIFT_JIS_KANJI, "A\x88", "A\x88"},
        {"other sets pass", FC_EUC_JP, "\xB0\xA1\x8E\xB1", "\xB0\xA1\x8E\xB1"},
    };
    for (auto &c : cases) EXPECT_EQ(send(c.fcs, c.file), c.euc) << c.what;
}

TEST(Japanese, Jis7ReaderOnTheInputBuffer) {
    std::string file = "A" + ESC + "$B0!" + ESC + "(J\x0E" "1";
    zinptr = file.data();
    zincnt = static_cast<int>(file.size());
    j7init();
    std::string out;
    for (int c; (c = getj7()) >= 0;) out.push_back(static_cast<char>(c));
    EXPECT_EQ(out, "A\xB0\xA1\x8E\xB1");
    zincnt = 0;
}

TEST(Japanese, Codes) {
    EXPECT_EQ(sj_to_eu(0x00B1), 0x8EB1);
    EXPECT_EQ(sj_to_eu(0x0041), 0x0041);
    EXPECT_EQ(sj_to_eu(0xA040), 0xFFFF);
    EXPECT_EQ(sj_to_eu(0x889F), 0xB0A1);
    EXPECT_EQ(eu_to_sj(0xB0A1), 0x889F);
    EXPECT_EQ(eu_to_sj(0xA1A1), 0x8140);
    EXPECT_EQ(eu_to_sj(0xF4A6), 0xEAA4);

    struct { unsigned short sj, u; } forward[] = {
        {0x815F, 0x005C}, {0x5C, 0x00A5}, {0x7E, 0x203E}, {0x41, 0x41}, {0xA0, 0xFFFD},
        {0xA1, 0xFF61}, {0xDF, 0xFF9F}, {0xE0, 0xFFFD}, {0x8140, 0x3000}, {0x889F, 0x4E9C},
        {0x83B6, 0x03A9}, {0x817F, 0xFFFD}, {0xEAA4, 0x7199}, {0xEAA5, 0xFFFD},
        // The user-defined area: 188 codes a row, trail 0x7F skipped.
        {0xF040, 0xE000}, {0xF07E, 0xE03E}, {0xF07F, 0xFFFD}, {0xF080, 0xE03F},
        {0xF0FC, 0xE0BB}, {0xF140, 0xE0BC}, {0xF9FC, 0xE757}, {0xFA40, 0xFFFD},
    };
    for (auto &f : forward) EXPECT_EQ(sj_to_un(f.sj), f.u) << std::hex << f.sj;

    struct { unsigned short u, sj; } reverse[] = {
        {0x03A9, 0x83B6}, {0x03C9, 0x83D6}, {0x005C, 0x815F}, {0x00A5, 0x005C}, {0x203E, 0x007E},
        {0x007E, 0xFFFD}, {0xFFE3, 0xFFFD}, {0xFFE5, 0xFFFD}, {0xFF3C, 0xFFFD}, {0x3000, 0x8140},
        {0xFF61, 0x00A1}, {0x00A7, 0x8198}, {0x2500, 0x849F}, {0x9FA0, 0xEA9E}, {0x0100, 0xFFFD},
        {0xE0BB, 0xF0FC}, {0xE0BC, 0xF140}, {0xE03F, 0xF080}, {0xE757, 0xF9FC}, {0xE758, 0xFFFD},
    };
    for (auto &r : reverse) EXPECT_EQ(un_to_sj(r.u), r.sj) << std::hex << r.u;
}

// Every mapped Shift-JIS code comes back from its character, and every
// two-byte code survives EUC-JP; only the two fullwidth signs without a
// reverse entry do not return.
TEST(Japanese, EveryCodeRoundTrips) {
    int mapped = 0;
    for (int c = 0; c <= 0xFFFF; c++) {
        unsigned short u = sj_to_un(static_cast<unsigned short>(c));
        if (u == 0xFFFD) continue;
        mapped++;
        if (c == 0x8150 || c == 0x818F) {
            EXPECT_EQ(un_to_sj(u), 0xFFFD) << std::hex << c;
            continue;
        }
        EXPECT_EQ(un_to_sj(u), c) << std::hex << c;
        if (c > 0xFF && c < 0xF000) {
            EXPECT_EQ(eu_to_sj(sj_to_eu(static_cast<unsigned short>(c))), c) << std::hex << c;
        }
    }
    EXPECT_EQ(mapped, 0xA0 + 63 + 6879 + 1880);   // single bytes, katakana, JIS X 0208, user area
}

// The fixture text in Shift-JIS, EUC-JP and ISO-2022-JP as the reference
// encodes it.  Differences on purpose: this side returns from kanji with
// ESC ( J (JIS X 0201 Roman) where the reference writes ESC ( B, and the
// reference has no JIS7 form of half-width katakana.
TEST(Japanese, ReferenceTextInEveryEncoding) {
    std::string sjis = read_fixture("japanese.sjis"), euc = read_fixture("japanese.euc"),
                jis = read_fixture("japanese.jis"), utf8 = read_fixture("japanese.txt");
    ASSERT_FALSE(sjis.empty() || euc.empty() || jis.empty() || utf8.empty());
    std::string euc_nokana = euc.substr(0, euc.rfind("\r\n"));
    std::string jis_ours = replace_all(jis, ESC + "(B", ESC + "(J");

    EXPECT_EQ(send(FC_SHIFT_JIS_KANJI, sjis), euc);
    EXPECT_EQ(receive(FC_SHIFT_JIS_KANJI, euc), sjis);
    EXPECT_EQ(send(FC_JIS7_KANJI, jis), euc_nokana);
    EXPECT_EQ(receive(FC_JIS7_KANJI, euc_nokana), jis_ours);
    EXPECT_EQ(send(FC_JIS7_KANJI, receive(FC_JIS7_KANJI, euc)), euc);   // with SO/SI katakana
    EXPECT_EQ(send(FC_EUC_JP, euc), euc);

    // Through UCS-2: each Shift-JIS character is the reference's character.
    std::vector<unsigned short> want;
    utf8_state st;
    for (unsigned char b : utf8) {
        unsigned short *p;
        if (utf8_to_ucs2(st, b, &p) == 0) want.push_back(*p);
    }
    std::vector<unsigned short> got;
    std::string back;
    for (size_t i = 0; i < sjis.size(); i++) {
        unsigned c = static_cast<unsigned char>(sjis[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) c = (c << 8) | static_cast<unsigned char>(sjis[++i]);
        unsigned short u = sj_to_un(static_cast<unsigned short>(c));
        got.push_back(u);
        unsigned short s = un_to_sj(u);
        if (s > 0xFF) back.push_back(static_cast<char>(s >> 8));
        back.push_back(static_cast<char>(s & 0xFF));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(back, sjis);
}
