/*
 * Runs the string helpers against expected results: bounded copies, number and Base64 conversion,
 * sorting, pattern matching and word splitting. Larger groups of inputs sit in tables that one
 * loop walks, with the failing input added to the message in most of them. Some helpers keep state
 * between calls, and the order of calls in a test then matters: number results share a buffer,
 * floatval and makestrlen hold the last outcome, and the Base64 decoder carries over an unfinished
 * group. Tests that change the settings dblquo or matchdot put the old value back for those that
 * follow.
 */
#include "core/vxstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"

namespace {

// The size counts the terminating NUL and the result does not: with size 5, four characters are
// copied and 4 is returned. A null source acts as an empty string.
TEST(VxString, BoundedCopyNeverOverruns) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(vxstrncpy(buf, "abcdefghij", 5), 4);
    EXPECT_STREQ(buf, "abcd");
    // The copy filled bytes 0 to 4, NUL included, so byte 5 is the first one it had no right to
    // touch.
    EXPECT_EQ(buf[5], 'x');
    EXPECT_EQ(vxstrncpy(buf, "abc", 1), 0);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "old");
    EXPECT_EQ(vxstrncpy(buf, nullptr, 8), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'q';
    EXPECT_EQ(vxstrncpy(buf, "abc", 0), 0);   // no room, nothing written
    EXPECT_EQ(buf[0], 'q');
}

// The size is that of the whole buffer, and the result counts just the characters added: 2 are
// there, 5 more fit, and the NUL takes the eighth byte. A full buffer takes nothing and gives 0.
TEST(VxString, BoundedAppend) {
    char buf[8] = "ab";
    EXPECT_EQ(vxstrncat(buf, "cdefghij", sizeof buf), 5);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(vxstrncat(buf, "z", sizeof buf), 0);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(vxstrncat(buf, nullptr, sizeof buf), 0);
    EXPECT_STREQ(buf, "abcdefg");
}

// A null piece adds nothing and does not end the list. When the pieces do not fit, the result is
// the kept length made negative: 6 bytes hold "abcde" and a NUL, so -5.
TEST(VxString, JoinReportsTruncation) {
    char buf[16];
    EXPECT_EQ(vxmakmsg(buf, sizeof buf, "ab", nullptr, "cd", "e"), 5);
    EXPECT_STREQ(buf, "abcde");
    char small[6];
    EXPECT_EQ(vxmakmsg(small, sizeof small, "abc", "defg"), -5);
    EXPECT_STREQ(small, "abcde");
    // The twelve pieces are nine of one digit and three of two, 9 + 6 = 15 characters.
    char big[64];
    EXPECT_EQ(vxmakxmsg(big, sizeof big, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                        "11", "12"),
              15);
    EXPECT_STREQ(big, "123456789101112");
}

TEST(VxString, SearchesAcceptNull) {
    EXPECT_EQ(vxrchar("abc"), 'c');
    EXPECT_EQ(vxrchar(""), 0);
    EXPECT_EQ(vxrchar(nullptr), 0);
    EXPECT_EQ(vxstrchr(static_cast<const char *>(nullptr), 'a'), nullptr);
    const char *t = "a/b/c";
    EXPECT_EQ(vxstrchr(t, '/'), t + 1);
    EXPECT_EQ(vxstrrchr(t, '/'), t + 3);
    EXPECT_EQ(vxstrpbrk(t, ""), nullptr);
    // The earliest hit in the text wins, whatever the order of the set: 'b' is at offset 2 and 'c'
    // at 4, though 'c' is listed first.
    EXPECT_EQ(vxstrpbrk(t, "cb"), t + 2);
    EXPECT_EQ(vxstrstr(t, "b/"), t + 2);
    EXPECT_EQ(vxstrstr(t, "B/"), nullptr);
}

// The third argument limits the comparison and -1 takes the whole strings; a last argument of 0
// ignores case. So "abc" and "ABD" are equal over 2 characters and differ at the third. A null
// pointer compares equal to an empty string.
TEST(VxString, CompareWithLengthAndCase) {
    EXPECT_EQ(vxstrcmp("abc", "ABD", 2, 0), 0);
    EXPECT_EQ(vxstrcmp("abc", "ABD", -1, 0), -1);
    EXPECT_EQ(vxstrcmp("abc", "ABC", -1, 1), 1);
    EXPECT_EQ(vxstrcmp("x", "y", 0, 1), 0);
    EXPECT_EQ(vxstrcmp(nullptr, "", -1, 1), 0);
    EXPECT_EQ(vxstrcmp("ab", "abc", -1, 1), -1);
    // The result is the length of the common start, case ignored: "HEL" against "hel" gives 3.
    EXPECT_EQ(vxstrpre("HELLO", "help"), 3);
    char s[] = "MiXeD";
    EXPECT_EQ(vxlower(s), 5);
    EXPECT_STREQ(s, "mixed");
    EXPECT_EQ(vxupper(s), 5);
    EXPECT_STREQ(s, "MIXED");
}

