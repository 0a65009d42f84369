// Conversions from UCS-2: each is the inverse of its set's map (so every
// character read from a byte converts back to that byte), plus the set's
// substitutes, fallback and "not representable" answer.
#include <gtest/gtest.h>

#include <set>

#include "charsets/ucs.h"

namespace {

// One byte set with its two directions: `to` reads a byte as a UCS-2 character, and `from` turns a
// character into a byte. The two must undo each other except for the bytes in no_return.
struct pairrow {
    const char *name;
    int (*to)(int);
    int (*from)(int);
    int size;                 // 128: every byte goes through `to`; 256: bit-7 bytes only
    std::set<int> no_return;  // bytes whose character the conversion does not give back
};

// An entry in no_return is a claim that gets tested, not a skip. For example, tx_cp1252 gives byte
// 0x89 to U+2030 and answers 63 for U+2031, the character that 0x89 reads as, so 0x89 is listed
// for cp1252.
const pairrow pairs[] = {
    {"ascii", ascii_u, tx_usascii, 128, {}},
    {"british", british_u, tx_british, 128, {}},
    {"dutch", dutch_u, tx_dutch, 128, {0x7C, 0x7E}},   // currency sign none, "'" at 0x27
    {"finnish", finnish_u, tx_finnish, 128, {}},
    {"french", french_u, tx_french, 128, {}},
    {"canadian-french", fr_canadian_u, tx_fr_canadian, 128, {}},
    {"german", german_u, tx_german, 128, {}},
    {"hungarian", hungarian_u, tx_hungarian, 128, {0x7E}},   // '"' at 0x22
    {"italian", italian_u, tx_italian, 128, {}},
    {"danish", danish_u, tx_danish, 128, {}},
    {"portuguese", portuguese_u, tx_portuguese, 128, {}},
    {"spanish", spanish_u, tx_spanish, 128, {}},
    {"swedish", swedish_u, tx_swedish, 128, {}},
    {"swiss", swiss_u, tx_swiss, 128, {}},
    {"short-koi", koi7_u, tx_koi7, 128, {}},
    {"hebrew-7", hebrew7_u, tx_hebrew7, 128, {}},
    {"elot927", elot927_u, tx_elot927, 128, {}},
    {"latin1", iso_8859_1_u, tx_ident, 256, {}},
    {"latin2", iso_8859_2_u, tx_8859_2, 256, {}},
    {"cyrillic", iso_8859_5_u, tx_8859_5, 256, {}},
    {"greek", iso_8859_7_u, tx_8859_7, 256, {}},
    {"hebrew", iso_8859_8_u, tx_8859_8, 256, {}},
    {"latin9", iso_8859_15_u, tx_8859_15, 256, {}},
    {"old koi8", koi8_u, tx_koi8, 256, {}},
    {"dec-mcs", decmcs_u, tx_decmcs, 256, {}},
    {"dg", dgi_u, tx_dgi, 256, {}},
    {"hp-roman8", hproman8_u, tx_hproman8, 256, {}},
    {"koi8r", koi8r_u, tx_koi8r, 256, {}},
    {"koi8u", koi8u_u, tx_koi8u, 256, {}},
    {"next", nextstep_u, tx_nextstep, 256, {}},
    {"macintosh", quickdraw_u, tx_quickdraw, 256, {}},
    {"cp437", cp437_u, tx_cp437, 256, {}},
    {"cp850", cp850_u, tx_cp850, 256, {}},
    {"cp852", cp852_u, tx_cp852, 256, {}},
    {"cp855", cp855_u, tx_cp855, 256, {}},
    {"bulgaria", cp856_u, tx_cp856, 256, {}},
    {"cp858", cp858_u, tx_cp858, 256, {}},
    {"cp862", cp862_u, tx_cp862, 256, {}},
    {"cp866", cp866_u, tx_cp866, 256, {}},
    {"cp869", cp869_u, tx_cp869, 256, {}},
    {"cp1250", cp1250_u, tx_cp1250, 256, {0x83, 0x89}},   // florin, per ten thousand
    {"cp1251", cp1251_u, tx_cp1251, 256, {}},
    {"cp1252", cp1252_u, tx_cp1252, 256, {0x89}},
    {"mazovia", mazovia_u, tx_mazovia, 256, {}},
};

// One expected conversion: fn(u) must equal want. A want of -1 means the set cannot represent the
// character; the name in set only labels a failure.
struct fromcase {
    const char *set;
    int (*fn)(int);
    int u, want;
};

// Taking the array by reference lets N be deduced, so a case table can grow without a separate
// count.
template <std::size_t N>
void check(const fromcase (&cases)[N]) {
    for (auto &c : cases) EXPECT_EQ(c.fn(c.u), c.want) << c.set << std::hex << " U+" << c.u;
}

}  // namespace

