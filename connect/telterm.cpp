// The Telnet server's look-up of a client's terminal type in the terminal
// database.  Kept apart: the database's header defines macros that would
// collide with names elsewhere.
#include <curses.h>
#include <term.h>

#include "connect/telnet.h"

int tn_termknown(const char *name) {
    if (!name || !*name) return 0;
    // The look-up makes a terminal description current; the one in use is put back.
    TERMINAL *old = cur_term;
    int err = 0;
    int r = setupterm(name, -1, &err);
    TERMINAL *t = set_curterm(old);
    if (t && t != old) del_curterm(t);
    if (r == OK) return 1;
    return err == 0 ? 0 : -1;
}
