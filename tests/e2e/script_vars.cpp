// The variable commands as scripts use them: DEFINE, ASSIGN, the "." forms, the underscore
// forms, INCREMENT, DECREMENT, UNDEFINE and the ASK family answered on standard input.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

// A script and the exact text it must print. The C++ string "\\%a" reaches the program as \%a, and
// each "\n" ends one command line. A row brackets a value in its ECHO where blanks or an empty
// value must show: [] is an empty variable.
struct Case {
    const char *script;
    const char *output;
};

// Each case runs alone; "status" shows the success the command before it left.
const Case definitions[] = {
    // DEFINE keeps the text for later evaluation; ASSIGN stores the value now.
    {"define \\%b one\ndefine \\%a \\%b\nassign \\%c \\%b\ndefine \\%b two\necho \\%a \\%c\n",
     "two one\n"},
    {".x = 5\necho [\\m(x)]\n", "[5]\n"},
    {"define \\%b 4\n.\\%a := \\%b+1\necho [\\%a]\n", "[4+1]\n"},
    {".n ::= 2*3\necho [\\m(n)]\n", "[6]\n"},
    {"define \\%b 7\n.\\%a ::= \\%b * (1 + 2)\necho [\\%a]\n", "[21]\n"},
    {". spaced = { a b }\necho [\\m(spaced)]\n", "[ a b ]\n"},
    // Values shorter and longer than the one before; LOCAL's saved value stays its own.
    {"define \\%a 12345\ndefine \\%a 7\necho [\\%a]\nassign \\%b \\%a\n"
     "define \\%a 123456789\necho [\\%a] [\\%b]\n"
     "define localtry { local \\%a, define \\%a 9, echo [\\%a] }\nlocaltry\necho [\\%a]\n",
     "[7]\n[123456789] [7]\n[9]\n[123456789]\n"},
    // A value whose evaluation runs assignments of its own.
    {"define inner { .\\%t ::= \\%1*10, return <\\%t> }\n"
     ".\\%a := \\fexecute(inner,3)\\fexecute(inner,\\flength(\\fexecute(inner,2)))\n"
     "echo [\\%a]\n",
     "[<30><40>]\n"},
    {".a_name_longer_than_any_keyword_buffer = ok\necho "
     "\\m(a_name_longer_than_any_keyword_buffer)\n",
     "ok\n"},
    // An empty definition removes the name and succeeds.
    {"define \\%a x\nfail\ndefine \\%a\nstatus\necho [\\%a]\n", " SUCCESS\n[]\n"},
    // The underscore forms compute the name and leave success alone.
    {"define \\%n ab\nfail\n_define x\\%n 1\nstatus\n_assign y\\%n \\m(xab)2\necho \\m(yab)\n",
     " FAILURE\n12\n"},
    {"declare \\&a[3]\ndefine \\&a[2] { braces kept }\necho [\\&a[2]]\n",
     "[{ braces kept }]\n"},
    {"define n 1\nincrement n\nincrement n 10\ndecrement n 3\necho \\m(n)\n"
     "_decrement n\necho \\m(n)\n",
     "9\n8\n"},
};

// The row with nested \fexecute calls checks that an assignment survives others made while its
// value is computed. inner(3) returns <30>; the innermost inner(2) returns <20>, which is 4
// characters long, so the call around it is inner(4) and returns <40>. Joined, \%a must be
// <30><40>, although inner assigns its own \%t three times on the way.
TEST(ScriptVars, DefinitionsAndAssignments) {
    for (const Case &c : definitions) {
        ScriptRun s;
        auto r = s.run(c.script);
        EXPECT_EQ(r.status, 0) << c.script;
        // The whole output is compared, so a stray message or a missing line end fails the row as
        // surely as a wrong value.
        EXPECT_EQ(r.output, c.output) << c.script;
    }
}

