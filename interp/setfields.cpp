// The value fields of SET parameters: ON/OFF, numbers with their bounds, a keyword of a
// table.  Each parses, confirms the command and only then stores, so a bad value leaves the
// setting as it was.
#include "interp/setfields.h"

#include <iterator>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fields.h"
#include "interp/lexer.h"

const keyword_entry onoff[] = {{"off", 0, 0}, {"on", 1, 0}};
const int nonoff = static_cast<int>(std::size(onoff));

int seton(int *v) {
    int y = cmkey(onoff, nonoff, "", "on", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    *v = y;
    return 1;
}

int setnum(int *v, int n, int x, int max) {
    dodebug(DEB_NUM, "setnum", "", x);
    if (x == -3) {
        vxxprintf("\n?Value required\n");
        return -9;
    }
    if (x == -2) {
        const char *field = (atxbuf && *atxbuf) ? atxbuf : atmbuf;
        vxxprintf("%s?Not a number: %s\n", cmflgs == 1 ? "" : "\n", field ? field : "");
        return -9;
    }
    if (x < 0) return x;
    if (max >= 0 && n > max) {
        vxxprintf("?Sorry, %d is the maximum\n", max);
        return -9;
    }
    if ((x = cmcfm()) < 0) return x;
    *v = n;
    return 1;
}

int setnumfield(const char *help, const char *dflt, int *n) {
    int save = x_ifnum;
    x_ifnum = 1;
    int x = cmnum(help, dflt, 10, n, xxstring);
    x_ifnum = save;
    return x;
}

int setkwd(const keyword_entry *table, int n, const char *help, const char *dflt, int *v) {
    int x = cmkey(table, n, help, dflt, xxstring);
    if (x < 0) return x;
    int y = cmcfm();
    if (y < 0) return y;
    *v = x;
    success = 1;
    return 1;
}
