// Least behaviour of protocol-engine services (see placeholders.h).  Append-only.
#include "protocol/placeholders.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"

// Least behaviour until SEND /ARRAY is built: no array is ever being sent.
int agnbyte() { return -1; }

// Least behaviour until the state machine and file sending are built: plain state, and
// no send list.
int moving = 0;
int addlist = 0;

// Least behaviour until REMOTE output redirection is built: the screen.
char *remdest = nullptr;
int rempipe = 0;
