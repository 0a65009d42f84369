// Extended command-line options ("--name:value"), SET ZTV, the Telnet personality's option
// letters and the service-mode settings both of them set.
//
// Every file and directory value is stored fully qualified when it can be; settings given
// after the service configuration file has run (ztvdcf) are refused by SET ZTV.
#pragma once

#include "commands/opthelp.h"   // xargtab, xopthlp, xarghlp
#include "commands/ztvset.h"    // the service-mode settings
#include "core/keywords.h"

// The on/off words: "0".."9" their digit, false/no/off 0, ok/on/true/yes 1.
extern const keyword_entry oktab[];
extern const int noktab;

// Fills xopthlp and xarghlp.
void inixopthlp();
// One extended option: 0 handled (or not for this pass), -1 any error.
int doxarg(const char *arg, int prescan);

// SET ZTV keywords and the command itself.
extern const keyword_entry ztvtab[];
extern const int nztvtab;
int setztv();

// The Telnet personality's letters of the argument at xargv; values of k, l and T are
// taken from the next argument.  0, or the result of pmsg after an error at the prompt.
int dotnarg(char x);
