// Internal to the console and interrupt modules: the stack of timed sections
// that ttimon/ttimoff (line layer) and the alarm guards share.
#pragma once

#include "core/console.h"

enum { TMO_LINE = 0, TMO_GUARD = 1 };

// Opens a section of secs seconds with `handler` (a recorder) in force for
// SIGALRM; the alarm is set for the nearest deadline of all open sections.
// The handle to close it with, or -1 (too deeply nested: no timeout).
int tmo_open(int secs, sig_handler handler, int kind);
// Closes the section (and any opened after it), puts back the handler and
// the alarm that were in force.  1 when its own time ran out: the SIGALRM is
// consumed unless an enclosing section's time ran out too.  0 otherwise.
int tmo_close(int handle);
// The handle of the innermost open section, -1 when none.
int tmo_top(int kind);

// The escape character last given to concb/conbin (for putting the mode back
// after a suspension).
char conescape();
