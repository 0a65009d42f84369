// Loops, branches and jumps as scripts use them: FOR and SWITCH with their edge cases,
// BREAK and CONTINUE, GOTO and FORWARD in macros and command files with their errors,
// RETURN with values, END inside constructs, and the arguments a construct's body sees.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

// Feeds short scripts to the program and compares the whole captured output with the expected
// text, so one extra message or one wrongly run command fails a test. Scripts that run without
// errors sit in tables of Case that runall works through. Tests whose expected text holds a
// command stack build their own ScriptRun, because failed() and macrostack() put that object's
// temporary path into the text. Code that must be skipped usually holds an echo, whose text is
// then absent from the expected output.
struct Case {
    const char *name;
    const char *script;
    const char *output;
};

// Takes the length separately because the table arrives as a bare pointer; callers get it with
// std::size, which needs the array itself.
void runall(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        // A new ScriptRun for each entry gives it its own directory, so a file left by one script
        // cannot affect the next.
        ScriptRun s;
        auto r = s.run(cases[i].script);
        // EXPECT rather than ASSERT lets the remaining entries run after a mismatch, and the name
        // tells which entry failed.
        EXPECT_EQ(r.status, 0) << cases[i].name;
        EXPECT_EQ(r.output, cases[i].output) << cases[i].name;
    }
}

// The bounds are inclusive and the step is added after each pass: "1 10 4" gives 1, 5, 9 and stops
// because 13 is past 10. Without a step, the direction follows the bounds, so "3 1" counts down;
// an explicit step is obeyed, so "1 3 -1" runs no pass at all. The loop counts with the variable
// itself: when the body of "1 6" adds 2, the value goes 1, 3, then 4 by the step, then 6, then 7,
// which ends the loop after two echoes.
const Case forcases[] = {
    {"up", "for \\%i 1 3 { echo i=\\%i }\n", "i=1\ni=2\ni=3\n"},
    {"down by default", "for \\%i 3 1 { echo \\%i }\n", "3\n2\n1\n"},
    {"once", "for \\%i 4 4 { echo \\%i }\n", "4\n"},
    {"step", "for \\%i 1 10 4 { echo \\%i }\n", "1\n5\n9\n"},
    {"negative step", "for \\%i 10 1 -4 { echo \\%i }\n", "10\n6\n2\n"},
    {"empty range", "for \\%i 1 3 -1 { echo \\%i }\necho done\n", "done\n"},
    {"parentheses", "for (\\%i 1 3) { echo \\%i }\nfor ( \\%j 2 6 2 ) echo \\%j\n",
     "1\n2\n3\n2\n4\n6\n"},
    {"values evaluated", "define \\%n 3\nfor \\%i \\%n-2 \\%n*1 { echo \\%i }\n", "1\n2\n3\n"},
    {"unbraced command", "for \\%i 1 2 echo \\%i, echo x\n", "1\nx\n2\nx\n"},
    {"break and continue",
     "for \\%i 1 9 { if = \\%i 2 continue, if = \\%i 4 break, echo \\%i }\necho after\n",
     "1\n3\nafter\n"},
    {"variable changed in the body", "for \\%i 1 6 { echo \\%i, incr \\%i 2 }\n", "1\n4\n"},
    {"macro name as variable", "for idx 1 2 { echo \\m(idx) }\n", "1\n2\n"},
    {"nested", "for \\%i 1 2 { for \\%j 1 2 { echo \\%i\\%j } }\n", "11\n12\n21\n22\n"},
    {"break leaves the inner loop only",
     "for \\%i 1 2 { for \\%j 1 3 { if = \\%j 2 break, echo \\%i\\%j }, echo end \\%i }\n",
     "11\nend 1\n21\nend 2\n"},
    {"body with parentheses and commas",
     "for \\%i 1 2 { echo (\\%i), echo \\fevaluate(\\%i*10) }\n", "(1)\n10\n(2)\n20\n"},
};

