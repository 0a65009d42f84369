// Built-in functions: the tables, the calling protocol and its error texts, and a table of
// cases per family (text, words and arrays, numbers and conversions, channels, dates,
// Kerberos), with every listed name called once under the sanitizers.
#include "interp/builtins.h"

#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fnlocal.h"
#include "interp/macros.h"
#include "interp/sexpr.h"
#include "interp/variables.h"
#include "interptest.h"
#include "parsetest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

using parsetest::Capture;

namespace {

// A text evaluated as a command field would be.
std::string ev(const std::string &src) {
    // The buffer has one byte more than the room passed on, so the text stays terminated even when
    // zzstring fills it. zzstring gets the address of p and may move it, which is why the result
    // is read from buf.data().
    std::vector<char> buf(40000, 0);
    char *p = buf.data();
    int room = 39999;
    // A marker that no case expects, so a failed evaluation cannot pass for an empty result.
    if (zzstring(src.c_str(), &p, &room) < 0) return "<<eval failed>>";
    return std::string(buf.data());
}

// Backslashes are doubled for C++: "\\fupp(abc)" reaches the evaluator as \fupp(abc), and four in
// the source are two in the text.
struct Case {
    const char *text, *want;
};

// The function switches are globals that the tests change: fndiags puts error texts into results,
// fnerror lets a failure fail the command, and fnsuccess records that outcome. Both hooks set them
// so that no test inherits another's choice.
class Functions : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        initfloat();
        fndiags = 1;
        fnerror = 1;
        fnsuccess = 1;
        // 0 makes comparisons ignore case at the current command level, which the expected values
        // rely on: \findex(B,abc) is 2 here and 0 once the entry is 1.
        inpcas[cmdlvl] = 0;
    }
    void TearDown() override {
        fndiags = 1;
        fnerror = 1;
        InterpTest::TearDown();
    }
    // Every case evaluated, with the console output swallowed.
    static void check(const Case *cases, size_t n) {
        for (size_t i = 0; i < n; i++) {
            // With diagnostics on, a failing call prints its error as well as inserting it. The
            // capture takes the print, and only the inserted text is compared.
            Capture out;
            std::string got = ev(cases[i].text);
            out.text();
            EXPECT_EQ(got, cases[i].want) << cases[i].text;
        }
    }
};

TEST(FunctionTables, RowsAreInLookupOrderWithTheirHandlers) {
    // The exact sizes are pinned, so adding or removing a row means changing these numbers too.
    EXPECT_EQ(nfuncs, 139);
    EXPECT_EQ(nvars, 217);
    const struct {
        const keyword_entry *tab;
        int n;
    } tables[] = {{fnctab, nfuncs}, {vartab, nvars}};
    for (const auto &t : tables) {
        std::set<std::string> seen;
        for (int i = 0; i < t.n; i++) {
            EXPECT_TRUE(seen.insert(t.tab[i].word).second) << "duplicate " << t.tab[i].word;
            if (i) {
                // Only first letters have to be in order. Within one letter the row order is free,
                // because it decides which word an abbreviation picks; sorting the rows fully
                // could change the pins below.
                EXPECT_LE(t.tab[i - 1].word[0], t.tab[i].word[0]) << t.tab[i].word;
            }
        }
    }
    for (int i = 0; i < FN_NCODES; i++) {
        // Row i must carry code i, so that a code can serve directly as an index. A row put in at
        // the wrong place would give later codes the wrong handler.
        EXPECT_EQ(fnhandlers[i].code, i) << i;
        EXPECT_NE(fnhandlers[i].fn, nullptr) << i;
    }
    // Abbreviations resolve by row order, as they always have.
    struct Pin {
        const keyword_entry *tab;
        int n;
        const char *abbrev, *word;
    } const pins[] = {
        {vartab, nvars, "edito", "editor"},   {vartab, nvars, "ftp_co", "ftp_code"},
        {vartab, nvars, "dir", "directory"},  {vartab, nvars, "ip", "ip"},
        {fnctab, nfuncs, "hex2", "hex2ip"},   {fnctab, nfuncs, "upp", "upper"},
        {fnctab, nfuncs, "ca", "ca"},         {fnctab, nfuncs, "subs", "subs"},
        {fnctab, nfuncs, "lit", "literal"},   {fnctab, nfuncs, "eval", "evaluate"},
    };
    for (const Pin &p : pins) {
        int x = -1;
        // lookup returns the value of the word it found, or a negative code; the row number comes
        // back through x. That is why success is tested on the result and the word is read from
        // the row.
        ASSERT_GE(lookup(p.tab, p.abbrev, p.n, &x), 0) << p.abbrev;
        EXPECT_STREQ(p.tab[x].word, p.word) << p.abbrev;
    }
    int x = -1;
    // -2 means ambiguous: several words begin this way and no row order settles it, unlike "dir"
    // or "upp" above.
    EXPECT_EQ(lookup(vartab, "d", nvars, &x), -2);
    EXPECT_EQ(lookup(fnctab, "da", nfuncs, &x), -2);
    EXPECT_EQ(lookup(fnctab, "re", nfuncs, &x), -2);
    // Synonyms share their function's code; hidden rows stay out of listings.
    auto code = [](const char *w) {
        // Gives the function code, not the row, since synonyms are separate rows that share one
        // code.
        int i = -1;
        return lookup(fnctab, w, nfuncs, &i);
    };
    for (const char *w : {"ca", "cap", "caps"}) EXPECT_EQ(code(w), code("capitalize"));
    for (const char *w : {"su", "sub", "subs", "subst"}) EXPECT_EQ(code(w), code("substring"));
    EXPECT_EQ(code("rep"), code("repeat"));
    EXPECT_EQ(code("tod2secs"), code("ntime"));
    for (const char *hidden : {"password", "fileerror", "filemax", "_line", "prompt"}) {
        ASSERT_GE(lookup(vartab, hidden, nvars, &x), 0);
        EXPECT_TRUE(vartab[x].flags & KW_INVISIBLE) << hidden;
    }
    ASSERT_GE(lookup(vartab, "ip", nvars, &x), 0);
    // The whole value is pinned here, where the rows above have a single flag tested.
    EXPECT_EQ(vartab[x].flags, 3);
}

