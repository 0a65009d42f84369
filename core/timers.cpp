// Interval timers, short waits and the clock.
//
// The two interval timers are process-wide: rtimer/gtimer count whole
// seconds, rftimer/gftimer fractions.  msleep and ttwait return early when
// SIGINT or SIGALRM has set its flag, leaving the flag for the guard.
#include "core/timers.h"

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/debuglog.h"
#include "core/globals.h"
#include "core/vxstring.h"

int ztmsec = -1;
int ztusec = -1;

namespace {

long tcount = 0;         // time() at the last rtimer
struct timeval tzero;    // gettimeofday() at the last rftimer
char asctmbuf[64];

bool interrupted_now() { return sig_int_pending || sig_alrm_pending; }

// Waits until the deadline on the monotonic clock; false when a guarded
// signal cut the wait short.
bool wait_until(const struct timespec &deadline) {
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000LL +
                         (deadline.tv_nsec - now.tv_nsec) / 1000;
        if (left <= 0) return true;
        struct timeval tv;
        tv.tv_sec = left / 1000000;
        tv.tv_usec = left % 1000000;
        if (select(0, nullptr, nullptr, nullptr, &tv) == 0) return true;
        if (errno != EINTR || interrupted_now()) return false;
    }
}

}  // namespace

void rtimer() { tcount = time(nullptr); }

int gtimer() {
    long d = time(nullptr) - tcount;
    return d < 0 ? 0 : static_cast<int>(d);
}

void rftimer() { gettimeofday(&tzero, nullptr); }

double gftimer() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    long sec = now.tv_sec - tzero.tv_sec;
    long usec = now.tv_usec - tzero.tv_usec;
    if (usec < 0) {
        sec--;
        usec += 1000000;
    }
    double s = sec + usec / 1000000.0;
    // Never zero, so that a rate computed from it never divides by 0.
    if (s < 0.005) s = 0.005;
    if (deblog) {
        char t[64];
        std::snprintf(t, sizeof t, "%f", s);
        dodebug(DEB_TEXT, "gftimer", t);
    }
    return s;
}

int msleep(int ms) {
    if (ms <= 0) return 0;
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) < 0) return -1;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    int whole = ms / 1000, rest = ms % 1000;
    // Below 10 ms after whole seconds is not worth a second wait.
    if (whole > 0 && rest < 10) rest = 0;
    deadline.tv_sec += whole + rest / 1000;
    deadline.tv_nsec += (rest % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    wait_until(deadline);
    return 0;
}

int ttwait(int fd, int secs) {
    if (fd < 0 || fd >= FD_SETSIZE) return 0;
    fd_set rfds;
    FD_ZERO(&rfds);
    FD_SET(fd, &rfds);
    struct timeval tv;
    tv.tv_sec = secs < 0 ? 0 : secs;
    tv.tv_usec = 0;
    return select(fd + 1, &rfds, nullptr, nullptr, &tv) > 0 ? 1 : 0;
}

void ztime(char **text) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    ztusec = static_cast<int>(tv.tv_usec);
    ztmsec = static_cast<int>(tv.tv_usec / 1000);
    if (!text) return;
    time_t t = tv.tv_sec;
    struct tm lt;
    char tmp[64];
    if (localtime_r(&t, &lt) && asctime_r(&lt, tmp)) vxstrncpy(asctmbuf, tmp, sizeof asctmbuf);
    else asctmbuf[0] = '\0';
    *text = asctmbuf;
    // Time-stamped debug records call ztime themselves: trace only once.
    static bool tracing = false;
    if (deblog && !tracing) {
        tracing = true;
        dodebug(DEB_TEXTNUM, "ztime GFTIMER gettimeofday", asctmbuf, ztusec);
        tracing = false;
    }
}

struct tm *cmdate2tm(const char *text, int utc) {
    static struct tm tmbuf;
    if (!text || std::strlen(text) != 17 || text[8] != ' ' || text[11] != ':' ||
        text[14] != ':')
        return nullptr;
    time_t now = time(nullptr);
    if (utc) gmtime_r(&now, &tmbuf);
    else localtime_r(&now, &tmbuf);
    auto num = [text](int at, int len) {
        int v = 0;
        for (int i = 0; i < len; i++) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    tmbuf.tm_year = num(0, 4) - 1900;
    tmbuf.tm_mon = num(4, 2) - 1;
    tmbuf.tm_mday = num(6, 2);
    tmbuf.tm_hour = num(9, 2);
    tmbuf.tm_min = num(12, 2);
    tmbuf.tm_sec = num(15, 2);
    tmbuf.tm_wday = 0;
    tmbuf.tm_yday = 0;
    return &tmbuf;
}
