// Command-language and scripting settings: how commands are read, macro and command-file
// behaviour, debugging, the alarm, built-in function diagnostics, S-expressions, OUTPUT
// pacing and the INPUT command's parameters (commands/set/setscript.cpp).
#pragma once

#include "core/keywords.h"

extern int saveask;          // the copy of xaskmore SET COMMAND MORE-PROMPTING keeps (1)
extern int debses;           // SET DEBUG SESSION (0)
extern int sexpecho;         // SET SEXPRESSION ECHO-RESULT: 0 off, 1 on, 2 automatic
extern int pacing;           // OUTPUT pause between characters, milliseconds (0)
extern int outesc;           // OUTPUT interprets its special escapes (1)
extern int indef;            // INPUT default timeout, seconds (1)
extern int insilence;        // seconds of silence after which INPUT fails, 0 none
extern int inecho;           // INPUT echoes what arrives (1)
extern int inintr;           // INPUT can be interrupted from the keyboard (1)
extern int xitwarn;          // EXIT warning: 0 off, 1 on, 2 always (1)
extern int secho;            // SET SCRIPT ECHO (1)

extern const keyword_entry inptab[];   // SET INPUT sub-parameters
extern const int ninptab;
constexpr int IN_BUFLEN = 5;           // SET INPUT BUFFER-LENGTH

// Sets the alarm n seconds from now (0 clears it): 1, or -9 after a message.
int setalarm(long n);
int setinp();                // SET INPUT
void setdebses(int on);
void setexitwarn(int x);
