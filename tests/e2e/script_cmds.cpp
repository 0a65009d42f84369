// The script commands as scripts use them: WRITE to the screen and the error stream,
// EVALUATE, TAKE with arguments on a path that holds command-language characters, STOP,
// DATE, APC, the command-line command, and the recursive prompt with CONTINUE.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::ScriptRun;

namespace {

TEST(ScriptCmds, WriteToTheScreenAndTheErrorStream) {
    ScriptRun s;
    s.dir.write("main.tv", "write screen {one }\n"
                           "writeln sys$output two\n"
                           "writeln screen\n"
                           "write error to-err\n"
                           "writeln error {, line}\n"
                           "write file nope\n"
                           "status\n"
                           "write\n");
    // stderr goes to its own file, so the two streams can be told apart.
    e2e::RunOptions o;
    o.cwd = s.dir.path();
    auto r = e2e::run({"/bin/sh", "-c", "'" + build_path() + "' -Y + main.tv 2>err.txt"}, "", o);
    EXPECT_EQ(r.output, "one two\n\n?File or log not open\n FAILURE\n?Write to what?\n");
    EXPECT_EQ(s.dir.read("err.txt"), "to-err, line\n");
}

TEST(ScriptCmds, Evaluate) {
    ScriptRun s;
    auto r = s.run("evaluate \\%a 2+3\n"
                   "echo [\\%a]\n"
                   "evaluate \\%a 2+\n"
                   "status\n"
                   "echo [\\%a]\n"
                   "declare \\&r[2]\n"
                   "evaluate \\&r[2] \\%a*3\n"
                   "evaluate total \\&r[2]-1\n"
                   "echo [\\&r[2]] [\\m(total)]\n"
                   "define \\%n total2\n"
                   "_evaluate \\%n 6/2\n"
                   "echo [\\m(total2)]\n"
                   "evaluate \\&r[9] 1\n"
                   "evaluate\n");
    EXPECT_EQ(r.output, "[5]\n FAILURE\n[5]\n[15] [14]\n[3]\n" +
                            s.failed("?Array not declared or subscript out of range", 13) +
                            s.failed("?Variable name required", 14));
}

// The file name reaches the command file as parsed: commas, braces and backslashes in
// it are not read as commands.  Its arguments are the TAKE arguments.
TEST(ScriptCmds, TakeWithArgumentsOnAnAwkwardPath) {
    ScriptRun s;
    ASSERT_EQ(mkdir(s.dir.file("we,ird{x}").c_str(), 0700), 0);
    const char *show = "echo in [\\%1] [\\%2] argc=\\v(argc) level \\v(cmdlevel)\n";
    s.dir.write("we,ird{x}/s\\q.tv", show);
    s.dir.write("plain.tv", show);
    auto r = s.run("take we,ird\\\\{x\\\\}/s\\\\\\\\q.tv one {two three}\n"
                   "echo back \\v(cmdlevel) [\\%1]\n"
                   "take we,ird\\\\{x\\\\}/s\\\\\\\\q.tv\n"
                   "define mymac take plain.tv\n"
                   "mymac p q\n");
    // Without arguments the file sees those of the level that called it.
    EXPECT_EQ(r.output, "in [one] [two three] argc=3 level 3\nback 1 []\nin [] [] argc=1 level 2\n"
                        "in [p] [q] argc=3 level 3\n");
}

// Neither a missing name nor a directory is looked for along the search path.
TEST(ScriptCmds, TakeRefusesNoNameAndADirectory) {
    ScriptRun s;
    ASSERT_EQ(mkdir(s.dir.file("adir").c_str(), 0700), 0);
    auto r = s.run("take\nstatus\ntake adir\nstatus\n");
    EXPECT_EQ(r.output, s.failed("?A file name is required", 1) + " FAILURE\n" +
                            s.failed("?Can't execute a directory - \"adir\"", 3) + " FAILURE\n");
}

TEST(ScriptCmds, StopStatusDateAndApc) {
    ScriptRun s;
    s.dir.write("sub.tv", "define mymac { stop 0 {stopping now}, echo not reached }\n"
                          "mymac\necho not reached\n");
    auto r = s.run("fail\n"
                   "status\n"
                   "status\n"
                   "date {20240102 03:04:05}\n"
                   "apc hello\n"
                   "take sub.tv\n"
                   "echo not reached\n");
    EXPECT_EQ(r.output, " FAILURE\n FAILURE\n20240102 03:04:05\n\033_hello\033\\stopping now\n");
}

TEST(ScriptCmds, CommandLineCommand) {
    ScriptRun s;
    auto r = s.run("tolvex -h\necho after \\v(cmdlevel)\n");
    EXPECT_NE(r.output.find("Usage: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("after 1\n"), std::string::npos) << r.output;
}

TEST(ScriptCmds, PromptAndContinue) {
    e2e::TempDir dir;
    dir.write("p.tv", "echo before\nprompt Inner>\necho resumed at \\v(cmdlevel)\n");
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("take p.tv");
    ASSERT_TRUE(p.expect("(Recursive command prompt: Resume script with CONTINUE, STOP to stop...)",
                         10000));
    ASSERT_TRUE(p.expect("Inner>", 10000)) << p.output();
    p.sendline("echo typed at \\v(cmdlevel)");
    EXPECT_TRUE(p.expect("typed at 2", 10000));
    ASSERT_TRUE(p.expect("Inner>", 10000));
    p.sendline("continue");
    EXPECT_TRUE(p.expect("resumed at 1", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// The command stack holds levels 0..183: the PROMPT that would push level 184 is refused
// and changes nothing.
TEST(ScriptCmds, PromptAtTheTopOfTheStack) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    std::string keys;
    for (int i = 0; i < 184; i++) keys += "prompt\r";
    p.send(keys);
    ASSERT_TRUE(p.expect("?Command stack overflow: 184", 20000)) << p.pending();
    p.sendline("echo at \\v(cmdlevel)");
    EXPECT_TRUE(p.expect("at 183", 10000));
    p.sendline("stop");
    p.sendline("echo at \\v(cmdlevel)");
    EXPECT_TRUE(p.expect("at 0", 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace
