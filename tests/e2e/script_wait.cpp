// PAUSE, MSLEEP and WAIT as scripts use them: short times, file events that happen, have
// happened or never happen, modem signals without a line, and a keystroke that ends a
// pause.
#include "script_run.h"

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

// A script on a terminal that says "waiting" and then waits for `event`.
struct Waiter {
    e2e::TempDir dir;
    e2e::PtyProcess *p = nullptr;
    explicit Waiter(const std::string &event) {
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
        Waiter w("wait 60 file deletion doomed.txt");
        w.dir.write("doomed.txt", "x\n");
        ASSERT_TRUE(w.p->expect("waiting", 10000));
        std::remove(w.dir.file("doomed.txt").c_str());
        EXPECT_TRUE(w.p->expect(" SUCCESS", 20000)) << w.p->output();
    }
    {
        Waiter w("wait 60 file modification changing.txt");
        w.dir.write("changing.txt", "x\n");
        ASSERT_TRUE(w.p->expect("waiting", 10000));
        // Modification times have whole seconds: wait until a later second can be stamped.
        w.p->drain(1100);
        w.dir.write("changing.txt", "y\n");
        EXPECT_TRUE(w.p->expect(" SUCCESS", 20000)) << w.p->output();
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
