// Conditions and the conditional commands as scripts use them: every condition of IF,
// condition lists, ELSE, XIF, ASSERT, the refusals, and IF typed at the prompt.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

using e2e::ScriptRun;

namespace {

// The text goes between "if " and an ECHO command, so it has to be a complete condition that
// leaves the rest of the line to be read as the object.
struct Condition {
    const char *text;
    bool truth;
};

// Evaluated in a directory holding old.txt, new.txt (one day newer) and sub/, after
// \%a 5, the macro mymac and \%s "a b" are defined, with no arguments on the command line.
const Condition conditions[] = {
    {"success", true}, {"ok", true}, {"failure", false}, {"error", false},
    {"true", true}, {"false", false}, {"tolvex", true},
    {"not true", false}, {"! false", true}, {"not not true", true}, {"! ! ! true", false},
    {"( true and false )", false}, {"( false or true )", true}, {"( true && ! false )", true},
    {"( false || false )", false},
    // "and" binds tighter than "or".
    {"( true or false and false )", true}, {"( ( true or false ) and false )", false},
    {"not ( true and false )", true},
    {"0", false}, {"7", true}, {"\\%a", true}, {"2-2", false}, {"\\%a*2-10", false},
    {"= 3 3", true}, {"= \\%a 5", true}, {"== {5} \\%a", true}, {"!= 1 2", true},
    {"!= 2 2", false}, {"< 1 2", true}, {"< 2 1", false}, {"<= 2 2", true},
    {"> 1 2", false}, {">= 3 3", true}, {">= 2 3", false}, {"= 2+2 4", true},
    {"= count 0", true}, {"> argc 0", true}, {"> argc 1", false}, {"> version 0", true},
    {"version 1", true},
    {"equal abc ABC", true}, {"equal abc abd", false}, {"equal {\\%s} {a b}", true},
    {"llt abc abd", true}, {"llt abd abc", false}, {"lgt b a", true}, {"lgt a b", false},
    {"match hello h*o", true}, {"match hello h?x", false}, {"match {\\%s} {a *}", true},
    {"numeric 12", true}, {"numeric -3", true}, {"numeric 1x", false}, {"numeric \\%a", true},
    {"integer 4", true}, {"float 1.5", true}, {"float 3", true}, {"float abc", false},
    {"defined \\%a", true}, {"defined \\%z", false}, {"defined mymac", true},
    {"defined nosuchmacro", false}, {"defined \\v(home)", true}, {"defined \\v(nosuch)", false},
    {"defined \\fevaluate(1)", true}, {"defined \\fnosuch()", false},
    {"declared \\&a[]", false},
    {"exist old.txt", true}, {"exist nothere", false}, {"exist sub", true},
    {"directory sub", true}, {"directory old.txt", false},
    {"readable old.txt", true}, {"readable sub", true}, {"readable nothere", false},
    {"writeable newfile", true}, {"writeable sub", false},
    {"absolute /tmp", true}, {"absolute old.txt", false},
    {"wild *.txt", true}, {"wild old.txt", false},
    {"newer new.txt old.txt", true}, {"newer old.txt new.txt", false},
    {"command echo", true}, {"command ec", true}, {"command frobnicate", false},
    {"open read-file", false}, {"open debug-log", false}, {"open connection", false},
    {"available ntlm", false},
    {"alarm", false}, {"asktimeout", false}, {"flag", false}, {"local", false},
    {"quiet", false}, {"remote-only", false}, {"ztvd", false}, {"kbhit", false},
    // Without a terminal the program runs in the background.
    {"background", true}, {"foreground", false},
    {"tolvbang", true},
    {"emulation", false}, {"tapi", false}, {"quenda", false}, {"gui", false},
    {"dovrex", false},
};

TEST(ScriptIf, EveryCondition) {
    ScriptRun s;
    s.dir.write("old.txt", "old\n");
    s.dir.write("new.txt", "new\n");
    // Only old.txt gets a fixed time, in November 2023. new.txt keeps the time at which it was
    // written, and that makes it the newer one.
    struct utimbuf day = {1700000000, 1700000000};
    ASSERT_EQ(utime(s.dir.file("old.txt").c_str(), &day), 0);
    ASSERT_EQ(mkdir(s.dir.file("sub").c_str(), 0755), 0);
    // These definitions must come first, because conditions such as "\%a*2-10", "defined mymac"
    // and "match {\%s} {a *}" rely on them.
    std::string script = "define \\%a 5\ndefine mymac echo\ndefine \\%s a b\n";
    std::string expected;
    for (size_t i = 0; i < std::size(conditions); i++) {
        const std::string n = std::to_string(i);
        // Each condition prints one line whichever way it goes. For the first entry the script
        // holds "if success echo 0 T" and "else echo 0 F", and the number ties the answer to its
        // entry in the table.
        script += "if " + std::string(conditions[i].text) + " echo " + n + " T\nelse echo " + n +
                  " F\n";
        expected += n + (conditions[i].truth ? " T\n" : " F\n");
    }
    auto r = s.run(script);
    EXPECT_EQ(r.status, 0);
    // Line by line, so that a wrong answer names its condition.
    std::vector<std::string> got;
    // Only text that ends in a newline is collected, and e is where the current line ends. A last
    // piece without a newline would be left out and show up in the count below.
    for (size_t b = 0, e; (e = r.output.find('\n', b)) != std::string::npos; b = e + 1)
        got.push_back(r.output.substr(b, e - b));
    // This has to be an ASSERT: the loop after it indexes conditions by the lines received, and a
    // surplus line would read past the end of the table.
    ASSERT_EQ(got.size(), std::size(conditions)) << r.output;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], std::to_string(i) + (conditions[i].truth ? " T" : " F"))
            << conditions[i].text;
}