// Positions count from 1, and 0 means not found. The third argument is how many characters to
// skip, and a negative one acts as 0. The fourth, when 1, searches from the right.
TEST(VxString, Index) {
    EXPECT_EQ(vxindex("b", "abcabc", 0, 0, 1), 2);
    EXPECT_EQ(vxindex("b", "abcabc", 2, 0, 1), 5);
    EXPECT_EQ(vxindex("B", "abcabc", 0, 0, 1), 0);
    EXPECT_EQ(vxindex("B", "abcabc", 0, 0, 0), 2);
    EXPECT_EQ(vxindex("bc", "abcabc", 0, 1, 1), 5);
    // Searching from the right, the skip applies at the right end: without its last character the
    // text is "abcab", where "bc" is found at 2.
    EXPECT_EQ(vxindex("bc", "abcabc", 1, 1, 1), 2);
    EXPECT_EQ(vxindex("abcd", "abc", 0, 0, 1), 0);
    EXPECT_EQ(vxindex("c", "abc", -1, 0, 1), 3);
}

TEST(VxString, NumbersSurviveLaterResults) {
    // The three results are collected before the first is checked, so a conversion that reused the
    // same storage would spoil the earlier ones and show.
    char *a = vxitoa(-42);
    char *b = vxltoa(1234567890123L);
    char *c = vxultoa(18446744073709551615UL);
    EXPECT_STREQ(a, "-42");
    EXPECT_STREQ(b, "1234567890123");
    EXPECT_STREQ(c, "18446744073709551615");
    EXPECT_STREQ(vxuitoa(4000000000U), "4000000000");
    // A few hundred bytes later the first result still stands.
    for (int i = 0; i < 20; i++) vxitoa(i);
    EXPECT_STREQ(a, "-42");
    // Wrapping never runs past the buffer: results stay well formed.
    for (int i = 0; i < 5000; i++) ASSERT_STREQ(vxltoa(1000000L + i), std::to_string(1000000L + i).c_str());
}

// The "0x" forms pad to an even number of digits: 4095 is "fff" and becomes "0x0fff". The second
// argument of vxctox chooses upper case.
TEST(VxString, HexForms) {
    EXPECT_STREQ(vxltox(255), "0xff");
    EXPECT_STREQ(vxltox(4095), "0x0fff");
    EXPECT_STREQ(vxitox(0), "0x00");
    EXPECT_STREQ(vxctox(0xAB, 0), "ab");
    EXPECT_STREQ(vxctox(0xAB, 1), "AB");
    EXPECT_STREQ(ulongtohex(0x1f, 4), "001F");
    // For ulongtohex the second argument is the digit count. A request for 20 is cut to 16, the
    // width of a 64-bit value, so fifteen Fs get one leading zero.
    EXPECT_STREQ(ulongtohex(0xfffffffffffffffUL, 20), "0FFFFFFFFFFFFFFF");
    // The character rings give distinct slots to consecutive calls.
    char *x = vxctoa('x'), *y = vxctoa('y');
    char *h1 = vxctox(1, 0), *h2 = vxctox(2, 0);
    EXPECT_STREQ(x, "x");
    EXPECT_STREQ(y, "y");
    EXPECT_STREQ(h1, "01");
    EXPECT_STREQ(h2, "02");
}

// Hours take at least two digits and grow as needed, while a negative time gives an empty string.
// 3661 is 3600 + 60 + 1, hence 01:01:01.
TEST(VxString, Durations) {
    EXPECT_STREQ(hhmmss(3661), "01:01:01");
    EXPECT_STREQ(hhmmss(0), "00:00:00");
    EXPECT_STREQ(hhmmss(-1), "");
    EXPECT_STREQ(hhmmss(1000L * 3600 + 59), "1000:00:59");
    // The largest 64-bit value leaves 1807 seconds after the full hours, which is 30:07. The hour
    // count itself is far beyond 32 bits, so it must stay in a long.
    EXPECT_STREQ(hhmmss(9223372036854775807L), "2562047788015215:30:07");
}

