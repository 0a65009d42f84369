// UTF-8 decoding and encoding, one byte at a time, and the conveniences
// that join them with the byte sets.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "charsets/ucs.h"
#include "core/debuglog.h"
#include "ucs_fixtures.h"

namespace {

struct decoded {
    std::vector<int> results;
    int last;   // value after the final byte
};

decoded feed(utf8_state &st, const std::vector<int> &bytes) {
    decoded d{{}, -1};
    for (int b : bytes) {
        unsigned short *p = nullptr;
        d.results.push_back(utf8_to_ucs2(st, b, &p));
        d.last = *p;
    }
    return d;
}

// Sets xuf / xfu for one test and puts them back.
struct conv_guard {
    from_ucs2_fn uf = xuf;
    to_ucs2_fn fu = xfu;
    ~conv_guard() { xuf = uf, xfu = fu; }
};

}  // namespace

TEST(Utf8, DecoderResults) {
    struct { const char *what; std::vector<int> in, results; int last; } cases[] = {
        {"ascii", {0x41}, {0}, 0x41},
        {"two bytes", {0xC3, 0xA9}, {1, 0}, 0xE9},
        {"three bytes", {0xE2, 0x82, 0xAC}, {2, 1, 0}, 0x20AC},
        {"beyond 16 bits", {0xF0, 0x90, 0x80, 0x80}, {3, 2, 1, 0}, 0xFFFD},
        {"six bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {5, 4, 3, 2, 1, 0}, 0xFFFD},
        {"stray continuation", {0x80}, {0}, 0xFFFD},
        {"0xFE", {0xFE}, {0}, 0xFFFD},
        {"lead cut by ascii", {0xC3, 0x41}, {1, 0}, 0x41},
        {"lead inside lead", {0xC3, 0xC3, 0xA9, 0x41}, {1, -1, -1, 0}, 0x41},
        {"rejected sequence", {0xE2, 0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC}, {2, -2, -2, -2, 2, 1, 0}, 0x20AC},
        {"third lead restarts", {0xC3, 0xC3, 0xC3, 0xA9}, {1, -1, 1, 0}, 0xE9},
        // Overlong forms and surrogates never deliver their value.
        {"overlong NUL", {0xC0, 0x80}, {1, 0}, 0xFFFD},
        {"overlong slash", {0xC0, 0xAF}, {1, 0}, 0xFFFD},
        {"overlong slash, 3 bytes", {0xE0, 0x80, 0xAF}, {2, 1, 0}, 0xFFFD},
        {"overlong U+07FF", {0xE0, 0x9F, 0xBF}, {2, 1, 0}, 0xFFFD},
        {"overlong in 4 bytes", {0xF0, 0x80, 0x80, 0x80}, {3, 2, 1, 0}, 0xFFFD},
        {"high surrogate", {0xED, 0xA0, 0x80}, {2, 1, 0}, 0xFFFD},
        {"low surrogate", {0xED, 0xBF, 0xBF}, {2, 1, 0}, 0xFFFD},
        {"just below surrogates", {0xED, 0x9F, 0xBF}, {2, 1, 0}, 0xD7FF},
        {"smallest two-byte", {0xC2, 0x80}, {1, 0}, 0x80},
        {"largest", {0xEF, 0xBF, 0xBF}, {2, 1, 0}, 0xFFFF},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        utf8_state st;
        decoded d = feed(st, c.in);
        EXPECT_EQ(d.results, c.results);
        EXPECT_EQ(d.last, c.last);
    }
}

TEST(Utf8, StreamsKeepTheirOwnState) {
    utf8_reset(utf8_term);
    utf8_reset(utf8_xfer);
    unsigned short *p;
    EXPECT_EQ(utf8_to_ucs2(utf8_term, 0xC3, &p), 1);
    // A transfer in the middle of the terminal's character sees a stray byte...
    EXPECT_EQ(utf8_to_ucs2(utf8_xfer, 0xA9, &p), 0);
    EXPECT_EQ(*p, 0xFFFD);
    // ...and the terminal's character completes undisturbed.
    EXPECT_EQ(utf8_to_ucs2(utf8_term, 0xA9, &p), 0);
    EXPECT_EQ(*p, 0xE9);
    // A reset forgets an unfinished character.
    EXPECT_EQ(utf8_to_ucs2(utf8_conv, 0xE2, &p), 2);
    utf8_reset(utf8_conv);
    EXPECT_EQ(utf8_to_ucs2(utf8_conv, 0x82, &p), 0);
    EXPECT_EQ(*p, 0xFFFD);
}

TEST(Utf8, Encoder) {
    struct { int u; std::string bytes; } cases[] = {
        {0x0000, std::string(1, '\0')}, {0x41, "A"}, {0x7F, "\x7F"},
        {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"}, {0x10041, "A"},   // only 16 bits count
    };
    for (auto &c : cases) {
        unsigned char *p = nullptr;
        int n = ucs2_to_utf8(c.u, &p);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(p), n), c.bytes) << std::hex << c.u;
        EXPECT_EQ(p[n], 0);
    }
}

