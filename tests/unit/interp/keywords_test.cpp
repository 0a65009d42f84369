/*
 * Checks keyword lookup against a fixed table, against a plain linear scan and with the lookup
 * cache loaded, then the helper lookups and the column listing. Most cases share `cmds`, whose
 * rows must stay in order ignoring case because the expected indexes are row positions in it. The
 * cache lists, `cmd_cols` and `nopush` are globals, so the tests that set them clear or restore
 * them before they end.
 */
#include "core/console.h"
#include "core/globals.h"
#include "core/keywords.h"
#include "interp/queries.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <cctype>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum { CONNECT = 1, CLOSE, COPY, CD, SET, SHOW, SETX, SEND };

const keyword_entry cmds[] = {
    {"c", CONNECT, KW_INVISIBLE | KW_ABBREV},
    {"cd", CD, 0},
    {"close", CLOSE, 0},
    {"co", COPY, KW_INVISIBLE | KW_ABBREV},
    {"connect", CONNECT, 0},
    {"copy", COPY, 0},
    {"send", SEND, 0},
    {"set", SET, 0},
    {"setx", SETX, KW_INVISIBLE},
    {"show", SHOW, 0},
};
const int ncmds = sizeof cmds / sizeof cmds[0];

// Rows sorted by word ignoring case, no word twice.
::testing::AssertionResult sorted(const keyword_entry *t, int n) {
    // Comparing neighbours is enough because the order is transitive. The `>=` makes equal words
    // fail too, so "Set" after "set" is rejected; a table of one row or none passes.
    for (int i = 1; i < n; i++) {
        if (strcasecmp(t[i - 1].word, t[i].word) >= 0)
            return ::testing::AssertionFailure() << t[i - 1].word << " before " << t[i].word;
    }
    return ::testing::AssertionSuccess();
}

TEST(Keywords, TablesAreSorted) {
    EXPECT_TRUE(sorted(cmds, ncmds));
    EXPECT_TRUE(sorted(q0yesno, nq0yesno));
    EXPECT_TRUE(sorted(q1yesno, nq1yesno));
    EXPECT_TRUE(sorted(q2yesno, nq2yesno));
    EXPECT_TRUE(sorted(q3yesno, nq3yesno));
}

// A lookup gives the row's value, -1 for no match, -2 for several, and -3 for an empty or null
// word or a table of no rows. An exact row beats longer words: "co" gives row 3 although connect
// and copy begin with it. "se" begins send, set and setx, so it gives -2 with the index of the
// first, 6.
TEST(Keywords, Lookup) {
    struct {
        const char *word;
        int value, index;
    } const cases[] = {
        {"c", CONNECT, 0},  {"co", COPY, 3},     {"con", CONNECT, 4}, {"cl", CLOSE, 2},
        {"CD", CD, 1},      {"set", SET, 7},     {"se", -2, 6},       {"s", -2, 6},
        {"setx", SETX, 8},  {"sh", SHOW, 9},     {"zz", -1, -1},      {"a", -1, -1},
        {"copyx", -1, -1},  {"", -3, -1},
    };
    for (const auto &c : cases) {
        int idx = -1;
        EXPECT_EQ(lookup(cmds, c.word, ncmds, &idx), c.value) << c.word;
        // An index of -1 in a case means that `idx` is not checked.
        if (c.index >= 0) {
            EXPECT_EQ(idx, c.index) << c.word;
        }
    }
    EXPECT_EQ(lookup(cmds, nullptr, ncmds, nullptr), -3);
    EXPECT_EQ(lookup(cmds, "c", 0, nullptr), -3);
}

// A reference scan: exact word, else the only row the word begins.
int scan(const std::vector<keyword_entry> &t, const std::string &w) {
    // An exact word returns at once, even after prefixes were counted. Otherwise `found` keeps the
    // first prefix row and counts only if no second one turns up.
    int found = -1, count = 0;
    for (const auto &k : t) {
        if (strcasecmp(k.word, w.c_str()) == 0) return k.value;
        if (strncasecmp(k.word, w.c_str(), w.size()) == 0) {
            if (!count++) found = k.value;
        }
    }
    return count == 1 ? found : count ? -2 : -1;
}

