// Built-in functions, variables, S-expressions and dates as scripts and users meet them:
// scripts run by "tolvex + file" over a temporary directory, shell commands with and
// without shell access, nested macro calls from functions and S-expressions, S-expressions
// typed at a terminal, and "now" forms of dates under a fixed clock and time zone.
#include "ptydriver.h"
#include "script_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::TempDir;

namespace {

// A temporary directory with a way to run a script in it. Tests put their files in dir before
// calling run, and a second call replaces main.tv but leaves the other files in place.
struct Script {
    TempDir dir;
    // The zone is fixed because dates are compared as exact text. A test may add to this list or
    // replace it before run; one that replaces it has to supply its own TZ.
    std::vector<std::string> env = {"TZ=UTC"};
    // The words in prefix go in front of the program, so that a wrapper command can start it.
    RunResult run(const std::string &text, const std::vector<std::string> &prefix = {}) {
        // The exit line is glued to the text, so the text must end with a newline. For the same
        // reason a script that ends inside an unfinished expression can't be run here, as exit
        // would be read as part of it.
        dir.write("main.tv", text + "exit\n");
        RunOptions o;
        o.cwd = dir.path();
        o.env = env;
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {build_path(), "-Y", "+", dir.file("main.tv")});
        return e2e::run(argv, "", o, 20000);
    }
};

// The output is compared exactly, apart from the one "@N" line that runcases fills in.
struct Case {
    const char *script, *output;
};

// Runs each case alone; "@N" in the output stands for the command stack shown after an
// error in line N of the script.
void runcases(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        Script s;
        RunResult r = s.run(cases[i].script);
        std::string want = cases[i].output;
        size_t at = want.find('@');
        if (at != std::string::npos) {
            size_t end = want.find('\n', at);
            std::string line = want.substr(at + 1, end - at - 1);
            want.replace(at, end - at + 1, "Command stack:\n  1. File  : " + s.dir.file("main.tv") +
                                               " (line " + line + ")\n  0. Prompt: (top level)\n");
        }
        // The status is 0 for the cases with errors as well: a failed command does not end the
        // script, which goes on to the exit line that run added.
        EXPECT_EQ(r.status, 0) << cases[i].script;
        EXPECT_EQ(r.output, want) << cases[i].script;
    }
}

// A program found along PATH, "" when there is none.
std::string program(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    // For "/usr/bin:/bin" start is 0, then 9, and then 14, which is past the size of 13 and ends
    // the loop. The last entry has no colon after it, so its end is set to the size of the string;
    // without that the step to the next start would wrap round.
    for (size_t start = 0; start <= p.size();) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string full = p.substr(start, end - start) + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
        start = end + 1;
    }
    return "";
}

TEST(ScriptFunctions, TextWordArrayAndNumberFunctions) {
    // Some lines use what was evaluated before them: \fsplit returns the count 4 and fills \&w[]
    // on the way, so \&w[4] later in the same ECHO is already "fox", and \fjoin uses the array on
    // the next line. Names may be shortened as long as they fit one function: \fupp counts as
    // defined, \fda is refused as ambiguous.
    const Case cases[] = {
        {"echo \\fupper(abc) \\flength(hello) \\fsubstring(abcdef,2,3) \\freplace(aXbXc,X,-)\n",
         "ABC 5 bcd a-b-c\n"},
        {".s = The quick brown fox\necho \\fword(\\m(s),3) \\fsplit(\\m(s),&w) \\&w[4]\n"
         "echo \\fjoin(&w,+) [\\fjoin(&w[2:3])]\n",
         "brown 4 fox\nThe+quick+brown+fox [quick brown]\n"},
        {".\\%n ::= 6 * 7\necho \\fmodulus(\\%n,5) \\fmaximum(\\%n,50) \\fn2hex(\\%n) \\fhex2n(2a)\n",
         "2 50 2a 42\n"},
        {"echo \\fb64encode(Tolvex) \\fb64decode(VG9sdmV4) \\fhexify(OK) \\funhexify(4F4B)\n",
         "VG9sdmV4 Tolvex 4F4B OK\n"},
        {"echo \\fipaddress(from 192.168.1.20 port 22) \\fhex2ip(C0A80114) \\fip2hex(192.168.1.20)\n",
         "192.168.1.20 192.168.1.20 c0a80114\n"},
        {"echo \\fstripb({braced}) \\fcapitalize(hELLO) \\freverse(abc) \\flpad(7,3,0)\n",
         "braced Hello cba 007\n"},
        {"echo \\fkeywordvalue(color=red) \\m(color)\n", "1 red\n"},
        // A function that fails fails the command; ECHO shows only the error line.
        {"echo \\fcharacter(300)\nif failure echo it failed\n",
         "?<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>\nit failed\n"},
        {"echo [\\v(nosuchvar)]\nshow status\necho [\\fda(x)]\nshow status\n",
         "?<ERROR:NO_SUCH_VARIABLE:\\v(nosuchvar)>\n FAILURE\n?<ERROR:NAME_AMBIGUOUS:\\fda()>\n"
         " FAILURE\n"},
        {"echo [\\v(nosuch)]\nif failure echo unknown variable\n",
         "?<ERROR:NO_SUCH_VARIABLE:\\v(nosuch)>\nunknown variable\n"},
        {"echo \\v(cmdsource) \\v(cmdlevel) \\v(argc) [\\v(macro)] \\fcmdstack(1,1)\n",
         "file 1 1 [] 1\n"},
        {"if defined \\v(dir) echo variable\nif defined \\v(nosuch) echo no\n"
         "if defined \\fupp(x) echo function\nif defined \\fnosuch(x) echo no\n",
         "variable\nfunction\n"},
    };
    runcases(cases, std::size(cases));
}

