// The top-level command dispatcher.  The command loop parses the first word of each
// command against `cmdtab` (interp/cmdtab.h) and calls `docmd` with the code; `docmd`
// counts the command, applies the gates all commands share (shell access, outbound
// connections, server permissions, host-sent commands, protocol, FTP routing, locus) and
// runs the command's handler, which parses the rest of the line.
//
// Results of docmd and of every handler: 0 or more done (0 is also a silent refusal,
// with success 0); -1 parse the same buffer again; -2 invalid (the loop prints
// "?Invalid: ..." and clears success); -3 nothing done; -4 end of input; -9 failed with
// the message printed (the loop clears success).
#pragma once

#include "interp/cmdcodes.h"
#include "interp/cmdloop.h"   // doconx

// Executes one command: cx is its code or a negative result of the keyword parse.
int docmd(int cx);

extern int unkmacro;         // "on_unknown_command" is running for an unknown word

// 1 when a command whose row carries these flags must be refused silently because the
// remote host sent it (interp/cmdtab.h, CM_HOST); the caller sets success 0 and
// returns 0.
int hostrefused(int flags);

// The answer for a command code its handler has no case for: reads the rest of the command,
// prints "?Sorry, not implemented yet - \"<command>\"" and returns -9.
int nohandler(int cx);
// The same message for a command whose fields have been read; -9.
int nohandlermsg();
