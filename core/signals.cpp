// Signal recorders, the handler installer and the timed sections.
//
// What runs in a signal context: only the recorders below (timerh, xtimerh,
// cctrap, sighup, winchh, and trap/stptrap in interrupts.cpp).  Each stores
// into a volatile sig_atomic_t and returns; everything else runs later
// through chkintr().
//
// Timed sections: one interval timer serves all of them.  Each section
// remembers the alarm that was in force when it opened (as an absolute
// deadline) and the SIGALRM action, arms the timer for the nearer of its own
// deadline and that one, and on closing puts both back, so an outer timeout
// keeps running, undelayed, while inner timed calls come and go.
#include "core/signals.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"

#include <ctime>
#include <sys/time.h>

volatile sig_atomic_t cc_int = 0;

int jcshell = -1;             // SIGTSTP at start: 0 ignored, 1 default, 3 other
sig_handler jchdlr = nullptr; // the SIGTSTP handler found at start
int sigint_ign = 0;           // SIGINT is currently ignored

static struct sigaction savquit, savpipe, savusr1, savusr2;
static bool saved_sigs = false;

// Counts the changes of a handler made here, so that the command loop knows when the
// traps must be set again.
int sigchanges = 0;

sig_handler vxsignal(int sig, sig_handler h) {
    struct sigaction sa {}, old {};
    sa.sa_handler = h;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: blocking calls must see EINTR
    if (sigaction(sig, &sa, &old) < 0) {
        sigchanges++;
        return SIG_ERR;
    }
    if (old.sa_handler != h) sigchanges++;
    return old.sa_handler;
}

void timerh(int) { sig_alrm_pending = 1; }
void xtimerh(int) { sig_alrm_pending = 1; }
void cctrap(int) { cc_int = 1; }
// A hang-up in a transfer also interrupts it: the transfer unwinds and closes its files
// first, and xferend() then exits.
void sighup(int) {
    sig_hup_pending = 1;
    if (kactive) sig_int_pending = 1;
}
void termtrap(int) {
    sig_term_pending = 1;
    sig_int_pending = 1;
}
void winchh(int) { sig_winch_pending = 1; }

void sighupexit() {
    dodebug(DEB_LABEL, "***************");
    dodebug(DEB_LABEL, "SIGHUP received");
    dodebug(DEB_LABEL, "***************");
    backgrd = 1;
    doexit(1, -1);
}

void xferend() {
    if (!sig_term_pending && !sig_hup_pending) return;
    dodebug(DEB_LABEL, sig_term_pending ? "SIGTERM in a transfer" : "SIGHUP in a transfer");
    if (sig_hup_pending) backgrd = 1;   // the console went with the hang-up
    sig_term_pending = 0;
    sig_hup_pending = 0;
    doexit(1, xitsta);
}

void ignorsigs() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGQUIT, &ign, &savquit);
    sigaction(SIGPIPE, &ign, &savpipe);
    sigaction(SIGUSR1, &ign, &savusr1);
    sigaction(SIGUSR2, &ign, &savusr2);
    sigchanges++;
    saved_sigs = true;
}

void restorsigs() {
    if (!saved_sigs) return;
    sigaction(SIGQUIT, &savquit, nullptr);
    sigaction(SIGPIPE, &savpipe, nullptr);
    sigaction(SIGUSR1, &savusr1, nullptr);
    sigaction(SIGUSR2, &savusr2, nullptr);
    sigchanges++;
}

// ---- Timed sections ------------------------------------------------------------

namespace {

constexpr int MAXSECT = 32;
constexpr long long NS = 1000000000LL;

struct tmo_sect {
    long long deadline;   // own deadline (monotonic ns), 0 none
    long long outer;      // the alarm in force when opened, 0 none
    struct sigaction prev;
    int kind;
};
tmo_sect sects[MAXSECT];
int nsect = 0;

long long now_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * NS + ts.tv_nsec;
}

void arm_at(long long deadline, long long now) {
    struct itimerval it {};
    if (deadline) {
        long long left = deadline - now;
        if (left < 1000000) left = 1000000;   // already due: fire at once
        it.it_value.tv_sec = static_cast<time_t>(left / NS);
        it.it_value.tv_usec = static_cast<suseconds_t>((left % NS) / 1000);
    }
    setitimer(ITIMER_REAL, &it, nullptr);
}

// SIGALRM is held while the stack and the timer change together.
struct alarm_hold {
    sigset_t old;
    alarm_hold() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGALRM);
        sigprocmask(SIG_BLOCK, &s, &old);
    }
    ~alarm_hold() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

int tmo_open(int secs, sig_handler handler, int kind) {
    if (nsect >= MAXSECT) return -1;
    alarm_hold hold;
    struct itimerval cur {};
    getitimer(ITIMER_REAL, &cur);
    long long now = now_ns();
    long long left = cur.it_value.tv_sec * NS + cur.it_value.tv_usec * 1000LL;
    tmo_sect &s = sects[nsect];
    s.outer = left > 0 ? now + left : 0;
    s.deadline = secs > 0 ? now + secs * NS : 0;
    s.kind = kind;
    struct sigaction sa {};
    sa.sa_handler = handler ? handler : timerh;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, &s.prev);
    long long next = s.deadline;
    if (s.outer && (!next || s.outer < next)) next = s.outer;
    arm_at(next, now);
    return nsect++;
}

int tmo_close(int handle) {
    if (handle < 0 || handle >= nsect) return 0;
    while (nsect - 1 > handle) tmo_close(nsect - 1);
    alarm_hold hold;
    arm_at(0, 0);
    tmo_sect &s = sects[handle];
    long long now = now_ns();
    int mine = sig_alrm_pending && s.deadline && now >= s.deadline;
    bool outer_due = s.outer && now >= s.outer;
    if (mine && !outer_due) sig_alrm_pending = 0;
    sigaction(SIGALRM, &s.prev, nullptr);
    nsect--;
    if (s.outer) arm_at(s.outer, now);
    return mine;
}

int tmo_top(int kind) {
    if (nsect == 0 || sects[nsect - 1].kind != kind) return -1;
    return nsect - 1;
}

int ttimon(int secs) { return tmo_open(secs, timerh, TMO_LINE); }

int ttimoff() {
    int h = tmo_top(TMO_LINE);
    return h < 0 ? 0 : tmo_close(h);
}

// ---- Interrupt set-up ------------------------------------------------------------

static int conistate = 0;     // 0 untouched, 1 catching, 2 ignoring

void conint(sig_handler onint, sig_handler onstop) {
    conbgt(0);
    vxsignal(SIGTERM, onint);
    if (!backgrd || jc) {
        vxsignal(SIGINT, onint);
        sigint_ign = onint == SIG_IGN;
        vxsignal(SIGTSTP, jc ? onstop : SIG_IGN);
        conistate = 1;
    } else {
        vxsignal(SIGTSTP, SIG_IGN);
        vxsignal(SIGQUIT, SIG_IGN);
        vxsignal(SIGINT, SIG_IGN);
        sigint_ign = 1;
        conistate = 2;
    }
}

void connoi() {
    vxsignal(SIGTSTP, SIG_IGN);
    conint(SIG_IGN, SIG_IGN);
    vxsignal(SIGQUIT, SIG_IGN);
    vxsignal(SIGTERM, SIG_IGN);
    conistate = 2;
}
