// Scripts run as "tolvex -Y + script args": the dispatcher, macro invocation, command
// files, blocks, the S-expression hand-off and the answers of unknown and later commands.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using e2e::build_path;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Each test owns one Script, whose temporary directory holds main.tv and is also the working
// directory, so a script can name a sibling such as sub.tv without a path.
struct Script {
    TempDir dir;
    e2e::RunResult run(const std::string &text, const std::vector<std::string> &args = {}) {
        dir.write("main.tv", text);
        // The script goes in by the same dir.file() path that failed() expects in the command
        // stack. The words of args follow it and become \%1, \%2 and so on.
        std::vector<std::string> argv{build_path(), "-Y", "+", dir.file("main.tv")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions o;
        o.cwd = dir.path();
        return e2e::run(argv, "", o);
    }
    // The error line and the command stack that follows it for a command of main.tv.
    std::string failed(const std::string &message, int line) const {
        // Lines count from 1 in main.tv, so a command inserted above a failing one shifts the
        // number its expectation needs.
        return message + "\nCommand stack:\n  1. File  : " + dir.file("main.tv") + " (line " +
               std::to_string(line) + ")\n  0. Prompt: (top level)\n";
    }
};

TEST(DispatchScripts, EchoArgumentsMacrosAndDo) {
    Script s;
    auto r = s.run("echo [\\%1] [\\%2] argc=\\v(argc) all=[\\%*]\n"
                   "define mymac echo in \\v(cmdlevel): [\\%1] [\\%2] all=[\\%*] n=\\v(argc)\n"
                   "mymac {a b} c\n"
                   "do mymac one\n"
                   "xecho {no line end, }\n"
                   "echo \\fevaluate(6*7) \\:(abcdef[2:3]) \\m(mymac)\n"
                   "void \\fevaluate(1+1)\n"
                   "# a comment\n"
                   "; another\n"
                   "comment and a third\n"
                   "exit\n",
                   {"first", "second arg"});
    EXPECT_EQ(r.status, 0);
    // argc counts the name too: two arguments give 3, one gives 2. \%* quotes an argument that
    // holds a space. XECHO ends no line, so 42 follows directly, and \m(mymac) shows the body with
    // its variables unexpanded.
    EXPECT_EQ(r.output, "[first] [second arg] argc=3 all=[first \"second arg\"]\n"
                        "in 2: [a b] [c] all=[\"a b\" c] n=3\n"
                        "in 2: [one] [] all=[one] n=2\n"
                        "no line end, 42 bcd echo in \\v(cmdlevel): [\\%1] [\\%2] all=[\\%*] "
                        "n=\\v(argc)\n");
}

TEST(DispatchScripts, TakeWithAndWithoutArguments) {
    Script s;
    s.dir.write("sub.tv", "echo sub [\\%1] [\\%2] level \\v(cmdlevel)\nreturn\necho not reached\n");
    auto r = s.run("take sub.tv\ntake sub.tv x {y z}\necho back at \\v(cmdlevel)\n", {"p1"});
    EXPECT_EQ(r.status, 0);
    // Without arguments TAKE leaves the caller's \%1 visible at level 2; with arguments the file
    // runs one level deeper and has its own.
    EXPECT_EQ(r.output, "sub [p1] [] level 2\nsub [x] [y z] level 3\nback at 1\n");
}

TEST(DispatchScripts, UnknownWordsAndInvalidCommands) {
    Script s;
    auto r = s.run("nosuchcmd foo bar\n"
                   "options\n"
                   "define on_unknown_command echo unknown [\\%1] rest [\\%2 \\%3]\n"
                   "frobnicate x y\n"
                   "status\n");
    EXPECT_EQ(r.status, 0);
    // Neither error stops the script. The handler gets the unknown word itself as \%1, so x and y
    // arrive as \%2 and \%3.
    EXPECT_EQ(r.output, s.failed("?Not a command or macro name: \"nosuchcmd\"", 1) +
                            s.failed("?Invalid: options", 2) +
                            "unknown [frobnicate] rest [x y]\n SUCCESS\n");
}

TEST(DispatchScripts, BlocksEndAndSexpressions) {
    Script s;
    auto r = s.run("{ echo a, echo b }\n"
                   "do {echo c, echo d}\n"
                   "define e3 end 3 leaving\n"
                   "e3\n"
                   "status\n"
                   "echo ret=\\v(return)\n"
                   "(5)\n"
                   "status\n"
                   "(1))\n"
                   "(1) (2)\n"
                   "fail\n"
                   "status\n"
                   "exit 4 bye now\n"
                   "echo not reached\n");
    EXPECT_EQ(r.status, 4);
    // END 3 prints its text, fails and leaves 3 in \v(return). The value of (5) is not echoed, but
    // it does set SUCCESS.
    EXPECT_EQ(r.output, "a\nb\nc\nd\nleaving\n FAILURE\nret=3\n SUCCESS\n" +
                            s.failed("?Unbalanced S-Expression: \"(1))\"", 9) +
                            s.failed("?Invalid S-Expression: \"(1) (2)\"", 10) +
                            " FAILURE\nbye now\n");
}

}  // namespace
