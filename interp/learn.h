// LEARN, REDO and TRACE: the commands that work on the stream of commands.  LEARN records
// the commands typed at the keyboard, with what CONNECT sessions add, into a script file
// that TAKE can run later.  The file is created 0600 and never through
// a symbolic link; the interrupt trap closes it.
#pragma once

#include <cstdio>

extern int learning;         // commands are being recorded
extern FILE *learnfp;        // the script file, NULL when none
extern char *learnfile;      // its name (the full path once open), NULL when none

int dolearn(int cx);         // LEARN (238)
int doredo(int cx);          // REDO, RR and "^" (149): runs a command found in recall again
int dotrace(int cx);         // TRACE (223)
// One command as typed at the keyboard (called by command recall while recording).
void learncmd(const char *text);
