// Command-language and scripting settings: how commands are read, macro and command-file
// behaviour, debugging, the alarm, built-in function diagnostics, S-expressions, OUTPUT
// pacing and the INPUT command's parameters (commands/set/setscript.cpp).
#pragma once

#include "connect/input.h"         // SET INPUT ECHO, INTERRUPTS, SILENCE
#include "connect/loginscript.h"   // SET SCRIPT ECHO
#include "connect/netdir.h"        // SET EXIT WARNING
#include "connect/output.h"        // SET OUTPUT PACING, SPECIAL-ESCAPES
#include "core/debuglog.h"         // SET DEBUG SESSION
#include "core/keywords.h"
#include "interp/sexpr.h"          // SET SEXPRESSION ECHO-RESULT

extern int saveask;          // the copy of xaskmore SET COMMAND MORE-PROMPTING keeps (1)
extern int indef;            // INPUT default timeout, seconds (1)
extern char *ztvprompt;      // the service command prompt, NULL until the service login sets it

extern const keyword_entry inptab[];   // SET INPUT sub-parameters
extern const int ninptab;
constexpr int IN_BUFLEN = 5;           // SET INPUT BUFFER-LENGTH

// Sets the alarm n seconds from now (0 clears it): 1, or -9 after a message.
int setalarm(long n);
int setinp();                // SET INPUT
void setdebses(int on);
void setexitwarn(int x);