// A text of one-, two- and three-byte characters against the reference
// decoding, and back.
TEST(Utf8, ReferenceSampleBothWays) {
    std::string utf8 = read_fixture("utf8_sample.txt");
    std::string ucs2 = read_fixture("utf8_sample.ucs2");
    ASSERT_FALSE(utf8.empty());
    ASSERT_EQ(ucs2.size() % 2, 0u);
    std::vector<int> want;
    for (size_t i = 0; i < ucs2.size(); i += 2)
        want.push_back((static_cast<unsigned char>(ucs2[i]) << 8) | static_cast<unsigned char>(ucs2[i + 1]));

    utf8_state st;
    std::vector<int> got;
    for (unsigned char b : utf8) {
        unsigned short *p;
        int r = utf8_to_ucs2(st, b, &p);
        ASSERT_GE(r, 0);
        if (r == 0) got.push_back(*p);
    }
    EXPECT_EQ(got, want);

    std::string back;
    for (int u : want) {
        unsigned char *p;
        int n = ucs2_to_utf8(u, &p);
        back.append(reinterpret_cast<char *>(p), n);
    }
    EXPECT_EQ(back, utf8);
}

TEST(Utf8, UtfToByteSet) {
    conv_guard g;
    utf8_state st;
    xuf = nullptr;
    EXPECT_EQ(u_to_b(st, 0xC3), 0xC3);   // no conversion: bytes pass
    EXPECT_EQ(u_to_b(st, 0xA9), 0xA9);

    xuf = tx_ident;
    utf8_reset(st);
    EXPECT_EQ(u_to_b(st, 0xC3), -1);
    EXPECT_EQ(u_to_b(st, 0xA9), 0xE9);
    EXPECT_EQ(u_to_b(st, 0xE2), -1);     // U+2028 line separator
    EXPECT_EQ(u_to_b(st, 0x80), -1);
    EXPECT_EQ(u_to_b(st, 0xA8), -2);
    EXPECT_EQ(u_to_b(st, 0xE2), -1);     // U+2029 paragraph separator
    EXPECT_EQ(u_to_b(st, 0x80), -1);
    EXPECT_EQ(u_to_b(st, 0xA9), -2);
    EXPECT_EQ(u_to_b2(), 0);

    // A character the set cannot hold is "?", never 0xFF.
    xuf = tx_usascii;
    EXPECT_EQ(u_to_b(st, 0xC3), -1);
    EXPECT_EQ(u_to_b(st, 0xA9), '?');
    EXPECT_EQ(u_to_b(st, 0x80), '?');    // a stray byte stands for U+FFFD
    xuf = tx_ident;
    EXPECT_EQ(u_to_b(st, 0xC0), -1);     // overlong NUL
    EXPECT_EQ(u_to_b(st, 0x80), '?');
}

namespace {
// An xfu that maps every byte to U+00E9 and records whether it was ever
// asked about a byte below 0x80.
bool asked_low = false;
int all_e_acute(int c) {
    if (c < 0x80) asked_low = true;
    return 0xE9;
}

// The UTF-8 that b_to_u must give byte c: the encoder's bytes for the
// set's character (a 256-code set's lower half being ASCII).
std::string want_b2u(int c, int setsize) {
    unsigned char *p;
    int n = ucs2_to_utf8(setsize <= 128 || c >= 0x80 ? xfu(c) : c, &p);
    return std::string(reinterpret_cast<char *>(p), n);
}
}  // namespace

