// The command table: order, uniqueness, and the lookups that depend on them.
#include "interp/cmdtab.h"
#include "interp/cmdcodes.h"

#include <gtest/gtest.h>
#include <strings.h>

TEST(CmdTab, SortedUniqueAndEndRow) {
    for (int i = 1; i < ncmd; i++)
        EXPECT_LT(strcasecmp(cmdtab[i - 1].word, cmdtab[i].word), 0)
            << cmdtab[i - 1].word << " / " << cmdtab[i].word;
    EXPECT_STREQ(cmdtab[ncmd].word, "");
    for (int i = 0; i < ncmd; i++) {
        EXPECT_GE(cmdtab[i].value, 0);
        EXPECT_LT(cmdtab[i].value, NCMDCODES);
    }
}

// The dispatcher gates a command by its code, so a token or synonym must not differ from
// the word in the shell, connection and host-command flags.
TEST(CmdTab, RowsOfOneCodeAgreeOnGateFlags) {
    const int gates = KW_NOPUSH | KW_NOLOCAL | CM_HOST;
    int seen[NCMDCODES];
    for (int &f : seen) f = -1;
    for (int i = 0; i < ncmd; i++) {
        int &f = seen[cmdtab[i].value];
        if (f < 0) f = cmdtab[i].flags & gates;
        EXPECT_EQ(cmdtab[i].flags & gates, f) << cmdtab[i].word;
    }
}

TEST(CmdTab, LookupOfWordsAndAbbreviations) {
    struct { const char *word; int code; } cases[] = {
        {"fo", XXFOR},     {"co", XXCOPY},    {"c", XXCONNECT}, {"echo", XXECHO},
        {"ec", XXECHO},    {"help", XXHELP},  {"HELP", XXHELP}, {"q", XXQUIT},
        {"def", XXDEFINE}, {"take", XXTAKE},  {"e", XXEXIT},    {"(", XXSEXP},
        {"xecho", XXXECHO}, {"{", XXBLOCK},   {"_define", XXUDEFINE},
    };
    for (auto &c : cases) {
        int x = -1;
        EXPECT_EQ(lookup(cmdtab, c.word, ncmd, &x), c.code) << c.word;
    }
    int x = -1;
    EXPECT_EQ(lookup(cmdtab, "de", ncmd, &x), -2);          // debug, declare, decrement...
    EXPECT_EQ(lookup(cmdtab, "nosuchword", ncmd, &x), -1);
}

TEST(CmdTab, TokensMapToTheirCodes) {
    for (const char *t = toktab; *t; t++) {
        EXPECT_GE(tokcode(*t), 0) << *t;
        if (*t == ';') continue;                            // ";" has no row of its own
        int x = -1;
        char w[2] = {*t, 0};
        EXPECT_EQ(lookup(cmdtab, w, ncmd, &x), tokcode(*t)) << *t;
    }
    EXPECT_EQ(tokcode('a'), -1);
}
