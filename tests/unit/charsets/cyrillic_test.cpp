// The Cyrillic, Hebrew and Greek byte translations: every byte against the reference
// meanings, the inverse pairs, round trips of the letters and the Russian rules.
#include "charsets/cyrillic.h"

#include "charsets/latin.h"
#include "tests/unit/charsets/bytemaps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bytemaps;

namespace {

constexpr int as = FC_ASCII, l1 = FC_LATIN1_ISO, l2 = FC_LATIN2_ISO, w1 = FC_CP1252,
              dm = FC_DEC_MULTINATIONAL, lc = FC_CYRILLIC_ISO, ac = FC_CP866,
              sk = FC_SHORT_KOI, k8 = FC_KOI8_CYRILLIC, kr = FC_KOI8R, ku = FC_KOI8U,
              c855 = FC_CP855_CYRILLIC, c1251 = FC_CP1251_CYRILLIC, bu = FC_BULGARIA_PC,
              h7 = FC_HEBREW_7, lh = FC_HEBREW_ISO, c862 = FC_CP862_HEBREW,
              eg = FC_ELOT927_GREEK, lg = FC_GREEK_ISO, c869 = FC_CP869_GREEK;

dep at(int b, int v) { return {b, b, v}; }
dep same(int b) { return {b, b, SAME}; }

xlrow row(const char *n, xlate_fn f, int s, int d, std::vector<dep> deps = {},
          std::vector<sub> subs = {}) {
    return {n, f, s, d, std::move(deps), std::move(subs)};
}
xlrow perm(const char *n, xlate_fn f, int s, int d, std::vector<dep> deps = {}, int via = -1) {
    return {n, f, s, d, std::move(deps), {}, true, via};
}
xlrow via(const char *n, xlate_fn f, int s, int d, int v, std::vector<dep> deps = {}) {
    return {n, f, s, d, std::move(deps), {}, false, v};
}
xlrow strip7(const char *n, xlate_fn f, int s, int d) {
    return {n, f, s, d, {}, {}, false, -1, true};
}

// The Cyrillic letters KOI-8 lacks and writes as their nearest letter.
const std::vector<sub> KOI8NEAR = {{0x40C, 0x41A}, {0x40E, 0x423}, {0x45C, 0x43A}, {0x45E, 0x443}};

// Short KOI has only capitals (and no hard sign): a small letter takes its capital's
// place, and Io, Kje and Short U their base letters.
std::vector<sub> koi7caps() {
    std::vector<sub> s = {{0x401, 0x415}, {0x451, 0x415}, {0x40C, 0x41A}, {0x45C, 0x41A},
                          {0x40E, 0x423}, {0x45E, 0x423}};
    for (int u = 0x430; u <= 0x44F; u++) s.push_back({u, u - 0x20});
    return s;
}

// ELOT 927 has only the Greek capitals: every Greek letter takes its capital's place.
std::vector<dep> elotcaps() {
    std::vector<dep> d = {at(0xB6, 'a'), at(0xB8, 'e'), at(0xB9, 'g'), at(0xBA, 'i'),
                          at(0xBC, 'o'), at(0xBE, 't'), at(0xBF, 'x'), at(0xC0, 'i'),
                          at(0xDA, 'i'), at(0xDB, 't'), at(0xDC, 'a'), at(0xDD, 'e'),
                          at(0xDE, 'g'), at(0xDF, 'i'), at(0xE0, 't'), at(0xF2, 'r'),
                          at(0xFA, 'i'), at(0xFB, 't'), at(0xFC, 'o'), at(0xFD, 't'),
                          at(0xFE, 'x')};
    for (int b = 0xE1; b <= 0xF9; b++)
        if (b != 0xF2) d.push_back(at(b, place(eg, meaning(lg, b) - 0x20)));
    return d;
}

TEST(Cyrillic, CyrillicSetsAgainstReference) {
    checkall({
        row("xlcas", xlcas, lc, as),
        row("xacas", xacas, ac, as),
        // Codes that these sets define as ASCII signs still have bit 7 set.
        row("x55as", x55as, c855, as, {at(0xF0, '?'), at(0xFF, '?')}),
        row("x1251as", x1251as, c1251, as, {at(0x8B, '?'), at(0x98, '?'), at(0x9B, '?')}),
        row("xk8as", xk8as, k8, as),
        row("xskas", xskas, sk, as, {at(0x7F, '?')}),
        strip7("xaslc", xaslc, as, lc),
        row("xascy", xascy, as, lc),
        row("xasac", xasac, as, ac),
        row("xas55", xas55, as, c855),
        row("xas1251", xas1251, as, c1251),
        row("xask8", xask8, as, k8),
        // CP866 takes the C1 controls onto its box drawing, two controls onto the codes that
        // makes free, and the Serbian and Macedonian letters onto look-alikes.
        row("xlcac", xlcac, lc, ac,
            {at(0x14, 0xD0), at(0x15, 0xD1), at(0x80, 0xC4), at(0x81, 0xB3), at(0x82, 0xC0),
             at(0x83, 0xD9), at(0x84, 0xBF), at(0x85, 0xDA), at(0x86, 0xC3), at(0x87, 0xC1),
             at(0x88, 0xB4), at(0x89, 0xC2), at(0x8A, 0xC5), at(0x8B, 0xB0), at(0x8C, 0xB1),
             at(0x8D, 0xB2), at(0x8E, 0xD3), at(0x8F, 0xD8), at(0x90, 0xCD), at(0x91, 0xBA),
             at(0x92, 0xC8), at(0x93, 0xBC), at(0x94, 0xBB), at(0x95, 0xC9), at(0x96, 0xCC),
             at(0x97, 0xCA), at(0x98, 0xB9), at(0x99, 0xCB), at(0x9A, 0xCE), at(0x9B, 0xDF),
             at(0x9C, 0xDC), at(0x9D, 0xDB), at(0x9E, 0xFE), at(0xA2, 0x84), at(0xA3, 0x83),
             at(0xA9, 0x8B), at(0xAA, 0x8D), at(0xAB, 0x97), at(0xAC, 0x8A), at(0xAF, 0x87),
             at(0xF2, 0xA4), at(0xF3, 0xA3), at(0xF9, 0xAB), at(0xFA, 0xAD), at(0xFB, 0xE7),
             at(0xFC, 0xAA), at(0xFD, 0x15), at(0xFF, 0xA7)}),
        row("xaclc", xaclc, ac, lc, {at(0xFF, '?')}),
        perm("xlc55", xlc55, lc, c855), perm("x55lc", x55lc, c855, lc),
        perm("xlc1251", xlc1251, lc, c1251), perm("x1251lc", x1251lc, c1251, lc),
        row("xlcbu", xlcbu, lc, bu),
        row("xbulc", xbulc, bu, lc),
        row("xlck8", xlck8, lc, k8, {at(0xCA, 0xFF)},
            {{0x401, 0x415}, {0x451, 0x435}, {0x40C, 0x41A}, {0x40E, 0x423}, {0x45C, 0x43A},
             {0x45E, 0x443}}),
        // The hard sign is stored at 0xFF (as KOI8-R has it) and read back from there.
        row("xk8lc", xk8lc, k8, lc, {at(0xFF, 0xCA)}),
        row("xlckr", xlckr, lc, kr, {at(0xA0, '?')}, KOI8NEAR),
        row("xlcku", xlcku, lc, ku, {at(0xA0, '?'), at(0xA3, 0xBD), at(0xF3, 0xAD)}, KOI8NEAR),
        row("xkrlc", xkrlc, kr, lc, {at(0x9A, '?')}),
        row("xkulc", xkulc, ku, lc, {at(0x9A, '?'), at(0xAD, 0xF3), at(0xBD, 0xA3)}),
        row("xlcsk", xlcsk, lc, sk, {{0x80, 0x9F, SAME}}, koi7caps()),
        strip7("xskcy", xskcy, sk, lc),
        row("xassk", xassk, as, sk, {at(0x7F, 0x5F)}),
        row("xl1sk", xl1sk, l1, sk, {at(0x7F, 0x5F)}),
        // Latin-2 letters are only folded to capitals; bytes with bit 7 pass.
        row("xl2sk", xl2sk, l2, sk, {same('`'), {'{', '~', SAME}, {0x80, 0xFF, SAME}}),
        row("xskl2", xskl2, sk, l2, {same('`'), {'{', '~', SAME}, {0x80, 0xFF, SAME}}),
        row("xw1lc", xw1lc, w1, lc, {at(0xA0, ' '), at(0xA7, 'P'), at(0xAD, '-')}),
        row("xlch7", xlch7, lc, h7),
        row("xlceg", xlceg, lc, eg),
    });
}

TEST(Cyrillic, HebrewAndGreekAgainstReference) {
    checkall({
        row("xlhas", xlhas, lh, as),
        row("xh7as", xh7as, h7, as),
        row("x62as", x62as, c862, as),
        row("xash7", xash7, as, h7),
        row("xl1h7", xl1h7, l1, h7),
        row("xl2h7", xl2h7, l2, h7),
        row("xlhh7", xlhh7, lh, h7),
        row("xh7lh", xh7lh, h7, lh),
        // The inverted exclamation mark and the macron keep their codes (Latin/Hebrew's
        // 0xAF is the overline).
        row("xl1lh", xl1lh, l1, lh, {same(0xA1), same(0xAF)}),
        row("xw1lh", xw1lh, w1, lh, {same(0xA1), same(0xAF)}),
        row("xlhl1", xlhl1, lh, l1, {same(0xA1), same(0xAF)}),
        row("xlhw1", xlhw1, lh, w1, {same(0xA1), same(0xAF)}),
        // The middle dot goes to CP862's bullet; CP862's middle dot pairs with a leftover.
        perm("xlh62", xlh62, lh, c862, {at(0xB7, 0xF9), at(0xFC, 0xFA)}),
        perm("x62lh", x62lh, c862, lh, {at(0xF9, 0xB7), at(0xFA, 0xFC)}),
        perm("xl162", xl162, l1, c862, {at(0xB7, 0xF9)}, lh),
        perm("x62l1", x62l1, c862, l1, {at(0xF9, 0xB7), at(0xFA, '?')}, lh),
        row("xlgas", xlgas, lg, as),
        row("xegas", xegas, eg, as, {at(0x79, '?'), at(0x7A, '?')}),
        row("x69as", x69as, c869, as),
        row("xaseg", xaseg, as, eg),
        row("xl1eg", xl1eg, l1, eg),
        row("xl2eg", xl2eg, l2, eg),
        row("xeglg", xeglg, eg, lg),
        row("xlgeg", xlgeg, lg, eg, elotcaps()),
        // Latin-1 and Latin/Greek: the currency sign and the acute accent keep their codes
        // (tonos for the accent), the micro sign is mu.
        row("xl1lg", xl1lg, l1, lg, {same(0xA4), same(0xB4), at(0xB5, 0xEC)}),
        row("xlgl1", xlgl1, lg, l1, {same(0xA4), same(0xB4), at(0xEC, 0xB5)}),
        row("xw1lg", xw1lg, w1, lg, {same(0xA4), same(0xB4), at(0xB5, 0xEC), at(0x91, '\''),
                                     at(0x92, '\'')}),
        row("xlgw1", xlgw1, lg, w1, {same(0xA4), same(0xB4), at(0xEC, 0xB5), at(0xA1, '?'),
                                     at(0xA2, '?')}),
        row("xl2lg", xl2lg, l2, lg),
        perm("xlg69", xlg69, lg, c869), perm("x69lg", x69lg, c869, lg),
        perm("xl169", xl169, l1, c869, {at(0xB4, 0xEF), at(0xB5, 0xE6)}, lg),
        perm("x69l1", x69l1, c869, l1, {at(0xEF, 0xB4), at(0xE6, 0xB5)}, lg),
        via("xdmlg", xdmlg, dm, lg, l1, {at(0xA8, 0xA4), at(0xB5, 0xEC)}),
        via("xlhdm", xlhdm, lh, dm, l1, {at(0xA0, ' '), same(0xA1)}),
    });
}

TEST(Cyrillic, InversePairsRestoreEveryByte) {
    language = 0;
    EXPECT_EQ(inverse(xlc55, x55lc), "");
    EXPECT_EQ(inverse(xlc1251, x1251lc), "");
    EXPECT_EQ(inverse(xlh62, x62lh), "");
    EXPECT_EQ(inverse(xlg69, x69lg), "");
}

TEST(Cyrillic, PairedLeftoverCodes) {
    const struct {
        xlate_fn f;
        int from, to;
    } cases[] = {
        {xlc55, 0x80, 0xAE}, {xlc55, 0x81, 0xAF}, {xlc55, 0x82, 0xB0}, {xlc55, 0x87, 0xB9},
        {xlc55, 0x9E, 0xDF}, {xlc55, 0x9F, 0xFE}, {xlc55, 0xA0, 0xFF}, {xlc55, 0xAD, 0xF0},
        {xlc1251, 0x80, 0x82}, {xlc1251, 0x81, 0x84}, {xlh62, 0x80, 0x9E}, {xlh62, 0x81, 0x9F},
        {xlg69, 0x80, 0x87}, {xlg69, 0x81, 0x93}, {xlg69, 0x82, 0x94}, {xlg69, 0x83, 0xB0},
        {xlg69, 0x9F, 0xFE},
    };
    for (const auto &k : cases) {
        xlsink s;
        EXPECT_EQ(k.f(k.from, &s), k.to) << std::hex << k.from;
    }
}

// Every letter of the smaller set survives the trip through the larger one and back.
TEST(Cyrillic, LettersRoundTrip) {
    const struct {
        const char *name;
        xlate_fn there, back;
        int lo, hi;   // the letters, in the first set
    } trips[] = {
        {"hebrew-7", xh7lh, xlhh7, 0x60, 0x7A},    {"latin/hebrew", xlhh7, xh7lh, 0xE0, 0xFA},
        {"elot", xeglg, xlgeg, 0x61, 0x78},        {"short-koi", xskcy, xlcsk, 0x60, 0x7E},
        {"bulgarian", xbulc, xlcbu, 0x80, 0xBF},   {"cp866", xaclc, xlcac, 0x80, 0xAF},
        {"koi8r", xkrlc, xlckr, 0xC0, 0xFF},       {"koi8u", xkulc, xlcku, 0xC0, 0xFF},
        {"cp862", x62lh, xlh62, 0x80, 0x9A},
    };
    language = 0;
    for (const auto &t : trips)
        for (int b = t.lo; b <= t.hi; b++) {
            xlsink s;
            EXPECT_EQ(t.back(t.there(b, &s), &s), b) << t.name << " " << std::hex << b;
        }
    // The Ukrainian letters of KOI8-U.
    for (int b : {0xA3, 0xA4, 0xA6, 0xA7, 0xB3, 0xB4, 0xB6, 0xB7}) {
        xlsink s;
        EXPECT_EQ(xlcku(xkulc(b, &s), &s), b) << std::hex << b;
    }
}

struct withlang {
    int saved = language;
    explicit withlang(int id) { language = langrow(id); }
    ~withlang() { language = saved; }
};

// Under the Russian rules ASCII text is Short KOI; without them bit 7 is cut or refused.
TEST(Cyrillic, RussianRules) {
    const struct {
        xlate_fn f;
        int in, plain, russian;
    } cases[] = {
        {xlcas, 0xB0, '?', 'a'},   {xlcas, 0xD0, '?', 'a'},   {xlcas, 'a', 'a', 'A'},
        {xlcas, 0xEE, '?', 0x60},  {xacas, 0x80, '?', 'a'},   {xacas, 0xEE, '?', 0x60},
        {x55as, 0xA1, '?', 'a'},   {x1251as, 0xC0, '?', 'a'}, {xk8as, 0xC1, '?', 'a'},
        {xk8as, 0xE1, '?', 'a'},   {xaslc, 'a', 'a', 0xB0},   {xaslc, 0xE1, 'a', 0xB0},
        {xaslc, '`', '`', 0xCE},   {xaslc, 'A', 'A', 'A'},    {xascy, 0xE1, '?', 0xB0},
        {xascy, 'b', 'b', 0xB1},   {xasac, 'a', 'a', 0x80},   {xasac, 0xE1, '?', '?'},
        {xas55, 'a', 'a', 0xA1},   {xas1251, 'a', 'a', 0xC0}, {xask8, 'a', 'a', 0xE1},
        {xask8, 'q', 'q', 0xF1},   {xlch7, 0xB0, '?', 'A'},   {xlceg, 0xB0, '?', 'A'},
    };
    for (const auto &k : cases) {
        xlsink s;
        {
            withlang l(LANG_NONE);
            EXPECT_EQ(k.f(k.in, &s), k.plain) << std::hex << k.in;
        }
        withlang l(LANG_RUSSIAN);
        EXPECT_EQ(k.f(k.in, &s), k.russian) << std::hex << k.in;
        EXPECT_EQ(s.c, -1);
    }
    // "ukrainian" chooses the same row.
    int id = -1;
    int row = langrow(lookup(lngtab, "ukrainian", nlng, &id));
    ASSERT_GE(row, 0);
    EXPECT_EQ(langs[row].id, LANG_RUSSIAN);
}

TEST(Cyrillic, SingleCases) {
    const struct {
        xlate_fn f;
        int in, out;
    } cases[] = {
        {xh7lh, 0x60, 0xE0}, {xh7lh, 0xE0, '?'},  {xbulc, 0x80, 0xB0}, {xlcbu, 0xD0, 0xA0},
        {xlgeg, 0xE1, 'a'},  {xlgeg, 'a', 'A'},   {xlhh7, 0xE0, 0x60}, {xlhh7, 'a', 'A'},
        {xlhh7, 0xA3, '?'},  {xl1h7, 0xE9, 'E'},  {xlckr, 0xA1, 0xB3}, {xlckr, 0xB0, 0xE1},
        {xkrlc, 0xC1, 0xD0}, {xkrlc, 0xFF, 0xCA}, {xl1lg, 0xB5, 0xEC}, {xlgl1, 0xEC, 0xB5},
        {xlgl1, 0xB5, '?'},  {xl1lg, 0xA3, 0xA3}, {xl1lg, 0xB7, 0xB7}, {xl2eg, 0xB1, 'A'},
        {xl2eg, '{', '{'},   {xassk, '{', '['},   {xlhl1, 0xE0, '?'},  {xl1lh, 0xD7, 0xAA},
        {xlhl1, 0xBA, 0xF7}, {xlcku, 0xB0, 0xE1}, {xl2lg, 0xA7, 0xA7}, {xl2lg, 0xAE, '?'},
    };
    language = 0;
    for (const auto &k : cases) {
        xlsink s;
        EXPECT_EQ(k.f(k.in, &s), k.out) << std::hex << k.in;
    }
    // A German a-diaeresis into Hebrew-7: "A", and the pushed "e" comes back as "E".
    withlang l(LANG_GERMAN);
    unsigned char out[2];
    ASSERT_EQ(xlatec(xl1h7, 0xE4, out), 2);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], 'E');
}

} // namespace
