// doexit, doclean and fatal: the program's one way out.
//
// Order matters: hooks run while everything is still open (so an "on_exit"
// macro can still write to a log or the line), then logs and files close,
// the line hangs up, the console is restored, and the debug log closes last
// so that the whole exit is traced.  Each exit hook runs at most once per
// process even when a hook itself exits (EXIT inside "on_exit" re-enters
// doexit, which then skips that hook).
#include "core/exit.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/ztvdb.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/zfile.h"
#include "core/keywords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

exit_steps steps;

enum { HOOK_LOGOUT, HOOK_CLOSE, HOOK_EXIT, NHOOKS };
bool hook_used[NHOOKS];

// Runs a hook macro to its end when it is defined and has not run yet.  It is
// marked used before it starts, so a hook that exits cannot start itself again.
void runhook(int which, const char *name, const char *arg) {
    if (hook_used[which] || !steps.runmacro) return;
    steps.runmacro(name, arg, &hook_used[which]);
}

void step(void (*fn)()) {
    if (fn) fn();
}

void exitstats() {
    if (!deblog) return;
    dodebug(DEB_NUM, "lookup cache size", nullptr, lusize);
    dodebug(DEB_NUM, "lookup calls ....", nullptr, lucalls);
    dodebug(DEB_NUM, "lookup cache hits", nullptr, luhits);
    dodebug(DEB_NUM, "lookup start hits", nullptr, xxhits);
    dodebug(DEB_NUM, "lookup loop iterations", nullptr, luloop);
    step(steps.logstats);
}

// Hangs up and closes the line at exit when the user asked for it.
void exithang() {
    if (!(local && exithangup)) return;
    if (ttchk() >= 0 || haslock || (!network && ttyfd >= 0)) {
        if (msgflg) {
            vxxprintf("Closing %s...", ttname);
            std::fflush(stdout);
        }
        step(steps.hangup);
        ttclos(0);
        if (msgflg) vxxprintf("OK\n");
        if (wasclosed) {
            whyclosed = 1;
            char why[8];
            std::snprintf(why, sizeof why, "%d", whyclosed);
            runhook(HOOK_CLOSE, "on_close", why);
            wasclosed = 0;
        }
    }
    std::snprintf(ttname, sizeof ttname, "%s", dftty ? dftty : "/dev/tty");
    local = dfloc;
}

}  // namespace

int doclean(int final) {
    if (final) step(steps.closescreen);   // the full-screen form gives the console back first
    if (final) step(steps.stopmacros);
    if (pktlog) doclslog(1);
    if (seslog) doclslog(2);
    if (tralog) doclslog(3);
    dologend();

    zclose(ZREADFILE);
    zclose(ZWRITEFILE);
    zclose(ZINFILE);
    bool receiving = chkfn(ZOFILE) > 0;
    zclose(ZOFILE);
    if (receiving) step(steps.dropreceived);
    zclose(ZSYSFN);
    zclose(ZMISCFILE);

    if (!final) {
        if (deblog) doclslog(0);
        return 0;
    }
    exithang();
    step(steps.closeftp);
    if (inserver) ttclos(0);
    runhook(HOOK_EXIT, "on_exit", nullptr);
    conres();
    if (DeleteStartupFile && cmdfil[0]) zdelet(cmdfil);
    syscleanup();
    return 0;
}

void doexit(int status, int code) {
    quitting++;
    ttobatch(0);   // what the client was given goes out before anything ends
    exitstats();
    if (deblog) {
        dodebug(DEB_NUM, "doexit exitstat", nullptr, status);
        dodebug(DEB_NUM, "doexit code", nullptr, code);
        dodebug(DEB_NUM, "doexit xitsta", nullptr, xitsta);
    }
    step(steps.dropcredentials);
    if (inserver && x_logged) {
        runhook(HOOK_LOGOUT, "on_logout", nullptr);
        step(steps.logout);
    }
    doclean(1);
    if (code != -1) status |= code;
    if (ztvdbopen) freeslot(mydbslot);
    dbclose();
    dodebug(DEB_NUM, "Tolvex EXIT status", nullptr, status);
    if (deblog) doclslog(0);
    std::fflush(nullptr);
    std::exit(status);
}

void exit_register(const exit_steps &s) { steps = s; }

void fatal(const char *msg) {
    if (!msg) msg = "";
    if (!initflg) sysinit();
    conoll(msg);
    if (tralog && tlogfmt) dotlog(DEB_TEXT, "Fatal:", msg, 0);
    doexit(1, xitsta | 1);
}
