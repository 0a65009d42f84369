// Guards and timed sections: who sees a timeout or an interrupt, what they
// clear, and what they leave behind.
#include "core/interrupts.h"
#include "core/globals.h"

#include "console_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pipe nobody writes to: reading it blocks until a signal cuts the wait short.
int idle_fd = -1;
int calls_body = 0, calls_fail = 0, calls_inner_fail = 0;
int inner_result = 99;
guard_point point = {"test"};

// Blocks the way a line read does: restarts unless an interrupt or a timeout is pending.
void block(void *) {
    calls_body++;
    while (intr_wait(idle_fd, POLLIN, -1) != -2) {
    }
}
void fail(void *) { calls_fail++; }
void inner_fail(void *) { calls_inner_fail++; }

double now_s() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool no_alarm_left() {
    itimerval it {};
    getitimer(ITIMER_REAL, &it);
    return !it.it_value.tv_sec && !it.it_value.tv_usec;
}

struct Guards : testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        idle_fd = fds[0];
        calls_body = calls_fail = calls_inner_fail = 0;
        inner_result = 99;
        sig_int_pending = 0;
        sig_alrm_pending = 0;
    }
    void TearDown() override {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST_F(Guards, AlarmCutsABlockingReadAndRunsTheFailureFunction) {
    int st = in_child([] {
        vxsignal(SIGALRM, SIG_IGN);
        int r = alrm_execute(point, 1, nullptr, block, fail);
        if (r != -1 || calls_body != 1 || calls_fail != 1) return 1;
        if (sig_alrm_pending) return 2;          // the guard consumed its own timeout
        if (!no_alarm_left()) return 3;
        if (vxsignal(SIGALRM, SIG_IGN) != SIG_IGN) return 4;   // handler put back
        return 0;
    });
    EXPECT_EQ(st, 0);
}

void quick(void *) { calls_body++; }

TEST_F(Guards, BodyThatReturnsInTimeSucceeds) {
    int st = in_child([] {
        int r = alrm_execute(point, 5, nullptr, quick, fail);
        return r == 0 && calls_fail == 0 && no_alarm_left() ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

// The inner timeout must not cancel or delay the outer one.
void outer_body_short_inner(void *) {
    inner_result = alrm_execute(point, 1, nullptr, block, inner_fail);
    block(nullptr);
}

TEST_F(Guards, NestedAlarmKeepsTheEarlierOne) {
    int st = in_child([] {
        double t0 = now_s();
        int r = alrm_execute(point, 3, nullptr, outer_body_short_inner, fail);
        double took = now_s() - t0;
        if (inner_result != -1 || calls_inner_fail != 1) return 1;
        if (r != -1 || calls_fail != 1) return 2;
        if (took > 10) return 3;                 // the outer alarm was lost or reset
        return no_alarm_left() && !sig_alrm_pending ? 0 : 4;
    });
    EXPECT_EQ(st, 0);
}

// An outer deadline that comes first belongs to the outer guard: the inner one
// returns -1 without running its failure function and leaves the flag set.
void outer_body_long_inner(void *) {
    inner_result = alrm_execute(point, 30, nullptr, block, inner_fail);
    if (!sig_alrm_pending) std::_Exit(20);
}

TEST_F(Guards, EarlierOuterDeadlineBelongsToTheOuterGuard) {
    int st = in_child([] {
        double t0 = now_s();
        int r = alrm_execute(point, 1, nullptr, outer_body_long_inner, fail);
        if (now_s() - t0 > 10) return 1;         // waited for the inner 30 seconds
        if (inner_result != -1 || calls_inner_fail != 0) return 2;
        if (r != -1 || calls_fail != 1 || sig_alrm_pending) return 3;
        return no_alarm_left() ? 0 : 4;
    });
    EXPECT_EQ(st, 0);
}

// The line layer's own timed section inside a guard.
void body_with_line_timeout(void *) {
    ttimon(1);
    block(nullptr);
    inner_result = ttimoff();
    if (sig_alrm_pending) std::_Exit(21);        // consumed by the line read
    block(nullptr);                              // then the guard's own alarm
}

TEST_F(Guards, LineTimeoutInsideAGuard) {
    int st = in_child([] {
        int r = alrm_execute(point, 3, nullptr, body_with_line_timeout, fail);
        return inner_result == 1 && r == -1 && calls_fail == 1 && no_alarm_left() ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

void interrupt_self(void *) {
    calls_body++;
    raise(SIGINT);
    block(nullptr);
}

TEST_F(Guards, InterruptReturnsThroughTheFailureFunction) {
    int st = in_child([] {
        vxsignal(SIGINT, trap);
        int r = cc_execute(point, interrupt_self, fail);
        if (r != -1 || calls_fail != 1 || sig_int_pending) return 1;
        // A body that ends normally leaves the failure function alone.
        r = cc_execute(point, quick, fail);
        return r == 0 && calls_fail == 1 ? 0 : 2;
    });
    EXPECT_EQ(st, 0);
}

TEST_F(Guards, StartupGuardRunsTheTrapResets) {
    for (bool startup : {true, false}) {
        int st = -1;
        std::string out = child_output(
            [&] {
                vxsignal(SIGINT, trap);
                int r = cc_execute(startup ? cmjbuf : point, interrupt_self, fail);
                return r == -1 && calls_fail == 1 && interrupted == (startup ? 1 : 0) ? 0 : 1;
            },
            &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(out, startup ? "^C...\n" : "");
    }
}

// An alarm-only guard leaves an interrupt for the Ctrl-C guard around it.
void alarm_guard_interrupted(void *) {
    inner_result = alrm_execute(point, 30, nullptr, interrupt_self, inner_fail);
}

TEST_F(Guards, AlarmGuardLeavesTheInterruptToTheEnclosingGuard) {
    int st = in_child([] {
        vxsignal(SIGINT, trap);
        int r = cc_execute(point, alarm_guard_interrupted, fail);
        if (inner_result != -1 || calls_inner_fail != 0) return 1;
        return r == -1 && calls_fail == 1 && !sig_int_pending && no_alarm_left() ? 0 : 2;
    });
    EXPECT_EQ(st, 0);
}

TEST_F(Guards, CcAlrmExecuteTakesBoth) {
    int st = in_child([] {
        vxsignal(SIGINT, trap);
        int a = cc_alrm_execute(point, 1, nullptr, block, fail);
        int b = cc_alrm_execute(point, 30, nullptr, interrupt_self, fail);
        if (a != -1 || b != -1 || calls_fail != 2) return 1;
        return !sig_int_pending && !sig_alrm_pending && no_alarm_left() ? 0 : 2;
    });
    EXPECT_EQ(st, 0);
}

TEST(Signals, HangupExitsThroughDoexit) {
    EXPECT_EXIT(
        {
            vxsignal(SIGHUP, sighup);
            raise(SIGHUP);
            chkintr();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

TEST(Signals, WaitSeesASignalThatCameBeforeIt) {
    int st = in_child([] {
        int p[2];
        if (pipe(p) < 0) return 9;
        vxsignal(SIGINT, trap);
        raise(SIGINT);   // recorded before the wait starts
        int r = intr_wait(p[0], POLLIN, -1);
        return r == -2 && sig_int_pending ? 0 : 1;
    });
    EXPECT_EQ(st, 0);
}

TEST(Signals, SetintFollowsTheSettings) {
    struct Case {
        int cmdint, suspend;
        sig_handler intr, stop;
    } cases[] = {
        {1, 1, trap, stptrap},
        {1, 0, trap, SIG_IGN},
        {0, 1, SIG_IGN, stptrap},
        {0, 0, SIG_IGN, SIG_IGN},
    };
    for (const auto &c : cases) {
        int st = in_child([&] {
            backgrd = 0;
            cmdint = c.cmdint;
            suspend = c.suspend;
            setint();
            // In the background without job control both are ignored; only
            // check the foreground case with job control, as a test runs it.
            if (!jc) return 0;
            sig_handler i = vxsignal(SIGINT, SIG_DFL), s = vxsignal(SIGTSTP, SIG_DFL);
            return i == c.intr && s == c.stop ? 0 : 1;
        });
        EXPECT_EQ(st, 0) << c.cmdint << c.suspend;
    }
}

TEST(Signals, BgchkDecidesPromptsAndMessages) {
    struct Case {
        int bgset, backgrd, quiet, pflag, msgflg;
    } cases[] = {
        {-1, 0, 0, 1, 1}, {-1, 1, 0, 0, 0}, {0, 1, 0, 1, 1}, {1, 0, 0, 0, 0}, {-1, 0, 1, 1, 0},
    };
    for (const auto &c : cases) {
        bgset = c.bgset;
        backgrd = c.backgrd;
        quiet = c.quiet;
        bgchk();
        EXPECT_EQ(pflag, c.pflag);
        EXPECT_EQ(msgflg, c.msgflg);
    }
    bgset = -1;
    backgrd = 0;
    quiet = 0;
}

}  // namespace
