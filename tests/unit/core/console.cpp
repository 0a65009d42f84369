// Console layer: service-mode Telnet text, console modes and reads on a
// pseudo-terminal, window size, the background test, privileges.
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "connect/telnet.h"
#include "connect/xlate.h"
#include "core/keywords.h"

#include "console_child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pty.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Output sink for contntext. It keeps the pieces apart, so a test can check where the output was
// cut as well as its bytes. The function is static because it is passed as a plain callback, and
// the object comes back through ctx.
struct Chunks {
    std::vector<std::string> parts;
    static int sink(const char *buf, int n, void *ctx) {
        static_cast<Chunks *>(ctx)->parts.emplace_back(buf, static_cast<size_t>(n));
        // Returning n reports the whole piece as taken; a negative value would end the conversion.
        return n;
    }
    std::string all() const {
        std::string s;
        for (auto &p : parts) s += p;
        return s;
    }
};

// Converts a string in one call. The result of contntext must be the number of bytes after
// conversion, not the length of the input.
std::string tn(const std::string &in, int binary) {
    Chunks c;
    long n = contntext(in.data(), static_cast<long>(in.size()), binary, Chunks::sink, &c);
    EXPECT_EQ(n, static_cast<long>(c.all().size()));
    return c.all();
}

using namespace std::string_literals;