TEST(ScriptLoops, For) { runall(forcases, std::size(forcases)); }

// Five faulty lines, none of which stops the script: each is reported and the next one is still
// read. Adding or removing a line here shifts the numbers given to failed().
TEST(ScriptLoops, ForRefusals) {
    ScriptRun s;
    auto r = s.run("for\n"
                   "for \\%i 1\n"
                   "for (\\%i 1 3 { echo x }\n"
                   "for \\%i 1 2 { echo {x }\n"
                   "for \\%i 1 2\n");
    EXPECT_EQ(r.output, s.failed("?Variable name required", 1) +
                            s.failed("?Incomplete FOR command\n?Invalid: for \\%i 1", 2) +
                            s.failed("?Closing parenthesis required", 3) +
                            "?Unbalanced braces\n" + s.failed("?Invalid: for \\%i 1 2", 5));
}

// Execution starts at the first label whose pattern matches and runs on through later labels until
// BREAK, which is why "fall through" prints A and B but not C. BREAK ends only the nearest SWITCH:
// the nested case goes on to "after inner", and the loop case still reaches 3 after "two". In
// ":a?b" the question mark stands for one character, here the blank in "a b", and a colon alone
// matches the empty value.
const Case switchcases[] = {
    {"case and break",
     "define \\%x b\nswitch \\%x { :a, echo A, break, :b, echo B, break, :c, echo C }\n",
     "B\n"},
    {"fall through", "switch a { :a, echo A, :b, echo B, break, :c, echo C }\n", "A\nB\n"},
    {"default", "switch z { :a, echo A, break, :default, echo D }\n", "D\n"},
    {"no match, no default", "switch z { :a, echo A }\necho after\n", "after\n"},
    {"pattern labels", "switch hello { :x*, echo X, break, :h*o, echo H }\n", "H\n"},
    {"empty value", "switch {} { :a, echo A, break, :, echo EMPTY }\n", "EMPTY\n"},
    {"value with blanks", "define \\%v a b\nswitch \\%v { :a, echo A, break, :a?b, echo AB }\n",
     "AB\n"},
    {"parentheses", "switch ( b ) { :b, echo B }\n", "B\n"},
    {"nested", "switch q { :q, switch r { :x, echo X, break, :r, echo R, break, :default,"
               " echo ID }, echo after inner, break, :default, echo OD }\n",
     "R\nafter inner\n"},
    {"in a loop", "for \\%i 1 3 { switch \\%i { :2, echo two, break, :default, echo \\%i } }\n",
     "1\ntwo\n3\n"},
    {"macro argument", "define mym switch \\%1 { :on, echo ON, break, :default, echo OTHER }\n"
                       "mym on\nmym off\n",
     "ON\nOTHER\n"},
};

TEST(ScriptLoops, Switch) { runall(switchcases, std::size(switchcases)); }

// A parenthesis without its partner in a braced body is text like any other; a body
// whose wrapping still cannot be read fails its WHILE once instead of on every pass.
const Case unmatchedcases[] = {
    {"while, lone (", ".\\%w = 0\nwhile < \\%w 3 { incr \\%w, echo step (1 of 3 }\n",
     "step (1 of 3\nstep (1 of 3\nstep (1 of 3\n"},
    {"for, lone (", "for \\%i 1 2 { echo sad :( }\n", "sad :(\nsad :(\n"},
    {"if, lone (", "if true { echo sad :( }\n", "sad :(\n"},
    {"xif and else, lone (", "xif false { echo no } else { echo sad :( }\n", "sad :(\n"},
    {"switch, lone (", "switch x { :x, echo sad :(, break }\n", "sad :(\n"},
    {"both kinds, nested pairs",
     "for \\%i 1 1 { echo ) (a (b) ( \\fupper(x) }\n", ") (a (b) ( X\n"},
    {"escaped parentheses", ".\\%w = 0\nwhile < \\%w 2 { incr \\%w, echo \\( \\%w \\) }\n",
     "( 1 )\n( 2 )\n"},
};