// INCREMENT and DECREMENT of a \%c variable in a macro run without being parsed when
// their amount is a numeral or a plain variable; each shape beside one that is parsed.
TEST(ScriptVars, IncrementsInMacros) {
    // One ScriptRun serves all the rows, but variables must not carry over between runs: the
    // second row leaves \%a at 36 and the third expects it empty.
    ScriptRun s;
    // In the second row one macro body meets four states of \%b: 7 gives 10+7=17, undefined counts
    // as 1 and gives 18, the expression 2*3 gives 24, and 12 within blanks gives 36. Overflow has
    // two rules: the amount 99999999999 is cut to 2147483647 when it is read, while adding 1 to a
    // variable that already holds 2147483647 wraps to -2147483648.
    const struct {
        const char *script;
        // A std::string, not a pointer as in Case, because some rows join in the macrostack text
        // at run time and must own the result. The number given to macrostack is the script line
        // that calls the macro, so it changes when lines are added above the call.
        std::string output;
    } cases[] = {
        {"define inct { incr \\%a, echo \\%a, incr \\%a 5, echo \\%a, decr \\%a 2, echo \\%a,"
         " decrement \\%a, echo \\%a, INCR \\%A\t3, echo \\%a }\ninct\n",
         "1\n6\n4\n3\n6\n"},
        {"define \\%a 10\ndefine \\%b 7\ndefine inct { increment \\%a \\%b, echo \\%a }\ninct\n"
         "undefine \\%b\ninct\ndefine \\%b 2*3\ninct\ndefine \\%b { 12 }\ninct\n",
         "17\n18\n24\n36\n"},
        {"define \\%b x\ndefine inct { increment \\%a \\%b, echo [\\%a] }\ninct\n",
         "?Invalid:  increment \\%a \\%b\n" + s.macrostack("inct", 3) + "[]\n"},
        {"define inct { incr \\%a -3, echo \\%a, incr \\%a +4, echo \\%a, incr \\%a 1-2,"
         " echo \\%a, incr \\%a 99999999999, echo \\%a }\ninct\n",
         "-3\n1\n0\n2147483647\n"},
        {"define \\%w word\ndefine inct { fail, incr \\%w, if fail echo [\\%w] failed }\ninct\n",
         "?Variable \\%w not defined or not numeric\n[word] failed\n"},
        {"define inct { fail, incr \\%a, if success echo [\\%a] succeeded }\ninct\n",
         "[1] succeeded\n"},
        {"define inct { incr \\%a 1 2, echo [\\%a] }\ninct\n",
         "?Not confirmed - 2\n" + s.macrostack("inct", 2) + "[]\n"},
        {"define inct { incr \\%1, echo \\%1, incr \\%1 \\%2, echo \\%1 }\ninct 4 5\n",
         "5\n10\n"},
        {"define \\%a 2147483647\ndefine inct { incr \\%a, echo \\%a }\ninct\n",
         "-2147483648\n"},
    };
    for (const auto &c : cases) {
        auto r = s.run(c.script);
        // A failed command inside the macro does not change the exit status: the rows that expect
        // an error message expect 0 as well.
        EXPECT_EQ(r.status, 0) << c.script;
        EXPECT_EQ(r.output, c.output) << c.script;
    }
}

// ".\%c ::= expression" in a macro runs without being parsed while \%c holds a plain
// number and the expression is plain; each shape beside one that is parsed, and the
// failures with what follows them.
TEST(ScriptVars, ComputedAssignmentsInMacros) {
    ScriptRun s;
    const std::string stack = s.macrostack("dtt", 2);
    // An undefined variable leaves nothing in the expression text: \%b + 1 becomes "+ 1" and
    // yields 1, but \%a+\%z becomes "6+" and is refused. Fractions are dropped before the
    // arithmetic, so 1.5 * 2 is 2, not 3. In the FOR row the sums are 1, 3 and 6; 6 is above 5, so
    // the loop breaks with \%i still 3.
    const struct {
        // Just the commands inside the macro, separated by commas; the loop adds the definition
        // and the call.
        const char *body;
        std::string output;
    } cases[] = {
        {"define \\%a 1, .\\%a ::= \\%a + 1, echo [\\%a], .\\%a ::= 2*, if fail echo failed,"
         " echo [\\%a]",
         "[2]\n?Invalid expression - \"2*\"\n" + stack + "failed\n[2]\n"},
        {"define \\%a 1, .\\%a ::= 1/0, echo [\\%a]",
         "?Divide by zero\n?Invalid expression - \"1/0\"\n" + stack + "[1]\n"},
        {"define \\%a 1, undefine \\%b, .\\%a ::= \\%b + 1, echo [\\%a]", "[1]\n"},
        {"define \\%a abc, .\\%a ::= 7, echo [\\%a], undefine \\%a, .\\%a ::= 8, echo [\\%a]",
         "[7]\n[8]\n"},
        {"define \\%a 1, .\\%a ::= 5 -, echo [\\%a]",
         "?Invalid expression - \"5 -\"\n" + stack + "[1]\n"},
        {"define \\%a 1, .\\%a ::=   1  +  2  , echo [\\%a], .\\%A ::= 4, echo [\\%a]",
         "[3]\n[4]\n"},
        {"define \\%a 1, fail, .\\%a ::= 1, if success echo ok", "ok\n"},
        {"define \\%a 1, assign tab .\\\\%a ::= 1\\{9}2, tab, echo [\\%a]", "[12]\n"},
        {"define \\%a 1, .\\%a ::= 99999999999, echo [\\%a], .\\%a ::= 2147483647 + 1,"
         " echo [\\%a]",
         "[2147483647]\n[-2147483648]\n"},
        {"define \\%a 1.5, .\\%a ::= \\%a * 2, echo [\\%a], .\\%a ::= \\%a ^ 2 - ~0 @ 6,"
         " echo [\\%a]",
         "[2]\n[1]\n"},
        {"define \\%a 3, .\\%a ::= x + 1, echo [\\%a]",
         "?Invalid expression - \"x + 1\"\n" + stack + "[3]\n"},
        {"define \\%a 3, .\\%a ::= \\%a+\\%a, echo [\\%a], .\\%a ::= \\%a+\\%z, echo [\\%a]",
         "[6]\n?Invalid expression - \"6+\"\n" + stack + "[6]\n"},
        {"define \\%s 0, for \\%i 1 5 { .\\%s ::= \\%s + \\%i, if > \\%s 5 break },"
         " echo [\\%s] [\\%i]",
         "[6] [3]\n"},
    };
    for (const auto &c : cases) {
        // The wrapping matters: typed at top level, the same commands would not exercise the path
        // for macros that this test is about.
        auto r = s.run(std::string("define dtt { ") + c.body + " }\ndtt\n");
        EXPECT_EQ(r.status, 0) << c.body;
        EXPECT_EQ(r.output, c.output) << c.body;
    }
}

