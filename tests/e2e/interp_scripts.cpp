// The command loop, macros and command files as a user's scripts see them: run as
// "tolvex -Y + script args" on pipes.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using e2e::build_path;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Runs a script text as a command file in a directory of its own. The directory lasts as long as
// the Script, so files a test writes there beforehand, such as cr.tv, are found by relative name,
// because run() makes it the working directory unless the caller gave one.
struct Script {
    TempDir dir;
    e2e::RunResult run(const std::string &text, const std::vector<std::string> &args = {},
                       const RunOptions &given = {}) {
        dir.write("s.tv", text);
        std::vector<std::string> argv{build_path(), "-Y", "+", dir.file("s.tv")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions o = given;
        if (o.cwd.empty()) o.cwd = dir.path();
        return e2e::run(argv, "", o);
    }
};

// \%0 is the command file and counts in argc, so two arguments give 3. \&@ holds the program's
// whole command line: 0 the program, 1 "-Y", 2 "+", 3 the file, 4 the first argument, which \&_[1]
// also shows.
TEST(InterpScripts, TopLevelArgumentsAndTheCommandLineArray) {
    Script s;
    auto r = s.run("echo [\\%0] [\\%1] [\\%2] [\\%3] argc=\\v(argc)\n"
                   "echo [\\&@[0]] [\\&@[1]] [\\&@[2]] [\\&@[4]] [\\&_[1]]\n",
                   {"c", "d e"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "[" + s.dir.file("s.tv") + "] [c] [d e] [] argc=3\n[" + build_path() +
                            "] [-Y] [+] [c] [c]\n");
}

TEST(InterpScripts, ManyArgumentsAreCappedWhileTheArrayKeepsAll) {
    Script s;
    std::vector<std::string> args;
    for (int i = 1; i <= 1100; i++) args.push_back("w" + std::to_string(i));
    // argc stops at 1025, the file name plus 1024 arguments, so \&_[1025] is empty. In \&@
    // argument n sits at n + 3, which puts w1100 at 1103.
    auto r = s.run("echo argc=\\v(argc) [\\&_[1024]] [\\&_[1025]] [\\&@[1103]]\n", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "argc=1025 [w1024] [] [w1100]\n");
}

TEST(InterpScripts, MacroArgumentsShiftAndLocal) {
    Script s;
    // The macro name counts in argc: 4 for three arguments, 3 after SHIFT. LOCAL covers both \%a
    // and zt, so the values set inside end with the macro: \%a is "outer" again and zt is
    // undefined.
    auto r = s.run("define zq {echo [\\%1] [\\%2] \\v(argc), shift, echo [\\%1] [\\%2] \\v(argc),"
                   " local \\%a zt, define \\%a inner, define zt tmp, echo \\%a \\m(zt)}\n"
                   "define \\%a outer\n"
                   "zq x {y y} z\n"
                   "echo \\%a [\\m(zt)] \\v(argc)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "[x] [y y] 4\n[y y] [z] 3\ninner tmp\nouter [] 1\n");
}

TEST(InterpScripts, BlocksCommentsAndContinuationAcrossLines) {
    Script s;
    // A semicolon starts a comment only after a space, so "semi;colon" stays whole. The trailing
    // dash joins "wo" and "rld" without a gap.
    auto r = s.run("define greet {\n"
                   "  echo hello ; said first\n"
                   "\n"
                   "  echo wo-\n"
                   "rld\n"
                   "}\n"
                   "# the call\n"
                   "greet\n"
                   "echo semi;colon\n"
                   "echo no line end");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "hello\nworld\nsemi;colon\n"
                        "WARNING: Last line of command file lacks terminator\nno line end\n");
}

TEST(InterpScripts, LinesEndedByBareCarriageReturns) {
    Script s;
    s.dir.write("cr.tv", "echo a\recho b\rexit 3\r");
    // EXIT in the nested file ends the whole program with its status, not just that file.
    auto r = s.run("take cr.tv\necho not reached\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "a\nb\n");
}

TEST(InterpScripts, NestingLimitsAndTheStackOnErrors) {
    Script s;
    s.dir.write("inner.tv", "define zr {echo in zr, nosuch}\nzr\n");
    // Neither failure ends s.tv: the endless recursion is cut off with a message, and the bad
    // command unwinds zr and inner.tv only, so the last line runs at level 1.
    auto r = s.run("define zd do zd\nzd\ntake inner.tv\necho end at \\v(cmdlevel)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Macros nested too deeply\n"
                        "in zr\n?Not a command or macro name: \"nosuch\"\n"
                        "Command stack:\n  3. Macro : zr\n  2. File  : " +
                            s.dir.file("inner.tv") + " (line 2)\n  1. File  : " +
                            s.dir.file("s.tv") + " (line 3)\n  0. Prompt: (top level)\n"
                            "end at 1\n");
}

TEST(InterpScripts, ExitHookRunsOnce) {
    Script s;
    // The hook's own EXIT replaces status 2 with 4 and does not start the hook again.
    auto r = s.run("define on_exit {echo bye, exit 4}\necho here\nexit 2\necho not here\n");
    EXPECT_EQ(r.output, "here\nbye\n");
    EXPECT_EQ(r.status, 4);
}

TEST(InterpScripts, InitFileFromTheHomeDirectory) {
    TempDir home;
    home.write(".tolvrc", "define greeting from the init file\n");
    RunOptions o;
    o.home = home.path();
    // No "-Y" is passed here, unlike in the other tests of this file, and the init file is read
    // before the commands on standard input.
    auto r = e2e::run({build_path()}, "echo \\m(greeting)\n", o);
    EXPECT_EQ(r.output, "from the init file\n");
    home.write("other.ini", "echo other\n");
    o.env = {"UTOLVEX_INI=" + home.file("other.ini")};
    r = e2e::run({build_path()}, "", o);
    EXPECT_EQ(r.output, "other\n");
}

TEST(InterpScripts, ACommandFailingInTheBackgroundEndsTheProgram) {
    // Here the commands come from standard input instead of a command file, and the first bad one
    // stops everything with status 1.
    auto r = e2e::run({build_path(), "-Y"}, "echo before\nnosuchcommand\necho after\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("before\n"), std::string::npos);
    EXPECT_NE(r.output.find("Tolvex command error in background execution"), std::string::npos);
    EXPECT_EQ(r.output.find("after"), std::string::npos);
}

TEST(InterpScripts, DirectoryCommands) {
    Script s;
    TempDir other;
    // BACK swaps with the previous directory, so the second one returns to the other directory,
    // and CDUP starts from there.
    auto r = s.run("cd " + other.path() + "\necho \\v(directory)\nback\necho \\v(directory)\n"
                   "back\necho \\v(directory)\ncdup\necho \\v(directory)\ncd /no/such/dir\n");
    // Keeps the final slash, as \v(directory) prints one: "/tmp/x" gives "/tmp/".
    std::string parent = other.path().substr(0, other.path().rfind('/') + 1);
    EXPECT_EQ(r.output.find(other.path() + "/\n" + s.dir.path() + "/\n" + other.path() + "/\n" +
                            parent + "\n"),
              0u)
        << r.output;
    EXPECT_NE(r.output.find("/no/such/dir"), std::string::npos) << r.output;
}

}  // namespace
