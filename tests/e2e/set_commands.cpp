// SET and SHOW as a user types them or a script runs them: CD's path and home, the locus,
// SET ROOT and SHOW SEXPRESSION, the result rules a script tests, and the server password
// kept out of history and logs.
#include "ptydriver.h"
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using e2e::ScriptRun;

TEST(SetCommands, CdPathAndHomeApplyToCd) {
    ScriptRun s;
    std::string top = s.dir.file("top");
    mkdir(top.c_str(), 0755);
    mkdir((top + "/deep").c_str(), 0755);
    mkdir(s.dir.file("home2").c_str(), 0755);
    auto r = s.run("set cd home " + s.dir.file("home2") +
                   "\ncd\necho [\\v(directory)]\n"
                   "set cd path " + top +
                   "\ncd deep\necho [\\v(directory)]\n"
                   "lcd " + s.dir.path() + "\necho [\\v(directory)]\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[" + s.dir.file("home2") + "/]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[" + top + "/deep/]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[" + s.dir.path() + "/]"), std::string::npos) << r.output;
}

// A setting that keeps success leaves IF FAILURE true after a failed command; others set it.
TEST(SetCommands, KeepsSuccessForScripts) {
    ScriptRun s;
    auto r = s.run("set block-check 7\n"
                   "set destination disk\nif failure echo still failing\n"
                   "set window 5\nif success echo now succeeding\n"
                   "set transfer bell off\nif success echo still succeeding\n");
    EXPECT_NE(r.output.find("still failing"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("now succeeding"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("still succeeding"), std::string::npos) << r.output;
}

// SET ROOT confines the file commands to a directory, as CHROOT does: names above it are
// off limits, shell access ends, SHOW FILE names the root; a name that is not a directory
// fails and changes nothing.
TEST(SetCommands, SetRootConfinesFilesAndShowFileNamesIt) {
    ScriptRun s;
    const std::string jail = s.dir.file("jail");
    mkdir(jail.c_str(), 0755);
    s.dir.write("outside.txt", "outside-text\n");
    s.dir.write("jail/inside.txt", "inside-text\n");
    auto r = s.run("set root " + s.dir.file("outside.txt") + "\necho bad=\\v(status)\n"
                   "set root nosuchdir\necho none=\\v(status)\n"
                   "! echo shell-before\n"
                   "set root " + jail + "\necho good=\\v(status)\n"
                   "show file\n"
                   "type inside.txt\n"
                   "type " + s.dir.file("outside.txt") + "\necho outside=\\v(status)\n"
                   "cd ..\necho up=\\v(status)\n"
                   "! echo shell-after\necho shell=\\v(status)\n");
    EXPECT_NE(r.output.find("bad=1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("none=1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("shell-before"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("good=0\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" Root set:                " + jail + "/\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("inside-text"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("outside-text"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("outside=1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("?Off limits: \"..\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("up=1\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("shell-after"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("shell=1\n"), std::string::npos) << r.output;
}

// SHOW SEXPRESSION: the settings, then the last S-expression and its value once one ran.
TEST(SetCommands, ShowSexpressionReportsTheLastOne) {
    ScriptRun s;
    auto r = s.run("set sexpression depth-limit 77\nshow sexpression\n(* 6 (+ 3 4))\n"
                   "show sexpression\necho st=\\v(status)\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" sexpression depth-limit: 77\n\n maximum depth reached:   0\n"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" last sexpression:        (none)\n last value:              (none)\n"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" last sexpression:        (* 6 (+ 3 4))\n last value:              42\n"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("st=0\n"), std::string::npos) << r.output;
}

TEST(SetCommands, ShowReportsBuiltSoFar) {
    ScriptRun s;
    auto r = s.run("set prefixing all\nshow control-prefixing\nshow double/ignore\nshow\n");
    EXPECT_NE(r.output.find("control quote = 35"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("   15: 1    31: 1   127: 1  143: 1   159: 1   255: 1"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("SET SEND DOUBLE characters:\n (none)"), std::string::npos);
    EXPECT_NE(r.output.find("Show what?"), std::string::npos);
}

const std::string secret = "Pw9-not-for-logs";

TEST(SetCommands, ServerPasswordStaysOutOfHistoryAndDebugLog) {
    e2e::TempDir d;
    e2e::RunOptions o;
    o.cwd = d.path();
    e2e::PtyProcess p({e2e::build_path(), "-d", "-Y"}, o);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set server login alice " + secret);
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("echo after the login");
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("show history");
    EXPECT_TRUE(p.expect("echo after the login"));
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    std::string shown = p.output();
    size_t history = shown.find("show history");
    ASSERT_NE(history, std::string::npos);
    EXPECT_EQ(shown.find(secret, history), std::string::npos) << shown;
    std::string log = d.read("debug.log");
    EXPECT_NE(log.find("echo after the login"), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;

    // From a command file the line is kept out of the debug log too.
    e2e::TempDir f;
    f.write("main.tv", "set server login bob " + secret + "\necho done\n");
    e2e::RunOptions fo;
    fo.cwd = f.path();
    auto r = e2e::run({e2e::build_path(), "-d", "-Y", "+", f.file("main.tv")}, "", fo);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string flog = f.read("debug.log");
    EXPECT_NE(flog.find("echo done"), std::string::npos) << flog;
    EXPECT_EQ(flog.find(secret), std::string::npos) << flog;
}

}  // namespace