TEST(Utf8, ByteSetToUtf) {
    conv_guard g;
    char buf[8];
    xfu = nullptr;
    EXPECT_EQ(b_to_u(0x41, buf, sizeof buf, 256), -1);

    // A 256-code set's lower half is ASCII whatever xfu says; a 128-code
    // set converts every byte, also through the same function.
    xfu = all_e_acute;
    asked_low = false;
    EXPECT_EQ(b_to_u(0x41, buf, sizeof buf, 256), 1);
    EXPECT_STREQ(buf, "A");
    EXPECT_EQ(b_to_u(0xE9, buf, sizeof buf, 256), 2);
    EXPECT_STREQ(buf, "\xC3\xA9");
    EXPECT_FALSE(asked_low);
    EXPECT_EQ(b_to_u(0x41, buf, sizeof buf, 128), 2);
    EXPECT_STREQ(buf, "\xC3\xA9");
    EXPECT_EQ(b_to_u(0x41, buf, sizeof buf, 256), 1);

    xfu = german_u;
    EXPECT_EQ(b_to_u(0x5B, buf, sizeof buf, 128), 2);
    EXPECT_STREQ(buf, "\xC3\x84");

    xfu = cp1252_u;                                     // too small a buffer keeps what fits
    EXPECT_EQ(b_to_u(0x80, buf, 3, 256), 2);
    EXPECT_STREQ(buf, "\xE2\x82");
    EXPECT_EQ(b_to_u(0x80, buf, 1, 256), 0);
    EXPECT_STREQ(buf, "");
}

// Every byte of every set, switching sets between calls and with the debug
// log open (which takes the path that records each encoding), gives the
// encoder's bytes for the set's character.
TEST(Utf8, ByteSetToUtfFollowsTheSelectedSet) {
    conv_guard g;
    int saved_deblog = deblog, saved_debok = debok;
    debok = 0;                                          // nothing is written
    for (int round = 0; round < 2; round++) {
        deblog = round;
        for (int fcs = 0; fcs < NFCS; fcs++) {
            if (!xl_fcu[fcs]) continue;
            xfu = xl_fcu[fcs];
            for (int c = 0; c < 256; c++) {
                char buf[8];
                int n = b_to_u(c, buf, sizeof buf, fcsinfo[fcs].size);
                ASSERT_EQ(std::string(buf, n), want_b2u(c, fcsinfo[fcs].size)) << fcs << " " << c;
                ASSERT_EQ(buf[n], 0);
            }
        }
    }
    deblog = saved_deblog;
    debok = saved_debok;
}

namespace {
// What u_to_b must answer, from the full decoder and xuf.
int want_u2b(utf8_state &st, int c) {
    unsigned short *p;
    int r = utf8_to_ucs2(st, c, &p);
    if (r > 0) return -1;
    int u = r < 0 ? 0xFFFD : *p;
    if (u == 0x2028 || u == 0x2029) return -2;
    int b = xuf(u);
    return b < 0 ? '?' : (b & 0xFF);
}
}  // namespace

// A long stream of well-formed and broken UTF-8, through sets whose
// characters take one, two and three bytes, with the set changed along the
// way: u_to_b answers as the full decoder does and leaves the same state.
TEST(Utf8, UtfToByteSetAgreesWithTheDecoder) {
    conv_guard g;
    static const int pieces[][4] = {
        {0x41}, {0x0A}, {0xC3, 0xA9}, {0xC2, 0x80}, {0xC3, 0xBF}, {0xD0, 0x96}, {0xCE, 0xA9},
        {0xD7, 0x90}, {0xDF, 0xBF}, {0xE2, 0x82, 0xAC}, {0xE2, 0x80, 0xA8}, {0xE2, 0x80, 0xA9},
        {0xC0, 0x80}, {0xC1, 0xBF}, {0xED, 0xA0, 0x80}, {0xF0, 0x90, 0x80, 0x80}, {0x80},
        {0xBF}, {0xC3}, {0xE2, 0x82}, {0xFE}, {0xFF}, {0xF8, 0x88}, {0xFC}};
    static const from_ucs2_fn sets[] = {tx_ident, tx_koi8r, tx_cp1252, tx_8859_7, tx_usascii, tx_cp862};
    utf8_state st, ref;
    unsigned x = 1;
    for (int i = 0; i < 200000; i++) {
        if (i % 5000 == 0) xuf = sets[(i / 5000) % std::size(sets)];
        x = x * 1103515245u + 12345u;
        const int *piece = pieces[(x >> 16) % std::size(pieces)];
        for (int k = 0; k < 4 && (k == 0 || piece[k]); k++) {
            ASSERT_EQ(u_to_b(st, piece[k]), want_u2b(ref, piece[k])) << "byte " << i << "." << k;
            ASSERT_EQ(st.utfcount, ref.utfcount);
            if (st.utfcount > 0) {
                ASSERT_EQ(st.utflen, ref.utflen);
                ASSERT_EQ(st.ucs2return, ref.ucs2return);
            }
        }
    }
}