TEST(ScriptIf, RefusedConditions) {
    ScriptRun s;
    std::string deep;
    // 1100 opening parentheses with their blanks make 2200 characters, enough to reach the length
    // limit. They are never closed, but the length is what gets reported.
    for (int i = 0; i < 1100; i++) deep += "( ";
    // Three kinds of refusal appear here. A line that cannot be understood is quoted back after
    // "Invalid:", a missing operand is named by what was expected, and NEWER with a file that does
    // not exist is an error and not simply false. The final echo shows that the script goes on
    // after them.
    auto r = s.run("if\n"
                   "if ( true\n"
                   "if ( true false ) echo x\n"
                   "if = 1\n"
                   "if = x 1 echo y\n"
                   "if equal a\n"
                   "if match\n"
                   "if match a\n"
                   "if exist\n"
                   "if started-from-dialer echo x\n"
                   "if " + deep + "\n"
                   "if newer nothere old.txt\n"
                   "echo reached\n");
    EXPECT_EQ(r.output,
              s.failed("?Invalid: if", 1) + s.failed("?Invalid: if ( true", 2) +
                  s.failed("?Invalid: if ( true false ) echo x", 3) +
                  s.failed("?Quantity required", 4) + s.failed("?Invalid: if = x 1 echo y", 5) +
                  s.failed("?Text required", 6) + s.failed("?String required", 7) +
                  s.failed("?Pattern required", 8) +
                  s.failed("?File or directory name required", 9) +
                  s.failed("?Invalid: if started-from-dialer echo x", 10) +
                  s.failed("?Boolean expression too long", 11) +
                  s.failed("?No files match - nothere", 12) + "reached\n");
}

TEST(ScriptIf, ElseXifAndAssert) {
    ScriptRun s;
    auto r = s.run("if false echo no\n"
                   "; a comment between does not part them\n"
                   "else echo else after comment\n"
                   "if true echo yes\n"
                   "else echo no\n"
                   "if false echo no\n"
                   "echo between\n"
                   "else echo no\n"
                   "if true { echo block a, echo block b }\n"
                   "if false { echo no } else { echo braced else }\n"
                   "if false { echo no } else echo bare else\n"
                   "xif false { echo no }\n"
                   "else { echo else of xif \\%9 }\n"
                   "xif true { echo t } else { echo no }\n"
                   "xif false { echo no } otherwise\n"
                   "xif false { echo no } else { x } extra\n"
                   "xif true { echo unbalanced\n"
                   "define \\%x 1\n"
                   "if = \\%x 1 { echo evaluated when run: \\%x }\n"
                   "assert = 1 2\n"
                   "status\n"
                   "assert true\n"
                   "status\n"
                   // IF leaves success as it was.
                   "fail\n"
                   "if false echo object\n"
                   "status\n");
    EXPECT_EQ(r.output, "else after comment\nyes\nbetween\n?ELSE doesn't follow IF\n" +
                            s.failed("?Invalid: else echo no", 8) +
                            "block a\nblock b\nbraced else\nbare else\nelse of xif\nt\n" +
                            s.failed("?Invalid: xif false { echo no } otherwise", 15) +
                            s.failed("?Invalid: xif false { echo no } else { x } extra", 16) +
                            s.failed("?Invalid: xif true { echo unbalanced", 17) +
                            "evaluated when run: 1\n FAILURE\n SUCCESS\n FAILURE\n");
}

