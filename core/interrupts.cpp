// Guarded execution and the keyboard-interrupt and suspend traps.  The
// contract the rest of the program follows is in interrupts.h.
//
// trap() and stptrap() run in a signal context and only record.  The
// interrupt trap's resets (trapreset) run in the failure path of a guard on
// cmjbuf, after the body has returned; the suspension runs in stpdo(), from
// chkintr().
#include "core/interrupts.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/signals.h"
#include "core/console.h"
#include "core/zfile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>

guard_point cmjbuf = {"cmjbuf"};

void trap(int) { sig_int_pending = 1; }
void stptrap(int) { sig_tstp_pending = 1; }

int intr_pending() { return sig_int_pending || sig_alrm_pending; }

int chkintr() {
    if (sig_hup_pending) {
        if (kactive) {
            sig_int_pending = 1;   // the transfer unwinds first; xferend() exits
        } else {
            sig_hup_pending = 0;
            sighupexit();
        }
    }
    if (sig_winch_pending) {
        sig_winch_pending = 0;
        conwinch();
    }
    if (sig_tstp_pending) {
        sig_tstp_pending = 0;
        stpdo();
    }
    return intr_pending();
}

int intr_wait(int fd, int events, int ms, bool probe) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : {SIGINT, SIGALRM, SIGHUP, SIGWINCH, SIGTSTP, SIGTERM}) sigaddset(&block, s);
    struct timespec end {};
    if (ms >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &end);
        end.tv_sec += ms / 1000;
        end.tv_nsec += (ms % 1000) * 1000000L;
        if (end.tv_nsec >= 1000000000L) {
            end.tv_sec++;
            end.tv_nsec -= 1000000000L;
        }
    }
    // Data already waiting needs no signal dance: one poll that cannot block.  A reader
    // that waits for replies would pay that poll for nothing each time, so after one
    // that found nothing the next wait on that descriptor goes straight to the blocking
    // poll, until a blocking poll finds its data there at once.
    static int probe_missed = -1;   // the descriptor whose last probe found nothing
    const bool probing = probe && fd != probe_missed;
    if (probing && !(sig_hup_pending || sig_winch_pending || sig_tstp_pending || intr_pending())) {
        struct pollfd p {fd, static_cast<short>(events), 0};
        if (poll(&p, 1, 0) > 0) return 1;
        probe_missed = fd;
    }
    for (;;) {
        // The flags are tested with the signals held and ppoll() lets them in
        // atomically, so a signal that arrives in between still wakes it.
        sigprocmask(SIG_BLOCK, &block, &old);
        if (sig_hup_pending || sig_winch_pending || sig_tstp_pending || intr_pending()) {
            sigprocmask(SIG_SETMASK, &old, nullptr);
            if (chkintr()) return -2;
            continue;
        }
        struct timespec left {}, *tp = nullptr;
        if (ms >= 0) {
            struct timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            long long ns = (end.tv_sec - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
            if (ns < 0) ns = 0;
            left.tv_sec = static_cast<time_t>(ns / 1000000000LL);
            left.tv_nsec = static_cast<long>(ns % 1000000000LL);
            tp = &left;
        }
        struct pollfd p {fd, static_cast<short>(events), 0};
        struct timespec t0 {}, t1 {};
        if (probe && !probing) clock_gettime(CLOCK_MONOTONIC, &t0);
        int r = ppoll(&p, 1, tp, &old);
        int e = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (r > 0) {
            if (probe && !probing) {
                clock_gettime(CLOCK_MONOTONIC, &t1);
                long long us = (t1.tv_sec - t0.tv_sec) * 1000000LL + (t1.tv_nsec - t0.tv_nsec) / 1000;
                if (us < 20 && probe_missed == fd) probe_missed = -1;   // it was there already
            }
            return 1;
        }
        if (r == 0) return 0;
        if (e != EINTR) {
            errno = e;
            return -1;
        }
    }
}

// ---- Guards --------------------------------------------------------------------------