// A sweep for crashes and memory errors: what a function returns for these arguments does not
// matter, so long as it is not a null pointer.
TEST_F(Functions, EveryNameCanBeCalledWithAnyArguments) {
    const char *argsets[][3] = {{nullptr, nullptr, nullptr}, {"", nullptr, nullptr},
                                {"1", "2", nullptr},         {"x", "&a", "-1"},
                                {"20011225", "5", "1"}};
    // Declared so that "&a" in the fourth set names a real array and functions that take one get
    // past their name check.
    dclarray('a', 3);
    for (int i = 0; i < nfuncs; i++) {
        const char *name = fnctab[i].word;
        if (!strcasecmp(name, "command") || !strcasecmp(name, "rawcommand")) continue;
        for (auto &set : argsets) {
            // Functions get char pointers and may write through them, so each call has its own
            // copies instead of the literals. The strings are all stored before the first pointer
            // is taken: a vector that grows moves its strings and would leave earlier pointers
            // dangling.
            std::vector<std::string> store;
            std::vector<char *> argv;
            for (const char *a : set)
                if (a) store.emplace_back(a);
            for (auto &s : store) argv.push_back(s.data());
            argv.push_back(nullptr);
            Capture out;
            const char *r = fneval(name, argv.data(), static_cast<int>(store.size()), "raw");
            out.text();
            EXPECT_NE(r, nullptr) << name;
        }
        Capture out;
        char *none[] = {nullptr};
        // A count of -1 gives the error that an unclosed parenthesis gives in the next test. It
        // has to come before the function's own rules, since \flength() with no argument is a
        // valid 0 but must fail here as well.
        EXPECT_EQ(std::string(fneval(name, none, -1, "")),
                  std::string("<ERROR:MISSING_ARG:\\f") + name + "()>");
    }
}

TEST_F(Functions, TheProtocolReportsFailuresOneWay) {
    // Passed as \m(big), the 9000 characters exceed what one argument may hold, while the text
    // that names them is short. The error is therefore raised after the argument has been
    // evaluated.
    std::string big(9000, 'x');
    addmac("big", big.c_str());
    // The variable is defined as itself, so evaluating it never comes to an end; the call must
    // report that as ARG_EVAL_FAILURE.
    addmac("\\%c", "\\%c");
    const Case cases[] = {
        {"\\fupp(abc)", "ABC"},
        {"\\fda(x)", "<ERROR:NAME_AMBIGUOUS:\\fda()>"},
        {"\\fnosuch(x)", "<ERROR:NO_SUCH_FUNCTION:\\fnosuch()>"},
        {"\\flength()", "0"},
        {"\\fdefinition()", "<ERROR:MISSING_ARG:\\fdefinition()>"},
        {"\\flength(abc", "<ERROR:MISSING_ARG:\\flength()>"},
        {"\\flength({ a, b })", "6"},
        {"\\flength( {x} )", "1"},
        {"\\fupper(\\m(big))", "<ERROR:ARG_TOO_LONG:\\fupper()>"},
        {"\\fupper(\\%c)", "<ERROR:ARG_EVAL_FAILURE:\\fupper()>"},
        {"\\fcharacter(300)", "<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>"},
        {"\\fcharacter(1/0)", "<ERROR:DIVIDE_BY_ZERO:\\fcharacter()>"},
        {"\\fcharacter(x)", "<ERROR:ARG_NOT_NUMERIC:\\fcharacter()>"},
    };
    // Braces group an argument and are then removed: { a, b } is one argument, its comma does not
    // split it, and the 6 counts a, the comma, b and three spaces. Spaces outside the braces are
    // dropped, so ( {x} ) has length 1.
    check(cases, std::size(cases));
    std::string longname(10206, 'q');
    char *none[] = {nullptr};
    Capture out;
    // A name this long is left out of the error text. The second one begins like execute, which
    // must not let it match. Storing the results as strings keeps the first whatever the second
    // call does to the memory behind it.
    std::string r = fneval(longname.c_str(), none, 0, "");
    std::string r2 = fneval(("ex" + longname).c_str(), none, 0, "");
    out.text();
    EXPECT_EQ(r, "<ERROR:NO_SUCH_FUNCTION>");
    EXPECT_EQ(r2, "<ERROR:NO_SUCH_FUNCTION>");

    // The failure is printed after "?" and clears fnsuccess while SET FUNCTION ERROR is on.
    fnsuccess = 1;
    Capture said;
    // The brackets show that the error text goes in at the place of the call and that evaluation
    // carries on behind it.
    r = ev("[\\fcharacter(300)]");
    std::string printed = said.text();
    EXPECT_EQ(r, "[<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>]");
    EXPECT_EQ(printed, "?<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>\n");
    EXPECT_EQ(fnsuccess, 0);
    // Diagnostics off: nothing inserted, nothing printed; the command still fails.
    fndiags = 0;
    fnsuccess = 1;
    Capture quiet;
    // Two failures in one text: both leave nothing behind, and the brackets around them survive.
    r = ev("[\\fcharacter(300)][\\fnosuch()]");
    printed = quiet.text();
    EXPECT_EQ(r, "[][]");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(fnsuccess, 0);
    // SET FUNCTION ERROR OFF: the command does not fail.
    fnerror = 0;
    fnsuccess = 1;
    // fndiags is still 0 here, so only fnsuccess can show the difference that fnerror makes.
    ev("\\fcharacter(300)");
    EXPECT_EQ(fnsuccess, 1);
}