// A false IF in a macro leaves a plain object command unread; each shape beside one that
// is read, and what may follow.
TEST(ScriptIf, IgnoredObjectsInMacros) {
    // Declared ahead of the table because one expected output is built with its macrostack.
    ScriptRun s;
    // 60 times "word " makes an object of 300 characters, to check that the ELSE is still found
    // after a long object that was not run.
    const std::string words = [] {
        std::string w;
        for (int i = 0; i < 60; i++) w += "word ";
        return w;
    }();
    // The ELSE in "if true if false echo no, else ..." belongs to the inner IF, which is the one
    // that was false. In the last case FAIL comes first, so that a later IF FAIL can tell whether
    // the false IF between them changed the status.
    const struct {
        const char *name;
        std::string body;
        std::string output;
    } cases[] = {
        {"ELSE next", "if false echo no, else echo else ran", "else ran\n"},
        {"ELSE not next", "if false echo no, echo between, else echo no",
         "between\n?ELSE doesn't follow IF\n?Invalid:  else echo no \n" + s.macrostack("ift", 3)},
        {"an object to evaluate is not run",
         "if false echo \\fexecute(side), else echo else after evaluated",
         "else after evaluated\n"},
        {"no object", "if false, echo after empty", "after empty\n"},
        {"a long object", "if false echo " + words + ", else echo else after long",
         "else after long\n"},
        {"inside a true IF's object", "if true if false echo no, else echo inner else",
         "inner else\n"},
        {"a GOTO not taken", "if < 3 2 goto x, echo not jumped, :x, echo at x",
         "not jumped\nat x\n"},
        {"success stays", "fail, if false echo a, if fail echo still failed", "still failed\n"},
    };
    for (const auto &c : cases) {
        auto r = s.run("define side echo side ran\ndefine ift { " + c.body + " }\nift\n");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
    }
}

// An IF in a macro comparing numerals or plain \%c variables runs without being parsed;
// each shape beside one that is parsed, and what its object and an ELSE then do.
TEST(ScriptIf, ComparisonsInMacros) {
    ScriptRun s;
    const std::string stack = s.macrostack("ift", 2);
    // A variable has to hold a number once its braces or leading blanks are gone: {5} and { 7}
    // pass, while abc, an empty value and one holding the text \%b are refused. Most bodies finish
    // with an echo, to show that the macro continues after a refusal. In the "clamped" case
    // 2147483646 is one below the largest 32-bit int, so a numeral cut down to that limit still
    // compares greater.
    const struct {
        const char *body;
        std::string output;
    } cases[] = {
        {"define \\%a 3, if < \\%a 4 echo lt, if <= \\%a 3 echo le, if = \\%a 3 echo eq,"
         " if == 3 \\%a echo eqeq, if > \\%a 2 echo gt, if >= \\%a 4 echo ge,"
         " if != \\%a 3 echo ne, echo end",
         "lt\nle\neq\neqeq\ngt\nend\n"},
        {"define \\%a 3, if not < 1 2 echo no, if ! > 1 2 echo bang,"
         " if ( not < \\%a 2 ) echo group not, if ( = 1 1 ) echo group, if ( = 1 2 ) echo no,"
         " echo end",
         "bang\ngroup not\ngroup\nend\n"},
        {"define \\%b {5}, if = \\%b 5 echo braces stripped, define \\%b { 7},"
         " if = \\%b 7 echo blank seven, echo end",
         "braces stripped\nblank seven\nend\n"},
        {"define \\%b 5, define \\%c \\\\%b, if = \\%c 5 echo reference, echo end",
         "?Invalid:  if = \\%c 5 echo reference\n" + stack + "end\n"},
        {"undefine \\%b, if = \\%b 5 echo x, echo after empty",
         "?Invalid:  if = \\%b 5 echo x\n" + stack + "after empty\n"},
        {"define \\%b abc, if = \\%b 0 echo abc zero, echo end",
         "?Invalid:  if = \\%b 0 echo abc zero\n" + stack + "end\n"},
        {"if = -3 -3 echo minus, if = +4 4 echo plus, if = 1-2 -1 echo diff,"
         " if > 99999999999 2147483646 echo clamped, echo end",
         "minus\nplus\ndiff\nclamped\nend\n"},
        {"if = 1 1 echo a, else echo b, if = 1 2 echo c, else echo d, echo end", "a\nd\nend\n"},
        {"if = 1 1 echo trailing   , IF\t<\t1\t2\techo tabs, if < 1 2, echo end",
         "trailing\ntabs\nend\n"},
        {"if = 1 1 if = 2 2 echo nested, if = 1 1 if = 2 3 echo no, else echo inner else",
         "nested\ninner else\n"},
        {"if > \\%9 0 echo nine, echo end", "?Invalid:  if > \\%9 0 echo nine\n" + stack + "end\n"},
    };
    for (const auto &c : cases) {
        auto r = s.run(std::string("define ift { ") + c.body + " }\nift\n");
        // A refused IF inside the macro does not change the exit status, so the cases that expect
        // an error are held to 0 as well.
        EXPECT_EQ(r.status, 0) << c.body;
        EXPECT_EQ(r.output, c.output) << c.body;
    }
}

