// File types and selection: name patterns on the built-in rows and the
// current lists, the content scan on small files of each kind, and
// selection by date, size, backup name, exceptions, links and type.
#include "core/ftype.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "ptydriver.h"

namespace {

TEST(Ftype, BuiltInRows) {
    // want is 0 for text, 1 for binary and -1 for no match. The second argument of matchname, 0
    // here, picks the built-in row given as the third; 1 picks the current lists.
    struct Case {
        const char *name;
        int row, want;
    };
    // A backup suffix is set aside before matching: "notes.txt.~3~" counts as "notes.txt", while
    // "x.~3~" leaves a bare "x" that no pattern covers. Rows 0 and 11 match nothing, not even
    // "x.txt".
    const Case cases[] = {
        {"Makefile", 1, 0},      {"makefile", 1, 0},    {"a.tar.gz", 1, 1},
        {"src/x.c", 1, 0},       {"notes.txt.~3~", 1, 0}, {"x.~3~", 1, -1},
        {"libz.so.1", 1, 1},     {".profile", 1, 0},    {"tolvex", 1, 1},
        {"ztvd", 1, 1},          {"data.xyz", 1, -1},   {"PROG.EXE", 2, -1},
        {"prog.exe", 2, 1},      {"read.me", 5, 0},     {"x.dvi", 7, 1},
        {"x.txt", 0, -1},        {"x.txt", 11, -1},     {"", 1, -1},
    };
    for (const auto &c : cases) EXPECT_EQ(matchname(c.name, 0, c.row), c.want) << c.name << " row " << c.row;
    // With filecase at 1 the row's pattern missed "PROG.EXE" above; at 0 case no longer counts.
    filecase = 0;
    EXPECT_EQ(matchname("PROG.EXE", 0, 2), 1);
    filecase = 1;
    // Turns name matching off altogether, so even a name that matched above gives -1.
    patterns = 0;
    EXPECT_EQ(matchname("Makefile", 0, 1), -1);
    patterns = 2;
}

TEST(Ftype, CurrentLists) {
    initpat();
    EXPECT_EQ(matchname("a.html", 1, 0), 0);
    EXPECT_EQ(matchname("a.zip", 1, 0), 1);
    // Both kinds match: -2.
    makestr(&txtpatterns[0], "*.x");
    makestr(&binpatterns[0], "a.*");
    EXPECT_EQ(matchname("a.x", 1, 0), -2);
    // Rebuilds the lists, which undoes the two replaced entries for the tests that follow.
    initpat();
    EXPECT_EQ(matchname("a.x", 1, 0), -1);
    // The slot after the last pattern stays null and so ends the list.
    EXPECT_EQ(txtpatterns[FTPATTERNS], nullptr);
}

class Scan : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void TearDown() override {
        eofmethod = 0;
        filepeek = 1;
        pipesend = 0;
    }
    // Writes the bytes to a file and scans that. A limit of -1 reads the whole file; order
    // receives the second result when the caller wants it.
    int scan(const std::string &bytes, int *order = nullptr, int limit = -1, const char *name = "f") {
        dir.write(name, bytes);
        int o;
        return scanfile(dir.file(name).c_str(), order ? order : &o, limit);
    }
    // Widens ASCII to two bytes a character without a byte order mark: "A" becomes 41 00 in
    // little-endian order and 00 41 otherwise. The scan then has to find the order from the zero
    // bytes.
    static std::string utf16(const std::string &ascii, bool little) {
        std::string out;
        for (char c : ascii) {
            if (little) out += c, out += '\0';
            else out += '\0', out += c;
        }
        return out;
    }
};