TEST(VxString, CharacterNames) {
    // Codes may arrive as signed characters: -115 is 256 - 115 = 141 as a byte, the control RI.
    // Code 128 has the filler name "XXX".
    struct { int code; const char *name; } cases[] = {
        {0, "NUL"}, {13, "CR"}, {31, "US"}, {127, "DEL"}, {128, "XXX"}, {133, "NEL"},
        {155, "CSI"}, {159, "APC"}, {160, "NBS"}, {173, "SHY"}, {'A', "A"}, {-115, "RI"}};
    for (const auto &c : cases) EXPECT_STREQ(chartostr(c.code), c.name) << c.code;
    EXPECT_STREQ(parnam(0), "none");
    EXPECT_STREQ(parnam('e'), "even");
    EXPECT_STREQ(parnam('s'), "space");
    EXPECT_STREQ(parnam('x'), "invalid");
}

TEST(VxString, NumberChecks) {
    EXPECT_EQ(rdigits("0123"), 1);
    EXPECT_EQ(rdigits(""), 0);
    EXPECT_EQ(rdigits("12a"), 0);
    // Blanks and one sign may lead, but at least one digit must follow, and a trailing blank
    // spoils the number.
    EXPECT_EQ(chknum("  -12"), 1);
    EXPECT_EQ(chknum("\t+7"), 1);
    EXPECT_EQ(chknum("12 "), 0);
    EXPECT_EQ(chknum("-"), 0);
    EXPECT_EQ(chknum(nullptr), 0);

    // The result tells the kind of number: 1 for an integer, 2 for one with a fraction, 0 for
    // neither. The value goes to floatval.
    EXPECT_EQ(isfloat("3.25", 0), 2);
    EXPECT_DOUBLE_EQ(floatval, 3.25);
    EXPECT_EQ(isfloat(" -17", 0), 1);
    EXPECT_DOUBLE_EQ(floatval, -17);
    EXPECT_EQ(isfloat("3x", 0), 0);
    EXPECT_DOUBLE_EQ(floatval, -17);   // untouched by a failure
    // With a second argument of 1 the number may be followed by other text: "3x" gives 3.
    EXPECT_EQ(isfloat("3x", 1), 1);
    EXPECT_DOUBLE_EQ(floatval, 3);
    EXPECT_EQ(isfloat(".", 0), 0);
    EXPECT_EQ(isfloat("", 1), 0);

    // The length covers leading blanks too: two blanks and "00ff" make 6. Nine digits are refused
    // with -1, and characters beyond the length are not looked at, so "12g" with length 2 is 0x12.
    EXPECT_EQ(hextoulong("  00ff", 6), 255);
    EXPECT_EQ(hextoulong("DEADBEEF", 8), 0xDEADBEEFL);
    EXPECT_EQ(hextoulong("123456789", 9), -1);
    EXPECT_EQ(hextoulong("12g", 3), -1);
    EXPECT_EQ(hextoulong("12g", 2), 0x12);
    EXPECT_EQ(hextoulong("", 0), 0);
}

TEST(VxString, Radix) {
    // A null result means refused: a digit outside the input base (9 in octal), a base of 1 or 37,
    // or a trailing blank. "zz" in base 36 is 35 * 36 + 35 = 1295. The row with nine hex digits
    // yields the text "-1", not null.
    struct { const char *in; int from, to; const char *out; } cases[] = {
        {"ff", 16, 10, "255"}, {"-10", 2, 10, "-2"}, {"19", 8, 10, nullptr},
        {"  007", 8, 2, "111"}, {"0", 10, 16, "0"}, {"zz", 36, 10, "1295"},
        {"255", 10, 16, "FF"}, {"80000000", 16, 10, "2147483648"},
        {"800000000", 16, 10, "-1"}, {"1", 1, 10, nullptr}, {"1", 10, 37, nullptr},
        {"1 ", 10, 10, nullptr}};
    for (const auto &c : cases) {
        const char *r = vxradix(c.in, c.from, c.to);
        if (!c.out) EXPECT_EQ(r, nullptr) << c.in;
        else EXPECT_STREQ(r, c.out) << c.in;
    }
}

TEST(VxString, NumericEscapes) {
    // A plain decimal escape takes up to three digits while the value fits a byte: \255 uses all
    // three, but \300 stops at 30 with 3 characters consumed, the backslash among them. The \x
    // form needs exactly two hex digits, so \x4142 leaves "42" and \x4 fails.
    struct {
        const char *text;
        int value, consumed;
    } const cases[] = {
        {"\\65", 65, 3}, {"\\d65x", 65, 4}, {"\\o101", 65, 5}, {"\\x4142", 0x41, 4},
        {"\\{65}", 65, 5}, {"\\255", 255, 4}, {"\\300", 30, 3}, {"\\x4", -1, 0},
        {"\\q", -1, 0}, {"65", -1, 0},
    };
    for (const auto &c : cases) {
        const char *p = c.text;
        EXPECT_EQ(xxesc(&p), c.value) << c.text;
        // After a failed decode the pointer is not compared, so these rows promise nothing about
        // where it is left.
        if (c.value >= 0) {
            EXPECT_EQ(p - c.text, c.consumed) << c.text;
        }
    }
    EXPECT_EQ(unhex('f'), 15);
    EXPECT_EQ(unhex('G'), -1);
}

