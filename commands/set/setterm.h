// SET TERMINAL and SET KEY (commands/set/setterm.cpp): the terminal-session settings of
// core/globals.h, the key map and key macros, and the idle-action text of SHOW TERMINAL.
#pragma once

#include "core/keywords.h"

extern const keyword_entry idlacts[];   // idle actions: value is tt_idleact
extern const int nidlacts;
extern const int ntrm;                  // rows of the SET TERMINAL table (22)

int settrm();                // SET TERMINAL after its keyword: 1 made, 0 refused, or negative
int dosetkey();              // SET KEY: 1, 0 refused, or negative; success left alone
int settrmtyp();             // the SET TERMINAL TYPE refusal (also the TERMINAL command): 0
const char *getiact();       // the idle action as SHOW TERMINAL describes it
void setcmask(int bits);     // 7: mask 127; 8: mask 255 and no software parity
void setlclcharset(int cs);  // the local terminal set
void setautodl(int on, int ask);

// The dispatch-table handlers of SET TERMINAL (33) and SET KEY (42).
int setterm(int cx, int remote);
int setkey(int cx, int remote);
