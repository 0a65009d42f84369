// Commands as the line: a shell command on pipes, a command on a
// pseudo-terminal, and REDIRECT of a command onto an open line.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>

#include "core/console.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/ttpty.h"
#include "core/zfile.h"
#include "security/tls.h"
#include "core/keywords.h"
#include "line_pair.h"

namespace {

// Reads from the line until `want` has arrived (true), or the line ends or
// the time runs out (false); everything read goes into *got.
bool readuntil(const std::string &want, std::string *got, int secs = 10) {
    // The count restarts after each byte, so secs limits the silence and not the whole wait: with
    // the default, about 100 empty reads in a row give up.
    for (int i = 0; i < secs * 10; i++) {
        // Searching before reading leaves the bytes after the wanted text in the line for the next
        // call. It also means text already in got matches at once, so callers clear got between
        // steps.
        if (got->find(want) != std::string::npos) return true;
        int c = ttinc(1);
        if (c >= 0) {
            *got += static_cast<char>(c);
            // A result of -1 just means nothing came yet; other negative values, such as -3 for a
            // lost connection, end the wait.
            i = 0;
        } else if (c != -1) {
            return got->find(want) != std::string::npos;
        }
    }
    return got->find(want) != std::string::npos;
}

// The line layer keeps its state in globals shared by all tests in the process, so the fixture
// sets them before each test and closes the line after it, even when an assertion stopped the test
// early.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without this, writing to a command that has already ended would kill the test program
        // instead of returning an error.
        std::signal(SIGPIPE, SIG_IGN);
        nopush = 0;
        quiet = 0;
    }
    void TearDown() override {
        ttclos(0);
        nopush = 0;
    }
    // lcl starts at 0 so that a 1 afterwards must come from ttopen. It is checked only on success,
    // because some tests expect the open to be refused.
    static int open_cmd(const char *cmd, int kind) {
        int lcl = 0;
        int x = ttopen(cmd, &lcl, kind, 0);
        if (x == 0) {
            EXPECT_EQ(lcl, 1) << "a command line is local";
        }
        return x;
    }
};

TEST_F(CommandLine, PipesCarryDataBothWays) {
    ASSERT_EQ(open_cmd("echo started; exec cat", NET_CMD), 0);
    EXPECT_EQ(ttpipe, 1);
    std::string got;
    ASSERT_TRUE(readuntil("started\n", &got));
    ASSERT_EQ(ttol("round trip\n", 11), 11);
    got.clear();
    EXPECT_TRUE(readuntil("round trip\n", &got)) << got;
    // Packet framing works on a pipe line as on any other.
    ASSERT_EQ(ttol("noise\x01#\x20YK", 10), 10);
    unsigned char pkt[64];
    EXPECT_EQ(ttinl(pkt, sizeof pkt, 5, 13, 1, 0), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pkt)), "\x01#\x20YK");
    EXPECT_EQ(sndbrk(100), 0) << "a BREAK on a pipe is a NUL byte";
    got.clear();
    // The string is built with a count because a plain "\0" literal would convert to an empty
    // string, which is found at once.
    EXPECT_TRUE(readuntil(std::string(1, '\0'), &got));
    EXPECT_EQ(ttgmdm(), -2) << "no modem signals on a pipe";
    EXPECT_EQ(ttgspd(), -1);
    ttclos(0);
    EXPECT_EQ(ttpipe, 0);
    EXPECT_EQ(ttpid, 0);
}

TEST_F(CommandLine, PipeCommandStatusAndEnd) {
    ASSERT_EQ(open_cmd("printf 'bye'; exit 3", NET_CMD), 0);
    std::string got;
    // The wait ends with the command, not with the timeout, and got keeps what was printed before
    // the end.
    EXPECT_FALSE(readuntil("never", &got));
    EXPECT_EQ(got, "bye");
    EXPECT_EQ(ttinc(0), -3) << "the command's end is a lost connection";
    ttclos(0);
    EXPECT_EQ(pexitstat, 3) << "the command's own exit status";

    // With exec the shell is replaced by sleep, so the hangup reaches sleep itself. A command
    // ended by a signal leaves the signal's number in pexitstat, not an exit code.
    ASSERT_EQ(open_cmd("exec sleep 60", NET_CMD), 0);
    ttclos(0);
    EXPECT_EQ(pexitstat, SIGHUP) << "closing hangs the command up";

    // nopush forbids running commands, so both kinds of line are refused and no descriptor is left
    // open.
    nopush = 1;
    EXPECT_EQ(open_cmd("cat", NET_CMD), -1);
    EXPECT_EQ(open_cmd("cat", NET_PTY), -1);
    EXPECT_EQ(ttyfd, -1);
}

