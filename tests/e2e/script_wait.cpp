// PAUSE, MSLEEP and WAIT as scripts use them: short times, file events that happen, have
// happened or never happen, modem signals without a line, and a keystroke that ends a
// pause.
#include "script_run.h"

#include <sys/time.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

TEST(ScriptWait, TimesAndEventsAlreadyDecided) {
    ScriptRun s;
    s.dir.write("there.txt", "x\n");
    auto r = s.run("msleep\nstatus\n"
                   "msleep 50\nstatus\n"
                   "pause 1\nstatus\n"
                   "wait 1\nstatus\n"
                   "wait 0 cd\nstatus\n"
                   "wait 5 modem-signals cts dsr\nstatus\n"
                   "wait 5 file creation there.txt\nstatus\n"
                   "wait 5 file deletion nothere.txt\nstatus\n"
                   // The event that does not happen in time fails the WAIT.
                   "wait 1 file creation nothere.txt\nstatus\n"
                   "wait 1 file modification there.txt\nstatus\n"
                   "wait 1 file deletion there.txt\nstatus\n");
    EXPECT_EQ(r.output, " SUCCESS\n SUCCESS\n SUCCESS\n SUCCESS\n FAILURE\n FAILURE\n"
                        " SUCCESS\n SUCCESS\n FAILURE\n FAILURE\n FAILURE\n");
}

TEST(ScriptWait, RefusedWaits) {
    ScriptRun s;
    auto r = s.run("pause 25:99\n"
                   "msleep soon\n"
                   "wait 1 file modification nothere.txt\n"
                   "wait 1 file creation *.txt\n"
                   "wait 1 file sometime x\n"
                   "pause 1 extra\n");
    EXPECT_EQ(r.output, s.failed("?Number, expression, or time of day required", 1) +
                            s.failed("?Number, expression, or time of day required", 2) +
                            s.failed("?File does not exit: nothere.txt", 3) +
                            s.failed("?Wildcards not valid here", 4) +
                            s.failed("\a?No keywords match - sometime", 5) +
                            s.failed("?Not confirmed - extra", 6));
}

// A script on a terminal that says "waiting" and then waits for `event`; the file named
// `file`, when given, exists before the program starts, stamped a minute in the past so
// that a write now is a modification in any clock granularity.
struct Waiter {
    e2e::TempDir dir;
    e2e::PtyProcess *p = nullptr;
    explicit Waiter(const std::string &event, const std::string &file = "") {
        if (!file.empty()) {
            dir.write(file, "x\n");
            struct timeval past[2];
            gettimeofday(&past[0], nullptr);
            past[0].tv_sec -= 60;
            past[1] = past[0];
            utimes(dir.file(file).c_str(), past);
        }
        dir.write("main.tv", "echo waiting\n" + event + "\nstatus\nexit\n");
        e2e::RunOptions o;
        o.cwd = dir.path();
        p = new e2e::PtyProcess({e2e::build_path(), "-Y", "+", dir.file("main.tv")}, o);
    }
    ~Waiter() { delete p; }
};

TEST(ScriptWait, FileEventsThatHappenDuringTheWait) {
    {
        Waiter w("wait 60 file creation later.txt");
        ASSERT_TRUE(w.p->expect("waiting", 10000));
        w.dir.write("later.txt", "now\n");
        EXPECT_TRUE(w.p->expect(" SUCCESS", 20000)) << w.p->output();
        EXPECT_EQ(w.p->wait_exit(10000), 0);
    }
    {
        Waiter w("wait 60 file deletion doomed.txt", "doomed.txt");
        ASSERT_TRUE(w.p->expect("waiting", 10000));
        std::remove(w.dir.file("doomed.txt").c_str());
        EXPECT_TRUE(w.p->expect(" SUCCESS", 20000)) << w.p->output();
    }
    {
        Waiter w("wait 60 file modification changing.txt", "changing.txt");
        ASSERT_TRUE(w.p->expect("waiting", 10000));
        // "waiting" comes before the WAIT reads the file's time: each write stamps a time
        // of its own until one falls after that reading.
        bool seen = false;
        for (int k = 1; !seen && k <= 100; k++) {
            w.dir.write("changing.txt", "y\n");
            struct timeval t[2];
            gettimeofday(&t[0], nullptr);
            t[0].tv_sec += k;
            t[1] = t[0];
            utimes(w.dir.file("changing.txt").c_str(), t);
            seen = w.p->expect(" SUCCESS", 200);
        }
        EXPECT_TRUE(seen) << w.p->output();
    }
}

TEST(ScriptWait, AKeystrokeEndsAPause) {
    Waiter w("pause 60");
    ASSERT_TRUE(w.p->expect("waiting", 10000));
    w.p->send("x");   // also when it comes before the pause starts: it waits to be seen
    EXPECT_TRUE(w.p->expect(" FAILURE", 30000)) << w.p->output();
    EXPECT_EQ(w.p->wait_exit(10000), 0);
}

}  // namespace
