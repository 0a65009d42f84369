#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/queries.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using parsetest::Capture;
using parsetest::Stdin;

namespace {

TEST(Queries, YesNo) {
    struct {
        const char *typed;
        int type, answer;
    } const cases[] = {
        {"y\n", 0, 1}, {"n\n", 0, 0}, {"ok\n", 0, 1}, {"q\n", 1, 2}, {"g\n", 2, 3},
        {"qu\n", 3, 2}, {"YES\n", 0, 1}, {"", 0, -4},
    };
    for (const auto &c : cases) {
        Stdin in(c.typed);
        Capture out;
        EXPECT_EQ(getyesno("Go on? ", c.type), c.answer) << c.typed;
    }
    cmsetp("Before> ");
    {   // empty answer asks again; text after the answer is refused and asked again
        Stdin in("\ny x\nmaybe\nn\n");
        Capture out;
        EXPECT_EQ(getyesno("Go on? ", 0), 0);
        const std::string o = out.text();
        EXPECT_NE(o.find(" Please respond; type '?' to see valid answers.\n"), std::string::npos);
        EXPECT_NE(o.find("?Not confirmed - x\n"), std::string::npos);
        EXPECT_NE(o.find("?No keywords match - maybe\n"), std::string::npos);
    }
    {
        Stdin in("");
        Capture out;
        EXPECT_EQ(getyesno("Go on? ", 0), -4);
    }
    EXPECT_STREQ(cmgetp(), "Before> ");
}

TEST(Queries, Messages) {
    {
        Capture out;
        EXPECT_EQ(uq_ok("Preface", "Text", 1), 1);
        EXPECT_EQ(out.text(), "Preface\nText\n");
    }
    {
        Capture out;
        EXPECT_EQ(uq_ok(nullptr, "Text", 2), -1);
        EXPECT_EQ(out.text(), "?Internal error: uq_ok()\n");
    }
    EXPECT_EQ(uq_ok(nullptr, nullptr, 1), -1);
    Stdin in("yes\n");
    Capture out;
    EXPECT_EQ(uq_ok(nullptr, "Sure? ", 3), 1);
}

TEST(Queries, TextAnswers) {
    char buf[32];
    {
        Stdin in("  an answer with blanks  \n");
        Capture out;
        EXPECT_EQ(uq_txt(nullptr, "Name: ", 1, nullptr, buf, sizeof buf, nullptr), 1);
        EXPECT_STREQ(buf, "an answer with blanks");
    }
    {
        Stdin in("hidden\n");
        Capture out;
        EXPECT_EQ(uq_txt(nullptr, "Password: ", 2, nullptr, buf, sizeof buf, nullptr), 1);
        EXPECT_STREQ(buf, "hidden");
        EXPECT_EQ(out.text().find("hidden"), std::string::npos);
    }
    EXPECT_EQ(uq_txt(nullptr, "x", 1, nullptr, nullptr, 5, nullptr), 0);
    char a[16], b[16];
    uq_textbox boxes[] = {{a, sizeof a, "User: ", 0, 1}, {b, sizeof b, "Pass: ", 0, 0}};
    Stdin in("me\nsecret\n");
    Capture out;
    EXPECT_EQ(uq_mtxt("Log in", nullptr, 2, boxes), 1);
    EXPECT_STREQ(a, "me");
    EXPECT_STREQ(b, "secret");
    EXPECT_EQ(uq_mtxt(nullptr, nullptr, 0, boxes), 0);
}

TEST(Queries, FileNames) {
    char tmpl[] = "/tmp/queriesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(chdir(tmpl), 0);
    if (std::FILE *f = std::fopen("only.txt", "w")) std::fclose(f);
    char name[256];
    {   // a wildcard is refused even when it matches one file
        Stdin in("only*\nonly.txt\n");
        Capture out;
        EXPECT_EQ(uq_file(nullptr, nullptr, 1, nullptr, nullptr, name, sizeof name), 1);
        EXPECT_STREQ(name, "only.txt");
        EXPECT_NE(out.text().find("?Wildcards not allowed\n"), std::string::npos);
    }
    {   // without a default the current directory and "newfile" are shown
        Stdin in("\n");
        Capture out;
        EXPECT_EQ(uq_file(nullptr, nullptr, 3, nullptr, nullptr, name, sizeof name), -1);
        const std::string o = out.text();
        EXPECT_NE(o.find("newfile]: "), std::string::npos);
        EXPECT_NE(o.find(" Please enter a filename.\n"), std::string::npos);
    }
    {
        Stdin in("out.txt\n");
        Capture out;
        EXPECT_EQ(uq_file(nullptr, "Save as", 3, nullptr, nullptr, name, sizeof name), 2);
        EXPECT_STREQ(name, "out.txt");
        EXPECT_EQ(uq_file(nullptr, "x", 9, nullptr, nullptr, name, sizeof name), -1);
    }
    ASSERT_EQ(chdir(old), 0);
    std::string cmd = std::string("rm -rf ") + tmpl;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
