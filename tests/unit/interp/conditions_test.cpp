#include "interp/conditions.h"

#include "core/globals.h"
#include "interp/cmdfiles.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "interp/varcmds.h"
#include "interptest.h"
#include "parsetest.h"
#include "ptydriver.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <strings.h>

namespace {

TEST(Conditions, KeywordTablesAreSortedForTheLookup) {
    const struct {
        const keyword_entry *rows;
        int n;
    } tables[] = {{iftab, nif}, {asgtab, nasg}};
    for (const auto &t : tables)
        for (int i = 1; i < t.n; i++)
            EXPECT_LT(strcasecmp(t.rows[i - 1].word, t.rows[i].word), 0) << t.rows[i].word;
    EXPECT_EQ(nif, 61);
}

TEST(Conditions, ReferencesThatCanHaveAValue) {
    const struct {
        const char *text;
        int is;
    } cases[] = {
        {"\\%a", 1},        {"x\\%a", 1},        {"\\%", 0},         {"\\\\", 1},
        {"\\&a[1]", 1},     {"\\&a[1", 0},       {"\\&a", 0},        {"\\$(HOME)", 1},
        {"\\m(mac)", 1},    {"\\M(mac)", 1},     {"\\v(home)", 1},   {"\\v(home", 0},
        {"\\fcode(x)", 1},  {"\\Fcode(x)", 1},   {"\\f(x)", 0},      {"\\fcode", 0},
        {"plain", 0},       {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(chkvar(c.text), c.is) << c.text;
    EXPECT_EQ(chkvar(nullptr), 0);
}

// SET COUNT has no command yet: the count is put on the prompt level, which a command file
// copies when it is pushed.
class CountLoops : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        defbuiltinmacros();
    }
    std::string run(int n, const std::string &text) {
        count[0] = n;
        std::ofstream(dir.file("s.tv")) << text;
        parsetest::Capture out;
        EXPECT_EQ(dotake(dir.file("s.tv").c_str()), 1);
        while (tlevel > -1) parser(1);
        count[0] = 0;
        return out.text();
    }
    e2e::TempDir dir;
};

TEST_F(CountLoops, WhileCountRunsTheBodyCountTimes) {
    EXPECT_EQ(run(3, "while count { echo pass }\necho done\n"), "pass\npass\npass\ndone\n");
    EXPECT_EQ(run(0, "while count { echo pass }\necho done\n"), "done\n");
    EXPECT_EQ(run(2, "if count echo one\nif count echo two\nif count echo three\n"),
              "one\n");
}

}  // namespace