TEST(ScriptFunctions, FilesOverADirectory) {
    Script s;
    // The lengths matter: \fsize must give 5 for a.txt and 0 for b.txt. c.log is there to be left
    // out by *.txt, and sub/d.txt to be counted only by the recursive \frfiles, which finds 3
    // where \ffiles finds 2.
    s.dir.write("a.txt", "12345");
    s.dir.write("b.txt", "");
    s.dir.write("c.log", "x");
    mkdir(s.dir.file("sub").c_str(), 0700);
    s.dir.write("sub/d.txt", "dd");
    // The mode is set explicitly because the one a new file gets depends on the umask, and
    // \fpermissions is compared as text.
    chmod(s.dir.file("a.txt").c_str(), 0640);
    // The first \ffiles sets up the list that \fnextfile walks. At its end \fnextfile gives
    // nothing, which leaves f undefined and breaks the loop, and another call still gives nothing.
    // \ffiles with an array returns the count and also stores it in \&n[0]. The 17 is the length
    // of a date such as "20240102 03:04:05".
    RunResult r = s.run(
        "echo \\ffiles(*.txt)\n"
        "while true { .f := \\fnextfile(), if not def f break, echo [\\m(f)] }\n"
        "echo [\\fnextfile()]\n"
        "echo \\ffiles(*.txt,&n) \\&n[0] \\&n[1] \\&n[2]\n"
        "echo \\frfiles(*.txt) \\fdirectories(*) \\frdirectories(*)\n"
        "echo \\fsize(a.txt) \\fsize(b.txt) \\fpermissions(a.txt)\n"
        "echo \\fsize(nosuchfile)\n"
        "echo \\fsize(sub)\n"
        "echo \\flength(\\fdate(a.txt)) \\fcmpdates(\\fdate(a.txt),20000101)\n"
        "echo \\fbasename(\\fpathname(sub/d.txt)) \\fdirname(\\v(dir)a.txt)\n"
        "echo \\fdos2unixpath(C:\\\\dir\\\\f.txt) \\funix2dospath(~/x/y)\n");
    std::string d = s.dir.path();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "2\n[a.txt]\n[b.txt]\n[]\n2 2 a.txt b.txt\n3 1 1\n5 0 -rw-r-----\n"
                        "?<ERROR:FILE_NOT_FOUND:\\fsize()>\n"
                        "?<ERROR:FILE_NOT_READABLE:\\fsize()>\n"
                        "17 1\nd.txt " + d + "/\nC/dir/f.txt x\\y\n")
        << r.output;
}

