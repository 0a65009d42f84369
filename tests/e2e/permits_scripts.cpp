// SAVE KEYMAP read back by TAKE to the same key map, and CHECK and DISABLE as scripts use
// them.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

// Text with no newline comes back whole, since npos + 1 wraps to 0.
std::string body(const std::string &saved) {   // without the dated first line
    return saved.substr(saved.find('\n') + 1);
}

TEST(SaveKeymap, TakeRestoresTheSameMap) {
    ScriptRun s;
    // The clear between the first save and TAKE matters: without it two.tsc would match one.tsc
    // even if TAKE restored nothing.
    auto r = s.run("set key \\100 {a b;c}\n"
                   "set key \\7 \\{27}\n"
                   "set key \\200 \\{92}x\n"
                   "save keymap one.tsc\n"
                   "set key clear\n"
                   "save keymap empty.tsc\n"
                   "take one.tsc\n"
                   "save keymap two.tsc\n"
                   "save keymap .\n");
    // The 9 is the place in the script of "save keymap .", its last command.
    EXPECT_EQ(r.output, s.failed("?Sorry, . is a directory name", 9));
    const std::string one = s.dir.read("one.tsc");
    // The blank and semicolon typed inside braces are expected back as \{32} and \{59}, without
    // the braces.
    EXPECT_NE(one.find("set key \\100 a\\{32}b\\{59}c\n"), std::string::npos) << one;
    EXPECT_NE(one.find("set key \\7 \\{27}\n"), std::string::npos) << one;
    // The \200 mapping is covered only by this comparison.
    EXPECT_EQ(body(s.dir.read("two.tsc")), body(one));
    EXPECT_EQ(body(s.dir.read("empty.tsc")),
              "; Clear previous keyboard mappings \nset key clear\n\n\n; End\n");
}

TEST(CheckAndDisable, InAScript) {
    ScriptRun s;
    auto r = s.run("set quiet off\n"
                   "check ftp\nstatus\n"
                   "check ssh\nstatus\n"
                   "disable enable\n"
                   "enable enable\n"
                   "disable get\n"
                   "enable get\n"
                   "status\n");
    // This matches either CHECK's status, so it does not tell which one succeeded.
    EXPECT_NE(r.output.find(" SUCCESS\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("?Sorry, DISABLE ENABLE can not be undone"), std::string::npos);
    EXPECT_NE(r.output.find("?Sorry, ENABLE is disabled"), std::string::npos);
    // Matching at the end ties FAILURE to the last status, after "enable get"; a plain search
    // could find an earlier one.
    EXPECT_TRUE(r.output.ends_with(" FAILURE\n")) << r.output;
}

}  // namespace