TEST_F(CommandLine, PseudoTerminalIsTheCommandsTerminal) {
    // The size must be set before the open. Odd values such as 33 by 101 cannot be mistaken for a
    // default.
    cmd_rows = 33;
    cmd_cols = 101;
    ASSERT_EQ(open_cmd("stty size", NET_PTY), 0);
    EXPECT_EQ(ttpty, 1);
    EXPECT_GT(pty_fork_pid, 0);
    std::string got;
    // The \r\n shows a terminal's output processing; the pipe test above gets a bare \n.
    EXPECT_TRUE(readuntil("33 101\r\n", &got)) << got;
    ttclos(0);
    EXPECT_EQ(pty_fork_pid, -1);
    EXPECT_EQ(ttpty, 0);

    // An interactive program: typed text is echoed and answered.
    ASSERT_EQ(open_cmd("/bin/sh", NET_PTY), 0);
    ASSERT_EQ(ttol("echo a$((6*7))b\r", 16), 16);
    got.clear();
    // The terminal echoes a$((6*7))b as typed, so a42b can only be the shell's answer.
    EXPECT_TRUE(readuntil("a42b", &got)) << got;
    ttclos(0);

    // A command that cannot run: the line opens, then ends.
    ASSERT_EQ(open_cmd("/nonexistent/command", NET_PTY), 0);
    ttimon(10);   // the test's own limit
    int c;
    // Any error text the child prints first is read and dropped until the end is reported.
    while ((c = ttinc(0)) >= 0) {}
    ttimoff();
    EXPECT_EQ(c, -3);
    EXPECT_EQ(ttyfd, -1) << "a read error on a pseudo-terminal closes the line";
}

TEST_F(CommandLine, NoFreePseudoTerminal) {
    // The descriptor limit is lowered in a child, so the test program keeps its own.
    pid_t child = fork();
    if (child == 0) {
        // No descriptor left to open a master with.
        int top = dup(0);
        // dup returns the lowest free number, so everything below it is in use. If top is 3,
        // descriptors 0 to 2 are taken and a limit of 3 allows nothing higher, so the next open
        // fails.
        struct rlimit rl {static_cast<rlim_t>(top), static_cast<rlim_t>(top)};
        close(top);
        int hold = open("/dev/null", O_RDONLY);   // fills the last free slot
        if (hold < 0 || setrlimit(RLIMIT_NOFILE, &rl) < 0) _exit(10);
        int lcl = 1;
        int x = ttopen("/bin/true", &lcl, NET_PTY, 0);
        // _exit leaves without running the test framework's cleanup or flushing output buffers
        // copied by fork.
        _exit(x == -1 && ttyfd == -1 && ttpty == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(child, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(CommandLine, PtyAllocationGivesTheSlaveName) {
    int fd = -1;
    char name[64];
    ASSERT_EQ(pty_getpty(&fd, name, sizeof name), 0);
    EXPECT_EQ(std::strncmp(name, "/dev/pts/", 9), 0) << name;
    close(fd);
    // Six bytes cannot hold even "/dev/pts/", so the call fails and hands back -1 instead of an
    // open master.
    EXPECT_EQ(pty_getpty(&fd, name, 6), PTY_ERR_NAME);
    EXPECT_EQ(fd, -1);
}

class Redirect : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        nopush = 0;
    }
    void TearDown() override { ttclos(0); }
};

TEST_F(Redirect, CommandRunsOnTheSerialLine) {
    SocatPair pair(dir.path());
    ASSERT_TRUE(pair.ready());
    int lcl = 1;
    ASSERT_EQ(ttopen(pair.a().c_str(), &lcl, 0, 5), 0);
    ASSERT_EQ(ttpkt(9600, 0, 0), 0);
    // The text is sent before the command exists and waits in the line until its read takes it.
    pair.send("from far\n");
    // The result is 1 for a command that exits with 0 and 0 for one that fails; the exact code,
    // here 3, is in pexitstat.
    EXPECT_EQ(ttruncmd("read x; printf \"got:$x\"; exit 3"), 0);
    EXPECT_EQ(pexitstat, 3);
    EXPECT_EQ(pair.receive(12), "got:from far");
    EXPECT_EQ(ttruncmd("true"), 1);
    EXPECT_EQ(pexitstat, 0);
    ttclos(0);
    unlink(("/var/lock/LCK.." + pair.a().substr(pair.a().rfind('/') + 1)).c_str());
}

TEST_F(Redirect, OnAPipeLineOutputGoesToTheWriteSide) {
    int lcl = 1;
    ASSERT_EQ(ttopen("exec cat", &lcl, NET_CMD, 0), 0);
    // cat receives xyz as its input and sends it back, so reading it from the line proves which
    // side the command wrote to.
    EXPECT_EQ(ttruncmd("printf xyz"), 1);
    std::string got;
    EXPECT_TRUE(readuntil("xyz", &got)) << "cat echoes what the command wrote";
}

TEST_F(Redirect, RefusedWithoutALineOrShell) {
    std::string out = captured([] { EXPECT_EQ(ttruncmd("true"), 0); });
    EXPECT_EQ(out, "?Sorry, device is not open\n");
    int lcl = 1;
    ASSERT_EQ(ttopen("exec cat", &lcl, NET_CMD, 0), 0);
    nopush = 1;
    EXPECT_EQ(ttruncmd("true"), 0);
    nopush = 0;
    // The command's clear text must not go into a protected stream.
    pexitstat = 7;
    // The flag alone stands for an encrypted session, and it is cleared again before TearDown
    // closes the line.
    tls_active_flag = 1;
    out = captured([] { EXPECT_EQ(ttruncmd("printf leak"), 0); });
    tls_active_flag = 0;
    EXPECT_EQ(out, "?Sorry, REDIRECT is not available on an encrypted connection\n");
    EXPECT_EQ(pexitstat, 7) << "no command was run";
}

}  // namespace
