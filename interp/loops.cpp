// FOR, SWITCH, GOTO, FORWARD and _FORWARD.
#include "interp/loops.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "interp/macros.h"

#include <strings.h>

int inconstruct() {
    if (maclvl < 1 || cmdlvl < 2) return 0;
    if (cmdstk[cmdlvl].source != SRC_MACRO || cmdstk[cmdlvl - 1].source != SRC_MACRO) return 0;
    static const char *const control[] = {"_forx", "_forz", "_xif", "_while", "_switx"};
    const char *below = macroname(maclvl - 1);
    for (const char *c : control)
        if (!strcasecmp(below, c)) return 1;
    return 0;
}

int dofor() { return notyet(XXFOR); }
int doswitch() { return notyet(XXSWITCH); }
int dogoto(const char *, int) {
    vxxprintf("?Sorry, not implemented yet - \"%s\"\n", cmdbuf);
    return -9;
}
