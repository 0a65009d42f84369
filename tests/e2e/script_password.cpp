// Password input on a terminal: the prompted reader and ASKQ show the prompt, echo nothing
// of the answer, write none of it to the debug log, and leave the next line echoed.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string secret = "Zq7-secret-word";

TEST(ScriptPassword, PromptedReaderHidesThePassword) {
    e2e::TempDir d;
    std::string log = d.file("debug.log");
    e2e::PtyProcess p({e2e::build_path("passprompt"), log, secret});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Name: ", 10000));
    p.sendline("Ann Example");
    EXPECT_TRUE(p.expect("name=[Ann Example]"));
    ASSERT_TRUE(p.expect("Password: "));
    p.sendline(secret);
    EXPECT_TRUE(p.expect("password matches"));
    // No prompt at all, and an answer longer than the buffer is cut to fit.
    p.sendline("0123456789");
    EXPECT_TRUE(p.expect("kept=[7]"));
    ASSERT_TRUE(p.expect("Again: "));
    p.sendline("shown");
    EXPECT_TRUE(p.expect("shown"));
    EXPECT_TRUE(p.expect("again=[shown] prompt=[Main> ]"));
    ASSERT_TRUE(p.expect("Last: "));
    p.sendline("");
    EXPECT_TRUE(p.expect("last=[]"));
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_EQ(p.output().find(secret), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("0123456"), std::string::npos) << p.output();
    std::string text = d.read("debug.log");
    EXPECT_NE(text.find("after the password"), std::string::npos) << text;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(text.find("0123456"), std::string::npos) << text;
}

TEST(ScriptPassword, AskqHidesTheAnswerFromScreenAndDebugLog) {
    e2e::TempDir d;
    // The expected value is put together from two halves, so that no command holds it.
    const std::string half1 = secret.substr(0, 6), half2 = secret.substr(6);
    d.write("main.tv", ".h1 = " + half1 + "\n.h2 = " + half2 +
                           "\naskq \\%p {Password: }\n"
                           "if equal \\%p \\m(h1)\\m(h2) echo answer matches\n");
    e2e::RunOptions o;
    o.cwd = d.path();
    e2e::PtyProcess p({e2e::build_path(), "-d", "-Y", "+", d.file("main.tv")}, o);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Password: ", 10000));
    p.sendline(secret);
    EXPECT_TRUE(p.expect("answer matches"));
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("echo visible again");
    EXPECT_TRUE(p.expect("echo visible again"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    EXPECT_EQ(p.output().find(secret), std::string::npos) << p.output();
    std::string text = d.read("debug.log");
    EXPECT_NE(text.find("askq"), std::string::npos) << text;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

}  // namespace
