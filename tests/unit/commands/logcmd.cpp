// The LOG command through the dispatcher: where each log opens (default names,
// directories, full paths, pipes), the dispositions, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/docmd.h"
#include "commands/logcmd.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/cmdtab.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/lexer.h"
#include "ptydriver.h"

namespace {

// rc is what docmd returned and said is the text written to standard output while the line was
// parsed and run.
struct Outcome {
    int rc;
    std::string said;
};

// Fixture that moves the process into a temporary directory with its own HOME, so relative names
// and HOME defaults land there. TearDown closes the logs first and then puts HOME and the working
// directory back, which happens before the member dir is destroyed.
class LogCommand : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    std::string cwd;    // dir with its links resolved, as full paths show it
    std::string home;   // a HOME of its own below it
    std::string oldcwd, oldhome;

    void SetUp() override {
        cmdini();
        char buf[PATH_MAX];
        ASSERT_TRUE(getcwd(buf, sizeof buf));
        // Copied out at once because realpath writes into the same buffer next.
        oldcwd = buf;
        ASSERT_TRUE(realpath(dir.path().c_str(), buf));
        cwd = buf;
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        home = cwd + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        // getenv returns null when HOME is unset, and a std::string may not be built from null.
        // The value is copied before setenv, which may invalidate the pointer.
        const char *h = std::getenv("HOME");
        oldhome = h ? h : "";
        setenv("HOME", home.c_str(), 1);
        isguest = 0;
        tlogfmt = 1;
        success = 0;
    }
    void TearDown() override {
        // Closing may print messages; capturing them keeps them out of the test output.
        testing::internal::CaptureStdout();
        for (int which : {0, 1, 2, 3, 8}) doclslog(which);
        testing::internal::GetCapturedStdout();
        xferlog = 0;
        tlogfmt = 1;
        isguest = 0;
        setenv("HOME", oldhome.c_str(), 1);
        EXPECT_EQ(chdir(oldcwd.c_str()), 0);
    }
    // The command as typed, through the command table and the dispatcher.
    Outcome run(const std::string &text) {
        cmini(0);
        // The parser reads the line from cmdbuf, and the newline ends the command. A text too long
        // for CMDBUFL would be cut by snprintf and lose that newline.
        std::snprintf(cmdbuf, CMDBUFL, "%s\n", text.c_str());
        cmres();
        testing::internal::CaptureStdout();
        // cmkey2 parses the first word against cmdtab, and its result tells docmd which command
        // has to parse the rest of the line. Both run inside the capture, so parse errors from
        // either end up in said.
        int rc = docmd(cmkey2(cmdtab, ncmd, "Command", "", toktab, nullptr, 1));
        return {rc, testing::internal::GetCapturedStdout()};
    }
};

TEST_F(LogCommand, EachLogOpensWhereItsNameSays) {
    // The directory has to exist before the rows that name it, since they expect a default file
    // name to be added below an existing directory.
    ASSERT_EQ(mkdir("sub", 0700), 0);
    // flag and name point at the globals themselves, because they are read after the command has
    // run and not when the table is built.
    struct Case {
        std::string command;
        const int *flag;
        const char *name;
        std::string want;
    };
    // With no name the debug log becomes debug.log in the current directory, while the cx log goes
    // to HOME. A directory gets the default file name with or without a trailing slash,
    // ./sub/../t.log is reduced to t.log, and a pipe is kept as typed.
    const Case cases[] = {
        {"log debugging", &deblog, debfil, cwd + "/debug.log"},
        {"log packets pk.log", &pktlog, pktfil, cwd + "/pk.log"},
        {"log session sub", &seslog, sesfil, cwd + "/sub/session.log"},
        {"log session sub/", &seslog, sesfil, cwd + "/sub/session.log"},
        {"log transactions ./sub/../t.log", &tralog, trafil, cwd + "/t.log"},
        {"log cx", &dialog, diafil, home + "/CX.LOG"},
        {"log connections sub", &dialog, diafil, cwd + "/sub/CX.LOG"},
        {"lo deb {|cat > piped.txt}", &deblog, debfil, "|cat > piped.txt"},
    };
    for (const auto &c : cases) {
        success = 0;
        Outcome o = run(c.command);
        EXPECT_EQ(o.rc, 1) << c.command << ": " << o.said;
        EXPECT_EQ(o.said, "") << c.command;
        EXPECT_EQ(success, 1) << c.command;
        EXPECT_EQ(*c.flag, 1) << c.command;
        EXPECT_EQ(c.name, c.want) << c.command;
        // A name starting with a bar is a command and not a file, so there is nothing for access
        // to find.
        if (c.want[0] != '|') {
            EXPECT_EQ(access(c.want.c_str(), F_OK), 0) << c.command;
        }
    }
}