// The new value must be computed before the old one is given up. Both failures, a broken
// expression and an empty one from the undefined \%u, have to leave n at 6.
TEST(ScriptVars, AFailedAssignmentKeepsTheOldValue) {
    ScriptRun s;
    auto r = s.run(".n ::= 6\n"
                   ".n ::= 2*\n"
                   "status\n"
                   "echo n=\\m(n)\n"
                   ".n ::= \\%u\n"
                   "status\n"
                   "echo n=\\m(n)\n");
    // The second argument of failed is the number of the script line that fails, here 2 and 5;
    // keep it in step when editing the script.
    EXPECT_EQ(r.output, s.failed("?Invalid expression - \"2*\"", 2) + " FAILURE\nn=6\n" +
                            s.failed("?Invalid expression - \"\"", 5) + " FAILURE\nn=6\n");
}

TEST(ScriptVars, RefusedNamesAndValues) {
    ScriptRun s;
    auto r = s.run("define\n"
                   "define \\%ab x\n"
                   "define \\&@[1] x\n"
                   "define \\&q[1] x\n"
                   "increment\n"
                   "define w word\n"
                   "increment w\n"
                   "status\n");
    // The last refusal is expected as a bare message without the failed() wrapping of the others,
    // yet it still sets FAILURE, which STATUS then shows.
    EXPECT_EQ(r.output,
              s.failed("?Variable name required", 1) +
                  s.failed("?Only one character after '%' in variable name, please", 2) +
                  s.failed("?Argument vector array is read-only", 3) +
                  s.failed("?Array not declared or subscript out of range", 4) +
                  s.failed("?Variable name required", 5) +
                  "?Variable w not defined or not numeric\n FAILURE\n");
}

TEST(ScriptVars, UndefineByNameAndPattern) {
    ScriptRun s;
    // Without /matching, on_* is taken as a name as it stands; with it, the pattern selects on_a
    // and on_b. /simulate reports the selection but removes nothing, so on_a still prints 1
    // afterwards.
    auto r = s.run("define on_a 1\ndefine on_b 2\ndefine other 3\ndefine \\%a x\n"
                   "undefine /simulate on_*\n"
                   "undefine /matching /simulate on_*\n"
                   "status\n"
                   "echo [\\m(on_a)]\n"
                   "undefine /matching /list on_*\n"
                   "echo [\\m(on_a)] [\\m(on_b)] [\\m(other)]\n"
                   "undefine /matching \\%*\n"
                   "echo [\\%a]\n"
                   "undefine /list other nosuch\n"
                   "status\n"
                   "undefine /matching \\&a[1]\n"
                   "undefine /list:x y\n");
    // One name that cannot be undefined makes the whole command fail, though the others are still
    // removed: "other" counts as undefined, "nosuch" as an error, and STATUS shows FAILURE.
    EXPECT_EQ(r.output,
              " on_* (SELECTED)\nundefined: 0, errors: 0\n"
              " on_a (SELECTED)\n on_b (SELECTED)\nundefined: 0, errors: 0\n SUCCESS\n[1]\n"
              " on_a (OK)\n on_b (OK)\nundefined: 2, errors: 0\n[] [] [3]\n[]\n"
              " other (OK)\n nosuch (FAILED)\nundefined: 1, errors: 1\n FAILURE\n"
              "?UNDEFINE /MATCH can't be used with arrays.\n(Type HELP ARRAY to see other "
              "methods.)\n" +
                  s.failed("?This switch does not take an argument", 16));
}

