/*
 * Gives the field parsers one typed line at a time and checks the return code, the value and the
 * printed message. The parsers share one command buffer: command() supplies a line and the
 * following calls take fields from it in turn, so their order matters. Codes of 0 and above are
 * successes, with 1 from cmfld for a word that ends the line. Among the failures, -3 means nothing
 * was typed and there is no default, and -9 means the parser has handled the failure itself. cmfdb
 * tries several kinds of field on the same word and leaves what matched in cmresult.
 */
#include "core/globals.h"
#include "interp/fields.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/recall.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <climits>
#include <string>

using parsetest::Capture;
using parsetest::command;

namespace {

struct NumCase {
    const char *line, *dflt;
    int radix;
    preprocessor_fn f;
    int result, value;
};

TEST(Fields, Numbers) {
    // With zzstring the field may be an expression, but in radix 10 alone, so 1+1 fails in radix
    // 8. Backslash codes work without it and need their full form: \x4 lacks a hex digit and \256
    // is above 255. Values too large for an int are clamped to its ends, not refused.
    const NumCase cases[] = {
        {"  -12  \n", "", 10, nullptr, 0, -12},  {"{42}\n", "", 10, nullptr, 0, 42},
        {"\\x41\n", "", 10, nullptr, 0, 65},     {"\\{65}\n", "", 10, nullptr, 0, 65},
        {"\\d255\n", "", 10, nullptr, 0, 255},   {"\\o101\n", "", 10, nullptr, 0, 65},
        {"\\x4\n", "", 10, nullptr, -2, 0},      {"\\256\n", "", 10, nullptr, -2, 0},
        {"\\x41z\n", "", 10, nullptr, -2, 0},    {"3+4\n", "", 10, nullptr, -2, 0},
        {"3+4\n", "", 10, zzstring, 0, 7},       {"(1+2)*3\n", "", 10, zzstring, 0, 9},
        {"1/0\n", "", 10, zzstring, -2, 0},      {"\n", "5", 10, nullptr, 0, 5},
        {"\n", "", 10, nullptr, -3, 0},          {"17\n", "", 8, nullptr, 0, 15},
        {"18\n", "", 8, nullptr, -2, 0},         {"1+1\n", "", 8, zzstring, -2, 0},
        {"-17\n", "", 8, nullptr, 0, -15},       {"99999999999\n", "", 10, nullptr, 0, INT_MAX},
        {"-99999999999\n", "", 10, nullptr, 0, INT_MIN}, {"abc\n", "", 10, zzstring, -2, 0},
    };
    for (const auto &c : cases) {
        command(c.line);
        int v = 0;
        Capture out;
        EXPECT_EQ(cmnum("", c.dflt, c.radix, &v, c.f), c.result) << c.line;
        if (c.result == 0) {
            EXPECT_EQ(v, c.value) << c.line;
        }
    }
    command("5\n");
    Capture out;
    int v;
    // The typed 5 would be a digit in most bases, so the failure comes from the radix itself. The
    // message goes out under the function's own name.
    EXPECT_EQ(cmnum("", "", 3, &v, nullptr), -2);
    EXPECT_EQ(out.text(), "cmnum: illegal radix - 3\n");
}

TEST(Fields, WordsAndText) {
    // Braces and quotes keep spaces inside a word and stay part of the result, with nested braces
    // counted. A semicolon inside a word is ordinary text, and a backslash does not protect the
    // space after it.
    struct {
        const char *line, *dflt;
        int result;
        const char *word;
    } const words[] = {
        {"hello world\n", "", 0, "hello"},       {"hello\n", "", 1, "hello"},
        {"\n", "dflt", 1, "dflt"},               {"\n", "", -3, ""},
        {"\"a b\" c\n", "", 0, "\"a b\""},       {"{a b} c\n", "", 0, "{a b}"},
        {"{a {b c} d}e f\n", "", 0, "{a {b c} d}e"},
        {"abc;def ghi\n", "", 0, "abc;def"},     {"x\\ y z\n", "", 0, "x\\"},
    };
    for (const auto &c : words) {
        command(c.line);
        char *s = nullptr;
        EXPECT_EQ(cmfld("", c.dflt, &s, nullptr), c.result) << c.line;
        if (c.result >= 0) {
            EXPECT_STREQ(s, c.word) << c.line;
        }
    }
    struct {
        // Text runs to the end of the line. Blanks around it are dropped while those inside are
        // kept, and a semicolon after a blank starts a comment.
        const char *line, *dflt, *text;
    } const texts[] = {
        {"  some  text  here  \n", "", "some  text  here"},
        {"\n", "the default", "the default"},
        {"a ; not a comment inside text\n", "", "a"},
        {"first -\n", "", "first -"},
    };
    for (const auto &c : texts) {
        command(c.line);
        char *s = nullptr;
        EXPECT_GE(cmtxt("", c.dflt, &s, nullptr), 0) << c.line;
        EXPECT_STREQ(s, c.text) << c.line;
    }
}

TEST(Fields, CommentsAndConfirmation) {
    command("word ; a comment\n");
    char *s;
    // The result is 0 and not 1 because something still follows the word. cmcfm then accepts the
    // comment as the end of the command.
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_EQ(cmcfm(), 0);
    command("word # another\n");
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_EQ(cmcfm(), 0);
    cmdsquo(0);   // without quoting, ';' and '#' are text
    command("word ;x\n");
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    {
        Capture out;
        EXPECT_EQ(cmcfm(), -9);
        EXPECT_EQ(out.text(), "?Not confirmed - ;x\n");
    }
    // Quoting is a global setting, so it is switched on again for the fields and tests that
    // follow.
    cmdsquo(1);
    command("word extra\n");
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    Capture out;
    EXPECT_EQ(cmcfm(), -9);
    EXPECT_EQ(out.text(), "?Not confirmed - extra\n");
}

TEST(Fields, CommandTooLong) {
    // The word is also longer than an atom, yet the message is the one for the whole command, so
    // the line's length is what stops it first.
    std::string line(CMDBL + 5, 'x');
    command(line + "\n");
    char *s;
    Capture out;
    EXPECT_EQ(cmfld("", "", &s, nullptr), -9);
    EXPECT_EQ(out.text().find("?Command too long, maximum length: 32763.\n") != std::string::npos,
              true);
}

// A short word ahead of a long rest of line is fine; only a word longer than an atom fails.
TEST(Fields, LongLinesAndLongWords) {
    // The whole line is about 18,000 characters, more than twice either long word but still below
    // the 32763 allowed for a command.
    std::string mid(9000, 'y');
    command("short " + mid + " " + mid + " end\n");
    char *s;
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_STREQ(s, "short");
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_EQ(std::string(s), mid);
    command(std::string(ATMBL + 10, 'z') + "\n");
    Capture out;
    EXPECT_EQ(cmfld("", "", &s, nullptr), -9);
    EXPECT_NE(out.text().find("?Command buffer overflow"), std::string::npos);
}

// Keyword values are positive, so that a match cannot be mistaken for one of the negative failure
// codes.
enum { ALPHA = 1, BETA, BETTER, HELPTOPIC, SW_TYPE = 10, SW_QUIET };
const keyword_entry kw[] = {
    {"alpha", ALPHA, 0}, {"beta", BETA, 0}, {"better", BETTER, KW_NORECALL},
    {"topic", HELPTOPIC, KW_INVISIBLE | KW_HELPONLY},
};
// KW_ARG marks a switch that takes a value after a colon or an equals sign.
const keyword_entry sw[] = {{"/quiet", SW_QUIET, 0}, {"/type", SW_TYPE, KW_ARG}};

TEST(Fields, Keywords) {
    struct {
        const char *line;
        // With flag 1 a word that does not match is reported with a bell and -9; without it the
        // caller gets a silent -2. When tokens are given, a lone unknown word returns -6 with no
        // message, and -2 if more words follow it.
        int flags;
        const char *tokens;
        int result;
        const char *message;
    } const cases[] = {
        {"alpha\n", 1, "", ALPHA, ""},
        {"al\n", 1, "", ALPHA, ""},
        {"bet\n", 1, "", -9, "\007?Ambiguous - bet\n"},
        {"bet\n", 0, "", -2, ""},
        {"zeta\n", 1, "", -9, "\007?No keywords match - zeta\n"},
        {"zeta\n", 1, "!", -6, ""},
        {"zeta more\n", 1, "!", -2, ""},
        {"topic\n", 1, "", HELPTOPIC, ""},
        {"\n", 1, "", -3, ""},
        {"!cmd\n", 1, "!#", -5, ""},
    };
    for (const auto &c : cases) {
        command(c.line);
        Capture out;
        EXPECT_EQ(cmkey2(kw, 4, "", "", c.tokens, nullptr, c.flags), c.result) << c.line;
        EXPECT_EQ(out.text(), c.message) << c.line;
    }
    // After a token the next field gets the word without the token character.
    command("!cmd arg\n");
    EXPECT_EQ(cmkey2(kw, 4, "", "", "!", nullptr, 1), -5);
    // The -5 says that a token character came first, and chktok then tells which one.
    EXPECT_EQ(chktok("!"), '!');
    char *s;
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_STREQ(s, "cmd");
    // A default, and a keyword that keeps its command out of recall.
    command("\n");
    EXPECT_EQ(cmkey(kw, 4, "", "beta", nullptr), BETA);
    command("better\n");
    // Cleared first, so that the 1 seen below can come from nothing but this keyword's KW_NORECALL
    // flag.
    no_recall = 0;
    EXPECT_EQ(cmkey(kw, 4, "", "", nullptr), BETTER);
    EXPECT_EQ(no_recall, 1);
    EXPECT_EQ(cmgkwflgs(), KW_NORECALL);
}

TEST(Fields, Switches) {
    command("/type:binary /q\n");
    EXPECT_EQ(cmswi(sw, 2, "", "", nullptr), SW_TYPE);
    // The break character shows that a value is attached. The next cmfld call picks up that value,
    // and the call after it finds the second switch, shortened to /q.
    EXPECT_EQ(cmgbrk(), ':');
    EXPECT_TRUE(cmgkwflgs() & KW_ARG);
    char *s;
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_STREQ(s, "binary");
    EXPECT_EQ(cmswi(sw, 2, "", "", nullptr), SW_QUIET);
    EXPECT_EQ(cmcfm(), 0);
    command("/type=text\n");
    EXPECT_EQ(cmswi(sw, 2, "", "", nullptr), SW_TYPE);
    EXPECT_EQ(cmgbrk(), '=');
    EXPECT_EQ(cmfld("", "", &s, nullptr), 1);
    EXPECT_STREQ(s, "text");
    command("notaswitch\n");
    EXPECT_EQ(cmswi(sw, 2, "", "", nullptr), -6);
    command("notaswitch\n");
    Capture out;
    // Flags 5 is 4 for a table of switches plus 1 for messages. cmswi returned the same -6
    // silently for the same word.
    EXPECT_EQ(cmkey2(sw, 2, "", "", "", nullptr, 5), -6);
    EXPECT_EQ(out.text(), "\007?Not a switch - notaswitch\n");
}

TEST(Fields, Chains) {
    fdb kwd, num, swi, fld, cfm;
    // The last argument links to the next choice, so a chain is built from its end: kwd first,
    // then num pointing at it.
    cmfdbi(&kwd, FDB_KEYWORD, "", "", "", 4, 0, nullptr, kw, nullptr);
    cmfdbi(&num, FDB_NUMBER, "", "", "", 10, 0, zzstring, nullptr, &kwd);
    {
        command("beta\n");
        // The word is no number, so the keyword table is tried on the same word. The return value
        // is the keyword's own, and matched points to the chain entry that accepted it.
        EXPECT_EQ(cmfdb(&num), BETA);
        EXPECT_EQ(cmresult.fcode, FDB_KEYWORD);
        EXPECT_EQ(cmresult.matched, &kwd);
        EXPECT_EQ(cmresult.nresult, BETA);
        command("6*7\n");
        // A number returns 0 and not its value, which has to be read from nresult.
        EXPECT_EQ(cmfdb(&num), 0);
        EXPECT_EQ(cmresult.fcode, FDB_NUMBER);
        EXPECT_EQ(cmresult.nresult, 42);
    }
    {
        command("neither\n");
        Capture out;
        EXPECT_EQ(cmfdb(&num), -9);
        EXPECT_EQ(out.text(), "?Not a number or valid keyword: \"neither\"\n");
    }
    // Filling in num again replaces its link, so the keyword table is no longer in the chain. The
    // message is put together from the kinds of field the chain holds.
    cmfdbi(&swi, FDB_KEYWORD, "", "", "", 2, 4, nullptr, sw, nullptr);
    cmfdbi(&num, FDB_NUMBER, "", "", "", 10, 0, nullptr, nullptr, &swi);
    {
        command("/bogus\n");
        Capture out;
        EXPECT_EQ(cmfdb(&num), -9);
        EXPECT_EQ(out.text(), "?Not a number or valid switch: \"/bogus\"\n");
    }
    cmfdbi(&cfm, FDB_CONFIRM, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    cmfdbi(&fld, FDB_FIELD, "", "", "", 0, 0, nullptr, nullptr, nullptr);
    // Ending the chain with a confirmation lets a caller ask again and again: switches come back
    // one at a time until cmresult.fcode says FDB_CONFIRM.
    cmfdbi(&swi, FDB_KEYWORD, "", "", "", 2, 4, nullptr, sw, &cfm);
    {   // switches, then the end of the command
        command("/quiet\n");
        EXPECT_EQ(cmfdb(&swi), SW_QUIET);
        EXPECT_EQ(cmfdb(&swi), 0);
        EXPECT_EQ(cmresult.fcode, FDB_CONFIRM);
    }
    {   // a word where a switch or the end was possible
        command("word\n");
        Capture out;
        EXPECT_EQ(cmfdb(&swi), -9);
        EXPECT_EQ(out.text(), "?Not valid in this position: \"word\"\n");
    }
}

}  // namespace

namespace {

// A pending interrupt ends the field at once, silently; the guard reports it.
TEST(Fields, InterruptEndsTheField) {
    parsetest::Stdin in("never read\n");
    cmini(0);
    // Set by hand in place of a real signal. Three kinds of field are tried, and none of them may
    // take anything from the input.
    sig_int_pending = 1;
    char *s;
    Capture out;
    EXPECT_EQ(cmfld("", "", &s, nullptr), -9);
    EXPECT_EQ(cmtxt("", "", &s, nullptr), -9);
    int v;
    EXPECT_EQ(cmnum("", "", 10, &v, nullptr), -9);
    sig_int_pending = 0;
    EXPECT_EQ(out.text(), "");
    // Starts a new command before reading again, once the flag above has been cleared; otherwise
    // this cmfld would end at once as well.
    cmini(0);
    EXPECT_EQ(cmfld("", "", &s, nullptr), 0);   // the typed text is still there afterwards
    EXPECT_STREQ(s, "never");
}

}  // namespace