// Every character a byte reads as converts back to the lowest byte that
// reads as it; U+FFFD is never produced from a table.
TEST(FromUcs, InverseOfEveryMap) {
    for (const pairrow &p : pairs) {
        SCOPED_TRACE(p.name);
        // Starts empty for each set, so characters met in one set do not hide bytes of the next.
        // Bytes are walked upwards, which gives a character shared by several bytes to the lowest
        // one.
        std::set<int> seen;
        // A 7-bit set has only 128 codes to try, while the others are walked over all 256.
        int nbytes = p.size == 128 ? 0x80 : 0x100;
        for (int b = 0; b < nbytes; b++) {
            // In a 256-code set the lower half is plain ASCII and `to` is not called for it. These
            // bytes still go through `from`, and they claim their characters first: if byte 0xAD
            // read as U+002D, byte 0x2D would already own it and 0xAD would be skipped.
            int u = (p.size == 128 || b >= 0x80) ? p.to(b) : b;
            // The order matters: U+FFFD marks an undefined byte and is dropped before it reaches
            // the set. A failed insert means that a lower byte already reads as this character, so
            // no return to b can be asked for.
            if (u == 0xFFFD || !seen.insert(u).second) continue;
            // Listed bytes must really fail to come back, so an entry that is no longer true makes
            // the test fail. The continue keeps the opposite check below from running for the same
            // byte.
            if (p.no_return.count(b)) {
                EXPECT_NE(p.from(u), b) << std::hex << "byte 0x" << b;
                continue;
            }
            EXPECT_EQ(p.from(u), b) << std::hex << "byte 0x" << b << " U+" << u;
        }
    }
}

