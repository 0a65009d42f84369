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
#include "commands/docmd.h"
#include "core/fullscreen.h"
#include "core/ttline.h"
#include "core/ztvdb.h"
#include "core/ztvlogin.h"
#include "ftp/ftpcmds.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"
#include "core/translog.h"
#include "core/ttio.h"
#include "core/zfile.h"
#include "connect/dial.h"
#include "interp/keywords.h"
#include "security/k5telnet.h"
#include "security/kerberos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { HOOK_LOGOUT, HOOK_CLOSE, HOOK_EXIT, NHOOKS };
bool hook_used[NHOOKS];

// Runs a hook macro to its end when it is defined and has not run yet.  It is
// marked used before it starts, so a hook that exits cannot start itself again.
void runhook(int which, const char *name, const char *arg) {
    if (hook_used[which]) return;
    int x = mlook(mactab, name, nmac);
    if (x < 0) return;
    hook_used[which] = true;
    int level = maclvl;
    if (dodo(x, arg, 0) < 1) return;
    while (maclvl > level) {
        sstate = static_cast<char>(parser(1));
        if (sstate) proto();
        if (sig_int_pending) break;   // an interrupt ends the hook, not the exit
    }
}

void exitstats() {
    if (!deblog) return;
    dodebug(DEB_NUM, "lookup cache size", nullptr, lusize);
    dodebug(DEB_NUM, "lookup calls ....", nullptr, lucalls);
    dodebug(DEB_NUM, "lookup cache hits", nullptr, luhits);
    dodebug(DEB_NUM, "lookup start hits", nullptr, xxhits);
    dodebug(DEB_NUM, "lookup loop iterations", nullptr, luloop);
    for (int i = 0; i < 256; i++)
        if (cmdstats[0] != -1 && cmdstats[i]) {
            char code[16];
            std::snprintf(code, sizeof code, "%d", i);
            dodebug(DEB_TEXTNUM, "CMSTATS", code, cmdstats[i]);
        }
}

// Hangs up and closes the line at exit when the user asked for it.
void exithang() {
    if (!(local && exithangup)) return;
    if (ttchk() >= 0 || haslock || (!network && ttyfd >= 0)) {
        if (msgflg) {
            vxxprintf("Closing %s...", ttname);
            std::fflush(stdout);
        }
        mdmhup();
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
    if (final) fxdclose();   // the full-screen form gives the console back first
    if (final) dostop();
    if (pktlog) doclslog(1);
    if (seslog) doclslog(2);
    if (tralog) doclslog(3);
    dologend();

    zclose(ZREADFILE);
    zclose(ZWRITEFILE);
    zclose(ZINFILE);
    bool receiving = chkfn(ZOFILE) > 0;
    zclose(ZOFILE);
    // An incompletely received file is discarded when so configured (an appended one
    // only loses what this transfer added).
    if (receiving && keep == 0 && filnam[0]) dropinc(filnam);
    zclose(ZSYSFN);
    zclose(ZMISCFILE);

    if (!final) {
        if (deblog) doclslog(0);
        return 0;
    }
    exithang();
    ftpbye();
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
    if (krb5_autodel == 2) {
        krb_op_settings op;
        op.version = 5;
        op.cache = krb5_d_cc;
        vx_krb5_destroy(&op);
    }
    k5_fwd_discard();
    if (inserver && x_logged) {
        runhook(HOOK_LOGOUT, "on_logout", nullptr);
        zvlogout();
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

void fatal(const char *msg) {
    if (!msg) msg = "";
    if (!initflg) sysinit();
    conoll(msg);
    if (tralog && tlogfmt) dotlog(DEB_TEXT, "Fatal:", msg, 0);
    doexit(1, xitsta | 1);
}