// \%a leads to \%b, which leads to x. Full evaluation would give x, so a result of \%b proves that
// a function looked exactly one level deep, and \%a that it did not look at all.
TEST_F(Functions, CodeIsEvaluatedOnlyWhereAsked) {
    addmac("\\%a", "\\%b");
    addmac("\\%b", "x");
    addmac("mac", "text \\%a");
    // The array has two elements, so \&q[5] is out of bounds and reads as empty, while \&z[1]
    // names an array that was not declared and is an error.
    dclarray('q', 2);
    addmac("\\&q[1]", "\\%a");
    addmac("\\%1", "top1");
    const Case cases[] = {
        {"\\fliteral(\\%a)", "\\%a"},
        {"\\fcontents(\\%a)", "\\%b"},
        {"\\fcontents(\\%A)", "\\%b"},
        {"\\fcontents({\\%a})", "\\%b"},
        {"\\fcontents(\\%1)", "top1"},
        {"\\fcontents(\\&q[1])", "\\%a"},
        {"\\fcontents(\\&q[5])", ""},
        {"\\fcontents(\\&z[1])", "<ERROR:ARG_NOT_ARRAY:\\fcontents()>"},
        {"\\fcontents(\\&q[)", "<ERROR:ARG_BAD_ARRAY:\\fcontents()>"},
        {"\\fcontents(\\%)", "<ERROR:ARG_BAD_VARIABLE:\\fcontents()>"},
        {"\\fcontents(\\% )", "<ERROR:ARG_BAD_VARIABLE:\\fcontents()>"},
        {"\\fcontents(\\%\xc8)", "<ERROR:ARG_BAD_VARIABLE:\\fcontents()>"},
        {"\\fcontents(abc)", "<ERROR:ARG_NOT_VARIABLE:\\fcontents()>"},
        {"\\fcontents()", "<ERROR:MISSING_ARG:\\fcontents()>"},
        {"\\fdefinition(mac)", "text \\%a"},
        {"\\fdefinition(ma)", ""},
        {"\\fevaluate(2*(3+4))", "14"},
        {"\\fevaluate(2*)", "<ERROR:ARG_NOT_NUMERIC:\\fevaluate()>"},
        {"\\fsexpression(+ 1 2)", "3"},
        {"\\fsexpression()", ""},
        {"\\fpattern(a*)", "a*"},
        // A result is inserted as it stands, never evaluated again.
        {"\\fupper(\\\\%a)", "\\%A"},
        {"\\freverse(a%\\\\)", "\\%a"},
    };
    // In the last rows the doubled backslash evaluates to one, so \fupper gets \%a and returns
    // \%A, the name of a variable defined above. Evaluating the result again would turn it into
    // \%b or x.
    check(cases, std::size(cases));
    // Texts from outside stay data.
    vxstrncpy(querybuf, "\\fexecute(x) \\v(pid)", sizeof querybuf);
    // querybuf is an array and sizeof gives its size; the room in inpbuf has to come from
    // inbufsize.
    vxstrncpy(inpbuf, "\\%a \\fliteral(y)", inbufsize);
    EXPECT_EQ(ev("\\v(query)"), "\\fexecute(x) \\v(pid)");
    EXPECT_EQ(ev("\\v(input)"), "\\%a \\fliteral(y)");
    // Both buffers are global, so the texts are cleared before other tests can read them.
    querybuf[0] = 0;
    inpbuf[0] = 0;
}