TEST(ScriptFunctions, ShellCommandsOnlyWithShellAccess) {
    Script s;
    // \fcommand drops the newline at the end of the output, so "hi" sits inside its brackets,
    // while \frawcommand keeps it. A command that prints nothing gives an empty string and no
    // error.
    RunResult r = s.run("echo [\\fcommand(echo hi)] [\\frawcommand(printf 'a\\\\nb\\\\n')]\n"
                        "echo [\\fcommand(true)]\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "[hi] [a\nb\n]\n[]\n");
    Script refused;
    // This one setting in the environment takes the shell away. Both functions then report an
    // error, and the ECHO around them fails, which the IF FAILURE line picks up.
    refused.env.push_back("VX_NOPUSH=1");
    r = refused.run("echo \\fcommand(echo hi)\nif failure echo refused\n"
                    "echo \\frawcommand(echo hi)\n");
    EXPECT_EQ(r.output, "?<ERROR:RESULT_TOO_LONG:\\fcommand()>\n"
                        "refused\n?<ERROR:RESULT_TOO_LONG:\\frawcommand()>\n");
}

TEST(ScriptFunctions, NestedMacroCallsGiveTheCommandBackItsParser) {
    // Arguments are evaluated before the command acts, so what a macro prints comes out ahead of
    // the line that called it: "(doubling 21)" precedes "before 42 after". In the second case y
    // passes through both macros, as <y> and then [<y>]. The LET in the last case holds until m
    // returns, and a is 1 again.
    const Case cases[] = {
        // The command around \fexecute goes on parsing after the macro ran its commands.
        {"define double { echo (doubling \\%1), return \\feval(\\%1*2) }\n"
         "echo before \\fexecute(double 21) after\n",
         "(doubling 21)\nbefore 42 after\n"},
        {"define inner return <\\%1>\ndefine outer return [\\fexecute(inner,\\%1)]\n"
         "echo x \\fexecute(outer,y) z\n",
         "x [<y>] z\n"},
        {"echo \\fexecute(nosuchmacro)\n",
         "?<ERROR:NO_SUCH_MACRO:\\fexecute(nosuchmacro)>\n"},
        // S-expressions call macros as functions, inside \fsexpression too.
        {"define sq return \\feval(\\%1*\\%1)\n(setq r (+ (sq 3) 1))\necho \\m(r)\n"
         "echo \\fsexpression(+ (sq 4) 1) after\n",
         "10\n17 after\n"},
        {"define m { (let a 5), echo in \\m(a) }\n.a = 1\ndo m\necho out \\m(a)\n",
         "in 5\nout 1\n"},
    };
    runcases(cases, std::size(cases));
}

TEST(ScriptFunctions, SexpressionsInAScriptAreSilent) {
    // Results are not printed in a script, so they are read back through variables and the status:
    // (< 1 2) succeeds and (> 1 2) fails. \v(sexpression) and \v(svalue) keep the last expression
    // and its value.
    const Case cases[] = {
        {"(setq x 10)\n(++ x 5)\necho \\m(x) [\\v(sexpression)] [\\v(svalue)] \\v(sdepth)\n",
         "15 [(++ x 5)] [15] 0\n"},
        {"(< 1 2)\nif success echo true\n(> 1 2)\nif failure echo false\n",
         "true\nfalse\n"},
        {"(/ 1 0)\nif failure echo failed\n",
         "?Divide by zero - \"(/ 1 0)\"\n@1\nfailed\n"},
        {"(+ 1 2))\n", "?Unbalanced S-Expression: \"(+ 1 2))\"\n@1\n"},
        // An expression goes on over the file's next lines, blank ones skipped.
        {"(setq total (+\n\n  1 2\n 3))\necho \\m(total)\n", "6\n"},
    };
    runcases(cases, std::size(cases));
    // The file ends inside the expression.
    e2e::ScriptRun s;
    RunResult r = s.run("echo a\n(setq x (+ 1\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "a\n" + s.failed("?Unbalanced S-Expression: \"(setq x (+ 1\"", 3));
}

TEST(ScriptFunctions, DateCommandFormsAndFailures) {
    // 22:00 est is 03:00 the next day under the TZ=UTC that Script sets. A month after 31 January
    // is counted as 31 February, and with 28 days in February 2001 that is 3 March. 12/25 can only
    // be read one way, since there is no month 25, but 11/12 can be read two ways and is refused.
    const Case cases[] = {
        {"date 20011225\ndate 25 Dec 2001 10:30\ndate 12/25/2001 10pm\ndate 2001-12-25T10:30\n",
         "20011225 00:00:00\n20011225 10:30:00\n20011225 22:00:00\n20011225 10:30:00\n"},
        {"date 20011225 22:00 est\ndate 20010131 +1 month\n",
         "20011226 03:00:00\n20010303 00:00:00\n"},
        {"date 11/12/2001\nif failure echo failed\n", "?Day and month are ambiguous\nfailed\n"},
        {"date 20011225 10:30 +3 minutes\n", "?Invalid units in delta time\n"},
        {"date frobozz\n", "?Unknown date-time word\n"},
    };
    runcases(cases, std::size(cases));
}

