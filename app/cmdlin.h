// Command-line options: the option parser `cmdlin` run after the init and command files,
// the single-letter options of the normal personality (`doarg`), the HTTP and FTP
// personalities' command lines, the usage texts and the per-letter help tables.
//
// The settings an option line leaves (action letter, file list, as-name, flags) are
// program-wide and live in core/globals.h ("Command-line options" group).  The error
// reporters every option handler uses, and their convention, are in core/opterr.h.
#pragma once

#include "core/opterr.h"
#include "commands/opthelp.h"   // opthlp, arghlp, optact
// The action letter the protocol engine should carry out ('s', 'v', 'r', 'x', or the
// generic-command letter made by -f), 0 for none.  Installs cl_int for SIGINT while it
// runs.
int cmdlin();

// Processes the option letters of the argument at xargv, first letter x (the one after
// the "-"); advances xargv and xargc over values it consumes.  0, or -1 after an error
// (already reported through pmsg at the prompt).
int doarg(char x);

// The usage text of the personality and, for the normal, service and SSH-subsystem
// personalities, the complete option listing.
void usage();

// Fills opthlp, arghlp and optact, then the extended-option help.
void iniopthlp();

// The usage texts, each ending with an empty entry (printed with conola).
extern const char *const hlp1[];      // normal, service, SSH-subsystem personalities
extern const char *const hlp2[];      // Telnet personality
extern const char *const http_hlp[];  // HTTP personality