TEST(ScriptVars, AskFamilyOnStandardInput) {
    ScriptRun s;
    // Six input lines serve five questions. The first empty line answers the ASK for \%c, which
    // succeeds and replaces "old" with nothing. The second is no answer for GETOK, which asks
    // again and takes "yes"; "no" goes to the next GETOK. The last two commands are refused for
    // their switches and need no input.
    auto r = s.run("ask \\%a {Name: }\n"
                   "echo [\\%a]\n"
                   "askq \\%b Secret:\n"
                   "echo [\\%b]\n"
                   "define \\%c old\n"
                   "ask \\%c empty answer\n"
                   "status\n"
                   "echo [\\%c]\n"
                   "getok {Sure? }\n"
                   "status\n"
                   "getok again\n"
                   "status\n"
                   "ask /timeout \\%d x\n"
                   "ask /quiet:1 \\%d x\n",
                   "Joe Smith\nhush\n\n\nyes\nno\n");
    // Without a terminal nothing is prompted; the program echoes the answers itself,
    // except the hidden one.
    EXPECT_EQ(r.output, "Joe Smith\n[Joe Smith]\n\r\n[hush]\n\n SUCCESS\n[]\n\n"
                        "Please respond Yes or No\nyes\n SUCCESS\nno\n FAILURE\n" +
                            s.failed("?This switch requires an argument", 13) +
                            s.failed("?This switch does not take an argument", 14));
}

TEST(ScriptVars, AskEndsTheProgramAtEndOfInput) {
    ScriptRun s;
    auto r = s.run("ask \\%a x\necho not reached\n");
    EXPECT_EQ(r.status, 0);
    // Only the absence of the later ECHO is checked, so the wording of whatever the program prints
    // at end of input stays free.
    EXPECT_EQ(r.output.find("not reached"), std::string::npos);
}

}  // namespace

namespace {

// Here the prompts do appear, and time limits can run out. The script leaves its first question
// and its GETOK unanswered on purpose, and the test must send nothing until each of those has
// timed out.
TEST(ScriptVars, AskFamilyOnATerminal) {
    e2e::TempDir d;
    d.write("main.tv", "ask /timeout:1 \\%a {Name? }\n"
                       "if asktimeout echo [timed out]\n"
                       "getc \\%c {Key: }\n"
                       "echo [\\%c]\n"
                       "getok /timeout:1 {Ok? }\n"
                       "status\n"
                       "ask \\%a { Name with blanks:  }\n"
                       "echo [\\%a]\n"
                       "if asktimeout echo no\n"
                       "exit\n");
    e2e::RunOptions o;
    o.cwd = d.path();
    e2e::PtyProcess p({e2e::build_path(), "-Y", "+", d.file("main.tv")}, o);
    // Start-up and prompts are asserted, since the later steps mean nothing without them; results
    // are merely expected, so one wrong answer does not hide the rest.
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Name? ", 10000));
    EXPECT_TRUE(p.expect("?Timed out\r\n", 10000));
    EXPECT_TRUE(p.expect("[timed out]"));
    ASSERT_TRUE(p.expect("Key: "));
    // No line end is sent: GETC must return on the single key, whereas the ASK below needs a whole
    // line.
    p.send("k");
    // The brackets come from the script's own ECHO, so a match shows that the variable holds the
    // key, not just that the terminal echoed it.
    EXPECT_TRUE(p.expect("[k]"));
    ASSERT_TRUE(p.expect("Ok? "));
    EXPECT_TRUE(p.expect("?Timed out, assuming \"No\"\r\n", 10000));
    EXPECT_TRUE(p.expect(" FAILURE"));
    ASSERT_TRUE(p.expect(" Name with blanks:  "));
    p.sendline("Ann");
    EXPECT_TRUE(p.expect("[Ann]"));
    EXPECT_EQ(p.wait_exit(10000), 0);
    // Checked after the exit, when the output is complete. An ASK answered in time must clear the
    // earlier timeout, so "echo no" must not run. The "No" in GETOK's timeout message cannot
    // match, being capitalised and followed by a quote.
    EXPECT_EQ(p.output().find("no\r\n"), std::string::npos) << p.output();
}

}  // namespace
