// The program starts on a terminal, shows its banner and prompt, and leaves cleanly.
#include "ptydriver.h"
#include <gtest/gtest.h>

using namespace e2e;

TEST(Startup, BannerAndPromptThenExit) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(p.expect("Tolvex 8.0.206, 24 Oct 2002, for Linux"));
    EXPECT_TRUE(p.expect("Type ? or HELP for help."));
    EXPECT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Startup, EndOfInputLeaves) {
    auto r = run({build_path(), "-Y"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Tolvex 8.0.206"), std::string::npos);
}
