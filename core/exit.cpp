// doexit, doclean and fatal: the program's one way out.
#include "core/exit.h"
#include "core/console.h"
#include "core/globals.h"

#include <cstdio>
#include <cstdlib>

int doclean(int final) {
    if (final) {
        conres();
        syscleanup();
    }
    return 0;
}

void doexit(int status, int code) {
    quitting++;
    doclean(1);
    if (code != -1) status |= code;
    std::fflush(stdout);
    std::exit(status);
}

void fatal(const char *msg) {
    if (!initflg) sysinit();
    conoll(msg ? msg : "");
    doexit(1, xitsta | 1);
}
