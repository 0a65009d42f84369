// The prompted readers on a pipe: the answer's size, end of input, and the prompt after.
#include "interp/prompted.h"

#include "interp/lexer.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <string>

using parsetest::Capture;
using parsetest::Stdin;

namespace {

TEST(Prompted, AnswersAreCutToTheBufferAndThePromptComesBack) {
    cmsetp("Before> ");
    char buf[6];
    {
        Stdin in("abcdefghij\n\n");
        Capture out;
        EXPECT_EQ(readtext("Long: ", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "abcde");
        EXPECT_EQ(readpass(nullptr, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
    }
    EXPECT_STREQ(cmgetp(), "Before> ");
}

TEST(Prompted, EndOfInputGivesAnEmptyAnswerAtOnce) {
    char buf[16] = "stale";
    for (auto reader : {readtext, readpass}) {
        Stdin in("");
        Capture out;
        EXPECT_EQ(reader("Q: ", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
    }
}

}  // namespace
