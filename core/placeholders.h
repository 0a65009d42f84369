// Placeholders for parts of the system layer nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// Bytes waiting on the communication line; -2 when no line is open or it is lost.
int ttchk();

// Modem-signal bits of the line (1 CTS, 2 DSR, 4 CD, 8 RI, 16 DTR, 32 RTS);
// -2 when the line has none, -1 on failure or with no line.
int ttgmdm();