TEST(ScriptLoops, UnmatchedParenthesesInBodies) {
    runall(unmatchedcases, std::size(unmatchedcases));
    ScriptRun s;
    // The empty string is run()'s default input, spelled out only to reach the timeout, which is
    // cut from 20000 to 10000 ms so that a loop failing on every pass is not waited for as long.
    auto r = s.run(".\\%w = 0\nwhile < \\%w 3 { incr \\%w, echo \\{ }\necho \\v(status) \\%w\n", "",
                   10000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, s.failed("?<ERROR:MISSING_ARG:\\fliteral()>", 2) + "1 0\n");
}

// Follows a label search through the levels. "inner" has no :outer, so it is left and the search
// goes on in "caller"; "infile" likewise finds :filelabel in the file that called it. "myback 1"
// jumps over END and calls itself with 2, where the test fails and END stops it.
TEST(ScriptLoops, GotoInMacrosAndFiles) {
    ScriptRun s;
    auto r = s.run("define \\%n 0\n"
                   ":top\n"
                   "incr \\%n\n"
                   "if < \\%n 3 goto top\n"
                   "echo n=\\%n\n"
                   "define inner { echo inner, goto outer, echo not reached }\n"
                   "define caller { inner, echo not reached, :outer, echo caller at outer }\n"
                   "caller\n"
                   "define myback { echo back \\%1, if < \\%1 2 goto again, end, :again,"
                   " myback \\feval(\\%1+1) }\n"
                   "myback 1\n"
                   "define fwd { forward here, echo not reached, :HERE, echo found }\n"
                   "fwd\n"
                   "define infile goto filelabel\n"
                   "infile\n"
                   "echo skipped\n"
                   ":filelabel\n"
                   "echo reached filelabel\n"
                   "goto :.x\n"
                   "forward top\n"
                   "echo not reached\n");
    // FORWARD finds :HERE when asked for "here", so case does not matter. The two errors at the
    // end differ in effect: the bad label lets the file go on to the next command, while "forward
    // top" ends it. The label :top does exist, but it lies above, and FORWARD looks only ahead.
    EXPECT_EQ(r.output, "n=3\ninner\ncaller at outer\nback 1\nback 2\nfound\n"
                        "reached filelabel\n?Bad label syntax - ':.x'\n"
                        "?Label ':top' not found\n");
}

// GOTO remembers where it found a label; what it remembers must not outlive the text.
TEST(ScriptLoops, GotoFindsTheLabelOfTheTextRunningNow) {
    ScriptRun s;
    // The redefinitions have to stay in one script, since a second run() would start a new process
    // with nothing remembered from the first.
    auto r = s.run(
        // Texts of about one length, the label elsewhere in each: the third is likely to
        // sit where the first was, whose label GOTO found last at that level.
        "define jumper { goto b, echo skipped 1, :b, echo one, end, :x }\n"
        "jumper\n"
        "define jumper { echo two, end, echo skipped 2, :b, echo t }\n"
        "jumper\n"
        "define jumper { goto b, :x, end, echo skipped 3, :b, echo three }\n"
        "jumper\n"
        // Two macros taking turns at one level, each jumping to a label of the same name.
        "define pjump { if > \\%1 2 goto b, echo p\\%1, :b }\n"
        "define qjump { goto b, echo q skipped, :b, echo q\\%1 }\n"
        "for \\%i 1 4 { pjump \\%i, qjump \\%i }\n"
        // A macro redefined by its own loop goes on with the text it started with.
        "define rjump { define rjump echo redefined, :top, incr \\%k, if < \\%k 3 goto top,"
        " echo k=\\%k }\n"
        "define \\%k 0\n"
        "rjump\n"
        "rjump\n");
    EXPECT_EQ(r.status, 0);
    // pjump echoes only for 1 and 2, because from 3 on it jumps over its echo, while qjump echoes
    // on all four passes. The first rjump replaces its own definition yet still loops in the old
    // text until k=3; only the second call shows the new one.
    EXPECT_EQ(r.output, "one\ntwo\nthree\np1\nq1\np2\nq2\nq3\nq4\nk=3\nredefined\n");
}

