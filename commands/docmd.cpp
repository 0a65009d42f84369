// The top-level command dispatcher.
#include "commands/docmd.h"

#include "commands/cmdtab.h"
#include "connect/placeholders.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "interp/fields.h"
#include "interp/lexer.h"

#include <cstring>

int doconx = -1;
int cmdstats[256] = {-1};
int xxdot = 0;
int unkmacro = 0;
char lblbuf[50] = "";
char *lastsexp = nullptr;
char *sexpval = nullptr;

int hostrefused(int flags) {
    if (!(flags & CM_HOST)) return 0;
    return apcactive == 2 || (apcactive == 1 && !(apcstatus & 2));
}

int notyet(int) {
    char *s = nullptr;
    int x = cmtxt("", "", &s, nullptr);
    if (x < 0 && x != -3) return x;
    vxxprintf("?Sorry, not implemented yet - \"%s\"\n", cmdbuf);
    return -9;
}

int docmd(int cx) {
    dodebug(DEB_NUM, "docmd entry, cx", "", cx);
    if (cmdstats[0] == -1) std::memset(cmdstats, 0, sizeof cmdstats);
    if (cx == -3) return 0;
    if (cx == -4) {
        if (msgflg) vxxprintf("\r\n");
        doexit(0, xitsta);
    }
    if (cx < 0) return cx;
    if (cx < 256) cmdstats[cx]++;
    if (cx == XXEXIT || cx == XXQUIT) doexit(0, xitsta);
    return notyet(cx);
}