// Positions count from 1 and 0 means not found. A start position limits the search but the answer
// still counts from the beginning of the text: \findex(b,abcb,3) is 4, not 2.
TEST_F(Functions, TextFunctions) {
    // The limits differ by function: \fsubstring takes start 0 as 1, gives nothing for a start
    // past the end and refuses -1, while \flpad(ab,-1) is empty and \fstripn(abc,-2) changes
    // nothing. Counts may be expressions, so \frepeat(ab,1+1) is abab.
    const Case cases[] = {
        {"\\flength(hello)", "5"},           {"\\flower(AbC)", "abc"},
        {"\\fupper(AbC)", "ABC"},            {"\\fcapitalize(hELLO wORLD)", "Hello world"},
        {"\\fcapitalize(12ab)", "12Ab"},     {"\\freverse(abc)", "cba"},
        {"\\frepeat(ab,3)", "ababab"},       {"\\frepeat(ab)", "ab"},
        {"\\frepeat(ab,0)", ""},             {"\\frepeat(ab,1+1)", "abab"},
        {"\\frepeat(ab,6000)", "<ERROR:RESULT_TOO_LONG:\\frepeat()>"},
        {"\\flpad(ab,5)", "   ab"},          {"\\frpad(ab,5,*)", "ab***"},
        {"\\flpad(abcdef,3)", "abcdef"},     {"\\flpad(ab)", "ab"},
        {"\\flpad(ab,-1)", ""},              {"\\flpad(ab,,x)", "<ERROR:ARG_NOT_NUMERIC:\\flpad()>"},
        {"\\fsubstring(abcdef,2,3)", "bcd"}, {"\\fsubstring(abcdef,3)", "cdef"},
        {"\\fsubstring(abcdef,0,2)", "ab"},  {"\\fsubstring(abcdef,9)", ""},
        {"\\fsubstring(abcdef,2,0)", ""},    {"\\fsubstring(abcdef,1+1,2)", "bc"},
        {"\\fsubstring(abcdef,-1)", "<ERROR:ARG_NOT_NUMERIC:\\fsubstring()>"},
        {"\\fleft(abcdef,2)", "ab"},         {"\\fleft(abcdef)", "abcdef"},
        {"\\fright(abcdef,2)", "ef"},        {"\\fright(abcdef,20)", "abcdef"},
        {"\\fcharacter(65)", "A"},           {"\\fcharacter(0)", ""},
        {"\\fcode(A)", "65"},                {"\\fcode()", "<ERROR:MISSING_ARG:\\fcode()>"},
        {"\\findex(b,abcb)", "2"},           {"\\findex(b,abcb,3)", "4"},
        {"\\findex(x,abc)", "0"},            {"\\findex(,abc)", "0"},
        {"\\findex(B,abc)", "2"},            {"\\frindex(b,abcb)", "4"},
        {"\\frindex(b,abcb,2)", "2"},        {"\\fsearch(b*,abc)", "2"},
        {"\\fsearch(b*,abc,3)", "0"},        {"\\fsearch(c,abc,9)", "0"},
        {"\\frsearch(a,banana)", "6"},       {"\\frsearch(a,banana,1)", "4"},
        {"\\frsearch(^b,banana)", "1"},      {"\\frsearch(x,banana)", "0"},
        {"\\fverify(ab,abcab)", "3"},        {"\\fverify(abc,abcab)", "0"},
        {"\\fverify(ab,abcab,2)", "3"},      {"\\fverify(ab,ab,9)", "0"},
        {"\\fbreak(hello world,o)", "hell"}, {"\\fbreak(hello,xyz)", "hello"},
        {"\\fspan(aabbc,ab)", "aabb"},       {"\\fspan(aabbc,ab,2)", "bb"},
        {"\\fspan(ab,ab,5)", ""},            {"\\ftrim(abc  )", "abc"},
        {"\\ftrim(abcxx,x)", "abc"},         {"\\fltrim(  abc)", "abc"},
        {"\\fltrim(xxabc,x)", "abc"},        {"\\freplace(aXbXc,X,-)", "a-b-c"},
        {"\\freplace(aXbXc,X,-,-1)", "aXb-c"}, {"\\freplace(aXbXc,X,-,1)", "a-bXc"},
        {"\\freplace(abc,x,y)", "abc"},      {"\\freplace(aaa,aa,X,2)", "aX"},
        {"\\freplace(aaa,aa,X)", "Xa"},      {"\\freplace(aXb,X)", "ab"},
        {"\\freplace(ab,abc,x)", "ab"},      {"\\freplace(aXbXc,X,-,5)", "aXbXc"},
        {"\\freplace(aXbXc,x,-)", "a-b-c"},
        {"\\freplace(aXb,X,-,y)", "<ERROR:ARG_NOT_NUMERIC:\\freplace()>"},
        {"\\fsubstitute(hello,[a-z],[A-Z])", "HELLO"}, {"\\fsubstitute(hello,lo)", "he"},
        {"\\fsubstitute(hello,ll,xy)", "heyyo"},       {"\\fsubstitute(a-b,\\\\-,+)", "a+b"},
        {"\\fsubstitute(hello)", "hello"},             {"\\fsubstitute(hello,[z-a],x)", "hello"},
        {"\\fsubstitute(hello,[a-,x)", "<ERROR:BAD_RANGE:\\fsubstitute()>"},
        {"\\fstripx(a.b.c)", "a.b"},         {"\\fstripx(a-b-c,-)", "a-b"},
        {"\\flop(a.b.c)", "b.c"},            {"\\flop(abc)", "abc"},
        {"\\fstripn(abcdef,2)", "abcd"},     {"\\fstripn(abc,-2)", "abc"},
        {"\\fstripn(abc,9)", ""},            {"\\fstripb((abc))", "abc"},
        {"\\fstripb(xabcx)", "xabcx"},       {"\\fstripb(xabcx,x)", "abc"},
        {"\\fstripb([abc])", "abc"},         {"\\fstripb(`abc')", "abc"},
        {"\\fstripb(<abc>,<,|)", "<abc>"},   {"\\fstripb(\"abc\",1)", "abc"},
        {"\\fstripb({{abc}},1)", "{abc}"},     {"\\fstripb(<abc>,-1)", "abc"},
    };
    // \freplace(aaa,aa,X) gives Xa because replaced matches do not overlap, but when one
    // occurrence is chosen overlapping ones count: number 2 starts at the second a, giving aX.
    // Occurrence -1 is the last one. In \fsubstitute(hello,ll,xy) the letter l is mapped twice and
    // the later pair wins, so both become y.
    check(cases, std::size(cases));
    // SET CASE ON: comparisons observe case.
    inpcas[cmdlvl] = 1;
    const Case exact[] = {
        {"\\findex(B,abc)", "0"},
        {"\\freplace(aXbXc,x,-)", "aXbXc"},
        {"\\fverify(AB,abc)", "1"},
    };
    // The same calls ignored case above. \fverify(AB,abc) now stops at position 1, because a small
    // a is not in the set AB.
    check(exact, std::size(exact));
    // A result that would not fit fails, never cut.
    addmac("long", std::string(8000, 'a').c_str());
    Capture out;
    // 8000 characters pass as an argument where the 9000 of the protocol test did not, so it is
    // the doubled result, 16000, that fails.
    std::string r1 = ev("\\freplace(\\m(long),a,bb)");
    addmac("echoargs", "return \\%1");
    // The macro returns just its first argument, yet the call fails, as the two arguments alone
    // come to 16000 characters.
    std::string r2 = ev("\\fexecute(echoargs,\\m(long),\\m(long))");
    out.text();
    EXPECT_EQ(r1, "<ERROR:RESULT_TOO_LONG:\\freplace()>");
    EXPECT_EQ(r2, "<ERROR:RESULT_TOO_LONG:\\fexecute()>");
}