// A plain label and GOTO with a plain label run without being parsed; the cases where
// what they do shows, beside shapes that are parsed as any command.
TEST(ScriptLoops, PlainLabelsAndJumps) {
    // Must exist before the table, whose expected texts take the path of main.tv from it, and must
    // be the same object that runs the scripts, or the paths would not agree.
    ScriptRun s;
    const struct {
        const char *name;
        std::string script;
        // Error text is part of the expected output, and what follows it shows how far the error
        // reaches: after a bad label the macro goes on, after a label found nowhere neither the
        // macro nor the file does.
        std::string output;
    } cases[] = {
        {"an ELSE after a label follows no IF",
         "define lbt { if = 1 2 echo no, :x, else echo else }\nlbt\n",
         "?ELSE doesn't follow IF\n?Invalid:  else echo else \n" + s.macrostack("lbt", 2)},
        {"an ELSE after two labels follows no IF",
         "define lbt { if = 1 2 echo no, :x, :y, else echo else }\nlbt\n",
         "?ELSE doesn't follow IF\n?Invalid:  else echo else \n" + s.macrostack("lbt", 2)},
        {"a label leaves the last command's failure",
         "define lbt { fail, :x, if fail echo still failed }\nlbt\n", "still failed\n"},
        {"a label last in a macro ends what an S-expression returns",
         "define lbt { (setq a 3), :x }\nlbt\necho [\\v(return)]\n"
         "define lbu { (setq a 3) }\nlbu\necho [\\v(return)]\n",
         "[]\n[3]\n"},
        {"a label with another word is not confirmed",
         "define lbt { :a b, echo after }\nlbt\n",
         "?Not confirmed - b\n" + s.macrostack("lbt", 2) + "after\n"},
        {"a word after a colon and blanks is not confirmed",
         "define lbt { : x, echo after }\nlbt\n",
         "?Not confirmed - x\n" + s.macrostack("lbt", 2) + "after\n"},
        {"an evaluated label runs its functions",
         "define side echo side ran\ndefine lbt { :\\fexecute(side), echo after }\nlbt\n",
         "side ran\nside ran\nafter\n"},
        {"blanks after a label, a colon alone",
         "define lbt { goto top, echo skipped, :top   , :, echo at top }\nlbt\n", "at top\n"},
        {"CONTINUE past a label in a loop body",
         "for \\%i 1 3 { if = \\%i 2 continue, :x, echo \\%i }\n", "1\n3\n"},
        {"GOTO in capitals, blanks around its label",
         "define lbt { GOTO   top   , echo skipped, :top, echo at top }\nlbt\n", "at top\n"},
        {"GOTO with the colon given",
         "define lbt { goto :top, echo skipped, :top, echo at }\nlbt\n", "at\n"},
        {"GOTO succeeds after a failure",
         "define lbt { fail, goto t, :t, if success echo jumped }\nlbt\n", "jumped\n"},
        {"GOTO to a bad label goes on",
         "define lbt { goto :.x, echo after }\nlbt\necho next\n",
         "?Bad label syntax - ':.x'\nafter\nnext\n"},
        {"GOTO to a label nowhere leaves every level",
         "define lbt { goto nowhere, echo no }\nlbt\necho no\n", "?Label ':nowhere' not found\n"},
        {"GOTO out of a loop", "define lbt { for \\%i 1 3 { if = \\%i 2 goto out, echo \\%i },"
                               " :out, echo out \\%i }\nlbt\n", "1\nout 2\n"},
        {"GOTO to the longest label kept whole",
         "define lbt { goto " + std::string(48, 'a') + ", echo no, :" + std::string(48, 'a') +
             ", echo at 48 }\nlbt\n",
         "at 48\n"},
        {"a transfer switch holds for its command only, also when labels and jumps follow",
         "define lbt { set file type text, send /binary /protocol:zmodem nosuch.x, :a,"
         " incr \\%i, goto b, :b, echo \\v(ftype) \\v(protocol) }\nlbt\n",
         "?File not found - \"nosuch.x\"\n" + s.macrostack("lbt", 2) + "text Tolvex\n"},
        {"GOTO out of a block IF gives the macro its arguments back",
         "define lbt { if = 1 1 { echo in, goto out }, echo no, :out, echo \\%1 }\nlbt arg\n",
         "in\narg\n"},
        {"a macro whose command leaves a brace open fails and the script goes on",
         "assign lbt x:\\{123}\nlbt\necho after\n",
         "?Not a command or macro name: \"x:{\"\n" + s.macrostack("lbt", 2) + "after\n"},
        {"GOTO to a longer label looks for its first 49 characters",
         "define lbt { goto " + std::string(60, 'b') + ", :" + std::string(60, 'b') + " }\nlbt\n",
         "?Label ':" + std::string(49, 'b') + "' not found\n"},
    };
    // One ScriptRun serves the whole table, but each run starts the program anew, so "lbt" from
    // one entry is unknown to the next.
    for (const auto &c : cases) {
        auto r = s.run(c.script);
        // Status 0 is expected even where a missing label cuts the script short.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
    }
}