TEST_F(Scan, Kinds) {
    using std::string;
    using namespace std::string_literals;
    struct Case {
        string bytes;
        // order is 1 for little-endian and 0 for big-endian UCS-2. For 8-bit text it is 1 if there
        // are C1 bytes and 0 if not, and for the other kinds -1.
        int want, order;
    };
    const Case cases[] = {
        {"hello\nworld\n"s, SCAN_TEXT7, -1},
        {"ab\n"s, SCAN_TEXT7, -1},                          // short, no NUL: never UCS-2
        {"\x1b$B text \x1b(B\n"s, SCAN_TEXT7, -1},           // ISO 2022 shifts only
        {"text\n\x1a"s, SCAN_TEXT7, -1},                     // a trailing Ctrl-Z is not counted
        {"a\x01z\n"s, SCAN_BINARY, -1},
        {"abc\0\0\0def"s, SCAN_BINARY, -1},                  // three NULs in a row
        {"caf\xc3\xa9 \xe2\x82\xac\n"s, SCAN_UTF8, -1},
        {"caf\xc3\xa9\0x\n"s, SCAN_BINARY, -1},              // UTF-8 with a NUL
        {"\xef\xbb\xbf" "anything\x01\0\0\0"s, SCAN_UTF8, -1},
        {"\xff\xfe" "\0\0\0\x01\x02"s, SCAN_UCS2, 1},        // the mark decides whatever follows
        {"\xfe\xff" "abc"s, SCAN_UCS2, 0},
        {utf16("hello, world\r\nsecond line\r\n", true), SCAN_UCS2, 1},
        {utf16("hello, world\r\nsecond line\r\n", false), SCAN_UCS2, 0},
        {"caf\xe9 na\xefve\n"s, SCAN_TEXT8, 0},               // Latin-1
        {"x\x85y\n"s, SCAN_TEXT8, 1},                        // has C1 bytes
        {"\xe9\x01\n"s, SCAN_BINARY, -1},
    };
    for (const auto &c : cases) {
        // A value that no case expects, so a scan that leaves order unset is noticed.
        int order = 99;
        EXPECT_EQ(scan(c.bytes, &order), c.want) << testing::PrintToString(c.bytes);
        EXPECT_EQ(order, c.order) << testing::PrintToString(c.bytes);
    }
}

TEST_F(Scan, CtrlZEndsTextOnlyWhenAsked) {
    const std::string z = "text\x1a\x01\x02 junk";
    eofmethod = 0;
    EXPECT_EQ(scan(z), SCAN_BINARY);
    // Reading now stops at the Ctrl-Z, so the control bytes behind it no longer make the file
    // binary.
    eofmethod = 1;
    EXPECT_EQ(scan(z), SCAN_TEXT7);
    EXPECT_EQ(scan("a\x01\x1a"), SCAN_BINARY);   // the Ctrl-Z must come first
}

TEST_F(Scan, LimitNameOnlyAndNothingToRead) {
    // The text part is 11 bytes long, so a limit of 11 stops just before the control bytes and -1
    // reaches them.
    std::string mixed = "plain text\n" + std::string("\x01\x02\x03", 3);
    EXPECT_EQ(scan(mixed, nullptr, 11), SCAN_TEXT7);
    EXPECT_EQ(scan(mixed, nullptr, -1), SCAN_BINARY);
    EXPECT_EQ(scan(""), -1);
    EXPECT_EQ(scanfile(dir.file("missing").c_str(), nullptr, -1), -1);
    initpat();
    // Without a look inside, the name alone decides: control bytes in "x.txt" still count as text,
    // and a name without a pattern gives -1. initpat() comes first so that the names meet known
    // lists.
    filepeek = 0;
    EXPECT_EQ(scan("\x01\x02", nullptr, -1, "x.txt"), SCAN_TEXT);
    EXPECT_EQ(scan("plain", nullptr, -1, "x.gz"), SCAN_BINARY);
    EXPECT_EQ(scan("plain", nullptr, -1, "x.qqq"), -1);
    filepeek = 1;
    // When sending from a pipe, even a readable text file gives -1.
    pipesend = 1;
    EXPECT_EQ(scan("plain"), -1);
}

class Select : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void TearDown() override {
        xfiletype = -1;
        nolinks = 2;
    }
    // Creates a file and, if a date is given, sets its access and modification times to it, so
    // that the date checks do not depend on the clock. 17 is the length of a date such as
    // "20200615 12:00:00".
    std::string make(const std::string &name, const std::string &text, const char *date = nullptr) {
        dir.write(name, text);
        std::string p = dir.file(name);
        if (date) {
            struct timeval tv[2] = {{zstrdt(date, 17), 0}, {zstrdt(date, 17), 0}};
            utimes(p.c_str(), tv);
        }
        return p;
    }
    // Selection by date alone: -1 turns off each size limit, and no backup or exception rule
    // applies.
    static int sel(const std::string &p, const char *after, const char *before, const char *notafter,
                   const char *notbefore) {
        return fileselect(p.c_str(), after, before, notafter, notbefore, -1, -1, 0, 0, nullptr);
    }
};

