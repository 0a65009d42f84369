/*
 * Checks the timer, sleep and time-text calls against the real clock, so elapsed times are
 * asserted as bounds with some slack. The elapsed tests reset a counter, sleep and then read it
 * back, in that order. The alarm test shares sig_alrm_pending with the code it calls, so it clears
 * the flag before and after and puts the old SIGALRM handler back.
 */
#include "core/timers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "core/globals.h"
#include "core/vxstring.h"

namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(Timers, IntervalTimersStartAtTheirFloor) {
    rtimer();
    EXPECT_LE(gtimer(), 1);   // 0 unless a second boundary fell in between
    EXPECT_GE(gtimer(), 0);
    rftimer();
    double f = gftimer();
    EXPECT_GE(f, 0.005);      // never 0, so a rate never divides by it
    ASSERT_EQ(msleep(50), 0);
    EXPECT_GE(gftimer(), 0.05);
}

TEST(Timers, MsleepWaitsAtLeastTheTime) {
    EXPECT_EQ(msleep(0), 0);
    EXPECT_EQ(msleep(-5), 0);
    auto t0 = std::chrono::steady_clock::now();
    rtimer();
    EXPECT_EQ(msleep(1500), 0);
    EXPECT_GE(since(t0), 1.49);
    EXPECT_GE(gtimer(), 1);
    t0 = std::chrono::steady_clock::now();
    // 1005 ms is one whole second and a rest of 5 ms; the bound fails if only the rest were slept.
    EXPECT_EQ(msleep(1005), 0);
    EXPECT_GE(since(t0), 0.99);
}

void onalrm(int) { sig_alrm_pending = 1; }

TEST(Timers, MsleepEndsEarlyOnATimeout) {
    struct sigaction sa = {}, old;
    sa.sa_handler = onalrm;   // no SA_RESTART: the wait sees EINTR
    sigaction(SIGALRM, &sa, &old);
    sig_alrm_pending = 0;
    auto t0 = std::chrono::steady_clock::now();
    // The alarm cuts a 30-second sleep. The result is 0 as for a full sleep, so it does not tell
    // the two apart.
    alarm(1);
    EXPECT_EQ(msleep(30000), 0);
    EXPECT_LT(since(t0), 20.0);
    EXPECT_EQ(sig_alrm_pending, 1);   // left for the guard
    sig_alrm_pending = 0;
    sigaction(SIGALRM, &old, nullptr);
}

TEST(Timers, TtwaitSeesReadableDescriptor) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(ttwait(fds[0], 0), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(ttwait(fds[0], 5), 1);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(ttwait(-1, 0), 0);
}

TEST(Timers, ZtimeGivesAsctimeText) {
    char *t = nullptr;
    ztime(&t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(vxmatch("[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] "
                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9][0-9]\n",
                      t, 1, 0),
              1)
        << t;
    EXPECT_GE(ztusec, 0);
    EXPECT_LT(ztusec, 1000000);
    EXPECT_EQ(ztmsec, ztusec / 1000);
    ztime(nullptr);   // only the fractions
    EXPECT_GE(ztmsec, 0);
}

TEST(Timers, Cmdate2tm) {
    struct tm *tm = cmdate2tm("20021024 13:05:09", 0);
    ASSERT_NE(tm, nullptr);
    // tm_year counts from 1900 and tm_mon from 0, so 2002 gives 102 and October gives 9.
    EXPECT_EQ(tm->tm_year, 102);
    EXPECT_EQ(tm->tm_mon, 9);
    EXPECT_EQ(tm->tm_mday, 24);
    EXPECT_EQ(tm->tm_hour, 13);
    EXPECT_EQ(tm->tm_min, 5);
    EXPECT_EQ(tm->tm_sec, 9);
    // That day was a Thursday and day 296 counting from 0, so the zeros show that these two fields
    // are not worked out from the date.
    EXPECT_EQ(tm->tm_wday, 0);
    EXPECT_EQ(tm->tm_yday, 0);
    EXPECT_NE(cmdate2tm("19991231 23:59:59", 1), nullptr);
    for (const char *bad : {"20021024 13:05:0", "20021024-13:05:09", "20021024 13-05:09",
                            "20021024 13:05-09", "20021024 13:05:099", ""})
        EXPECT_EQ(cmdate2tm(bad, 0), nullptr) << bad;
    EXPECT_EQ(cmdate2tm(nullptr, 0), nullptr);
}

}  // namespace
