// Interrupts and guarded execution: the guards cc_execute, alrm_execute and
// cc_alrm_execute, the keyboard-interrupt and suspend traps installed by
// setint(), and bgchk().
//
// No long jump is used anywhere: a signal only sets its flag, and the code
// that was running returns, step by step, to the guard.  THE CONTRACT that
// every module follows:
//
// 1. Handlers only record.  SIGINT -> sig_int_pending (trap), SIGALRM ->
//    sig_alrm_pending (timerh, or the recorder handed to a guard), SIGHUP ->
//    sig_hup_pending, SIGWINCH -> sig_winch_pending, SIGTSTP ->
//    sig_tstp_pending (all in core/globals.h).  During a transfer SIGTERM
//    (termtrap) and SIGHUP also set sig_int_pending, so the transfer unwinds
//    as for an interrupt, and sig_term_pending / sig_hup_pending make
//    xferend() end the program after it.  They are installed without
//    SA_RESTART (vxsignal, core/console.h), so a blocked read, write, open,
//    connect, wait or select returns EINTR.
//
// 2. A blocking call that gets EINTR calls chkintr().  chkintr() does the
//    deferred work of a hang-up (exits through doexit), a window change and a
//    suspension, and returns 1 when an interrupt or a timeout is pending: the
//    call then returns its interrupt/timeout result at once (coninc -2, line
//    reads their timeout/cancel result, parse functions and command loops the
//    result their Part gives for an interruption).  On 0 it simply restarts.
//    Never swallow a pending flag in a retry loop.
//    To wait for a descriptor use intr_wait(): it returns -2 at once when a
//    flag is already pending, so a signal that came just before the wait is
//    not lost (the race between testing the flag and blocking is closed).
//
// 3. Every loop that reads or runs commands (command loop, macro and TAKE
//    levels, INPUT, PAUSE, transfer loops) tests intr_pending() each turn and
//    returns its interrupt result.  A loop that has its own record of how it
//    ended keeps it: INPUT sets its status to 2 (interrupted) itself when it
//    sees sig_int_pending, before it returns.
//
// 4. Only the owner clears a flag:
//    - sig_int_pending: the innermost cc_execute or cc_alrm_execute whose body
//      returns while it is set.  In CONNECT (`what` bit 16) the terminal
//      session handles Ctrl-C itself and clears it.
//    - sig_alrm_pending: the timed section whose own time ran out:
//      alrm_execute/cc_alrm_execute for their seconds, ttimoff() for a
//      ttimon() section (core/console.h).  A section whose time has not run
//      out leaves the flag set: the time of an enclosing section ran out.
//    - sig_hup_pending, sig_winch_pending, sig_tstp_pending: chkintr(); a
//      hang-up during a transfer, and sig_term_pending: xferend().
//
// 5. Guards.  cc_execute(jp, body, fail) calls body(NULL).  When the body
//    returns with sig_int_pending set, the guard clears it; when jp is
//    cmjbuf (the guard of start-up's phases) it runs trapreset() (the resets
//    of the interrupt trap: cancel INPUT, restore transfer settings, close
//    the transfer files, print "^C..."); then fail(NULL); result -1.
//    Otherwise 0.  alrm_execute(jp, secs, handler, body, fail) arms a
//    timeout of secs seconds (an earlier alarm is kept and re-armed with what
//    is left of it afterwards; the handler in force is put back) and calls
//    fail(NULL) when its own time ran out: result -1.  It leaves a pending
//    interrupt, or an enclosing section's timeout, alone: result -1 without
//    calling fail.  cc_alrm_execute does both.
//    The handler given to an alarm guard must only record (set
//    sig_alrm_pending); NULL means timerh.
//
// 6. A body's state lives in objects that clean up on return (RAII); nothing
//    is abandoned midway, so the failure function only reports and resets
//    the program-level state the guard's caller expects.
#pragma once

#include "core/console.h"

using guarded_fn = void (*)(void *);

// A guard's identity.  Start-up's phases all use cmjbuf; the dialer and the
// FTP transfers use points of their own.
struct guard_point {
    const char *name;
};
extern guard_point cmjbuf;

int cc_execute(guard_point &jp, guarded_fn body, guarded_fn fail);
int alrm_execute(guard_point &jp, int secs, sig_handler handler, guarded_fn body, guarded_fn fail);
int cc_alrm_execute(guard_point &jp, int secs, sig_handler handler, guarded_fn body,
                    guarded_fn fail);

// See 2. above.  intr_pending(): 1 when sig_int_pending or sig_alrm_pending.
int chkintr();
int intr_pending();
// Waits until fd is ready for `events` (poll() bits) or ms milliseconds
// passed (ms < 0: no limit): 1 ready, 0 time passed, -1 error, -2 an
// interrupt or timeout is pending (then chkintr() has run).
// probe false: the caller has just found the descriptor not ready, so the first look
// without the signal dance is skipped.
int intr_wait(int fd, int events, int ms, bool probe = true);

// What the floors above forget or put back when the interrupt trap ends a command, and
// what the traps ask of the command line; start-up registers them (trap_register) before
// the traps are installed.  A step left empty is skipped.
struct trap_steps {
    void (*forget)();        // the command's time limit and unknown-command macro
    void (*cancel)();        // transfer settings, directory walks, quoting, LEARN, APC
    int (*closescreen)();    // closes the full-screen form: 1 when it was up
    void (*reprompt)();      // the prompt and the partly typed command again
    int (*cmdsource)();      // 0 while commands come from the keyboard
};
void trap_register(const trap_steps &steps);

void trap(int sig);           // SIGINT: records sig_int_pending
void stptrap(int sig);        // SIGTSTP: records sig_tstp_pending
void trapreset();             // the interrupt trap's resets (run by the cmjbuf guards)
void stpdo();                 // the deferred work of a suspension (run by chkintr)
void setint();                // installs or removes both traps, then bgchk()
// setint() when a handler or the interruption settings changed since it last ran, else
// only bgchk(): what the command loop runs between commands that do not come from the
// keyboard.
void setintchk();
void bgchk();                 // recomputes pflag and msgflg
