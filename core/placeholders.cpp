// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

// Least behaviour until the line layer is built: no line is open.
int ttchk() { return -2; }

// Least behaviour until the line-modes module is built: no line to read.
int ttgmdm() { return -1; }
