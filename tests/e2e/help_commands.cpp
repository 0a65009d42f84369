// HELP as users read it: function names in every form, a help file that answers every
// topic, the extended options from a command file, and the pager at a terminal.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::ScriptRun;

namespace {

TEST(Help, FunctionNamesInEveryForm) {
    ScriptRun s;
    auto r = s.run("help function index\n"
                   "help function \\findex(\n"
                   "help function findex\n"
                   "help function Findex(a,b)\n"
                   "help function nosuch\n");
    const std::string index = "\n\\findex(s1,s2[,n])\n  s1 = string to look for; s2 = string to "
                              "look in; n = starting position.\nReturns number:\n  The position "
                              "of the leftmost s1 in s2 (1 = first), or 0.\n  Also see "
                              "\\frindex().\n";
    EXPECT_EQ(r.output, index + index + index + index +
                            s.failed("?No such function - \"nosuch\"", 5));
}

TEST(Help, AHelpFileAnswersEveryTopic) {
    ScriptRun s;
    s.dir.write("ours.txt", "our own help\n");
    RunOptions o;
    o.cwd = s.dir.path();
    auto r = e2e::run({build_path(), "-Y", "--helpfile:" + s.dir.file("ours.txt"), "-C",
                       "help set line, help, help nosuchtopic at all, exit"},
                      "", o);
    EXPECT_EQ(r.output, "our own help\nour own help\nour own help\n");
    EXPECT_EQ(r.status, 0);
}

// The extended options' texts are there for a command file given on the command line
// (which runs before the interactive part of start-up), one option or all of them.
TEST(Help, ExtendedOptionsFromACommandFile) {
    ScriptRun s;
    auto r = s.run("help extended-options helpfile\necho ==\nhelp extended-options\nexit\n");
    const std::string helpfile = "--helpfile:<filename>\n   File containing custom info for HELP "
                                 "command\n\n";
    EXPECT_EQ(r.output.substr(0, helpfile.size() + 1), "\n" + helpfile) << r.output;
    size_t all = r.output.find("==\n");
    ASSERT_NE(all, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n--anonymous:{on,off} [ZTVD only]\n   Whether to allow anonymous "
                            "ZTVD logins\n\n", all), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(helpfile, all), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0);
}

// At a terminal of 16 rows INTRO (20 lines) stops after its 13th line; the rest follows
// the answer, and HELP goes back to the prompt.
TEST(Help, PagedAtATerminal) {
    RunOptions o;
    o.rows = 16;
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("intro");
    ASSERT_TRUE(p.expect("Basic commands: HELP, EXIT"));
    ASSERT_TRUE(p.expect("more? "));
    EXPECT_EQ(p.pending().find("A serial connection"), std::string::npos);
    p.send(" ");
    EXPECT_TRUE(p.expect("Read further: HELP and a command"));
    EXPECT_TRUE(p.expect("Tolvex>"));
    p.sendline("help set q8flag");
    EXPECT_TRUE(p.expect("Not available - \"help set q8flag\""));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

}  // namespace
