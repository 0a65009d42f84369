// The backslash evaluator: escapes, variables, arrays, macros, substrings, functions,
// room and circular definitions.
#include "interp/evaluate.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "interp/builtins.h"
#include "interp/variables.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

using parsetest::Capture;

namespace {

// The text is left empty when rc is not 0, so a check on text alone also fails if the evaluation
// did.
struct Evaluated {
    int rc;
    std::string text;
};

Evaluated ev(const std::string &src, int room = 1000) {
    // room counts characters without the closing NUL, so the buffer is one byte larger. The fill
    // of '#' makes a byte that was never written stand out.
    std::vector<char> buf(room + 1, '#');
    char *p = buf.data();
    int r = room;
    int rc = zzstring(src.c_str(), &p, &r);
    // The length comes from how far zzstring moved the cursor, not from a search for a NUL, since
    // evaluated text may contain one.
    std::string text = rc == 0 ? std::string(buf.data(), p - buf.data()) : std::string();
    return {rc, text};
}

// The definitions form small traps: \%a leads through \%b to x, so a value has to be evaluated
// again to come out right, and \%c names itself. They live in global tables, so TearDown takes
// them out again.
class Evaluator : public ::testing::Test {
  protected:
    void SetUp() override {
        cmdini();
        addmac("\\%a", "\\%b");
        addmac("\\%b", "x");
        addmac("\\%c", "\\%c");
        addmac("\\%1", "top1");
        addmac("mac", "abcdef");
        // The array has to be declared before its elements are given values. Declaring it with
        // size 0 in TearDown removes it.
        dclarray('z', 3);
        addmac("\\&z[1]", "one");
        addmac("\\&z[2]", "\\%b\\%b");
        setenv("VX_EVAL_TEST", "from env", 1);
    }
    void TearDown() override {
        delmac("\\%a", 1);
        delmac("\\%b", 1);
        delmac("\\%c", 1);
        delmac("\\%1", 1);
        delmac("mac", 1);
        dclarray('z', 0);
    }
};

TEST_F(Evaluator, TableOfCases) {
    // A code above 255 is cut back to two digits: 999 is too large, so 99 gives c and the last 9
    // stays as text. Substrings are written start:length and count from 1, so [2:3] of abcdef is
    // bcd, and a start past the end gives nothing.
    struct { const char *src, *want; } cases[] = {
        // Plain text, numeric codes, other escapes.
        {"abc", "abc"},          {"\\65", "A"},           {"\\{65}", "A"},
        {"\\d65", "A"},          {"\\D65", "A"},          {"\\o101", "A"},
        {"\\x41", "A"},          {"\\X41", "A"},          {"\\{abc}", "{abc}"},
        {"\\999", "c9"},         {"\\300", "\0360"},      {"\\256", "256"},
        {"\\x4g", "x4g"},        {"\\Q", "q"},            {"\\\\", "\\"},
        {"\\;", ";"},            {"ab\\", "ab\\"},        {"\\value", "\\value"},
        // Variables, evaluated again; unset ones give nothing.
        {"[\\%a]", "[x]"},       {"[\\%A]", "[x]"},       {"[\\%q]", "[]"},
        {"[\\%1]", "[top1]"},    {"ab\\%", "ab"},         {"a\\%\xe9z", "az"},
        // Array elements.
        {"\\&z[1]", "one"},      {"\\&Z[1]", "one"},      {"\\&z[2].", "xx."},
        {"[\\&z[3]]", "[]"},     {"[\\&z[9]]", "[]"},     {"\\&z[1+1]", "xx"},
        // Macros, environment, built-in variables.
        {"\\m(mac)", "abcdef"},  {"\\M(mac)", "abcdef"},  {"[\\m(nosuch)]", "[]"},
        {"\\$(VX_EVAL_TEST)", "from env"},                {"\\v(cmdlevel)", "0"},
        {"\\V(cmdlevel)", "0"},
        // Substrings.
        {"\\s(mac)", "abcdef"},  {"\\s(mac[3])", "cdef"}, {"[\\s(mac[2:0])]", "[]"},
        {"[\\s(mac[99:2])]", "[]"},                      {"\\s(mac[2:3])", "bcd"},
        {"\\:(hello[0:2])", "he"}, {"\\:(abcdef[2:3])", "bcd"}, {"\\:(abc)", "abc"},
        {"\\:(abcdef[5:9])", "ef"}, {"\\:(a(b)c)", "a(b)c"}, {"\\:(open", "open"},
        // Function calls: raw arguments, braces and parentheses counted.
        {"\\fliteral(a,{b,c},(d,e))", "a,{b,c},(d,e)"}, {"\\flit(\\%a)", "\\%a"},
        {"\\fevaluate(1+2*3)", "7"},                     {"<\\fevaluate({ 2 + 2 })>", "<4>"},
    };
    for (const auto &c : cases) {
        Evaluated e = ev(c.src);
        EXPECT_EQ(e.rc, 0) << c.src;
        EXPECT_EQ(e.text, std::string(c.want)) << c.src;
    }
}

TEST_F(Evaluator, NulCodeIsStoredAndCounted) {
    std::vector<char> buf(8, '#');
    char *p = buf.data();
    int room = 7;
    ASSERT_EQ(zzstring("a\\0b", &p, &room), 0);
    EXPECT_EQ(p - buf.data(), 3);
    // The string is built with an explicit length on both sides, since a C string comparison would
    // stop at the stored NUL and miss the b.
    EXPECT_EQ(std::string(buf.data(), 3), std::string("a\0b", 3));
    EXPECT_EQ(room, 4);
}

TEST_F(Evaluator, RoomIsExactAndFailureChangesNothing) {
    EXPECT_EQ(ev("abc", 3).rc, 0);
    std::vector<char> buf(3, '#');
    char *p = buf.data();
    int room = 2;
    // The third character does not fit. The cursor and the room stay as they were, so a caller can
    // go on from the same place as if the call had not been made.
    EXPECT_EQ(zzstring("abc", &p, &room), -1);
    EXPECT_EQ(p, buf.data());
    EXPECT_EQ(room, 2);
    // The source is short, but the value it brings in has six characters and the room is five.
    EXPECT_EQ(ev("\\m(mac)", 5).rc, -1);      // copied values take room too
    EXPECT_EQ(ev("\\%a\\%a", 1).rc, -1);      // and nested evaluations
}

TEST_F(Evaluator, AppendsAtTheCursor) {
    std::vector<char> buf(20, '#');
    char *p = buf.data();
    int room = 19;
    ASSERT_EQ(zzstring("ab", &p, &room), 0);
    ASSERT_EQ(zzstring("\\%b", &p, &room), 0);
    EXPECT_STREQ(buf.data(), "abx");
    // Both calls draw on one room: 19 - 2 - 1 = 16. The second call writes over the NUL left by
    // the first.
    EXPECT_EQ(room, 16);
    ASSERT_EQ(zzstring("", &p, &room), 0);
    EXPECT_EQ(room, 16);
    EXPECT_EQ(zzstring(nullptr, &p, &room), -1);
    char *none = nullptr;
    EXPECT_EQ(zzstring("x", &none, &room), -1);
}

TEST_F(Evaluator, CircularDefinitionFailsWithOneMessage) {
    Capture out;
    Evaluated e = ev("before \\%c after");
    std::string said = out.text();
    EXPECT_EQ(e.rc, -1);
    EXPECT_EQ(said, "?definition is circular or too deep\n");
    // The nesting count is given back: the next evaluation works.
    EXPECT_EQ(ev("\\%a").text, "x");
    // A failed name in parentheses does not fail the whole text.
    Capture out2;
    // The outer text succeeds although the name inside fails, unlike the bare \%c above, which
    // makes the whole evaluation return -1.
    Evaluated n = ev("<\\:(\\%c)>");
    out2.text();
    EXPECT_EQ(n.rc, 0);
}

TEST_F(Evaluator, FunctionFailuresFollowTheDiagnosticsSetting) {
    Capture out;
    // A failing function does not fail the evaluation: its error text takes the place of the call,
    // and ev would have returned empty text if rc were not 0.
    EXPECT_EQ(ev("\\fnosuchfunction(1)").text, "<ERROR:NO_SUCH_FUNCTION:\\fnosuchfunction()>");
    EXPECT_EQ(ev("\\fliteral(abc").text, "<ERROR:MISSING_ARG:\\fliteral()>");
    // With diagnostics off a failed call leaves nothing behind. The flag is global, so it is set
    // back to 1 below for later tests.
    fndiags = 0;
    EXPECT_EQ(ev("[\\fnosuchfunction()]").text, "[]");
    EXPECT_EQ(ev("[\\v(nosuchvariable)]").text, "[]");
    fndiags = 1;
    // The error text is also printed, with a question mark in front, and not just put into the
    // result.
    EXPECT_NE(out.text().find("?<ERROR:NO_SUCH_FUNCTION:\\fnosuchfunction()>\n"),
              std::string::npos);
}

}  // namespace