TEST(ScriptIf, WhileLoops) {
    ScriptRun s;
    auto r = s.run("define \\%i 0\n"
                   "while < \\%i 3 { echo i=\\%i, increment \\%i }\n"
                   "echo after \\%i\n"
                   "define \\%i 0\n"
                   "while true { incr \\%i, if > \\%i 4 break, if = \\%i 2 continue,"
                   " echo w=\\%i }\n"
                   "define \\%n 0\n"
                   "while < \\%n 2 { incr \\%n, define \\%m 0, "
                   "while ( < \\%m 2 && < \\%n 3 ) { echo n=\\%n m=\\%m, incr \\%m } }\n"
                   "while false { echo never }\n"
                   "while true\n"
                   "while true { echo unbalanced\n"
                   // A deleted control macro comes back; the other macros stay as they are.
                   "define fast my own\n"
                   "undefine _while\n"
                   "while < \\%n 3 { echo again, incr \\%n }\n"
                   "echo \\m(fast)\n");
    EXPECT_EQ(r.output, "i=0\ni=1\ni=2\nafter 3\nw=1\nw=3\nw=4\n"
                        "n=1 m=0\nn=1 m=1\nn=2 m=0\nn=2 m=1\n" +
                            s.failed("?Invalid: while true { echo unbalanced", 10) +
                            "again\nmy own\n");
}

TEST(ScriptIf, WhileTakesAConditionOfAnyLength) {
    ScriptRun s;
    // The condition starts with 7 characters and grows by 10 at a time, so it stops at 607, or 609
    // once closed: 61 comparisons, all true. Nothing in it ever turns false, so the BREAK in the
    // body is what ends the loop.
    std::string cond = "( = 1 1";
    while (cond.size() < 600) cond += " and = 1 1";
    cond += " )";
    auto r = s.run("while " + cond + " { echo long condition, break }\necho reached\n");
    EXPECT_EQ(r.output, "long condition\nreached\n");

    // Condition and body too long for one command: refused, and the script goes on.
    cond = "( = 1 1";
    while (cond.size() < 1000) cond += " and = 1 1";
    cond += " )";
    // This time the condition has 1009 characters and the body more than 31000.
    r = s.run("while " + cond + " { echo " + std::string(31000, 'x') + ", break }\necho reached\n");
    // rfind with position 0 tests whether the output starts with '?'. The wording of the message
    // is left open; what counts is that an error comes first, that the long word is neither echoed
    // nor quoted, and that the next command still runs.
    EXPECT_EQ(r.output.rfind('?', 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("xxxx"), std::string::npos);
    EXPECT_NE(r.output.find("reached\n"), std::string::npos);
}

// An operand whose evaluation runs conditions of its own: each evaluation keeps its text.
TEST(ScriptIf, OperandsThatRunConditionsKeepTheirValues) {
    ScriptRun s;
    // size compares its argument with \%a, which is 5, by running an IF while the outer IF is
    // still collecting its operands. In the second test size of 17 gives "big17", whose length 5
    // is not above 5, hence "small5". In the third "small1" and "big6" together have 10
    // characters. If an inner evaluation overwrote the text of the outer one, these strings would
    // come out mixed up.
    auto r = s.run("define \\%a 5\n"
                   "define size { if > \\%1 \\%a return big\\%1, return small\\%1 }\n"
                   "if equal {\\fexecute(size,9)-\\%a} {big9-5} echo one\n"
                   "if equal {<\\fexecute(size,2)> \\fexecute(size,\\flength(\\fexecute(size,17)))} "
                   "{<small2> small5} echo two\n"
                   "if = \\flength(\\fexecute(size,1)\\fexecute(size,6)) 10 echo three\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "one\ntwo\nthree\n");
}

TEST(ScriptIf, TypedAtThePrompt) {
    e2e::TempDir d;
    e2e::RunOptions o;
    o.cwd = d.path();
    e2e::PtyProcess p({e2e::build_path(), "-Y"}, o);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("if = 1 1 echo one equals one");
    EXPECT_TRUE(p.expect("one equals one\r\n"));
    p.sendline("if false echo never");
    // Waiting for the prompt makes sure the IF has finished before the ELSE is typed as a command
    // of its own.
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("else echo the else");
    EXPECT_TRUE(p.expect("the else\r\n"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    // Only the typed command shows the word.
    const std::string &out = p.output();
    // The first and the last place of the word are the same when it occurs once, as the echo of
    // what was typed. Had the object run, its output would be a second occurrence further on.
    EXPECT_EQ(out.find("never"), out.rfind("never")) << out;
}

}  // namespace
