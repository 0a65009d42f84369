// Interrupts, hang-ups and set-uid safety as a user meets them.
#include "ptydriver.h"
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace e2e;

// Every interrupt is taken, not only the first: the loop starts over each time
// and a command typed afterwards runs normally.
TEST(Interrupts, RepeatedCtrlCAtThePrompt) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    for (int i = 0; i < 3; i++) {
        p.send("ex");
        ASSERT_TRUE(p.expect("ex"));
        p.interrupt();
        EXPECT_TRUE(p.expect("^C...")) << i;
        EXPECT_TRUE(p.expect("Tolvex>")) << i;
    }
    p.sendline("t");
    EXPECT_TRUE(p.expect("?Ambiguous - t"));   // nothing of the dropped lines is left
    ASSERT_TRUE(p.expect("Tolvex>"));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// The state letter of a process in /proc ('T' stopped), waiting up to ms for want.
static bool proc_state_becomes(pid_t pid, char want, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(f, stat);
        size_t k = stat.rfind(')');
        if (k != std::string::npos && k + 2 < stat.size() && stat[k + 2] == want) return true;
        usleep(20000);
    }
    return false;
}

// Ctrl-Z stops the program with the terminal given back in its own modes;
// continued, the program takes commands again.
TEST(Interrupts, CtrlZSuspendsAndTheProgramCarriesOn) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    termios modes {};
    ASSERT_EQ(tcgetattr(p.master_fd(), &modes), 0);
    EXPECT_FALSE(modes.c_lflag & ICANON);   // character mode at the prompt
    p.send("\x1a");
    ASSERT_TRUE(proc_state_becomes(p.pid(), 'T', 10000));
    ASSERT_EQ(tcgetattr(p.master_fd(), &modes), 0);
    EXPECT_TRUE(modes.c_lflag & ICANON);    // restored while stopped
    kill(p.pid(), SIGCONT);
    p.sendline("t");
    EXPECT_TRUE(p.expect("?Ambiguous - t", 10000));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(Interrupts, HangupEndsTheProgramWithFailure) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    kill(p.pid(), SIGHUP);
    EXPECT_EQ(p.wait_exit(10000), 1);
}

// Installed set-uid root and started by an ordinary user, the program refuses to run.
TEST(Interrupts, SetuidRootIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install a set-uid copy";
    TempDir d;
    struct statvfs fs {};
    if (statvfs(d.path().c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID))
        GTEST_SKIP() << "the temporary directory is on a nosuid file system";
    chmod(d.path().c_str(), 0755);
    std::string copy = d.file("tolvex");
    ASSERT_EQ(std::system(("cp " + build_path() + " " + copy).c_str()), 0);
    ASSERT_EQ(chown(copy.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(copy.c_str(), 04755), 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 2);
        dup2(p[1], 1);
        if (setgid(65534) < 0 || setuid(65534) < 0) _exit(99);
        execl(copy.c_str(), "tolvex", "-Y", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(p[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(out.find("Fatal: Tolvex setuid to root!"), std::string::npos) << out;
}

// Ctrl-C while a command file named on the command line runs ends the program, saying so.
TEST(Interrupts, CtrlCInACommandFileEndsTheProgram) {
    TempDir dir;
    dir.write("c.tv", "echo started\npause 30\necho not reached\n");
    RunOptions o;
    o.cwd = dir.path();
    PtyProcess p({build_path(), "c.tv", "-Y"}, o);
    ASSERT_TRUE(p.expect("started", 10000));
    p.interrupt();
    EXPECT_TRUE(p.expect("Interrupt during initialization or command-line processing.\r\n"
                         "Tolvex quitting...",
                         10000))
        << p.output();
    EXPECT_EQ(p.wait_exit(10000), 1);
    EXPECT_EQ(p.output().find("not reached"), std::string::npos);
}

// What is typed right after Ctrl-C, before the new prompt shows, is all kept.
TEST(Interrupts, TypingRightAfterCtrlCKeepsEveryCharacter) {
    PtyProcess p({build_path(), "-Y"});
    ASSERT_TRUE(p.expect("Tolvex>", 10000));
    p.sendline("pause 30");
    p.drain(300);
    p.interrupt();
    p.sendline("echo kept");
    EXPECT_TRUE(p.expect("\nkept", 10000)) << p.output();
    p.interrupt();
    p.sendline("echo also");
    EXPECT_TRUE(p.expect("\nalso", 10000)) << p.output();
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}