TEST_F(LogCommand, Dispositions) {
    // A row starts with a file holding one old line, opens the log on it and closes it with
    // nothing logged. What is left shows the disposition: "old\n" means the log was appended to,
    // an empty file means it was made new.
    struct Case {
        int format;            // tlogfmt
        std::string command;
        std::string file;
        std::string after;     // what the file holds once the log is closed
    };
    const Case cases[] = {
        {1, "log packets p.log", "p.log", ""},
        {1, "log packets p.log append", "p.log", "old\n"},
        {1, "log session s.log new", "s.log", ""},
        {1, "log cx c.log", "c.log", "old\n"},        // appends unless told otherwise
        {1, "log cx c.log new", "c.log", ""},
        {2, "log transactions x.log", "x.log", "old\n"},
        {2, "log transactions x.log new", "x.log", ""},
    };
    for (const auto &c : cases) {
        // Written afresh for each row, because an earlier row may have emptied the same file.
        dir.write(c.file, "old\n");
        tlogfmt = c.format;
        Outcome o = run(c.command);
        EXPECT_EQ(o.rc, 1) << c.command << ": " << o.said;
        testing::internal::CaptureStdout();
        // The logs must be closed before the file is read, and before the next row opens a log of
        // the same kind.
        for (int which : {1, 2, 3, 8}) doclslog(which);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(dir.read(c.file), c.after) << c.command;
    }
}

TEST_F(LogCommand, RefusalsAndErrors) {
    struct Case {
        std::string command;
        int rc;
        std::string said;
    };
    const Case cases[] = {
        {"log", -9, "?Type of log required\n"},
        {"log sideways", -9, "\a?No keywords match - sideways\n"},
        {"log session s.log sideways", -9, "\a?No keywords match - sideways\n"},
        {"log session s.log new extra", -9, "?Not confirmed - extra\n"},
    };
    for (const auto &c : cases) {
        success = 1;
        Outcome o = run(c.command);
        EXPECT_EQ(o.rc, c.rc) << c.command;
        EXPECT_EQ(o.said, c.said) << c.command;
        // Two of the rows name s.log before their bad word, so an early open would show here.
        EXPECT_EQ(seslog, 0) << c.command;
    }
    EXPECT_NE(access("s.log", F_OK), 0);   // nothing opens before the command is confirmed

    // A file that cannot be created fails the command without a parse error.
    success = 1;
    Outcome bad = run("log debugging /nonexistent-dir/x.log");
    EXPECT_EQ(bad.rc, 0);
    // rfind with position 0 tests for a prefix. The rest of the message is left out of the
    // comparison because it gives the reason for the failure.
    EXPECT_EQ(bad.said.rfind("?/nonexistent-dir/x.log - ", 0), 0u) << bad.said;
    EXPECT_EQ(success, 0);
    EXPECT_EQ(deblog, 0);

    isguest = 1;
    Outcome guest = run("log session s.log");
    EXPECT_EQ(guest.rc, -9);
    EXPECT_EQ(guest.said, "?Anonymous log creation not allowed\n");
    EXPECT_NE(access("s.log", F_OK), 0);
    isguest = 0;

    testing::internal::CaptureStdout();
    // Called directly, since a number that no keyword stands for cannot be typed as a LOG command.
    EXPECT_EQ(dolog(5), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n?Unknown log designator - 5\n");
}

TEST(LogTable, SortedWithoutDuplicates) {
    // A strict less-than fails on a repeated word as well as on a wrong order; case is ignored in
    // the comparison.
    for (int i = 1; i < nlog; i++)
        EXPECT_LT(strcasecmp(logtab[i - 1].word, logtab[i].word), 0) << logtab[i].word;
    // The row after the last counted one has an empty word and marks the end of the table.
    EXPECT_STREQ(logtab[nlog].word, "");
}

}  // namespace