// The file's own time, 12:00:00, is the edge case for all four limits. "After" and "before" are
// strict and refuse it; "not after" and "not before" include it.
TEST_F(Select, ByDate) {
    std::string f = make("f", "x", "20200615 12:00:00");
    EXPECT_EQ(sel(f, "", "", "", ""), 1);
    EXPECT_EQ(sel(f, "20200615 11:59:59", "", "", ""), 1);
    EXPECT_EQ(sel(f, "20200615 12:00:00", "", "", ""), 0);   // not later than "after"
    EXPECT_EQ(sel(f, "", "20200615 12:00:01", "", ""), 1);
    EXPECT_EQ(sel(f, "", "20200615 12:00:00", "", ""), 0);
    EXPECT_EQ(sel(f, "", "", "20200615 12:00:00", ""), 1);
    EXPECT_EQ(sel(f, "", "", "20200615 11:00:00", ""), 0);
    EXPECT_EQ(sel(f, "", "", "", "20200615 12:00:00"), 1);
    EXPECT_EQ(sel(f, "", "", "", "20200616 00:00:00"), 0);
    // A date that cannot be found selects the file.
    nolinks = 0;
    // nolinks was set to 0 for this; with the default of 2 a missing file is refused, as the size
    // test shows.
    EXPECT_EQ(sel(dir.file("missing"), "20200101 00:00:00", "", "", ""), 1);
}

TEST_F(Select, BySizeBackupsAndExceptions) {
    std::string k = make("k", std::string(1000, 'k'));
    // Both limits are strict: a file of 1000 bytes is neither smaller nor larger than 1000, but it
    // is smaller than 1001 and larger than 999.
    auto bysize = [&](long smaller, long larger) {
        return fileselect(k.c_str(), "", "", "", "", smaller, larger, 0, 0, nullptr);
    };
    EXPECT_EQ(bysize(1000, -1), 0);
    EXPECT_EQ(bysize(1001, -1), 1);
    EXPECT_EQ(bysize(-1, 1000), 0);
    EXPECT_EQ(bysize(-1, 999), 1);
    EXPECT_EQ(fileselect(dir.file("missing").c_str(), "", "", "", "", 10, -1, 0, 0, nullptr), 0);
    nolinks = 0;   // a file that cannot be examined is then selected
    EXPECT_EQ(fileselect(dir.file("missing").c_str(), "", "", "", "", 10, -1, 0, 0, nullptr), 1);

    std::string b = make("x.txt.~2~", "x");
    // The 1 after the sizes leaves out names with a backup suffix; the next call, with 0, takes
    // the same file.
    EXPECT_EQ(fileselect(b.c_str(), "", "", "", "", -1, -1, 1, 0, nullptr), 0);
    EXPECT_EQ(fileselect(b.c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 1);

    char p1[] = "*.log", p2[] = "*/k";
    char *ex[] = {p1, p2, nullptr};
    EXPECT_EQ(fileselect(k.c_str(), "", "", "", "", -1, -1, 0, 2, ex), 0);
    EXPECT_EQ(fileselect(k.c_str(), "", "", "", "", -1, -1, 0, 1, ex), 1);   // only the first counts
}

TEST_F(Select, LinksAndFileType) {
    std::string t = make("t.dat", "some text\n");
    // The explicit length is needed because the literal starts with a NUL.
    std::string bin = make("b.dat", std::string("\0\0\0\x01", 4));
    // The relative target is looked up from the link's own directory, so the test works from any
    // current directory.
    symlink("t.dat", dir.file("link").c_str());
    EXPECT_EQ(fileselect(dir.file("link").c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 0);
    nolinks = 0;
    EXPECT_EQ(fileselect(dir.file("link").c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 1);
    // 0 takes text files only, 1 binary files only, and -1 in TearDown turns the check off. Both
    // names end in ".dat", so the difference comes from their contents.
    xfiletype = 0;
    EXPECT_EQ(fileselect(t.c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 1);
    EXPECT_EQ(fileselect(bin.c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 0);
    xfiletype = 1;
    EXPECT_EQ(fileselect(t.c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 0);
    EXPECT_EQ(fileselect(bin.c_str(), "", "", "", "", -1, -1, 0, 0, nullptr), 1);
}

}  // namespace
