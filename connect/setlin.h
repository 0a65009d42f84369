// The commands that name a connection: SET LINE and SET PORT (serial
// devices), SET HOST and OPEN (hosts, commands on pipes or pseudo-terminals)
// and the connection commands TELNET, RLOGIN, PIPE, PTY, SSH and ZTVD, which
// the dispatcher maps onto setlin after setting nettype and ttnproto.
#pragma once

#include "core/keywords.h"

extern const keyword_entry netcmd[];     // network types: the value is the type's number
extern const int nnets;
extern const keyword_entry tcprawtab[];  // protocol switches of SET HOST
extern const int ntcpraw;
extern const keyword_entry psltab[], shtab[], shteltab[], shrlgtab[], autyptab[];
extern const int npsl, nsh, nshtel, nshrlg, nautyp;

// The network type to put back before each call, -1 until a /COMMAND, /PIPE
// or /PTY switch (or the PIPE, PTY or SSH command) changed it.
extern int netsave;

extern char *sshcmd;   // SET SSH COMMAND, NULL for the built-in one

// The login password a connection command gave for one connection: a heap copy of pwbuf
// (wiped before it is freed), pwflg and pwcrypt, which ftreset puts back.
extern char *g_pswd;
extern int g_pflg, g_pcpt;

// cmd: 15 serial (SET LINE, SET PORT, OPEN LINE), 44 network (SET HOST, OPEN,
// the connection commands), 156 SSH.  setcmd 1 from SET and OPEN; conncmd 1
// from the connection commands.  The result of cx_serial or cx_net, -9 after
// a message, or a negative parse code.
int setlin(int cmd, int setcmd, int conncmd);