// A result of 1 means that a macro was defined and 0 that the text was refused. Refused are names
// that begin with an underscore or with on_ in either case, and names of built-in macros, so that
// a line of data cannot replace a handler or a command.
TEST_F(Functions, KeywordValuesDefineOnlyOrdinaryNames) {
    // Has to run before the cases: it defines fast, whose text must still be there after
    // \fkeywordvalue(fast=set win 1).
    defbuiltinmacros();
    const Case cases[] = {
        {"\\fkeywordvalue(color = red)", "1"}, {"\\fkeywordvalue(size:big,:)", "1"},
        {"\\fkeywordvalue(=x)", "0"},          {"\\fkeywordvalue(noequals)", "0"},
        {"\\fkeywordvalue()", "<ERROR:MISSING_ARG:\\fkeywordvalue()>"},
        {"\\fkeywordvalue(_hidden=1)", "0"},   {"\\fkeywordvalue(on_exit=bye)", "0"},
        {"\\fkeywordvalue(ON_CTRLC=x)", "0"},  {"\\fkeywordvalue(fast=set win 1)", "0"},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(value("color"), "red");
    EXPECT_EQ(value("size"), "big");
    EXPECT_EQ(value("_hidden"), "");
    EXPECT_EQ(value("on_exit"), "");
    EXPECT_EQ(value("fast"), "set win 30, set rec pack 4000, set prefix cautious");
}

// The rows run in order and share state: the \fsplit into &x fills the array that the \fjoin,
// \fdimension and \farraylook rows read, so moving it down would break them.
TEST_F(Functions, WordsAndArrays) {
    const Case cases[] = {
        {"\\fword(one two three,2)", "two"},    {"\\fword(one two three)", "one"},
        {"\\fword(a b,5)", ""},                 {"\\fword(a b,1+1)", "b"},
        {"\\fword(a b,x)", "<ERROR:ARG_NOT_NUMERIC:\\fword()>"},
        {"\\fword(a;b;c,2,;)", "b"},            {"\\fword(a {b c} d,2,,,2)", "b c"},
        {"\\fsplit(a b c,&x)", "3"},            {"\\&x[0] \\&x[1] \\&x[3]", "3 a c"},
        {"\\fjoin(&x)", "a b c"},               {"\\fjoin(&x,-)", "a-b-c"},
        {"\\fjoin(&x[2:3])", "b c"},            {"\\fjoin(&x[2:9])", "b c"},
        {"\\fjoin(&x[3:2])", ""},               {"\\fjoin(&x,,,1)", "abc"},
        {"\\fjoin(&y)", ""},                    {"\\fjoin(&1)", "<ERROR:ARG_BAD_ARRAY:\\fjoin()>"},
        {"\\fjoin(&x[0:1])", "3 a"},            {"\\fjoin(&x[0])", "3 a b c"},
        {"\\fsplit()", "0"},                    {"\\fsplit(a b,&1)", "<ERROR:ARG_BAD_ARRAY:\\fsplit()>"},
        {"\\fsplit(a b,,,,x)", "<ERROR:ARG_NOT_NUMERIC:\\fsplit()>"},
        {"\\fsplit({a,,b},,{,})", "2"},         {"\\fsplit({a,,b},,{,},,,1)", "3"},
        {"\\fdimension(&x)", "3"},              {"\\fdimension(&X)", "3"},
        {"\\fdimension(&w)", "0"},              {"\\fdimension(&_)", "0"},
        {"\\fdimension(x)", "<ERROR:ARG_BAD_ARRAY:\\fdimension()>"},
        {"\\farraylook(b*,&x)", "2"},           {"\\farraylook(z*,&x)", "-1"},
        {"\\farraylook(*,&w)", "-1"},
    };
    // \fsplit puts the number of words in element 0, here 3. A plain \fjoin starts at element 1,
    // and the count shows up only when 0 is asked for, as in &x[0:1]. A range past the end is cut
    // to the array. Adjacent separators count as one, so {a,,b} has 2 words, unless the last
    // argument is 1, which keeps the empty word and gives 3.
    check(cases, std::size(cases));
    // The new split leaves two elements, with the old third one gone. The second is then given a
    // space, since \fjoin quotes only the elements that need it: argument 1 uses double quotes and
    // 2 uses braces.
    ev("\\fsplit(b c,&x)");
    addmac("\\&x[2]", "b c");
    EXPECT_EQ(ev("\\fjoin(&x,,1)"), "b \"b c\"");
    EXPECT_EQ(ev("\\fjoin(&x,,2)"), "b {b c}");
    // Lookup goes by the part before the colon and accepts abbreviations: ap fits both rows and
    // gives -2 for ambiguous, apr fits only row 2, and -1 means no match.
    dclarray('t', 2);
    addmac("\\&t[1]", "apple:1");
    addmac("\\&t[2]", "apricot:2");
    const Case looks[] = {
        {"\\ftablelook(ap,&t)", "-2"},     {"\\ftablelook(apple,&t)", "1"},
        {"\\ftablelook(apr,&t)", "2"},     {"\\ftablelook(x,&t)", "-1"},
        {"\\ftablelook(ap)", "<ERROR:MISSING_ARG:\\ftablelook()>"},
        {"\\ftablelook(ap,&1)", "<ERROR:ARG_BAD_ARRAY:\\ftablelook()>"},
    };
    check(looks, std::size(looks));
    // With apricot gone, ap fits only row 1.
    addmac("\\&t[2]", "banana:2");
    EXPECT_EQ(ev("\\ftablelook(ap,&t)"), "1");
    // Associative arrays become ordinary ones, their macros gone.
    addmac("fruit<apple>", "red");
    addmac("fruit<kiwi>", "green");
    // Keys go to the first array and values to the second under the same index, with the count in
    // element 0 of the key array. The macros are removed afterwards, so a second conversion would
    // find nothing.
    EXPECT_EQ(ev("\\faaconvert(fruit,&k,&v)"), "2");
    EXPECT_EQ(ev("\\&k[0] \\&k[1] \\&v[1] \\&k[2] \\&v[2]"), "2 apple red kiwi green");
    EXPECT_EQ(value("fruit<apple>"), "");
    EXPECT_EQ(ev("\\faaconvert(fruit)"), "<ERROR:MISSING_ARG2:\\faaconvert()>");
}

TEST_F(Functions, NumbersAndConversions) {
    // Two rows guard integer limits: -2147483648 modulo -1 overflows in C++ and can trap the
    // processor, so it has to be answered as 0 without dividing, and \fn2hex(-1) shows the 32-bit
    // pattern. \fn2hex pads to whole bytes, so 15 is 0f and 256 is 0100. \fabsolute works on the
    // text and keeps the leading zero of 042.
    const Case cases[] = {
        {"\\fmaximum(3,7)", "7"},             {"\\fminimum(3,7)", "3"},
        {"\\fmaximum(3)", "3"},               {"\\fmaximum(2*5,7)", "10"},
        {"\\fmodulus(7,3)", "1"},             {"\\fmodulus(-7,3)", "-1"},
        {"\\fmodulus(7,0)", "<ERROR:DIVIDE_BY_ZERO:\\fmodulus()>"},
        {"\\fmodulus(-2147483648,-1)", "0"},  {"\\fmodulus(x,2)", "<ERROR:ARG_NOT_NUMERIC:\\fmodulus()>"},
        {"\\fabsolute(-042)", "042"},         {"\\fabsolute(+7)", "7"},
        {"\\fabsolute(4x)", "<ERROR:ARG_NOT_NUMERIC:\\fabsolute()>"},
        {"\\frandom(0)", "0"},                {"\\frandom(1)", "0"},
        {"\\frandom(x)", "<ERROR:ARG_NOT_NUMERIC:\\frandom()>"},
        {"\\fn2hex(15)", "0f"},               {"\\fn2hex(256)", "0100"},
        {"\\fn2hex(-1)", "ffffffff"},         {"\\fn2octal(8)", "10"},
        {"\\fhex2n(ff)", "255"},              {"\\foct2n(17)", "15"},
        {"\\fhex2n(xyz)", "<ERROR:ARG_OUT_OF_RANGE:\\fhex2n()>"},
        {"\\fradix(ff,16,2)", "11111111"},    {"\\fradix(ff,16)", "<ERROR:MISSING_ARG:\\fradix()>"},
        {"\\fradix(ff,x,2)", "<ERROR:ARG_NOT_NUMERIC:\\fradix()>"},
        {"\\fradix(ff,99,2)", "<ERROR:ARG_OUT_OF_RANGE:\\fradix()>"},
        {"\\fhexify(AB)", "4142"},            {"\\funhexify(4142)", "AB"},
        {"\\funhexify(414)", ""},             {"\\funhexify(41zz)", "<ERROR:ARG_OUT_OF_RANGE:\\funhexify()>"},
        {"\\fb64encode(hello)", "aGVsbG8="},  {"\\fb64decode(aGVsbG8=)", "hello"},
        {"\\fb64decode(aGVsbG8)", "<ERROR:ARG_INCOMPLETE:\\fb64decode()>"},
        {"\\fb64decode(aG!sbG8=)", "<ERROR:ARG_OUT_OF_RANGE\\fb64decode()>"},
        {"\\fchecksum(AB)", "131"},           {"\\fchecksum()", "0"},
        {"\\fcrc16()", "0"},                  {"\\fcrc16(A)", "21389"},
        {"\\fipaddress(host 10.1.2.3 up)", "10.1.2.3"},
        {"\\fipaddress(1234.5.6.7.8)", "5.6.7.8"},
        {"\\fipaddress(1.2.3.4567)", ""},     {"\\fipaddress(1..2.3.4 9.8.7.6)", "9.8.7.6"},
        {"\\fipaddress(a 1.2.3.4 5.6.7.8,4)", "5.6.7.8"},
        {"\\fipaddress(1.2.3.4,9)", ""},      {"\\fipaddress(1.2.3.4,x)", "<ERROR:ARG_NOT_NUMERIC:\\fipaddress()>"},
        {"\\fipaddress()", ""},               {"\\fipaddress(999.999.999.999)", "999.999.999.999"},
        {"\\fhex2ip(0A000001)", "10.0.0.1"},  {"\\fhex2ip(0A00001)", "<ERROR:ARG_OUT_OF_RANGE:\\fhex2ip()>"},
        {"\\fhex2ip(0A0000G1)", "<ERROR:ARG_OUT_OF_RANGE:\\fhex2ip()>"},
        {"\\fip2hex(10.0.0.1)", "0a000001"},  {"\\fip2hex()", "00000000"},
        {"\\fip2hex(10.0)", "<ERROR:ARG_OUT_OF_RANGE:\\fip2hex()>"},
        {"\\ferrstring(2)", "No such file or directory"},
        {"\\ferrstring(x)", "<ERROR:ARG_NOT_NUMERIC:\\ferrstring()>"},
        {"\\fdialconvert(5551212)", "5551212"},
        {"\\fcmdstack()", "(prompt)"},        {"\\fcmdstack(0,1)", "0"},
        {"\\fcmdstack(5)", "<ERROR:ARG_OUT_OF_RANGE:\\fcmdstack()>"},
    };
    check(cases, std::size(cases));
    // Only the range can be checked on random values: 0 to 5 for 6, and -5 to 0 for -6.
    for (int i = 0; i < 50; i++) {
        int r = std::atoi(ev("\\frandom(6)").c_str());
        EXPECT_TRUE(r >= 0 && r <= 5) << r;
        r = std::atoi(ev("\\frandom(-6)").c_str());
        EXPECT_TRUE(r >= -5 && r <= 0) << r;
    }
    // 5119 characters would need 10238 hex digits; this function answers a result that is too long
    // with an empty text instead of an error.
    EXPECT_EQ(ev("\\fhexify(" + std::string(5119, 'a') + ")"), "");
    // 3000 characters encode to 4000, so both the encoded argument and the decoded result are
    // tested at a large size.
    EXPECT_EQ(ev("\\fb64decode(" + ev("\\fb64encode(" + std::string(3000, 'z') + ")") + ")"),
              std::string(3000, 'z'));
}

// No channel is opened here. \f_status answers 0 for a closed one, so a script can ask first,
// while reading, writing and the at-end test turn it into an error text. The messages are those of
// the channel layer, with -7 again out of range.
TEST_F(Functions, ChannelsAreNotOpenUntilTheFileCommandsExist) {
    const Case cases[] = {
        {"\\f_status(0)", "0"},
        {"\\f_getline(0)", "<ERROR:FILE_NOT_OPEN:\\f_getline()>"},
        {"\\f_eof(3)", "<ERROR:FILE_NOT_OPEN:\\f_eof()>"},
        {"\\f_putline(0,hi)", "<ERROR:FILE_NOT_OPEN:\\f_putline()>"},
        {"\\f_status(x)", "<ERROR:ARG_NOT_NUMERIC:\\f_status()>"},
        {"\\f_status()", "<ERROR:MISSING_ARG:\\f_status()>"},
        {"\\f_errmsg(-3)", "File not open"},
        {"\\f_errmsg(x)", "No error"},
        {"\\f_errmsg(-7)", "Error number out of range"},
    };
    check(cases, std::size(cases));
}

TEST_F(Functions, DatesAndTimes) {
    // The C library takes over a changed TZ when tzset runs, so the two calls belong together here
    // and below.
    setenv("TZ", "UTC", 1);
    tzset();
    // Hours above 23 are kept as given, so 25:00 passes through \fcvtdate, and \fn2time(400000) is
    // 111:06:40, since 111 hours are 399600 seconds and 400 remain. Day 359 is December 25 in an
    // ordinary year, and 366 exists in 2000 because it was a leap year.
    const Case cases[] = {
        {"\\fcvtdate(20011225)", "20011225 00:00:00"},
        {"\\fcvtdate(20011225 25:00)", "20011225 25:00:00"},
        {"\\fcvtdate(20011225 10:30,1)", "2001-Dec-25 10:30:00"},
        {"\\fcvtdate(20011225,2)", "25-Dec-2001 00:00:00"},
        {"\\fcvtdate(20011225,x)", "<ERROR:ARG_NOT_NUMERIC:\\fcvtdate()>"},
        {"\\fcvtdate(frobozz)", "<ERROR:ARG_BAD_DATE_OR_TIME:\\fcvtdate()>"},
        {"\\ftime(20011225 10:30)", "10:30:00"},
        {"\\fntime(20011225 10:30)", "37800"},
        {"\\ftod2secs(20011225 01:00:01)", "3601"},
        {"\\fdayofyear(20011225)", "2001359"},
        {"\\fdayofyear(20001231 10:00)", "2000366 10:00:00"},
        {"\\fdoy2date(2001359)", "20011225"},
        {"\\fdoy2date(2001400)", "<ERROR:ARG_BAD_DATE:\\fdoy2date()>"},
        {"\\fmjd(20000101)", "51544"},
        {"\\fmjd(garbage)", "<ERROR:ARG_BAD_DATE:\\fmjd()>"},
        {"\\fday(20260101)", "Thu"},
        {"\\fnday(20260101)", "4"},
        {"\\fnday(18000101)", "3"},
        {"\\fmjd2date(-1)", "18581116"},
        {"\\fmjd2date(51544)", "20000101"},
        {"\\fmjd2date(x)", "<ERROR:ARG_NOT_NUMERIC:\\fmjd2date()>"},
        {"\\fn2time(3661)", "01:01:01"},
        {"\\fn2time(400000)", "111:06:40"},
        {"\\fn2time(-1)", "<ERROR:ARG_OUT_OF_RANGE:\\fn2time()>"},
        {"\\fdelta2secs(+3days)", "259200"},
        {"\\fdelta2secs(+1w)", "<ERROR:BAD_DELTA_TIME:\\fdelta2secs()>"},
        {"\\fdelta2secs(+99999d)", "<ERROR:OVERFLOW:\\fdelta2secs()>"},
        {"\\fcmpdates(20011225,20011224)", "1"},
        {"\\fcmpdates(20011225,20011225 00:00)", "0"},
        {"\\fcmpdates(20011225,x)", "<ERROR:BAD_DATE:\\fcmpdates()>"},
        {"\\fdiffdates(20011225 10:00,20011224 12:30)", "+21:30"},
        {"\\fdiffdates(x,20011224)", "<ERROR:BAD_DATE:\\fdiffdates()>"},
        {"\\futcdate(20011225 10:00)", "20011225 10:00:00"},
    };
    // Modified Julian day 0 is November 17, 1858, so -1 is the day before. Weekdays count from
    // Sunday as 0, which makes a Thursday 4. The delta +99999d is over 8.6 billion seconds, more
    // than 32 bits hold, and has to be reported as OVERFLOW.
    check(cases, std::size(cases));
    setenv("TZ", "America/New_York", 1);
    tzset();
    // New York is five hours behind UTC in winter and four in summer, so 10:00 becomes 15:00 in
    // December and 14:00 in July.
    EXPECT_EQ(ev("\\futcdate(20011225 10:00)"), "20011225 15:00:00");
    EXPECT_EQ(ev("\\futcdate(20010704 10:00)"), "20010704 14:00:00");
    // Each instant takes its own offset, also beside a daylight-saving change.
    EXPECT_EQ(ev("\\futcdate(20260308 01:30)"), "20260308 06:30:00");
    EXPECT_EQ(ev("\\futcdate(20260308 03:30)"), "20260308 07:30:00");
    // The other direction, where clocks go back at 02:00: 00:30 takes four hours and 03:00 takes
    // five. One offset for the whole day would get one of the two wrong.
    EXPECT_EQ(ev("\\futcdate(20261101 00:30)"), "20261101 04:30:00");
    EXPECT_EQ(ev("\\futcdate(20261101 03:00)"), "20261101 08:00:00");
    // The five hours carry over the end of the day, the month and the year.
    EXPECT_EQ(ev("\\futcdate(20261231 23:00)"), "20270101 04:00:00");
    // TZ belongs to the whole process, so the zone must not stay set for later tests.
    unsetenv("TZ");
    tzset();
}

// Versions 4 and 5 are accepted. Having no ticket is not an error but gives 0 or an empty text,
// while a bad version or a missing ticket name gives an error text.
TEST_F(Functions, KerberosTicketsNeedAValidVersion) {
    const Case cases[] = {
        {"\\fkrbtickets(5)", "0"},
        {"\\fkrbtickets(4)", "0"},
        {"\\fkrbtickets(6)", "<ERROR:ARG_OUT_OF_RANGE:\\fkrbtickets()>"},
        {"\\fkrbtickets(x)", "<ERROR:ARG_NOT_NUMERIC:\\fkrbtickets()>"},
        {"\\fkrbnextticket(5)", ""},
        {"\\fkrbisvalid(5)", "<ERROR:MISSING_ARG:\\fkrbisvalid()>"},
        {"\\fkrbisvalid(5,host/x)", "0"},
        {"\\fkrbtimeleft(5,host/x)", "0"},
        {"\\fkrbflags(4,host/x)", ""},
    };
    check(cases, std::size(cases));
}

}  // namespace