TEST(ScriptFunctions, NowAndItsRelativesUnderAFixedClock) {
    // The first clock stands at midday on a Tuesday, so "monday" is the 31st while "tuesday" is
    // that same day. The second is half an hour before midnight in daylight saving time, so that
    // +3 and +1:30 cross into the next day. A bare +3 means hours, and 10am on the same day lies
    // 13:30 back from 23:30.
    struct Clock {
        const char *zone, *now;
        const char *output;
    } const clocks[] = {
        {"UTC", "2001-12-25 10:30:00",
         "20011225 10:30:00\n20011226 00:00:00\n20011224 00:00:00\n20011226 10:00:00\n"
         "20011231 00:00:00\n20011225 00:00:00\n20011225 13:30:00\n20011227 10:30:00\n"
         "20011225 22:00:00\n20011225 12:00:00\n"
         "20011225 2 Tue [25 Dec 2001] 10:30:00 37800 20011225 10:30:00 2001359 10:30:00\n"
         "20011225 10:00:00\n-0:30\n"},
        {"America/New_York", "2001-07-15 23:30:00",
         "20010715 23:30:00\n20010716 00:00:00\n20010714 00:00:00\n20010716 10:00:00\n"
         "20010716 00:00:00\n20010717 00:00:00\n20010716 02:30:00\n20010717 23:30:00\n"
         "20010715 22:00:00\n20010716 01:00:00\n"
         "20010715 0 Sun [15 Jul 2001] 23:30:00 84600 20010715 23:30:00 2001196 23:30:00\n"
         "20010715 10:00:00\n-13:30\n"},
    };
    std::string faketime = program("faketime");
    ASSERT_FALSE(faketime.empty()) << "faketime is needed (scripts/install-deps.sh)";
    // The clock comes from a preloaded library; a sanitizer build must let it load first.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept, with a colon added only when there are some: "a=1" becomes
    // "ASAN_OPTIONS=a=1:verify_asan_link_order=0".
    std::string asanopts = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                           (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    for (const Clock &c : clocks) {
        Script s;
        // The list is replaced and not added to, so the default TZ=UTC cannot compete with the
        // zone of this clock.
        s.env = {std::string("TZ=") + c.zone, asanopts};
        RunResult r = s.run("date\ndate tomorrow\ndate yesterday\ndate tomorrow 10:00\n"
                            "date monday\ndate tuesday\ndate +3\ndate +2d\ndate 10pm\ndate now +1:30\n"
                            "echo \\v(ndate) \\v(nday) \\v(day) [\\v(date)] \\v(time) \\v(ntime) "
                            "\\fcvtdate() \\fdayofyear()\n"
                            "date 10am\necho \\fdiffdates(10am)\n",
                            {faketime, "-f", c.now});   // frozen: a slow run must not tick
        EXPECT_EQ(r.status, 0) << c.zone;
        EXPECT_EQ(r.output, c.output) << c.zone;
    }
}

TEST(ScriptFunctions, SexpressionsTypedAtThePromptEchoTheirValue) {
    RunOptions o;
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    // Unlike in a script, the value is printed, with a blank in front of it. The line ends in the
    // expected text tie the match to a whole output line, so the echo of the typed command can't
    // satisfy it.
    p.sendline("(+ 1 2)");
    EXPECT_TRUE(p.expect("\r\n 3\r\n"));
    p.sendline("(setq h (* 6 7))");
    EXPECT_TRUE(p.expect(" 42\r\n"));
    p.sendline("(undefinedname)");
    EXPECT_TRUE(p.expect("?Not defined - \"undefinedname\""));
    // h still holds 42 from the SETQ, so the failed expression in between did not disturb it. Here
    // ECHO does the printing, and the blank in front is gone.
    p.sendline("echo \\fsexpression(h)");
    EXPECT_TRUE(p.expect("\r\n42\r\n"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace
