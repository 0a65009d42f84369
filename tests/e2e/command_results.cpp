// What commands say and leave behind when they cannot do what was asked, as a user meets
// it: ECHO after a failed function, DIRECTORY's no-match message and exception lists,
// TYPE and COPY of names they cannot show or read, COPY and RENAME without a name, a
// control character in a brief listing, a UTF-8 sequence cut off by ASCII, an untracked
// line number, an unclosed block in a command file; then, at a terminal, TYPE of
// directories, a REDO that finds nothing, EDIT of a new file and SCRIPT's own texts.
#include "ptydriver.h"
#include "script_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::ScriptRun;
using e2e::TempDir;

namespace {

// A file this process cannot read: a mode 000 file, or for root (who reads those) a
// write-only kernel setting.
std::string unreadable(const TempDir &d) {
    d.write("locked.txt", "secret\n");
    chmod(d.file("locked.txt").c_str(), 0);
    std::string name = d.file("locked.txt");
    int fd = open(name.c_str(), O_RDONLY);
    if (fd >= 0) {
        close(fd);
        name = "/proc/sys/vm/compact_memory";
        fd = open(name.c_str(), O_RDONLY);
        if (fd >= 0) {   // nothing is unreadable here: the caller fails
            close(fd);
            return "";
        }
    }
    return name;
}

// The files every case may use: a directory with one file, an empty one, three plain
// files, a name with a line feed in it and a UTF-8 file with a cut-off sequence.
void fixture(const TempDir &d) {
    mkdir(d.file("one").c_str(), 0755);
    d.write("one/inside.txt", "inside\n");
    mkdir(d.file("empty").c_str(), 0755);
    d.write("a.dat", "a");
    d.write("b.dat", "b");
    d.write("c.sh", "c");
    d.write("new\nline.txt", "");
    d.write("cut.txt", "\xC3" "A\xC3\xA9\n");
}

TEST(CommandResults, ScriptLinesAndWhatTheyPrint) {
    struct Case {
        const char *script;
        std::string want;   // "@N": the error of line N with the command stack after it
        const char *file = nullptr, *contents = nullptr;   // a file the lines leave
    };
    const Case cases[] = {
        // ECHO says nothing after the error line of a failed function or variable;
        // another command runs on with the error text in its place.
        {"echo [\\fcharacter(300)]\nif fail echo failed\necho [\\v(nosuch)]\nif fail echo failed\n"
         "write screen <\\fcharacter(300)>\n",
         "?<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>\nfailed\n?<ERROR:NO_SUCH_VARIABLE:\\v(nosuch)>\n"
         "failed\n?<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>\n<<ERROR:ARG_OUT_OF_RANGE:\\fcharacter()>>"},
        {"set function diagnostics off\necho [\\fcharacter(300)]\n", "[]\n"},
        // DIRECTORY: the names braced, even one; /EXCEPT with a braced list.
        {"directory nosuch\n", "@1?No files match - \"{nosuch}\""},
        {"directory /except:{a.dat,c.sh} /brief /output:list.txt *.dat *.sh\n", "", "list.txt",
         "b.dat\n"},
        {"directory /brief new*\n", " new^Jline.txt\n\n"},
        // TYPE of a directory fails without a word in a command file, and never types the
        // file the directory holds.
        {"type one\nif fail echo failed one\ntype empty\nif fail echo failed empty\n",
         "failed one\nfailed empty\n"},
        // COPY and RENAME need a name; COPY says why it cannot read one.
        {"copy\n", "@1?A file specification is required"},
        {"rename\n", "@1?A file specification is required"},
        {"copy one/inside.txt copied.txt\nif success echo copied\n", "copied\n"},
        // A UTF-8 sequence cut off by an ASCII byte leaves nothing behind.
        {"translate cut.txt utf8 latin1 cut.l1\nif fail echo failed\n",
         " cut.txt (utf8) => cut.l1 (latin1-iso)\n", "cut.l1", "A\xE9\n"},
        // An untracked line number is a number.
        {"fopen /write \\%c x.txt\nfwrite /string \\%c abc\necho [\\f_line(\\%c)]\nif success echo ok\n"
         "fwrite /line \\%c -\nfclose \\%c\n",
         "[-13]\nok\n"},
    };
    for (const Case &c : cases) {
        ScriptRun s;
        fixture(s.dir);
        e2e::RunResult r = s.run(std::string(c.script) + "exit\n");
        std::string want = c.want;
        size_t at = want.find('@');
        if (at == 0) {
            size_t end = want.find('?');
            want = s.failed(want.substr(end), std::stoi(want.substr(1, end - 1)));
        }
        if (c.file) {
            EXPECT_EQ(s.dir.read(c.file), c.contents) << c.script;
        }
        EXPECT_EQ(r.output, want) << c.script;
        EXPECT_EQ(r.status, 0) << c.script;
    }
}

TEST(CommandResults, CopyOfAnUnreadableFileNamesTheCause) {
    ScriptRun s;
    std::string name = unreadable(s.dir);
    ASSERT_FALSE(name.empty());
    e2e::RunResult r = s.run("copy " + name + " out.txt\nexit\n");
    EXPECT_EQ(r.output, s.failed("?Read permission denied - " + name, 1));
    EXPECT_NE(access(s.dir.file("out.txt").c_str(), F_OK), 0);
}

// A block left open fails the file at its end, naming the line it opened on; what came
// before ran, the block did not, and the caller goes on.
TEST(CommandResults, AnUnclosedBlockFailsItsFile) {
    ScriptRun s;
    s.dir.write("open.tv", "echo before\nif true {\n  echo inside\n\necho after\n");
    e2e::RunResult r = s.run("take open.tv\nshow status\necho caller goes on\nexit\n");
    EXPECT_EQ(r.output, "before\n?Unclosed \"{\" at line 2 of open.tv\n FAILURE\ncaller goes on\n");
    EXPECT_EQ(r.status, 0);
    // The same for the file given on the command line.
    r = s.run("echo x\ndefine m {\necho y\n");
    EXPECT_EQ(r.output, "x\n?Unclosed \"{\" at line 2 of " + s.dir.file("main.tv") + "\n");
}

TEST(CommandResults, TypeAtThePromptSaysWhyNothingIsShown) {
    TempDir d;
    fixture(d);
    std::string locked = unreadable(d);
    ASSERT_FALSE(locked.empty());
    RunOptions o;
    o.cwd = d.path();
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("set command retry off");
    ASSERT_TRUE(p.expect("Tolvex>"));
    const std::string lines[][2] = {
        {"type one", "?Not a regular file: \"one\""},
        {"type empty", "?Not a regular file: \"empty\""},
        {"type " + locked, "?Can't open file: \"" + locked + "\""},
    };
    for (const auto &l : lines) {
        p.sendline(l[0]);
        EXPECT_TRUE(p.expect(l[1])) << p.output();
        ASSERT_TRUE(p.expect("Tolvex>"));
        p.sendline("echo [\\v(status)]");
        EXPECT_TRUE(p.expect("[1]")) << p.output();
        ASSERT_TRUE(p.expect("Tolvex>"));
    }
    EXPECT_EQ(p.output().find("inside"), std::string::npos);
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(CommandResults, ARedoThatFindsNothingLeavesThePromptEmpty) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("echo first");
    ASSERT_TRUE(p.expect("first"));
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("redo {echo}");
    EXPECT_TRUE(p.expect("?Sorry - \"echo\" not found")) << p.output();
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.drain(300);
    EXPECT_EQ(p.pending().find("redo"), std::string::npos) << p.pending();
    p.sendline("echo second");
    EXPECT_TRUE(p.expect("\nsecond")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(CommandResults, EditOfANewFileRunsTheEditor) {
    ScriptRun s;
    s.dir.write("ed.sh", "#!/bin/sh\nfor a; do echo \"<$a>\"; done > \"$(dirname \"$0\")/ed.args\"\n");
    ASSERT_EQ(chmod(s.dir.file("ed.sh").c_str(), 0755), 0);
    e2e::RunResult r = s.run("set editor " + s.dir.file("ed.sh") + "\nedit fresh.txt\n"
                             "echo [\\v(editfile)]\nexit\n");
    EXPECT_EQ(s.dir.read("ed.args"), "<fresh.txt>\n");
    EXPECT_EQ(r.output, "[" + s.dir.file("fresh.txt") + "]\n");
    // A name that cannot be made: said so, and the editor does not run.
    unlink(s.dir.file("ed.args").c_str());
    r = s.run("set editor " + s.dir.file("ed.sh") + "\nedit /proc/sys/tolvex-new\n"
              "if fail echo failed\nexit\n");
    EXPECT_EQ(r.output, "Can't create \"/proc/sys/tolvex-new\"\n" +
                            s.failed("", 2).substr(1) + "failed\n");
    EXPECT_NE(access(s.dir.file("ed.args").c_str(), F_OK), 0);
}

// SCRIPT over a pipe to a small host.  Its own texts follow SCRIPT ECHO (on at a terminal,
// off in the background) for a file from the command line, and SET TAKE ECHO for a file
// that file runs.
TEST(CommandResults, ScriptTextsFollowTakeEchoOnlyWhenNested) {
    const std::string host =
        "set host /pipe sh -c \"printf login:; head -c 3 >/dev/null; printf ok:; sleep 1\"\n"
        "if fail exit 9\n";
    const std::string texts = "Executing SCRIPT to host";
    {
        ScriptRun s;   // level 1, background: nothing, TAKE ECHO or not
        e2e::RunResult r = s.run(host + "set take echo on\nscript ogin: me k:\nexit \\v(status)\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find(texts), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Script successful."), std::string::npos) << r.output;
    }
    for (const char *echo : {"on", "off"}) {
        ScriptRun s;   // level 2: the level's TAKE ECHO
        s.dir.write("inner.tv", "script ogin: me k:\n");
        e2e::RunResult r = s.run(host + "set take echo " + echo + "\ntake inner.tv\nexit \\v(status)\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const bool on = std::string(echo) == "on";
        EXPECT_EQ(r.output.find(texts) != std::string::npos, on) << r.output;
        EXPECT_EQ(r.output.find("Script successful.") != std::string::npos, on) << r.output;
    }
    // Level 1 at a terminal, TAKE ECHO off: SCRIPT ECHO shows them.
    TempDir d;
    d.write("main.tv", host + "script ogin: me k:\nset exit warning off\nexit \\v(status)\n");
    RunOptions o;
    o.cwd = d.path();
    PtyProcess p({build_path(), "-Y", "+", d.file("main.tv")}, o);
    EXPECT_TRUE(p.expect(texts, 20000)) << p.output();
    EXPECT_TRUE(p.expect("Script successful.", 20000)) << p.output();
    EXPECT_EQ(p.wait_exit(20000), 0);
}

}  // namespace
