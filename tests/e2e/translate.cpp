// TRANSLATE: one file to the screen or to a file, a wildcard into a directory in name
// order, and what it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ptydriver.h"

using e2e::build_path;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Runs commands without a terminal in the directory; the output and the exit status.
e2e::RunResult commands(const TempDir &dir, const std::string &cmds) {
    // The appended exit hands the last command's status over as the exit code of the process, so
    // r.status tells whether TRANSLATE succeeded. Several commands may be given, separated by
    // commas.
    RunOptions o;
    o.cwd = dir.path();
    return e2e::run({build_path(), "-Y", "-C", cmds + ", exit \\v(status)"}, "", o);
}

TEST(Translate, OneFileBetweenCharacterSets) {
    // Both sides are spelled as raw bytes: é is E9 in Latin-1, C3 A9 in UTF-8 and 82 in CP437. The
    // last case names one set twice, and even the byte FF must come through unchanged.
    const struct {
        const char *from, *to;
        std::string in, out;
    } cases[] = {
        {"latin1-iso", "utf8", "caf\xe9 \xfc\n", "caf\xc3\xa9 \xc3\xbc\n"},
        {"utf8", "latin1-iso", "caf\xc3\xa9\n", "caf\xe9\n"},
        {"cp437", "latin1-iso", "\x82\x81\n", "\xe9\xfc\n"},
        {"latin1-iso", "latin1-iso", "same\xff\n", "same\xff\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " => " + c.to);
        // A new directory for each case, so an out.txt left by an earlier one can't satisfy the
        // check.
        TempDir dir;
        dir.write("in.txt", c.in);
        e2e::RunResult r =
            commands(dir, std::string("translate in.txt ") + c.from + " " + c.to + " out.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(dir.read("out.txt"), c.out);
        EXPECT_NE(r.output.find("in.txt (" + std::string(c.from) + ") => out.txt (" + c.to + ")"),
                  std::string::npos)
            << r.output;
    }
}

// With no output file named, the text goes to /dev/tty, so this test needs a terminal and can't
// use commands().
TEST(Translate, ToTheScreen) {
    TempDir dir;
    dir.write("in.txt", "gr\xfc\xdf\n");
    RunOptions o;
    o.cwd = dir.path();
    e2e::PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("translate in.txt latin1-iso utf8");
    EXPECT_TRUE(p.expect("in.txt (latin1-iso) => /dev/tty (utf8)")) << p.output();
    EXPECT_TRUE(p.expect("gr\xc3\xbc\xc3\x9f")) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(5000), 0);
}

TEST(Translate, AWildcardGoesIntoADirectoryInNameOrder) {
    TempDir dir;
    // Written b before a, so that creation order can't pass for name order; c.dat must not match
    // the wildcard.
    dir.write("b.txt", "\xe9");
    dir.write("a.txt", "\xe8");
    dir.write("c.dat", "x");
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0700), 0);
    e2e::RunResult r = commands(dir, "translate *.txt latin1-iso utf8 out");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("out/a.txt"), "\xc3\xa8");
    EXPECT_EQ(dir.read("out/b.txt"), "\xc3\xa9");
    struct stat st;
    EXPECT_NE(stat(dir.file("out/c.dat").c_str(), &st), 0);
    size_t a = r.output.find("a.txt (latin1-iso)"), b = r.output.find("b.txt (latin1-iso)");
    // Both names must be found before they are compared: a missing b would give npos, which is
    // larger than any position, and the order would seem right.
    ASSERT_NE(a, std::string::npos) << r.output;
    ASSERT_NE(b, std::string::npos) << r.output;
    EXPECT_LT(a, b);
}

TEST(Translate, Refusals) {
    const struct {
        const char *name, *cmd, *message;
    } cases[] = {
        {"output is the input", "translate in.txt latin1-iso utf8 in.txt",
         "?Output file is the input file"},
        {"output is the input by another name", "translate in.txt latin1-iso utf8 ./link.txt",
         "?Output file is the input file"},
        {"missing input", "translate nothere.txt latin1-iso utf8 out.txt", "?"},
        {"wildcard to one file", "translate *.txt latin1-iso utf8 out.txt",
         "?A single file please"},
        {"unknown set", "translate in.txt martian utf8 out.txt", "?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.txt", "caf\xe9\n");
        dir.write("two.txt", "x");
        // The link resolves to in.txt, so comparing the two names as text would not reveal that
        // input and output are one file.
        ASSERT_EQ(symlink("in.txt", dir.file("link.txt").c_str()), 0);
        e2e::RunResult r = commands(dir, c.cmd);
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Opening the output for writing before the refusal would already have emptied the input.
        EXPECT_EQ(dir.read("in.txt"), "caf\xe9\n") << "the input is untouched";
        struct stat st;
        EXPECT_NE(stat(dir.file("out.txt").c_str(), &st), 0) << "no output was made";
    }
}

}  // namespace