// What comes back for a character without a place depends on the set. U+4E00 gives the fallback
// byte 0x13 in cp437 and 63 ("?") in cp1252, while U+0100 gives -1 in ascii and latin1. A letter
// with marks may fall back to its base letter first: U+00C0 becomes 0x41 in cp437.
TEST(FromUcs, SubstitutesAndNotRepresentable) {
    // Different characters may share a byte. In french both U+00B5 and the grave accent give 0x60,
    // and in elot927 U+0391, U+03B1 and U+03AC all give 0x61. In dutch "|" moves to 0x5D, because
    // 0x7C is the answer for U+0192. Byte 0x89 belongs to U+2030 in cp1252 but to U+2031 in
    // cp1251.
    const fromcase cases[] = {
        {"ascii", tx_usascii, 'A', 0x41}, {"ascii", tx_usascii, 0x2014, 0x2D},
        {"ascii", tx_usascii, 0xE9, -1}, {"ascii", tx_usascii, 0x100, -1},
        {"british", tx_british, 0xA3, 0x23}, {"british", tx_british, '#', 0x23},
        {"british", tx_british, 0x2014, -1},
        {"dutch", tx_dutch, '|', 0x5D}, {"dutch", tx_dutch, 0x192, 0x7C}, {"dutch", tx_dutch, 0xA4, -1},
        {"dutch", tx_dutch, '\'', 0x27}, {"dutch", tx_dutch, 0xB4, 0x7E}, {"dutch", tx_dutch, 0x101, -1},
        {"german", tx_german, '[', 0x5B},
        {"french", tx_french, 0xB5, 0x60}, {"french", tx_french, '`', 0x60},
        {"hungarian", tx_hungarian, 0x2DD, 0x7E}, {"hungarian", tx_hungarian, 0x2033, 0x7E},
        {"hungarian", tx_hungarian, '"', 0x22}, {"hungarian", tx_hungarian, 0xE1, 0x60},
        {"hungarian", tx_hungarian, 0xFA, -1},
        {"danish", tx_danish, 0xAF, 0x7E}, {"danish", tx_danish, '~', 0x7E},
        {"latin1", tx_ident, 0xE9, 0xE9}, {"latin1", tx_ident, 0x203E, 0xAF},
        {"latin1", tx_ident, 0x201C, 0x22}, {"latin1", tx_ident, 0x100, -1},
        {"latin1", tx_ident, 0x100E9, 0xE9},   // only the low 16 bits count
        {"latin9", tx_8859_15, 0x20AC, 0xA4}, {"latin9", tx_8859_15, 0x160, 0xA6},
        {"latin9", tx_8859_15, 0xA4, -1}, {"latin9", tx_8859_15, 0x2014, 0x2D},
        {"dec-mcs", tx_decmcs, 0xA4, 0xA8}, {"dec-mcs", tx_decmcs, 0x152, 0xD7},
        {"dec-mcs", tx_decmcs, 0xD7, -1},
        {"koi8r", tx_koi8r, 0x451, 0xA3}, {"koi8r", tx_koi8r, 0xE9, -1},
        {"koi8r", tx_koi8r, 0x85, -1}, {"koi8r", tx_koi8r, 0x2014, 0x2D},
        {"greek", tx_8859_7, 0x2BC, 0xA2}, {"greek", tx_8859_7, 0x2BD, 0xA1},
        {"elot927", tx_elot927, 'a', 0x41}, {"elot927", tx_elot927, 0x3B1, 0x61},
        {"elot927", tx_elot927, 0x391, 0x61}, {"elot927", tx_elot927, 0x3AC, 0x61},
        {"elot927", tx_elot927, 0x3C2, 0x72}, {"elot927", tx_elot927, 0x3A2, -1},
        {"elot927", tx_elot927, 0x80, -1},
        {"short-koi", tx_koi7, 'P', 0x50}, {"short-koi", tx_koi7, 'a', -1},
        {"short-koi", tx_koi7, 0x42E, 0x60}, {"short-koi", tx_koi7, 0x42A, -1},
        {"short-koi", tx_koi7, 0x7F, 0x7F}, {"short-koi", tx_koi7, 0x430, -1},
        {"hebrew-7", tx_hebrew7, 0x5D0, 0x60}, {"hebrew-7", tx_hebrew7, 'a', -1},
        {"hebrew-7", tx_hebrew7, '{', 0x7B},
        {"cp437", tx_cp437, 0xC0, 0x41}, {"cp437", tx_cp437, 0xD0, 0x13},
        {"cp437", tx_cp437, 0x3B1, 0xE0}, {"cp437", tx_cp437, 0x2500, 0xC4},
        {"cp437", tx_cp437, 0x4E00, 0x13}, {"cp437", tx_cp437, 0xA4, 0x0F},
        {"mazovia", tx_mazovia, 0x105, 0x86}, {"mazovia", tx_mazovia, 0xE5, 0x13},
        {"mazovia", tx_mazovia, 0x2500, 0xC4}, {"mazovia", tx_mazovia, 0xC0, 0x41},
        {"cp1252", tx_cp1252, 0x2013, 0x96}, {"cp1252", tx_cp1252, 0x201A, 0x82},
        {"cp1252", tx_cp1252, 0x192, 0x83}, {"cp1252", tx_cp1252, 0x2031, 63},
        {"cp1252", tx_cp1252, 0x2030, 0x89}, {"cp1252", tx_cp1252, 0x4E00, 63},
        {"cp1251", tx_cp1251, 0x2031, 0x89}, {"cp1251", tx_cp1251, 0x2030, 63},
        {"cp1251", tx_cp1251, 0x2013, 63},
        {"cp1250", tx_cp1250, 0x154, 0xC0}, {"cp1250", tx_cp1250, 0xC0, 63},
        {"cp1250", tx_cp1250, 0x160, 0x8A}, {"cp1250", tx_cp1250, 0x192, 63},
        {"cp1250", tx_cp1250, 0x2011, 0x2D}, {"cp1250", tx_cp1250, 0x2015, 0x97},
        {"hp-roman8", tx_hproman8, 0xC0, 0xA1}, {"macintosh", tx_quickdraw, 0x2022, 0xA5},
    };
    check(cases);
}

