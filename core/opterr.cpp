// Option errors and the command line's interrupt: what every personality's option
// handlers report through, so that an error ends the program the same way from each.
#include "core/opterr.h"

#include <cstdio>

#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"

int cl_active = 0;

// An interrupt while the command line is processed ends the program (cl_int only
// records it; the blocking call returns and we get here).
void clchkint() {
    if (cl_active && sig_int_pending) doexit(1, 1);
}

int pmsg(const char *text) {
    vxxprintf("%s\n", text ? text : "");
    return 0;
}

// fatal writes past the stdio buffer: what was printed before it goes first.
void fmsg(const char *text) {
    std::fflush(stdout);
    fatal(text);
}

int fatal2(const char *arg, const char *msg) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "\"%s\" - %s", arg ? arg : "", msg ? msg : "");
    if (what == 32) return pmsg(buf);
    fmsg(buf);
}

int clerr(const char *text) {
    clchkint();
    if (what != 32) fmsg(text);
    pmsg(text);
    return -1;
}

void cl_int(int) { sig_int_pending = 1; }
