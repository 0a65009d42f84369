#include "interp/conditions.h"

#include "interp/varcmds.h"

#include <gtest/gtest.h>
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

}  // namespace
