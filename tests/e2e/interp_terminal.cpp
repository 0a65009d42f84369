// The command loop at a terminal: the prompt, an interrupted command file with its
// "on_ctrlc" hook, and a failed command offered again for editing without what was typed
// after the field that failed.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

TEST(InterpTerminal, ThePromptShowsTheCurrentDirectory) {
    RunOptions o;
    o.cwd = "/usr";
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("(/usr/) Tolvex>", 10000));
    p.sendline("cd /");
    EXPECT_TRUE(p.expect("(/) Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(InterpTerminal, CtrlCUnwindsACommandFileAndRunsTheHookOnce) {
    TempDir dir;
    // Long enough to be still running when the interrupt comes.
    std::string text = "echo started\ntake inner.tv\n";
    std::string comments;
    for (int i = 0; i < 2000000; i++) comments += "#\n";
    dir.write("inner.tv", "echo inner\n" + comments + "echo finished\n");
    dir.write("long.tv", text);
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("define on_ctrlc echo caught at \\v(cmdlevel)");
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("take long.tv");
    ASSERT_TRUE(p.expect("inner", 10000));
    p.interrupt();
    EXPECT_TRUE(p.expect("^C...", 10000));
    EXPECT_TRUE(p.expect("caught at 3", 10000)) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("echo back at \\v(cmdlevel) [\\m(on_ctrlc)]");
    EXPECT_TRUE(p.expect("back at 0 []", 10000));
    // The hook was deleted when it had run: a second interrupt only unwinds.
    p.sendline("take long.tv");
    ASSERT_TRUE(p.expect("inner", 10000));
    p.interrupt();
    EXPECT_TRUE(p.expect("^C...", 10000));
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("echo level \\v(cmdlevel)");
    EXPECT_TRUE(p.expect("level 0", 10000));
    EXPECT_EQ(p.output().find("caught", p.output().find("back at 0")), std::string::npos);
    EXPECT_EQ(p.output().find("finished"), std::string::npos);
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(InterpTerminal, AFailedCommandIsOfferedAgainWithoutItsLastWord) {
    TempDir dir;
    dir.write("ok.tv", "echo took it\n");
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("take nosuchfile.tv");
    ASSERT_TRUE(p.expect("nosuchfile.tv"));
    ASSERT_TRUE(p.expect("Tolvex>take ")) << p.output();
    p.sendline("ok.tv");
    EXPECT_TRUE(p.expect("took it"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// A whole line arrives at once (pasted): the word after the refused one must not become
// the retried command's next word, and a line typed ahead after a failed line runs as typed.
TEST(InterpTerminal, WhatWasTypedAfterTheFailingFieldIsNotRun) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set file type binary");
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.send("set file type zzz text\r");
    ASSERT_TRUE(p.expect("No keywords match - zzz"));
    ASSERT_TRUE(p.expect("Tolvex>set file type ")) << p.output();
    p.send("\x15");    // erase the offered text
    p.sendline("echo <\\v(ftype)>");
    EXPECT_TRUE(p.expect("<binary>")) << p.output();
    p.send("set file type zzz\recho <next line ran>\r");
    EXPECT_TRUE(p.expect("<next line ran>")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace
