// A serial line on a socat pty pair: opening under a lock file, data both
// ways, speeds and modes read back with stty, modem signals, BREAK, closing.
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "line_pair.h"

namespace {

std::string lockname(const std::string &dev) {
    return "/var/lock/LCK.." + dev.substr(dev.rfind('/') + 1);
}

class SerialLine : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    SocatPair pair{dir.path()};
    std::string target;   // the slave device the link names
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(pair.ready()) << "socat did not start";
        char rp[4097];
        ASSERT_NE(realpath(pair.a().c_str(), rp), nullptr);
        target = rp;
        quiet = 0;
        nopush = 0;
        hwparity = 0;
        stopbits = -1;
        ttcarr = 2;
    }
    void TearDown() override {
        ttclos(0);
        unlink(lockname(pair.a()).c_str());
        unlink(lockname(target).c_str());
    }
    int open_a() {
        int lcl = 1;
        return ttopen(pair.a().c_str(), &lcl, 0, 5);
    }
};

TEST_F(SerialLine, OpensUnderLockAndCarriesDataBothWays) {
    ASSERT_EQ(open_a(), 0);
    EXPECT_EQ(xlocal, 1);
    EXPECT_EQ(haslock, 1);
    char pidtext[16];
    std::snprintf(pidtext, sizeof pidtext, "%10d\n", static_cast<int>(getpid()));
    e2e::RunResult cat = e2e::run({"/bin/cat", lockname(pair.a())});
    EXPECT_EQ(cat.output, pidtext);
    EXPECT_EQ(access(lockname(target).c_str(), F_OK), 0) << "the link's target is locked too";

    ASSERT_EQ(ttpkt(9600, 0, 0), 0);
    pair.send("hello\x01\xff");
    std::string got;
    for (int i = 0; i < 7; i++) got += static_cast<char>(ttinc(5));
    EXPECT_EQ(got, "hello\x01\xff");
    EXPECT_EQ(ttol("out\0put", 7), 7);
    EXPECT_EQ(pair.receive(7), std::string("out\0put", 7));
    EXPECT_EQ(ttoc('!'), 0);
    EXPECT_EQ(pair.receive(1), "!");

    // A device without modem signals: they cannot be read, and bytes waiting
    // are still counted although carrier is watched.
    EXPECT_EQ(ttgmdm(), -1);
    pair.send("xyz");
    for (int i = 0; i < 500 && ttchk() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ttchk(), 3);

    // The same name again is the open line; another name closes it first.
    int lcl = 1;
    EXPECT_EQ(ttopen(pair.a().c_str(), &lcl, 0, 0), 0);
    EXPECT_EQ(haslock, 1);
    EXPECT_EQ(ttopen("exec cat", &lcl, NET_CMD, 0), 0);
    EXPECT_EQ(haslock, 0) << "the serial line was closed first";
    ttclos(0);
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(wasclosed, 1);
    EXPECT_NE(access(lockname(pair.a()).c_str(), F_OK), 0) << "closing releases the lock";
    EXPECT_NE(access(lockname(target).c_str(), F_OK), 0);
}

TEST_F(SerialLine, LiveHolderRefusesAStaleOneIsRemoved) {
    ASSERT_EQ(open_a(), 0);
    // Another process opening the same device finds our lock.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(p[1], 1);
        ttyfd = -1;   // the child's own line state: no line open
        haslock = 0;
        int lcl = 1;
        int x = ttopen(pair.a().c_str(), &lcl, 0, 0);
        std::fflush(stdout);
        _exit(x == -5 && std::atoi(lockpid) == getppid() ? 0 : 1);
    }
    close(p[1]);
    int st = 0;
    waitpid(child, &st, 0);
    char buf[256] = {};
    ASSERT_GT(read(p[0], buf, sizeof buf - 1), 0);
    close(p[0]);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // A lock another test's process left behind on this pty number may be cleared first.
    std::string said(buf);
    if (said.rfind("Removing stale lock ", 0) == 0) said.erase(0, said.find('\n') + 1);
    EXPECT_EQ(said, "Locked by process " + std::to_string(getpid()) + "\n");
    ttclos(0);

    // A lock left by a process that has ended is removed and the open goes on.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    char pidtext[16];
    std::snprintf(pidtext, sizeof pidtext, "%10d\n", static_cast<int>(gone));
    std::ofstream(lockname(pair.a())) << pidtext;
    std::string out = captured([&] { EXPECT_EQ(open_a(), 0); });
    EXPECT_NE(out.find("Removing stale lock " + lockname(pair.a()) + " (pid " +
                       std::to_string(gone) + " terminated)"),
              std::string::npos)
        << out;
    EXPECT_EQ(haslock, 1);
}

TEST_F(SerialLine, SpeedsReadBackWithStty) {
    ASSERT_EQ(open_a(), 0);
    struct Case {
        int cps;
        long bps;
        const char *stty;
    };
    const Case cases[] = {
        {960, 9600, "speed 9600 baud"},
        {92160, 921600, "speed 921600 baud"},
        {30, 300, "speed 300 baud"},
        {888, 75, "75 baud"},   // the output speed of the split pair
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cps);
        EXPECT_EQ(ttsspd(c.cps), 1);
        EXPECT_EQ(ttgspd(), c.bps);
        EXPECT_NE(stty(pair.a()).find(c.stty), std::string::npos) << stty(pair.a());
    }
    EXPECT_EQ(ttsspd(100), -1) << "1000 bits per second is not a speed";
    EXPECT_EQ(ttgspd(), 75) << "a refused speed changes nothing";
    int *list = ttspdlist();
    EXPECT_EQ(list[0], 20);
    EXPECT_EQ(list[1], 50);
    EXPECT_EQ(list[20], 921600);
    EXPECT_EQ(list[21], -1);
    // The last speed set survives closing: the restored modes carry it.
    ASSERT_EQ(ttsspd(1920), 1);
    ttclos(0);
    EXPECT_NE(stty(pair.a()).find("speed 19200 baud"), std::string::npos);
}

