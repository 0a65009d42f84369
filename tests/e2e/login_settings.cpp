// SET LOGIN PASSWORD as a user types it and as a command file gives it: the password
// stays out of the recall history, the LEARN script and the debug log, and a refusal
// never repeats it.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string secret = "Lp7-kept-out";

TEST(LoginSettings, PasswordStaysOutOfHistoryLearnAndDebugLog) {
    e2e::TempDir d;
    e2e::RunOptions o;
    o.cwd = d.path();
    e2e::PtyProcess p({e2e::build_path(), "-d", "-Y"}, o);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    for (const std::string &line : {std::string("learn learned.tv"), "set login password " + secret,
                                    std::string("echo after the password"),
                                    std::string("learn /close"), std::string("show history")}) {
        p.sendline(line);
        ASSERT_TRUE(p.expect("Tolvex>")) << line << "\n" << p.output();
    }
    p.sendline("echo [\\v(password)]");
    ASSERT_TRUE(p.expect("[" + secret + "]")) << "the password was set\n" << p.output();
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
    std::string shown = p.output();
    size_t history = shown.find("show history");
    ASSERT_NE(history, std::string::npos);
    EXPECT_NE(shown.find("echo after the password", history), std::string::npos) << shown;
    const std::string listed = shown.substr(history, shown.find("echo [", history) - history);
    EXPECT_EQ(listed.find(secret), std::string::npos) << listed;
    std::string learned = d.read("learned.tv");
    EXPECT_NE(learned.find("echo after the password"), std::string::npos) << learned;
    EXPECT_EQ(learned.find(secret), std::string::npos) << learned;
    std::string log = d.read("debug.log");
    EXPECT_NE(log.find("echo after the password"), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos) << log;

    e2e::TempDir f;
    f.write("main.tv", "set login password " + secret + "\necho done\nset login password " +
                           secret + std::string(64, 'x') + "\n");
    e2e::RunOptions fo;
    fo.cwd = f.path();
    auto r = e2e::run({e2e::build_path(), "-d", "-Y", "+", f.file("main.tv")}, "", fo);
    EXPECT_NE(r.output.find("Sorry, too long"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(secret), std::string::npos) << r.output;
    std::string flog = f.read("debug.log");
    EXPECT_NE(flog.find("echo done"), std::string::npos) << flog;
    EXPECT_EQ(flog.find(secret), std::string::npos) << flog;
}

}  // namespace