TEST(VxString, MakestrReplacesAndFrees) {
    char *p = nullptr;
    EXPECT_EQ(makestr(&p, "hello"), 5);
    EXPECT_STREQ(p, "hello");
    EXPECT_EQ(makestrlen, 5);
    char *same = p;
    makestr(&p, p);   // the same pointer: nothing happens
    EXPECT_EQ(p, same);
    makestr(&p, p + 2);   // a source inside the old text is copied first
    EXPECT_STREQ(p, "llo");
    // Unlike makestr, where a null source frees the old text and clears the pointer, xmakestr
    // leaves the target as it was.
    xmakestr(&p, nullptr);
    EXPECT_STREQ(p, "llo");
    EXPECT_EQ(makestr(&p, nullptr), 0);
    EXPECT_EQ(p, nullptr);
}

// Owner of the element strings. The slots must start null, because makelist releases what it finds
// in them, and the destructor frees the strings even when a failed assertion leaves the test
// early.
struct List {
    char *e[5] = {};
    ~List() {
        for (char *&x : e) makestr(&x, nullptr);
    }
};

TEST(VxString, MakelistBraceGroups) {
    List l;
    // The outer pair is dropped because it encloses the whole text. Inner braces are counted, so
    // {d{e}f} is one element and keeps its own pair.
    EXPECT_EQ(makelist("{{a} {b c} {d{e}f} tail}", l.e, 5), 4);
    EXPECT_STREQ(l.e[0], "a");
    EXPECT_STREQ(l.e[1], "b c");
    EXPECT_STREQ(l.e[2], "d{e}f");
    EXPECT_STREQ(l.e[3], "tail");
    EXPECT_EQ(l.e[4], nullptr);

    // A shorter list clears what is left of the old one.
    EXPECT_EQ(makelist("{x}{y\\}}", l.e, 5), 2);
    EXPECT_STREQ(l.e[0], "x");
    // The backslash keeps the brace after it from closing the group, and it stays in the element.
    // This text also starts and ends with braces, yet they are not one pair, so nothing is peeled
    // off.
    EXPECT_STREQ(l.e[1], "y\\}");
    EXPECT_EQ(l.e[2], nullptr);

    // Groups with no pair around them all.
    EXPECT_EQ(makelist("{a} {b}", l.e, 5), 2);
    EXPECT_STREQ(l.e[0], "a");
    EXPECT_STREQ(l.e[1], "b");
    // Fills the second slot again, so that the plain-text case below can show that it replaces the
    // first element alone.
    makelist("{x}{y\\}}", l.e, 5);

    // No room beyond n, even with more groups.
    List m;
    EXPECT_EQ(makelist("{1} {2} {3}", m.e, 2), 2);
    EXPECT_STREQ(m.e[1], "2");

    // Text that is not a group list is one element; the rest stays.
    makelist("plain text", l.e, 5);
    EXPECT_STREQ(l.e[0], "plain text");
    EXPECT_STREQ(l.e[1], "y\\}");
    makelist("", l.e, 5);
    EXPECT_EQ(l.e[0], nullptr);
}

TEST(VxString, BraceStripAndQuote) {
    char a[] = "{x y}";
    EXPECT_STREQ(brstrip(a), "x y");
    char b[] = "{x y\\}";
    // A closing brace behind a backslash does not count as the partner of the opening one, so
    // nothing is stripped.
    EXPECT_STREQ(brstrip(b), "{x y\\}");
    char c[] = "\"q\"";
    int saved = dblquo;
    // Double quotes are stripped only while this setting is on; braces do not depend on it here.
    dblquo = 1;
    EXPECT_STREQ(brstrip(c), "q");
    char d[] = "\"q\"";
    dblquo = 0;
    EXPECT_STREQ(brstrip(d), "\"q\"");
    dblquo = saved;
    EXPECT_STREQ(brstrip(nullptr), "");

    char e[16] = "a b";
    // A last argument of 1 quotes with braces and 0 with double quotes. The result is the new
    // length: 3 characters and 2 quotes make 5.
    EXPECT_EQ(dquote(e, sizeof e, 1), 5);
    EXPECT_STREQ(e, "{a b}");
    char f[16] = "a b";
    EXPECT_EQ(dquote(f, sizeof f, 0), 5);
    EXPECT_STREQ(f, "\"a b\"");
    char g[5] = "a b";
    // Quoting needs 3 + 2 + 1 = 6 bytes and there are 5, so the text stays as it is and its old
    // length is returned.
    EXPECT_EQ(dquote(g, sizeof g, 1), 3);
    EXPECT_STREQ(g, "a b");
    char h[8] = "ab";
    EXPECT_EQ(dquote(h, sizeof h, 1), 4);
    EXPECT_STREQ(h, "ab");
    EXPECT_EQ(dquote(nullptr, 8, 1), 0);
}

