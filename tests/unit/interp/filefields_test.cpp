/*
 * Feeds typed lines to the filename field parsers and checks the result code, the text handed back
 * and the message printed. Parser state is global: command() supplies the line, and the field call
 * that follows consumes it, so the two go in pairs. The fixture makes a scratch directory current,
 * which lets bare names in the tables resolve to known files. The last test links a filename field
 * and a keyword field into one chain and checks which of them took the word.
 */
#include "interp/filechan.h"
#include "interp/fields.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using parsetest::Capture;
using parsetest::command;

namespace {

// A directory with a few files, made the current directory for the test.
class FileFields : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/filefieldsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        for (const char *f : {"alpha1.txt", "alpha2.txt", "beta.txt", "sub dir.txt"}) touch(f);
        mkdir("subdir", 0755);
        mkdir("lib", 0755);
        touch("lib/found.txt");
    }
    void TearDown() override {
        // The directory must be left before it is removed, or the next test's getcwd would fail.
        ASSERT_EQ(chdir(old_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void touch(const char *name) {
        if (std::FILE *f = std::fopen(name, "w")) std::fclose(f);
    }
    std::string dir_;
    char old_[4096];
};

TEST_F(FileFields, InputFiles) {
    struct {
        const char *line;
        int result, several;
        const char *name, *message;
    } const cases[] = {
        {"beta.txt\n", 1, 0, "beta.txt", ""},
        {"alpha*.txt\n", 1, 1, "alpha*.txt", ""},
        {"beta*\n", 1, 1, "beta*", ""},
        {"{sub dir.txt}\n", 1, 0, "sub dir.txt", ""},
        {"nomatch*\n", -9, 0, "", "?No files match - nomatch*\n"},
        {"missing.txt\n", -9, 0, "", "?No files match - missing.txt\n"},
        {"subdir\n", -9, 0, "", "?No files match - subdir\n"},
        {"\n", -3, 0, "", ""},
    };
    for (const auto &c : cases) {
        command(c.line);
        char *s = nullptr;
        // -1 is neither answer, so the check below passes only if cmifi sets it. A wildcard gives
        // 1 even with a single match, as beta* shows.
        int several = -1;
        Capture out;
        EXPECT_EQ(cmifi("", "", &s, &several, nullptr), c.result) << c.line;
        EXPECT_EQ(out.text(), c.message) << c.line;
        if (c.result >= 0) {
            EXPECT_STREQ(s, c.name) << c.line;
            EXPECT_EQ(several, c.several) << c.line;
        }
    }
    // A search path finds a bare name in its directories.
    command("found.txt\n");
    char *s;
    int several;
    // Nothing called nowhere exists; the search goes on to lib, the next entry, which has the
    // file.
    EXPECT_EQ(cmifip("", "", &s, &several, 0, "nowhere:lib", nullptr), 1);
    EXPECT_STREQ(s, "lib/found.txt");
    // A directory, and a field the command left empty, are not looked for along it.
    command("subdir\n");
    EXPECT_EQ(cmifip("", "", &s, &several, 0, "lib", nullptr), 1);
    EXPECT_STREQ(s, "subdir");
    // The result is -3, as for the bare newline above, even though "take" still stands in the atom
    // buffer.
    command("take\n");
    setatm("take", 0);
    cmflgs = 1;
    EXPECT_EQ(cmifip("", "", &s, &several, 0, "lib", nullptr), -3);
}

TEST_F(FileFields, DirectoriesAndOutputFiles) {
    char *s;
    command("subdir\n");
    EXPECT_EQ(cmdir("", "", &s, nullptr), 1);
    EXPECT_STREQ(s, "subdir");
    {
        command("beta.txt\n");
        Capture out;
        z_error = 0;
        EXPECT_EQ(cmdir("", "", &s, nullptr), -9);
        EXPECT_EQ(out.text(), "?No directories match - beta.txt\n");
    }
    // An output file need not exist yet. Result 2 tells an existing directory from a file, and a
    // wildcard is refused.
    struct {
        const char *line;
        int result;
        const char *message;
    } const out_cases[] = {
        {"new.txt\n", 1, ""},
        {"subdir\n", 2, ""},
        {"/dev/tty\n", 1, ""},
        {"new*.txt\n", -2, "?Wildcards not allowed - new*.txt\n"},
    };
    for (const auto &c : out_cases) {
        command(c.line);
        Capture out;
        EXPECT_EQ(cmofi("", "", &s, nullptr), c.result) << c.line;
        EXPECT_EQ(out.text(), c.message) << c.line;
    }
}

TEST_F(FileFields, ChainOfFileAndKeyword) {
    const keyword_entry kw[] = {{"all", 1, 0}, {"none", 2, 0}};
    fdb key, file;
    cmfdbi(&key, FDB_KEYWORD, "", "", "", 2, 0, nullptr, kw, nullptr);
    // The chain runs from file to key, so the filename is tried first and the keywords when no
    // file matches.
    cmfdbi(&file, FDB_INFILE, "", "", "", 0, 0, nullptr, nullptr, &key);
    command("beta.txt\n");
    EXPECT_EQ(cmfdb(&file), 1);
    EXPECT_EQ(cmresult.fcode, FDB_INFILE);
    EXPECT_STREQ(cmresult.text, "beta.txt");
    command("none\n");
    // 2 is the value of none in kw; fcode tells which field matched.
    EXPECT_EQ(cmfdb(&file), 2);
    EXPECT_EQ(cmresult.fcode, FDB_KEYWORD);
    command("zzz\n");
    Capture out;
    EXPECT_EQ(cmfdb(&file), -9);
    EXPECT_EQ(out.text(), "?Does not match filename or keyword: \"zzz\"\n");
}

}  // namespace
