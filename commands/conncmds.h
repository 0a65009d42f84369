// The connection and terminal-session commands (commands/conncmds.cpp).  Each takes the
// command code, parses the rest of the command and returns as docmd does.
#pragma once

constexpr int MINPMAX = 96;  // INPUT target slots; the list ends at the first empty one
extern char *ms[MINPMAX];    // the targets, heap texts
extern int mp[MINPMAX];      // 1: the target is a pattern
extern char *g_tt_trigger[8];   // the SET TERMINAL TRIGGER strings CONNECT puts back

int doxconn(int cx);         // CONNECT (3), CQ (139)
void resconn();              // the trigger list back, the switch texts freed
int dodialcmd(int cx);       // DIAL, REDIAL, ANSWER, PDIAL, LOOKUP
int donetcmd(int cx);        // TELNET, ZTVD, RLOGIN, PIPE, PTY, SSH
int dohangupcmd(int cx);     // HANGUP
int doclosecmd(int cx);      // CLOSE
int doinputcmd(int cx);      // INPUT, MINPUT, REINPUT
int dooutputcmd(int cx);     // OUTPUT, LINEOUT
int doscriptcmd(int cx);     // SCRIPT
int doxmitcmd(int cx);       // TRANSMIT
int dotelopt();              // TELOPT
int doauthcmd(int cx);       // AUTHENTICATE