// These fill exactly the given width and add no NUL, which is why the tests build strings with an
// explicit length. Text that is too long is cut at the right.
TEST(VxString, JustifiedFields) {
    char f[6];
    lset(f, "ab", 5, '.');
    EXPECT_EQ(std::string(f, 5), "ab...");
    rset(f, "ab", 5, ' ');
    EXPECT_EQ(std::string(f, 5), "   ab");
    // A marker just past the field: it must survive the call that has more text than room.
    f[5] = '#';
    lset(f, "abcdefgh", 5, '.');
    EXPECT_EQ(std::string(f, 6), "abcde#");
}

TEST(VxString, Base64RoundTrip) {
    struct { const char *plain, *coded; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto &c : cases) {
        char out[32], back[32];
        EXPECT_EQ(b8tob64(c.plain, -1, out, sizeof out), static_cast<int>(std::strlen(c.coded)));
        EXPECT_STREQ(out, c.coded);
        // A call with null arguments resets the decoder, so no bits from an earlier text leak into
        // this one.
        b64tob8(nullptr, 0, nullptr, 0);
        EXPECT_EQ(b64tob8(out, -1, back, sizeof back), static_cast<int>(std::strlen(c.plain)));
        EXPECT_STREQ(back, c.plain);
    }
    // Binary bytes, including NUL and high bytes.
    const char bin[] = {'\0', '\xff', '\x80', '\x01'};
    char out[16], back[16];
    // The explicit length is needed because the first byte is NUL, and -1 would measure an empty
    // string. Four bytes take two groups of three, so 8 characters come out.
    EXPECT_EQ(b8tob64(bin, 4, out, sizeof out), 8);
    EXPECT_EQ(b64tob8(out, -1, back, sizeof back), 4);
    EXPECT_EQ(std::memcmp(back, bin, 4), 0);
}

TEST(VxString, Base64Errors) {
    char out[4];
    EXPECT_EQ(b8tob64("foo", 3, out, 4), 4);    // fits, no room for the NUL
    // Four bytes need two groups, 8 characters, and the buffer has room for 4.
    EXPECT_EQ(b8tob64("foob", 4, out, 4), -1);
    char back[32];
    b64tob8(nullptr, 0, nullptr, 0);
    // Line ends inside the text are skipped. A character outside the alphabet gives -2, and an
    // output that is too small gives -1.
    EXPECT_EQ(b64tob8("Zm9v\r\nYmFy", -1, back, sizeof back), 6);
    EXPECT_STREQ(back, "foobar");
    EXPECT_EQ(b64tob8("Zm9!", -1, back, sizeof back), -2);
    EXPECT_EQ(b64tob8("Zm9vYmFy", -1, back, 5), -1);
    // Two padded texts in a row decode apart without a reset in between.
    EXPECT_EQ(b64tob8("Zg==", -1, back, sizeof back), 1);
    EXPECT_EQ(b64tob8("Zg==", -1, back, sizeof back), 1);
    EXPECT_STREQ(back, "f");
    // A text split mid-quantum continues across calls.
    b64tob8(nullptr, 0, nullptr, 0);
    // Of the five characters the first four yield 3 bytes, and the fifth holds just 6 bits, which
    // wait in the decoder. The next three characters complete that group, so the second part goes
    // right behind the first.
    int n1 = b64tob8("Zm9vY", -1, back, sizeof back);
    int n2 = b64tob8("mFy", -1, back + n1, sizeof back - n1);
    EXPECT_EQ(n1 + n2, 6);
    EXPECT_EQ(std::string(back, 6), "foobar");
}

// Sorts pointers into the private copy and returns the strings in their new order. The parallel
// array starts as "0", "1", "2" and so on, so afterwards it tells where each string came from.
std::vector<std::string> sorted(std::vector<std::string> in, int col, int desc, int mode,
                                std::vector<std::string> *par = nullptr) {
    std::vector<char *> a, b;
    for (auto &s : in) a.push_back(s.data());
    std::vector<std::string> tags;
    for (size_t i = 0; i < in.size(); i++) tags.push_back(std::to_string(i));
    // A separate loop, after the last push_back: a growing vector moves its strings, and pointers
    // taken earlier to short ones would dangle.
    for (auto &s : tags) b.push_back(s.data());
    sh_sort(a.data(), b.data(), static_cast<int>(a.size()), col, desc, mode);
    std::vector<std::string> r(a.begin(), a.end());
    if (par) par->assign(b.begin(), b.end());
    return r;
}

