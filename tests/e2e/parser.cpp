// The parser as a user meets it at a terminal: editing keys, "?" help, completion,
// continuation lines, quoting, comments and recall, through a demonstration prompt.
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <string>

using namespace e2e;

namespace {

class Parser : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *f : {"alpha1.txt", "alpha2.txt", "beta.txt", "with blank.txt"})
            dir_.write(f, "x\n");
        RunOptions opt;
        opt.cwd = dir_.path();
        p_ = std::make_unique<PtyProcess>(std::vector<std::string>{build_path("parsedemo")}, opt);
        ASSERT_TRUE(p_->started());
        ASSERT_TRUE(p_->expect("Demo> ", 10000));
    }
    void TearDown() override {
        p_->sendline("exit");
        EXPECT_EQ(p_->wait_exit(10000), 0);
    }
    // Types a line and waits for what the command printed.
    bool line(const std::string &keys, const std::string &result) {
        p_->send(keys + "\r");
        return p_->expect(result, 10000) && p_->expect("Demo> ", 10000);
    }
    TempDir dir_;
    std::unique_ptr<PtyProcess> p_;
};

TEST_F(Parser, EditingKeys) {
    EXPECT_TRUE(line("echo abcX\x7f" "d", "text=[abcd]"));
    EXPECT_TRUE(line("echo abc\b\b\bxyz", "text=[xyz]"));
    EXPECT_TRUE(line("echo garbage\x15" "echo fresh", "text=[fresh]"));
    EXPECT_TRUE(line("echo one two\x17three", "text=[one three]"));
    // Erasing back into the command word makes the parser start the command again.
    EXPECT_TRUE(line("number\x7f\x7f\x7f\x7f\x7f\x7f" "echo redone", "text=[redone]"));
    EXPECT_TRUE(line("number 3+4*2", "number=[11]"));
}

TEST_F(Parser, HelpInColumns) {
    p_->send("?");
    EXPECT_TRUE(p_->expect(" Command, one of the following:\r\n", 10000));
    EXPECT_TRUE(p_->expect(" ask ", 10000));
    EXPECT_TRUE(p_->expect("Demo> ", 10000));
    p_->send("s?");
    EXPECT_TRUE(p_->expect(" secret", 10000));
    EXPECT_TRUE(p_->expect(" set", 10000));
    EXPECT_TRUE(p_->expect(" show", 10000));
    EXPECT_TRUE(p_->expect("Demo> s", 10000));
    EXPECT_TRUE(line("et recall ?", " Commands to keep"));
    p_->send("\x15");
    EXPECT_TRUE(line("copy /?", "/quiet"));
    p_->send("\x15");
    // "\?" is a literal question mark.
    EXPECT_TRUE(line("echo what\\?", "text=[what?]"));
}

TEST_F(Parser, CompletionAndBell) {
    p_->send("ec\x1b");
    EXPECT_TRUE(p_->expect("echo ", 10000));
    EXPECT_TRUE(line("hi", "text=[hi]"));
    p_->send("ex\t");   // Tab completes like Esc
    EXPECT_TRUE(p_->expect("exit ", 10000));
    p_->send("\x15");
    EXPECT_TRUE(p_->expect("\b \b", 10000));
    p_->send("s\x1b");  // ambiguous: beep, and the longest common prefix (none here)
    EXPECT_TRUE(p_->expect("\x07", 10000));
    p_->send("ho\x1b");
    EXPECT_TRUE(p_->expect("how ", 10000));
    p_->send("\x15");
    // A switch that takes a value completes with a colon; the value follows at once.
    p_->send("copy /ty\x1b");
    EXPECT_TRUE(p_->expect("/type:", 10000));
    EXPECT_TRUE(line("binary out.txt", "copy=[out.txt] type=[binary] quiet=[0]"));
}

TEST_F(Parser, ContinuationAndComments) {
    p_->send("echo first -\r");
    EXPECT_TRUE(line("second", "text=[first second]"));
    EXPECT_TRUE(line("echo kept \\-", "text=[kept \\-]"));
    EXPECT_TRUE(line("echo shown ; a comment", "text=[shown]"));
    EXPECT_TRUE(line("number 5 # another", "number=[5]"));
    EXPECT_TRUE(line("pick 12", "pick=[12]"));
    EXPECT_TRUE(line("pick neither", "?Not a number or valid keyword: \"neither\""));
    EXPECT_TRUE(line("number 5 6", "?Not confirmed - 6"));
}

