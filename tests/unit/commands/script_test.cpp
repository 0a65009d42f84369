// The keyword tables of the script commands: the lookup relies on their order.
#include "commands/handlers.h"
#include "interp/arraycmds.h"
#include "core/keywords.h"

#include <gtest/gtest.h>
#include <strings.h>

namespace {

// Compares neighbouring rows without regard to case. Strict order also rules out duplicates, and a
// failure names both words.
void expectsorted(const keyword_entry *t, int n) {
    for (int i = 1; i < n; i++)
        EXPECT_LT(strcasecmp(t[i - 1].word, t[i].word), 0) << t[i - 1].word << " / " << t[i].word;
}

}  // namespace

TEST(ScriptTables, SortedAndUnique) {
    expectsorted(writab, nwritab);
    expectsorted(arraytab, narraytab);
    expectsorted(srtswtab, nsrtsw);
}

TEST(ScriptTables, AbbreviationsReachTheirRows) {
    // value is the number the matching row carries. Several words may lead to the same one, as sc
    // and sys$output both give 4.
    struct {
        const keyword_entry *t;
        int n;
        const char *word;
        int value;
    } cases[] = {
        {writab, nwritab, "t", 3},           {writab, nwritab, "transaction", 3},
        {writab, nwritab, "sc", 4},          {writab, nwritab, "sys$output", 4},
        {writab, nwritab, "e", 7},           {writab, nwritab, "append-file", 6},
        {arraytab, narraytab, "und", AR_DESTROY}, {arraytab, narraytab, "equate", AR_LINK},
        {arraytab, narraytab, "dcl", AR_DCL},     {arraytab, narraytab, "so", AR_SORT},
        {srtswtab, nsrtsw, "/n", 4},              {srtswtab, nsrtsw, "/ra", 3},
    };
    for (auto &c : cases) {
        int x = -1;
        EXPECT_EQ(lookup(c.t, c.word, c.n, &x), c.value) << c.word;
    }
    int x = -1;
    // An abbreviation that fits more than one row gives -2 and not the first match; /ra in the
    // table above is long enough to be unique.
    EXPECT_EQ(lookup(srtswtab, "/r", nsrtsw, &x), -2);   // /range, /reverse
    EXPECT_EQ(lookup(arraytab, "d", narraytab, &x), -2);
}
