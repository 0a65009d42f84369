// A file list from a text: names split at blanks, backslash codes, and the limit of the
// list (more names than it holds refuse the whole text, nothing written past its end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/filelist.h"
#include "core/globals.h"

namespace {

std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) v.push_back(msfiles[i]);
    return v;
}

TEST(Fnparse, SplitsAtBlanksAndDecodesBackslashes) {
    struct Case {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"a.txt b.txt", {"a.txt", "b.txt"}},
        {"  a.txt    b.txt  \t", {"a.txt", "b.txt"}},
        {"my\\ file.txt other", {"my file.txt", "other"}},
        {"tab\there", {"tab\there"}},
        {"\\65\\x42\\{67}.txt", {"ABC.txt"}},
        {"\\qx", {"qx"}},                 // no code: the character as it stands
        {"end\\", {"end\\"}},             // a trailing backslash stays
        {"", {}},
        {"   ", {}},
    };
    for (const Case &c : cases) {
        int n = fnparse(c.text);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        EXPECT_EQ(names(n), c.want) << c.text;
        EXPECT_STREQ(msfiles[n], "") << c.text;   // the end mark
        EXPECT_EQ(cmlist, msfiles);
    }
}

TEST(Fnparse, TheListHoldsAtMost1023Names) {
    std::string text;
    for (int i = 0; i < 1023; i++) text += "f" + std::to_string(i) + " ";
    ASSERT_EQ(fnparse(text.c_str()), 1023);
    EXPECT_STREQ(msfiles[1022], "f1022");
    EXPECT_STREQ(msfiles[1023], "");
    text += "one-too-many";
    EXPECT_EQ(fnparse(text.c_str()), -1);
}

}  // namespace