TEST_F(SerialLine, PacketAndTerminalModes) {
    ASSERT_EQ(open_a(), 0);
    hwparity = 'e';
    stopbits = 2;
    ASSERT_EQ(ttpkt(38400, 1, 0), 0);
    std::string m = stty(pair.a());
    EXPECT_NE(m.find("speed 38400 baud"), std::string::npos) << m;
    // A pseudo-terminal keeps no parity-enable bit, so only its odd/even
    // choice shows here.
    for (const char *flag : {"-parodd", "cstopb", "ixon", "ixoff", "-icanon", "-echo", "-isig",
                             "noflsh", "-opost", "-crtscts", "-icrnl", "-ignbrk"})
        EXPECT_TRUE(has_flag(m, flag)) << flag << " in " << m;
    EXPECT_EQ(tvtflg, 0);
    EXPECT_EQ(ttflow, 1);

    hwparity = 'o';
    stopbits = 1;
    ASSERT_EQ(ttvt(19200, 2), 0);
    m = stty(pair.a());
    EXPECT_NE(m.find("speed 19200 baud"), std::string::npos) << m;
    for (const char *flag : {"parodd", "-cstopb", "crtscts", "-ixon", "ignbrk", "-noflsh",
                             "-icanon"})
        EXPECT_TRUE(has_flag(m, flag)) << flag << " in " << m;
    EXPECT_EQ(tvtflg, 1);
    EXPECT_EQ(ttspeed, 19200);

    // A repeated terminal mode with the same values changes nothing.
    ASSERT_EQ(system(("/usr/bin/stty -F " + pair.a() + " 1200").c_str()), 0);
    ASSERT_EQ(ttvt(19200, 2), 0);
    EXPECT_NE(stty(pair.a()).find("speed 1200 baud"), std::string::npos);

    // Parity given to the packet mode masks received bytes to 7 bits.
    hwparity = 0;
    ASSERT_EQ(ttpkt(19200, 0, 'e'), 0);
    EXPECT_EQ(ttpmsk, 127);
    EXPECT_EQ(needpchk, 0);
    pair.send("\xc1");
    EXPECT_EQ(ttinc(5), 'A');

    // Carrier watching: automatic without a modem type ignores carrier.
    ASSERT_EQ(ttpkt(19200, 0, 0), 0);
    EXPECT_TRUE(has_flag(stty(pair.a()), "clocal"));
    ttscarr(1);
    ASSERT_EQ(ttpkt(19200, 0, 0), 0);
    EXPECT_TRUE(has_flag(stty(pair.a()), "-clocal"));
    EXPECT_EQ(ttsetflow(2), 0);
    EXPECT_TRUE(has_flag(stty(pair.a()), "crtscts"));
    struct termios t {};
    t.c_cflag = CRTSCTS;
    EXPECT_EQ(tthflow(2, 0, &t), 0);
    EXPECT_TRUE(has_flag(stty(pair.a()), "-crtscts"));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << "mirrored into the mode record";
}

TEST_F(SerialLine, BreakLastsTheAskedTime) {
    ASSERT_EQ(open_a(), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sndbrk(300), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ttsndlb(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    EXPECT_EQ(sndbrk(6000), -1);
    EXPECT_EQ(sndbrk(0), -1);
}

TEST_F(SerialLine, OneByteWriteHeldByXoffGivesUpAndResumes) {
    ASSERT_EQ(open_a(), 0);
    ASSERT_EQ(ttpkt(9600, 1, 0), 0);
    pair.send("\x13");   // XOFF from the far end
    for (int i = 0; i < 500; i++) {   // until the line stops taking output
        pollfd p{ttyfd, POLLOUT, 0};
        if (poll(&p, 1, 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ttoc('x'), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(14));
    EXPECT_EQ(ttoc('y'), 0) << "output was resumed";
    EXPECT_EQ(pair.receive(1), "y");
}

// The controlling terminal as the line: remote mode on descriptor 0, no lock.
TEST(ConsoleLine, ControllingTerminalIsTheRemoteLine) {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m, 0);
    ASSERT_EQ(grantpt(m), 0);
    ASSERT_EQ(unlockpt(m), 0);
    std::string slave = ptsname(m);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        int s = open(slave.c_str(), O_RDWR);   // becomes the controlling terminal
        if (s < 0) _exit(10);
        dup2(s, 0);
        dup2(s, 1);
        int lcl = -1;
        if (ttopen("/dev/tty", &lcl, 0, 0) != 0) _exit(11);
        if (lcl != 0 || xlocal != 0) _exit(12);
        if (ttyfd != 0) _exit(13);
        if (haslock) _exit(14);
        _exit(0);
    }
    int st = 0;
    waitpid(child, &st, 0);
    close(m);
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(SerialLine, NotATerminalIsRefused) {
    std::string out;
    out = captured([&] {
        int lcl = 1;
        EXPECT_EQ(ttopen("/etc/hostname", &lcl, 0, 0), -1);
    });
    EXPECT_EQ(out, "/etc/hostname is not a terminal device\n");
    EXPECT_EQ(ttyfd, -1);
    EXPECT_EQ(haslock, 0);
    EXPECT_NE(access("/var/lock/LCK..hostname", F_OK), 0) << "no lock is left behind";

    out = captured([&] {
        int lcl = 1;
        EXPECT_EQ(ttopen(dir.file("nonesuch").c_str(), &lcl, 0, 0), -3);
    });
    EXPECT_EQ(out, "") << "no device: the lock cannot be made";
}

}  // namespace