TEST(ScriptLoops, GotoErrors) {
    ScriptRun s;
    // A label nowhere: every level is left, the rest of the file does not run.
    auto r = s.run("define mym { goto nowhere, echo not reached }\nmym\necho not reached\n");
    // A single line of output shows that both the rest of the macro and the rest of the file were
    // skipped.
    EXPECT_EQ(r.output, "?Label ':nowhere' not found\n");
    // Named with its colon or without, the label shows with one.
    r = s.run("goto :nolabel\n");
    EXPECT_EQ(r.output, "?Label ':nolabel' not found\n");
    // At the prompt.
    auto p = e2e::run({e2e::build_path(), "-Y"}, "goto x\nforward y\n_forward\nexit\n");
    // The commands come from standard input here, with no file or macro active. _FORWARD is given
    // no label and still gets this refusal, and each refusal leaves the session reading the next
    // command.
    EXPECT_EQ(p.output, "?Sorry, GOTO only works in a command file or macro\n"
                        "?Sorry, FORWARD only works in a command file or macro\n"
                        "?Sorry, _FORWARD only works in a command file or macro\n");
}

// RETURN inside FOR, SWITCH or XIF leaves the macro around the construct, not just the construct.
// In "calls" it ends only "one", so the caller's loop makes its three passes and sees 1 in
// \v(return) each time.
TEST(ScriptLoops, ReturnValues) {
    ScriptRun s;
    auto r = s.run("define plain return {a b}\n"
                   "plain\n"
                   "echo [\\v(return)]\n"
                   "define inloop { for \\%i 1 5 { if = \\%i 3 return got\\%i, echo \\%i },"
                   " echo not reached }\n"
                   "inloop\n"
                   "echo [\\v(return)]\n"
                   "define one return 1\n"
                   "define calls { for \\%i 1 3 { one, echo loop \\%i \\v(return) }, return done }\n"
                   "calls\n"
                   "echo [\\v(return)]\n"
                   "define inswitch { switch x { :x, return sw }, echo not reached }\n"
                   "inswitch\n"
                   "echo [\\v(return)]\n"
                   "define inxif { xif 1 { return xif }, echo not reached }\n"
                   "inxif\n"
                   "echo [\\v(return)]\n"
                   "define evaluated { define \\%q 7, return \\%q+1 }\n"
                   "evaluated\n"
                   "echo [\\v(return)]\n");
    // The value is text after variables are replaced: with \%q at 7, "\%q+1" gives 7+1 and not 8,
    // and the braces around "a b" are taken off.
    EXPECT_EQ(r.output, "[a b]\n1\n2\n[got3]\nloop 1 1\nloop 2 1\nloop 3 1\n[done]\n[sw]\n"
                        "[xif]\n[7+1]\n");
}

