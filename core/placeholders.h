// Placeholders for parts of the system layer nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// Bytes waiting on the communication line; -2 when no line is open or it is lost.
int ttchk();
