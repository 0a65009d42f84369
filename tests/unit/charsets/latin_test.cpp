// The Latin byte translations: every byte of every function against the reference
// meanings of its two sets, the inverse pairs, the language rules and the push-back sink.
#include "charsets/latin.h"

#include "core/zfile.h"
#include "tests/unit/charsets/bytemaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bytemaps;

namespace {

constexpr int as = FC_ASCII, uk = FC_BRITISH, du = FC_DUTCH, fi = FC_FINNISH, fr = FC_FRENCH,
              fc = FC_CANADIAN_FRENCH, ge = FC_GERMAN, hu = FC_HUNGARIAN, it = FC_ITALIAN,
              no = FC_NORWEGIAN_DANISH, po = FC_PORTUGUESE, sp = FC_SPANISH, sw = FC_SWEDISH,
              ch = FC_SWISS, l1 = FC_LATIN1_ISO, l2 = FC_LATIN2_ISO, l9 = FC_LATIN9_ISO,
              dm = FC_DEC_MULTINATIONAL, ne = FC_NEXT_MULTINATIONAL, c437 = FC_CP437,
              c850 = FC_CP850, c852 = FC_CP852, c858 = FC_CP858, aq = FC_MACINTOSH_LATIN,
              dg = FC_DG_INTERNATIONAL, r8 = FC_HP_ROMAN8, w1 = FC_CP1252, w1250 = FC_CP1250,
              mz = FC_MAZOVIA_PC;

const dep C1SAME{0x80, 0x9F, SAME};      // a 7-bit target keeps the C1 controls
const dep C1Q{0x80, 0x9F, '?'};
dep at(int b, int v) { return {b, b, v}; }
dep same(int b) { return {b, b, SAME}; }
// Between Latin-1 and Latin-2, I and i with circumflex become plain letters, and the eth
// and the D with stroke take each other's place.
const std::vector<sub> L1L2 = {{0xCE, 'I'}, {0xEE, 'i'}, {0xD0, 0x110}, {0xF0, 0x111},
                               {0x110, 0xD0}, {0x111, 0xF0}};
// Latin-2's currency sign and accents keep their codes in Latin-9, as in Latin-1.
const std::vector<dep> L1CODES = {same(0xA4), same(0xA8), same(0xB4), same(0xB8)};
std::vector<dep> D(std::vector<dep> a, const std::vector<dep> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
xlrow row(const char *n, xlate_fn f, int s, int d, std::vector<dep> deps = {},
          std::vector<sub> subs = {}) {
    return {n, f, s, d, std::move(deps), std::move(subs)};
}
xlrow perm(const char *n, xlate_fn f, int s, int d, std::vector<dep> deps = {},
           std::vector<sub> subs = {}, int via = -1) {
    return {n, f, s, d, std::move(deps), std::move(subs), true, via};
}
xlrow via(const char *n, xlate_fn f, int s, int d, int v, std::vector<dep> deps = {},
          std::vector<sub> subs = {}) {
    return {n, f, s, d, std::move(deps), std::move(subs), false, v};
}

// Into ASCII, and from the national sets into ASCII.
TEST(Latin, ToAsciiAgainstReference) {
    checkall({
        row("xl1as", xl1as, l1, as),
        row("zl1as", zl1as, l1, as),
        row("xl9as", xl9as, l9, as),
        row("zl9as", zl9as, l9, as),
        row("xl2as", xl2as, l2, as),
        row("xw1as", xw1as, w1, as),
        row("x85as", x85as, c850, as),
        row("x43as", x43as, c437, as),
        row("x58as", x58as, c858, as),
        row("xaqas", xaqas, aq, as),
        row("xneas", xneas, ne, as),
        row("xdmas", xdmas, dm, as),
        row("xdgas", xdgas, dg, as),
        row("xr8as", xr8as, r8, as),
        row("x52as", x52as, c852, as),
        // The codes that CP1250 defines as ASCII signs pass through Latin-2's C1 controls.
        row("x1250as", x1250as, w1250, as, {at(0x88, '?'), at(0x8B, '?'), at(0x9B, '?')}),
        row("xmzas", xmzas, mz, as),
        row("xduas", xduas, du, as, {at('[', TWO('i', 'j'))}),
        row("xfias", xfias, fi, as),
        row("xswas", xswas, sw, as),
        row("xnoas", xnoas, no, as),
        row("xgeas", xgeas, ge, as),
        row("xchas", xchas, ch, as),
        row("xfras", xfras, fr, as),
        row("xfcas", xfcas, fc, as),
        row("xitas", xitas, it, as),
        row("xpoas", xpoas, po, as),
        row("xspas", xspas, sp, as),
        row("xhuas", xhuas, hu, as),
    });
}

// Between Latin-1 and the national 7-bit sets.
TEST(Latin, NationalSetsAgainstReference) {
    checkall({
        // An ASCII character whose place the set gives to a letter becomes "?", even where
        // the set holds it elsewhere (Dutch "|" at 0x5D).
        row("xl1du", xl1du, l1, du, {at('|', '?'), C1SAME, at(0xB0, 0x5B), at(0xC4, 0x5B)}),
        row("xl1fi", xl1fi, l1, fi, {C1SAME}),
        row("xl1fr", xl1fr, l1, fr, {C1SAME, at(0xA8, '"')}),
        row("xl1fc", xl1fc, l1, fc, {C1SAME}),
        row("xl1ge", xl1ge, l1, ge, {C1SAME}),
        row("xl1hu", xl1hu, l1, hu,
            {same('$'), same('@'), {'[', ']', SAME}, same('`'), {'{', '}', SAME}, C1SAME}),
        row("xl1it", xl1it, l1, it, {C1SAME}),
        row("xl1no", xl1no, l1, no, {C1SAME}),
        row("xl1po", xl1po, l1, po, {C1SAME}),
        row("xl1sp", xl1sp, l1, sp, {C1SAME, at(0x80, '~'), at(0xE0, 0x7C)}),
        row("xl1sw", xl1sw, l1, sw, {C1SAME}),
        row("xl1ch", xl1ch, l1, ch, {same('`'), C1SAME}),
        row("xl1uk", xl1uk, l1, uk, {same('#')}),
        row("xukl1", xukl1, uk, l1),
        row("xdul1", xdul1, du, l1),
        row("xfil1", xfil1, fi, l1),
        row("xfrl1", xfrl1, fr, l1),
        row("xfcl1", xfcl1, fc, l1),
        row("xgel1", xgel1, ge, l1),
        row("xitl1", xitl1, it, l1),
        row("xnol1", xnol1, no, l1),
        row("xpol1", xpol1, po, l1),
        row("xspl1", xspl1, sp, l1),
        row("xswl1", xswl1, sw, l1),
        row("xchl1", xchl1, ch, l1),
        row("xhul1", xhul1, hu, l1),
        row("xgel2", xgel2, ge, l2),
        row("xhul2", xhul2, hu, l2, {at('~', 0xBD)}),
        row("xl2ge", xl2ge, l2, ge, {same('@'), {'[', ']', SAME}, {'{', '~', SAME}}),
        row("xl2hu", xl2hu, l2, hu,
            {same('$'), same('@'), {'[', ']', SAME}, same('`'), {'{', '}', SAME}}),
    });
}

// The 8-bit Latin sets.  The C1 controls and the characters one set lacks pair with each
// other (perm); a translation that passes through Latin-1 or Latin-2 loses what that set
// lacks (via).
TEST(Latin, EightBitSetsAgainstReference) {
    checkall({
        perm("xl185", xl185, l1, c850), perm("x85l1", x85l1, c850, l1),
        perm("xl143", xl143, l1, c437), perm("x43l1", x43l1, c437, l1),
        perm("xl1aq", xl1aq, l1, aq), perm("xaql1", xaql1, aq, l1),
        perm("xl1dg", xl1dg, l1, dg), perm("xdgl1", xdgl1, dg, l1),
        perm("xl1r8", xl1r8, l1, r8), perm("xr8l1", xr8l1, r8, l1),
        perm("xl252", xl252, l2, c852), perm("x52l2", x52l2, c852, l2),
        perm("xl21250", xl21250, l2, w1250), perm("x1250l2", x1250l2, w1250, l2),
        row("xl1ne", xl1ne, l1, ne, {at(0xA0, ' '), at(0xB0, 0xCA), same(0xB7)}),
        row("xnel1", xnel1, ne, l1, {at(0xCA, 0xB0)}),
        row("xl1dm", xl1dm, l1, dm, {at(0xA0, ' ')}),
        row("xdml1", xdml1, dm, l1),
        // NeXT and DEC see Latin-9 as Latin-1 with the OE ligatures on their own codes.
        row("xl9ne", xl9ne, l1, ne, {at(0xA0, ' '), at(0xB0, 0xCA), same(0xB7), at(0xBC, 0xEA),
                                     at(0xBD, 0xFA)}),
        row("xnel9", xnel9, ne, l1, {at(0xCA, 0xB0), at(0xEA, 0xBC), at(0xFA, 0xBD)}),
        row("xl9dm", xl9dm, l1, dm, {at(0xA0, ' '), at(0xBC, 0xD7), at(0xBD, 0xF7)}),
        row("xdml9", xdml9, dm, l1, {at(0xD7, 0xBC), at(0xF7, 0xBD)}),
        row("xl1w1", xl1w1, l1, w1),
        row("xw1l1", xw1l1, w1, l1, {at(0x95, 0xB7)}),
        row("xl9w1", xl9w1, l9, w1),
        row("xw1l9", xw1l9, w1, l9),
        // CP858 is CP850 with the euro sign at 0xD5; the C1 control that CP850's 0xD5
        // pairs with takes the currency sign.  Latin-9 goes by the Latin-1 codes.
        perm("xl958", xl958, l1, c858, {at(0xA4, 0xD5), at(0x9E, 0xCF)}),
        perm("x58l1", x58l1, c858, l1, {at(0xCF, 0x9E), at(0xD5, 0xA4)}),
        perm("x58l9", x58l9, c858, l9, {at(0xCF, 0x9E)}),
        perm("x58l2", x58l2, c858, l2, {at(0xCF, 0x9E), at(0xD5, 0xA4)}, L1L2, l1),
        perm("xl258", xl258, l2, c858, {at(0x9E, '?')}, L1L2, l1),
        row("xl2l1", xl2l1, l2, l1, {}, L1L2),
        row("xl1l2", xl1l2, l1, l2, {}, L1L2),
        row("xl2l9", xl2l9, l2, l9, L1CODES, L1L2),
        row("xl9l2", xl9l2, l9, l2, {}, L1L2),
        perm("x1250l9", x1250l9, w1250, l9, D({at(0x80, 0xA4)}, L1CODES), L1L2, l2),
        // Latin-9's C1 control 0x80 meets CP1250's euro sign through the Latin-2 pairing.
        perm("xl91250", xl91250, l9, w1250, {same(0x80), at(0xA4, 0x80)}, L1L2, l2),
        // Mazovia keeps the C1 codes (letters there) and swaps the middle dot and the
        // multiplication sign.
        row("xl2mz", xl2mz, l2, mz,
            {C1SAME, at(0xA4, 0x9B), at(0xA7, 0x15), at(0xD5, 0x99), at(0xD7, 0xFA),
             at(0xDB, 0x9A), at(0xF5, 0x94), at(0xFB, 0x81), at(0xFF, 0xF9)}),
        row("xmzl2", xmzl2, mz, l2, {at(0x9B, 0xA4), at(0xF9, 0xFF), at(0xFA, 0xD7)}),
        via("xl9mz", xl9mz, l9, mz, l2, {C1SAME, at(0xA7, 0x15), at(0xD7, 0xFA)}, L1L2),
        via("xmzl9", xmzl9, mz, l9, l2, {at(0x9B, 0xA4), at(0xFA, 0xD7)}, L1L2),
        via("xl1mz", xl1mz, l1, mz, l2, {C1SAME, at(0xA4, 0x9B), at(0xA7, 0x15), at(0xD7, 0xFA)},
            L1L2),
        via("xmzl1", xmzl1, mz, l1, l2, {at(0x9B, 0xA4), at(0xFA, 0xD7)}, L1L2),
        // Latin-2 to CP1252 keeps to Latin-1's letters.
        row("xl2w1", xl2w1, l2, w1, {at(0xA9, 'S'), at(0xAE, 'Z'), at(0xB9, 's'), at(0xBE, 'z')},
            L1L2),
        row("xw1l2", xw1l2, w1, l2, {}, L1L2),
        perm("x52l1", x52l1, c852, l1, {}, L1L2, l2),
        perm("x1250l1", x1250l1, w1250, l1, {}, L1L2, l2),
        perm("xl152", xl152, l1, c852, {}, L1L2, l2),
        perm("xl11250", xl11250, l1, w1250, {}, L1L2, l2),
        perm("x43l2", x43l2, c437, l2, {}, L1L2, l1),
        perm("x85l2", x85l2, c850, l2, {}, L1L2, l1),
        perm("xdgl2", xdgl2, dg, l2, {}, L1L2, l1),
        perm("xl243", xl243, l2, c437, {}, L1L2, l1),
        perm("xl285", xl285, l2, c850, {}, L1L2, l1),
        perm("xl2dg", xl2dg, l2, dg, {}, L1L2, l1),
        perm("xaql2", xaql2, aq, l2, {at(0xF9, 0xA2), at(0xFA, 0xFF), at(0xFD, 0xBD)}, L1L2, l1),
        perm("xl2aq", xl2aq, l2, aq, {}, L1L2, l1),
        perm("xr8l2", xr8l2, r8, l2, {at(0xEB, 0xA9), at(0xEC, 0xB9)}, L1L2, l1),
        perm("xl2r8", xl2r8, l2, r8, {at(0xA9, 0xEB), at(0xB9, 0xEC)}, L1L2, l1),
        via("xnel2", xnel2, ne, l2, l1,
            {at(0x90, 0xD0), at(0xC6, 0xA2), at(0xC7, 0xFF), at(0xCA, 0xB0), at(0xCD, 0xBD),
             at(0xCE, 0xB2), at(0xCF, 0xB7), at(0xE6, 0xF0), at(0xE8, 0xA3), at(0xF8, 0xB3)},
            L1L2),
        via("xl2ne", xl2ne, l2, ne, l1,
            {at(0xA0, ' '), at(0xA2, 0xC6), at(0xA3, 0xE8), at(0xB0, 0xCA), at(0xB2, 0xCE),
             at(0xB3, 0xF8), at(0xB7, 0xCF), at(0xBD, 0xCD), at(0xD0, 0x90), at(0xF0, 0xE6),
             at(0xFF, 0xC7)},
            L1L2),
        via("xdml2", xdml2, dm, l2, l1, {}, L1L2),
        via("xl2dm", xl2dm, l2, dm, l1, {at(0xA0, ' ')}, L1L2),
    });
}

TEST(Latin, InversePairsRestoreEveryByte) {
    const struct {
        const char *name;
        xlate_fn fwd, back;
    } pairs[] = {
        {"850", xl185, x85l1},   {"437", xl143, x43l1},   {"mac", xl1aq, xaql1},
        {"roman8", xl1r8, xr8l1}, {"dg", xl1dg, xdgl1},   {"852", xl252, x52l2},
        {"1250", xl21250, x1250l2}, {"858", xl958, x58l9},
    };
    language = 0;
    for (const auto &p : pairs) EXPECT_EQ(inverse(p.fwd, p.back), "") << p.name;
}

// The codes the pairing pins down: box drawing for the C1 controls, and the leftover
// characters of Roman8 and DG International.
TEST(Latin, PairedLeftoverCodes) {
    const struct {
        xlate_fn f;
        int from, to;
    } cases[] = {
        {xl185, 0x80, 0xBA}, {xl185, 0x81, 0xCD}, {xl185, 0x90, 0xB3}, {xl185, 0x91, 0xC4},
        {xl185, 0x9B, 0xB0}, {xl185, 0x9D, 0xB2}, {xl185, 0x9F, 0x9F}, {xl143, 0x80, 0xBA},
        {xl143, 0x91, 0xC4}, {xl143, 0x9C, 0xB1}, {xl143, 0x9F, 0x9F}, {xl1r8, 0xAD, 0xAF},
        {xl1r8, 0xAE, 0xBE}, {xl1r8, 0xB2, 0xEB}, {xl1r8, 0xB3, 0xEC}, {xl1r8, 0xB9, 0xF6},
        {xl1r8, 0xD7, 0xFC}, {xl1r8, 0xF7, 0xFF}, {xl1dg, 0xA6, 0xBF}, {xl1dg, 0xAD, 0xFF},
        {xl1dg, 0xB9, 0xB3}, {xl1dg, 0xBC, 0xDF}, {xl1dg, 0xBE, 0xDC}, {xl1dg, 0xD0, 0xB8},
        {xl1dg, 0xF0, 0xB7}, {xl1dg, 0xFD, 0xB4}, {xl1dg, 0xD7, 0xD7}, {xl1dg, 0xFE, 0xFE},
        {xl21250, 0x85, 0x85}, {xl21250, 0xAD, 0xAD}, {xl243, 0xE9, 0x82},
    };
    for (const auto &k : cases) {
        xlsink s;
        EXPECT_EQ(k.f(k.from, &s), k.to) << std::hex << k.from;
    }
}

// Round trips through a national set keep every national letter.
TEST(Latin, NationalLettersRoundTrip) {
    const struct {
        int set;
        xlate_fn to, back;
    } sets[] = {
        {du, xl1du, xdul1}, {fi, xl1fi, xfil1}, {fr, xl1fr, xfrl1}, {fc, xl1fc, xfcl1},
        {ge, xl1ge, xgel1}, {hu, xl1hu, xhul1}, {it, xl1it, xitl1}, {no, xl1no, xnol1},
        {po, xl1po, xpol1}, {sp, xl1sp, xspl1}, {sw, xl1sw, xswl1}, {ch, xl1ch, xchl1},
    };
    for (const auto &s : sets)
        for (int b = 0xA0; b < 0x100; b++) {
            // Skip what the set lacks, and the diaeresis that French writes as a quote.
            if (place(s.set, b) < 0 || (s.set == fr && b == 0xA8)) continue;
            xlsink p;
            int there = s.to(b, &p);
            EXPECT_EQ(s.back(there, &p), b) << fcsinfo[s.set].keyword << " " << std::hex << b;
        }
}

// DEC Multinational: 0xFD is y-diaeresis and 0xFF reserved, on every byte path.
TEST(Latin, DecMultinationalKeepsYDiaeresis) {
    xlsink s;
    EXPECT_EQ(xdml1(0xFD, &s), 0xFF);
    EXPECT_EQ(xl1dm(0xFF, &s), 0xFD);
    EXPECT_EQ(xdml1(0xFF, &s), '?');
    EXPECT_EQ(xl1dm(0xFD, &s), '?');          // y-acute has no place in DEC
    EXPECT_EQ(xdml9(0xFD, &s), 0xFF);
    EXPECT_EQ(xl9dm(0xFF, &s), 0xFD);
    EXPECT_EQ(xdmas(0xFD, &s), 'y');
    EXPECT_EQ(xdml2(0xFD, &s), 'y');          // Latin-2 has no y-diaeresis
    // The Unicode path reads the byte the same way.
    for (int b = 0xA0; b < 0x100; b++) {
        int u = xl_fcu[dm](b);
        if (u < 0x100 && u >= 0xA0) {
            EXPECT_EQ(xdml1(b, &s), u) << std::hex << b;
        }
    }
    for (int b = 0xA0; b < 0x100; b++) {
        int d = xl1dm(b, &s);
        if (d >= 0xA0) {
            EXPECT_EQ(xl_fcu[dm](d), b) << std::hex << b;
        }
    }
}

// A language row by id, set for the scope of a test.
struct withlang {
    int saved = language;
    explicit withlang(int id) { language = langrow(id); }
    ~withlang() { language = saved; }
};

struct twochars {
    int first, second;   // second -1: one character
};
twochars run(xlate_fn f, int c) {
    xlsink s;
    int r = f(c, &s);
    return {r, s.c};
}

TEST(Latin, LanguageRules) {
    const struct {
        int lang;
        xlate_fn f;
        int in, out1, out2;
    } cases[] = {
        {LANG_NONE, xl1as, 0xE4, 'a', -1},     {LANG_GERMAN, xl1as, 0xE4, 'a', 'e'},
        {LANG_GERMAN, xl1as, 0xDF, 's', 's'},  {LANG_GERMAN, zl1as, 0xD6, 'O', 'e'},
        {LANG_SWEDISH, xl1as, 0xE6, 'a', 'e'}, {LANG_SWEDISH, zl1as, 0xE6, 'a', -1},
        {LANG_DANISH, xl1as, 0xC5, 'A', 'a'},  {LANG_NORWEGIAN, zl1as, 0xF8, 'o', 'e'},
        {LANG_FINNISH, xl1as, 0xFC, 'u', 'e'}, {LANG_ICELANDIC, xl1as, 0xFE, 't', 'h'},
        {LANG_ICELANDIC, xl1as, 0xF0, 'd', -1}, {LANG_ICELANDIC, xl1as, 0xC6, 'A', 'e'},
        {LANG_ICELANDIC, zl1as, 0xFE, 't', -1}, {LANG_DUTCH, xl1as, 0xFF, 'i', 'j'},
        {LANG_DUTCH, zl1as, 0xFF, 'i', 'j'},   {LANG_FRENCH, xl1as, 0xE4, 'a', -1},
        {LANG_GERMAN, x43as, 0x81, 'u', 'e'},  {LANG_NONE, x43as, 0x81, 'u', -1},
        {LANG_GERMAN, x85as, 0x94, 'o', 'e'},  {LANG_GERMAN, xl9as, 0xE4, 'a', 'e'},
        {LANG_GERMAN, xl9as, 0xB8, 'z', -1},   {LANG_GERMAN, zl9as, 0xB8, 'z', -1},
        {LANG_GERMAN, xaqas, 0x8A, 'a', 'e'},  // Macintosh a-diaeresis
        {LANG_GERMAN, xw1as, 0xE4, 'a', -1},   // CP1252 to ASCII follows no language
        {LANG_FRENCH, xdmas, 0xD7, 'O', 'E'},  {LANG_NONE, xdmas, 0xD7, 'O', -1},
        {LANG_FRENCH, xdml1, 0xF7, 'o', 'e'},  {LANG_FRENCH, xnel1, 0xEA, 'O', 'E'},
        {LANG_FRENCH, xneas, 0xFA, 'o', 'e'},  {LANG_FRENCH, xaql1, 0xCE, 'O', 'E'},
        {LANG_FRENCH, xaqas, 0xCF, 'o', 'e'},  {LANG_FRENCH, xdgas, 0xD7, 'O', 'E'},
        {LANG_FRENCH, xdgl1, 0xF7, 'o', 'e'},  {LANG_NONE, xdgas, 0xF7, 'o', -1},
        {LANG_GERMAN, xdgas, 0xD7, 'O', -1},
    };
    for (const auto &k : cases) {
        withlang l(k.lang);
        twochars r = run(k.f, k.in);
        EXPECT_EQ(r.first, k.out1) << k.lang << " " << std::hex << k.in;
        EXPECT_EQ(r.second, k.out2) << k.lang << " " << std::hex << k.in;
    }
}

TEST(Latin, SingleCases) {
    const struct {
        xlate_fn f;
        int in, out1, out2;
    } cases[] = {
        {xgeas, '~', 's', 's'}, {xgeas, '[', 'A', 'e'}, {xgeas, 0xC1, '?', -1},
        {xfias, '~', 'u', 'e'}, {xfias, '^', 'U', 'e'}, {xfias, '`', 'e', -1},
        {xswas, '@', 'E', -1},  {xnoas, '[', 'A', 'E'}, {xnoas, '\\', 'O', -1},
        {xchas, '{', 'a', 'e'}, {xduas, '[', 'i', 'j'}, {xspas, '[', '!', -1},
        {xl1hu, 0xC1, 0x40, -1}, {xl1hu, 0xB1, '?', -1},  {xl1as, 0xA9, 'C', -1},
        {xl1as, 0x85, '?', -1},  {xl2as, 0xFF, '.', -1},  {xl9as, 0xA4, '?', -1},
        {xl9l2, 0xB8, 0xBE, -1}, {xl2l9, 0xBE, 0xB8, -1}, {xmzl2, 0xA4, 0xF1, -1},
        {xmzl2, 0xE1, 0xDF, -1}, {xl2mz, 0xEF, 'd', -1},  {xw1as, 0x80, '?', -1},
        {xw1as, 0x99, 'T', -1},  {xr8as, 0xFC, '*', -1},  {xdgas, 0xBF, '^', -1},
    };
    for (const auto &k : cases) {
        twochars r = run(k.f, k.in);
        EXPECT_EQ(r.first, k.out1) << std::hex << k.in;
        EXPECT_EQ(r.second, k.out2) << std::hex << k.in;
    }
}

// A two-character result reaches only the caller's sink: the input-file buffer is not
// touched, and xlatec yields both characters, the second translated again.
TEST(Latin, SecondCharacterGoesToTheCallersSink) {
    withlang l(LANG_GERMAN);
    char buf[4] = {'x', 'y', 'z', 0};
    char *saveptr = zinptr;
    int savecnt = zincnt;
    zinptr = buf + 1;
    zincnt = 2;
    xlsink s;
    EXPECT_EQ(xl1as(0xE4, &s), 'a');
    EXPECT_EQ(s.c, 'e');
    EXPECT_EQ(zinptr, buf + 1);
    EXPECT_EQ(zincnt, 2);
    EXPECT_STREQ(buf, "xyz");
    zinptr = saveptr;
    zincnt = savecnt;

    unsigned char out[2];
    ASSERT_EQ(xlatec(xl1as, 0xFC, out), 2);
    EXPECT_EQ(out[0], 'u');
    EXPECT_EQ(out[1], 'e');
    ASSERT_EQ(xlatec(xl1as, 'q', out), 1);
    EXPECT_EQ(out[0], 'q');
    ASSERT_EQ(xlatec(nullptr, 0xE4, out), 1);   // no translation
    EXPECT_EQ(out[0], 0xE4);
}

} // namespace