TEST(ScriptLoops, ReturnFromFilesAndThePrompt) {
    ScriptRun s;
    // TAKE can use the bare name because run() makes this directory the working directory.
    s.dir.write("sub.tv", "echo in sub\nreturn\necho not reached\n");
    auto r = s.run("take sub.tv\necho back\n");
    EXPECT_EQ(r.output, "in sub\nback\n");
    auto p = e2e::run({e2e::build_path(), "-Y"}, "fail\nreturn\nstatus\nexit\n");
    // FAIL comes just before RETURN, so SUCCESS shows that RETURN at the prompt counts as a
    // success of its own; STATUS running at all shows that it does not leave the session.
    EXPECT_EQ(p.output, " SUCCESS\n");
}

// END with a number inside a construct ends the macro and leaves that number in \v(return).
TEST(ScriptLoops, EndInsideConstructsEndsTheMacro) {
    ScriptRun s;
    auto r = s.run("define myf { for \\%i 1 3 { if = \\%i 2 end 3, echo f \\%i }, echo not reached }\n"
                   "define myx { xif 1 { end 4 }, echo not reached }\n"
                   "define myw { switch a { :a, end 0 }, echo not reached }\n"
                   "myf\n"
                   "status\n"
                   "echo [\\v(return)]\n"
                   "myx\n"
                   "echo [\\v(return)]\n"
                   "myw\n"
                   "status\n");
    // END 3 makes STATUS report FAILURE and END 0 makes it report SUCCESS. Each STATUS must
    // directly follow its macro, since a command in between could change what it reports.
    EXPECT_EQ(r.output, "f 1\n FAILURE\n[3]\n[4]\n SUCCESS\n");
}

// The body of a construct sees the arguments of the macro around it; its own argument
// vector is given back, so macros run afterwards at the same level leave the caller's
// arguments alone.
TEST(ScriptLoops, ConstructBodiesShareTheCallersArguments) {
    ScriptRun s;
    // "deep" calls "myshow" with arguments of its own, once from the loop body and once from the
    // macro after the loop; the echo lines around each call show whether the caller's arguments
    // survived.
    auto r = s.run("define myshow echo \\%0: [\\%1] [\\%2] [\\%3] [\\&_[1]] argc=\\v(argc)\n"
                   "define deep myshow x y z\n"
                   "define mym { for \\%i 1 1 { echo body [\\%1] [\\%2] [\\&_[1]] argc=\\v(argc), deep,"
                   " echo body [\\%1] [\\%2] [\\&_[1]] argc=\\v(argc), shift },"
                   " echo m [\\%1] [\\%2] [\\&_[1]] [\\&_[2]] argc=\\v(argc), deep,"
                   " echo m [\\%1] [\\%2] [\\&_[1]] [\\&_[2]] argc=\\v(argc) }\n"
                   "mym a b c\n");
    // argc counts the macro's name, so "mym a b c" has 4. SHIFT in the loop body acts on the
    // macro's own arguments: after the loop \%1 is b and argc is 3, and \&_[1] changes along with
    // \%1.
    EXPECT_EQ(r.output, "body [a] [b] [a] argc=4\n"
                        "myshow: [x] [y] [z] [x] argc=4\n"
                        "body [a] [b] [a] argc=4\n"
                        "m [b] [c] [b] [c] argc=3\n"
                        "myshow: [x] [y] [z] [x] argc=4\n"
                        "m [b] [c] [b] [c] argc=3\n");
}

}  // namespace
