// The pieces of the file commands: backup names, TYPE's line transforms, Base64 decoding
// in blocks with byte swapping, GREP's matcher and the names shown on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/files/files.h"
#include "core/vxstring.h"

namespace {

TEST(FilesPieces, BackupNumbers) {
    const struct {
        const char *name;
        int num, base;
    } cases[] = {
        {"a.~12~", 12, 1},   {"foo.~1~", 1, 3}, {"dir/x.c.~7~", 7, 7}, {".~1~", -1, 0},
        {"a~1~", -1, 0},     {"a.~~", -1, 0},   {"a.~1x~", -1, 0},     {"a.~1", -1, 0},
        {"a.~99999999999~", -1, 0},
    };
    for (const auto &c : cases) {
        int base = -5;
        EXPECT_EQ(bkupnum(c.name, &base), c.num) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
    }
}

TEST(FilesPieces, TypeTransforms) {
    const struct {
        const char *line;
        long num;
        bool number;
        const char *prefix;
        int width;
        std::string want;
    } cases[] = {
        {"a\tb", 1, false, "", 10, "a       b"},
        {"a\tb", 1, false, "", 3, "a  "},
        {"ab\tc\td", 1, false, "", 0, "ab\tc\td"},
        {"x", 7, true, "pre", 0, "   7. x"},
        {"x", 12345, true, "", 0, "12345. x"},
        {"x", 1, false, "> ", 0, "> x"},
        {"123456789", 1, false, "", 4, "1234"},
        {"12\tz", 3, true, "", 12, "   3. 12    "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typxform(c.line, c.num, c.number, c.prefix, c.width), c.want) << c.line;
    // A line at the limit takes no prefix and no number rather than grow past it.
    std::string full(TYPLINE - 1, 'y');
    EXPECT_EQ(typxform(full, 1, true, "", 0).size(), full.size());
    EXPECT_EQ(typxform(full, 1, false, "p", 0).size(), full.size());
    // Tabs never take a line past the buffer.
    std::string tabs(TYPLINE - 1, '\t');
    EXPECT_LE(typxform(tabs, 1, false, "", 16384).size(), 16384u);
}

TEST(FilesPieces, Base64InBlocksWithSwapping) {
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07";
    char enc[64];
    int n = b8tob64(bytes.data(), static_cast<int>(bytes.size()), enc, sizeof enc);
    ASSERT_GT(n, 0);
    const std::string text(enc, static_cast<size_t>(n));
    for (bool swap : {false, true}) {
        for (size_t cut = 1; cut < text.size(); cut++) {
            b64decoder d;
            d.swap = swap;
            d.reset();
            std::string out;
            ASSERT_GE(d.feed(text.data(), cut, out), 0);
            ASSERT_GE(d.feed(text.data() + cut, text.size() - cut, out), 0);
            d.finish(out);
            EXPECT_EQ(out, swap ? std::string("\x02\x01\x04\x03\x06\x05\x07") : bytes) << cut;
        }
    }
    b64decoder d;
    d.reset();
    std::string out;
    EXPECT_EQ(d.feed("QU#J", 4, out), -2);
    char two[] = "abcde";
    swapbytes(two, 5);
    EXPECT_STREQ(two, "badce");
}

TEST(FilesPieces, GrepMatcher) {
    const struct {
        const char *pat, *line;
        bool nocase, want;
    } cases[] = {
        {"abc", "xxabcxx", false, true},  {"abc", "xxABCxx", false, false},
        {"abc", "xxABCxx", true, true},   {"^abc", "abcd", false, true},
        {"^abc", "xabc", false, false},   {"abc$", "xabc", false, true},
        {"abc$", "abcx", false, false},   {"^abc$", "abc", false, true},
        {"a*c", "xxabbbcxx", false, true}, {"a?c", "abbc", false, false},
        {"[0-9]x", "a5x", false, true},   {"", "anything", false, true},
        // Wildcards with a plain run every match must hold, also beside brackets and braces.
        {"gam*del", "a gamma delta", false, true}, {"gam*del", "a gamma", false, false},
        {"GAM*DEL", "a gamma delta", true, true},  {"x{ab,cd}y", "xcdy", false, true},
        {"[ab]cde", "bcde", false, true},          {"*needle*", "hay", false, false},
        // Stars alone: the runs in order, anchored where the pattern says.
        {"del*gam", "a gamma delta", false, false}, {"^gam*del", "gamma delta", false, true},
        {"^gam*del", "a gamma delta", false, false}, {"gam*ta$", "gamma delta", false, true},
        {"gam*ta$", "gamma deltax", false, false},  {"^ab*ab$", "ab", false, false},
        {"^ab*ab$", "abab", false, true},           {"^*x", "yyx", false, true},
        {"a*", "xa", false, true},                  {"*", "", false, true},
        {"A*B", "xaYb", true, true},
        // A leading dot is text in a line, not a hidden file's mark.
        {"*foo*", ".foo bar", false, true},        {"f?o", ".foo", false, true},
        {"x[0-9]", ".x5", false, true},
    };
    for (const auto &c : cases) {
        grepmatcher m;
        m.init(c.pat, c.nocase);
        std::string l = c.line;
        EXPECT_EQ(m.match(l.data(), l.size()), c.want) << c.pat << " ~ " << c.line;
        // The fast paths answer as the wildcard matcher does.
        EXPECT_EQ(vxmatch(c.pat, c.line, c.nocase ? 0 : 1, VXM_SEARCH | VXM_DOTOK) > 0, c.want)
            << c.pat << " ~ " << c.line;
    }
}

// Every pattern of up to four of "a", "b", "*" (anchored or not) against every line of up
// to four of "a", "b", "A": the fast paths answer as the wildcard matcher does.
TEST(FilesPieces, GrepFastPathsAgreeEverywhere) {
    std::vector<std::string> pats{""}, lines{""};
    for (int len = 1; len <= 4; len++) {
        size_t from = pats.size();
        for (size_t i = 0; i < from; i++)
            if (pats[i].size() == static_cast<size_t>(len - 1))
                for (char c : {'a', 'b', '*'}) pats.push_back(pats[i] + c);
        from = lines.size();
        for (size_t i = 0; i < from; i++)
            if (lines[i].size() == static_cast<size_t>(len - 1))
                for (char c : {'a', 'b', 'A', '.'}) lines.push_back(lines[i] + c);
    }
    for (const auto &core : pats) {
        if (core.empty()) continue;
        for (const std::string &p : {core, "^" + core, core + "$", "^" + core + "$"}) {
            for (bool nocase : {false, true}) {
                grepmatcher m;
                m.init(p, nocase);
                for (const auto &l : lines)
                    ASSERT_EQ(m.match(l.data(), l.size()),
                              vxmatch(p.c_str(), l.c_str(), nocase ? 0 : 1, VXM_SEARCH | VXM_DOTOK) > 0)
                        << p << " ~ " << l << (nocase ? " (nocase)" : "");
            }
        }
    }
}

TEST(FilesPieces, VisibleNames) {
    EXPECT_EQ(visname("a\x1b[31mb\x7f"), "a^[[31mb^?");
    EXPECT_EQ(visname("plain name"), "plain name");
}

}  // namespace
