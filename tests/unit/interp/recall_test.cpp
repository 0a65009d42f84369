#include "core/debuglog.h"
#include "interp/fields.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "interp/recall.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using parsetest::Capture;

namespace {

// Offers a command to the ring as the lexer does when a line is entered.
void enter(const char *text) {
    cmini(0);
    addcmd(text);
}

// The command loop turns recall on at every prompt; questions turn it off.
class Recall : public ::testing::Test {
  protected:
    void SetUp() override { on_recall = 1; }
};

std::string history() {
    Capture out;
    cmhistory();
    return out.text();
}

TEST_F(Recall, RingKeepsTheLastCommandsOnce) {
    cmrini(3);
    for (const char *c : {"one", "two", "two", "three", "four"}) enter(c);
    EXPECT_EQ(history(), " two\n three\n four\n");
    EXPECT_STREQ(cmgetcmd("th"), "three");
    EXPECT_STREQ(cmgetcmd("T*E"), "three");
    EXPECT_EQ(cmgetcmd("zz"), nullptr);
    // A command from a command file is not recorded, unless forced.
    xcmdsrc = 1;
    enter("from a file");
    cmaddnext();
    addcmd("four");
    xcmdsrc = 0;
    EXPECT_EQ(history(), " three\n four\n four\n");
    // Changing the capacity empties the ring.
    cmrini(10);
    EXPECT_EQ(history(), "");
    EXPECT_EQ(rlast, -1);
}

TEST_F(Recall, BackAndForward) {
    cmrini(10);
    for (const char *c : {"first", "second", "third"}) enter(c);
    cmini(0);
    Capture out;
    EXPECT_EQ(cmrecall_back(), -1);
    EXPECT_STREQ(cmdbuf, "third");
    EXPECT_EQ(cmrecall_back(), -1);
    EXPECT_STREQ(cmdbuf, "second");
    EXPECT_EQ(cmrecall_forward(), -1);
    EXPECT_STREQ(cmdbuf, "third");
    EXPECT_EQ(cmrecall_forward(), 0);   // nothing newer: the lexer beeps
    cmrini(10);
    EXPECT_EQ(cmrecall_back(), 0);      // empty ring
}

TEST_F(Recall, KeptOutCommandsAreNotLogged) {
    char tmpl[] = "/tmp/recalllogXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_GT(debopn(tmpl, 0), 0);
    cmrini(5);
    enter("set password secret");
    cmini(0);
    no_recall = 1;
    addcmd("login secret");
    enter("echo visible");
    debopn("", 0);
    doclslog(0);
    std::ifstream in(tmpl);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(tmpl);
    const std::string log = ss.str();
    EXPECT_NE(log.find("(not logged)"), std::string::npos);
    EXPECT_EQ(log.find("login secret"), std::string::npos);
    EXPECT_NE(log.find("echo visible"), std::string::npos);
    EXPECT_EQ(history(), " set password secret\n echo visible\n");
}

// A password inside a field is known only once the line is whole: the line is still kept
// out.
TEST_F(Recall, ALineCarryingAUrlPasswordIsNotRecorded) {
    cmrini(5);
    no_recall = 0;
    enter("http get http://alice:Pw-77@127.0.0.1/x");
    enter("http get http://127.0.0.1/x");
    EXPECT_EQ(history(), " http get http://127.0.0.1/x\n");
}

TEST_F(Recall, SaveHistory) {
    cmrini(5);
    for (const char *c : {"a", "b"}) enter(c);
    char tmpl[] = "/tmp/histXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(savhistory(tmpl, 0), 1);
    EXPECT_EQ(savhistory(tmpl, 1), 1);
    std::ifstream in(tmpl);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(tmpl);
    EXPECT_EQ(ss.str(), "a\nb\na\nb\n");
    Capture out;
    EXPECT_EQ(savhistory("/nonexistent/dir/file", 0), 0);
    EXPECT_NE(out.text().find("/nonexistent/dir/file"), std::string::npos);
}

TEST_F(Recall, ParserStateStack) {
    parsetest::command("outer words here\n");
    char *s;
    ASSERT_EQ(cmfld("", "", &s, nullptr), 0);
    ASSERT_EQ(cmpush(), 0);
    parsetest::command("inner\n");
    ASSERT_EQ(cmfld("", "", &s, nullptr), 1);
    EXPECT_STREQ(s, "inner");
    EXPECT_EQ(cmpop(), -1);
    ASSERT_EQ(cmfld("", "", &s, nullptr), 0);
    EXPECT_STREQ(s, "words");
    // 64 levels at most; popping an empty stack fails.
    int pushed = 0;
    while (cmpush() == 0) pushed++;
    EXPECT_EQ(pushed, CMDDEP + 1);
    while (cmpop() >= 0) {}
    EXPECT_EQ(cmpop(), -1);
}

}  // namespace
