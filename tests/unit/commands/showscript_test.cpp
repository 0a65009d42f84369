// SHOW reports on macros, variables and the session: the definition printer's layout and
// pauses, the names and patterns of SHOW MACROS, array ranges, variable patterns, the key
// report, the status texts, and the environment reports' choices.
#include "cmdrun.h"

#include "interp/builtins.h"
#include "interp/lexer.h"
#include "commands/set/setenv.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "commands/show/showenv.h"
#include "commands/show/showscript.h"
#include "connect/input.h"
#include "connect/conect.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "interp/variables.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using cmdrun::Capture;
using cmdrun::dispatch;
using cmdrun::Outcome;

namespace {

// The reports read program-wide globals, so SetUp hands the ones these tests change to keep_ and
// then fixes rows, columns and paging, which decide where lines break and where output stops. A
// test that touches a global not named there has to reset it itself, as those using count, trafil
// and the triggers do.
class ShowRep : public ::testing::Test {
  protected:
    cmdrun::Keep keep_;
    void SetUp() override {
        cmdini();
        keep_(inserver)(isguest)(ztvdcf)(success)(cmd_rows)(cmd_cols)(xaskmore)(backgrd)
            (slc)(instatus)(tralog)(tlogfmt)(cmdint)(srvcdmsg)(vxxperms)(apcactive);
        // Macros and arrays are not plain variables, so they are cleaned up through delmac and
        // dclarray, where dimension 0 drops an array. The pager's key reader goes back to cmdgetc
        // because one test swaps in its own.
        keep_.also([] {
            askmore_getc = cmdgetc;
            for (const char *m : {"alpha", "alpine", "beta", "on_exit", "On_Logout"})
                delmac(m, 1);
            for (char l : {'a', 'b'}) dclarray(l, 0);
        });
        cmd_rows = 24;
        cmd_cols = 80;
        apcactive = 0;
        xaskmore = 0;   // no pauses unless a test asks for them
    }
    // The definition printer's output, carriage returns kept.
    static std::string printed(const char *name, const char *def, int *rc = nullptr) {
        // Calling shomac directly, not through dispatch, lets a test pass a name and text that no
        // stored macro has, null included, and see shomac's own return value.
        Capture out;
        int r = shomac(name, def);
        if (rc) *rc = r;
        return out.text();
    }
};

// A comma outside parentheses ends the line with a dash, the blanks after it are dropped, and the
// next line starts with one space. In case b the comma in (x, y) is at depth 1 and stays; the one
// after z is at depth 0 and breaks. A newline in the text breaks without a dash. Case w breaks on
// width: "w = " takes 4 columns, the text 15 and the dash 1, which fills the 20, and the other 15
// characters follow with no leading space.
TEST_F(ShowRep, DefinitionLayout) {
    struct Case {
        const char *name, *def;
        int cols;
        const char *want;
    } cases[] = {
        {"a", "echo one, echo two", 80, "a = echo one,-\n echo two\n"},
        {"b", "if (x, y) echo z, end", 80, "b = if (x, y) echo z,-\n end\n"},
        {"c", "x,    y,z", 80, "c = x,-\n y,-\n z\n"},
        {"d", "a)), (b, c", 80, "d = a)),-\n (b, c\n"},   // depth never below 0
        {"e", "one\ntwo", 80, "e = one\n two\n"},
        {"w", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 20, "w = xxxxxxxxxxxxxxx-\nxxxxxxxxxxxxxxx\n"},
        {"v", nullptr, 80, "v = (not defined)\n"},
    };
    for (const Case &c : cases) {
        cmd_cols = c.cols;
        EXPECT_EQ(printed(c.name, c.def), c.want) << c.name;
    }
    // A null name prints nothing at all, while a null definition, case v above, still gets its
    // line.
    EXPECT_EQ(printed(nullptr, "x"), "");

    // The service daemon's own exit hooks stay hidden once its configuration has run;
    // its lines end with CR LF.
    inserver = 1;
    ztvdcf = 1;
    cmd_cols = 80;
    // Starting from 9 proves that the 0 checked below came from the call. A hidden macro returns 0
    // like a printed one, because -1 would tell a listing to stop.
    int rc = 9;
    EXPECT_EQ(printed("on_exit", "rm -rf x", &rc), "");
    EXPECT_EQ(rc, 0);
    // The hook names match whatever their case, so this spelling is hidden too.
    EXPECT_EQ(printed("ON_LOGOUT", "x"), "");
    EXPECT_EQ(printed("m", "a, b"), "m = a,-\r\n b\r\n");
    // Service mode alone does not hide the hooks; with ztvdcf at 0 the same name prints again.
    ztvdcf = 0;
    EXPECT_EQ(printed("on_exit", "x"), "on_exit = x\r\n");
}

TEST_F(ShowRep, DefinitionPausesAndStops) {
    cmd_rows = 5;   // a pause once more than 2 lines are out
    xaskmore = 1;
    backgrd = 0;
    std::vector<int> keys;
    // The key reader captures nothing, so it converts to a plain function pointer; the static
    // pointer is how it reaches the key list. That list is local, so the reader must not be called
    // once the test has ended.
    static std::vector<int> *feed;
    feed = &keys;
    askmore_getc = [](int) {
        // When the keys run out the answer is 'n', so an unexpected extra prompt stops the output
        // and fails the comparison instead of reading an empty vector.
        int k = feed->empty() ? 'n' : feed->front();
        if (!feed->empty()) feed->erase(feed->begin());
        return k;
    };
    keys = {'y'};
    // The pager's line count carries over between calls, so each direct call starts it from 0 to
    // make the pause fall at a known line.
    slc = 0;
    int rc = 0;
    std::string out = printed("m", "a,b,c,d,e", &rc);
    EXPECT_EQ(rc, 0);
    // Three lines go out before the prompt. After 'y' the six characters of "more? " are
    // overwritten with six blanks between two carriage returns, and the listing goes on at d.
    EXPECT_EQ(out, "m = a,-\n b,-\n c,-\nmore? \r      \r d,-\n e\n");
    keys = {'n'};
    slc = 0;
    out = printed("m", "a,b,c,d,e", &rc);
    EXPECT_EQ(rc, -1);
    // After 'n' the prompt is left on the screen and its line is ended, with no erasing, and
    // nothing of d or e appears.
    EXPECT_EQ(out, "m = a,-\n b,-\n c,-\nmore? \r\n");
    // A stop ends the whole listing.
    addmac("alpha", "1,2,3,4");
    addmac("beta", "5");
    keys = {'n'};
    Outcome o = dispatch("show macros");
    // The command itself still counts as done: -1 from the definition printer ends the loop over
    // the macros but does not become the result of SHOW.
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(o.said.find("beta ="), std::string::npos) << o.said;
}

// An exact name in either case or a unique abbreviation finds one macro: "alph" fits only alpha,
// while "al" fits alpha and alpine and is refused as ambiguous. With a star the same letters list
// both. Names that fail get a line of their own, the names after them are still handled, and the
// result stays 1.
TEST_F(ShowRep, MacrosByNameAbbreviationAndPattern) {
    addmac("alpha", "echo A");
    addmac("alpine", "echo B");
    addmac("beta", "echo C");
    struct Case {
        const char *line, *want;
    } cases[] = {
        {"show macros alpha", "alpha = echo A\n"},
        {"show macros ALPHA", "alpha = echo A\n"},
        {"show macros alph", "alpha = echo A\n"},
        {"show macros al", "al - ambiguous\n"},
        {"show macros nosuch", "nosuch - (not defined)\n"},
        {"show macros al*", "alpha = echo A\nalpine = echo B\n"},
        {"show macros zz*", "zz* - (not defined)\n"},
        {"show macros beta nosuch al", "beta = echo C\nnosuch - (not defined)\nal - ambiguous\n"},
    };
    for (const Case &c : cases) {
        Outcome o = dispatch(c.line);
        EXPECT_EQ(o.rc, 1) << c.line;
        EXPECT_EQ(o.said, c.want) << c.line;
    }
    std::string line = "show macros";
    // Of the 70 names only the first 64 are reported; the other six are dropped without a message.
    for (int i = 0; i < 70; i++) line += " beta";
    Outcome o = dispatch(line);
    std::string want;
    for (int i = 0; i < 64; i++) want += "beta = echo C\n";
    EXPECT_EQ(o.said, want);
    o = dispatch("show macros");
    // A match at position 0 means the text starts with the heading. Only the start is compared
    // because other macros may be defined besides these three.
    EXPECT_EQ(o.said.rfind("Macros:\n", 0), 0u);
    EXPECT_NE(o.said.find("\nalpine = echo B\n"), std::string::npos);
    success = 0;
    EXPECT_EQ(dispatch("show macros beta").rc, 1);
    EXPECT_EQ(success, 0);   // left as it was
}

TEST_F(ShowRep, ArrayRanges) {
    ASSERT_GE(dclarray('a', 5), 0);
    for (int i = 1; i <= 5; i++)
        addmac(("\\&a[" + std::to_string(i) + "]").c_str(), ("e" + std::to_string(i)).c_str());
    // A link has no elements of its own, so the report on b further down shows the values stored
    // through a.
    ASSERT_EQ(dispatch("array link \\&b[] \\&a[]").rc, 1);
    // Ranges are cut to what exists: 4:99 stops at the dimension, 5, and 0:2 starts at row 1, as
    // nothing was stored in element 0. A subscript past the end, such as 7, is no error and leaves
    // the header alone.
    struct Case {
        const char *field;
        const char *rows;   // the element rows after the header
    } cases[] = {
        {"\\&a[3:5]", "  3. e3\n  4. e4\n  5. e5\n"},
        {"\\&a[3]", "  3. e3\n"},
        {"\\&a[]", "  1. e1\n  2. e2\n  3. e3\n  4. e4\n  5. e5\n"},
        {"\\&a", "  1. e1\n  2. e2\n  3. e3\n  4. e4\n  5. e5\n"},
        {"\\&a[4:99]", "  4. e4\n  5. e5\n"},
        {"\\&a[0:2]", "  1. e1\n  2. e2\n"},
        {"\\&a[7]", ""},
        {"\\&a[7:9]", ""},
    };
    for (const Case &c : cases) {
        Outcome o = dispatch(std::string("show arrays ") + c.field);
        EXPECT_EQ(o.rc, 1) << c.field;
        EXPECT_EQ(o.said, std::string("\\&a[]: Dimension = 5\n") + c.rows) << c.field;
    }
    EXPECT_EQ(dispatch("show arrays \\&b[2:2]").said,
              "\\&b[]: Dimension = 5 (Link to \\&a[])\n  2. e2\n");
    success = 0;
    // A well-formed name with no array behind it is an answer, so SHOW returns 1 and sets success.
    // Text that is no array name at all, as in the next check, is a parse error and returns -9.
    Outcome o = dispatch("show arrays \\&z");
    EXPECT_EQ(o.said, "Array not declared: \\&z\n");
    EXPECT_EQ(o.rc, 1);
    EXPECT_EQ(success, 1);
    o = dispatch("show arrays xyz");
    EXPECT_EQ(o.said, "?Bad array: xyz\n");
    EXPECT_EQ(o.rc, -9);
    o = dispatch("array show \\&a[5]");   // the same report
    EXPECT_EQ(o.said, "\\&a[]: Dimension = 5\n  5. e5\n");

    o = dispatch("show arrays");
    EXPECT_NE(o.said.find(" \\&a[5]\n \\&b[5] => \\&a[]\n"), std::string::npos) << o.said;
    EXPECT_EQ(o.said.rfind("Declared arrays:\n", 0), 0u);
    // With nothing declared the line comes once.
    char **saved[NARRAYS];
    // The table's pointers are set aside, not freed, and go back before the check, so the arrays
    // survive and the cleanup can still drop them.
    for (int i = 0; i < NARRAYS; i++) {
        saved[i] = a_ptr[i];
        a_ptr[i] = nullptr;
    }
    o = dispatch("show arrays");
    for (int i = 0; i < NARRAYS; i++) a_ptr[i] = saved[i];
    EXPECT_EQ(o.said, " No arrays declared\n");
}

TEST_F(ShowRep, VariablesByPattern) {
    // Pulls the names out of the report by their " \v(" prefix, which is 4 characters long. In "
    // \v(home) = x" the prefix is at 0 and the parenthesis at 8, so 4 characters from position 4
    // give "home".
    auto names = [](const std::string &said) {
        std::vector<std::string> v;
        for (size_t at = 0; (at = said.find(" \\v(", at)) != std::string::npos;) {
            size_t end = said.find(')', at);
            v.push_back(said.substr(at + 4, end - at - 4));
            at = end;
        }
        return v;
    };
    std::vector<std::string> all;
    // Invisible entries must not be listed. The rest are compared as a vector, so the report must
    // also keep the order of the table.
    for (int i = 0; i < nvars; i++)
        if (!(vartab[i].flags & KW_INVISIBLE)) all.push_back(vartab[i].word);
    EXPECT_EQ(names(dispatch("show variables").said), all);
    auto ends = [](const std::string &n, const char *e) {
        size_t k = std::strlen(e);
        return n.size() >= k && n.compare(n.size() - k, k, e) == 0;
    };
    // Each predicate states independently what its pattern should select: plain text anywhere in
    // the name, ^ at the start, $ at the end, both for the whole name. Several patterns widen the
    // choice, so "^l* dir$" takes names that fit either one.
    struct Case {
        const char *pattern;
        bool (*shown)(const std::string &, decltype(ends) &);
    } cases[] = {
        {"dir", [](const std::string &n, decltype(ends) &) { return n.find("dir") != n.npos; }},
        {"^d", [](const std::string &n, decltype(ends) &) { return n[0] == 'd'; }},
        {"dir$", [](const std::string &n, decltype(ends) &e) { return e(n, "dir"); }},
        {"^home$", [](const std::string &n, decltype(ends) &) { return n == "home"; }},
        {"^l* dir$",
         [](const std::string &n, decltype(ends) &e) { return n[0] == 'l' || e(n, "dir"); }},
    };
    for (const Case &c : cases) {
        std::vector<std::string> want;
        for (const std::string &n : all)
            if (c.shown(n, ends)) want.push_back(n);
        // Without this a pattern that selects nothing would pass by comparing two empty lists.
        EXPECT_FALSE(want.empty()) << c.pattern;
        EXPECT_EQ(names(dispatch(std::string("show variables ") + c.pattern).said), want)
            << c.pattern;
    }
    EXPECT_EQ(dispatch("show variables ^home$").said,
              std::string(" \\v(home) = ") + homepath() + "\n");
}

TEST_F(ShowRep, KeyReport) {
    // A printable character is shown with its code, others by code alone, and "self" appears only
    // when the key maps to itself. A macro on the key takes the place of the mapping; its
    // unprintable bytes come out in braces, octal 377 as \{255}.
    struct Case {
        int code;
        unsigned char mapped;
        const char *macro;
        const char *want;
    } cases[] = {
        {'a', 'a', nullptr, " Key code \\97 => Character: a \\97 (self, no translation)\n"},
        {'a', 'b', nullptr, " Key code \\97 => Character: b \\98\n"},
        {1, 1, nullptr, " Key code \\1 => Character: \\1 (self, no translation)\n"},
        {200, 150, nullptr, " Key code \\200 => Character: \\150\n"},
        {5, 5, "ab\001\377", " Key code \\5 => String: ab\\{1}\\{255}\n"},
    };
    // Private tables stand in for the real key map, whose pointers keep_ holds. Static storage
    // starts zeroed, so no key has a macro until a case sets one.
    static unsigned char map[256];
    static char *macros[256];
    keep_(keymap)(macrotab);
    keymap = map;
    macrotab = macros;
    for (const Case &c : cases) {
        // Back to the identity map for each case, so that only the key under test differs.
        for (int i = 0; i < 256; i++) map[i] = static_cast<unsigned char>(i);
        map[c.code] = c.mapped;
        macros[c.code] = const_cast<char *>(c.macro);
        Capture out;
        shokeycode(c.code);
        macros[c.code] = nullptr;
        EXPECT_EQ(out.text(), c.want) << c.code;
    }
}

TEST_F(ShowRep, StatusCountAndInput) {
    // SHOW STATUS must report the flag without changing it, so success is checked after each
    // value. Its result is 0, where the other reports here return 1.
    success = 0;
    Outcome o = dispatch("show status");
    EXPECT_EQ(o.said, " FAILURE\n");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(success, 0);
    success = 1;
    EXPECT_EQ(dispatch("show status").said, " SUCCESS\n");
    EXPECT_EQ(success, 1);
    count[cmdlvl] = 7;
    EXPECT_EQ(dispatch("show count").said, " 7\n");
    // The counter of the current command level is outside keep_, so it is cleared by hand.
    count[cmdlvl] = 0;

    // Codes 6 and 1000 have no text and must come out as unknown instead of being looked up past
    // the names.
    struct Case {
        int status;
        const char *last;
    } cases[] = {
        {-1, " Last INPUT:             -1 (INPUT command not yet given)\n"},
        {0, " Last INPUT:             0 (success)\n"},
        {4, " Last INPUT:             4 (i/o error)\n"},
        {5, " Last INPUT:             5 (server mode)\n"},
        {6, " Last INPUT:             6 (unknown)\n"},
        {1000, " Last INPUT:             1000 (unknown)\n"},
    };
    for (const Case &c : cases) {
        instatus = c.status;
        std::string said = dispatch("show input").said;
        // The report prints other settings first, so the text from the last " Last INPUT:" to the
        // end is compared, which also proves that this line closes the report.
        EXPECT_EQ(said.substr(said.rfind(" Last INPUT:")), c.last) << c.status;
    }
}

TEST_F(ShowRep, SessionReports) {
    tralog = 1;
    tlogfmt = 0;
    // trafil is an array, so its bytes are copied out and back. That happens before the check, so
    // a failing test leaves no false log name behind.
    char saved[sizeof trafil];
    std::memcpy(saved, trafil, sizeof saved);
    std::snprintf(trafil, sizeof trafil, "/tmp/x.log");
    std::string said = dispatch("show logs").said;
    std::memcpy(trafil, saved, sizeof saved);
    EXPECT_NE(said.find(" Transaction log: /tmp/x.log (brief)\n"), std::string::npos) << said;

    char *t0 = tt_trigger[0], *t1 = tt_trigger[1], *t2 = tt_trigger[2], *tv = triggerval;
    tt_trigger[0] = const_cast<char *>("NO CARRIER");
    tt_trigger[1] = const_cast<char *>("bye");
    // The null entry ends the list of triggers, so whatever follows it in the table is not
    // printed.
    tt_trigger[2] = nullptr;
    std::string none = dispatch("show trigger").said;
    triggerval = const_cast<char *>("bye");
    std::string last = dispatch("show trigger").said;
    tt_trigger[0] = t0, tt_trigger[1] = t1, tt_trigger[2] = t2, triggerval = tv;
    const std::string both = " Triggers:\n  \"NO CARRIER\"\n  \"bye\"\n";
    EXPECT_EQ(none, both + " Most recent trigger encountered: (none)\n");
    EXPECT_EQ(last, both + " Most recent trigger encountered: \"bye\"\n");

    // The permissions are shown in octal with a leading zero. This runs before inserver is set,
    // because the shorter service report has no such line.
    vxxperms = 0660;
    said = dispatch("show extended-options").said;
    EXPECT_NE(said.find(" --permission:0660\n"), std::string::npos) << said;
    cmdint = 0;
    srvcdmsg = 3;
    inserver = 1;   // a service user who is no guest: the first five lines only
    said = dispatch("show extended-options").said;
    EXPECT_EQ(said, "\n --nointerrupts\n --bannerfile=" + std::string(showstring(bannerfile)) +
                        "\n --cdfile:" + showstring(cdmsgstr) +
                        "\n --cdmessage:3\n --helpfile:(null)\n\n");
}

TEST_F(ShowRep, LongTextsGoOutInPieces) {
    // In service mode one text over 4095 characters would end the program.
    inserver = 1;
    // 9000 characters are more than twice the 4095 limit, so at least three pieces are needed, and
    // the joined text must show no seam.
    std::string def(9000, 'x');
    addmac("alpha", def.c_str());
    ASSERT_GE(dclarray('a', 1), 0);
    addmac("\\&a[1]", def.c_str());
    Outcome o = dispatch("show arrays \\&a");
    EXPECT_EQ(o.said, "\\&a[]: Dimension = 1\n  1. " + def + "\n");
    cmd_cols = 1024;
    o = dispatch("show macros alpha");
    EXPECT_EQ(std::count(o.said.begin(), o.said.end(), 'x'), 9000);
    // "alpha = " takes 8 columns, the text 1015 and the dash 1, which fills 1024. Each full line
    // after that holds 1023 characters and a dash: 9000 - 1015 = 7985, less 7 times 1023, leaves
    // the 824 of the last line. With "-\n" before and a newline after, that is the 827 compared
    // below.
    EXPECT_EQ(o.said.substr(0, o.said.find('\n') + 1), "alpha = " + def.substr(0, 1015) + "-\n");
    EXPECT_EQ(o.said.substr(o.said.size() - 827), "-\n" + def.substr(0, 824) + "\n");
}

}  // namespace
