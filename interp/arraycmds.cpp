// DECLARE, UNDECLARE, the ARRAY operations and SORT.
#include "interp/arraycmds.h"

#include "commands/docmd.h"

int dodcl(int cx) { return notyet(cx); }
int copyarray() { return notyet(XXARRAY); }
int rszarray() { return notyet(XXARRAY); }
int unarray() { return notyet(XXARRAY); }
int clrarray(int) { return notyet(XXARRAY); }
int linkarray() { return notyet(XXARRAY); }
int dosort() { return notyet(XXSORT); }