TEST(VxString, ShellSort) {
    using V = std::vector<std::string>;
    // Mode 1 compares with case, 0 without, and 2 by numeric value, where "9" comes before "10".
    // The fifth argument, when 1, reverses the order.
    EXPECT_EQ(sorted({"pear", "Apple", "fig", "apple"}, 0, 0, 1), (V{"Apple", "apple", "fig", "pear"}));
    // Without case equal keys keep their order, and the parallel array follows.
    V tags;
    EXPECT_EQ(sorted({"b", "APPLE", "a", "apple"}, 0, 0, 0, &tags), (V{"a", "APPLE", "apple", "b"}));
    // "a" was at index 2, "APPLE" at 1, "apple" at 3 and "b" at 0.
    EXPECT_EQ(tags, (V{"2", "1", "3", "0"}));
    EXPECT_EQ(sorted({"10", "9", "-1.5", "100"}, 0, 0, 2), (V{"-1.5", "9", "10", "100"}));
    EXPECT_EQ(sorted({"10", "9", "100"}, 0, 1, 2), (V{"100", "10", "9"}));
    // The key begins at offset 2, so "b" and "a" are compared. "z" is too short to have a key and
    // sorts first.
    EXPECT_EQ(sorted({"x:b", "y:a", "z"}, 2, 0, 1), (V{"z", "y:a", "x:b"}));
}

// The vector count and the portable loop agree with a plain count for every start and
// length around the vector width and the point where the byte counters are emptied, on
// blocks of nothing but line feeds (every counter at its limit), none, and a mixture with
// high bytes.
TEST(VxString, LineFeedCountsAgree) {
    // A byte counter goes up by at most one per 32-byte vector, so it can take 255 of them, 8160
    // bytes, before one more would wrap it to 0.
    const size_t width = 32, flush = 255 * width;
    std::vector<std::string> blocks = {std::string(3 * flush + 100, '\n'), std::string(3 * flush + 100, 'x')};
    std::string mixed;
    unsigned r = 12345;
    while (mixed.size() < 3 * flush + 100) {
        // A fixed seed gives the same mixture on each run, so a failure can be repeated. The
        // arithmetic is unsigned, where wrapping is well defined.
        r = r * 1103515245u + 12345u;
        mixed.push_back(static_cast<char>((r >> 16) % 4 == 0 ? '\n' : (r >> 8) & 0xFF));
    }
    blocks.push_back(mixed);
    // The longest run, 3 * flush + 31 from start 4, ends 35 bytes past 3 * flush, within the 100
    // spare bytes of each block.
    const size_t lengths[] = {0, 1, width - 1, width, width + 1, flush - 1, flush, flush + 1,
                              flush + width - 1, 2 * flush, 3 * flush + 31};
    for (const auto &b : blocks) {
        for (size_t start = 0; start < 5; start++) {
            for (size_t n : lengths) {
                SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(n));
                const long want = static_cast<long>(std::count(b.begin() + start, b.begin() + start + n, '\n'));
                EXPECT_EQ(vxcountlf(b.data() + start, n), want);
                EXPECT_EQ(vxcountlf_portable(b.data() + start, n), want);
            }
        }
    }
}

// One row of the matching table. cs is 1 when case matters. The expected result is 0 for no match,
// 1 for a match of the whole subject, or with VXM_SEARCH the position of the match counted from 1.
struct MatchCase {
    const char *pattern, *subject;
    int cs, opts, result;
};