// A list substitute is taken only where its byte reads as the same or a
// look-alike character in the target set.
TEST(FromUcs, ListSubstitutesOnlyWhereTheyMeanTheSame) {
    // The same character is tried against several targets, since a substitute that suits one set
    // may be wrong in another. U+03B1 gives 0xE0 in cp437 and cp862, but 0xE0 is a Cyrillic letter
    // in cp866, so there the answer is the fallback 0x13. Box drawing is judged per character:
    // cp850 takes U+2554 to 0xC9 but has no place for U+2552.
    const fromcase cases[] = {
        // Bullets become the Latin-1 middle dot only where 0xB7 is one.
        {"latin1", tx_ident, 0x2022, 0xB7}, {"latin9", tx_8859_15, 0x2022, 0xB7},
        {"greek", tx_8859_7, 0x2022, 0xB7}, {"hebrew", tx_8859_8, 0x2022, 0xB7},
        {"dec-mcs", tx_decmcs, 0x2023, 0xB7}, {"next", tx_nextstep, 0x2023, 0xB7},
        {"ascii", tx_usascii, 0x2022, -1}, {"latin2", tx_8859_2, 0x2022, -1},
        {"cyrillic", tx_8859_5, 0x2022, -1}, {"koi8r", tx_koi8r, 0x2022, -1},
        {"koi8u", tx_koi8u, 0x2022, -1}, {"old koi8", tx_koi8, 0x2022, -1},
        {"dg", tx_dgi, 0x2023, -1}, {"hp-roman8", tx_hproman8, 0x2022, -1},
        {"macintosh", tx_quickdraw, 0x2023, -1},
        {"cp437", tx_cp437, 0x2022, 0x13}, {"cp866", tx_cp866, 0x2022, 0x13},
        {"cp850", tx_cp850, 0x2022, 0x13},
        // The overline becomes the macron only where 0xAF is one.
        {"latin9", tx_8859_15, 0x203E, 0xAF}, {"dec-mcs", tx_decmcs, 0x203E, -1},
        {"koi8r", tx_koi8r, 0x203E, -1}, {"old koi8", tx_koi8, 0x203E, -1},
        // ASCII look-alikes suit every set.
        {"latin2", tx_8859_2, 0x201C, 0x22}, {"koi8u", tx_koi8u, 0x2039, 0x3C},
        {"cp866", tx_cp866, 0x2014, 0x2D}, {"cp866", tx_cp866, 0x2192, 0x1A},
        // CP437 positions hold other letters in CP866 and CP850.
        {"cp866", tx_cp866, 0x3B1, 0x13}, {"cp866", tx_cp866, 0xA2, 0x13},
        {"cp866", tx_cp866, 0x2554, 0xC9}, {"cp866", tx_cp866, 0x2588, 0xDB},
        {"cp850", tx_cp850, 0x3B1, 0x13}, {"cp850", tx_cp850, 0x2552, 0x13},
        {"cp850", tx_cp850, 0x2554, 0xC9}, {"cp850", tx_cp850, 0x105, 0x61},
        {"cp852", tx_cp852, 0x221E, 0x13},
        {"cp862", tx_cp862, 0x3B1, 0xE0}, {"bulgaria", tx_cp856, 0x3B1, 0xE0},
        {"mazovia", tx_mazovia, 0x20A7, 0x13}, {"mazovia", tx_mazovia, 0x133, 0x13},
        {"mazovia", tx_mazovia, 0x192, 0x9F},
    };
    check(cases);
}

// One definition of DEC Multinational: y with diaeresis at 0xFD, 0xFF empty.
TEST(FromUcs, DecMultinationalKeepsYDiaeresis) {
    // The argument is a byte and the result a character: byte 0xFD reads as U+00FF, y with
    // diaeresis, not as the character of the same number.
    EXPECT_EQ(decmcs_u(0xFD), 0xFF);
    // Being undefined, byte 0xFF is passed over by InverseOfEveryMap, so its emptiness has to be
    // checked here.
    EXPECT_EQ(decmcs_u(0xFF), 0xFFFD);
    EXPECT_EQ(tx_decmcs(0xFF), 0xFD);
    // U+00FD is y with acute, which this set lacks. Passing the number through unchanged would
    // give byte 0xFD and silently turn the acute into a diaeresis.
    EXPECT_EQ(tx_decmcs(0xFD), -1);
    // The round trip starts from the character: U+00FF becomes byte 0xFD, which reads as U+00FF
    // again.
    EXPECT_EQ(decmcs_u(tx_decmcs(0xFF)), 0xFF);
}
