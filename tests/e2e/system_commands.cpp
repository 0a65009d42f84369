// The local system and display commands with real programs: RUN's status, EXEC replacing
// the program, REDIRECT to a listener that gets the output, EDIT and BROWSE with scripts
// that record their arguments, PRINT to a file, CHROOT, the screen commands' bytes, CLEAR,
// ASSOCIATE, NOPUSH and TAPI; REDO, RR and "^" and TRACE at a terminal prompt; TYPE's
// paging and its interrupt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include "ptydriver.h"

using e2e::build_path;
using e2e::PtyProcess;
using e2e::RunOptions;
using e2e::TempDir;

namespace {

// Builds the options for one run with dir as the working directory. LC_ALL=C goes in after the
// caller's entries, so literal text the tests look for, such as the "Filesystem" heading, does not
// depend on the host's locale. env is a copy, so the caller's vector is not changed.
RunOptions in(const TempDir &dir, std::vector<std::string> env = {}) {
    RunOptions o;
    o.cwd = dir.path();
    env.push_back("LC_ALL=C");
    o.env = env;
    return o;
}

// Runs cmds in a fresh process and turns the last command's status into the exit status through
// the appended EXIT. Nothing carries over from one call to the next except files in dir. Commands
// that never come back, such as EXEC, do not reach that suffix.
e2e::RunResult tv(const TempDir &dir, const std::string &cmds, std::vector<std::string> env = {}) {
    return e2e::run({build_path(), "-Y", "-C", cmds + ", exit \\v(status)"}, "", in(dir, env));
}

// The execute bit is what lets the file be run as a program by its path. A failed ASSERT here
// returns from this helper only; the calling test goes on with its next statement.
void script(const TempDir &d, const std::string &name, const std::string &body) {
    d.write(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(d.file(name).c_str(), 0755), 0);
}

TEST(SystemCommands, RunExecAndShellStatus) {
    TempDir d;
    auto r = tv(d, "run exit 3, echo [\\v(status)], run true, echo [\\v(status)]");
    // \v(status) reports success or failure, not the program's own code: "exit 3" shows as 1 and
    // "true" as 0.
    EXPECT_EQ(r.output, "[1]\n[0]\n");
    // EXEC replaces the program: the exit status is the new program's.
    r = e2e::run({build_path(), "-Y", "-C", "exec /bin/sh -c {echo replaced; exit 7}, exit 0"}, "",
                 in(d));
    EXPECT_EQ(r.output, "replaced\n");
    // The "exit 0" after EXEC tells the two outcomes apart: had control come back, the status
    // would be 0 rather than 7.
    EXPECT_EQ(r.status, 7);
    r = tv(d, "nopush, run echo no");
    EXPECT_EQ(r.output.find("no\n"), std::string::npos) << r.output;
}

TEST(SystemCommands, EditBrowsePrintWithRecordingScripts) {
    TempDir d;
    // Writes each argument on its own line in angle brackets, in a file next to the script. An
    // argument split at a space would show up as two lines.
    script(d, "ed.sh", "for a; do echo \"<$a>\"; done > \"$(dirname \"$0\")/ed.args\"\n");
    script(d, "br.sh", "for a; do echo \"<$a>\"; done > \"$(dirname \"$0\")/br.args\"\n");
    d.write("my file;x", "text\n");
    // The name holds a space and a semicolon, which a shell would split unless quoted. %s stands
    // between two options to show that the name takes its place there instead of being added at
    // the end.
    auto r = tv(d, "set editor " + d.file("ed.sh") + " -a %s -b,"
                   " edit {my file;x}, echo \\v(editfile)");
    EXPECT_EQ(d.read("ed.args"), "<-a>\n<my file;x>\n<-b>\n");
    EXPECT_NE(r.output.find(d.file("my file;x")), std::string::npos) << r.output;
    // A shell would act on both & and $(id); the recorded argument must hold them literally, as a
    // single word.
    r = tv(d, "browse http://h/x?a=1&b=$(id)", {"BROWSER=" + d.file("br.sh")});
    EXPECT_EQ(d.read("br.args"), "<http://h/x?a=1&b=$(id)>\n");
    r = tv(d, "set printer " + d.file("printed") + ", print {my file;x}");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(d.read("printed"), "text\n");
    // An empty EDITOR has to count as no editor at all.
    r = tv(d, "edit", {"EDITOR="});
    EXPECT_NE(r.output.find("?Editor not defined - use SET EDITOR to define"), std::string::npos);
}

TEST(SystemCommands, DirectoriesRootAndInformation) {
    TempDir d;
    auto r = tv(d, "mkdir new, cd new, pwd, cd .., rmdir new, where");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(d.path() + "/new"), std::string::npos) << r.output;
    EXPECT_FALSE(access(d.file("new").c_str(), F_OK) == 0);
    EXPECT_NE(r.output.find("  Sent:       (none)\n  Received:   (none)\n"), std::string::npos);
    ASSERT_EQ(mkdir(d.file("jail").c_str(), 0755), 0);
    d.write("outside", "x\n");
    // After CHROOT neither a shell command nor a path climbing above the new root may work. The
    // check below searches for "x" and a newline anywhere, so any output line ending in x would
    // fail it too.
    r = tv(d, "chroot jail, run echo shell, type ../outside, chroot nosuch");
    EXPECT_EQ(r.output.find("shell"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("x\n"), std::string::npos) << r.output;
    r = tv(d, "version");
    EXPECT_NE(r.output.find(" Numeric: "), std::string::npos);
    r = tv(d, "tapi line");
    EXPECT_EQ(r.output, "Sorry, \"tapi\" not configured in this version of Tolvex.\n");
    EXPECT_NE(r.status, 0);
}

TEST(SystemCommands, ScreenBytesClearAndAssociate) {
    TempDir d;
    // Row 500 is beyond the screen and is brought down to 24, while column 3 is kept, which gives
    // ESC [24;3H below.
    auto r = tv(d, "cls, screen move-to 500 3, screen cleol, set bell on, beep", {"TERM=xterm"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_NE(r.output.find("\x1b[24;3H"), std::string::npos);
    EXPECT_NE(r.output.find("\x1b[K"), std::string::npos);
    EXPECT_NE(r.output.find('\a'), std::string::npos);
    r = tv(d, "screen move-to 0 1");
    EXPECT_NE(r.output.find("?Row and Column must be 1 or greater"), std::string::npos);
    // Every item of CLEAR; the device flush on no line fails alone, not with the input buffer.
    for (const char *item : {"input-buffer", "send-list", "apc", "alarm", "text-patterns",
                             "binary-patterns", "dial-status", "keyboard-buffer", "device-and-input"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(tv(d, std::string("clear ") + item).status, 0);
    }
    EXPECT_NE(tv(d, "clear device-buffer").status, 0);
    d.write("x", "x\n");
    EXPECT_EQ(tv(d, "add send-list x, clear send-list").status, 0);
    r = tv(d, "associate file-character-set latin1-iso, associate transfer-character-set latin1-iso cp850");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(SystemCommands, RedoAndTraceAtThePrompt) {
    TempDir d;
    PtyProcess p({build_path(), "-Y"}, in(d));
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    // A failed command is offered again for editing; Ctrl-U clears it.
    p.sendline("echo first");
    ASSERT_TRUE(p.expect("first\r\n")) << p.output();
    p.sendline("echo second");
    ASSERT_TRUE(p.expect("second\r\n")) << p.output();
    p.sendline("redo");
    // The match spans the recalled command and its output, so REDO must both show the line and run
    // it.
    ASSERT_TRUE(p.expect("echo second\r\nsecond\r\n")) << p.output();
    p.sendline("rr echo f");
    ASSERT_TRUE(p.expect("echo first\r\nfirst\r\n")) << p.output();
    // RR took "echo f" as the beginning of "echo first", but ^ finds nothing for the same text.
    // The full "echo second" further down is found.
    p.sendline("^ {echo f}");
    ASSERT_TRUE(p.expect("?Sorry - \"echo f\" not found")) << p.output();
    p.send("\x15");
    p.sendline("^ {echo second}");
    ASSERT_TRUE(p.expect("echo second\r\nsecond\r\n")) << p.output();
    p.sendline("redo zzzz");
    // The star in the message shows that REDO searches with a wildcard added to the given text;
    // the message for ^ above has none.
    ASSERT_TRUE(p.expect("?Sorry - \"zzzz*\" not found")) << p.output();
    p.send("\x15");
    p.sendline("trace");
    ASSERT_TRUE(p.expect("TRACE ON")) << p.output();
    p.sendline("define mymac echo in m");
    ASSERT_TRUE(p.expect(">>> mymac: \"echo in m\"")) << p.output();
    p.sendline("do mymac");
    ASSERT_TRUE(p.expect("+M: \"mymac\"")) << p.output();
    p.sendline("trace /off");
    ASSERT_TRUE(p.expect("TRACE OFF")) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SystemCommands, TypePagingAndInterrupt) {
    TempDir d;
    std::string text;
    // About 2.3 MB of text, so that output is still running when the interrupt is sent.
    for (int i = 1; i <= 200000; i++) text += "line " + std::to_string(i) + "\n";
    d.write("long.txt", text);
    RunOptions o = in(d);
    o.rows = 10;
    PtyProcess p({build_path(), "-Y"}, o);
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("type /page long.txt");
    // Ten rows: the count passes rows - 3 at the eighth line.
    ASSERT_TRUE(p.expect("line 8\r\nmore? ")) << p.output();
    p.send("n");
    ASSERT_TRUE(p.expect("Tolvex>"));
    EXPECT_EQ(p.output().find("line 9\r\n"), std::string::npos);
    p.sendline("type /nopage long.txt");
    ASSERT_TRUE(p.expect("line 1000\r\n", 10000));
    p.interrupt();
    ASSERT_TRUE(p.expect("^C...", 10000));
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("orientation");
    ASSERT_TRUE(p.expect("more? "));
    p.send("n");
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace

namespace {

// The state letter of a process in /proc ('T' stopped), or 0.
char procstate(pid_t pid) {
    // The second field is the command name in parentheses and may itself hold spaces or ")", so
    // the search is for the last ")". In "42 (a) b) T 1" that is index 8, and the state is at
    // index 10. A process that is gone gives an empty string and so 0.
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t p = s.rfind(')');
    return p != std::string::npos && p + 2 < s.size() ? s[p + 2] : 0;
}

// Polls every 20 ms, 500 times for the default 10000, then checks once more after the last sleep.
// Time spent inside cond is not counted. It returns at the first true result, so a condition that
// can succeed only once, such as reaping a child, works.
bool waitfor(const std::function<bool()> &cond, int ms = 10000) {
    for (int i = 0; i < ms / 20; i++) {
        if (cond()) return true;
        usleep(20000);
    }
    return cond();
}

TEST(SystemCommands, PingManualWhoSpaceWithRealPrograms) {
    TempDir d;
    // MANUAL on a fixture page found through MANPATH.
    ASSERT_EQ(system(("mkdir -p '" + d.file("man/man1") + "'").c_str()), 0);
    d.write("man/man1/fixturepage.1", ".TH FIXTUREPAGE 1\n.SH NAME\nfixturepage \\- a page made for the test\n");
    // With cat as the pager the page is printed straight through, with no key to wait for.
    auto r = tv(d, "manual fixturepage", {"MANPATH=" + d.file("man"), "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("a page made for the test"), std::string::npos) << r.output;
    // WHO runs its command with the text as typed; SPACE runs the disk report.
    script(d, "who.sh", "echo \"who-args:$*\"\n");
    r = tv(d, "who alice bob", {"VX_WHO=" + d.file("who.sh")});
    EXPECT_EQ(r.output, "who-args:alice bob\n");
    r = tv(d, "space");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Filesystem"), std::string::npos) << r.output;
    // PING at a terminal, ended by Ctrl-C.
    PtyProcess p({build_path(), "-Y"}, in(d));
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("ping 127.0.0.1");
    // A reply proves that ping is running before Ctrl-C is sent; the prompt afterwards shows that
    // the interrupt ended ping and not the program.
    ASSERT_TRUE(p.expect("bytes from 127.0.0.1", 10000)) << p.output();
    p.interrupt();
    ASSERT_TRUE(p.expect("Tolvex>", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SystemCommands, SuspendStopsUntilContinued) {
    TempDir d;
    PtyProcess p({build_path(), "-Y"}, in(d));
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("suspend");
    // The stop must be seen before SIGCONT is sent. A SIGCONT arriving first would have no effect,
    // and the process would then stop with nothing to wake it.
    ASSERT_TRUE(waitfor([&] { return procstate(p.pid()) == 'T'; })) << p.output();
    kill(p.pid(), SIGCONT);
    p.sendline("echo back");
    ASSERT_TRUE(p.expect("back\r\n", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SystemCommands, RedirectToAListener) {
    TempDir d;
    // The listener picks its own port, says which, and keeps what it receives.
    d.write("listen.py",
            "import socket, sys\n"
            "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)\n"
            "open(sys.argv[1] + '.tmp', 'w').write(str(s.getsockname()[1]))\n"
            "import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
            "c, _ = s.accept(); data = b''\n"
            "while True:\n"
            "    b = c.recv(4096)\n"
            "    if not b: break\n"
            "    data += b\n"
            "open(sys.argv[2], 'wb').write(data)\n");
    pid_t peer = fork();
    if (peer == 0) {
        execlp("python3", "python3", d.file("listen.py").c_str(), d.file("port").c_str(),
               d.file("got").c_str(), static_cast<char *>(nullptr));
        // Reached only when python3 cannot be started. _exit leaves the child without running the
        // test program's exit handlers or flushing its copied buffers.
        _exit(127);
    }
    // The listener writes the port under a temporary name and renames it, so once the file exists
    // it holds the whole number.
    ASSERT_TRUE(waitfor([&] { return access(d.file("port").c_str(), F_OK) == 0; }));
    std::string port = d.read("port");
    // HANGUP closes the connection, which ends the listener's receive loop and makes it write its
    // file.
    auto r = tv(d, "set host 127.0.0.1 " + port + " /raw-socket, redirect echo to-the-peer, hangup");
    EXPECT_EQ(r.status, 0) << r.output;
    int st = 0;
    // WNOHANG keeps a stuck listener from blocking the test for good. The listener writes its data
    // before it exits, so the file is complete once the process has been reaped.
    ASSERT_TRUE(waitfor([&] { return waitpid(peer, &st, WNOHANG) == peer; }));
    EXPECT_EQ(d.read("got"), "to-the-peer\n");
    // A new process has no connection, so REDIRECT must refuse.
    r = tv(d, "redirect echo x");
    EXPECT_NE(r.output.find("?SET LINE or SET HOST required first"), std::string::npos);
}

}  // namespace