TEST(VxMatch, Table) {
    // In search mode ^ and $ tie the pattern to the ends of the subject: "cxx$" is found at 5 in
    // "xxabcxx", while "^abc" gives 0. Elsewhere a wildcard at the start refuses a leading dot
    // unless VXM_DOTOK is given, and with VXM_PATH neither * nor ? crosses a slash.
    const MatchCase cases[] = {
        {"", "anything", 1, 0, 1},
        {"a?c", "abc", 1, 0, 1},
        {"a?c", "ac", 1, 0, 0},
        {"abc", "abcd", 1, 0, 0},
        {"ABC", "abc", 0, 0, 1},
        {"ABC", "abc", 1, 0, 0},
        // Stars, including backtracking past an early occurrence.
        {"*", "", 1, 0, 1},
        {"*.c", "main.c", 1, 0, 1},
        {"*.c", "main.cc", 1, 0, 0},
        {"*-?.log", "app-x-1.log", 1, 0, 1},
        {"*a*b", "xaxaxb", 1, 0, 1},
        {"*ab*cd", "abxcdabycd", 1, 0, 1},
        {"a**b", "ab", 1, 0, 1},
        {"*?x", "abx", 1, 0, 1},
        {"x*?x", "x.x", 1, 0, 1},
        {"*.?", "a.b.c", 1, 0, 1},
        {"*.tar.gz", "a.tar.tar.gz", 1, 0, 1},
        // Sets.
        {"[a-c]x", "Bx", 0, 0, 1},
        {"[a-c]x", "Bx", 1, 0, 0},
        {"[A-C]x", "bx", 0, 0, 1},
        {"[abc]", "d", 1, 0, 0},
        {"[-a]", "-", 1, 0, 0},
        {"[a-]", "-", 1, 0, 0},
        {"[\\-a]", "-", 1, 0, 1},
        {"[\\A]", "a", 0, 0, 0},
        {"[abc", "a", 1, 0, 0},
        // Alternatives.
        {"x{a,b}y", "xby", 1, 0, 1},
        {"x{a,b}y", "xcy", 1, 0, 0},
        {"{*.c,*.h}", "io.h", 1, 0, 1},
        {"{*.c,*.h}", "xxio.h", 1, VXM_SEARCH, 1},
        {"{c,h}", "xxio.h", 1, VXM_SEARCH, 6},
        {"x{a,{b,c}d}", "xcd", 1, 0, 1},
        {"x{a\\,b,c}", "xa,b", 1, 0, 1},
        {"x{,a}", "x", 1, 0, 0},
        {"x{a,b", "xa", 1, 0, 0},
        {".{a,b}", ".b", 1, 0, 1},
        // Quoting.
        {"a\\*", "a*", 1, 0, 1},
        {"a\\*", "ab", 1, 0, 0},
        {"\\?", "x", 1, 0, 0},
        // Dot files.
        {"*.c", ".x.c", 1, 0, 0},
        {"*.c", ".x.c", 1, VXM_DOTOK, 1},
        {".*", ".profile", 1, 0, 1},
        {"[.]p*", ".profile", 1, 0, 1},
        {"?x", ".x", 1, 0, 0},
        // Path mode.
        {"*.c", "dir/x.c", 1, VXM_PATH, 0},
        {"*/*.c", "dir/x.c", 1, VXM_PATH, 1},
        {"*", "a/b", 1, VXM_PATH, 0},
        {"a?b", "a/b", 1, VXM_PATH, 0},
        {"*.c", "dir/x.c", 1, 0, 1},
        // Search mode: the result is where the match begins.
        {"abc", "xxabcxx", 1, VXM_SEARCH, 3},
        {"^abc", "xxabcxx", 1, VXM_SEARCH, 0},
        {"^xx", "xxabcxx", 1, VXM_SEARCH, 1},
        {"bcx$", "xxabcxx", 1, VXM_SEARCH, 0},
        {"cxx$", "xxabcxx", 1, VXM_SEARCH, 5},
        {"b?x", "xxabcxx", 1, VXM_SEARCH, 4},
        {"*b", "xxabcxx", 1, VXM_SEARCH, 1},
        {"a\\$", "xa$", 1, VXM_SEARCH, 2},
        {"ABC", "xxabcxx", 0, VXM_SEARCH, 3},
        {"q", "xxabcxx", 1, VXM_SEARCH, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxmatch(c.pattern, c.subject, c.cs, c.opts), c.result)
            << "pattern " << c.pattern << " subject " << c.subject << " case " << c.cs
            << " opts " << c.opts;
}

TEST(VxMatch, MatchdotSetting) {
    int saved = matchdot;
    // The global setting does for a call without options what VXM_DOTOK does for a single one. The
    // last check relies on the setting having been 0 on entry.
    matchdot = 1;
    EXPECT_EQ(vxmatch("*.c", ".x.c", 1, 0), 1);
    matchdot = saved;
    EXPECT_EQ(vxmatch("*.c", ".x.c", 1, 0), 0);
}

TEST(VxMatch, ManyStarsStayFast) {
    std::string subject(4000, 'a');
    // Without remembering failures this takes exponential time.
    EXPECT_EQ(vxmatch("*a*a*a*a*a*a*a*a*a*a*b", subject.c_str(), 1, 0), 0);
    // The same stars now have a match to find, so remembered failures must not hide a good path.
    subject += 'b';
    EXPECT_EQ(vxmatch("*a*a*a*a*a*a*a*a*a*a*b", subject.c_str(), 1, 0), 1);
}

// Words are numbered from 1, and a count of 0 or below gives an empty list. The texts are copied,
// so the comparison does not lean on the result's storage.
std::vector<std::string> words(const split_result *r) {
    std::vector<std::string> w;
    for (int i = 1; i <= r->count; i++) w.emplace_back(r->words[i]);
    return w;
}

TEST(VxSplit, DefaultClassesAndEmptyFields) {
    using V = std::vector<std::string>;
    // A first argument of 1 asks for all words. With a last argument of 0 a run of separators
    // counts as one; with 1 each separator ends a field, so a double blank gives an empty word and
    // "a,b," ends with one.
    split_result *r = vxsplit(1, 0, "one two  three", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(words(r), (V{"one", "two", "three"}));
    EXPECT_STREQ(r->words[4], "");   // the empty entry after the last word
    r = vxsplit(1, 0, "one two  three", " ", nullptr, 0, 0, 1);
    EXPECT_EQ(words(r), (V{"one", "two", "", "three"}));
    r = vxsplit(1, 0, "a,b,", ",", nullptr, 0, 0, 1);
    EXPECT_EQ(words(r), (V{"a", "b", ""}));
    // Default classes: only letters and digits, unless included.
    r = vxsplit(1, 0, "a-b c_d", nullptr, "_", 0, 0, 0);
    EXPECT_EQ(words(r), (V{"a", "b", "c_d"}));
    r = vxsplit(1, 0, "", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 0);
    r = vxsplit(1, 0, nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 0);
}

TEST(VxSplit, GroupsAndQuoting) {
    using V = std::vector<std::string>;
    split_result *r = vxsplit(1, 0, "x {two words} y", " ", nullptr, SPLIT_BRACE, 0, 0);
    EXPECT_EQ(words(r), (V{"x", "two words", "y"}));
    r = vxsplit(1, 0, "x {two words} y", " ", nullptr, 0, 0, 0);
    EXPECT_EQ(words(r), (V{"x", "{two", "words}", "y"}));
    // -1 turns on all the group kinds. The outer marks are removed, and what is nested inside,
    // such as {c d}, is kept as text.
    r = vxsplit(1, 0, "a {b {c d} e} \"q {r}\" (s)", " ", nullptr, -1, 0, 0);
    EXPECT_EQ(words(r), (V{"a", "b {c d} e", "q {r}", "s"}));
    // A group that is not closed runs to the end of the text.
    r = vxsplit(1, 0, "a {open group", " ", nullptr, SPLIT_BRACE, 0, 0);
    EXPECT_EQ(words(r), (V{"a", "open group"}));
    // A backslash makes the next character plain; two leave one.
    r = vxsplit(1, 0, "a\\ b \\{c d\\} e\\\\f", " ", nullptr, SPLIT_BRACE, 0, 0);
    EXPECT_EQ(words(r), (V{"a b", "{c", "d}", "e\\f"}));
    // The two backslashes leave one plain backslash, which is no letter or digit, so under the
    // default classes it separates the words.
    r = vxsplit(1, 0, "ab\\\\cd", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(words(r), (V{"ab", "cd"}));
}

TEST(VxSplit, PrefixKeepsItsGroup) {
    using V = std::vector<std::string>;
    split_result *r = vxsplit(1, 0, "a \\f(x y),b", " ,", "\\", SPLIT_PAREN, '%', 0);
    EXPECT_EQ(words(r), (V{"a", "f(x", "y)", "b"}));
    // The prefix character and the parentheses stay in the word, and the blank inside does not
    // split it. Above, % is the prefix but the text has an escaped f, so "(x y)" is cut at its
    // blank.
    r = vxsplit(1, 0, "a %(x y),b c", " ", nullptr, SPLIT_PAREN, '%', 0);
    EXPECT_EQ(words(r), (V{"a", "%(x y)", "b", "c"}));
}

TEST(VxSplit, OneWordAndLimits) {
    // A first argument of 0 asks for one word by its number. It is returned as word 1 with a count
    // of 1, and a number past the end or 0 gives a count of 0.
    split_result *r = vxsplit(0, 2, "alpha beta gamma", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 1);
    EXPECT_STREQ(r->words[1], "beta");
    r = vxsplit(0, 4, "alpha beta gamma", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 0);
    r = vxsplit(0, 0, "alpha", nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 0);

    std::string many;
    for (int i = 0; i < 4096; i++) many += "w ";
    r = vxsplit(1, 0, many.c_str(), nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, 4096);
    // Word 4097 exceeds the limit, and the count becomes -2 in place of a shortened list.
    many += "w";
    r = vxsplit(1, 0, many.c_str(), nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(r->count, -2);

    // 63 open groups are still accepted and, unclosed, make a single word; the 64th level gives
    // the same -2.
    std::string deep(63, '('), deeper(64, '(');
    EXPECT_EQ(vxsplit(1, 0, deep.c_str(), nullptr, nullptr, SPLIT_PAREN, 0, 0)->count, 1);
    EXPECT_EQ(vxsplit(1, 0, deeper.c_str(), nullptr, nullptr, SPLIT_PAREN, 0, 0)->count, -2);
}

}  // namespace
