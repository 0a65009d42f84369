// The one way out: exit statuses, what doexit and doclean close, restore and
// delete.
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/zfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A directory of its own for each test. A death test's child leaves by exit, which destroys no
// local objects, so the parent alone removes the directory and can still look at the files the
// child left.
struct Tmp {
    std::string dir;
    Tmp() {
        char t[] = "/tmp/exitXXXXXX";
        dir = mkdtemp(t);
    }
    ~Tmp() { std::system(("rm -rf " + dir).c_str()); }
    std::string file(const char *n) const { return dir + "/" + n; }
};

bool exists(const std::string &p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0;
}

std::string slurp(const std::string &p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Doexit, StatusAndCode) {
    // With a code other than -1 the two are combined: status 1 and code 4 give 5.
    struct Case {
        int status, code, xitsta, want;
    } cases[] = {
        {0, -1, 5, 0},   // code -1: the status alone, whatever xitsta holds
        {0, 5, 5, 5},    // the usual call: doexit(0, xitsta)
        {1, 4, 0, 5},
        {0, 0, 0, 0},
    };
    // doexit ends the process, so each case runs in a child, and the value given to xitsta stays
    // there.
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                xitsta = c.xitsta;
                doexit(c.status, c.code);
            },
            testing::ExitedWithCode(c.want), "")
            << c.status << " " << c.code;
    }
}

TEST(Doexit, FatalPrintsAndSetsBitOne) {
    // The pending xitsta of 4 is kept and fatal adds its own 1, which makes 5.
    EXPECT_EXIT(
        {
            initflg = 1;
            xitsta = 4;
            dup2(2, 1);   // the death test matches standard error
            fatal("Can't allocate i/o buffers!");
        },
        testing::ExitedWithCode(5), "Can't allocate i/o buffers!");
}

TEST(Doexit, FatalGoesToTheTransactionLog) {
    Tmp t;
    std::string log = t.file("transact.log");
    // Exit status 9 stands for a failed setup, so it cannot be mistaken for the status under test.
    EXPECT_EXIT(
        {
            initflg = 1;
            tlogfmt = 1;
            if (!traopn(log.c_str(), 0)) std::exit(9);
            fatal("missing username");
        },
        testing::ExitedWithCode(1), "");
    // Read after the child has ended, so the file also holds what was written on the way out.
    std::string text = slurp(log);
    EXPECT_NE(text.find("Fatal:"), std::string::npos) << text;
    EXPECT_NE(text.find("missing username"), std::string::npos) << text;
    EXPECT_NE(text.find("Transaction Log Closed"), std::string::npos) << text;
}

// A file half received when the program ends is deleted only when keep is 0.
TEST(Doexit, IncompleteReceivedFile) {
    // The child calls doexit with the output channel still open and filnam naming the file. Both
    // nonzero values of keep must leave it in place.
    for (int k : {0, 1, 2}) {
        Tmp t;
        std::string f = t.file("incoming.bin");
        EXPECT_EXIT(
            {
                if (zopeno(ZOFILE, f.c_str(), nullptr, nullptr) != 1) std::exit(9);
                zsout(ZOFILE, "partial");
                std::snprintf(filnam, sizeof filnam, "%s", f.c_str());
                keep = k;
                doexit(0, -1);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(exists(f), k != 0) << "keep " << k;
    }
}

TEST(Doexit, DeletesTheStartupFileWhenAsked) {
    // The file to delete is the one named in cmdfil; with the flag at 0 it must survive.
    for (int del : {0, 1}) {
        Tmp t;
        std::string f = t.file("script.tx");
        std::ofstream(f) << "echo hi\n";
        EXPECT_EXIT(
            {
                std::snprintf(cmdfil, sizeof cmdfil, "%s", f.c_str());
                DeleteStartupFile = del;
                doexit(0, -1);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(exists(f), del == 0);
    }
}

TEST(Doexit, RestoresTheConsole) {
    int master, slave;
    // concb needs a real terminal on descriptor 0, which the pseudo-terminal provides without
    // touching the one the tests run in.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before {};
    tcgetattr(slave, &before);
    // Line mode has to be on at the start, or the checks at the end would prove nothing.
    ASSERT_TRUE(before.c_lflag & ICANON);
    // The child makes the slave its input and output, has concb change the mode and leaves through
    // doexit. Status 9 means that concb failed and 8 that line mode stayed on, so 0 shows that
    // there was a change to undo.
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        backgrd = 0;
        if (concb(0) != 0) _exit(9);
        termios m {};
        tcgetattr(0, &m);
        if (m.c_lflag & ICANON) _exit(8);
        doexit(0, -1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    termios after {};
    // Both ends of the pair share one set of terminal settings on Linux, so the master shows what
    // the child left. The parent's open slave descriptor keeps the terminal in use until then.
    tcgetattr(master, &after);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    close(master);
    close(slave);
}

// RESET closes every log, the debug log included, and leaves the rest alone.
TEST(Doclean, ResetClosesTheLogs) {
    // Unlike doexit, doclean(0) returns, so the child checks the flags itself and reports them by
    // its status. Statuses 9, 8 and 7 tell which file could not be opened.
    Tmp t;
    EXPECT_EXIT(
        {
            if (!debopn(t.file("debug.log").c_str(), 0)) std::exit(9);
            if (!pktopn(t.file("packet.log").c_str(), 0)) std::exit(8);
            if (zopeno(ZOFILE, t.file("rcv").c_str(), nullptr, nullptr) != 1) std::exit(7);
            doclean(0);
            bool ok = !deblog && !pktlog && !debfil[0] && !pktfil[0] && chkfn(ZOFILE) == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The closing record can be looked for only in the file, once the child is gone.
    EXPECT_NE(slurp(t.file("debug.log")).find("Debug Log Closed"), std::string::npos);
}

TEST(Doexit, DebugLogRecordsTheExit) {
    Tmp t;
    std::string log = t.file("debug.log");
    EXPECT_EXIT(
        {
            if (!debopn(log.c_str(), 0)) std::exit(9);
            doexit(3, -1);
        },
        testing::ExitedWithCode(3), "");
    // Code -1 passes the status 3 through, and both records must be written before the debug log
    // is closed.
    std::string text = slurp(log);
    EXPECT_NE(text.find("Tolvex EXIT status"), std::string::npos) << text;
    EXPECT_NE(text.find("doexit exitstat"), std::string::npos) << text;
}

}  // namespace
