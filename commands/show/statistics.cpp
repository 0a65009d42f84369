// STATISTICS: the report on the most recent file transfer, briefly or verbosely, from the
// figures the protocol engine (or the FTP client) left at the end of the transaction.
// The report only reads them; it may record the line speed it had to ask the line for.
#include <cstdarg>
#include <cstdio>

#include "commands/ftpsetops.h"
#include "commands/show/showcmd.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdtab.h"
#include "protocol/xferdisp.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"

// Reports how the last file transfer went. dostatcmd parses the switch and the end of the command,
// and the switch's value in this table becomes the brief argument of dostat. dostat then sorts the
// transfer into FTP, the built-in protocol or an external one, which decides the figures that are
// printed. Output goes through a pager that counts newlines, and dostat asks it between groups of
// lines whether to go on. Besides reading the transfer globals, dostat can update cmd_rows and
// cmd_cols, which the pager depends on.
const keyword_entry stattab[] = {{"/brief", 1, 0}, {"/verbose", 0, 0}};
const int nstattab = 2;

namespace {

// The report's line count and its pager.
struct pager {
    // Newlines printed since the last pause; a piece of text without one adds nothing.
    int lines = 0;
    void put(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // false when the user stopped the report at the pause.
    bool check() {
        // put never pauses by itself, so callers must ask here. With 24 rows the prompt comes once
        // 22 lines are out, and the count restarts only after a yes.
        if (lines > cmd_rows - 3) {
            if (!askmore()) return false;
            lines = 0;
        }
        return true;
    }
};

// Formats into a buffer first, so newlines that arrive inside an argument are counted too. Text
// beyond 511 characters is cut off.
void pager::put(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    for (const char *p = buf; *p; p++)
        if (*p == '\n') lines++;
    // The finished text is passed as an argument, not as a format, so a percent sign in it is
    // printed as it stands.
    vxxprintf("%s", buf);
}

const char *yesno(int x) { return x ? "yes" : "no"; }

}  // namespace

// Returns 1 on every path, including a report stopped at a pause.
int dostat(int brief) {
    // The new size is taken over only when the query succeeds and both figures are positive;
    // otherwise the pager works with the earlier cmd_rows.
    if (ttgwsiz() > 0 && tt_rows > 0 && tt_cols > 0) {
        cmd_rows = tt_rows;
        cmd_cols = tt_cols;
    }
    dodebug(DEB_NUM, "dostat xferstat", nullptr, xferstat);
    // Negative means that nothing has been transferred; further down, 0 is a failure and a
    // positive value a success.
    if (xferstat < 0) {
        vxxprintf(" No file transfers yet.\n");
        return 1;
    }
    const bool ftp = (lastxfer & 128) != 0;
    // FTP is excluded first because protocol can still hold PROTO_K after an FTP transfer.
    const bool own = !ftp && protocol == PROTO_K;
    pager pg;
    if (brief) pg.put("\n");
    pg.put(" protocol               : %s\n", ftp ? "ftp" : ptab[protocol].name);
    // Interruption is tested before the i/o error, so it is the cause shown when both flags are
    // set.
    pg.put(" status                 : %s\n", xferstat > 0 ? "SUCCESS"
                                             : interrupted  ? "FAILURE (interrupted)"
                                             : fatalio      ? "FAILURE (i/o error)"
                                                            : "FAILURE");
    if (!own && !ftp) {
        pg.put("\n external protocol statistics not available\n");
        return 1;
    }
    if (own && xferstat == 0) {
        if (docrc) pg.put(" crc-16 of file(s)      : %ld\n", crc16);
        else pg.put(" crc-16 of file(s)      : (disabled)\n");
        if (epktmsg && *epktmsg) pg.put(" reason                 : %s\n", epktmsg);
    }
    if (!brief) {
        const char *srvtyp = ftpsetops.srvtype();
        if (ftp && srvtyp[0]) pg.put(" remote system type     : %s\n", srvtyp);
        else if (!ftp && whoareu[0]) pg.put(" remote system type     : %s\n", getsysid(whoareu));
        // filcnt includes the rejected files: 5 counted with 2 rejected shows 3 transferred.
        pg.put(" files transferred      : %ld\n", static_cast<long>(filcnt - filrej));
        if (own) pg.put(" files not transferred  : %ld\n", static_cast<long>(filrej));
        pg.put(" characters last file   : %ld\n", ffc);
        pg.put(" total file characters  : %ld\n", tfc);
        if (own) {
            pg.put(" communication line in  : %ld\n", tlci);
            pg.put(" communication line out : %ld\n", tlco);
            pg.put(" packets sent           : %d\n", spackets);
            pg.put(" packets received       : %d\n", rpackets);
        }
    }
    if (own) {
        pg.put(" damaged packets rec'd  : %d\n", crunched);
        pg.put(" timeouts               : %d\n", timeouts);
        pg.put(" retransmissions        : %d\n", retrans);
        if (!pg.check()) return 1;
        if (!brief && filcnt > 0) {
            // Printed without a line end so that the autopar note can follow; the next put starts
            // with the newline.
            pg.put(" parity                 : %s", parnam(parity));
            if (autopar) pg.put(" (detected automatically)");
            pg.put("\n control characters     : %ld prefixed, %ld unprefixed\n", ccp, ccu);
            if (ebqflg) pg.put(" 8th bit prefixing      : yes [%c]\n", ebq);
            else pg.put(" 8th bit prefixing      : no\n");
            pg.put(" locking shifts         : %s\n", yesno(lscapu));
        }
        if (streamed > 0) pg.put(" window slots used      : (streaming)\n");
        else pg.put(" window slots used      : %d of %d\n", wmax, wslotr);
        if (!pg.check()) return 1;
        pg.put(" reliable:              : %s%s\n", streamok ? "" : "not ", "negotiated");
        if (!pg.check()) return 1;
        pg.put(" clearchannel:          : %s%s\n", cleared ? "" : "not ", "negotiated");
        if (!pg.check()) return 1;
        if (!brief) {
            pg.put(" packet length          : %d (send), %d (receive)\n", lastspmax, urpsiz);
            if (!pg.check()) return 1;
            if (rptflg) pg.put(" compression            : yes [%c] (%ld)\n", rptq, rptn);
            else pg.put(" compression            : no\n");
            if (!pg.check()) return 1;
            if (bctu == 4) pg.put(" block check type used  : blank-free-2\n");
            else pg.put(" block check type used  : %d\n", bctu);
            if (!pg.check()) return 1;
        }
    }
    // Adding 0.5 before the cast rounds to the nearest second: 12.7 becomes 13.2 and then 13,
    // while the bracketed figure keeps the fraction.
    pg.put(" elapsed time           : %s (%0.3f sec)\n", hhmmss(static_cast<long>(fptsecs + 0.5)), fptsecs);
    if (!pg.check()) return 1;
    const bool serial = own && local && !network;
    if (!brief && serial) {
        // The line is asked only when no speed is known. The answer goes into the global, so this
        // must precede the efficiency test below, which reads it.
        if (speed <= 0) speed = ttgspd();
        if (speed > 0) {
            if (speed == 8880) pg.put(" transmission rate      : 75/1200 bps\n");
            else pg.put(" transmission rate      : %ld bps\n", speed);
            if (!pg.check()) return 1;
        }
    }
    if (serial && mdmtyp == 0 && speed >= 100 && speed != 8880) {
        // Percentage of the line's capacity at 10 bits a character, rounded. At 9600 bps and 912
        // cps: 91200 / 96 is 950, plus 5 is 955, and a tenth of that is 95. The test for at least
        // 100 bps keeps the divisor from being zero.
        long eff = (static_cast<long>(tfcps) * 100 / (speed / 100) + 5) / 10;
        pg.put(" effective data rate    : %ld cps (%d%%)\n", static_cast<long>(tfcps), static_cast<int>(eff));
    } else {
        pg.put(" effective data rate    : %ld cps\n", static_cast<long>(tfcps));
    }
    // A peak no higher than the average adds nothing and is left out.
    if (own && peakcps > 0 && peakcps > tfcps) pg.put(" peak data rate         : %ld cps\n", peakcps);
    if (brief) pg.put("\nUse STATISTICS /VERBOSE for greater detail.\n\n");
    return 1;
}

int dostatcmd(int) {
    int x = cmkey(stattab, nstattab, "Carriage return, or option", "/brief", xxstring);
    // A negative result from the keyword or confirmation step goes back unchanged, before anything
    // is printed.
    if (x < 0) return x;
    int y = cmcfm();
    if (y < 0) return y;
    return dostat(x);
}