// The rules: LF becomes CR LF unless a CR stands before it, a CR without LF gets a NUL unless
// BINARY is on, and 255 is doubled. So CR 255 turns into CR NUL 255 255. Expected texts with a NUL
// use the s suffix, as a plain literal would end there.
TEST(ServiceText, ConversionTable) {
    struct Case {
        std::string in;
        int binary;
        std::string out;
    } cases[] = {
        {"abc\n", 0, "abc\r\n"},
        {"abc\r\n", 0, "abc\r\n"},           // LF after CR stays alone
        {"a\rb", 0, "a\r\0b"s},
        {"a\rb", 1, "a\rb"},                 // BINARY on for our side: no NUL
        {"x\r", 0, "x\r\0"s},                // a CR at the very end
        {"x\r", 1, "x\r"},
        {"\r\r", 0, "\r\0\r\0"s},
        {"a\xff" "b", 0, "a\xff\xff" "b"},
        {"\r\xff", 0, "\r\0\xff\xff"s},
        {"\n\n", 0, "\r\n\r\n"},
        {"", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tn(c.in, c.binary), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(ServiceText, FullBufferIsSentAndConversionGoesOn) {
    // Doubling makes the output far longer than one buffer; nothing may be
    // lost and a CR at a chunk's end still gets its NUL in the next one.
    std::string in(3000, '\xff');
    in += std::string(CONTN_CHUNK - 1, 'a') + "\rb" + "tail\n";
    // 3000 bytes of 255 double to 6000. The CR before b is not followed by LF, so it gains a NUL,
    // and the last LF gains a CR.
    std::string want(6000, '\xff');
    want += std::string(CONTN_CHUNK - 1, 'a') + "\r\0b"s + "tail\r\n";
    Chunks c;
    long n = contntext(in.data(), static_cast<long>(in.size()), 0, Chunks::sink, &c);
    EXPECT_EQ(c.all(), want);
    EXPECT_EQ(n, static_cast<long>(want.size()));
    ASSERT_GE(c.parts.size(), 3u);
    for (auto &p : c.parts) EXPECT_LE(p.size(), static_cast<size_t>(CONTN_CHUNK));
}

TEST(ServiceText, SinkFailureIsReturned) {
    std::string in(10000, 'x');
    // The sink refuses its first piece, and its -1 must come back in place of a byte count.
    auto fail = [](const char *, int, void *) { return -1; };
    EXPECT_EQ(contntext(in.data(), static_cast<long>(in.size()), 0, fail, nullptr), -1);
}

// Service-mode vxxprintf writes Telnet text to standard output.
TEST(ServiceText, VxxprintfSendsTelnetText) {
    // The lambda runs in a child, so the globals it sets do not reach later tests. The 255 from %c
    // comes out doubled, which shows that conversion follows formatting. The CR that ends the
    // first call gets its NUL at once, without waiting for the next call's text.
    int st = -1;
    std::string out = child_output(
        [] {
            inserver = 1;
            vxxprintf("a\nb%c\r", 0xff);
            vxxfprintf(stderr, "e\n");   // text for standard error goes to the client too
            telopt_states[TELOPT_BINARY].me = 1;
            vxxprintf("x\ry");
            return 0;
        },
        &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "a\r\nb\xff\xff\r\0e\r\nx\ry"s);
}

TEST(Printing, PerrorAppendsTheSystemText) {
    int st = -1;
    std::string out = child_output(
        [] {
            // errno is set right before the call, as a library call in between could change it.
            errno = ENOENT;
            vxxperror("nofile");
            return 0;
        },
        &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, std::string("nofile: ") + std::strerror(ENOENT) + "\n");
}

// The longest text is 4095 characters. One more ends the program with code 1 instead of being cut
// short, and the exit with 0 is reached only when the text was accepted.
TEST(ServiceText, OverlongTextEndsTheProgram) {
    EXPECT_EXIT(
        {
            inserver = 1;
            std::string big(4096, 'x');
            vxxprintf("%s", big.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
    // 4095 characters still go out.
    EXPECT_EXIT(
        {
            int fd = open("/dev/null", O_WRONLY);
            dup2(fd, 1);
            inserver = 1;
            std::string big(4095, 'x');
            vxxprintf("%s", big.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A pseudo-terminal whose slave becomes descriptor 0 and 1 of a child that has
// no controlling terminal (so the console modes are read from descriptor 0).
struct Pty {
    int master = -1, slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    // The parent keeps both ends open until the test is over, so it can still look at the terminal
    // after the child has ended.
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // Call this in a child: it leaves the session and replaces descriptors 0 and 1, which would
    // cut the test program off from its own terminal. Clearing backgrd marks the child as running
    // in the foreground.
    void as_console() const {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        backgrd = 0;
    }
};

// Compares the mode fields one by one, since the structure as a whole may contain padding with no
// defined value.
bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(ConsoleModes, CharacterModeOnceAndExactRestore) {
    Pty t;
    termios orig {};
    ASSERT_EQ(tcgetattr(t.slave, &orig), 0);
    // The child returns the number of the check that failed, or 0, so the exit status in the
    // failure message leads to the line. Other child tests here do the same.
    int st = in_child([&] {
        t.as_console();
        if (concb('\034') != 0) return 1;
        termios m {};
        tcgetattr(0, &m);
        // Character mode turns off line editing and echo but keeps signals, with 3 as interrupt
        // and the given character as quit.
        if (m.c_lflag & (ICANON | ECHO) || !(m.c_lflag & ISIG) || m.c_cc[VINTR] != 3 ||
            m.c_cc[VQUIT] != '\034' || vxxech != 1)
            return 2;
        // A second call changes nothing: the terminal is not set again.
        m.c_cc[VQUIT] = 'q';
        // Changes the quit character behind the program's back. If concb set the terminal again it
        // would be '\034' once more, so finding q shows that the second call did nothing.
        tcsetattr(0, TCSANOW, &m);
        concb('\034');
        tcgetattr(0, &m);
        if (m.c_cc[VQUIT] != 'q') return 3;
        if (conbin('\035') != 0) return 4;
        tcgetattr(0, &m);
        // Binary mode also turns off signals, output processing and the change of CR to LF on
        // input, so that bytes pass unaltered.
        if (m.c_lflag & ISIG || m.c_oflag & OPOST || m.c_iflag & ICRNL) return 5;
        if (conres() != 0 || vxxech != 0) return 6;
        return 0;
    });
    EXPECT_EQ(st, 0);
    termios after {};
    // On Linux the master end reports the slave's modes, and they survive the child because the
    // parent still has the slave open.
    ASSERT_EQ(tcgetattr(t.master, &after), 0);
    EXPECT_TRUE(same_modes(orig, after));
}

// With /dev/null as input there are no modes to change. The three mode calls still count as
// successful, and just congm reports -1.
TEST(ConsoleModes, NotATerminalDoesNothing) {
    int st = in_child([] {
        int fd = open("/dev/null", O_RDWR);
        dup2(fd, 0);
        return concb(0) == 0 && conbin(0) == 0 && conres() == 0 && congm() == -1 ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

TEST(ConsoleRead, TimeoutThenByteAndNothingLeftBehind) {
    Pty t;
    int st = in_child([&] {
        t.as_console();
        concb(0);
        // vxsignal returns the former handler, so this pair of calls reads it and leaves it in
        // place.
        sig_handler before = vxsignal(SIGALRM, SIG_IGN);
        vxsignal(SIGALRM, before);
        // A read that times out gives -2. Afterwards no timer may be left running and the SIGALRM
        // handler must be the earlier one, or a later alarm would go astray.
        if (coninc(1) != -2) return 1;
        itimerval it {};
        getitimer(ITIMER_REAL, &it);
        if (it.it_value.tv_sec || it.it_value.tv_usec) return 2;
        if (vxsignal(SIGALRM, before) != before) return 3;
        if (write(t.master, "x", 1) != 1) return 4;
        if (coninc(5) != 'x') return 5;
        if (write(t.master, "\xe9", 1) != 1) return 6;
        // A byte above 127 must come back as 233. Taken as a signed char it would be -23 and look
        // like an error result.
        if (coninc(0) != 0xe9) return 7;
        return 0;
    });
    EXPECT_EQ(st, 0);
}

TEST(ConsoleRead, PendingInterruptOrAlarmCutsTheReadShort) {
    Pty t;
    int st = in_child([&] {
        t.as_console();
        concb(0);
        // An alarm that fires while the read waits without limit.
        int h = ttimon(1);
        if (h < 0) return 1;
        if (coninc(0) != -2 || !sig_alrm_pending) return 2;
        // ttimoff returns 1 because the alarm had gone off, and it clears the pending flag.
        if (ttimoff() != 1 || sig_alrm_pending) return 3;
        // An interrupt already recorded: the read returns at once, flag kept.
        sig_int_pending = 1;
        // The read does not clear the interrupt flag, so whoever acts on interrupts still finds it
        // set.
        if (coninc(0) != -2 || !sig_int_pending) return 4;
        return 0;
    });
    EXPECT_EQ(st, 0);
}

// End of file gives -1, with or without a time limit, and so stays distinct from the -2 of a
// timeout.
TEST(ConsoleRead, EndOfFileIsAnError) {
    int st = in_child([] {
        int fd = open("/dev/null", O_RDONLY);
        dup2(fd, 0);
        return coninc(0) == -1 && coninc(2) == -1 ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

// The environment counts only if LINES and COLUMNS are both present and both positive whole
// numbers. A zero, a missing variable or "2x" gives 0 and leaves both sizes at -1, even when the
// other variable is good.
TEST(WindowSize, EnvironmentFallback) {
    struct Case {
        const char *lines, *cols;
        int result, rows, columns;
    } cases[] = {
        {"30", "100", 1, 30, 100},
        {"0", "80", 0, -1, -1},
        {"24", nullptr, 0, -1, -1},
        {"2x", "80", 0, -1, -1},
    };
    for (const auto &c : cases) {
        int st = in_child([&] {
            // Input that is no terminal has no size to ask for, which forces the fallback.
            int fd = open("/dev/null", O_RDONLY);
            dup2(fd, 0);
            setenv("LINES", c.lines, 1);
            // The variable may be inherited from the shell that runs the tests, so the missing
            // case has to remove it.
            if (c.cols) setenv("COLUMNS", c.cols, 1); else unsetenv("COLUMNS");
            tt_rows = tt_cols = -1;
            int r = ttgwsiz();
            return r == c.result && tt_rows == c.rows && tt_cols == c.columns ? 0 : 1;
        });
        EXPECT_EQ(st, 0) << c.lines;
    }
}

TEST(WindowSize, FromTheTerminal) {
    Pty t;
    winsize ws {};
    ws.ws_row = 33;
    ws.ws_col = 101;
    // Both ends of a pseudo-terminal share one size, so setting it on the master is enough for the
    // child to see it on descriptor 0.
    ASSERT_EQ(ioctl(t.master, TIOCSWINSZ, &ws), 0);
    int st = in_child([&] {
        t.as_console();
        return ttgwsiz() == 1 && tt_rows == 33 && tt_cols == 101 ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

// Terminals on 0 and 1 but no process-group information: an ignored SIGINT
// is taken as the sign of running in the background.
TEST(Background, IgnoredInterruptWithoutProcessGroup) {
    Pty t;
    for (bool ignored : {true, false})
        for (bool whole_start : {true, false}) {
            int st = in_child([&] {
                t.as_console();
                // The signal is set before the start, as a shell would leave it for the program.
                // sysinit must judge by this inherited setting and not by its own later one, or
                // both rows would report background.
                vxsignal(SIGINT, ignored ? SIG_IGN : SIG_DFL);
                if (whole_start)
                    sysinit();   // ignores SIGINT itself before it decides
                else
                    conbgt(0);
                return backgrd;
            });
            EXPECT_EQ(st, ignored ? 1 : 0) << (whole_start ? "sysinit" : "conbgt");
        }
}

// ---- Privileges ------------------------------------------------------------------

constexpr uid_t NOBODY = 65534;
// Serves as user and group id alike. It has to differ from NOBODY and from 0, so that a switch
// shows and root's rights play no part.
constexpr uid_t DAEMON = 1;

// When real and effective ids are the same the calls all succeed without effect, so callers need
// not ask first whether the program is set-uid.
TEST(Privileges, NothingToDoWithoutSetuid) {
    int st = in_child([] {
        if (priv_ini() != 0) return 1;
        if (priv_on() != 0 || priv_off() != 0 || priv_can() != 0 || priv_chk() != 0) return 2;
        return real_uid() == static_cast<int>(getuid()) ? 0 : 3;
    });
    EXPECT_EQ(st, 0);
}

// A set-uid program is simulated by a root child that takes a real id of
// nobody and keeps daemon as its effective and saved ids.
TEST(Privileges, BracketAndGiveUpForGood) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to simulate a set-uid program";
    int st = in_child([] {
        // The order matters: groups first and the user id last, because after setresuid the child
        // is no longer root and could not change its groups.
        if (setgroups(0, nullptr) < 0 || setresgid(NOBODY, DAEMON, DAEMON) < 0 ||
            setresuid(NOBODY, DAEMON, DAEMON) < 0)
            return 10;
        if (priv_ini() != 0) return 1;
        // priv_ini drops the effective ids to the real ones. Daemon remains as the saved id, which
        // is what lets priv_on return to it.
        if (geteuid() != NOBODY || getegid() != NOBODY) return 2;   // off after start
        if (priv_on() != 0 || geteuid() != DAEMON || getegid() != DAEMON) return 3;
        if (priv_off() != 0 || geteuid() != NOBODY) return 4;
        // priv_opn must come back with the privileges off again, whatever the state during the
        // open.
        int fd = priv_opn("/dev/null", O_RDONLY);
        if (fd < 0 || geteuid() != NOBODY) return 5;
        close(fd);
        if (priv_can() != 0) return 6;
        // priv_can has to replace the saved ids as well as the effective ones; a saved daemon id
        // would allow a switch back. The seteuid and setegid calls below confirm that none is
        // left.
        uid_t r, e, s;
        getresuid(&r, &e, &s);
        if (r != NOBODY || e != NOBODY || s != NOBODY) return 7;
        gid_t gr, ge, gs;
        getresgid(&gr, &ge, &gs);
        if (gr != NOBODY || ge != NOBODY || gs != NOBODY) return 8;
        if (seteuid(DAEMON) == 0 || setegid(DAEMON) == 0) return 9;   // gone for good
        if (priv_on() == 0) return 11;
        return 0;
    });
    EXPECT_EQ(st, 0);
}

// The child has nobody as real id and root as effective id. sysinit must end it with code 1 and
// the message on standard error; the exit with 0 is reached only if sysinit returns.
TEST(Privileges, SetuidRootIsFatal) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to simulate a set-uid root program";
    EXPECT_EXIT(
        {
            setresuid(NOBODY, 0, 0);
            sysinit();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "Fatal: Tolvex setuid to root!");
}

}  // namespace
