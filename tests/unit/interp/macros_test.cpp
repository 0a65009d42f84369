/*
 * Drives the macro table, variables, argument vectors and local values through the interpreter's
 * own calls and checks what they leave behind. A typical test defines a macro, pushes a level for
 * it with `call`, changes variables or arguments there, then pops the level and looks at what came
 * back. The tables and level counters are globals that the fixture resets around each test, which
 * is why a test may end with a level still pushed. Other globals, such as `dblquo` and `tra_asg`,
 * are put back by the test that sets them.
 */
#include "interp/macros.h"

#include "commands/docmd.h"
#include "core/globals.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/lexer.h"
#include "interp/variables.h"
#include "interptest.h"
#include "parsetest.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

using parsetest::Capture;

namespace {

using Macros = InterpTest;

// Compares neighbours in lower case. Names that fold to the same text are accepted, since
// associative elements such as foo<bar> and FOO<BAR> can stand side by side.
bool sorted() {
    for (int i = 1; i < nmac; i++) {
        std::string a = mactab[i - 1].name, b = mactab[i].name;
        std::transform(a.begin(), a.end(), a.begin(), ::tolower);
        std::transform(b.begin(), b.end(), b.begin(), ::tolower);
        if (a > b) return false;
    }
    return true;
}

// Three lookups of rising strictness: `mlook` takes abbreviations, `mxlook` wants the whole name
// but ignores case, and `mxxlook` wants the same case too. They return an index, or -1 for no
// match, -2 for an ambiguous abbreviation and -3 for an empty name or table.
TEST_F(Macros, LookupsAcceptAbbreviationsAndKnowAmbiguity) {
    addmac("on_close", "x");
    EXPECT_EQ(mlook(mactab, "on", nmac), mxlook(mactab, "on_close", nmac));
    addmac("on_open", "y");
    EXPECT_EQ(mlook(mactab, "on", nmac), -2);
    EXPECT_GE(mlook(mactab, "on_o", nmac), 0);
    EXPECT_EQ(mlook(mactab, "onx", nmac), -1);
    EXPECT_EQ(mlook(mactab, "", nmac), -3);
    EXPECT_GE(mxlook(mactab, "ON_CLOSE", nmac), 0);
    EXPECT_EQ(mxlook(mactab, "on_c", nmac), -1);
    EXPECT_EQ(mxxlook(mactab, "ON_CLOSE", nmac), -1);
    EXPECT_EQ(mxxlook(mactab, "x", 0), -3);
    // An exact name wins over the longer names it begins.
    addmac("on", "z");
    EXPECT_EQ(std::string(mactab[mlook(mactab, "on", nmac)].definition), "z");
}

TEST_F(Macros, TableStaysSortedThroughDefinitionsAndDeletions) {
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> names;
    for (int i = 0; i < 300; i++) {
        std::string n;
        // Underscore lies between the upper and lower case letters in ASCII, so mixing it in shows
        // whether the order really folds case.
        for (int k = 0, len = 1 + rng() % 6; k < len; k++) n += "aB_c9zY"[rng() % 7];
        names.push_back(n);
    }
    int changes = mtchanged;
    for (auto &n : names) ASSERT_GE(addmac(n.c_str(), "v"), 0) << n;
    ASSERT_TRUE(sorted());
    EXPECT_GT(mtchanged, changes);
    // An empty definition deletes the macro, so this removes the names at even positions.
    for (size_t i = 0; i < names.size(); i += 2) addmac(names[i].c_str(), "");
    EXPECT_TRUE(sorted());
    for (size_t i = 1; i < names.size(); i += 2) {
        bool deleted = false;
        // Random names can repeat, so a name at an odd position may already have gone with an
        // equal one at an even position.
        for (size_t j = 0; j < names.size(); j += 2)
            if (!strcasecmp(names[i].c_str(), names[j].c_str())) deleted = true;
        EXPECT_EQ(mxlook(mactab, names[i].c_str(), nmac) >= 0, !deleted) << names[i];
    }
    // Deleting a missing name directly is an error, while giving it an empty definition is not.
    EXPECT_EQ(delmac("no-such-macro", 1), -1);
    EXPECT_EQ(addmac("no-such-macro", ""), 0);
}

// The same index comes back because the entry is replaced in place, found without regard to case.
// The flag is set by hand first to show that a redefinition resets it to 0.
TEST_F(Macros, RedefinitionReplacesTextAndClearsFlags) {
    int x = addmac("Greet", "echo hi");
    mactab[x].flags = 1;
    EXPECT_EQ(addmac("GREET", "echo ho"), x);
    EXPECT_EQ(std::string(mactab[x].name), "Greet");   // the name keeps its first spelling
    EXPECT_EQ(std::string(mactab[x].definition), "echo ho");
    EXPECT_EQ(mactab[x].flags, 0);
    EXPECT_EQ(addmac("", "x"), -1);
    EXPECT_EQ(addmac(nullptr, "x"), -1);
}

// Names with a subscript in angle brackets are matched by exact case, unlike plain macro names.
// The two spellings are separate entries, and a third spelling finds neither, even for a delete
// that allows abbreviations.
TEST_F(Macros, AssociativeElementsKeepTheirCase) {
    addmac("foo<bar>", "1");
    addmac("FOO<BAR>", "2");
    addmac("plain", "3");
    EXPECT_EQ(value("foo<bar>"), "1");
    EXPECT_EQ(value("FOO<BAR>"), "2");
    EXPECT_EQ(value("Foo<Bar>"), "");
    EXPECT_EQ(value("PLAIN"), "3");
    EXPECT_EQ(delmac("Foo<Bar>", 0), -1);
    EXPECT_EQ(delmac("FOO<BAR>", 0), 0);
    EXPECT_EQ(value("foo<bar>"), "1");
    // An associative name needs text before the opening bracket and a closing bracket.
    EXPECT_EQ(isaa("a<b>"), 1);
    EXPECT_EQ(isaa("<b>"), 0);
    EXPECT_EQ(isaa("a<b"), 0);
}

// The second argument of `delmac` asks for an exact name when it is 1; with 0 an abbreviation will
// do.
TEST_F(Macros, DeletionByAbbreviationUnlessExact) {
    addmac("longname", "x");
    EXPECT_EQ(delmac("long", 1), -1);
    EXPECT_EQ(delmac("long", 0), 0);
    EXPECT_EQ(nmac, 0);
}

// Names of the \% kind return 0 from `addmac`, not a table index, and their letters fold, so \%A
// and \%a are one variable. The name \% with nothing after it is refused.
TEST_F(Macros, ScalarVariablesFoldLettersAndMirrorDigits) {
    EXPECT_EQ(addmac("\\%A", "upper"), 0);
    EXPECT_EQ(value("\\%a"), "upper");
    EXPECT_EQ(delmac("\\%a", 1), 0);
    EXPECT_EQ(value("\\%A"), "");
    EXPECT_EQ(addmac("\\%!", "bang"), 0);
    EXPECT_EQ(value("\\%!"), "bang");
    EXPECT_EQ(addmac("\\%", "x"), -1);
    EXPECT_EQ(delmac("\\%\x01", 1), 0);
    // Top level: \%3 is mirrored into the top-level argument vector (\&_[3]).
    addmac("\\%3", "three");
    // `g_var` is indexed by the character '3', `toparg` by the number 3.
    EXPECT_STREQ(g_var['3'], "three");
    EXPECT_STREQ(toparg[3], "three");
}

// Inside a macro \%2 and \&_[2] are two views of one argument, so a write through either shows in
// the other. Word 0 is the macro's name, and `a_dim[0]` is the highest index, 3 for "a b c".
TEST_F(Macros, ArgumentArrayAndDigitsAreOneInsideAMacro) {
    ASSERT_EQ(call("m", "x", "a b c"), 1);
    EXPECT_EQ(value("\\%0"), "m");
    EXPECT_EQ(value("\\%2"), "b");
    EXPECT_EQ(addmac("\\&_[2]", "B"), 0);
    EXPECT_EQ(value("\\%2"), "B");
    EXPECT_EQ(addmac("\\%3", "C"), 0);
    EXPECT_STREQ(a_ptr[0][3], "C");
    EXPECT_EQ(a_dim[0], 3);
    popclvl();
    // Popping the last macro level points the argument array back at the top-level vector.
    EXPECT_EQ(a_ptr[0], topxarg);
    EXPECT_EQ(value("\\%2"), "");
}

// Braces group words, and so do double quotes when `dblquo` is on, but the outer pair is dropped
// only if it encloses the whole word: x{a b}y keeps its braces. A quote inside a word is plain
// text, and an unclosed brace takes the rest of the line, its spacing included.
TEST_F(Macros, ArgumentsAreSplitLikeWords) {
    struct Case {
        const char *args;
        int dblquote;
        std::vector<std::string> want;
    } cases[] = {
        {"a {b  c} d", 1, {"a", "b  c", "d"}},
        {"\"x y\" z", 1, {"x y", "z"}},
        {"\"x y\" z", 0, {"\"x", "y\"", "z"}},
        {"a\"b c", 1, {"a\"b", "c"}},
        {"{open and  never closed", 1, {"{open and  never closed"}},
        {"x{a b}y z", 1, {"x{a b}y", "z"}},
        {"  \t ", 1, {}},
    };
    int saved = dblquo;
    for (const auto &c : cases) {
        dblquo = c.dblquote;
        ASSERT_EQ(call("m", "x", c.args), 1);
        // `macargc` counts the macro's name as well, hence the 1 taken off here and the `i + 1`
        // below.
        ASSERT_EQ(macargc[maclvl] - 1, static_cast<int>(c.want.size())) << c.args;
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(std::string(m_xarg[maclvl][i + 1]), c.want[i]) << c.args;
        popclvl();
    }
    dblquo = saved;
    // Beyond nine words only the argument array holds them.
    ASSERT_EQ(call("m", "x", "1 2 3 4 5 6 7 8 9 10 11"), 1);
    EXPECT_EQ(value("\\%9"), "9");
    EXPECT_STREQ(a_ptr[0][11], "11");
    EXPECT_EQ(a_dim[0], 11);
}

// Words are stored from `w[1]`, so three words need four slots. With a last argument of 1 the
// final slot takes all the remaining text; with 0 the surplus words are dropped.
TEST_F(Macros, SplittingIntoAVectorWithRest) {
    char text[] = "one two three four";
    char *w[4];
    EXPECT_EQ(xwords(text, 3, w, 1), 3);
    EXPECT_STREQ(w[1], "one");
    EXPECT_STREQ(w[3], "three four");
    char text2[] = "one two three four";
    EXPECT_EQ(xwords(text2, 2, w, 0), 2);
    EXPECT_STREQ(w[2], "two");
}

// A shift by one turns a, b, c into b, c and lowers `a_dim[0]` from 3 to 2. A negative count is
// refused with 0.
TEST_F(Macros, ShiftMovesArgumentsDown) {
    ASSERT_EQ(call("m", "x", "a b c"), 1);
    EXPECT_EQ(doshift(1), 1);
    EXPECT_EQ(value("\\%1"), "b");
    EXPECT_EQ(value("\\%2"), "c");
    EXPECT_EQ(value("\\%3"), "");
    EXPECT_EQ(a_dim[0], 2);
    EXPECT_EQ(doshift(5), 1);   // more than there are: all go
    EXPECT_EQ(value("\\%1"), "");
    EXPECT_EQ(a_dim[0], 0);
    EXPECT_EQ(doshift(-1), 0);
}

// Macro levels run from 0 to MACLEVEL - 1, so exactly MACLEVEL pushes succeed. The next must fail
// before it changes either level counter, or the two stacks would no longer agree.
TEST_F(Macros, NestingLimitsLeaveNothingBehind) {
    int x = addmac("m", "x");
    for (int i = 0; i < MACLEVEL; i++) ASSERT_EQ(dodo(x, nullptr, 0), 1) << i;
    int levels = cmdlvl;
    Capture out;
    EXPECT_EQ(dodo(x, nullptr, 0), 0);
    EXPECT_EQ(out.text(), "Macros nested too deeply\n");
    EXPECT_EQ(cmdlvl, levels);
    EXPECT_EQ(maclvl, MACLEVEL - 1);
    EXPECT_EQ(dodo(-1, nullptr, 0), -1);
    dostop();
    // The command stack runs out first when files fill it.
    while (cmdlvl < CMDSTKL - 1) pushclvl(SRC_PROMPT, 0, 0);
    Capture out2;
    EXPECT_EQ(dodo(x, nullptr, 0), 0);
    EXPECT_EQ(out2.text(), "?TAKE files and DO commands nested too deeply\n");
    // A `maclvl` of -1 means no macro is active, so the failed call left no macro level behind.
    EXPECT_EQ(maclvl, -1);
}

// `getncm` hands out one command at a time, ending it with \r where the definition had a comma.
// The level must keep its own hold on the text, because the table entry is replaced and then
// deleted between the two reads.
TEST_F(Macros, ARunningMacroSurvivesItsRedefinition) {
    ASSERT_EQ(call("m", "first,second"), 1);
    char buf[64];
    ASSERT_EQ(getncm(buf, 60), 0);
    EXPECT_STREQ(buf, "first\r");
    addmac("m", "something else entirely");
    delmac("m", 1);
    ASSERT_EQ(getncm(buf, 60), 0);
    EXPECT_STREQ(buf, "second\r");
}

// `addlocal` saves the current value under the command level and leaves the name undefined; the
// pop puts it back. A name that had no value, like newmac, is undefined again afterwards, while
// \%b was never made local and keeps its change. If the second save of \%a replaced the first,
// "outer" would be lost.
TEST_F(Macros, LocalSavesAndPopRestores) {
    addmac("\\%a", "outer");
    addmac("\\%b", "kept");
    ASSERT_EQ(call("m", "x"), 1);
    EXPECT_EQ(addlocal("\\%A"), 0);
    EXPECT_EQ(addlocal("\\%a"), 0);   // twice: the first save stands
    EXPECT_EQ(addlocal("newmac"), 0);
    EXPECT_EQ(value("\\%a"), "");
    addmac("\\%a", "inner");
    addmac("newmac", "temporary");
    addmac("\\%b", "changed");
    popclvl();
    EXPECT_EQ(value("\\%a"), "outer");
    EXPECT_EQ(value("newmac"), "");
    EXPECT_EQ(value("\\%b"), "changed");
    EXPECT_EQ(localhead[1], nullptr);
}

// A local array is saved whole and its slot emptied, so it can be declared again with another
// size. The pop brings back the old size, 2 rather than 5, along with the elements. Slot 2 belongs
// to array a and slot 3 to b.
TEST_F(Macros, LocalArraysComeBack) {
    ASSERT_GT(dclarray('a', 2), 0);
    addmac("\\&a[1]", "old");
    ASSERT_EQ(call("m", "x"), 1);
    EXPECT_EQ(addlocal("\\&a[]"), 0);
    EXPECT_EQ(a_ptr[2], nullptr);
    ASSERT_GT(dclarray('a', 5), 0);
    addmac("\\&a[1]", "new");
    ASSERT_EQ(addlocal("\\&b[]"), 0);   // not declared before
    ASSERT_GT(dclarray('b', 1), 0);
    popclvl();
    EXPECT_EQ(a_dim[2], 2);
    EXPECT_EQ(value("\\&a[1]"), "old");
    EXPECT_EQ(a_ptr[3], nullptr);
}

// A braced list is wrapped in \flit(...), where a stray parenthesis would upset the matching.
// Unbalanced or quoted ones are therefore written as their decimal ASCII codes, \040 for the
// opening and \041 for the closing one, while balanced pairs stay: in "( ( ) x" only the first is
// replaced. Text without braces is copied with its leading blanks skipped.
TEST_F(Macros, LiteralWrappingOfCommandLists) {
    struct Case {
        const char *in;
        int rc;
        const char *out;
        const char *rest;
    } cases[] = {
        {"  echo a, echo b", 0, "echo a, echo b", ""},
        {"{ echo a, echo (b) } tail", 0, "{\\flit(echo a, echo (b) )}", " tail"},
        {"{echo a)}", 0, "{\\flit(echo a\\041)}", ""},
        {"{echo a(}", 0, "{\\flit(echo a\\040)}", ""},
        {"{( ( ) x} (", 0, "{\\flit(\\040 ( ) x)}", " ("},
        {"{echo \\( \\)}", 0, "{\\flit(echo \\040 \\041)}", ""},
        {"{echo {x, y}}", 0, "{\\flit(echo {x, y})}", ""},
        {"{echo \\} still}", 0, "{\\flit(echo \\} still)}", ""},
        {"{echo a", -1, "", ""},
    };
    for (const auto &c : cases) {
        char src[128], dst[128] = "";
        std::strcpy(src, c.in);
        // `litcmd` moves both pointers, so `s` ends at the unread rest while `dst` still marks the
        // start of the result.
        char *s = src, *d = dst;
        EXPECT_EQ(litcmd(&s, &d, sizeof dst), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_STREQ(dst, c.out) << c.in;
            EXPECT_STREQ(s, c.rest) << c.in;
        }
    }
    // The wrapped text cannot fit in eight bytes, which must give -1.
    char src[] = "{a very long list}", dst[8];
    char *s = src, *d = dst;
    EXPECT_EQ(litcmd(&s, &d, sizeof dst), -1);
}

// The value goes into the `mrval` slot of the macro being left, level 0 here. At the prompt there
// is nothing to return from, so the second call gives 0 and a message.
TEST_F(Macros, ReturnLeavesAValueForTheCaller) {
    ASSERT_EQ(call("m", "x"), 1);
    EXPECT_EQ(doreturn("42"), 1);
    EXPECT_EQ(cmdlvl, 0);
    EXPECT_STREQ(mrval[0], "42");
    Capture out;
    EXPECT_EQ(doreturn("1"), 0);
    EXPECT_EQ(out.text(), "\n?Can't return from level -1\n");
}

// Three levels are stacked: outer at 0, _forx at 1 and the body _for3 at 2. A return from the body
// has to unwind all of them and leave its value in outer's slot, not in that of a construct macro.
TEST_F(Macros, ReturnFromInsideAConstructLeavesTheContainingMacro) {
    addmac("_forx", "x");
    ASSERT_EQ(call("outer", "x", "a b"), 1);
    ASSERT_EQ(dodo(mxlook(mactab, "_forx", nmac), nullptr, CF_KEEPRV), 1);
    ASSERT_EQ(call("_for3", "x"), 1);
    ASSERT_EQ(maclvl, 2);
    // The keyword is read from the buffer first, leaving only the \r for what follows.
    parsetest::command("_getargs\r");
    cmres();
    cmkey2(cmdtab, ncmd, "", "", "", nullptr, 0);
    EXPECT_EQ(dogta(XXUGETARGS), 1);
    EXPECT_EQ(value("\\%1"), "a");   // the body sees outer's arguments
    addmac("\\%1", "changed");
    EXPECT_EQ(doreturn("v"), 1);
    EXPECT_EQ(cmdlvl, 0);
    EXPECT_STREQ(mrval[0], "v");
}

// The fixture empties the table, so the built-in macros are defined here. Those that implement
// constructs carry flag 1; an ordinary one such as fatal has 0.
TEST_F(Macros, BuiltInMacros) {
    defbuiltinmacros();
    int x = mxlook(mactab, "fatal", nmac);
    ASSERT_GE(x, 0);
    EXPECT_STREQ(mactab[x].definition,
                 "if def \\%1 echo \\%1, if not = \\v(local) 0 hangup, stop 1");
    EXPECT_EQ(mactab[x].flags, 0);
    for (const char *n : {"_forx", "_forz", "_xif", "_while", "_switx"}) {
        int y = mxlook(mactab, n, nmac);
        ASSERT_GE(y, 0) << n;
        EXPECT_EQ(mactab[y].flags, 1) << n;
    }
    int w = mxlook(mactab, "_while", nmac);
    EXPECT_STREQ(mactab[w].definition,
                 "_assign _whi\\v(cmdlevel) {_getargs,:_..inc,\\%1,\\%2,goto _..inc,:_..bot,"
                 "_putargs},_def break goto _..bot, _def continue goto _..inc,do "
                 "_whi\\v(cmdlevel),_assign _whi\\v(cmdlevel)");
    int f = mxlook(mactab, "_forz", nmac);
    // The two loop macros differ in quoting: _forx holds three backslashes before %1, and _forz
    // must not.
    EXPECT_EQ(std::string(mactab[f].definition).find("\\\\\\%1"), std::string::npos);
    EXPECT_NE(std::string(mactab[mxlook(mactab, "_forx", nmac)].definition).find("\\\\\\%1"),
              std::string::npos);
}

// Each assignment prints the name with its value in quotes and each deletion prints (undef), in
// the same form for variables and macros.
TEST_F(Macros, TracingReportsDefinitionsAndDeletions) {
    tra_asg = 1;
    Capture out;
    addmac("\\%q", "val");
    delmac("\\%q", 1);
    addmac("mm", "text");
    delmac("mm", 1);
    // Tracing goes off before the fixture clears the tables.
    tra_asg = 0;
    EXPECT_EQ(out.text(), ">>> \\%q: \"val\"\n>>> \\%q: (undef)\n>>> mm: \"text\"\n"
                          ">>> mm: (undef)\n");
}

}  // namespace