namespace {

// After the body: consumes an interrupt when `ccguard`; runs the trap's resets
// for the start-up guard.  True when the interrupt was this guard's.
bool take_interrupt(guard_point &jp, bool ccguard) {
    if (!ccguard || !sig_int_pending) return false;
    sig_int_pending = 0;
    if (&jp == &cmjbuf) trapreset();
    return true;
}

int timed_guard(guard_point &jp, int secs, sig_handler handler, guarded_fn body,
                guarded_fn fail, bool ccguard) {
    int h = tmo_open(secs, handler, TMO_GUARD);
    if (body) body(nullptr);
    int mine = h >= 0 ? tmo_close(h) : 0;
    bool intr = take_interrupt(jp, ccguard);
    if (mine || intr) {
        if (fail) fail(nullptr);
        return -1;
    }
    return intr_pending() ? -1 : 0;
}

}  // namespace

int cc_execute(guard_point &jp, guarded_fn body, guarded_fn fail) {
    if (body) body(nullptr);
    if (!take_interrupt(jp, true)) return 0;
    if (fail) fail(nullptr);
    return -1;
}

int alrm_execute(guard_point &jp, int secs, sig_handler handler, guarded_fn body,
                 guarded_fn fail) {
    return timed_guard(jp, secs, handler, body, fail, false);
}

int cc_alrm_execute(guard_point &jp, int secs, sig_handler handler, guarded_fn body,
                    guarded_fn fail) {
    return timed_guard(jp, secs, handler, body, fail, true);
}

// ---- The traps' deferred work -------------------------------------------------------------

namespace {
trap_steps steps;
}

void trap_register(const trap_steps &s) { steps = s; }

void trapreset() {
    debok = 1;
    if (steps.forget) steps.forget();
    zchkod = 0;
    zchkid = 0;
    interrupted = 1;
    if (what & 16) return;   // CONNECT handles Ctrl-C itself
    // Cancel what was in progress.  (INPUT records its own "interrupted"
    // status when its loop sees the flag.)
    if (steps.cancel) steps.cancel();
    diractive = 0;
    zclose(ZINFILE);
    zclose(ZOFILE);
    while (tmo_top(TMO_LINE) >= 0) ttimoff();   // a timed line call left open
    if (steps.closescreen && steps.closescreen()) {
        vxxprintf("^C...");
    } else {
        vxxprintf("^C...\n");
    }
    std::fflush(stdout);
}

// Puts the prompt and the partly typed command back after a message.
static void reprompt() {
    if (steps.reprompt) steps.reprompt();
    std::fflush(stdout);
}

void stpdo() {
    if (!suspend) {
        conol("\r\nsuspend disabled\r\n");
        if (what & 32) reprompt();
        return;
    }
    conres();
    std::fflush(stdout);
    if (psuspend(suspend) < 0) conol("Job control not supported\r\n");
    conint(trap, stptrap);
    if (what == 16) {
        conbin(conescape());
    } else if (what == 32) {
        concb(conescape());
        if (pflag) reprompt();
    } else {
        concb(conescape());
    }
}

void bgchk() {
    pflag = bgset == 0 || (bgset < 0 && backgrd == 0);
    msgflg = (steps.cmdsource ? steps.cmdsource() : 0) == 0 && pflag && !quiet;
}

namespace {
int set_changes = -1, set_mode = -1;   // sigchanges and the mode when setint last ran
}

void setint() {
    int mode = (cmdint ? 1 : 0) | (suspend ? 2 : 0);
    switch (mode) {
    case 0: connoi(); break;
    case 1: conint(trap, SIG_IGN); break;
    case 2: conint(SIG_IGN, stptrap); break;
    default: conint(trap, stptrap); break;
    }
    set_changes = sigchanges;
    set_mode = mode;
    bgchk();
}

void setintchk() {
    int mode = (cmdint ? 1 : 0) | (suspend ? 2 : 0);
    if (mode != set_mode || sigchanges != set_changes) setint();
    else bgchk();
}
