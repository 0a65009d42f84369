// Byte-to-UCS-2 maps: every byte of each set against a reference table,
// the differences being only those the sets define on purpose; the sets no
// reference knows by their distinctive codes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "charsets/ucs.h"
#include "ucs_fixtures.h"

namespace {

// Compares the byte-to-UCS-2 functions with reference codecs byte by byte, and checks the
// remaining sets by chosen codes. Each row names a function, its codec in the fixture table and
// the bytes where the two are meant to disagree, so a deliberate difference has to be listed and
// an accidental one fails. The seven-bit sets and those without a codec are tested through short
// lists of bytes and expected values instead.
struct refrow {
    const char *name;              // our set
    int (*fn)(int);
    bool right_half;               // 0x80-0x9F are C1 controls
    const char *ref;               // codec in sbcs_ref.txt
    std::map<int, int> differ;     // byte -> our value where we differ from ref
};

// U+FFFD, the replacement character, expected for a byte to which the set gives no character.
constexpr int X = 0xFFFD;
// Differences shared by the three Windows code pages below. It must stay above refrows, whose
// initialisers copy it: objects in one source file are initialised in the order they are written.
const std::map<int, int> windows = {{0x89, 0x2031}, {0x8B, 0x3C}, {0x96, 0x2012}, {0x9B, 0x3E}};

// Joins two lists of differences. The first is taken by value, so the shared one is not changed,
// and insert keeps an existing entry, so the first list wins if both name a byte.
std::map<int, int> with(std::map<int, int> a, const std::map<int, int> &b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The old set is checked against KOI8-R, from which it departs in the upper half up to 0xBF and at
// 0xFF; the bytes 0xC0 to 0xFE must agree with the reference.
std::map<int, int> koi8_old() {
    std::map<int, int> d;
    for (int b = 0x80; b < 0xA0; b++) d[b] = b;   // C1 controls, not box drawing
    for (int b = 0xA0; b < 0xC0; b++) d[b] = X;
    d[0xFF] = X;
    return d;
}

const refrow refrows[] = {
    {"latin1", iso_8859_1_u, true, "iso8859_1", {}},
    {"latin2", iso_8859_2_u, true, "iso8859_2", {}},
    {"cyrillic", iso_8859_5_u, true, "iso8859_5", {}},
    {"greek 1987", iso_8859_7_u, true, "iso8859_7", {{0xA4, X}, {0xA5, X}, {0xAA, X}}},
    {"hebrew 1988", iso_8859_8_u, true, "iso8859_8", {{0xAF, 0x203E}, {0xFD, X}, {0xFE, X}}},
    {"latin9", iso_8859_15_u, true, "iso8859_15", {}},
    {"dec-mcs", decmcs_u, true, "iso8859_1",
     {{0xA4, X}, {0xA6, X}, {0xAC, X}, {0xAD, X}, {0xAE, X}, {0xAF, X}, {0xB4, X}, {0xB8, X},
      {0xBE, X}, {0xD0, X}, {0xDE, X}, {0xF0, X}, {0xFE, X}, {0xA8, 0xA4}, {0xD7, 0x152},
      {0xF7, 0x153}, {0xFD, 0xFF}, {0xFF, X}}},
    {"hp-roman8", hproman8_u, true, "hp_roman8",
     {{0xA9, 0xA6}, {0xAA, 0xA9}, {0xAC, 0xAC}, {0xEE, 0xB8}, {0xF6, 0x2015}, {0xFC, 0x2588}, {0xFF, X}}},
    {"old koi8", koi8_u, true, "koi8_r", koi8_old()},
    {"koi8r", koi8r_u, false, "koi8_r", {}},
    {"koi8u", koi8u_u, false, "koi8_u", {}},
    {"macintosh", quickdraw_u, false, "mac_roman", {{0xDB, 0xA4}}},
    {"cp437", cp437_u, false, "cp437", {}},
    {"cp850", cp850_u, false, "cp850", {}},
    {"cp852", cp852_u, false, "cp852", {}},
    {"cp855", cp855_u, false, "cp855", {{0xF0, 0x2D}, {0xFF, 0x20}}},
    {"cp858", cp858_u, false, "cp858", {}},
    {"cp862", cp862_u, false, "cp862", {}},
    {"cp866", cp866_u, false, "cp866", {}},
    {"cp869", cp869_u, false, "cp869", {}},
    {"cp1250", cp1250_u, false, "cp1250", with(windows, {{0x83, 0x192}, {0x88, 0x5E}, {0xAD, 0x2D}})},
    {"cp1251", cp1251_u, false, "cp1251", with(windows, {{0x98, 0x7E}})},
    {"cp1252", cp1252_u, false, "cp1252", with(windows, {{0x88, 0x5E}, {0x98, 0x7E}})},
    {"mazovia", mazovia_u, false, "cp437",
     {{0x86, 0x105}, {0x8D, 0x107}, {0x8F, 0x104}, {0x90, 0x118}, {0x91, 0x119}, {0x92, 0x142},
      {0x95, 0x106}, {0x98, 0x15A}, {0x9C, 0x141}, {0x9E, 0x15B}, {0xA0, 0x179}, {0xA1, 0x17B},
      {0xA3, 0xD3}, {0xA4, 0x144}, {0xA5, 0x143}, {0xA6, 0x17A}, {0xA7, 0x17C}}},
};

}  // namespace

TEST(UcsMaps, EveryByteMatchesTheReferenceButForTheSetsOwnDifferences) {
    const auto &refs = sbcs_reference();
    for (const refrow &r : refrows) {
        SCOPED_TRACE(r.name);
        auto it = refs.find(r.ref);
        // Stops here if the codec is missing, since the next line reads through the iterator.
        ASSERT_NE(it, refs.end()) << r.ref;
        const auto &ref = it->second;
        // The lower half is ASCII in every reference; callers pass it unchanged.
        for (int b = 0; b < 0x80; b++) ASSERT_EQ(ref[b], b) << std::hex << b;
        for (int b = 0x80; b < 0x100; b++) {
            // A listed difference goes before the reference: for DEC byte 0xA8 the list says 0xA4,
            // so the Latin-1 value is not looked at.
            auto d = r.differ.find(b);
            int want = d != r.differ.end() ? d->second : ref[b];
            EXPECT_EQ(r.fn(b), want) << "byte 0x" << std::hex << b;
        }
        // Tests the control range directly, whatever the reference or the list of differences says
        // about it.
        if (r.right_half) {
            for (int b = 0x80; b < 0xA0; b++) EXPECT_EQ(r.fn(b), b);
        }
    }
}

TEST(UcsMaps, SevenBitShapes) {
    // The sets treat a byte with the high bit in two ways: ASCII, British and KOI-7 give "?"
    // (0x3F), while Hebrew-7 and ELOT 927 drop the bit, so 0xE0 gives the same letter as 0x60. The
    // ELOT rows also pin the gap in the Greek capitals: 0x72 is 17 places after 0x61, but 0x391
    // plus 17 is the unassigned 0x3A2, so sigma is 0x3A3.
    struct { int (*fn)(int); int byte, ucs; } cases[] = {
        {ascii_u, 0xC1, 0x3F}, {ascii_u, 0x7F, 0x7F}, {ascii_u, 0x41, 0x41},
        {german_u, 0x20, 0x20}, {german_u, 0x5B, 0xC4}, {german_u, 0x7E, 0xDF},
        {portuguese_u, 0x5C, 0xC7}, {danish_u, 0x5C, 0xD8}, {dutch_u, 0x7C, 0xA4},
        {dutch_u, 0x7E, 0x27}, {hungarian_u, 0x7E, 0x22}, {swiss_u, 0x5F, 0xE8},
        {british_u, 0x23, 0xA3}, {british_u, 0xA3, 0x3F},
        {hebrew7_u, 0xE0, 0x5D0}, {hebrew7_u, 0x60, 0x5D0}, {hebrew7_u, 0x7A, 0x5EA},
        {elot927_u, 0x61, 0x391}, {elot927_u, 0x72, 0x3A3}, {elot927_u, 0x78, 0x3A9},
        {elot927_u, 0x79, 0x20}, {elot927_u, 0x60, 0x60}, {elot927_u, 0xE1, 0x391},
        {koi7_u, 0x60, 0x42E}, {koi7_u, 0x7E, 0x427}, {koi7_u, 0x5F, 0x5F}, {koi7_u, 0xE1, 0x3F},
    };
    for (auto &c : cases) EXPECT_EQ(c.fn(c.byte), c.ucs) << std::hex << c.byte;
}

// Sets no reference table knows: a few codes that pin each table's alignment.
TEST(UcsMaps, SetsWithoutAReference) {
    // Codes at both ends of a run show a table shifted by one place: in cp856, 0x80 and 0xBF lie
    // 0x3F apart, and so do 0x410 and 0x44F.
    struct { int (*fn)(int); int byte, ucs; } cases[] = {
        {nextstep_u, 0x80, 0xA0}, {nextstep_u, 0x9F, 0xF7}, {nextstep_u, 0xB7, 0x2022},
        {nextstep_u, 0xE8, 0x141}, {nextstep_u, 0xFD, 0xFF}, {nextstep_u, 0xFE, X}, {nextstep_u, 0xFF, X},
        {dgi_u, 0x85, 0x85}, {dgi_u, 0xA0, 0xA0}, {dgi_u, 0xAF, 0x2021}, {dgi_u, 0xD7, 0x276},
        {dgi_u, 0xDC, X}, {dgi_u, 0xFD, 0xFF}, {dgi_u, 0xFF, 0x2588},
        {cp856_u, 0x80, 0x410}, {cp856_u, 0xBF, 0x44F}, {cp856_u, 0xD5, 0x2116},
        {cp856_u, 0xE0, 0x3B1}, {cp856_u, 0xFF, 0xA0},
    };
    for (auto &c : cases) EXPECT_EQ(c.fn(c.byte), c.ucs) << std::hex << c.byte;
}