TEST_F(Parser, BraceBlockIsOneCommand) {
    p_->send("echo {\r");
    p_->send("inner\r");
    p_->send("\r");   // an empty line inside the block is ignored
    EXPECT_TRUE(line("}", "text=[{ inner,}]"));
}

TEST_F(Parser, FileNames) {
    p_->send("file al\x1b");   // two names share "alpha": extended, and a beep
    EXPECT_TRUE(p_->expect("pha", 10000));
    EXPECT_TRUE(p_->expect("\x07", 10000));
    p_->send("?");
    EXPECT_TRUE(p_->expect(", one of the following:", 10000));
    EXPECT_TRUE(p_->expect("alpha1.txt", 10000));
    EXPECT_TRUE(p_->expect("alpha2.txt", 10000));
    EXPECT_TRUE(p_->expect("Demo> file alpha", 10000));
    EXPECT_TRUE(line("*", "file=[alpha*] several=[1]"));
    p_->send("file be\x1b");   // unique: the whole name and a blank
    EXPECT_TRUE(p_->expect("ta.txt ", 10000));
    EXPECT_TRUE(line("", "file=[beta.txt] several=[0]"));
    p_->send("file wi\x1b");   // a name with a blank is completed in quotes
    EXPECT_TRUE(p_->expect("\"with blank.txt\" ", 10000));
    EXPECT_TRUE(line("", "file=[with blank.txt] several=[0]"));
    p_->send("file {wi\x1b");   // or in braces when the user began with one
    EXPECT_TRUE(p_->expect("{with blank.txt} ", 10000));
    EXPECT_TRUE(line("", "file=[with blank.txt] several=[0]"));
    EXPECT_TRUE(line("file nomatch*", "?No files match - nomatch*"));
    // A chain's first alternative fails on "?": the next one shows its help.
    p_->send("copy /zz?");
    EXPECT_TRUE(p_->expect(" Output file", 10000));
    p_->send("\x15");
}

TEST_F(Parser, CommandTooLong) {
    p_->send("echo " + std::string(32763 - 5, 'x'));
    p_->drain(200);
    p_->send("y");
    EXPECT_TRUE(p_->expect("?Command too long, maximum length: 32763.", 20000));
}

TEST_F(Parser, Recall) {
    EXPECT_TRUE(line("echo one", "text=[one]"));
    EXPECT_TRUE(line("echo two", "text=[two]"));
    EXPECT_TRUE(line("echo two", "text=[two]"));
    p_->send("\x10");   // Ctrl-P: the newest
    EXPECT_TRUE(p_->expect("Demo> echo two", 10000));
    p_->send("\x10");   // the one before: "echo two" was recorded once
    EXPECT_TRUE(p_->expect("Demo> echo one", 10000));
    p_->send("\x0e");   // Ctrl-N: forward again
    EXPECT_TRUE(p_->expect("Demo> echo two", 10000));
    EXPECT_TRUE(line("", "text=[two]"));
    p_->send("\x1b[A");   // up arrow
    EXPECT_TRUE(p_->expect("Demo> echo two", 10000));
    p_->send("\x1b[A");
    EXPECT_TRUE(line("", "text=[one]"));
    // Commands kept out of recall are not offered again.
    EXPECT_TRUE(line("secret hush", "text=[hush]"));
    EXPECT_TRUE(line("history", " echo one\r\n echo two\r\n echo one\r\n history\r\n"));
    // The ring size follows its setting and a new size empties it.
    EXPECT_TRUE(line("set recall 2", ""));
    for (const char *c : {"echo a", "echo b", "echo c"}) EXPECT_TRUE(line(c, "text="));
    EXPECT_TRUE(line("history", " echo c\r\n history\r\n"));
}

TEST_F(Parser, YesNoQuestion) {
    p_->sendline("ask");
    EXPECT_TRUE(p_->expect("Sure? ", 10000));
    p_->send("?");
    EXPECT_TRUE(p_->expect(" no ", 10000));
    EXPECT_TRUE(p_->expect("Sure? ", 10000));
    EXPECT_TRUE(line("y", "answer=[1]"));
}

}  // namespace
