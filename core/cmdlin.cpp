// Command-line options.  First step: the interface with the behaviour start-up relied
// on; the option letters follow.
#include "core/cmdlin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/placeholders.h"
#include "core/startup.h"
#include "core/vxstring.h"

const char *opthlp[128] = {};
const char *arghlp[128] = {};
int optact[128] = {};

const char *const hlp1[] = {""};
const char *const hlp2[] = {""};
const char *const http_hlp[] = {""};

int pmsg(const char *text) {
    vxxprintf("%s\n", text ? text : "");
    return 0;
}

void fmsg(const char *text) { fatal(text); }

// Text beyond 255 characters is cut off by snprintf. When what is 32 the message is only printed
// and 0 returned; otherwise fatal ends the program, which is why no return follows.
int fatal2(const char *arg, const char *msg) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "\"%s\" - %s", arg ? arg : "", msg ? msg : "");
    if (what == 32) return pmsg(buf);
    fatal(buf);
}

// Differs from fatal2 in returning -1 after printing, so a caller can tell that an error occurred.
int clerr(const char *text) {
    if (what == 32) {
        pmsg(text);
        return -1;
    }
    fmsg(text);
}

void cl_int(int) { doexit(1, 1); }

void usage() {}

void iniopthlp() {}

int doarg(char) { return 0; }

// Does nothing unless the program was called as one of the two names tested here.
int cmdlin() {
    if (howcalled != I_AM_TELNET && howcalled != I_AM_HTTP) return 0;
    const char *host = nullptr;
    for (int i = 1; i < xargc; i++) {
        const char *a = xargv[i];
        // Either marker ends the search, leaving host null if no name came before it.
        if (*a == '=' || std::strcmp(a, "--") == 0) break;
        if (*a != '-') {
            host = a;
            break;
        }
    }
    if (howcalled == I_AM_HTTP) {
        if (!host) fatal("No http host given");
        if (!quiet) vxxprintf("?HTTP Connection failed.\r\n");
        doexit(1, -1);
    }
    if (!host) return 0;
    // ttopen is given the global ttname, so the host must be copied there first.
    vxstrncpy(ttname, host, sizeof ttname);
    int lcl = 1;
    if (ttopen(ttname, &lcl, -1, 0) < 0) fatal("can't open host connection");
    return 0;
}
