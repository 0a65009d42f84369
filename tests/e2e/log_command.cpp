// The LOG command from a script and at the prompt: the debug, transaction and session
// logs appear with their headers, APPEND keeps what an earlier run wrote, NEW does not.
#include "ptydriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct Script {
    TempDir dir;
    e2e::RunResult run(const std::string &text) {
        dir.write("main.tv", text);
        RunOptions o;
        o.cwd = dir.path();
        return e2e::run({build_path(), "-Y", "+", dir.file("main.tv")}, "", o);
    }
};

TEST(LogCommand, ScriptOpensTheLogsAndAppendKeepsEarlierRuns) {
    Script s;
    const std::string d = s.dir.path();
    const std::string first = "log debugging " + d + "/d.log\n"
                              "if fail exit 1\n"
                              "log transactions " + d + "/t.log\n"
                              "if fail exit 2\n"
                              "log session " + d + "/s.log\n"
                              "if fail exit 3\n"
                              "echo opened\n"
                              "exit\n";
    auto r = s.run(first);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "opened\n");
    std::string dbg = s.dir.read("d.log"), tra = s.dir.read("t.log");
    EXPECT_EQ(dbg.rfind("Debug Log [Tolvex ", 0), 0u) << dbg;
    EXPECT_NE(dbg.find("\nActive connection: [none]\n"), std::string::npos) << dbg;
    // The debug log was open while the later commands ran.
    EXPECT_NE(dbg.find("log transactions " + d + "/t.log"), std::string::npos) << dbg;
    EXPECT_EQ(tra.rfind("Transaction Log: Tolvex ", 0), 0u) << tra;
    EXPECT_EQ(access(s.dir.file("s.log").c_str(), F_OK), 0);

    const std::string earlier = tra;
    r = s.run("log debugging " + d + "/d.log new\n"
              "log transactions " + d + "/t.log append\n"
              "exit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(s.dir.read("d.log"), "Debug Log [Tolvex "), 1u);
    tra = s.dir.read("t.log");
    EXPECT_EQ(count(tra, "Transaction Log: Tolvex "), 2u) << tra;
    EXPECT_EQ(tra.rfind(earlier, 0), 0u) << tra;
}

TEST(LogCommand, ErrorsAreReportedAndFailTheCommand) {
    Script s;
    auto r = s.run("log\n"
                   "log session s.log sideways\n"
                   "log debugging /nonexistent-dir/x.log\n"
                   "if fail echo failed\n");
    EXPECT_NE(r.output.find("?Type of log required\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("?No keywords match - sideways\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("?/nonexistent-dir/x.log - "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("failed\n"), std::string::npos) << r.output;
    EXPECT_NE(access(s.dir.file("s.log").c_str(), F_OK), 0);
}

TEST(LogCommand, AtThePromptTheDefaultNameGoesIntoTheCurrentDirectory) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("log session");
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("log debugging");
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_EQ(access(dir.file("session.log").c_str(), F_OK), 0);
    EXPECT_EQ(dir.read("debug.log").rfind("Debug Log [Tolvex ", 0), 0u);
}

}  // namespace