TEST(Keywords, LargeTableAgreesWithScan) {
    std::vector<std::string> words;
    for (char a = 'a'; a <= 'z'; a += 3)
        for (const char *tail : {"", "b", "bc", "x", "xyz"}) words.push_back(std::string(1, a) + tail);
    // `words` must be complete before its `c_str()` pointers are taken, since growing the vector
    // could move the strings.
    std::vector<keyword_entry> t;
    for (std::size_t i = 0; i < words.size(); i++) t.push_back({words[i].c_str(), int(i), 0});
    ASSERT_TRUE(sorted(t.data(), int(t.size())));
    // For "abc" this tries "a", "ab", "abc" and "abcq", the last matching nothing.
    for (const auto &w : words)
        for (std::size_t k = 1; k <= w.size() + 1; k++) {
            std::string p = w.substr(0, k) + (k > w.size() ? "q" : "");
            EXPECT_EQ(lookup(t.data(), p.c_str(), int(t.size()), nullptr), scan(t, p)) << p;
        }
    for (const char *w : {"zz", "0", "~", "B", "aX"})
        EXPECT_EQ(lookup(t.data(), w, int(t.size()), nullptr), scan(t, w)) << w;
}

TEST(Keywords, CacheGivesTheScanResult) {
    luinit(cmds, ncmds, nullptr, 0, nullptr, 0, nullptr, 0);
    // `luhits` is a running count, so later checks are relative to this value.
    long hits = luhits;
    int idx = -1;
    EXPECT_EQ(lookup(cmds, "set", ncmds, &idx), SET);   // not cached: no such word in the list
    EXPECT_EQ(luhits, hits);
    const keyword_entry small[] = {{"do", 7, 0}, {"echo", 8, 0}, {"if", 9, 0}};
    luinit(small, 3, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(lusize, 3);
    EXPECT_EQ(lookup(small, "echo", 3, &idx), 8);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(luhits, hits + 1);
    EXPECT_EQ(lookup(small, "ECHO", 3, &idx), 8);   // case differs: scanned, same result
    EXPECT_EQ(luhits, hits + 1);
    // Empty lists replace `small` before that local array goes out of scope.
    luinit(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}

TEST(Keywords, OtherLookups) {
    keyword_entry unsorted[] = {{"zeta", 1, 0}, {"alpha", 2, 0}, {"x", 3, 0}};
    // The words are writable arrays because `xlookup` stores the table's spelling back: "X"
    // becomes "x".
    char w1[] = "ALPHA", w2[] = "X", w3[] = "alp", w4[] = "";
    EXPECT_EQ(xlookup(unsorted, w1, 3, nullptr), 2);
    EXPECT_EQ(xlookup(unsorted, w2, 3, nullptr), 3);
    EXPECT_STREQ(w2, "x");
    EXPECT_EQ(xlookup(unsorted, w3, 3, nullptr), -1);
    EXPECT_EQ(xlookup(unsorted, w4, 3, nullptr), -3);
    // Two rows hold COPY; the first one, "co", is returned.
    EXPECT_STREQ(rlookup(cmds, ncmds, COPY), "co");
    EXPECT_EQ(rlookup(cmds, ncmds, 99), nullptr);
    EXPECT_STREQ(vxspread("!#("), "! # ( ");
    EXPECT_EQ(test(6, 4), 1);
    EXPECT_EQ(test(6, 1), 0);
}

TEST(Keywords, ListingInColumns) {
    const keyword_entry t[] = {
        {"alpha", 1, 0}, {"beta", 2, 0}, {"gamma", 3, KW_INVISIBLE}, {"ga", 3, KW_INVISIBLE | KW_ABBREV},
        {"help-topic", 4, KW_INVISIBLE | KW_HELPONLY}, {"/switch", 5, KW_ARG}, {"shell", 6, KW_NOPUSH},
    };
    int saved = cmd_cols;
    cmd_cols = 30;   // width 10 per column: three columns
    {
        parsetest::Capture out;
        kwdhelp(t, 7, "", "", "", 1, 4);
        // Names run down the columns: four names in three columns need two rows, so alpha and beta
        // fill the first column.
        EXPECT_EQ(out.text(), " alpha     /switch:\n beta      shell\n");
    }
    {   // something typed: invisible rows that begin with it, never abbreviation rows
        parsetest::Capture out;
        kwdhelp(t, 7, "g", "", "", 1, 1);
        EXPECT_EQ(out.text(), " gamma\n");
    }
    {
        parsetest::Capture out;
        // While `nopush` is set the KW_NOPUSH row, shell, is left out.
        nopush = 1;
        kwdhelp(t, 7, "", "<", ">", 1, 2);
        nopush = 0;
        EXPECT_EQ(out.text(), " <alpha>       <help-topic>\n <beta>        </switch>\n");
    }
    {   // a name wider than the screen gets a line of its own
        std::string wide(70, 'w');
        const keyword_entry w[] = {{"a", 1, 0}, {wide.c_str(), 2, 0}};
        parsetest::Capture out;
        kwdhelp(w, 2, "", "", "", 1, 0);
        EXPECT_EQ(out.text(), " a\n " + wide + "\n");
    }
    cmd_cols = saved;
}

}  // namespace
